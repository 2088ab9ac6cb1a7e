// The listing's name: FILES.BBS, in the area directory.
#pragma once

#include <string_view>

#include "rt/text_string.h"

namespace area {

inline constexpr std::string_view kListingName = "FILES.BBS";

// The DOS path of the listing in the directory `dir` (a DOS path).
inline rt::TextString ListingIn(const rt::TextString& dir) {
  return dir + "\\" + kListingName;
}

}  // namespace area
