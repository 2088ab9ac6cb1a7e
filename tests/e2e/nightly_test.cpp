// Nights from cron over the same upload directory: what an earlier night packed is already
// packed, no failure, and not a byte of the area changes; an archive of an upload's name that
// holds other files (the upload changed since, or another upload of that name) is a failure
// that says how it differs. After every night the area has changed only by whole
// subdirectories (support/area_check.h).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/area_check.h"
#include "support/expected.h"
#include "support/live_run.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::AreaBefore;
using testing_support::ExpectWholeSubdirectories;
using testing_support::MakeDirs;
using testing_support::Names;
using testing_support::NoteArea;
using testing_support::ReadFile;
using testing_support::RemoveAll;
using testing_support::RunResult;
using testing_support::Snapshot;
using testing_support::TempDir;
using testing_support::TestPath;
using testing_support::WriteFile;

using Names_ = std::vector<std::string>;

// Each of `lines` stands in the screen `err`, in this order.
void ExpectLinesInOrder(const std::string& err, const std::vector<std::string>& lines) {
  std::size_t at = 0;
  for (const std::string& line : lines) {
    const std::size_t found = err.find(line, at);
    EXPECT_NE(found, std::string::npos) << line << "\nin\n" << err;
    if (found != std::string::npos) at = found + line.size();
  }
}

// An upload directory, an area with another tool's entry, an empty work directory and
// KORVINA.INI naming it; the first night has packed GAMES and TOOLS. GAMES holds, beside its
// files, what the commands leave out: a hidden file, a dangling link and a folder.
struct Night {
  TempDir dir;
  std::string first_listing;

  Night() {
    WriteFile(Area() + "/FILES.BBS", "OTHER.ZIP    another tool's entry\r\n");
    MakeDirs(dir / "work");
    WriteFile(dir / "KORVINA.INI", dir / "work" + "\r\n");
    WriteFile(Source() + "/GAMES/FILE_ID.DIZ", "Games of the week\r\n");
    WriteFile(Source() + "/GAMES/GAME.EXE", "MZ the game");
    WriteFile(Source() + "/GAMES/readme.txt", "read me");
    WriteFile(Source() + "/GAMES/.nfo", "a hidden file");
    WriteFile(Source() + "/GAMES/extras/MORE.TXT", "a deeper folder");
    EXPECT_EQ(symlink("/nonexistent/target", (Source() + "/GAMES/LINK.TXT").c_str()), 0);
    WriteFile(Source() + "/TOOLS/TOOL.COM", "tool");
  }

  std::string Area() const { return dir / "area"; }
  std::string Source() const { return dir / "uploads"; }
  std::string Listing() const { return Area() + "/FILES.BBS"; }

  // Options before the parameters, for every run of this night.
  std::vector<std::string> options;

  RunResult Run() const {
    std::vector<std::string> args = options;
    args.push_back(Source());
    args.push_back(Area());
    return testing_support::RunKorvinaWithin(dir.path(), args, {"PATH=" + TestPath()});
  }

  // The first night: both uploads packed and listed.
  void First() {
    const AreaBefore before = NoteArea(Area());
    const RunResult first = Run();
    ASSERT_EQ(first.exit_code, 0) << first.err;
    ASSERT_EQ(ExpectWholeSubdirectories(before, Area()), (Names_{"GAMES.ARJ", "TOOLS.ARJ"}));
    first_listing = ReadFile(Listing());
  }
};

