// Whole runs with the real archiver: every subdirectory becomes NAME.ARJ in the area, and
// each mistake an operator or an upload can make leaves every file where it was.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "support/expected.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ArchivedNames;
using testing_support::Exists;
using testing_support::MakeDirs;
using testing_support::MakeExecutable;
using testing_support::Names;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::RunKorvina;
using testing_support::RunResult;
using testing_support::Snapshot;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string& kNoDiz = testing_support::kNoDescription;

class PackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir / "src/GAMES/FILE_ID.DIZ", "Games\r\n");
    WriteFile(dir / "src/GAMES/raiders.exe", std::string(5000, 'x'));
    WriteFile(dir / "src/GAMES/report 2026.txt", "results");
    WriteFile(dir / "src/GAMES/LEVELS/ONE.LVL", "below: never packed");
    WriteFile(dir / "src/OLD.V1/OLD.TXT", "old");
    WriteFile(dir / "area/KEEP.TXT", "an unrelated file of the area");
    WriteFile(dir / "area/FILES.BBS", "EARLIER.ARJ  [00] +earlier\r\n");
    WriteFile(dir / "area/EARLIER.ARJ", "an earlier archive");
    MakeDirs(dir / "work");
    WriteFile(dir / "KORVINA.INI", dir / "work\r\n");
  }

  RunResult Run(std::vector<std::string> env = {}) {
    return RunKorvina({dir.path(), {dir / "src", dir / "area"}, env});
  }

  void ExpectAreaKeptItsFiles() {
    EXPECT_EQ(ReadFile(dir / "area/KEEP.TXT"), "an unrelated file of the area");
    EXPECT_EQ(ReadFile(dir / "area/EARLIER.ARJ"), "an earlier archive");
    EXPECT_EQ(ReadFile(dir / "area/FILES.BBS").rfind("EARLIER.ARJ  [00] +earlier\r\n", 0), 0u);
  }

  TempDir dir;
};

TEST_F(PackTest, EverySubdirectoryBecomesItsArchiveInTheArea) {
  const std::string source_before = Snapshot(dir / "src");
  const RunResult result = Run();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // The final lines: each kind counted, the listing's length for the undo, the report line,
  // and the archives added, which the screen's clears took.
  EXPECT_TRUE(result.err.ends_with(
      " Packed: 2, already packed: 0, not packed: 0\n"
      " FILES.BBS held 28 bytes before this run (undo: truncate -s 28 FILES.BBS)\n"
      "\n Area is succesfully created with FILES.BBS\n"
      " Archives this run added to the area: 2\n"
      "  GAMES.ARJ\n"
      "  OLD.V1.ARJ\n"))
      << result.err;
  EXPECT_NE(result.err.find("Adding GAMES ok!\n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Adding OLD.V1 ok!\n"), std::string::npos);

  EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"),
            "EARLIER.ARJ  [00] +earlier\r\n"
            "GAMES.ARJ    [00] +Games\r\n"
            "OLD.V1.ARJ   [00] " +
                kNoDiz);
  EXPECT_EQ(Names(dir / "area"), (std::vector<std::string>{"EARLIER.ARJ", "FILES.BBS", "GAMES.ARJ",
                                                           "KEEP.TXT", "OLD.V1.ARJ"}));
  EXPECT_EQ(ArchivedNames(dir / "area/GAMES.ARJ"),
            (std::vector<std::string>{"FILE_ID.DIZ", "RAIDERS.EXE", "REPO-QGH.TXT"}));
  EXPECT_EQ(ArchivedNames(dir / "area/OLD.V1.ARJ"), (std::vector<std::string>{"OLD.TXT"}));
  ExpectAreaKeptItsFiles();
  EXPECT_TRUE(Names(dir / "work").empty());
  EXPECT_EQ(Snapshot(dir / "src"), source_before);
  // What the archiver printed reaches standard output, the screen texts standard error.
  EXPECT_NE(result.out.find("file(s) copied"), std::string::npos);
  EXPECT_EQ(result.err.find("file(s) copied"), std::string::npos);
}

