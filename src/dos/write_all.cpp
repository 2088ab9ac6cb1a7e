/*
 * Loops over write, with the count written so far serving as the offset of the next call.
 */
#include "dos/write_all.h"

#include <unistd.h>

#include <cerrno>

namespace dos {

WriteAllResult WriteAll(int fd, const void* bytes, std::size_t size) {
  const auto* at = static_cast<const unsigned char*>(bytes);
  WriteAllResult result;
  while (result.written < size) {
    const ssize_t put = write(fd, at + result.written, size - result.written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) {
      result.error = errno;
      return result;
    }
    if (put == 0) return result;
    result.written += static_cast<std::size_t>(put);
  }
  // An empty buffer gets here without any write and counts as whole.
  result.whole = true;
  return result;
}

}  // namespace dos
