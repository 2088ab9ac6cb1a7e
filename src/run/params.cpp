#include "run/params.h"

namespace run {
namespace {

bool IsSeparator(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

// Calls `take` with each word in turn until it returns false.
template <typename Take>
void ForEachWord(std::string_view tail, Take take) {
  std::size_t i = 0;
  while (i < tail.size()) {
    while (i < tail.size() && IsSeparator(tail[i])) ++i;
    const std::size_t start = i;
    while (i < tail.size() && !IsSeparator(tail[i])) ++i;
    if (i > start && !take(tail.substr(start, i - start))) return;
  }
}

}  // namespace

std::size_t ParamCount(std::string_view command_tail) {
  std::size_t count = 0;
  ForEachWord(command_tail, [&](std::string_view) {
    ++count;
    return true;
  });
  return count;
}

rt::TextString ParamStr(std::string_view command_tail, std::size_t n) {
  rt::TextString word;
  std::size_t index = 0;
  ForEachWord(command_tail, [&](std::string_view text) {
    if (++index != n) return true;
    word = rt::TextString(text);
    return false;
  });
  return word;
}

}  // namespace run
