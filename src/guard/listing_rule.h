// Whether the run may write the area's listing, decided over plain facts of it.
//
// The rule: the listing is written only when it is a regular file with one link. Through a
// second name an uploader could make the run append to a file that is not the listing (a hard
// link of root's own file, made where the host lets users link files they do not own), and a
// device or FIFO is no listing at all. In an area directory that users other than its owner and
// group may write (an upload directory, when the area is the source), the listing must also
// belong to the user the program runs as or to the area's owner: an uploader's own FILES.BBS
// there, or their link to their own file, is not the operator's listing. In an area only its
// owner and group can write, a listing of the BBS's own user is used. A symbolic link at the
// listing's name counts for what it leads to when it is followed (a link of root's, or of the
// owner of what it points to) and stops the run when it is not. Root runs are judged the same.
//
// The facts are gathered by the host layer (dos/listing_look.h), before the run and again on
// the file held open for the entry's write; nothing here looks at the disk.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace guard {

struct ListingFacts {
  bool found = false;                  // an entry has the listing's name
  bool link_not_followed = false;      // a symbolic link that is not followed, dangling or looping
  bool directory = false;              // what the name leads to is a directory
  bool regular = false;                // ... a regular file
  std::uint64_t links = 0;             // its hard links
  std::uint32_t owner = 0;             // its owner
  std::uint32_t running_user = 0;      // the user the program runs as
  std::uint32_t area_owner = 0;        // the owner of the area directory
  bool others_may_write_area = false;  // users other than its owner and group may write it
};

enum class ListingRefusal {
  kLinkNotFollowed,
  kDirectory,
  kNoRegularFile,
  kHardLinks,
  kAnotherUsers,
};

// Why the listing may not be written; nothing when it may, or when there is none yet.
std::optional<ListingRefusal> JudgeListing(const ListingFacts& facts);

// The refusal in words: "FILES.BBS belongs to another user", "FILES.BBS has other names (hard
// links)", ...
std::string_view RefusalText(ListingRefusal refusal);

}  // namespace guard
