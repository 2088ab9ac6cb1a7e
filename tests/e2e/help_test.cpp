// The help and version requests: their text on standard output alone, exit code 0, and
// nothing read or written, even where a directory of the same name could be packed.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

#ifndef KORVINA_VERSION
#error "the tests need the version the program was built with"
#endif
#ifndef KORVINA_MANUAL
#error "the tests need the manual page the build made"
#endif

namespace {

using testing_support::Exists;
using testing_support::MakeDirs;
using testing_support::ReadFile;
using testing_support::RunKorvina;
using testing_support::RunResult;
using testing_support::Snapshot;
using testing_support::TempDir;
using testing_support::WriteFile;

// An exit code and its meaning, as a sentence: "255", "Broken off by Ctrl-C, ...".
using ExitCodes = std::vector<std::pair<std::string, std::string>>;

// The help's lines "  CODE     meaning" after "Exit status:", up to the empty line.
ExitCodes HelpExitCodes(const std::string& help) {
  ExitCodes codes;
  std::istringstream lines(help);
  std::string line;
  while (std::getline(lines, line) && line != "Exit status:") {
  }
  while (std::getline(lines, line) && !line.empty()) {
    const std::size_t code_end = line.find(' ', 2);
    const std::size_t meaning = line.find_first_not_of(' ', code_end);
    if (line.rfind("  ", 0) != 0 || code_end == std::string::npos || meaning != 11) {
      ADD_FAILURE() << "not an exit code line: " << line;
      continue;
    }
    std::string sentence = line.substr(meaning) + ".";
    sentence[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(sentence[0])));
    codes.emplace_back(line.substr(2, code_end - 2), sentence);
  }
  return codes;
}

// The manual's EXIT STATUS section: each ".TP", ".B CODE" and the sentence that follows.
ExitCodes ManualExitCodes(const std::string& page) {
  ExitCodes codes;
  std::istringstream lines(page);
  std::string line;
  while (std::getline(lines, line) && line != ".SH \"EXIT STATUS\"") {
  }
  std::string tag;
  while (std::getline(lines, line) && line.rfind(".SH ", 0) != 0) {
    if (tag == ".TP" && line.rfind(".B ", 0) == 0) {
      std::string code = line.substr(3);
      for (std::size_t at; (at = code.find("\\-")) != std::string::npos;) code.erase(at, 1);
      std::string sentence;
      std::getline(lines, sentence);
      codes.emplace_back(code, sentence);
    }
    tag = line;
  }
  return codes;
}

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
  // The options ask for it before any parameter, whatever the parameters are.
  for (const std::vector<std::string>& request : {std::vector<std::string>{"--help"},
                                                  {"-h"},
                                                  {"/?"},
                                                  {"--help", "--help"},
                                                  {"--help", "x"}}) {
    SCOPED_TRACE(testing::PrintToString(request));
    const RunResult result = Run(request);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.rfind("Usage: korvina [--jobs N] SOURCE [AREA]\n", 0), 0u) << result.out;
    for (const std::string part :
         {"KORVINA.INI", "FILE_ID.DIZ", "FILES.BBS", "255", "man korvina"}) {
      EXPECT_NE(result.out.find(part), std::string::npos) << part;
    }
    EXPECT_EQ(Snapshot(dir.path()), before);
  }
}

TEST_F(HelpTest, TheHelpListsTheExitCodesOfTheManual) {
  // Both lists are made from one file; a copy kept by hand on either side would drift.
  const ExitCodes manual = ManualExitCodes(ReadFile(KORVINA_MANUAL));
  const ExitCodes help = HelpExitCodes(Run({"--help"}).out);
  EXPECT_EQ(help, manual);
  ASSERT_GE(manual.size(), 3u);
  EXPECT_EQ(manual.front().first, "0");
  EXPECT_EQ(manual.back().first, "255");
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

TEST_F(HelpTest, AShortRequestIsTheOnlyParameterOrAnOrdinaryDirectory) {
  // With a second word, or with a path, the word names a source directory.
  const struct {
    std::vector<std::string> args;
    std::string listing;
  } cases[] = {
      {{"./--help"}, "--help/FILES.BBS"},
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
