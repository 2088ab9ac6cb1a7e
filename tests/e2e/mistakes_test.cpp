// An operator's mistakes, each on a real tree: the run stops before the listing is touched,
// with one screen line in words and the failure stop, and the area keeps every byte; or, where
// the mistake can be read in only one way, the run simply works.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Exists;
using testing_support::LastLine;
using testing_support::MakeDirs;
using testing_support::ReadFile;
using testing_support::RunKorvina;
using testing_support::RunResult;
using testing_support::Snapshot;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kEarlier = "EARLIER.ARJ  [00] +earlier\r\n";

struct Tree {
  TempDir dir;
  std::string base;  // where the run starts, with KORVINA.INI

  explicit Tree(const std::string& start = "") : base(start.empty() ? dir.path() : dir / start) {
    WriteFile(base + "/src/GAMES/FILE_ID.DIZ", "Games\r\n");
    WriteFile(base + "/src/GAMES/GAME.EXE", "MZ");
    WriteFile(base + "/area/FILES.BBS", kEarlier);
    WriteFile(base + "/area/EARLIER.ARJ", "an earlier archive");
    MakeDirs(base + "/work");
    WriteFile(base + "/KORVINA.INI", base + "/work\r\n");
  }
};

TEST(OperatorMistakeTest, StopsBeforeTheListingIsTouchedOrSimplyWorks) {
  struct Case {
    const char* what;
    std::function<void(Tree&)> prepare;
    std::vector<std::string> args;  // relative to the start-up directory
    int exit_code;                  // 0: the run works and packs GAMES
    std::string line_start;         // the screen line before the stop
    std::string line_end;           // "{base}" stands for the start-up directory on the host
    bool as_nobody = false;
    std::string start{};  // the start-up directory below the test's own
  };
  std::string deep;
  for (int i = 0; i < 27; ++i) deep += (i == 0 ? "" : "/") + std::string("ABCDEFGH");
  const Case cases[] = {
      {"work directory missing",
       [](Tree& t) { testing_support::RemoveAll(t.base + "/work"); },
       {"src", "area"},
       3,
       "Cannot use the work directory C:\\",
       "\\work ({base}/work, the first line of KORVINA.INI): it does not exist"},
      {"work directory holding a hidden .keep",
       [](Tree& t) { WriteFile(t.base + "/work/.keep", ""); },
       {"src", "area"},
       5,
       "Cannot use the work directory C:\\",
       "\\WORK ({base}/work, the first line of KORVINA.INI): it is not empty"},
      {"work directory a file",
       [](Tree& t) {
         testing_support::RemoveAll(t.base + "/work");
         WriteFile(t.base + "/work", "a file");
       },
       {"src", "area"},
       3,
       "Cannot use the work directory C:\\",
       "\\work ({base}/work, the first line of KORVINA.INI): it is not a directory"},
      {"a UTF-8 byte-order mark before the path",
       [](Tree& t) { WriteFile(t.base + "/KORVINA.INI", "\xEF\xBB\xBF" + t.base + "/work\r\n"); },
       {"src", "area"},
       3,
       "Cannot use the work directory C:\\",
       "\\work (\xEF\xBB\xBF{base}/work, the first line of KORVINA.INI): it does not exist"},
      {"two blanks after the path",
       [](Tree& t) { WriteFile(t.base + "/KORVINA.INI", t.base + "/work  \r\n"); },
       {"src", "area"},
       0,
       "",
       ""},
      {"relative strings in a start-up directory with a blank",
       [](Tree& t) { WriteFile(t.base + "/KORVINA.INI", "work\n"); },
       {"src", "area"},
       0,
       "",
       "",
       false,
       "My BBS"},
      {"a work directory whose full name is longer than 255 characters",
       [](Tree& t) { WriteFile(t.base + "/KORVINA.INI", "work\n"); },
       {"src", "area"},
       3,
       "Cannot use the work directory C:\\",
       " (work, the first line of KORVINA.INI): its name is longer than 255 characters",
       false,
       deep},
      {"source directory missing",
       [](Tree&) {},
       {"no-such-source", "area"},
       3,
       "Cannot search C:\\",
       "\\no-such-source (no-such-source, the first parameter): path not found"},
      {"source directory a file",
       [](Tree&) {},
       {"area/EARLIER.ARJ", "area"},
       3,
       "Cannot search C:\\",
       "\\EARLIER.ARJ (area/EARLIER.ARJ, the first parameter): path not found"},
      {"source directory that cannot be searched",
       [](Tree& t) {
         chmod(t.dir.path().c_str(), 0755);
         chmod((t.base + "/src").c_str(), 0);
         EXPECT_EQ(chown((t.base + "/work").c_str(), testing_support::NobodyUid(),
                         static_cast<gid_t>(-1)),
                   0);
       },
       {"src", "area"},
       5,
       "Cannot search C:\\",
       "\\SRC (src, the first parameter): access denied",
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.as_nobody && geteuid() != 0) {
      std::printf("skipped \"%s\": running as another user needs root\n", c.what);
      continue;
    }
    Tree tree(c.start);
    c.prepare(tree);
    const std::string area_before = Snapshot(tree.base + "/area");
    const RunResult result = c.as_nobody ? testing_support::RunKorvinaAsNobody(tree.base, c.args)
                                         : RunKorvina({tree.base, c.args, {}});
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    if (c.exit_code == 0) {
      EXPECT_EQ(result.out.find("Runtime error"), std::string::npos);
      EXPECT_EQ(ReadFile(tree.base + "/area/FILES.BBS"), kEarlier + "GAMES.ARJ    [00] +Games\r\n");
      EXPECT_EQ(testing_support::ArchivedNames(tree.base + "/area/GAMES.ARJ"),
                (std::vector<std::string>{"FILE_ID.DIZ", "GAME.EXE"}));
      continue;
    }
    char message[32];
    std::snprintf(message, sizeof message, "Runtime error %03d at ", c.exit_code);
    EXPECT_EQ(result.out.rfind(message, 0), 0u) << result.out;
    const std::string line = LastLine(result.err);
    EXPECT_TRUE(line.starts_with(c.line_start)) << line;
    std::string line_end = c.line_end;
    if (const std::size_t at = line_end.find("{base}"); at != std::string::npos) {
      line_end.replace(at, 6, tree.base);
    }
    EXPECT_TRUE(line.ends_with(line_end)) << line;
    EXPECT_EQ(result.err.find("Add dir to area"), std::string::npos);
    EXPECT_EQ(Snapshot(tree.base + "/area"), area_before);
  }
}

