// The place of a check in the program's source: its file and line, as the compiler gives them
// at the call.
//
// A routine that names the check site of its caller takes `CheckSite site = CheckSite::Here()`
// as its last parameter; the default is worked out where the routine is called, so the site is
// the caller's line. (std::source_location does the same, but clang reads libstdc++'s form of
// it only from version 15 on; these builtins work with every compiler the project builds with.)
#pragma once

namespace rt {

struct CheckSite {
  const char* file = "";
  unsigned line = 0;

  static constexpr CheckSite Here(const char* file = __builtin_FILE(),
                                  unsigned line = __builtin_LINE()) {
    return {file, line};
  }
};

}  // namespace rt
