// A change of a directory by the host layer is told to the kept table of its names through a
// change scope: the table follows what the scope was told, without reading the directory
// again, also where the service that changed it failed.
#include "dos/host_cache.h"

#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/copy_file.h"
#include "dos/dir_table.h"
#include "support/temp_dir.h"

namespace dos {
namespace {

using testing_support::Names;
using testing_support::TempDir;
using testing_support::WaitForTheClockToPass;
using testing_support::WriteFile;

std::vector<std::string> HostNames(const DirTable& table) {
  std::vector<std::string> names;
  for (const DirEntry& entry : table.entries()) names.push_back(entry.host_name);
  return names;
}

// A kept table that is trusted (read after the tick of the directory's last change), to be
// brought up to date by the changes told.
DirTableResult TrustedTable(const std::string& dir) {
  WaitForTheClockToPass(dir);
  return ReadDirTable(dir);
}

TEST(HostCacheChangeTest, TheKeptTableFollowsWhatTheScopeWasTold) {
  struct Case {
    const char* name;
    void (*change)(const std::string& dir, DirectoryChange& change);
  };
  const Case cases[] = {
      {"a file added",
       [](const std::string& dir, DirectoryChange& change) {
         WriteFile(dir + "/NEW.TXT", "new");
         change.Added("NEW.TXT");
       }},
      {"a file removed",
       [](const std::string& dir, DirectoryChange& change) {
         ASSERT_EQ(unlink((dir + "/OLD.TXT").c_str()), 0);
         change.Removed("OLD.TXT");
       }},
      {"a file added and removed again",
       [](const std::string& dir, DirectoryChange& change) {
         WriteFile(dir + "/TEMP.TXT", "for a moment");
         change.Added("TEMP.TXT");
         ASSERT_EQ(unlink((dir + "/TEMP.TXT").c_str()), 0);
         change.Removed("TEMP.TXT");
       }},
      {"a file removed and made again",
       [](const std::string& dir, DirectoryChange& change) {
         ASSERT_EQ(unlink((dir + "/OLD.TXT").c_str()), 0);
         change.Removed("OLD.TXT");
         WriteFile(dir + "/OLD.TXT", "again");
         change.Added("OLD.TXT");
       }},
      {"nothing changed", [](const std::string&, DirectoryChange&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFile(dir / "OLD.TXT", "old");
    const DirTableResult before = TrustedTable(dir.path());
    ASSERT_NE(before.table, nullptr);
    {
      DirectoryChange change(dir.path());
      c.change(dir.path(), change);
    }
    const DirTableResult after = ReadDirTable(dir.path());
    EXPECT_EQ(after.table, before.table) << "read again instead of following the change";
    ASSERT_NE(after.table, nullptr);
    EXPECT_EQ(HostNames(*after.table), Names(dir.path()));
  }
}

// A copy that fails once its temporary copy is made (a file of /proc, which says it is empty
// and is not) leaves the directory as it was, and its table is still the one kept.
TEST(HostCacheChangeTest, ACopyThatFailsLeavesTheKeptTableRight) {
  TempDir dir;
  WriteFile(dir / "OLD.TXT", "old");
  const DirTableResult before = TrustedTable(dir.path());
  ASSERT_NE(before.table, nullptr);
  const std::string status = "/proc/" + std::to_string(getpid()) + "/status";
  const CopyResult copy = CopyFile(status, OpenCopyDestination(dir.path()), "STATUS");
  ASSERT_EQ(copy.outcome, CopyOutcome::kChanged);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"OLD.TXT"});
  const DirTableResult after = ReadDirTable(dir.path());
  EXPECT_EQ(after.table, before.table) << "read again instead of following the change";
  ASSERT_NE(after.table, nullptr);
  EXPECT_EQ(HostNames(*after.table), Names(dir.path()));
}

}  // namespace
}  // namespace dos
