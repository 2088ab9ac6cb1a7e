// Who holds a lock, read from the text of /proc/locks (lock_wait.h).
#include "dos/lock_wait.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace dos {
namespace {

// The entry fe:00:1234 (device 254:0), looked at by process 99.
constexpr std::uint32_t kMajor = 0xfe;
constexpr std::uint32_t kMinor = 0;
// Unlike the device numbers before it, which the text gives in hexadecimal (fe is 254), the inode
// is written in decimal.
constexpr std::uint64_t kInode = 1234;
// A lock held under this process number is passed over, so the line with 99 gives 0.
constexpr std::int64_t kSelf = 99;

TEST(LockHolderTest, TheHolderIsTheProcessThatHoldsALockOfTheKindOnTheEntry) {
  struct Case {
    const char* what;
    // The whole text, not one line: it may be empty, and its last line may lack the newline.
    std::string locks;
    // kFlock matches FLOCK lines, kRecord both POSIX and OFDLCK lines; a LEASE on the same entry
    // does not count as a flock.
    LockKind kind;
    // 0 means that no other process can be named, which covers a free entry as well as a lock
    // whose line gives -1 or 0 as its process.
    std::int64_t expected;
  };
  // Near misses differ in one field only: inode 12345 begins with 1234, so comparing just the
  // start of the number would name 4711 wrongly.
  const Case cases[] = {
      {"a flock", "1: FLOCK  ADVISORY  WRITE 4711 fe:00:1234 0 EOF\n", LockKind::kFlock, 4711},
      {"a shared flock", "1: FLOCK  ADVISORY  READ 4711 fe:00:1234 0 EOF\n", LockKind::kFlock,
       4711},
      {"a classic record lock", "1: POSIX  ADVISORY  READ 812 fe:00:1234 0 EOF\n",
       LockKind::kRecord, 812},
      {"an OFD lock names no process", "1: OFDLCK ADVISORY  READ -1 fe:00:1234 0 EOF\n",
       LockKind::kRecord, 0},
      {"a process in another pid namespace", "1: FLOCK  ADVISORY  WRITE 0 fe:00:1234 0 EOF\n",
       LockKind::kFlock, 0},
      {"a record lock is no flock", "1: POSIX  ADVISORY  WRITE 812 fe:00:1234 0 EOF\n",
       LockKind::kFlock, 0},
      {"a flock is no record lock", "1: FLOCK  ADVISORY  WRITE 4711 fe:00:1234 0 EOF\n",
       LockKind::kRecord, 0},
      {"another inode", "1: FLOCK  ADVISORY  WRITE 4711 fe:00:12345 0 EOF\n", LockKind::kFlock, 0},
      {"another device", "1: FLOCK  ADVISORY  WRITE 4711 fe:01:1234 0 EOF\n", LockKind::kFlock, 0},
      {"this process's own lock", "1: FLOCK  ADVISORY  WRITE 99 fe:00:1234 0 EOF\n",
       LockKind::kFlock, 0},
      {"a waiter holds nothing",
       "1: FLOCK  ADVISORY  WRITE 4711 fe:00:1234 0 EOF\n"
       "1: -> FLOCK  ADVISORY  WRITE 5000 fe:00:1234 0 EOF\n",
       LockKind::kFlock, 4711},
      {"only a waiter", "1: -> FLOCK  ADVISORY  WRITE 5000 fe:00:1234 0 EOF\n", LockKind::kFlock,
       0},
      {"the named holder after an OFD lock",
       "1: OFDLCK ADVISORY  READ -1 fe:00:1234 0 EOF\n"
       "2: POSIX  ADVISORY  READ 812 fe:00:1234 0 EOF\n",
       LockKind::kRecord, 812},
      {"among other entries' locks",
       "1: POSIX  ADVISORY  WRITE 7 08:01:55 0 EOF\n"
       "2: LEASE  ACTIVE    READ 8 fe:00:1234 0 EOF\n"
       "3: FLOCK  ADVISORY  WRITE 4711 fe:00:1234 0 EOF",
       LockKind::kFlock, 4711},
      {"a line cut short", "1: FLOCK  ADVISORY  WRITE 4711\n", LockKind::kFlock, 0},
      {"nothing", "", LockKind::kFlock, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ProcessHoldingLock(c.locks, c.kind, kMajor, kMinor, kInode, kSelf), c.expected)
        << c.what;
  }
}

TEST(LockHolderTest, EachLockSaysWhetherItIsShared) {
  // The line with the arrow is a process still waiting, so three lines give two locks, in the
  // order of the text.
  const std::vector<HeldLock> held = LocksHeld(
      "1: OFDLCK ADVISORY  READ -1 fe:00:1234 0 EOF\n"
      "2: POSIX  ADVISORY  WRITE 812 fe:00:1234 0 EOF\n"
      "3: -> POSIX  ADVISORY  WRITE 900 fe:00:1234 0 EOF\n",
      LockKind::kRecord, kMajor, kMinor, kInode, kSelf);
  // Stops the test here on a wrong count, since the lines below index both elements.
  ASSERT_EQ(held.size(), 2u);
  EXPECT_TRUE(held[0].shared);
  // The -1 of an OFD lock becomes 0, yet the lock stays in the list: here 0 means held by a
  // process not named.
  EXPECT_EQ(held[0].process, 0);
  EXPECT_FALSE(held[1].shared);
  EXPECT_EQ(held[1].process, 812);
}

}  // namespace
}  // namespace dos
