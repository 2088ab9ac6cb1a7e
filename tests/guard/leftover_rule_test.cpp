/*
 * Runs two tables of plain values through the leftover rules, one for the form of a name and one
 * for who owns the file. No file is made, so the user ids need not exist on the host.
 */
#include "guard/leftover_rule.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace guard {
namespace {

// S11
TEST(LeftoverRuleTest, ANameIsALeftoversOnlyInExactlyTheFormCopyGives) {
  struct Case {
    const char* name;
    bool expected;
  };
  // After the lower-case prefix come exactly six letters or digits: "short" has five, "Ab12Cde"
  // seven, and "Ab_2Cd" has six but one is an underscore. "Notes1" fits too, so the name alone
  // cannot tell a leftover from a chosen name.
  const Case cases[] = {
      {".korvina-copy-Ab12Cd", true},   {".korvina-copy-ZZZZZZ", true},
      {".korvina-copy-Notes1", true},   {".korvina-copy-short", false},
      {".korvina-copy-Ab12Cde", false}, {".korvina-copy-Ab_2Cd", false},
      {".korvina-copy-Ab.2Cd", false},  {".KORVINA-COPY-Ab12Cd", false},
      {"korvina-copy-Ab12Cd", false},   {".korvina-copy-", false},
      {"x.korvina-copy-Ab12C", false},  {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsCopyLeftoverName(c.name), c.expected) << c.name;
  }
}

// S11
TEST(LeftoverRuleTest, OnlyTheRunningUsersPlainFileMayGo) {
  constexpr std::uint32_t kSysop = 1000;
  constexpr std::uint32_t kUploader = 1001;
  struct Case {
    const char* what;
    LeftoverFacts facts;
    bool expected;
  };
  // The facts are: plain file, its owner, the running user. Root gets no exception: owner 1000
  // with running user 0 is refused.
  const Case cases[] = {
      {"the running user's plain file", {true, kSysop, kSysop}, true},
      {"an uploader's file of that name", {true, kUploader, kSysop}, false},
      {"root's file, run by a user", {true, 0, kSysop}, false},
      {"a user's file, run by root", {true, kSysop, 0}, false},
      {"the running user's directory or link", {false, kSysop, kSysop}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MayRemoveLeftover(c.facts), c.expected) << c.what;
  }
}

}  // namespace
}  // namespace guard
