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
using testing_support::WriteFile;

using Names_ = std::vector<std::string>;

std::string TestPath() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? path : "/usr/bin:/bin";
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

  RunResult Run() const {
    return testing_support::RunKorvinaWithin(dir.path(), {Source(), Area()},
                                             {"PATH=" + TestPath()});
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
    std::size_t at = 0;
    for (const std::string& line : c.lines) {
      const std::size_t found = again.err.find(line, at);
      EXPECT_NE(found, std::string::npos) << line << "\nin\n" << again.err;
      if (found != std::string::npos) at = found + line.size();
    }
    // Not a byte of the area changed, and nothing ran: neither COPY nor the archiver said a word.
    EXPECT_EQ(Snapshot(night.Area()), area_before);
    EXPECT_TRUE(ExpectWholeSubdirectories(before, night.Area()).empty());
    EXPECT_EQ(again.out, "");
    EXPECT_TRUE(Names(night.dir / "work").empty());
  }
}

}  // namespace
