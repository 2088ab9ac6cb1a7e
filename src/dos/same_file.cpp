#include "dos/same_file.h"

#include <sys/stat.h>

namespace dos {

bool SameFile(Handle a, Handle b) {
  struct stat first {
  }, second{};
  return fstat(a, &first) == 0 && fstat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace dos