// S29
TEST(NightlyTest, WhatAnEarlierNightPackedIsAlreadyPackedAndNoFailure) {
  struct Case {
    const char* what;
    std::function<void(Night&)> meanwhile;
    int exit_code;
    std::vector<std::string> lines;  // on the screen, in this order
  };
  const Case cases[] = {
      {"the same uploads again",
       [](Night&) {},
       0,
       {"Adding GAMES already packed in GAMES.ARJ\n",
        "Left out of GAMES: .nfo (a hidden file), LINK.TXT (a link not followed, or no plain "
        "file), extras (a directory)\n",
        "Adding TOOLS already packed in TOOLS.ARJ\n",
        "\n Area is succesfully created with FILES.BBS\n"}},
      {"what is left out changed",
       [](Night& n) {
         WriteFile(n.Source() + "/GAMES/.nfo", "another hidden file");
         WriteFile(n.Source() + "/GAMES/extras/NEW.TXT", "deeper still");
         WriteFile(n.Source() + "/GAMES/.other", "hidden too");
       },
       0,
       {"Adding GAMES already packed in GAMES.ARJ\n",
        "Adding TOOLS already packed in TOOLS.ARJ\n"}},
      {"a file changed in place, its size kept",
       [](Night& n) { WriteFile(n.Source() + "/GAMES/GAME.EXE", "MZ new game"); },
       1,
       {"Adding GAMES failed: GAMES.ARJ in the area holds other files (GAME.EXE differs)\n",
        "Adding TOOLS already packed in TOOLS.ARJ\n",
        "\n Area is created with FILES.BBS; subdirectories not packed: 1\n"
        "  GAMES: GAMES.ARJ in the area holds other files (GAME.EXE differs)\n"}},
      {"a file grown",
       [](Night& n) { WriteFile(n.Source() + "/TOOLS/TOOL.COM", "tool 2"); },
       1,
       {"Adding TOOLS failed: TOOLS.ARJ in the area holds other files (TOOL.COM differs)\n"}},
      {"a file added",
       [](Night& n) { WriteFile(n.Source() + "/TOOLS/New File.txt", "new"); },
       1,
       {"Adding TOOLS failed: TOOLS.ARJ in the area holds other files (NEWF-"}},
      {"a file removed",
       [](Night& n) { RemoveAll(n.Source() + "/GAMES/readme.txt"); },
       1,
       {"Adding GAMES failed: GAMES.ARJ in the area holds other files (README.TXT is not in the "
        "upload)\n"}},
      {"another upload of the same name",
       [](Night& n) {
         RemoveAll(n.Source() + "/TOOLS");
         WriteFile(n.Source() + "/tools/UTIL.EXE", "another uploader's tools");
       },
       1,
       {"Adding TOOLS (tools) failed: TOOLS.ARJ in the area holds other files (UTIL.EXE is not "
        "in it)\n"}},
      {"an archive of the same name that is no ARJ archive",
       [](Night& n) {
         RemoveAll(n.Area() + "/TOOLS.ARJ");
         WriteFile(n.Area() + "/tools.arj", "not an archive");
       },
       1,
       {"Adding TOOLS failed: TOOLS.ARJ is in the area but is no whole ARJ archive\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Night night;
    night.First();
    c.meanwhile(night);
    const std::string area_before = Snapshot(night.Area());
    const AreaBefore before = NoteArea(night.Area());
    const RunResult again = night.Run();
    EXPECT_EQ(again.exit_code, c.exit_code) << again.err;
    ExpectLinesInOrder(again.err, c.lines);
    // Not a byte of the area changed, and nothing ran: neither COPY nor the archiver said a word.
    EXPECT_EQ(Snapshot(night.Area()), area_before);
    EXPECT_TRUE(ExpectWholeSubdirectories(before, night.Area()).empty());
    EXPECT_EQ(again.out, "");
    EXPECT_TRUE(Names(night.dir / "work").empty());
  }
}

// The listing is read before the first subdirectory: a name it lists (the first word of a line
// that begins with neither a blank nor "+", in any case) is never listed twice, and an archive
// it lists that is missing from the area is not made again.
TEST(NightlyTest, TheListingDecidesWhatIsListedAgainAndWhatIsMissing) {
  struct Case {
    const char* what;
    std::function<void(Night&)> meanwhile;
    int exit_code;
    std::vector<std::string> lines;                    // on the screen, in this order
    std::function<std::string(const Night&)> listing;  // after the night
    std::vector<std::string> added;                    // the archives new in the area
  };
  const std::string games = testing_support::EntryOf("GAMES", "Games of the week");
  const std::string tools = testing_support::EntryOf("TOOLS");
  const Case cases[] = {
      {"an archive removed by hand, its entry kept",
       [](Night& n) { RemoveAll(n.Area() + "/GAMES.ARJ"); },
       1,
       {"Adding GAMES failed: GAMES.ARJ is listed in FILES.BBS but is not in the area\n",
        " Packed: 0, already packed: 1, not packed: 1\n",
        "  GAMES: GAMES.ARJ is listed in FILES.BBS but is not in the area\n"},
       [](const Night& n) { return n.first_listing; },
       {}},
      {"an entry removed by hand, its archive kept",
       [&](Night& n) {
         const std::size_t at = n.first_listing.find(games);
         WriteFile(n.Listing(),
                   n.first_listing.substr(0, at) + n.first_listing.substr(at + games.size()));
       },
       0,
       {"Adding GAMES already packed in GAMES.ARJ; not listed in FILES.BBS, listed again\n",
        "Adding TOOLS already packed in TOOLS.ARJ\n",
        " Packed: 0, already packed: 2 (listed again: 1), not packed: 0\n"},
       [&](const Night& n) {
         const std::size_t at = n.first_listing.find(games);
         return n.first_listing.substr(0, at) + n.first_listing.substr(at + games.size()) + games;
       },
       {}},
      {"both removed by hand: packed again",
       [&](Night& n) {
         RemoveAll(n.Area() + "/TOOLS.ARJ");
         const std::size_t at = n.first_listing.find(tools);
         WriteFile(n.Listing(), n.first_listing.substr(0, at));
       },
       0,
       {"Adding TOOLS ok!\n", " Archives this run added to the area: 1\n  TOOLS.ARJ\n"},
       [&](const Night& n) { return n.first_listing; },
       {"TOOLS.ARJ"}},
      {"listed by another tool in other case, the archive missing",
       [](Night& n) {
         RemoveAll(n.Area() + "/TOOLS.ARJ");
         const std::size_t at = n.first_listing.find("TOOLS.ARJ");
         WriteFile(n.Listing(), n.first_listing.substr(0, at) + "tools.arj\tanother tool\r\n");
       },
       1,
       {"Adding TOOLS failed: TOOLS.ARJ is listed in FILES.BBS but is not in the area\n"},
       [](const Night& n) { return ReadFile(n.Listing()); },
       {}},
      {"named only on a description's line or an indented one",
       [](Night& n) {
         RemoveAll(n.Area() + "/TOOLS.ARJ");
         const std::size_t at = n.first_listing.find("TOOLS.ARJ");
         WriteFile(n.Listing(), n.first_listing.substr(0, at) +
                                    "OTHER.ARJ    [00] +see\r\n+TOOLS.ARJ\r\n TOOLS.ARJ too\r\n");
       },
       0,
       {"Adding TOOLS ok!\n"},
       [&](const Night& n) {
         const std::size_t at = n.first_listing.find("TOOLS.ARJ");
         return n.first_listing.substr(0, at) +
                "OTHER.ARJ    [00] +see\r\n+TOOLS.ARJ\r\n TOOLS.ARJ too\r\n" + tools;
       },
       {"TOOLS.ARJ"}},
  };
  // Packed one at a time, and by several jobs at once.
  for (const Names_& options : {Names_{}, Names_{"--jobs", "3"}})
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what + std::string(options.empty() ? "" : " with --jobs 3"));
      Night night;
      night.options = options;
      night.First();
      c.meanwhile(night);
      const std::string expected_listing = c.listing(night);
      const AreaBefore before = NoteArea(night.Area());
      const RunResult again = night.Run();
      EXPECT_EQ(again.exit_code, c.exit_code) << again.err;
      ExpectLinesInOrder(again.err, c.lines);
      EXPECT_EQ(ReadFile(night.Listing()), expected_listing);
      const testing_support::AreaChange change = testing_support::CheckArea(before, night.Area());
      EXPECT_EQ(change.new_archives, c.added);
      // A night after it changes nothing: what is listed now is never listed twice.
      const std::string area_after = Snapshot(night.Area());
      const RunResult third = night.Run();
      EXPECT_EQ(third.exit_code, c.exit_code) << third.err;
      EXPECT_EQ(Snapshot(night.Area()), area_after);
    }
}

