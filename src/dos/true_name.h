// DOS's true-name service (function 60h) for directories.
//
// TrueName gives the full DOS form of an existing directory: the drive, then every component
// of its place on the host by its DOS name, with no "." or "..", no link and no trailing
// blank, so that the same string names the same directory whatever the current directory is
// later: `C:\SRV\MYBB-1F2` for `/srv/My BBS` (an alias holds no blank). A relative path is
// taken against the current directory. A path that names no directory, or a current directory
// that cannot be named, gives kPathNotFound.
#pragma once

#include <string>
#include <string_view>

#include "dos/dos_error.h"

namespace dos {

struct TrueNameResult {
  ErrorCode error = kNoError;
  std::string dos_path;
};

TrueNameResult TrueName(std::string_view dos_path);

// The same for a directory string that the operator gave: a link on its way that belongs to
// the user the program runs as is followed too.
TrueNameResult OperatorTrueName(std::string_view dos_path);

// A directory string that the operator gave, made whole as far as it exists: the
// OperatorTrueName of a directory; of a string that names none, the longest part of it that
// does is made whole and the rest keeps its words, joined by "\\" without blanks at their
// ends, so that a stop line names it as DOS would. A relative string is put below
// `startup_dir` (a whole DOS path). A path on another drive, or one that does not parse, stays
// as it is; a part longer than 255 characters is never looked up.
std::string WholeDosPath(std::string_view dos_path, const std::string& startup_dir);

// The host path that a DOS path names, for the words of a line; empty when it names none.
std::string HostPathOf(std::string_view dos_path);

// Whether a DOS path is taken against the current directory (it does not begin at the root).
bool IsRelativeDosPath(std::string_view dos_path);

}  // namespace dos
