/*
 * Directory records are fetched a block at a time and walked by their own lengths, with names
 * passed to the callback.
 */
#include "dos/dir_entries.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace dos {
namespace {

// The head of one record that getdents64 gives; the name follows it.
struct RecordHead {
  std::uint64_t inode;
  std::int64_t offset;
  unsigned short length;
  unsigned char type;
};

}  // namespace

int ForEachName(int dir_fd, const std::function<bool(const char*)>& each) {
  alignas(8) std::array<char, 32 * 1024> block;
  for (;;) {
    const long got = syscall(SYS_getdents64, dir_fd, block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    for (long at = 0; at < got;) {
      RecordHead head{};
      std::memcpy(&head, block.data() + at, sizeof head);
      // The name starts at byte 19, right after type; sizeof head is 24 because of padding.
      const char* name = block.data() + at + offsetof(RecordHead, type) + 1;
      at += head.length;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
      // The name lies in the block, so it is valid only until the next read.
      if (!each(name)) return 0;
    }
  }
}

}  // namespace dos
