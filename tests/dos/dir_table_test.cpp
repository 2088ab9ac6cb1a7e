// A table brought up to date entry by entry must hold exactly the names that listing the
// directory afresh would give.
#include "dos/dir_table.h"
#include "dos/host_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dos/dos_file.h"
#include "dos/dos_names.h"
#include "dos/dos_process.h"
#include "dos/work_dir.h"
#include "support/temp_dir.h"

namespace dos {
namespace {

std::vector<std::pair<std::string, std::string>> Names(const DirTable& table) {
  std::vector<std::pair<std::string, std::string>> names;
  for (const DirEntry& entry : table.entries()) names.emplace_back(entry.host_name, entry.dos_name);
  return names;
}

// The table after the changes holds the names of a table made afresh of the entries now there,
// and finds each entry by its DOS name.
void ExpectSameAsFresh(const DirTable& table, const std::vector<std::string>& now) {
  const DirTable fresh(now);
  EXPECT_EQ(Names(table), Names(fresh));
  for (const auto& [host, dos] : Names(fresh)) {
    const std::optional<DirEntry> found = table.FindDosName(dos);
    ASSERT_TRUE(found.has_value()) << dos;
    EXPECT_EQ(found->host_name, host);
  }
}

// "Commander Keen 1326" and "Commander Keen 268" both start from COMM-Q1O; "Commander Keen 110"
// starts from COMM-R1Q and "Commander Keen 1158" from COMM-R1R, the number after it.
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
      {"a variant that sorts later", {"GAMES.ARJ"}, {"games.arj"}, {}},
      {"an archive named by an alias",
       {"Command and Conquer.arj", "Commander Keen"},
       {"COMM-G9O.ARJ", "COMM-X6O.ARJ"},
       {}},
      {"a long name", {"Commander Keen", "GAMES"}, {"Commander Keen 4"}, {}},
      {"a real name takes an alias's number", {"Commander Keen"}, {"COMM-G9O"}, {}},
      {"a real name pushes on a row of aliases",
       {"Commander Keen 110", "Commander Keen 1158"},
       {"COMM-R1Q"},
       {}},
      {"an earlier entry takes a later one's number",
       {"Commander Keen 268"},
       {"Commander Keen 1326"},
       {}},
      {"a later entry passes over an earlier one's number",
       {"Commander Keen 1326"},
       {"Commander Keen 268"},
       {}},
      {"removing the claimant", {"GAMES.ARJ", "games.arj"}, {}, {"GAMES.ARJ"}},
      {"removing a plain name", {"A", "B", "Commander Keen"}, {}, {"B"}},
      {"removing a real name frees its number", {"Commander Keen", "COMM-G9O"}, {}, {"COMM-G9O"}},
      {"removing the holder of a number gives it back",
       {"Commander Keen 1326", "Commander Keen 268"},
       {},
       {"Commander Keen 1326"}},
      {"removing the entry that passed over a number",
       {"Commander Keen 1326", "Commander Keen 268"},
       {},
       {"Commander Keen 268"}},
      {"removing an alias that no one passed over",
       {"COMM-Q1O", "Commander Keen 268", "Commander Keen 4"},
       {},
       {"Commander Keen 4"}},
      {"removing the first of a row of aliases",
       {"COMM-R1Q", "Commander Keen 110", "Commander Keen 1158"},
       {},
       {"COMM-R1Q"}},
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
    ExpectSameAsFresh(table, now);
  }
}

// Long runs of changes among names that claim, hold and pass over each other's names.
TEST(DosDirTableChangesTest, EveryStepOfALongRunOfChangesGivesTheNamesOfAFreshListing) {
  const std::vector<std::string> pool = {"Commander Keen 110",
                                         "Commander Keen 1158",
                                         "Commander Keen 1326",
                                         "Commander Keen 268",
                                         "COMM-R1Q",
                                         "comm-r1r",
                                         "COMM-Q1O",
                                         "Comm-Q1P",
                                         "Commander Keen",
                                         "COMM-G9O",
                                         "comm-g9o",
                                         "Commander Keen 4",
                                         "games",
                                         "GAMES",
                                         "Games",
                                         "Command and Conquer.arj",
                                         "COMM-UJB.ARJ",
                                         "comm-ujb.arj",
                                         "a",
                                         "report 2026.txt"};
  std::mt19937 random(2026);
  DirTable table(std::vector<std::string>{});
  std::vector<std::string> now;
  for (int step = 0; step < 3000; ++step) {
    const std::string& name = pool[random() % pool.size()];
    SCOPED_TRACE(std::to_string(step) + ": " + name);
    if (std::find(now.begin(), now.end(), name) == now.end()) {
      table.Add(name);
      now.push_back(name);
    } else {
      table.Remove(name);
      std::erase(now, name);
    }
    ExpectSameAsFresh(table, now);
    if (testing::Test::HasFailure()) break;
  }
}

