// DOS paths on the host (dos_path.h) and the kept tables of DOS names they look names up in
// (dir_table.h), on real directories.
#include "dos/dos_path.h"
#include "dos/host_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dos/command_scope.h"
#include "dos/dir_table.h"
#include "dos/dos_file.h"
#include "dos/dos_process.h"
#include "support/temp_dir.h"

namespace dos {
namespace {

using namespace std::string_literals;
using namespace std::string_view_literals;
using testing_support::CurrentDirectoryGuard;
using testing_support::DosPath;
using testing_support::MakeDirs;
using testing_support::TempDir;
using testing_support::WriteFile;

// True when both host paths name the same existing entry.
bool SameEntry(const std::string& a, const std::string& b) {
  struct stat first {
  }, second{};
  return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A directory as a run meets it: lower-case names, a long name, an upper-case name, a file.
class DosPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(dir_ / "games");
    WriteFile(dir_ / "games/readme.txt", "r");
    MakeDirs(dir_ / "Commander Keen");
    MakeDirs(dir_ / "WORK");
    WriteFile(dir_ / "file.txt", "f");
  }

  // The DOS path of `relative` (which starts with a separator) below the directory.
  std::string Dos(std::string_view relative) const {
    return DosPath(dir_.path()) + std::string(relative);
  }

