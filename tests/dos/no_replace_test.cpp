// A directory marked no-replace (no_replace.h) takes copies only as new entries: a copy whose
// name an entry has, in any case, fails and leaves that entry as it was.
#include "dos/no_replace.h"

#include <sys/stat.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/copy_file.h"
#include "dos/dir_table.h"
#include "dos/host_cache.h"
#include "support/temp_dir.h"

namespace dos {
namespace {

using testing_support::MakeDirs;
using testing_support::Names;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// S14: what a copy into the area would replace stays; the same copy elsewhere replaces it.
TEST(NoReplaceTest, ACopyIntoAMarkedDirectoryNeverReplacesAnEntryOfItsNameInAnyCase) {
  TempDir dir;
  WriteFile(dir / "upload/HEXEN.ARJ", "this week's");
  WriteFile(dir / "area/hexen.arj", "last week's");
  struct Case {
    const char* name;
    bool marked;
    CopyOutcome expected;
    const char* left;  // the one entry in the area afterwards
    const char* holds;
  };
  const Case cases[] = {
      {"hexen.arj", true, CopyOutcome::kFailed, "hexen.arj", "last week's"},
      {"HEXEN.ARJ", true, CopyOutcome::kFailed, "hexen.arj", "last week's"},
      {"Hexen.Arj", true, CopyOutcome::kFailed, "hexen.arj", "last week's"},
      {"HEXEN.ARJ", false, CopyOutcome::kCopied, "HEXEN.ARJ", "this week's"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + (c.marked ? " marked" : " unmarked"));
    const CopyDestination area = OpenCopyDestination(dir / "area");
    ASSERT_TRUE(area.dir_fd);
    if (c.marked) {
      MarkNoReplace(static_cast<std::uint64_t>(area.opened.st_dev),
                    static_cast<std::uint64_t>(area.opened.st_ino));
    }
    EXPECT_TRUE(HoldsNameIgnoringCase(testing_support::DosPath(dir / "area"), c.name));
    EXPECT_EQ(CopyFile(dir / "upload/HEXEN.ARJ", area, c.name).outcome, c.expected);
    UnmarkNoReplace();
    EXPECT_EQ(Names(dir / "area"), std::vector<std::string>{c.left});
    EXPECT_EQ(ReadFile(dir / "area/" + c.left), c.holds);
  }
}

// S36: an archive of the run's own directory is linked into a marked directory under a name
// that must be free there: a file that another program made under it after the copy's table of
// names was read (here: the table taken as seen, as a job's worker takes it) stays as it is.
TEST(NoReplaceTest, ALinkIntoAMarkedDirectoryNeverReplacesWhatAnotherProgramMadeMeanwhile) {
  TempDir dir;
  WriteFile(dir / "work/HEXEN.ARJ", "this run's");
  MakeDirs(dir / "area");
  testing_support::WaitForTheClockToPass(dir / "area");  // a table older than the clock is kept
  struct stat work {};
  ASSERT_EQ(stat((dir / "work").c_str(), &work), 0);
  OwnDirectory(work.st_dev, work.st_ino);
  const CopyDestination area = OpenCopyDestination(dir / "area");
  ASSERT_TRUE(area.dir_fd);
  ASSERT_EQ(area.opened.st_dev, work.st_dev);  // one file system: the archive is linked
  MarkNoReplace(static_cast<std::uint64_t>(area.opened.st_dev),
                static_cast<std::uint64_t>(area.opened.st_ino));
  KeepTableAsSeen(area.opened.st_dev, area.opened.st_ino);
  ASSERT_NE(ReadDirTable(area.dir, area.opened.st_dev, area.opened.st_ino).table, nullptr);
  WriteFile(dir / "area/HEXEN.ARJ", "another program's");
  EXPECT_EQ(CopyFile(dir / "work/HEXEN.ARJ", area, "HEXEN.ARJ").outcome, CopyOutcome::kFailed);
  UnmarkNoReplace();
  KeepTableAsSeen(0, 0);
  DisownDirectory();
  EXPECT_EQ(Names(dir / "area"), std::vector<std::string>{"HEXEN.ARJ"});
  EXPECT_EQ(ReadFile(dir / "area/HEXEN.ARJ"), "another program's");
  EXPECT_EQ(ReadFile(dir / "work/HEXEN.ARJ"), "this run's");
}

}  // namespace
}  // namespace dos