// A missing area directory: the listing cannot be created, and the screen says where.
TEST(OperatorMistakeTest, AMissingAreaIsNamedInTheStopLine) {
  Tree tree;
  const RunResult result = RunKorvina({tree.base, {"src", "no-area"}, {}});
  EXPECT_EQ(result.exit_code, 3);
  EXPECT_EQ(result.out.rfind("Runtime error 003 at ", 0), 0u);
  const std::string line = LastLine(result.err);
  EXPECT_TRUE(line.starts_with("Cannot create C:\\")) << line;
  EXPECT_TRUE(
      line.ends_with("\\no-area\\FILES.BBS (in no-area, the second parameter): path not found"))
      << line;
  EXPECT_FALSE(Exists(tree.base + "/no-area"));
}

// An area that the run may not write: the listing cannot be opened, and the screen says so.
TEST(OperatorMistakeTest, AnUnwritableListingIsNamedInTheStopLine) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  Tree tree;
  chmod(tree.dir.path().c_str(), 0755);
  // The work directory is the operator's own.
  ASSERT_EQ(
      chown((tree.base + "/work").c_str(), testing_support::NobodyUid(), static_cast<gid_t>(-1)),
      0);
  const std::string before = Snapshot(tree.base + "/area");
  const RunResult result = testing_support::RunKorvinaAsNobody(tree.base, {"src", "area"});
  EXPECT_EQ(result.exit_code, 5) << result.err;
  EXPECT_EQ(result.out.rfind("Runtime error 005 at ", 0), 0u);
  const std::string line = LastLine(result.err);
  // The whole DOS form, every name in capitals, as DOS's true-name service gives it.
  std::string area = testing_support::DosPath(tree.base) + "\\AREA";
  for (char& c : area) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(line,
            "Cannot open " + area + "\\FILES.BBS (in area, the second parameter): access denied");
  EXPECT_EQ(Snapshot(tree.base + "/area"), before);
}