  TempDir dir_;
};

// The one parser of DOS paths, without a disk: drives, separators, blanks and the names
// that are kept as given.
TEST(ParseDosPathTest, SplitsAPathAsDosDoes) {
  struct Case {
    std::string_view path;
    ErrorCode error;
    bool absolute;
    std::vector<std::string_view> names;
  };
  const Case cases[] = {
      {"", kNoError, false, {}},
      {"C:", kNoError, false, {}},
      {"C:\\", kNoError, true, {}},
      {"c:\\GAMES", kNoError, true, {"GAMES"}},
      {"\\SRV\\BBS\\FILES.BBS", kNoError, true, {"SRV", "BBS", "FILES.BBS"}},
      {"/srv/bbs", kNoError, true, {"srv", "bbs"}},            // "/" separates as "\" does
      {"C:\\SRV\\\\\\BBS\\", kNoError, true, {"SRV", "BBS"}},  // runs of separators are one
      {"WORK\\..\\.\\AREA", kNoError, false, {"WORK", "..", ".", "AREA"}},
      {"C:\\NAME   \\EXT  ", kNoError, true, {"NAME", "EXT"}},  // blanks at the end passed over
      {" LEAD", kNoError, false, {" LEAD"}},                    // blanks in front are the name's
      {"A B\\C.D E", kNoError, false, {"A B", "C.D E"}},
      {"D:\\GAMES", kPathNotFound, false, {}},  // the one drive is C:
      {"z:", kPathNotFound, false, {}},
      {"C:\\   \\GAMES", kPathNotFound, false, {}},     // a blank component
      {"C:\\GA\0MES"sv, kPathNotFound, false, {}},      // a NUL within a name
      {"1:\\GAMES", kNoError, false, {"1:", "GAMES"}},  // no drive letter: a name
  };
  for (const Case& c : cases) {
    const DosPathParts parts = ParseDosPath(c.path);
    EXPECT_EQ(parts.error, c.error) << c.path;
    EXPECT_EQ(parts.absolute, c.absolute) << c.path;
    EXPECT_EQ(parts.names, c.names) << c.path;
  }
}

TEST_F(DosPathTest, ResolvesEveryComponentByHostNameOrDosName) {
  struct Case {
    std::string path;    // below the directory
    std::string parent;  // the directory the entry is in, relative to the test directory
    std::string host_name;
    bool found;
  };
  const Case cases[] = {
      {"\\games", "", "games", true},
      {"\\GAMES", "", "games", true},
      {"\\Games", "", "games", true},
      {"\\Commander Keen", "", "Commander Keen", true},
      {"\\COMM-G9O", "", "Commander Keen", true},
      {"\\comm-g9o", "", "Commander Keen", true},
      {"\\work", "", "WORK", true},
      {"\\games\\README.TXT", "games", "readme.txt", true},
      // Both separators, and runs of them.
      {"/games/readme.txt", "games", "readme.txt", true},
      {"\\\\games//\\README.TXT", "games", "readme.txt", true},
      {"\\GAMES\\", "", "games", true},
      // Blanks at the end of a component are passed over.
      {"\\WORK ", "", "WORK", true},
      {"\\GAMES   \\readme.txt  ", "games", "readme.txt", true},
      // "." and ".." are themselves.
      {"\\.\\games\\.\\readme.txt", "games", "readme.txt", true},
      {"\\games\\..\\WORK", "games/..", "WORK", true},
      {"\\games\\..", "games", "..", true},
      // A missing last component is kept as given.
      {"\\missing.txt", "", "missing.txt", false},
      {"\\GAMES\\New File.Txt", "games", "New File.Txt", false},
      {"\\games\\NEW.TXT  ", "games", "NEW.TXT", false},
      {"\\COMM-G9P", "", "COMM-G9P", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ResolvedPath resolved = ResolvePath(Dos(c.path));
    ASSERT_EQ(resolved.error, kNoError);
    EXPECT_EQ(resolved.found, c.found);
    EXPECT_EQ(resolved.host_name, c.host_name);
    const std::string parent = c.parent.empty() ? dir_.path() : dir_ / c.parent;
    EXPECT_TRUE(SameEntry(resolved.host_dir, parent)) << resolved.host_dir;
    const std::filesystem::path host_path(resolved.host_path);
    EXPECT_EQ(host_path.filename().string(), c.host_name);
    EXPECT_TRUE(SameEntry(host_path.parent_path().string(), parent)) << resolved.host_path;
    if (c.found) {
      EXPECT_TRUE(SameEntry(resolved.host_path, parent + "/" + c.host_name));
    }
  }
}

TEST_F(DosPathTest, PathThatCannotBeFollowedIsPathNotFound) {
  const std::string cases[] = {
      Dos("\\missing\\x.txt"),
      Dos("\\GAMES\\missing\\readme.txt"),
      Dos("\\COMM-G9P\\x"),
      // A component of blanks only, or holding a NUL.
      Dos("\\   \\games"),
      Dos("\\games\\   "),
      Dos("\\games\\ \\readme.txt"),
      Dos("\\ga\0mes"s),
      Dos("\\games\\read\0me.txt"s),
      // The one drive is C:.
      "D:\\",
      "d:" + Dos("\\games").substr(2),
      "Z:x",
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ResolvePath(path).error, kPathNotFound);
    EXPECT_EQ(ResolveParent(path).error, kPathNotFound);
  }
}

// A file is no directory: a path that goes on below one cannot be followed.
TEST_F(DosPathTest, FileOnTheWayIsPathNotFound) {
  const std::string cases[] = {
      Dos("\\file.txt\\x"),    Dos("\\FILE.TXT\\x.txt"),    Dos("\\games\\readme.txt\\x"),
      Dos("\\file.txt\\x\\y"), Dos("\\file.txt\\..\\WORK"),
  };
  for (const std::string& path : cases) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ResolvePath(path).error, kPathNotFound);
  }
}

