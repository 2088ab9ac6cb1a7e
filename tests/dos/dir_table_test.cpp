// A table brought up to date entry by entry must hold exactly the names that listing the
// directory afresh would give.
#include "dos/dir_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/dos_file.h"
#include "support/temp_dir.h"

namespace dos {
namespace {

std::vector<std::pair<std::string, std::string>> Names(const DirTable& table) {
  std::vector<std::pair<std::string, std::string>> names;
  for (const DirEntry& entry : table.entries()) names.emplace_back(entry.host_name, entry.dos_name);
  return names;
}

TEST(DosDirTableChangesTest, AddingAndRemovingGivesTheNamesOfAFreshListing) {
  struct Case {
    const char* what;
    std::vector<std::string> start;
    std::vector<std::string> added;
    std::vector<std::string> removed;
  };
  const Case cases[] = {
      {"a plain name", {"FILES.BBS", "GAMES"}, {"GAMES.ARJ"}, {}},
      {"a case variant takes the claim", {"games.arj"}, {"GAMES.ARJ"}, {}},
      {"a variant that sorts first", {"gAMES.ARJ"}, {"Games.arj"}, {}},
      {"an alias shifts", {"Commander Keen 2"}, {"Commander Keen 1"}, {}},
      {"a real name takes an alias's number", {"Commander Keen"}, {"COMMAN~1"}, {}},
      {"removing the claimant", {"GAMES.ARJ", "games.arj"}, {}, {"GAMES.ARJ"}},
      {"removing a plain name", {"A", "B", "Commander Keen"}, {}, {"B"}},
      {"removing an alias frees its number",
       {"Commander Keen 1", "Commander Keen 2"},
       {},
       {"Commander Keen 1"}},
      {"added and removed", {"X"}, {"Y", "long name here"}, {"X"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DirTable table(c.start);
    table.entries();  // the names are known before the change
    std::vector<std::string> now = c.start;
    for (const std::string& name : c.removed) {
      table.Remove(name);
      std::erase(now, name);
    }
    for (const std::string& name : c.added) {
      table.Add(name);
      now.push_back(name);
    }
    EXPECT_EQ(Names(table), Names(DirTable(now)));
    for (const auto& [host, dos] : Names(DirTable(now))) {
      ASSERT_TRUE(table.FindDosName(dos).has_value()) << dos;
      EXPECT_EQ(table.FindDosName(dos)->host_name, host);
    }
  }
}

TEST(DosDirTableChangesTest, AFileTheProgramCreatesKeepsTheTableAndIsFound) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir / "old.txt", "x");
  const DirTableResult first = ReadDirTable(dir.path());
  ASSERT_NE(first.table, nullptr);
  // Let the clock tick past the directory's last change, so the table is trusted.
  const DirStamp stamp = StampDirectory(dir.path());
  for (;;) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    if (now.tv_sec > stamp.modified.tv_sec ||
        (now.tv_sec == stamp.modified.tv_sec && now.tv_nsec > stamp.modified.tv_nsec)) {
      break;
    }
  }
  const DirTableResult trusted = ReadDirTable(dir.path());

  const OpenResult created = CreateFile(dir.path() + "/NEW.TXT");
  ASSERT_EQ(created.error, kNoError);
  CloseHandle(created.handle);
  const DirTableResult after = ReadDirTable(dir.path());
  EXPECT_EQ(after.table, trusted.table);
  EXPECT_TRUE(after.table->FindDosName("new.txt").has_value());
  EXPECT_TRUE(after.table->FindDosName("OLD.TXT").has_value());
}

}  // namespace
}  // namespace dos