// A start-up directory whose name is longer than the host can give (4,435 characters): a
// relative directory string cannot be put below it, and the run stops rather than guess.
TEST(OperatorMistakeTest, AStartUpDirectoryThatCannotBeNamedStopsTheRun) {
  TempDir dir;
  testing_support::CurrentDirectoryGuard guard;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const std::string level(200, 'd');
  int depth = 0;
  for (; depth < 22; ++depth) {
    ASSERT_EQ(mkdir(level.c_str(), 0755), 0);
    ASSERT_EQ(chdir(level.c_str()), 0);
  }
  ASSERT_EQ(mkdir("work", 0755), 0);
  ASSERT_EQ(mkdir("src", 0755), 0);
  {
    FILE* config = std::fopen("KORVINA.INI", "w");
    ASSERT_NE(config, nullptr);
    std::fputs("work\r\n", config);
    std::fclose(config);
  }
  const RunResult result = RunKorvina({"", {"src"}, {}});
  EXPECT_EQ(result.exit_code, 3) << result.err;
  EXPECT_EQ(result.out.rfind("Runtime error 003 at ", 0), 0u) << result.out;
  EXPECT_EQ(LastLine(result.err), "Cannot name the current directory: path not found");
  struct stat info {};
  EXPECT_NE(stat("src/FILES.BBS", &info), 0);
  // Paths this long are removed step by step.
  unlink("KORVINA.INI");
  rmdir("work");
  rmdir("src");
  for (; depth > 0; --depth) {
    ASSERT_EQ(chdir(".."), 0);
    rmdir(level.c_str());
  }
}

// The DOS form of a host directory whose every name is its own 8.3 name: the names in capitals.
std::string UpperDosPath(const std::string& host_path) {
  std::string dos = testing_support::DosPath(host_path);
  for (char& c : dos) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return dos;
}

// `text` with "{dos}" standing for the DOS form of the start-up directory and "{base}" for its
// host path.
std::string Filled(std::string text, const std::string& base) {
  for (const auto& [mark, value] :
       {std::pair<std::string, std::string>{"{dos}", UpperDosPath(base)}, {"{base}", base}}) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, mark.size(), value);
      at += value.size();
    }
  }
  return text;
}

