/*
 * Splits the command tail anew on each call, so that count and index follow the same word rule.
 */
#include "run/params.h"

#include <vector>

#include "dos/command_tail.h"

namespace run {

std::size_t ParamCount(std::string_view command_tail) {
  return dos::CommandTailWords(command_tail).size();
}

rt::TextString ParamStr(std::string_view command_tail, std::size_t n) {
  const std::vector<std::string_view> words = dos::CommandTailWords(command_tail);
  // Zero is refused first, since n - 1 would wrap round to a huge index.
  if (n == 0 || n > words.size()) return {};
  return rt::TextString(words[n - 1]);
}

}  // namespace run
