// What a wait for another program's lock can tell, and how long it may last.
//
// HolderOfLock names the process that holds a lock on an open file or directory, as far as the
// host tells: /proc/locks names the process of a flock(2) lock and of a classic fcntl(2) record
// lock; an open file description's record lock shows no process (-1), and then the holder is
// not known.
//
// WaitForLock polls a lock until it is held, a break arrives, or the wait's limit has passed.
// A wait has no limit when standard input is a terminal (the operator sees the wait and breaks
// it off); without one (cron, a service) it ends after 10 minutes, so that no run waits for
// ever behind a lock that nobody watches. The environment variable
// KORVINA_TEST_LOCK_WAIT_SECONDS, for tests only, sets that limit in seconds. OnlyReadersHold
// tells a reader's lock on the listing, which is waited for only a while.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// The two kinds of Linux lock, which do not see each other: flock(2), and the fcntl(2) record
// locks (classic and open file description locks, which do see each other).
enum class LockKind { kFlock, kRecord };

struct LockHolder {
  bool known = false;
  std::int64_t process = 0;
  std::string program;  // the holder's command name as the host gives it; empty when unknown
};

// The holder of a lock of `kind` on what is open at `handle`, other than this process.
LockHolder HolderOfLock(int handle, LockKind kind);

// One lock of /proc/locks: whether it is shared (READ), and its process (0 when the host names
// none: an open file description's lock shows -1, a process of another pid namespace 0).
struct HeldLock {
  bool shared = false;
  std::int64_t process = 0;
};

// From the text of /proc/locks: the locks of `kind` on the entry of device `major`:`minor` and
// inode `inode` that a process other than `self` holds (a waiter's line, marked "->", holds
// nothing).
std::vector<HeldLock> LocksHeld(std::string_view locks, LockKind kind, std::uint32_t major,
                                std::uint32_t minor, std::uint64_t inode, std::int64_t self);

// The first process that LocksHeld names; 0 when none is named.
std::int64_t ProcessHoldingLock(std::string_view locks, LockKind kind, std::uint32_t major,
                                std::uint32_t minor, std::uint64_t inode, std::int64_t self);

// Whether every lock of `kind` that another process holds on the file open at `handle` is a
// reader's (guard/lock_rule.h); false when none is seen.
bool OnlyReadersHold(int handle, LockKind kind);

// How long a wait may last, in seconds; 0 for as long as it takes (standard input is a
// terminal).
std::uint32_t LockWaitLimitSeconds();

// How long a reader's lock on the listing is waited for, in seconds (guard/lock_rule.h); the
// environment variable KORVINA_TEST_READER_WAIT_SECONDS, for tests only, sets it.
std::uint32_t ReaderWaitSeconds();

enum class WaitEnd { kHeld, kBroken, kTimedOut };

// Calls `try_lock` with the seconds waited so far until it gives true (kHeld), a break arrives
// (kBroken), or the wait's limit has passed (kTimedOut), pausing briefly between calls.
WaitEnd WaitForLock(const std::function<bool(double waited)>& try_lock);

}  // namespace dos