// One dash makes no option: a first parameter such as "-v" is a source directory, as on DOS.
// When it names none, the stop line says so and points at the help; one that names a
// directory simply works.
TEST(OperatorMistakeTest, AFirstParameterLikeAnOptionPointsAtTheHelp) {
  const std::string hint = "; options begin with --, see korvina --help";
  struct Case {
    std::vector<std::string> args;
    bool configured;  // KORVINA.INI is there
    int exit_code;
    std::string line;  // with {dos} and {base}
  };
  const Case cases[] = {
      {{"-v"}, true, 3, "Cannot search {dos}\\-v (-v, the first parameter): path not found" + hint},
      {{"-q"},
       false,
       2,
       "Cannot open KORVINA.INI in {base}: file not found; -q (the first parameter) names no "
       "directory" +
           hint},
      {{"no-such"},
       true,
       3,
       "Cannot search {dos}\\no-such (no-such, the first parameter): path not found"},
      {{"no-such"}, false, 2, "Cannot open KORVINA.INI in {base}: file not found"},
      {{"-x", "area"}, true, 0, ""},
      {{"-x", "area"}, false, 2, "Cannot open KORVINA.INI in {base}: file not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args) + (c.configured ? "" : ", no KORVINA.INI"));
    Tree tree;
    ASSERT_EQ(rename((tree.base + "/src").c_str(), (tree.base + "/-x").c_str()), 0);
    if (!c.configured) {
      ASSERT_EQ(unlink((tree.base + "/KORVINA.INI").c_str()), 0);
    }
    const std::string area_before = Snapshot(tree.base + "/area");
    const RunResult result = RunKorvina({tree.base, c.args, {}});
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    if (c.exit_code == 0) {
      EXPECT_EQ(ReadFile(tree.base + "/area/FILES.BBS"), kEarlier + "GAMES.ARJ    [00] +Games\r\n");
      continue;
    }
    char message[32];
    std::snprintf(message, sizeof message, "Runtime error %03d at ", c.exit_code);
    EXPECT_EQ(result.out.rfind(message, 0), 0u) << result.out;
    EXPECT_EQ(LastLine(result.err), Filled(c.line, tree.base));
    EXPECT_EQ(Snapshot(tree.base + "/area"), area_before);
  }
}

// A stop line names a directory string in its DOS form, then as the operator gave it (when
// that differs) and where it came from, with bytes the screen cannot show escaped.
TEST(OperatorMistakeTest, AStopLineNamesThePathAsGivenAndWhereItCameFrom) {
  struct Case {
    const char* what;
    std::string config;  // the first line of KORVINA.INI, with {base}
    std::vector<std::string> args;
    int exit_code;
    std::string line;  // with {dos} and {base}
  };
  const Case cases[] = {
      {"a work directory mistyped",
       "{base}/wrok",
       {"src", "area"},
       3,
       "Cannot use the work directory {dos}\\wrok ({base}/wrok, the first line of KORVINA.INI): "
       "it does not exist"},
      {"a control byte and an escape sequence in the work directory",
       "wo\x01rk\x1b[2J",
       {"src", "area"},
       3,
       "Cannot use the work directory {dos}\\wo\\x01rk\\x1B[2J (wo\\x01rk\\x1B[2J, the first "
       "line of KORVINA.INI): it does not exist"},
      {"a missing source given as a host path",
       "{base}/work",
       {"{base}/upload", "area"},
       3,
       "Cannot search {dos}\\upload ({base}/upload, the first parameter): path not found"},
      {"a missing source given in its DOS form",
       "{base}/work",
       {"{dos}\\UPLOAD", "area"},
       3,
       "Cannot search {dos}\\UPLOAD (the first parameter): path not found"},
      {"a missing area",
       "{base}/work",
       {"src", "{base}/no-area"},
       3,
       "Cannot create {dos}\\no-area\\FILES.BBS (in {base}/no-area, the second parameter): path "
       "not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Tree tree;
    WriteFile(tree.base + "/KORVINA.INI", Filled(c.config, tree.base) + "\r\n");
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(Filled(arg, tree.base));
    const RunResult result = RunKorvina({tree.base, args, {}});
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    EXPECT_EQ(LastLine(result.err), Filled(c.line, tree.base));
    EXPECT_EQ(result.err.find_first_of("\x01\x1b"), std::string::npos);
  }
}

// With the second parameter omitted the area is the source: a stop line says that it came
// from the first.
TEST(OperatorMistakeTest, AnAreaOmittedComesFromTheFirstParameter) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  Tree tree;
  chmod(tree.dir.path().c_str(), 0755);
  ASSERT_EQ(chown((tree.base + "/work").c_str(), 65534, 65534), 0);  // nobody's own
  const RunResult result = testing_support::RunKorvinaAsNobody(tree.base, {"src"});
  EXPECT_EQ(result.exit_code, 5) << result.err;
  EXPECT_EQ(LastLine(result.err),
            Filled("Cannot create {dos}\\SRC\\FILES.BBS (in src, the first parameter): access "
                   "denied",
                   tree.base));
  EXPECT_FALSE(Exists(tree.base + "/src/FILES.BBS"));
}

}  // namespace
