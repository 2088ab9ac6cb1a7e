// One site as the operator lays it out, in a temporary directory of its own: the source
// directory `src` (other batches beside it), the area with its FILES.BBS, an empty work
// directory and KORVINA.INI naming it. A run starts in that directory, as a cron line run from
// the BBS's home does, and is given the source and the area.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace testing_support {

class Site {
 public:
  // The area's listing holds `listing` (an empty FILES.BBS by default).
  explicit Site(std::string_view listing = "");

  TempDir dir;
  // Entries NAME=value that every run gets over the ones it is given.
  std::vector<std::string> extra_env;

  std::string Source(const std::string& batch = "src") const { return dir / batch; }
  std::string Area() const { return dir / "area"; }
  std::string Work() const { return dir / "work"; }
  std::string Listing() const { return Area() + "/FILES.BBS"; }

  // The run over `batch` into the area, as the operator with the test's PATH (an entry PATH=
  // of `env` stands for it), or as the user nobody with `nobody` (root only). A run that does
  // not end is killed and fails the test.
  RunResult Run(const std::string& batch = "src", std::vector<std::string> env = {},
                bool nobody = false) const;

  // The area, its listing and the work directory given to the user nobody (root only).
  void GiveToNobody() const;
};

}  // namespace testing_support