// "." and ".." name a directory only below a directory.
TEST_F(DosPathTest, DotOrDotDotBelowAFileIsPathNotFound) {
  for (const std::string& path : {Dos("\\file.txt\\."), Dos("\\GAMES\\README.TXT\\..")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(ResolvePath(path).error, kPathNotFound);
  }
}

TEST_F(DosPathTest, DriveCIsTheHostRootInEitherCase) {
  for (const char* path : {"C:\\", "c:\\", "C:/", "c:\\\\", "\\", "/"}) {
    SCOPED_TRACE(path);
    const ResolvedPath resolved = ResolvePath(path);
    ASSERT_EQ(resolved.error, kNoError);
    EXPECT_TRUE(resolved.found);
    EXPECT_TRUE(SameEntry(resolved.host_path, "/"));
  }
  const ResolvedPath lower = ResolvePath("c:" + Dos("\\GAMES\\README.TXT").substr(2));
  ASSERT_EQ(lower.error, kNoError);
  EXPECT_TRUE(SameEntry(lower.host_path, dir_ / "games/readme.txt"));
}

TEST_F(DosPathTest, RelativePathsStartFromTheCurrentDirectory) {
  CurrentDirectoryGuard guard;
  ASSERT_EQ(chdir((dir_ / "games").c_str()), 0);
  const std::string base = std::filesystem::path(dir_.path()).filename().string();
  struct Case {
    std::string path;
    std::string expected;  // relative to the test directory
  };
  const Case cases[] = {
      {"", "games"},
      {"C:", "games"},
      {".", "games"},
      {"README.TXT", "games/readme.txt"},
      {"C:readme.txt", "games/readme.txt"},
      {".\\README.TXT ", "games/readme.txt"},
      {"..", ""},
      {"..\\COMM-G9O", "Commander Keen"},
      {"..\\..\\" + base + "\\WORK", "WORK"},
      {"../../" + base + "/games/readme.txt", "games/readme.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const ResolvedPath resolved = ResolvePath(c.path);
    ASSERT_EQ(resolved.error, kNoError);
    EXPECT_TRUE(resolved.found);
    const std::string expected = c.expected.empty() ? dir_.path() : dir_ / c.expected;
    EXPECT_TRUE(SameEntry(resolved.host_path, expected)) << resolved.host_path;
  }
  EXPECT_EQ(ResolvePath("..\\missing\\x").error, kPathNotFound);
  const ResolvedPath missing = ResolvePath("NEW.TXT");
  EXPECT_FALSE(missing.found);
  EXPECT_EQ(missing.host_name, "NEW.TXT");
}

TEST_F(DosPathTest, ResolveParentStopsBeforeTheLastComponent) {
  const ResolvedParent parent = ResolveParent(Dos("\\GAMES\\Missing.Txt  "));
  ASSERT_EQ(parent.error, kNoError);
  EXPECT_TRUE(parent.has_last);
  EXPECT_EQ(parent.last, "Missing.Txt");
  EXPECT_TRUE(SameEntry(parent.host_dir, dir_ / "games"));

  const ResolvedParent root = ResolveParent("C:\\");
  ASSERT_EQ(root.error, kNoError);
  EXPECT_FALSE(root.has_last);
  EXPECT_TRUE(SameEntry(root.host_dir, "/"));
}

// Two entries that both upper-case to the same 8.3 name: the name goes to the entry that is
// exactly that name, else to the first in byte order; the other is reached by its alias.
TEST(DosPathClaimsTest, ExactHostNameFirstThenTheDosName) {
  TempDir dir;
  WriteFile(dir / "GAMES", "file");
  MakeDirs(dir / "games");
  WriteFile(dir / "Readme.txt", "first");
  WriteFile(dir / "readme.txt", "second");
  struct Case {
    std::string name;
    std::string host_name;
  };
  const Case cases[] = {
      {"GAMES", "GAMES"},           {"games", "games"},           {"Games", "GAMES"},
      {"GAME-ONW", "games"},        {"game-onw", "games"},        {"README.TXT", "Readme.txt"},
      {"Readme.txt", "Readme.txt"}, {"readme.txt", "readme.txt"}, {"READ-BGH.TXT", "readme.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ResolvedPath resolved = ResolvePath(DosPath(dir.path()) + "\\" + c.name);
    ASSERT_EQ(resolved.error, kNoError);
    EXPECT_TRUE(resolved.found);
    EXPECT_EQ(resolved.host_name, c.host_name);
  }
}

// A name of an alias's shape is most likely an alias, but a host name may have that shape too:
// it is still its own name, on the way and at the end.
TEST(DosPathClaimsTest, HostNameOfAnAliasShapeIsFoundExactlyOnTheWay) {
  TempDir dir;
  WriteFile(dir / "OLD-ABC/KEEP-123/FILE-1AB.TXT", "exact");
  for (const std::string name :
       {"OLD-ABC\\KEEP-123\\FILE-1AB.TXT", "old-abc\\keep-123\\file-1ab.txt"}) {
    SCOPED_TRACE(name);
    const ResolvedPath resolved = ResolvePath(DosPath(dir.path()) + "\\" + name);
    ASSERT_EQ(resolved.error, kNoError);
    EXPECT_TRUE(resolved.found);
    EXPECT_EQ(resolved.host_path, dir / "OLD-ABC/KEEP-123/FILE-1AB.TXT");
  }
}

// "-" is common in host names: a path of exact host names opens in the one call of the host
// unless a component has the whole shape of an alias, which is left to the lookup by names;
// the same holds in a directory already resolved.
TEST(DosPathClaimsTest, OnlyANameOfAnAliasShapeIsLeftToTheLookup) {
  TempDir dir;
  struct Case {
    std::string host_path;  // below the directory, "/" between names
    bool opened_at_once;
    bool opened_in_kept_directory;  // the way to the last name already resolved
  };
  const Case cases[] = {
      {"tools-1.2023/my-file.txt", true, true},
      {"x-y/COMM-G9/COMMA-G9O.TXT", true, true},
      {"a-b/COMM-G_O.ARJ", true, true},
      {"a-b/COMM-G9O.ARJX", true, true},
      {"a-b/COMM~G9O", true, true},
      {"COMM-G9O/f.txt", false, true},
      {"a-b/comm-g9o.arj", false, false},
      {"a-b/_-000", false, false},
  };
  const std::string base = DosPath(dir.path());
  for (const bool kept : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.host_path + (kept ? " (kept)" : ""));
      WriteFile(dir / c.host_path, "x");
      std::string dos = c.host_path;
      std::replace(dos.begin(), dos.end(), '/', '\\');
      ForgetResolvedDirs();
      if (kept) {
        const ResolvedParent parent = ResolveParent(base + "\\" + dos);
        ASSERT_EQ(parent.error, kNoError);
      }
      const ExactOpen exact = OpenExactPath(base + "\\" + dos, O_RDONLY | O_CLOEXEC);
      EXPECT_EQ(exact.fd.valid(), kept ? c.opened_in_kept_directory : c.opened_at_once)
          << "errno " << exact.error;
      if (!exact.fd) {
        EXPECT_EQ(exact.error, ENOENT);
      }
      const ResolvedPath resolved = ResolvePath(base + "\\" + dos);
      EXPECT_TRUE(resolved.found);
      EXPECT_EQ(resolved.host_path, dir / c.host_path);
    }
  }
}

// A directory of an absolute path, once resolved, is taken again from where it was found; what
// the program itself changes on the way since, it finds anew. "Keen pack 1980" and "Keen pack
// 963" both want KEEN-THJ: the first in byte order has it, the other passes on to KEEN-THK,
// and takes KEEN-THJ back once the first is deleted.
TEST(DosPathKeptDirsTest, AnOwnChangeOnTheWayIsFoundAnew) {
  TempDir dir;
  WriteFile(dir / "Keen pack 1980", "a file");
  WriteFile(dir / "Keen pack 963/F.TXT", "in the directory");
  const std::string base = DosPath(dir.path());
  const ResolvedPath before = ResolvePath(base + "\\KEEN-THK\\F.TXT");
  ASSERT_EQ(before.error, kNoError);
  ASSERT_TRUE(before.found);
  EXPECT_EQ(before.host_path, dir / "Keen pack 963/F.TXT");

  // Deleted as the program deletes a file: the change told to the kept tables.
  {
    DirectoryChange change(dir.path());
    ASSERT_EQ(unlink((dir / "Keen pack 1980").c_str()), 0);
    change.Removed("Keen pack 1980");
  }

  EXPECT_EQ(ResolvePath(base + "\\KEEN-THK\\F.TXT").error, kPathNotFound);
  const ResolvedPath after = ResolvePath(base + "\\KEEN-THJ\\F.TXT");
  ASSERT_EQ(after.error, kNoError);
  EXPECT_TRUE(after.found);
  EXPECT_EQ(after.host_path, dir / "Keen pack 963/F.TXT");
}

// A directory put in the place of a kept one, or a link to it, is looked at afresh: a link of
// another user to what is not theirs is never passed, however the path was resolved before.
TEST(DosPathKeptDirsTest, ALinkInThePlaceOfAKeptDirectoryIsNotPassed) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: a link of another user needs root (lchown)";
  TempDir dir;
  WriteFile(dir / "src/sub/F.TXT", "first");
  WriteFile(dir / "other/F.TXT", "not the uploader's");
  const std::string path = DosPath(dir.path()) + "\\SRC\\SUB\\F.TXT";
  const ResolvedPath before = ResolvePath(path);
  ASSERT_TRUE(before.found);
  EXPECT_EQ(before.host_path, dir / "src/sub/F.TXT");
  const OpenResult opened = OpenFile(path, OpenAccess::kRead);
  ASSERT_EQ(opened.error, kNoError);
  CloseHandle(opened.handle);

  testing_support::RemoveAll(dir / "src/sub");
  ASSERT_EQ(symlink((dir / "other").c_str(), (dir / "src/sub").c_str()), 0);
  ASSERT_EQ(lchown((dir / "src/sub").c_str(), 65534, 65534), 0);
  EXPECT_EQ(ResolvePath(path).error, kPathNotFound);
  EXPECT_NE(OpenFile(path, OpenAccess::kRead).error, kNoError);
  EXPECT_EQ(ResolveParent(path).error, kPathNotFound);
}

