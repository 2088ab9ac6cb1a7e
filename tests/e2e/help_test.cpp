// The help and version requests: their text on standard output alone, exit code 0, and
// nothing read or written, even where a directory of the same name could be packed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

#ifndef KORVINA_VERSION
#error "the tests need the version the program was built with"
#endif

namespace {

using testing_support::Exists;
using testing_support::MakeDirs;
using testing_support::RunKorvina;
using testing_support::RunResult;
using testing_support::Snapshot;
using testing_support::TempDir;
using testing_support::WriteFile;

class HelpTest : public ::testing::Test {
 protected:
  // A tree that a run would change: a source directory named like each request, each with a
  // subdirectory to pack, and a configuration naming an empty work directory.
  void SetUp() override {
    for (const std::string name : {"--help", "-h", "--version"}) {
      WriteFile(dir / (name + "/GAME/GAME.EXE"), "game");
    }
    MakeDirs(dir / "work");
    WriteFile(dir / "KORVINA.INI", dir / "work\n");
  }

  RunResult Run(std::vector<std::string> args) { return RunKorvina({dir.path(), args, {}}); }

  TempDir dir;
};

TEST_F(HelpTest, HelpRequestsPrintTheHelpAloneAndTouchNothing) {
  const std::string before = Snapshot(dir.path());
  for (const std::string request : {"--help", "-h", "/?"}) {
    SCOPED_TRACE(request);
    const RunResult result = Run({request});
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("Usage: korvina SOURCE [AREA]\n", 0), 0u) << result.out;
    for (const std::string part :
         {"KORVINA.INI", "FILE_ID.DIZ", "FILES.BBS", "255", "man korvina"}) {
      EXPECT_NE(result.out.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

TEST_F(HelpTest, VersionPrintsTheNameAndTheVersionAlone) {
  const std::string before = Snapshot(dir.path());
  const RunResult result = Run({"--version"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, std::string("korvina ") + KORVINA_VERSION + "\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST_F(HelpTest, RequestsNeedNoConfiguration) {
  TempDir empty;
  for (const std::string request : {"--help", "-h", "/?", "--version"}) {
    SCOPED_TRACE(request);
    const RunResult result = RunKorvina({empty.path(), {request}, {}});
    EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(testing_support::Names(empty.path()).empty());
  }
}

TEST_F(HelpTest, ARequestIsTheOnlyParameterOrAnOrdinaryDirectory) {
  // With a second word, in another case or with a path, the word names a source directory.
  const struct {
    std::vector<std::string> args;
    std::string listing;
  } cases[] = {
      {{"./--help"}, "--help/FILES.BBS"},
      {{"--help", "--help"}, "--help/FILES.BBS"},
      {{"-h", "-h"}, "-h/FILES.BBS"},
      {{"./--version"}, "--version/FILES.BBS"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const RunResult result = Run(c.args);
    EXPECT_EQ(result.out.find("Usage: korvina"), std::string::npos) << result.out;
    EXPECT_NE(result.err.find("Adding GAME"), std::string::npos) << result.err;
    EXPECT_TRUE(Exists(dir / c.listing));
  }
}

}  // namespace
