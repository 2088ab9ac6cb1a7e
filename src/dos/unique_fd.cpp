/*
 * Closes descriptors; Close empties the owner first, so the destructor never closes twice.
 */
#include "dos/unique_fd.h"

#include <unistd.h>

#include <utility>

namespace dos {

void UniqueFd::reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

bool UniqueFd::Close() {
  if (fd_ < 0) return true;
  return ::close(std::exchange(fd_, -1)) == 0;
}

}  // namespace dos
