/*
 * Compares two handles by device and inode, taken from what is remembered of both or else from
 * fstat.
 */
#include "dos/same_file.h"

#include <sys/stat.h>

namespace dos {

bool SameFile(Handle a, Handle b, std::optional<std::uint64_t>* a_size) {
  if (a_size != nullptr) a_size->reset();
  // Handles of OpenFile know what they were opened on.
  const HandleIdentity known_a = IdentityOf(a);
  const HandleIdentity known_b = IdentityOf(b);
  // One remembered identity is not enough: unless both are known, both handles are looked at now.
  if (known_a.known && known_b.known) {
    if (a_size != nullptr && known_a.plain) *a_size = known_a.size;
    return known_a.device == known_b.device && known_a.inode == known_b.inode;
  }
  struct stat first {
  }, second{};
  if (fstat(a, &first) != 0) return false;
  // Set before `b` is looked at, so the size may be filled although the result is false.
  if (a_size != nullptr && S_ISREG(first.st_mode)) {
    *a_size = static_cast<std::uint64_t>(first.st_size);
  }
  return fstat(b, &second) == 0 && first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

}  // namespace dos
