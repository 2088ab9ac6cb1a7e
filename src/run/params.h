// The program's parameters: the words of its command tail.
//
// A word is a run of characters with codes 33 to 255; every character with a code from 0 to
// 32 separates words. There is no quoting and no escape, as on DOS: `korvina "a b"` has the
// two parameters `"a` and `b"`.
#pragma once

#include <cstddef>
#include <string_view>

#include "rt/text_string.h"

namespace run {

std::size_t ParamCount(std::string_view command_tail);
// Parameter n, from 1; the empty string when there are fewer than n words.
rt::TextString ParamStr(std::string_view command_tail, std::size_t n);

}  // namespace run
