// The meaning of every error number of the run in words, in one place.
//
// ErrorMeaning gives the words for a DOS error code, a disk that is full, an operation in the
// wrong state or a device error ("access denied", "disk full", "drive not ready"), and
// "error N" for a number that has none. FailureLine makes the screen line that precedes the
// failure stop: what could not be done, to which file (for a relative name, in which host
// directory it was looked for), and why. Shown gives a host text as the screen may show it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "rt/text_file.h"

namespace rt {

std::string ErrorMeaning(std::uint16_t error_number);

// A host name or path, or any text the operator gave, as the screen shows it: bytes that are no
// printable text (control bytes, bytes of no well-formed UTF-8 character) as \xNN.
std::string Shown(std::string_view text);

// "Cannot open C:\AREA\FILES.BBS: access denied"; "Cannot open KORVINA.INI in /home/sysop:
// file not found".
std::string FailureLine(const IoFailure& failure);

}  // namespace rt
