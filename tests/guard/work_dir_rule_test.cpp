/*
 * Table-driven checks of whether a work directory may be used, made on plain facts instead of real
 * directories or the user database. The first test judges owner, running user and mode, with a
 * flag telling whether the directory's group is private. The second settles what makes a group
 * private, starting from one set of facts that passes and spoiling it one fact at a time.
 */
#include "guard/work_dir_rule.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace guard {
namespace {

constexpr std::uint32_t kSysop = 1000;
constexpr std::uint32_t kUploader = 1001;

TEST(WorkDirRuleTest, OnlyTheRunningUsersOwnDirectoryThatNoOtherUserMayWriteIsUsable) {
  struct Case {
    const char* what;
    WorkDirFacts facts;
    WorkDirVerdict expected;
  };
  // Ownership is judged before the mode, so another user's 0777 directory gives kNotOwn, not
  // kOthersMayWrite. Root gets no exception, either as owner or as the running user. The private
  // group flag excuses only the group write bit: 0770 passes with it, but 0772 still fails on the
  // write bit for others. The sticky bit of 1777 excuses nothing.
  const Case cases[] = {
      {"own, 0700", {kSysop, kSysop, 0700, false}, WorkDirVerdict::kUsable},
      {"own, 0755", {kSysop, kSysop, 0755, false}, WorkDirVerdict::kUsable},
      // S1: another user's directory, whatever its mode.
      {"another user's", {kUploader, kSysop, 0700, false}, WorkDirVerdict::kNotOwn},
      {"root's, run by a user", {0, kSysop, 0700, false}, WorkDirVerdict::kNotOwn},
      {"a user's, run by root", {kSysop, 0, 0700, false}, WorkDirVerdict::kNotOwn},
      {"another's and writable by all", {kUploader, kSysop, 0777, false}, WorkDirVerdict::kNotOwn},
      // S2: others, or a group that is not the owner's private one, may write.
      {"others may write", {kSysop, kSysop, 0702, false}, WorkDirVerdict::kOthersMayWrite},
      {"mode 1777", {kSysop, kSysop, 01777, false}, WorkDirVerdict::kOthersMayWrite},
      {"a shared group may write", {kSysop, kSysop, 0770, false}, WorkDirVerdict::kOthersMayWrite},
      {"the private group may write", {kSysop, kSysop, 0770, true}, WorkDirVerdict::kUsable},
      {"the private group, others too",
       {kSysop, kSysop, 0772, true},
       WorkDirVerdict::kOthersMayWrite},
      {"group may read only", {kSysop, kSysop, 0750, false}, WorkDirVerdict::kUsable},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(JudgeWorkDir(c.facts), c.expected) << c.what;
  }
}

TEST(WorkDirRuleTest, APrivateGroupIsTheOwnersPrimaryGroupOfTheOwnersNameWithNoOtherMember) {
  // The member list is empty because a group database usually does not list users who have the
  // group as their primary one.
  const OwnerAndGroup sysop{true, "sysop", 1000, true, 1000, "sysop", {}};
  struct Case {
    const char* what;
    OwnerAndGroup facts;
    bool expected;
  };
  // Works on a copy, so sysop stays intact and each row differs from it in a single fact, which
  // alone must account for the expected result.
  const auto with = [&](auto change) {
    OwnerAndGroup facts = sysop;
    change(facts);
    return facts;
  };
  const Case cases[] = {
      {"the owner's own group", sysop, true},
      {"the owner listed as its member", with([](auto& f) { f.group_members = {"sysop"}; }), true},
      {"another member", with([](auto& f) {
         // The owner's own name in the list is harmless, as the row before shows; "uploader" is
         // what makes the group shared.
         f.group_members = {"sysop", "uploader"};
       }),
       false},
      {"not the owner's primary group", with([](auto& f) { f.owner_primary_group = 100; }), false},
      {"another name", with([](auto& f) { f.group_name = "users"; }), false},
      {"an owner the database does not know", with([](auto& f) { f.owner_known = false; }), false},
      {"a group the database does not know", with([](auto& f) { f.group_known = false; }), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsPrivateGroup(c.facts), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace guard
