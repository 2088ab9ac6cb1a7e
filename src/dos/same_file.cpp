#include "dos/same_file.h"

#include <sys/stat.h>

namespace dos {

bool SameFile(Handle a, Handle b, std::optional<std::uint64_t>* a_size) {
  struct stat first {
  }, second{};
  if (a_size != nullptr) a_size->reset();
  if (fstat(a, &first) != 0) return false;
  if (a_size != nullptr && S_ISREG(first.st_mode)) {
    *a_size = static_cast<std::uint64_t>(first.st_size);
  }
  return fstat(b, &second) == 0 && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace dos
