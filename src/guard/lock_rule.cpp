#include "guard/lock_rule.h"

#include <algorithm>

namespace guard {
namespace {

constexpr std::uint32_t kOwnerMayWrite = 0200;
constexpr std::uint32_t kGroupMayWrite = 0020;
constexpr std::uint32_t kOthersMayWrite = 0002;

// Whether the holder may write the file, by its permission bits as the host judges them: the
// owner's bits for its owner, the group's for a member of its group, the others' else.
bool HolderMayWrite(const HeldLockFacts& lock, const LockedFileFacts& file) {
  if (lock.holder_user == 0) return true;
  if (lock.holder_user == file.owner) return (file.mode & kOwnerMayWrite) != 0;
  if (std::find(lock.holder_groups.begin(), lock.holder_groups.end(), file.group) !=
      lock.holder_groups.end()) {
    return (file.mode & kGroupMayWrite) != 0;
  }
  return (file.mode & kOthersMayWrite) != 0;
}

}  // namespace

bool IsReadersLock(const HeldLockFacts& lock, const LockedFileFacts& file) {
  if (!lock.holder_known) return lock.shared;
  if (!HolderMayWrite(lock, file)) return true;
  return lock.shared && lock.holder_user != file.running_user;
}

}  // namespace guard
