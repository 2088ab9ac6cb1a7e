// What the area's listing is on the host, told as the plain facts that its rule judges
// (guard/listing_rule.h). Looking creates, opens for writing and changes nothing.
//
// LookAtListing looks at the entry that a DOS path names, a link at the name followed only as
// the path lookup follows one (a link of root's or of its target's owner); LookAtOpenListing at
// the file a handle is open on, the handle that the entry is then written through. Both tell
// the directory that holds the name: its owner and whether users other than its owner and
// group may write it.
#pragma once

#include <string_view>

#include "dos/dos_error.h"
#include "dos/dos_file.h"
#include "guard/listing_rule.h"

namespace dos {

struct ListingLook {
  ErrorCode error = kNoError;  // the lookup's, when it could not look
  guard::ListingFacts facts;
};

ListingLook LookAtListing(std::string_view dos_path);
ListingLook LookAtOpenListing(Handle handle, std::string_view dos_path);

}  // namespace dos
