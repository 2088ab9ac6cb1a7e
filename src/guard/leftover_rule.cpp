#include "guard/leftover_rule.h"

#include <algorithm>

namespace guard {

// S11: only a name of exactly COPY's form ...
bool IsCopyLeftoverName(std::string_view host_name) {
  if (host_name.size() != kCopyPrefix.size() + kCopyUniqueLength) return false;
  if (!host_name.starts_with(kCopyPrefix)) return false;
  const std::string_view unique = host_name.substr(kCopyPrefix.size());
  return std::all_of(unique.begin(), unique.end(), [](char c) {
    return kCopyUniqueCharacters.find(c) != std::string_view::npos;
  });
}

// S11: ... of the running user's plain file.
bool MayRemoveLeftover(const LeftoverFacts& facts) {
  return facts.regular && facts.owner == facts.running_user;
}

}  // namespace guard
