// Whether a lock that another process holds on the listing keeps the run waiting for as long as
// it is held, or only for a while, decided over plain facts of the lock and the listing.
//
// The rule: a writer's lock is waited for until it is released (or the wait's own limit passes,
// dos/lock_wait.h). A reader's lock is waited for at most kReaderWaitSeconds, after which the
// entry is written: otherwise any user who can read the listing could stall every run. A
// reader's lock is a shared lock that no process of the user the program runs as holds (an
// open file description's lock names no process, so it is taken as another user's), and any
// lock whose holder's user may not write the listing (flock(2) takes even an exclusive lock
// through a descriptor opened only to read). Root may write every listing.
//
// The facts are gathered by the host layer (dos/dos_file.h) from /proc; nothing here looks at
// the disk.
#pragma once

#include <cstdint>
#include <vector>

namespace guard {

inline constexpr std::uint32_t kReaderWaitSeconds = 10;

struct HeldLockFacts {
  bool shared = false;        // a read lock, or a shared flock
  bool holder_known = false;  // the host names the process and its user
  std::uint32_t holder_user = 0;
  std::vector<std::uint32_t> holder_groups;  // its primary and supplementary groups
};

struct LockedFileFacts {
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  std::uint32_t mode = 0;  // the permission bits
  std::uint32_t running_user = 0;
};

bool IsReadersLock(const HeldLockFacts& lock, const LockedFileFacts& file);

}  // namespace guard
