// Whole runs with the real archiver over subdirectories whose names need aliases: an archive
// named by an alias never replaces a file of the area that has that name only as its alias,
// and the same upload name gets the same archive name in every batch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "support/expected.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ArchivedNames;
using testing_support::MakeDirs;
using testing_support::Names;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::RunKorvina;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string& kNoDiz = testing_support::kNoDescription;

class AliasRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(dir / "area");
    MakeDirs(dir / "work");
    WriteFile(dir / "KORVINA.INI", dir / "work\r\n");
  }

  RunResult Run(const std::string& source) {
    return RunKorvina({dir.path(), {dir / source, dir / "area"}, {}});
  }

  TempDir dir;
};

// The operator's "Command and Conquer.arj" has the alias COMM-UJB.ARJ; the subdirectory
// COMM-UJB is packed into an archive of that name, "Commander Keen" into COMM-G9O.ARJ.
TEST_F(AliasRunTest, AnArchiveNeverReplacesAFileThatHasItsNameOnlyAsAnAlias) {
  const std::string conquer(3000, 'C');
  WriteFile(dir / "area/Command and Conquer.arj", conquer);
  WriteFile(dir / "src/COMM-UJB/UJB.TXT", "a real 8.3 name");
  WriteFile(dir / "src/Commander Keen/keen1.ck1", "level one");

  const RunResult result = Run("src");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(result.err.find("Adding COMM-UJB ok!\n"), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("Adding COMM-G9O ok!\n"), std::string::npos) << result.err;

  EXPECT_TRUE(ReadFile(dir / "area/Command and Conquer.arj") == conquer);
  EXPECT_EQ(Names(dir / "area"),
            (std::vector<std::string>{"COMM-G9O.ARJ", "COMM-UJB.ARJ", "Command and Conquer.arj",
                                      "FILES.BBS"}));
  EXPECT_EQ(ArchivedNames(dir / "area/COMM-UJB.ARJ"), std::vector<std::string>{"UJB.TXT"});
  EXPECT_EQ(ArchivedNames(dir / "area/COMM-G9O.ARJ"), std::vector<std::string>{"KEEN1.CK1"});
  EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"),
            "COMM-UJB.ARJ [00] " + kNoDiz + "COMM-G9O.ARJ [00] " + kNoDiz);
}

// A file of the area with the archive's letters in any case is an earlier upload's archive:
// it is never replaced, and the subdirectory is not packed.
TEST_F(AliasRunTest, AnArchiveNeverReplacesTheFileOfTheSameLetters) {
  WriteFile(dir / "area/games.arj", "an older archive");
  WriteFile(dir / "src/GAMES/RAIDERS.EXE", "raiders");

  const RunResult result = Run("src");
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_TRUE(
      result.err.ends_with("  GAMES: GAMES.ARJ is in the area but is no whole ARJ archive\n"))
      << result.err;
  EXPECT_EQ(Names(dir / "area"), (std::vector<std::string>{"FILES.BBS", "games.arj"}));
  EXPECT_EQ(ReadFile(dir / "area/games.arj"), "an older archive");
  EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"), "");
}

// Two upload batches into one area, one after the other: each upload keeps its own archive.
TEST_F(AliasRunTest, UploadsOfLaterBatchesNeverShareAnArchiveWithEarlierOnes) {
  WriteFile(dir / "batch1/Commander Keen 4/FILE_ID.DIZ", "Keen 4\r\n");
  WriteFile(dir / "batch1/Commander Keen 4/keen4.exe", "four");
  WriteFile(dir / "batch2/Commander Keen 5/FILE_ID.DIZ", "Keen 5\r\n");
  WriteFile(dir / "batch2/Commander Keen 5/keen5.exe", "five");

  ASSERT_EQ(Run("batch1").exit_code, 0);
  const RunResult second = Run("batch2");
  EXPECT_EQ(second.exit_code, 0) << second.err;

  EXPECT_EQ(Names(dir / "area"),
            (std::vector<std::string>{"COMM-IVN.ARJ", "COMM-X6O.ARJ", "FILES.BBS"}));
  EXPECT_EQ(ArchivedNames(dir / "area/COMM-X6O.ARJ"),
            (std::vector<std::string>{"FILE_ID.DIZ", "KEEN4.EXE"}));
  EXPECT_EQ(ArchivedNames(dir / "area/COMM-IVN.ARJ"),
            (std::vector<std::string>{"FILE_ID.DIZ", "KEEN5.EXE"}));
  EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"),
            "COMM-X6O.ARJ [00] +Keen 4\r\nCOMM-IVN.ARJ [00] +Keen 5\r\n");
}

}  // namespace

// Uploads named as DOS devices get aliases, so no archive is named CON.ARJ, which DOS-side
// software opens as the console; a file named so inside an upload arrives under its alias too.
// An archive packed as CON.ARJ by an earlier build stays as it is, and the upload is packed
// again under its alias.
// S35
TEST_F(AliasRunTest, UploadsNamedAsDevicesArePackedUnderAliases) {
  WriteFile(dir / "area/CON.ARJ", "packed by an earlier build");
  WriteFile(dir / "area/FILES.BBS", "CON.ARJ      [00] " + kNoDiz);
  WriteFile(dir / "src/CON/GAME.EXE", "console");
  WriteFile(dir / "src/nul/AUX", "auxiliary");
  WriteFile(dir / "src/CLOCK$/TIME.TXT", "clock");

  const RunResult result = Run("src");
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Names(dir / "area"), (std::vector<std::string>{"CLOC-NA3.ARJ", "CON-8X7.ARJ", "CON.ARJ",
                                                           "FILES.BBS", "NUL-CWW.ARJ"}));
  EXPECT_EQ(ReadFile(dir / "area/CON.ARJ"), "packed by an earlier build");
  EXPECT_EQ(ArchivedNames(dir / "area/CON-8X7.ARJ"), std::vector<std::string>{"GAME.EXE"});
  EXPECT_EQ(ArchivedNames(dir / "area/NUL-CWW.ARJ"), std::vector<std::string>{"AUX-U9L"});
  EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"), "CON.ARJ      [00] " + kNoDiz + "CLOC-NA3.ARJ [00] " +
                                                  kNoDiz + "CON-8X7.ARJ  [00] " + kNoDiz +
                                                  "NUL-CWW.ARJ  [00] " + kNoDiz);
}
