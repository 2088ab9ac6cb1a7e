// Whether two open handles are one file.
//
// SameFile compares the files themselves (device and inode), not the names they were opened
// by, so a hard link or a symbolic link to a file is the same file as the file.
#pragma once

#include "dos/dos_file.h"

namespace dos {

// False when either handle cannot be looked at.
bool SameFile(Handle a, Handle b);

}  // namespace dos