// A kept directory confirmed once in a command is not confirmed again in it, but the next
// command, and a program the command started, find a link put in its place since: a link of
// another user is never passed.
TEST(DosPathKeptDirsTest, AConfirmationHoldsOnlyWithinItsCommandAndUntilAProgramRuns) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: a link of another user needs root (lchown)";
  StartProcess(0, nullptr);
  struct Way {
    const char* name;
    bool by_program;    // the link is put in place by a program the command starts
    bool subdirectory;  // the commands are steps over one subdirectory (one round)
  };
  for (const Way way :
       {Way{"the next command", false, false}, Way{"a program started", true, false},
        Way{"a program started by a later command of the subdirectory", true, true}}) {
    SCOPED_TRACE(way.name);
    std::optional<SubdirectoryScope> steps;
    if (way.subdirectory) steps.emplace();
    TempDir dir;
    WriteFile(dir / "src/sub/F.TXT", "first");
    WriteFile(dir / "other/F.TXT", "not the uploader's");
    const std::string path = DosPath(dir.path()) + "\\SRC\\SUB\\F.TXT";
    const std::string swap = "rm -r '" + (dir / "src/sub") + "' && ln -s '" + (dir / "other") +
                             "' '" + (dir / "src/sub") + "' && chown -h 65534:65534 '" +
                             (dir / "src/sub") + "'";
    std::optional<CommandScope> command(std::in_place);
    ASSERT_TRUE(ResolvePath(path).found);
    ASSERT_TRUE(ResolvePath(path).found);  // the second through the kept directory
    if (way.subdirectory) {
      command.reset();  // the round of the subdirectory goes on into its next command
      command.emplace();
    }
    if (way.by_program) {
      ASSERT_EQ(RunHostProgram("/bin/sh", {"-c", swap}), kNoError);
    } else {
      command.reset();
      ASSERT_EQ(std::system(swap.c_str()), 0);
      command.emplace();
    }
    EXPECT_EQ(ResolvePath(path).error, kPathNotFound);
    EXPECT_EQ(ResolveParent(path).error, kPathNotFound);
  }
}