// A second run over the same source changes nothing in the area: an upload changed since is
// not packed again, and says so; the other is already packed.
// S29
TEST_F(PackTest, ARunAgainChangesNothingAndSaysWhy) {
  ASSERT_EQ(Run().exit_code, 0);
  const std::string area_before = Snapshot(dir / "area");
  WriteFile(dir / "src/GAMES/NEW.TXT", "new");
  const RunResult again = Run();
  EXPECT_EQ(again.exit_code, 1) << again.err;
  EXPECT_TRUE(again.err.ends_with(
      "subdirectories not packed: 1\n"
      "  GAMES: GAMES.ARJ in the area holds other files (NEW.TXT is not in it)\n"))
      << again.err;
  EXPECT_EQ(Snapshot(dir / "area"), area_before);
  EXPECT_TRUE(Names(dir / "work").empty());
}

TEST_F(PackTest, WithAnEmptyComspecNothingCanStart) {
  const RunResult result = Run({"PATH=/usr/bin:/bin", "COMSPEC="});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(
      result.err.ends_with("subdirectories not packed: 2\n"
                           "  GAMES: command interpreter not found (COMSPEC)\n"
                           "  OLD.V1: command interpreter not found (COMSPEC)\n"))
      << result.err;
  // A run that packs nothing lists nothing.
  EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"), "EARLIER.ARJ  [00] +earlier\r\n");
  EXPECT_TRUE(Names(dir / "work").empty());
}

TEST_F(PackTest, RelativeDirectoriesNameTheSameDirectoriesForTheWholeRun) {
  WriteFile(dir / "KORVINA.INI", "work\n");
  const RunResult result = RunKorvina({dir.path(), {"src", "area"}, {}});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ArchivedNames(dir / "area/OLD.V1.ARJ"), (std::vector<std::string>{"OLD.TXT"}));
  EXPECT_TRUE(Exists(dir / "area/GAMES.ARJ"));
  EXPECT_TRUE(Names(dir / "work").empty());
}

TEST_F(PackTest, ProgramsFromAnUploadAreNeverRun) {
  const std::string marker = dir / "RAN";
  for (const char* name : {"d", "D", "ARJ", "arj"}) {
    MakeExecutable(dir / (std::string("src/GAMES/") + name), "#!/bin/sh\ntouch " + marker + "\n");
  }
  MakeExecutable(dir / "d", "#!/bin/sh\ntouch " + marker + "\n");
  // Neither the current directory nor a relative PATH entry is searched.
  const RunResult result = Run({"PATH=.:work:/usr/bin:/bin"});
  EXPECT_FALSE(Exists(marker)) << result.out;
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(Names(dir / "work").empty());
}

// SIGTERM while the archiver runs: the commands not yet started are not run, the work
// directory is emptied, the entry stays whole, and the run ends with "^C" and 255.
TEST_F(PackTest, ABreakDuringTheCommandsEndsTheRunWithWholeEntries) {
  MakeDirs(dir / "bin");
  MakeExecutable(dir / "bin/arj", "#!/bin/sh\nkill -TERM $PPID\nexit 0\n");
  const RunResult result = Run({"PATH=" + dir / "bin" + ":/usr/bin:/bin"});
  EXPECT_EQ(result.exit_code, 255) << result.err;
  EXPECT_EQ(result.out.find("Runtime error"), std::string::npos);
  EXPECT_TRUE(result.err.ends_with("Adding GAMES failed: interrupted^C\n")) << result.err;
  // Not packed, so not listed.
  EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"), "EARLIER.ARJ  [00] +earlier\r\n");
  EXPECT_TRUE(Names(dir / "work").empty());
  EXPECT_FALSE(Exists(dir / "area/GAMES.ARJ"));
  ExpectAreaKeptItsFiles();
}

