#include "guard/listing_rule.h"

namespace guard {

std::optional<ListingRefusal> JudgeListing(const ListingFacts& facts) {
  if (!facts.found) return std::nullopt;
  if (facts.link_not_followed) return ListingRefusal::kLinkNotFollowed;
  if (facts.directory) return ListingRefusal::kDirectory;
  if (!facts.regular) return ListingRefusal::kNoRegularFile;
  if (facts.links != 1) return ListingRefusal::kHardLinks;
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
    case ListingRefusal::kAnotherUsers:
      break;
  }
  return "FILES.BBS belongs to another user";
}

}  // namespace guard