// The final lines give the listing's length before the run, and cutting it back to that takes
// out exactly what the run appended, also when its first append cut a ^Z at the listing's end.
TEST(NightlyTest, TheListingsLengthBeforeTheRunUndoesItsEntries) {
  for (const std::string& earlier : {std::string("OTHER.ZIP    another tool's entry\r\n"),
                                     std::string("OTHER.ZIP    no line end, then ^Z\x1A")}) {
    SCOPED_TRACE(earlier);
    Night night;
    WriteFile(night.Listing(), earlier);
    const RunResult first = night.Run();
    ASSERT_EQ(first.exit_code, 0) << first.err;
    const std::size_t kept = earlier.ends_with('\x1A') ? earlier.size() - 1 : earlier.size();
    const std::string line =
        " FILES.BBS held " + std::to_string(earlier.size()) + " bytes before this run" +
        (kept != earlier.size() ? ", " + std::to_string(kept) + " before its ^Z" : "") +
        " (undo: truncate -s " + std::to_string(kept) + " FILES.BBS)\n";
    EXPECT_NE(first.err.find(line), std::string::npos) << line << first.err;
    const testing_support::RunResult undo = testing_support::RunCommand(
        night.Area(), {"truncate", "-s", std::to_string(kept), "FILES.BBS"});
    ASSERT_EQ(undo.exit_code, 0);
    EXPECT_EQ(ReadFile(night.Listing()), earlier.substr(0, kept));
  }
}

// On a terminal the screen is cleared after each subdirectory, as on DOS: what is left after the
// last clear says all the operator needs, the counts, the undo's size, the ignored word, what
// was not packed and why, and the archives this run added.
TEST(NightlyTest, OnATerminalTheFinalLinesKeepWhatTheClearsTook) {
  Night night;
  night.First();
  WriteFile(night.Source() + "/DOOM/DOOM.WAD", "a new upload");
  MakeDirs(night.Source() + "/EMPTY");
  testing_support::RunOptions options{night.dir.path(),
                                      {night.Source(), night.Area(), "AREA"},
                                      {"PATH=" + TestPath(), "TERM=xterm"}};
  options.stderr_on_terminal = true;
  const RunResult run = testing_support::RunKorvina(options);
  EXPECT_EQ(run.exit_code, 1) << run.err;
  const std::string clear = "\x1b[H\x1b[2J";
  const std::size_t last = run.err.rfind(clear);
  ASSERT_NE(last, std::string::npos) << run.err;
  EXPECT_EQ(run.err.substr(last + clear.size()),
            " Packed: 1, already packed: 2, not packed: 1\n"
            " FILES.BBS held " +
                std::to_string(night.first_listing.size()) +
                " bytes before this run (undo: truncate -s " +
                std::to_string(night.first_listing.size()) +
                " FILES.BBS)\n"
                " the third parameter, AREA, is ignored\n"
                "\n Area is created with FILES.BBS; subdirectories not packed: 1\n"
                "  EMPTY: nothing to pack\n"
                " Archives this run added to the area: 1\n"
                "  DOOM.ARJ\n");
}

}  // namespace
