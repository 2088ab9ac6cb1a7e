// What the plain files that a pattern matches are, before anything is done with them.
//
// SurveyPlainFiles walks the entries that a directory search for plain files finds (the
// files that COPY would copy) and tells how many there are and whether one of them is 4 GiB
// or larger: ARJ keeps sizes in 32 bits and would store such a file damaged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "dos/dos_error.h"

namespace dos {

inline constexpr std::uint64_t kLargestArjFile = (std::uint64_t{1} << 32) - 1;

struct PlainFileSurvey {
  std::size_t count = 0;
  bool too_large = false;  // one of them holds more than kLargestArjFile bytes
};

PlainFileSurvey SurveyPlainFiles(std::string_view dos_pattern);

}  // namespace dos
