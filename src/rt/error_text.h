// The meaning of every error number of the run in words, in one place.
//
// ErrorMeaning gives the words for a DOS error code, a disk that is full, an operation in the
// wrong state or a device error ("access denied", "disk full", "drive not ready"), and
// "error N" for a number that has none. FailureLine makes the screen line that precedes the
// failure stop: what could not be done, to which file, and why.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rt/text_file.h"

namespace rt {

std::string ErrorMeaning(std::uint16_t error_number);

// "Cannot open C:\AREA\FILES.BBS: access denied".
std::string FailureLine(const IoFailure& failure);

}  // namespace rt
