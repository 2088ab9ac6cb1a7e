// Whole runs over real source trees: the listing that a run leaves, byte for byte, the
// screen lines, and what a stop in the middle of an entry leaves behind.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "support/expected.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Exists;
using testing_support::MakeDirs;
using testing_support::Names;
using testing_support::ReadFile;
using testing_support::RunKorvina;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string& kNoDiz = testing_support::kNoDescription;

class ScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(dir / "src");
    MakeDirs(dir / "area");
    MakeDirs(dir / "work");
    WriteFile(dir / "KORVINA.INI", dir / "work\r\n");
  }
  RunResult Run(std::vector<std::string> args) { return RunKorvina({dir.path(), args, {}}); }

  TempDir dir;
};

TEST_F(ScanTest, ListsEverySubdirectoryInByteOrderOfHostNames) {
  MakeDirs(dir / "src/ZETA");
  MakeDirs(dir / "src/ALPHA");
  MakeDirs(dir / "src/games");
  MakeDirs(dir / "src/Commander Keen");
  MakeDirs(dir / "src/OLD.V1");
  WriteFile(dir / "src/games/file_id.diz", "Games\nfor DOS\n");
  WriteFile(dir / "src/ZETA/FILE_ID.DIZ", "Zeta\r\n");
  for (const char* sub : {"ALPHA", "games", "Commander Keen", "OLD.V1", "ZETA"}) {
    WriteFile(dir / (std::string("src/") + sub + "/DATA.BIN"), sub);
  }
  WriteFile(dir / "src/README.TXT", "a plain file beside them");

  const RunResult result = Run({"src", "area"});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"),
            "ALPHA.ARJ    [00] " + kNoDiz +      //
                "COMM-G9O.ARJ [00] " + kNoDiz +  //
                "OLD.V1.ARJ   [00] " + kNoDiz +  //
                "ZETA.ARJ     [00] +Zeta\r\n" +  //
                "GAMES.ARJ    [00] +Games\r\n+for DOS\r\n");
  EXPECT_NE(result.err.find("Add dir to area ALPHA no diz\n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Add dir to area GAMES DiZ found..\n"), std::string::npos);
  EXPECT_NE(result.err.find("Adding COMM-G9O "), std::string::npos);
  EXPECT_NE(result.err.find("\n Area is succesfully created with FILES.BBS\n"
                            " Archives this run added to the area: 5\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(result.out.find("Runtime error"), std::string::npos);
}

TEST_F(ScanTest, HiddenSystemAndPlainEntriesAreNeverListed) {
  MakeDirs(dir / "src/.hidden");
  MakeDirs(dir / "src/REAL");
  ASSERT_EQ(mkfifo((dir / "src/PIPE").c_str(), 0644), 0);
  ASSERT_EQ(symlink("nowhere", (dir / "src/BROKEN").c_str()), 0);
  ASSERT_EQ(symlink((dir / "src/REAL").c_str(), (dir / "src/LINKED").c_str()), 0);
  WriteFile(dir / "src/.hidden/FILE_ID.DIZ", "never");
  WriteFile(dir / "src/REAL/DATA.BIN", "real");
  WriteFile(dir / "src/FILE.TXT", "plain");

  const RunResult result = Run({"src", "area"});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  // A link to a directory is a directory.
  EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"),
            "LINKED.ARJ   [00] " + kNoDiz + "REAL.ARJ     [00] " + kNoDiz);
}

TEST_F(ScanTest, AppendsBehindAListingThatEndsInCtrlZ) {
  WriteFile(dir / "src/NEW/DATA.BIN", "new");
  WriteFile(dir / "area/FILES.BBS", "OLD.ARJ      [00] +old\r\n\x1a");
  ASSERT_EQ(Run({"src", "area"}).exit_code, 0);
  EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"),
            "OLD.ARJ      [00] +old\r\nNEW.ARJ      [00] " + kNoDiz);
}

