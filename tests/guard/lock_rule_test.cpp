// Which locks on the listing are a reader's, waited for only a while (lock_rule.h).
#include "guard/lock_rule.h"

#include <gtest/gtest.h>

namespace guard {
namespace {

TEST(LockRuleTest, AReadersLockIsWaitedForOnlyAWhile) {
  // Root's listing, mode 0644, group 0; the run is root's (0), a BBS user is 1000 (group 1000).
  const LockedFileFacts roots{0, 0, 0644, 0};
  // Group 100 may write through the group bit of 0664, so the holder's list of groups decides:
  // {1000, 100} makes an exclusive lock a writer's, {1000} alone a reader's.
  const LockedFileFacts group_writable{0, 100, 0664, 0};
  const LockedFileFacts bbs_users{1000, 1000, 0644, 0};
  struct Case {
    const char* what;
    HeldLockFacts lock;
    LockedFileFacts file;
    bool readers;
  };
  // A shared lock counts as a reader's unless its named holder is the running user. The unnamed
  // shared row also carries user 0, equal to the run's, yet expects true: the number means nothing
  // while the holder is unnamed. An exclusive lock counts only when a named holder lacks write
  // permission, so an unnamed one gives false. Ownership alone does not make a writer: user 1000
  // owns the 0444 file, but its owner write bit is clear.
  const Case cases[] = {
      {"a shared lock of another user's", {true, true, 1000, {1000}}, roots, true},
      {"a shared lock of the running user's", {true, true, 0, {0}}, roots, false},
      {"a shared lock of an unnamed holder", {true, false, 0, {}}, roots, true},
      {"an exclusive lock of an unnamed holder", {false, false, 0, {}}, roots, false},
      {"an exclusive lock of a user who may not write it",
       {false, true, 1000, {1000}},
       roots,
       true},
      {"an exclusive lock of the owner, who may write it",
       {false, true, 1000, {1000}},
       bbs_users,
       false},
      {"an exclusive lock of the group, which may write it",
       {false, true, 1000, {1000, 100}},
       group_writable,
       false},
      {"an exclusive lock of one outside the group",
       {false, true, 1000, {1000}},
       group_writable,
       true},
      {"a shared lock of the owner, who is another user",
       {true, true, 1000, {1000}},
       bbs_users,
       true},
      {"an exclusive lock of root's, who may write every file",
       {false, true, 0, {0}},
       bbs_users,
       false},
      {"an exclusive lock of the owner of a read-only file",
       {false, true, 1000, {1000}},
       {1000, 1000, 0444, 0},
       true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsReadersLock(c.lock, c.file), c.readers) << c.what;
  }
}

}  // namespace
}  // namespace guard
