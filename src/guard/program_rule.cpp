#include "guard/program_rule.h"

#include <algorithm>

namespace guard {

// S7: a directory of PATH is searched only when it begins at the root.
bool MaySearchPathEntry(std::string_view dir) {
  return !dir.empty() && dir.front() == '/';
}

// S8: a word with a directory in it is never looked up on PATH.
bool MayLookUpOnPath(std::string_view word) {
  return word.find_first_of("/\\:") == std::string_view::npos && word != "." && word != "..";
}

// S9: no program is taken from inside the source tree or the work directory.
bool MayTakeProgramFrom(std::span<const Identity> place,
                        std::span<const Identity> no_program_dirs) {
  if (place.empty()) return false;
  return std::none_of(place.begin(), place.end(), [&](const Identity& key) {
    return std::find(no_program_dirs.begin(), no_program_dirs.end(), key) != no_program_dirs.end();
  });
}

}  // namespace guard