// A listing whose last line has no line end gets one before the new entry.
TEST_F(ScanTest, RealListingsKeepEveryByteAndGetTheNewEntryOnALineOfItsOwn) {
  const std::string realdata = KORVINA_REALDATA;
  if (!Exists(realdata)) GTEST_SKIP() << "no sample listings at " << realdata;
  WriteFile(dir / "src/NEW/DATA.BIN", "new");
  for (const char* sample : {"Korb__qa-portfolio__FILES.BBS", "ademko__EDandD__FILES.BBS",
                             "ogamespec__SuperHackerDocs__FILES.BBS",
                             "alexanderbazhenoff__zx-spectrum-various-sources__files.bbs"}) {
    SCOPED_TRACE(sample);
    const std::string listing = ReadFile(realdata + "/" + sample);
    WriteFile(dir / "area/FILES.BBS", listing);
    std::remove((dir / "area/NEW.ARJ").c_str());
    ASSERT_EQ(Run({"src", "area"}).exit_code, 0);
    const std::string line_end = listing.empty() || listing.ends_with('\n') ? ""
                                 : listing.ends_with('\r')                  ? "\n"
                                                                            : "\r\n";
    EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"), listing + line_end + "NEW.ARJ      [00] " + kNoDiz);
  }
}

// A description that is the listing itself (here a link to it; a hard link gives the listing a
// second name, which stops the run before it is touched) is treated as absent, and the screen
// says why; a huge description is cut to the whole lines of its first 64 KiB.
// S18, S20
TEST_F(ScanTest, DescriptionsThatAreTheListingOrHugeGiveBoundedEntries) {
  const std::string earlier = "OLD.ARJ      [00] +old\r\n";
  WriteFile(dir / "area/FILES.BBS", earlier);
  MakeDirs(dir / "src/LOOP");
  ASSERT_EQ(symlink((dir / "area/FILES.BBS").c_str(), (dir / "src/LOOP/FILE_ID.DIZ").c_str()), 0);
  std::string huge;
  for (int i = 0; i < 100000; ++i) huge += "0123456789\r\n";  // 1.2 MB of 12-byte lines
  WriteFile(dir / "src/HUGE/FILE_ID.DIZ", huge);
  const RunResult result = Run({"src", "area"});
  EXPECT_NE(result.err.find("Add dir to area LOOP no diz: FILE_ID.DIZ is the listing itself\n"),
            std::string::npos)
      << result.err;
  std::string huge_entry = "HUGE.ARJ     [00] ";
  for (int i = 0; i < 65536 / 12; ++i) huge_entry += "+0123456789\r\n";
  EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"), earlier + huge_entry + "LOOP.ARJ     [00] " + kNoDiz);
}