TEST(DosCurrentDirectoryTest, IsDriveCAndTheHostPathWithBackslashes) {
  TempDir dir;
  MakeDirs(dir / "Commander Keen/games");
  CurrentDirectoryGuard guard;
  ASSERT_EQ(chdir((dir / "Commander Keen/games").c_str()), 0);
  const std::string current = CurrentDirectory().value_or("");
  EXPECT_EQ(current, DosPath(dir.path()) + "\\Commander Keen\\games");
  // The name it gives leads back to the same directory.
  const ResolvedPath resolved = ResolvePath(current);
  ASSERT_EQ(resolved.error, kNoError);
  EXPECT_TRUE(SameEntry(resolved.host_path, "."));

  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(CurrentDirectory(), "C:\\");
}

TEST(DosDirTableTest, ListsEntriesInByteOrderWithTheirDosNames) {
  TempDir dir;
  MakeDirs(dir / "games");
  MakeDirs(dir / "Commander Keen");
  WriteFile(dir / "WORK", "");
  WriteFile(dir / ".profile", "");
  const DirTableResult listed = ReadDirTable(dir.path());
  ASSERT_EQ(listed.error, kNoError);
  ASSERT_NE(listed.table, nullptr);
  std::vector<std::pair<std::string, std::string>> entries;
  for (const DirEntry& entry : listed.table->entries()) {
    entries.emplace_back(entry.host_name, entry.dos_name);
  }
  const std::vector<std::pair<std::string, std::string>> expected = {
      {".profile", "PROF-W6A"},
      {"Commander Keen", "COMM-G9O"},
      {"WORK", "WORK"},
      {"games", "GAMES"},
  };
  EXPECT_EQ(entries, expected);
}