// When every number of its family is held, an entry has no DOS name: searches do not show it.
TEST(DosDirTableChangesTest, AnEntryWithoutAFreeAliasGetsTheFirstNumberFreed) {
  const std::string base36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::vector<std::string> now = {"a "};  // its alias would be A-YUC
  for (unsigned n = 0; n < kAliasNumbers; ++n) {
    now.push_back(std::string("A-") + base36[n / 1296] + base36[n / 36 % 36] + base36[n % 36]);
  }
  DirTable table(now);
  EXPECT_EQ(table.entries().size(), now.size() - 1);
  EXPECT_FALSE(table.Find("a ").has_value());

  table.Remove("A-ZZZ");
  std::erase(now, "A-ZZZ");
  ExpectSameAsFresh(table, now);
  ASSERT_TRUE(table.Find("a ").has_value());
  EXPECT_EQ(table.Find("a ")->dos_name, "A-ZZZ");
}

TEST(DosDirTableChangesTest, AFileTheProgramCreatesKeepsTheTableAndIsFound) {
  testing_support::TempDir dir;
  testing_support::WriteFile(dir / "old.txt", "x");
  const DirTableResult first = ReadDirTable(dir.path());
  ASSERT_NE(first.table, nullptr);
  testing_support::WaitForTheClockToPass(dir.path());
  const DirTableResult trusted = ReadDirTable(dir.path());

  const OpenResult created = CreateFile(dir.path() + "/NEW.TXT");
  ASSERT_EQ(created.error, kNoError);
  CloseHandle(created.handle);
  const DirTableResult after = ReadDirTable(dir.path());
  EXPECT_EQ(after.table, trusted.table);
  EXPECT_TRUE(after.table->FindDosName("new.txt").has_value());
  EXPECT_TRUE(after.table->FindDosName("OLD.TXT").has_value());
}

// A directory on tmpfs, whose times a change made right after a look at them can leave as
// they were (on other file systems, only on hosts whose clock ticks coarsely).
class TmpfsDir {
 public:
  TmpfsDir() {
    std::string templ = "/dev/shm/ktXXXXXX";
    if (mkdtemp(templ.data()) != nullptr) path_ = templ;
  }
  ~TmpfsDir() {
    if (!path_.empty()) std::filesystem::remove_all(path_);
  }
  TmpfsDir(const TmpfsDir&) = delete;
  TmpfsDir& operator=(const TmpfsDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The locked work directory is the run's own: its table is trusted at once, also in the tick
// of its last change. What the run did not do itself, a program it started, the clean-up or
// another run after the lock was given back, is seen at the next lookup, also when it came in
// the same tick (and so left the directory's times as they were). Each way is tried in a
// number of rounds, since only a change that leaves the directory's times as they were shows
// it.
TEST(DosDirTableChangesTest, TheOwnedWorkDirectoryIsReadAfreshAfterWhatTheRunDidNotDo) {
  StartProcess(0, nullptr);
  struct Way {
    const char* name;
    void (*change)(WorkDirectory& work, const std::string& file);
  };
  const Way ways[] = {
      {"a program started",
       [](WorkDirectory&, const std::string& file) {
         EXPECT_EQ(RunHostProgram("/bin/rm", {"-f", file}), kNoError);
       }},
      {"the clean-up", [](WorkDirectory& work, const std::string&) { work.RemoveContents(); }},
      {"another run",
       [](WorkDirectory& work, const std::string& file) {
         work.Unlock();
         std::remove(file.c_str());
         work.Lock();
       }},
  };
  constexpr int kRounds = 40;
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    const TmpfsDir dir;
    if (dir.path().empty()) GTEST_SKIP() << "skipped: no tmpfs at /dev/shm";
    const std::string file = dir.path() + "/OWN.TXT";
    WorkDirectory work;
    ASSERT_EQ(work.Open(testing_support::DosPath(dir.path())), WorkDirectory::Opened::kOpen);
    int same_tick = 0;
    for (int round = 0; round < kRounds; ++round) {
      work.Lock();
      ASSERT_EQ(work.Check(testing_support::DosPath(dir.path())), WorkDirectory::State::kEmpty);
      const OpenResult created = CreateFile(testing_support::DosPath(file));
      ASSERT_EQ(created.error, kNoError);
      CloseHandle(created.handle);
      const DirTableResult own = ReadDirTable(dir.path());
      ASSERT_NE(own.table, nullptr);
      ASSERT_TRUE(own.table->HasHostName("OWN.TXT"));

      const DirStamp before = StampDirectory(dir.path());
      way.change(work, file);
      const DirStamp after = StampDirectory(dir.path());
      if (before.modified.tv_sec == after.modified.tv_sec &&
          before.modified.tv_nsec == after.modified.tv_nsec) {
        ++same_tick;
      }
      const DirTableResult seen = ReadDirTable(dir.path());
      ASSERT_NE(seen.table, nullptr);
      EXPECT_FALSE(seen.table->HasHostName("OWN.TXT")) << "round " << round;
      std::remove(file.c_str());
      work.Unlock();
    }
    RecordProperty(std::string(way.name) + " with the times unchanged", same_tick);
  }
}

}  // namespace
}  // namespace dos
