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
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Exists;
using testing_support::MakeDirs;
using testing_support::ReadFile;
using testing_support::RunKorvina;
using testing_support::RunResult;
using testing_support::Snapshot;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kEarlier = "EARLIER.ARJ  [00] +earlier\r\n";

std::string LastLine(const std::string& text) {
  const std::size_t end = text.size() - (text.ends_with('\n') ? 1 : 0);
  const std::size_t start = text.rfind('\n', end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - start - 1);
}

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
    std::string line_end;
    bool as_nobody = false;
    std::string start = "";  // the start-up directory below the test's own
  };
  std::string deep;
  for (int i = 0; i < 27; ++i) deep += (i == 0 ? "" : "/") + std::string("ABCDEFGH");
  const Case cases[] = {
      {"work directory missing",
       [](Tree& t) { testing_support::RemoveAll(t.base + "/work"); },
       {"src", "area"},
       3,
       "Cannot use the work directory C:\\",
       "\\work: it does not exist"},
      {"work directory holding a hidden .keep",
       [](Tree& t) { WriteFile(t.base + "/work/.keep", ""); },
       {"src", "area"},
       5,
       "Cannot use the work directory C:\\",
       "\\WORK: it is not empty"},
      {"work directory a file",
       [](Tree& t) {
         testing_support::RemoveAll(t.base + "/work");
         WriteFile(t.base + "/work", "a file");
       },
       {"src", "area"},
       3,
       "Cannot use the work directory C:\\",
       "\\work: it is not a directory"},
      {"a UTF-8 byte-order mark before the path",
       [](Tree& t) { WriteFile(t.base + "/KORVINA.INI", "\xEF\xBB\xBF" + t.base + "/work\r\n"); },
       {"src", "area"},
       3,
       "Cannot use the work directory C:\\",
       "\\work: it does not exist"},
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
       ": its name is longer than 255 characters",
       false,
       deep},
      {"source directory missing",
       [](Tree&) {},
       {"no-such-source", "area"},
       3,
       "Cannot search C:\\",
       "no-such-source: path not found"},
      {"source directory a file",
       [](Tree&) {},
       {"area/EARLIER.ARJ", "area"},
       3,
       "Cannot search C:\\",
       ": path not found"},
      {"source directory that cannot be searched",
       [](Tree& t) {
         chmod(t.dir.path().c_str(), 0755);
         chmod((t.base + "/src").c_str(), 0);
         EXPECT_EQ(chown((t.base + "/work").c_str(), testing_support::NobodyUid(), static_cast<gid_t>(-1)), 0);
       },
       {"src", "area"},
       5,
       "Cannot search C:\\",
       "\\SRC: access denied",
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
    EXPECT_TRUE(line.ends_with(c.line_end)) << line;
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
  EXPECT_TRUE(line.ends_with("\\no-area\\FILES.BBS: path not found")) << line;
  EXPECT_FALSE(Exists(tree.base + "/no-area"));
}

// An area that the run may not write: the listing cannot be opened, and the screen says so.
TEST(OperatorMistakeTest, AnUnwritableListingIsNamedInTheStopLine) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  Tree tree;
  chmod(tree.dir.path().c_str(), 0755);
  // The work directory is the operator's own.
  ASSERT_EQ(chown((tree.base + "/work").c_str(), testing_support::NobodyUid(), static_cast<gid_t>(-1)),
            0);
  const std::string before = Snapshot(tree.base + "/area");
  const RunResult result = testing_support::RunKorvinaAsNobody(tree.base, {"src", "area"});
  EXPECT_EQ(result.exit_code, 5) << result.err;
  EXPECT_EQ(result.out.rfind("Runtime error 005 at ", 0), 0u);
  const std::string line = LastLine(result.err);
  // The whole DOS form, every name in capitals, as DOS's true-name service gives it.
  std::string area = testing_support::DosPath(tree.base) + "\\AREA";
  for (char& c : area) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(line, "Cannot open " + area + "\\FILES.BBS: access denied");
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

}  // namespace
