// What a handle of OpenFile or CreateFile (dos_file.h) was opened on.
#pragma once

#include <cstdint>

namespace dos {

// As seen at the open: the file's device and inode (which stay the file's for as long as the
// handle is open) and, for a plain file, its size then.
struct HandleIdentity {
  bool known = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool plain = false;
  std::uint64_t size = 0;
};

}  // namespace dos
