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
// KORVINA_TEST_LOCK_WAIT_SECONDS, for tests only, sets that limit in seconds.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

// From the text of /proc/locks: the first process other than `self` that holds a lock of
// `kind` on the entry of device `major`:`minor` and inode `inode` (a waiter's line, marked
// "->", holds nothing); 0 when no named process holds one (an open file description's lock
// names none).
std::int64_t ProcessHoldingLock(std::string_view locks, LockKind kind, std::uint32_t major,
                                std::uint32_t minor, std::uint64_t inode, std::int64_t self);

// How long a wait may last, in seconds; 0 for as long as it takes (standard input is a
// terminal).
std::uint32_t LockWaitLimitSeconds();

enum class WaitEnd { kHeld, kBroken, kTimedOut };

// Calls `try_lock` until it gives true (kHeld), a break arrives (kBroken), or the wait's
// limit has passed (kTimedOut), pausing briefly between calls.
WaitEnd WaitForLock(const std::function<bool()>& try_lock);

}  // namespace dos
