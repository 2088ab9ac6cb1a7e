/*
 * Takes the facts through a ladder of tests in which the first match decides, and gives the words
 * for each outcome.
 */
#include "guard/listing_rule.h"

namespace guard {

std::optional<ListingRefusal> JudgeListing(const ListingFacts& facts) {
  // Must come first: with no entry, `regular` keeps its default false and would be refused below.
  if (!facts.found) return std::nullopt;
  if (facts.link_not_followed) return ListingRefusal::kLinkNotFollowed;  // S23
  // Asked before `regular`, which a directory fails too, so that the refusal names the directory.
  if (facts.directory) return ListingRefusal::kDirectory;                // S24
  if (!facts.regular) return ListingRefusal::kNoRegularFile;             // S24
  if (facts.links != 1) return ListingRefusal::kHardLinks;               // S25
  // S26: in an area others may write, the operator's or the area owner's.
  if (facts.others_may_write_area && facts.owner != facts.running_user &&
      facts.owner != facts.area_owner) {
    return ListingRefusal::kAnotherUsers;
  }
  return std::nullopt;
}

std::string_view RefusalText(ListingRefusal refusal) {
  switch (refusal) {
    case ListingRefusal::kLinkNotFollowed:
      return "FILES.BBS is a link that is not followed";
    case ListingRefusal::kDirectory:
      return "FILES.BBS is a directory";
    case ListingRefusal::kNoRegularFile:
      return "FILES.BBS is no regular file";
    case ListingRefusal::kHardLinks:
      return "FILES.BBS has other names (hard links)";
    // Leaves the switch for the final return, which also gives every path a text.
    case ListingRefusal::kAnotherUsers:
      break;
  }
  return "FILES.BBS belongs to another user";
}

}  // namespace guard
