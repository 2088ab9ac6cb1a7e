/*
 * Lays out the directories and files of one site when it is constructed, then runs korvina in it
 * with a hang limit, as the current user or as nobody.
 */
#include "support/site.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "support/live_run.h"

namespace testing_support {

Site::Site(std::string_view listing) {
  // mkdtemp leaves mode 0700, which would keep nobody out.
  chmod(dir.path().c_str(), 0755);
  WriteFile(Listing(), listing);
  MakeDirs(Source());
  MakeDirs(Work());
  WriteFile(dir / "KORVINA.INI", Work() + "\r\n");
}

RunResult Site::Run(const std::string& batch, std::vector<std::string> env, bool nobody) const {
  // Appended last, so a PATH= in `extra_env` replaces one given in `env`.
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  if (nobody) return RunKorvinaWithin(dir.path(), {Source(batch), Area()}, env, true);
  const char* test_path = std::getenv("PATH");
  std::vector<std::string> full = {std::string("PATH=") +
                                   (test_path != nullptr ? test_path : "/usr/bin:/bin")};
  for (const std::string& entry : env) {
    if (entry.starts_with("PATH="))
      full.front() = entry;
    else
      full.push_back(entry);
  }
  return RunKorvinaWithin(dir.path(), {Source(batch), Area()}, full);
}

void Site::GiveToNobody() const {
  const uid_t nobody = NobodyUid();
  // Changes only these three entries, not what else they contain.
  for (const std::string& own : {Area(), Listing(), Work()}) {
    if (Exists(own) && chown(own.c_str(), nobody, nobody) != 0) ADD_FAILURE() << own;
  }
}

}  // namespace testing_support
