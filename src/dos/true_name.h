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

}  // namespace dos
