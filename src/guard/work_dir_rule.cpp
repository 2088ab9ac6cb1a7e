#include "guard/work_dir_rule.h"

#include <algorithm>

namespace guard {

bool IsPrivateGroup(const OwnerAndGroup& facts) {
  if (!facts.owner_known || !facts.group_known) return false;
  if (facts.owner_primary_group != facts.group || facts.owner_name != facts.group_name) {
    return false;
  }
  return std::all_of(facts.group_members.begin(), facts.group_members.end(),
                     [&](const std::string& member) { return member == facts.owner_name; });
}

WorkDirVerdict JudgeWorkDir(const WorkDirFacts& facts) {
  // S1: the work directory is the running user's own.
  if (facts.owner != facts.running_user) return WorkDirVerdict::kNotOwn;
  // S2: no other user may write it.
  if ((facts.mode & kOthersMayWrite) != 0 ||
      ((facts.mode & kGroupMayWrite) != 0 && !facts.private_group)) {
    return WorkDirVerdict::kOthersMayWrite;
  }
  return WorkDirVerdict::kUsable;
}

}  // namespace guard
