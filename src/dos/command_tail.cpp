/*
 * One pass alternates between skipping separators and taking a word.
 */
#include "dos/command_tail.h"

namespace dos {
namespace {

bool IsSeparator(char c) {
  // Without the cast, a signed char would make codes 128 to 255 count as separators.
  return static_cast<unsigned char>(c) <= ' ';
}

}  // namespace

std::vector<std::string_view> CommandTailWords(std::string_view tail) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && IsSeparator(tail[i])) ++i;
    const std::size_t start = i;
    while (i < tail.size() && !IsSeparator(tail[i])) ++i;
    if (i > start) words.push_back(tail.substr(start, i - start));
  }
  return words;
}

}  // namespace dos
