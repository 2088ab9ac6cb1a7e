// The words of a command tail, as DOS programs split theirs.
//
// A word is a maximal run of characters whose codes are 33 to 255; every character with a code
// from 0 to 32 separates words, a run of them counts as one, and there is no quoting. The
// program's own parameters and the arguments of a program the run starts are split so.
#pragma once

#include <string_view>
#include <vector>

namespace dos {

// The words, as views of `tail`.
std::vector<std::string_view> CommandTailWords(std::string_view tail);

}  // namespace dos
