// The built program's start and end: banner, usage, configuration, exit codes and the stop
// message, run as a user runs it in fresh directories.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Exists;
using testing_support::MakeDirs;
using testing_support::ReadFile;
using testing_support::RunKorvina;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kBanner = "Create Area from subdirectories   * * *   korvina ";

const std::string kUsage =
    "KORVINA.INI musi obsahovat meno prazdneho adresara bez podadresarov! \n"
    "Prvy parameter je adresar, ktoreho podadresare sa maju spakovat ako\n"
    "samostatne subory s meno prislusneho adresara. Druhy parameter je meno\n"
    "adresara, kam sa maju tieto baliky umiestnovat. To tohoto adresara sa\n"
    "zaroven umiestnuje aj subor FILES.BBS a prevadza sa do neho zapis.\n"
    "Pokial program najde DIZ subor, tak ho prida ako komentar do FILES.BBS\n"
    "\n";

class StartupTest : public ::testing::Test {
 protected:
  RunResult Run(std::vector<std::string> args) { return RunKorvina({dir.path(), args, {}}); }

  TempDir dir;
};

// The banner line, an empty line, then `lines` (the line in words before a failure stop), and
// nothing of the screen on standard output.
void ExpectBannerOnly(const RunResult& result, const std::string& lines = "") {
  ASSERT_EQ(result.err.rfind(kBanner, 0), 0u) << result.err;
  const std::size_t line_end = result.err.find('\n');
  EXPECT_EQ(result.err.substr(line_end), "\n\n" + lines) << result.err;
}

TEST_F(StartupTest, UsageWithoutParametersEvenWithoutConfiguration) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{}, {" "}, {"\t", " \x01 "}}) {
    SCOPED_TRACE(args.size());
    const RunResult result = Run(args);
    EXPECT_EQ(result.exit_code, 0);
    EXPECT_EQ(result.out, "");
    ASSERT_EQ(result.err.rfind(kBanner, 0), 0u) << result.err;
    EXPECT_EQ(result.err.substr(result.err.find('\n') + 1), "\n" + kUsage);
  }
}

TEST_F(StartupTest, MissingConfigurationStopsWithErrorTwoOnStandardOutput) {
  const RunResult result = Run({"src"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_TRUE(testing::internal::RE::FullMatch(
      result.out, testing::internal::RE("Runtime error 002 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
      << result.out;
  // Said with the directory it was looked for in, as the host names it.
  ExpectBannerOnly(result, "Cannot open KORVINA.INI in " + dir.path() + ": file not found\n");
}

TEST_F(StartupTest, EmptyFirstLineStopsWithEightBeforeTheListingIsPrepared) {
  MakeDirs(dir / "src");
  MakeDirs(dir / "area");
  for (const std::string& config : {std::string(""), std::string("\r\nC:\\WORK\r\n"),
                                    std::string("\x1a/work\n"), std::string("\n/work")}) {
    SCOPED_TRACE(testing::PrintToString(config));
    WriteFile(dir / "KORVINA.INI", config);
    const RunResult result = Run({"src", "area"});
    EXPECT_EQ(result.exit_code, 8);
    EXPECT_TRUE(testing::internal::RE::FullMatch(
        result.out, testing::internal::RE("Runtime error 008 at [0-9A-F]{4}:[0-9A-F]{4}\\.\n")))
        << result.out;
    ExpectBannerOnly(result, "KORVINA.INI names no work directory: its first line is empty\n");
    EXPECT_FALSE(Exists(dir / "area/FILES.BBS"));
  }
}

TEST_F(StartupTest, CreatesAnEmptyListingInTheAreaAndKeepsAPresentOne) {
  WriteFile(dir / "korvina.ini", dir / "work\n");
  MakeDirs(dir / "work");
  MakeDirs(dir / "src");
  MakeDirs(dir / "area");

  // One parameter: the listing goes into the source directory.
  EXPECT_EQ(Run({"src"}).exit_code, 0);
  EXPECT_EQ(ReadFile(dir / "src/FILES.BBS"), "");

  const std::string kept = "OLD.ARJ      [00] +kept\r\n\x1a";
  WriteFile(dir / "area/files.bbs", kept);
  const RunResult result = Run({"src", "area", "third", "fourth"});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(ReadFile(dir / "area/files.bbs"), kept);
  EXPECT_FALSE(Exists(dir / "area/FILES.BBS"));
}

// The screen is cleared (clear-and-home) only on a terminal whose kind TERM names: never into a
// pipe or a log, nor on a dumb terminal or one of no known kind, which would show the bytes.
TEST_F(StartupTest, TheScreenIsClearedOnlyOnATerminalThatTermNames) {
  WriteFile(dir / "KORVINA.INI", dir / "work\r\n");
  MakeDirs(dir / "work");
  MakeDirs(dir / "src");
  struct Case {
    bool terminal;
    std::optional<std::string> term;
    bool cleared;
  };
  const Case cases[] = {
      {true, "xterm-256color", true}, {true, "vt100", true},
      {true, std::nullopt, false},    {true, "", false},
      {true, "dumb", false},          {false, "xterm", false},
  };
  const char* path = getenv("PATH");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "terminal " << c.terminal << ", TERM "
                                    << (c.term ? "\"" + *c.term + "\"" : "unset"));
    std::vector<std::string> env = {std::string("PATH=") + (path != nullptr ? path : "/bin")};
    if (c.term) env.push_back("TERM=" + *c.term);
    testing_support::RunOptions options{dir.path(), {"src"}, env};
    options.stderr_on_terminal = c.terminal;
    const RunResult result = RunKorvina(options);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find(" Area is succesfully created"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("\x1b[H\x1b[2J") != std::string::npos, c.cleared) << result.err;
    EXPECT_EQ(result.err.find('\x1b') != std::string::npos, c.cleared) << result.err;
  }
}

TEST_F(StartupTest, TheSameCheckGivesTheSameLocation) {
  const RunResult first = Run({"src"});
  const RunResult second = Run({"other"});
  EXPECT_EQ(first.out, second.out);
}

TEST_F(StartupTest, ArbitraryBytesInTheConfigurationAreReadWithoutHarm) {
  // NULs and a first line of thousands of characters: the work directory is its first 255
  // characters, which name no directory, and the run stops before the listing is touched.
  std::string config(4000, 'w');
  config[10] = '\0';
  config += "\r\n";
  WriteFile(dir / "KORVINA.INI", config);
  MakeDirs(dir / "area");
  const RunResult result = Run({"area"});
  EXPECT_EQ(result.signal, 0);
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_NE(result.err.find("\nCannot use the work directory "), std::string::npos);
  EXPECT_FALSE(Exists(dir / "area/FILES.BBS"));
}

}  // namespace
