// The options: words of two dashes before the parameters. A word of two dashes that is no
// option, or one among the parameters, stops the run before anything is read or written; a
// directory of such a name is given with a path and is packed like any other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunKorvina;
using testing_support::RunResult;
using testing_support::Snapshot;
using testing_support::TempDir;
using testing_support::WriteFile;

struct Tree {
  TempDir dir;
  Tree() {
    WriteFile(dir / "--x/GAMES/GAME.EXE", "MZ");
    WriteFile(dir / "area/FILES.BBS", "");
    testing_support::MakeDirs(dir / "work");
    WriteFile(dir / "KORVINA.INI", dir / "work\r\n");
  }
};

TEST(OptionsTest, AWordOfTwoDashesThatIsNoOptionStopsTheRunBeforeAnything) {
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--x", "area"},
       "Unknown option --x: the options are --help, --version, --check, --dry-run and --jobs "
       "(see korvina --help); a directory of that name is given as ./--x"},
      {{"--HELP"}, "Unknown option --HELP: "},
      {{"--version=2"}, "The option --version takes no value: --version=2"},
      {{"./--x", "--x"},
       "--x stands among the parameters: options come before them; a directory of that name "
       "is given as ./--x"},
      {{"./--x", "area", "--help"}, "--help stands among the parameters: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    Tree tree;
    const std::string before = Snapshot(tree.dir.path());
    const RunResult result = RunKorvina({tree.dir.path(), c.args, {}});
    // The code of a source directory that is not there, as such a word was taken before.
    EXPECT_EQ(result.exit_code, 3) << result.err;
    EXPECT_EQ(result.out.rfind("Runtime error 003 at ", 0), 0u) << result.out;
    const std::string last = result.err.substr(result.err.rfind('\n', result.err.size() - 2) + 1);
    EXPECT_EQ(last.substr(0, c.line.size()), c.line) << result.err;
    EXPECT_EQ(Snapshot(tree.dir.path()), before);
  }
}

TEST(OptionsTest, ADirectoryOfTwoDashesIsGivenWithAPath) {
  Tree tree;
  const RunResult result = RunKorvina({tree.dir.path(), {"./--x", "area"}, {}});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ReadFile(tree.dir / "area/FILES.BBS"), "GAMES.ARJ    [00]  \xF0 bez komentara\r\n");
  EXPECT_EQ(testing_support::ArchivedNames(tree.dir / "area/GAMES.ARJ"),
            std::vector<std::string>{"GAME.EXE"});
}

}  // namespace
