// What the program may write, told without writing anything.
//
// MayWriteFile judges an existing file without opening it for writing and without a probe
// file: the host's access check for the program's effective user (faccessat with AT_EACCESS)
// and the file system's read-only flag (statvfs, ST_RDONLY). That is what can be known so; a
// write can still fail (a full disk, a quota, a lock), which only a write proves.
#pragma once

#include <string_view>

#include "dos/dos_error.h"

namespace dos {

// Whether the existing file that `dos_path` names may be written: 0, or the DOS error that a
// write would meet (5 for access denied, 150 for a read-only file system).
ErrorCode MayWriteFile(std::string_view dos_path);

}  // namespace dos
