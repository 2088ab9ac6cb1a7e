// DOS paths on the host.
//
// A DOS path is an optional drive, then components separated by "\" or "/". The one drive is
// C:, whose root is the host root; a relative path starts from the current directory. Runs of
// separators count as one, "." and ".." are themselves, and blanks at the end of a component
// are passed over, as DOS keeps names in blank-padded fields. Each component is looked up in
// its directory: first an entry whose host name is exactly that name, then the entry whose DOS
// name equals it without regard to case (see dir_table.h). A name that is not found is kept as
// given, so that a new file is created under it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dos/dos_error.h"

namespace dos {

struct ResolvedParent {
  ErrorCode error = kNoError;
  std::string host_dir;   // host path of the directory; "" is the current directory
  std::string last;       // the last component as given, blanks at its end passed over
  bool has_last = false;  // false for a path that names a root or nothing ("C:\\", "")
};

// Resolves every component but the last; a directory on the way that does not exist gives
// kPathNotFound, as does a drive other than C: or a component that is blank or holds a NUL.
ResolvedParent ResolveParent(std::string_view dos_path);

struct ResolvedPath {
  ErrorCode error = kNoError;
  std::string host_path;  // the whole path on the host
  std::string host_dir;
  std::string host_name;  // the entry's host name, or the name as given when not found
  bool found = false;     // the last component names an existing entry
};

ResolvedPath ResolvePath(std::string_view dos_path);

// Joins a host directory as ResolveParent gives it and a host name.
std::string HostJoin(const std::string& host_dir, std::string_view name);

// The current directory as a DOS path: "C:" and the host path with "\" separators. Names are
// given as on the host. Nothing when the host cannot name it (a path longer than it allows).
std::optional<std::string> CurrentDirectory();

}  // namespace dos
