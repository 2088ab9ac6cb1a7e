// The listing's rule over plain facts: one table of listings, each taken or refused.
#include "guard/listing_rule.h"

#include <gtest/gtest.h>

#include <optional>

namespace guard {
namespace {

constexpr std::uint32_t kRoot = 0;
constexpr std::uint32_t kOperator = 1000;
constexpr std::uint32_t kBbs = 1001;
constexpr std::uint32_t kUploader = 1002;

// A regular file of one link, owned by `owner`, in an area of `area_owner`.
ListingFacts Listing(std::uint32_t owner, std::uint32_t area_owner, bool others_may_write,
                     std::uint32_t running_user = kOperator) {
  // Fields not set here, such as link_not_followed, keep the defaults of ListingFacts. The cases
  // below start from these facts and change only what they test.
  ListingFacts facts;
  facts.found = true;
  facts.regular = true;
  facts.links = 1;
  facts.owner = owner;
  facts.running_user = running_user;
  facts.area_owner = area_owner;
  facts.others_may_write_area = others_may_write;
  return facts;
}

TEST(ListingRuleTest, TakesOnlyARegularFileOfOneLinkOfTheRightOwner) {
  struct Case {
    const char* what;
    ListingFacts facts;
    // Empty means that the listing is taken.
    std::optional<ListingRefusal> refusal;
  };
  // Left at its defaults, with found not set, this stands for an area that has no listing yet.
  ListingFacts none;
  ListingFacts directory = Listing(kOperator, kOperator, false);
  directory.regular = false;
  directory.directory = true;
  // Neither regular nor a directory, so the expected reason is the general kNoRegularFile, not
  // kDirectory.
  ListingFacts fifo = Listing(kOperator, kOperator, false);
  fifo.regular = false;
  // File, area and running user are all root's, so ownership gives no ground for refusal and only
  // the link count of 2 is left to cause it.
  ListingFacts hard_link = Listing(kRoot, kRoot, true, kRoot);
  hard_link.links = 2;
  ListingFacts own_hard_link = Listing(kOperator, kOperator, false);
  own_hard_link.links = 2;
  // Its owner, type and link count would all pass, which leaves the flag as the only reason to
  // refuse.
  ListingFacts link = Listing(kOperator, kOperator, false);
  link.link_not_followed = true;
  // The owner matters only where others may write the area. The uploader's listing (1002) in the
  // area of 1001 is taken when they may not, and refused when they may; there the owner has to be
  // the running user or the area's owner.
  const Case cases[] = {
      {"no listing yet", none, std::nullopt},
      {"the operator's own, in the operator's area", Listing(kOperator, kOperator, false),
       std::nullopt},
      {"the BBS's user's, in an area of its owner and group", Listing(kBbs, kBbs, false),
       std::nullopt},
      {"an uploader's, in an area of its owner and group", Listing(kUploader, kBbs, false),
       std::nullopt},
      {"the running user's, in an upload directory", Listing(kOperator, kBbs, true), std::nullopt},
      {"the area's owner's, in an upload directory", Listing(kBbs, kBbs, true), std::nullopt},
      {"root's, in root's upload directory, run by root", Listing(kRoot, kRoot, true, kRoot),
       std::nullopt},
      // S26
      {"an uploader's, in an upload directory", Listing(kUploader, kBbs, true),
       ListingRefusal::kAnotherUsers},
      {"an uploader's, in root's upload directory, run by root",
       Listing(kUploader, kRoot, true, kRoot), ListingRefusal::kAnotherUsers},
      // S25
      {"a hard link of root's file, in root's upload directory, run by root", hard_link,
       ListingRefusal::kHardLinks},
      {"the operator's own file with a second name", own_hard_link, ListingRefusal::kHardLinks},
      // S24
      {"a directory", directory, ListingRefusal::kDirectory},
      {"a FIFO or a device", fifo, ListingRefusal::kNoRegularFile},
      // S23
      {"a link that is not followed", link, ListingRefusal::kLinkNotFollowed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Comparing the whole optional checks the reason as well, so a refusal on the wrong ground
    // fails the row too.
    EXPECT_EQ(JudgeListing(c.facts), c.refusal);
  }
}

}  // namespace
}  // namespace guard