TEST(DosDirTableTest, MissingDirectoryOrFileIsPathNotFound) {
  TempDir dir;
  WriteFile(dir / "file.txt", "");
  for (const std::string& path : {dir / "missing", dir / "file.txt", dir / "missing/below"}) {
    SCOPED_TRACE(path);
    const DirTableResult listed = ReadDirTable(path);
    EXPECT_EQ(listed.table, nullptr);
    EXPECT_EQ(listed.error, kPathNotFound);
  }
}

TEST(DosDirTableTest, TableIsKeptWhileTheDirectoryIsUnchanged) {
  TempDir dir;
  WriteFile(dir / "readme.txt", "");
  testing_support::WaitForTheClockToPass(dir.path());
  const DirTableResult first = ReadDirTable(dir.path());
  ASSERT_NE(first.table, nullptr);
  // The same directory by another path is the same table.
  EXPECT_EQ(ReadDirTable(dir.path()).table, first.table);
  EXPECT_EQ(ReadDirTable(dir.path() + "/.").table, first.table);
  // Writing to a file in it does not change the directory.
  WriteFile(dir / "readme.txt", "new contents");
  EXPECT_EQ(ReadDirTable(dir.path()).table, first.table);
}

// A name looked up and not found, then created: the next lookup must find it, whether or not
// the clock has moved on since the table was read.
TEST(DosDirTableTest, NewEntryIsFoundByItsDosNameOnceCreated) {
  TempDir dir;
  WriteFile(dir / "a.txt", "");
  testing_support::WaitForTheClockToPass(dir.path());
  const std::string dos = DosPath(dir.path()) + "\\NEWFILE.TXT";
  ASSERT_FALSE(ResolvePath(dos).found);
  WriteFile(dir / "newfile.txt", "");
  const ResolvedPath resolved = ResolvePath(dos);
  EXPECT_TRUE(resolved.found);
  EXPECT_EQ(resolved.host_name, "newfile.txt");
}