TEST_F(ScanTest, AnEmptySourceDirectoryEndsWithTheReport) {
  WriteFile(dir / "src/ONLY.TXT", "a file, no subdirectory");
  const RunResult result = Run({"src", "area"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"), "");
  EXPECT_TRUE(result.err.ends_with("\n\n Area is succesfully created with FILES.BBS\n"));
}

TEST_F(ScanTest, AMissingSourceDirectoryIsAFailureNotAFinishedArea) {
  WriteFile(dir / "area/FILES.BBS", "kept\r\n");
  for (const char* source : {"no-such", "no/such/deeper", "area/FILES.BBS"}) {
    SCOPED_TRACE(source);
    const RunResult result = Run({source, "area"});
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_EQ(result.out.rfind("Runtime error 003 at ", 0), 0u) << result.out;
    EXPECT_EQ(result.err.find("Area is"), std::string::npos);
    EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"), "kept\r\n");
  }
}

TEST_F(ScanTest, TheSourceTreeIsNeverWritten) {
  MakeDirs(dir / "src/GAMES");
  WriteFile(dir / "src/GAMES/FILE_ID.DIZ", "Game\r\n");
  WriteFile(dir / "src/GAMES/GAME.EXE", "MZ");
  const RunResult listed =
      testing_support::RunCommand(dir.path(), {"ls", "-lR", "--time-style=full-iso", "src"});
  const std::string before = ReadFile(dir / "src/GAMES/GAME.EXE");
  ASSERT_EQ(Run({"src", "area"}).exit_code, 0);
  EXPECT_EQ(
      testing_support::RunCommand(dir.path(), {"ls", "-lR", "--time-style=full-iso", "src"}).out,
      listed.out);
  EXPECT_EQ(ReadFile(dir / "src/GAMES/GAME.EXE"), before);
}

// The listing on a file system that fills up while a long description is copied: the run
// stops with error 101, and the listing holds exactly what it held before, no partial entry.
TEST_F(ScanTest, AFullDiskInTheMiddleOfAnEntryLeavesTheListingAsItWas) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  MakeDirs(dir / "small");
  if (mount("tmpfs", (dir / "small").c_str(), "tmpfs", 0, "size=16k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  struct Unmount {
    std::string path;
    ~Unmount() { umount(path.c_str()); }
  } unmount{dir / "small"};

  const std::string earlier = "EARLIER.ARJ  [00] +an entry of an earlier run\r\n";
  WriteFile(dir / "small/FILES.BBS", earlier + std::string(8000, 'e') + "\r\n");
  std::string description;
  for (int i = 0; i < 400; ++i) description += std::string(60, 'd') + "\r\n";
  MakeDirs(dir / "src/LONG");
  WriteFile(dir / "src/LONG/FILE_ID.DIZ", description);
  const std::string before = ReadFile(dir / "small/FILES.BBS");

  const RunResult result = Run({"src", "small"});
  EXPECT_EQ(result.exit_code, 101) << result.err;
  EXPECT_NE(result.out.find("Runtime error 101 at "), std::string::npos) << result.out;
  // The archive whose entry found no room goes again: no archive stands without its entry.
  EXPECT_FALSE(Exists(dir / "small/LONG.ARJ"));
  // The screen says in words what could not be done, to which file.
  const std::string line = result.err.substr(result.err.rfind('\n', result.err.size() - 2) + 1);
  EXPECT_TRUE(line.starts_with("Cannot write C:\\")) << line;
  EXPECT_TRUE(line.ends_with("\\SMALL\\FILES.BBS: disk full\n")) << line;
  EXPECT_EQ(ReadFile(dir / "small/FILES.BBS"), before);
}

// SIGTERM while the subdirectory of a long description is being packed: "^C", exit code 255,
// no stop message, and the listing as it was before the run; or, when the archive reached the
// area before the break was noticed, the listing with that whole entry (at most 64 KiB of the
// description) beside it.
TEST_F(ScanTest, ABreakInTheMiddleOfAnEntryLeavesTheListingAsItWas) {
  const std::string earlier = "EARLIER.ARJ  [00] +kept\r\n";
  WriteFile(dir / "area/FILES.BBS", earlier);
  std::string description;
  for (int i = 0; i < 200000; ++i) description += "a line of a very long description\r\n";
  MakeDirs(dir / "src/LONG");
  WriteFile(dir / "src/LONG/FILE_ID.DIZ", description);

  std::atomic<int> pid{0};
  std::thread breaker([&] {
    while (pid.load() == 0) usleep(100);
    // As soon as the copy into the work directory has begun.
    for (int i = 0; i < 20000 && Names(dir / "work").empty(); ++i) usleep(200);
    kill(pid.load(), SIGTERM);
  });
  const RunResult result =
      RunKorvina({dir.path(), {"src", "area"}, {}, [&](int started) { pid.store(started); }});
  breaker.join();
  EXPECT_EQ(result.exit_code, 255) << result.err.substr(0, 300);
  EXPECT_EQ(result.out.find("Runtime error"), std::string::npos) << result.out;
  EXPECT_TRUE(result.err.ends_with("^C\n")) << result.err.substr(result.err.size() - 100);
  std::string whole = earlier + "LONG.ARJ     [00] ";
  for (int i = 0; i < 65536 / 35; ++i) whole += "+a line of a very long description\r\n";
  const std::string listing = ReadFile(dir / "area/FILES.BBS");
  EXPECT_TRUE(listing == earlier || listing == whole) << listing.size();
  EXPECT_EQ(Exists(dir / "area/LONG.ARJ"), listing == whole);
}

}  // namespace
