// Writing the whole of a buffer to a host descriptor.
//
// WriteAll writes until every byte is out, going on after an interrupted or short write, and
// stops at the first failure or at a write that takes nothing. It tells how many bytes went
// out and, when not all did, the errno of the write that failed (0 for one that took nothing).
#pragma once

#include <cstddef>

namespace dos {

struct WriteAllResult {
  std::size_t written = 0;
  int error = 0;
  bool whole = false;
};

WriteAllResult WriteAll(int fd, const void* bytes, std::size_t size);

}  // namespace dos
