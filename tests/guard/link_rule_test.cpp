/*
 * Checks two ownership rules on plain facts, without touching the file system: when a symbolic
 * link may be followed, and when a file with several hard links counts as foreign to its
 * directory. Each table row gives the facts and the expected answer, and the row's text is printed
 * if it fails.
 */
#include "guard/link_rule.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace guard {
namespace {

// Root is recognized by uid 0; the other two only have to differ from it and from each other.
constexpr std::uint32_t kRoot = 0;
constexpr std::uint32_t kSysop = 1000;
constexpr std::uint32_t kUploader = 1001;

// S5
TEST(LinkRuleTest, ALinkIsFollowedWhenItIsRootsOrItsTargetOwnersOrTheOperatorsWhileNamed) {
  struct Case {
    const char* what;
    LinkFacts facts;
    bool expected;
  };
  // The facts are the link's owner, its target's owner, the running user, and whether the
  // operator's strings are made whole. That last flag helps only a link of the running user's:
  // 1000 to 1001 run by 1000 turns from false to true, while the uploader's link to root's file
  // stays refused with it.
  const Case cases[] = {
      {"root's link to a user's file", {kRoot, kUploader, kSysop, false}, true},
      {"the uploader's link to their own file", {kUploader, kUploader, kSysop, false}, true},
      {"the uploader's link to root's file", {kUploader, kRoot, kSysop, false}, false},
      {"the uploader's link to the operator's file", {kUploader, kSysop, kSysop, false}, false},
      {"the uploader's link, the operator's strings made whole",
       {kUploader, kRoot, kSysop, true},
       false},
      {"the operator's link to an upload directory", {kSysop, kUploader, kSysop, false}, false},
      {"the operator's link, the strings made whole", {kSysop, kUploader, kSysop, true}, true},
      {"root's own link, run by root", {kRoot, kUploader, kRoot, false}, true},
      {"a user's link run by root, strings made whole", {kUploader, kSysop, kRoot, true}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MayFollowLink(c.facts), c.expected) << c.what;
  }
}

// S6
TEST(LinkRuleTest, APlainFileWithOtherNamesNotOwnedByItsDirectorysOwnerIsNeverRead) {
  struct Case {
    const char* what;
    HardLinkFacts facts;
    bool expected;
  };
  // The facts are: regular file, link count, file's owner, directory's owner. An unknown directory
  // owner counts as a mismatch, so that row is foreign even for the uploader's file.
  const Case cases[] = {
      {"root's file linked into an upload", {true, 2, kRoot, kUploader}, true},
      {"the uploader's own file with two names", {true, 2, kUploader, kUploader}, false},
      {"root's file of one name in an upload", {true, 1, kRoot, kUploader}, false},
      {"a directory that cannot be looked at", {true, 3, kUploader, std::nullopt}, true},
      {"a directory of many links", {false, 5, kRoot, kUploader}, false},
      {"the operator's file linked into an upload", {true, 2, kSysop, kUploader}, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsForeignHardLink(c.facts), c.expected) << c.what;
    // This answer ignores owners: the uploader's own file with two names has other names without
    // being foreign. A directory with five links has none, as subdirectories can raise its count.
    EXPECT_EQ(HasOtherNames(c.facts), c.facts.regular && c.facts.links > 1) << c.what;
  }
}

}  // namespace
}  // namespace guard
