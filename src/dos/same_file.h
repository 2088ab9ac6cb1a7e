// Whether two open handles are one file.
//
// SameFile compares the files themselves (device and inode), not the names they were opened
// by, so a hard link or a symbolic link to a file is the same file as the file.
#pragma once

#include <cstdint>
#include <optional>

#include "dos/dos_file.h"

namespace dos {

// False when either handle cannot be looked at. When `a` is a plain file, `a_size` (if given)
// receives its size: as seen when OpenFile opened it, or else now; otherwise it is left empty.
bool SameFile(Handle a, Handle b, std::optional<std::uint64_t>* a_size = nullptr);

}  // namespace dos
