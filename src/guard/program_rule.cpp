#include "guard/program_rule.h"

#include <algorithm>

namespace guard {

bool MaySearchPathEntry(std::string_view dir) {
  return !dir.empty() && dir.front() == '/';
}

bool MayLookUpOnPath(std::string_view word) {
  return word.find_first_of("/\\:") == std::string_view::npos && word != "." && word != "..";
}

bool MayTakeProgramFrom(std::span<const Identity> place,
                        std::span<const Identity> no_program_dirs) {
  if (place.empty()) return false;
  return std::none_of(place.begin(), place.end(), [&](const Identity& key) {
    return std::find(no_program_dirs.begin(), no_program_dirs.end(), key) != no_program_dirs.end();
  });
}

}  // namespace guard