// The temporary copy of an archive that a killed run was writing goes at the next run; nothing
// else of that look does: not another name, a directory, or a link (nor what it points to).
TEST_F(PackTest, TheNextRunRemovesTheCopyAKilledRunLeftInTheArea) {
  WriteFile(dir / "area/.korvina-copy-Ab12Cd", "half an archive");
  WriteFile(dir / "area/.korvina-copy-short", "not a copy's name");
  MakeDirs(dir / "area/.korvina-copy-DIR123");
  WriteFile(dir / "outside.txt", "pointed to");
  ASSERT_EQ(symlink((dir / "outside.txt").c_str(), (dir / "area/.korvina-copy-LNK123").c_str()), 0);
  const RunResult result = Run();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_FALSE(Exists(dir / "area/.korvina-copy-Ab12Cd"));
  EXPECT_EQ(ReadFile(dir / "area/.korvina-copy-short"), "not a copy's name");
  EXPECT_TRUE(Exists(dir / "area/.korvina-copy-DIR123"));
  EXPECT_EQ(ReadFile(dir / "area/.korvina-copy-LNK123"), "pointed to");
  EXPECT_EQ(ReadFile(dir / "outside.txt"), "pointed to");
  ExpectAreaKeptItsFiles();
}

// A copy that another run is writing into the area is never taken for a leftover: a live copy
// is held locked by the run that writes it.
// S12
TEST_F(PackTest, ACopyThatALiveRunHoldsIsNeverRemoved) {
  WriteFile(dir / "area/.korvina-copy-Ab12Cd", "a copy another run is writing");
  const int held = open((dir / "area/.korvina-copy-Ab12Cd").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);
  const RunResult result = Run();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ReadFile(dir / "area/.korvina-copy-Ab12Cd"), "a copy another run is writing");
  close(held);
  Run();
  EXPECT_FALSE(Exists(dir / "area/.korvina-copy-Ab12Cd"));
}

// Two runs at once into one area, each with its own source and work directory: every entry
// of both arrives whole, once, and every archive is there.
TEST_F(PackTest, TwoRunsAtOnceIntoOneAreaKeepEveryEntryWhole) {
  std::vector<std::string> expected;
  for (const char* run : {"one", "two"}) {
    MakeDirs(dir / (std::string(run) + "/work"));
    WriteFile(dir / (std::string(run) + "/KORVINA.INI"), dir / (std::string(run) + "/work\r\n"));
    for (int i = 0; i < 6; ++i) {
      const std::string name =
          std::string(run == std::string("one") ? "A" : "B") + std::to_string(i);
      WriteFile(dir / (std::string(run) + "/src/" + name + "/FILE_ID.DIZ"),
                std::string(300, 'x') + "\r\n" + name + "\r\n");
      WriteFile(dir / (std::string(run) + "/src/" + name + "/DATA.BIN"), name);
      expected.push_back(name);
    }
  }
  RunResult first, second;
  std::thread other([&] {
    first = RunKorvina({dir / "one", {dir / "one/src", dir / "area"}, {}});
  });
  second = RunKorvina({dir / "two", {dir / "two/src", dir / "area"}, {}});
  other.join();
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(second.exit_code, 0) << second.err;

  // The listing is the earlier entry and then twelve whole entries, in some interleaving.
  std::string listing = ReadFile(dir / "area/FILES.BBS");
  const std::string earlier = "EARLIER.ARJ  [00] +earlier\r\n";
  ASSERT_EQ(listing.rfind(earlier, 0), 0u);
  listing.erase(0, earlier.size());
  std::vector<std::string> seen;
  while (!listing.empty()) {
    const std::string name = listing.substr(0, 2);
    // The first line of 300 characters arrives as "+" and its first 254.
    const std::string entry =
        name + ".ARJ       [00] +" + std::string(254, 'x') + "\r\n+" + name + "\r\n";
    ASSERT_EQ(listing.substr(0, entry.size()), entry) << listing.substr(0, 400);
    listing.erase(0, entry.size());
    seen.push_back(name);
    EXPECT_TRUE(Exists(dir / ("area/" + name + ".ARJ"))) << name;
  }
  std::sort(seen.begin(), seen.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(seen, expected);
}

}  // namespace