TEST(DosDirTableTest, NewEntryIsFoundWhenCreatedRightAfterTheFirstRead) {
  TempDir dir;
  // Each round in a fresh directory, everything at once, so that most rounds have the read and
  // both changes within one tick of the clock.
  for (int round = 0; round < 50; ++round) {
    const std::string sub = dir / ("d" + std::to_string(round));
    MakeDirs(sub);
    WriteFile(sub + "/a.txt", "");
    const std::string dos = DosPath(sub) + "\\NEW.TXT";
    const bool before = ResolvePath(dos).found;
    WriteFile(sub + "/new.txt", "");
    const ResolvedPath after = ResolvePath(dos);
    SCOPED_TRACE(round);
    EXPECT_FALSE(before);
    EXPECT_TRUE(after.found);
    EXPECT_EQ(after.host_name, "new.txt");
  }
}

// Only the change time tells this change: the modification time is put back as it was.
TEST(DosDirTableTest, ChangeIsSeenWhenOnlyTheChangeTimeMoved) {
  TempDir dir;
  WriteFile(dir / "a.txt", "");
  struct stat before {};
  ASSERT_EQ(stat(dir.path().c_str(), &before), 0);
  testing_support::WaitForTheClockToPass(dir.path());
  const std::string dos = DosPath(dir.path()) + "\\NEW.TXT";
  ASSERT_FALSE(ResolvePath(dos).found);
  WriteFile(dir / "new.txt", "");
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(utimensat(AT_FDCWD, dir.path().c_str(), times, 0), 0);
  EXPECT_TRUE(ResolvePath(dos).found);
}

// An alias depends on its own host name: other entries move it only when one of them takes
// its name.
TEST(DosDirTableTest, AliasesFollowTheDirectoryAsItChanges) {
  TempDir dir;
  MakeDirs(dir / "Commander Keen");
  testing_support::WaitForTheClockToPass(dir.path());
  const std::string base = DosPath(dir.path()) + "\\";
  EXPECT_EQ(ResolvePath(base + "COMM-G9O").host_name, "Commander Keen");

  MakeDirs(dir / "Commander Abc");  // sorts first, and has an alias of its own
  EXPECT_EQ(ResolvePath(base + "COMM-G9O").host_name, "Commander Keen");
  EXPECT_EQ(ResolvePath(base + "COMM-UUP").host_name, "Commander Abc");

  testing_support::WaitForTheClockToPass(dir.path());
  MakeDirs(dir / "COMM-G9O");  // a real name holds the number: the alias moves on
  EXPECT_EQ(ResolvePath(base + "COMM-G9O").host_name, "COMM-G9O");
  EXPECT_EQ(ResolvePath(base + "COMM-G9P").host_name, "Commander Keen");

  testing_support::WaitForTheClockToPass(dir.path());
  ASSERT_EQ(rmdir((dir / "COMM-G9O").c_str()), 0);
  EXPECT_EQ(ResolvePath(base + "COMM-G9O").host_name, "Commander Keen");
  EXPECT_FALSE(ResolvePath(base + "COMM-G9P").found);
}

// More directories than the tables kept at once: lookups stay right as tables are dropped and
// read again.
TEST(DosDirTableTest, LookupsStayRightOverManyDirectories) {
  TempDir dir;
  constexpr int kDirectories = 150;
  for (int i = 0; i < kDirectories; ++i) {
    WriteFile(dir / ("d" + std::to_string(i) + "/f" + std::to_string(i) + ".txt"), "");
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < kDirectories; ++i) {
      const std::string name = std::to_string(i);
      SCOPED_TRACE(name);
      const ResolvedPath resolved =
          ResolvePath(DosPath(dir.path()) + "\\D" + name + "\\F" + name + ".TXT");
      ASSERT_TRUE(resolved.found);
      EXPECT_EQ(resolved.host_name, "f" + name + ".txt");
    }
  }
  WriteFile(dir / "d0/late.txt", "");
  EXPECT_EQ(ResolvePath(DosPath(dir.path()) + "\\D0\\LATE.TXT").host_name, "late.txt");
}

}  // namespace
}  // namespace dos
