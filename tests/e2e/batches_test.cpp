// Batches over weeks into one area, as an operator runs them: a later batch never replaces an
// earlier archive, a run again over the same source changes nothing, a subdirectory that ends
// unpacked leaves no entry and is packed once fixed, an operator's mistake stops the run before
// anything is written, and what other programs write into the listing meanwhile stays. After
// every run the area has changed only by whole subdirectories (support/area_check.h).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/area_check.h"
#include "support/expected.h"
#include "support/live_run.h"
#include "support/run_program.h"
#include "support/site.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ArchivedNames;
using testing_support::AreaBefore;
using testing_support::EntryOf;
using testing_support::Exists;
using testing_support::ExpectWholeSubdirectories;
using testing_support::LiveRun;
using testing_support::LockHolder;
using testing_support::MakeDirs;
using testing_support::MakeExecutable;
using testing_support::Names;
using testing_support::NoteArea;
using testing_support::ReadFile;
using testing_support::RealArj;
using testing_support::RemoveAll;
using testing_support::RunResult;
using testing_support::Snapshot;
using testing_support::TestPath;
using testing_support::WholeDosPath;
using testing_support::WriteFile;

using Names_ = std::vector<std::string>;

const uid_t kNobody = testing_support::NobodyUid();

const std::string kEarlier = "EARLIER.ARJ  [00] +an earlier batch\r\n";

// An area with an earlier batch's listing and archive, an empty work directory, KORVINA.INI
// naming it, and the sources of the batches below the same directory.
struct Site : testing_support::Site {
  Site() : testing_support::Site(kEarlier) {
    WriteFile(Area() + "/EARLIER.ARJ", "an earlier batch's archive");
  }
};

// Later batches and an earlier archive of the same name in any case: the earlier archive
// stays byte for byte, the upload is not packed and says how the archive differs, no second
// entry.
TEST(BatchTest, ALaterBatchNeverReplacesAnEarlierArchive) {
  Site site;
  WriteFile(site.Source("week1") + "/WOLF3D/FILE_ID.DIZ", "Wolfenstein 3D\r\n");
  WriteFile(site.Source("week1") + "/WOLF3D/VSWAP.WL1", "shareware levels");
  WriteFile(site.Source("week1") + "/Raptor/RAP.EXE", "MZ raptor 1.0");
  const AreaBefore before_week1 = NoteArea(site.Area());
  const RunResult week1 = site.Run("week1");
  ASSERT_EQ(week1.exit_code, 0) << week1.err;
  EXPECT_EQ(ExpectWholeSubdirectories(before_week1, site.Area()),
            (Names_{"RAPTOR.ARJ", "WOLF3D.ARJ"}));

  WriteFile(site.Source("week2") + "/WOLF3D/FILE_ID.DIZ", "Wolfenstein 3D registered\r\n");
  WriteFile(site.Source("week2") + "/WOLF3D/VSWAP.WL6", "registered levels");
  WriteFile(site.Source("week2") + "/raptor/RAP.EXE", "MZ raptor 1.2");
  WriteFile(site.Source("week2") + "/GAMES/GAME.EXE", "MZ game");
  WriteFile(site.Source("week2") + "/hexen/HEXEN.WAD", "hexen");
  WriteFile(site.Source("week2") + "/DOOM/DOOM.WAD", "doom");
  // Archives that another program put into the area, named in other case.
  WriteFile(site.Area() + "/games.arj", "another program's games");
  WriteFile(site.Area() + "/Hexen.Arj", "another program's hexen");
  const AreaBefore before_week2 = NoteArea(site.Area());
  const RunResult week2 = site.Run("week2");
  EXPECT_EQ(week2.exit_code, 1) << week2.err;
  // The host name follows the DOS name where it differs.
  for (const char* line : {
           "Adding GAMES failed: GAMES.ARJ is in the area but is no whole ARJ archive\n",
           "Adding HEXEN (hexen) failed: HEXEN.ARJ is in the area but is no whole ARJ archive\n",
           "Adding RAPTOR (raptor) failed: RAPTOR.ARJ in the area holds other files "
           "(RAP.EXE differs)\n",
           "Adding WOLF3D failed: WOLF3D.ARJ in the area holds other files "
           "(FILE_ID.DIZ differs)\n",
       }) {
    EXPECT_NE(week2.err.find(line), std::string::npos) << line << week2.err;
  }
  EXPECT_NE(week2.err.find("Adding DOOM ok!\n"), std::string::npos) << week2.err;
  EXPECT_NE(week2.err.find("subdirectories not packed: 4\n"), std::string::npos) << week2.err;
  EXPECT_NE(week2.err.find("  RAPTOR (raptor): RAPTOR.ARJ in the area holds other files "
                           "(RAP.EXE differs)\n"),
            std::string::npos)
      << week2.err;
  EXPECT_EQ(ReadFile(site.Listing()), before_week2.listing + EntryOf("DOOM"));
  EXPECT_EQ(ExpectWholeSubdirectories(before_week2, site.Area()), (Names_{"DOOM.ARJ"}));
  EXPECT_EQ(ArchivedNames(site.Area() + "/WOLF3D.ARJ"), (Names_{"FILE_ID.DIZ", "VSWAP.WL1"}));
  EXPECT_FALSE(Exists(site.Area() + "/GAMES.ARJ"));
  EXPECT_FALSE(Exists(site.Area() + "/HEXEN.ARJ"));
  EXPECT_TRUE(Names(site.Work()).empty());
}

// The same source again: not a byte of the area changes, nothing runs, and each subdirectory
// is said already packed; the run ends as a success.
// S29
TEST(BatchTest, ARunAgainOverTheSameSourceChangesNothingAndSaysWhy) {
  Site site;
  WriteFile(site.Source() + "/GAMES/FILE_ID.DIZ", "Games\r\nof the week\r\n");
  WriteFile(site.Source() + "/GAMES/GAME.EXE", "MZ");
  WriteFile(site.Source() + "/TOOLS/TOOL.COM", "tool");
  const AreaBefore before_first = NoteArea(site.Area());
  const RunResult first = site.Run();
  ASSERT_EQ(first.exit_code, 0) << first.err;
  ExpectWholeSubdirectories(before_first, site.Area());

  const std::string area_before = Snapshot(site.Area());
  const AreaBefore before = NoteArea(site.Area());
  const RunResult again = site.Run();
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_EQ(Snapshot(site.Area()), area_before);
  EXPECT_TRUE(ExpectWholeSubdirectories(before, site.Area()).empty());
  EXPECT_NE(again.err.find("\n Area is succesfully created with FILES.BBS\n"), std::string::npos)
      << again.err;
  EXPECT_NE(again.err.find("Adding GAMES already packed in GAMES.ARJ\n"), std::string::npos);
  EXPECT_NE(again.err.find("Adding TOOLS already packed in TOOLS.ARJ\n"), std::string::npos);
  // Nothing ran: neither COPY nor the archiver said a word.
  EXPECT_EQ(again.out, "") << again.out;
  EXPECT_TRUE(Names(site.Work()).empty());
}

// What leaves a subdirectory unpacked leaves it unlisted; fixed, a run again over the same
// source packs exactly what was missing.
TEST(BatchTest, AnUnpackedSubdirectoryHasNoEntryAndIsPackedOnceFixed) {
  struct Cause {
    const char* what;
    bool nobody;  // run as the user nobody (root only)
    std::function<void(Site&)> prepare;
    std::function<void(Site&)> fix;
    std::vector<std::string> env;  // of the first run
    int exit_code;
    std::string screen;  // a line of the first run
    Names_ packed_first;
    Names_ packed_second;
  };
  const Cause causes[] = {
      {"an empty folder",
       false,
       [](Site& s) { MakeDirs(s.Source() + "/EMPTY"); },
       [](Site& s) { WriteFile(s.Source() + "/EMPTY/NOW.TXT", "filled"); },
       {},
       1,
       "Adding EMPTY failed: nothing to pack\n",
       {"ALPHA.ARJ", "OMEGA.ARJ"},
       {"EMPTY.ARJ"}},
      {"a folder the operator cannot read",
       true,
       [](Site& s) {
         WriteFile(s.Source() + "/LOCKED/L.TXT", "locked");
         chmod((s.Source() + "/LOCKED").c_str(), 0700);
       },
       [](Site& s) { chmod((s.Source() + "/LOCKED").c_str(), 0755); },
       {},
       1,
       "Adding LOCKED failed: the subdirectory cannot be read: access denied\n",
       {"ALPHA.ARJ", "OMEGA.ARJ"},
       {"LOCKED.ARJ"}},
      // Found before the listing is touched: nothing at all is written.
      {"an area the operator cannot write",
       true,
       [](Site& s) {
         WriteFile(s.Source() + "/MIDDLE/M.TXT", "middle");
         ASSERT_EQ(chown(s.Area().c_str(), 0, 0), 0);
       },
       [](Site& s) { ASSERT_EQ(chown(s.Area().c_str(), kNobody, kNobody), 0); },
       {},
       5,
       "Cannot write into the area directory ",
       {},
       {"ALPHA.ARJ", "MIDDLE.ARJ", "OMEGA.ARJ"}},
      {"a listing made read-only while the archiver runs",
       true,
       [](Site& s) {
         WriteFile(s.Source() + "/MIDDLE/M.TXT", "m");
         MakeExecutable(s.dir / "bin/arj", "#!/bin/sh\nchmod 444 '" + s.Listing() + "'\nexec '" +
                                               RealArj() + "' \"$@\"\n");
         ASSERT_EQ(chmod((s.dir / "bin").c_str(), 0755), 0);
         ASSERT_EQ(chmod((s.dir / "bin/arj").c_str(), 0755), 0);
         s.extra_env = {"PATH=" + s.dir / "bin" + ":" + TestPath()};
       },
       [](Site& s) {
         ASSERT_EQ(chmod(s.Listing().c_str(), 0644), 0);
         s.extra_env.clear();
       },
       {},
       5,
       "\nCannot open ",
       {},
       {"ALPHA.ARJ", "MIDDLE.ARJ", "OMEGA.ARJ"}},
      {"Ctrl-C during the archiver",
       false,
       [](Site& s) {
         MakeExecutable(s.dir / "bin/arj",
                        "#!/bin/sh\nkill -INT $PPID\nexec '" + RealArj() + "' \"$@\"\n");
         s.extra_env = {"PATH=" + s.dir / "bin" + ":" + TestPath()};
       },
       [](Site& s) { s.extra_env.clear(); },
       {},
       255,
       "^C\n",
       {},
       {"ALPHA.ARJ", "OMEGA.ARJ"}},
      {"an empty COMSPEC",
       false,
       [](Site& s) { WriteFile(s.Source() + "/MIDDLE/M.TXT", "m"); },
       [](Site&) {},
       {"COMSPEC="},
       1,
       "Adding MIDDLE failed: command interpreter not found (COMSPEC)\n",
       {},
       {"ALPHA.ARJ", "MIDDLE.ARJ", "OMEGA.ARJ"}},
      {"a work directory that is not empty",
       false,
       [](Site& s) {
         WriteFile(s.Source() + "/MIDDLE/M.TXT", "m");
         WriteFile(s.Work() + "/OLD.TMP", "left by hand");
       },
       [](Site& s) { RemoveAll(s.Work() + "/OLD.TMP"); },
       {},
       5,
       "Cannot use the work directory ",
       {},
       {"ALPHA.ARJ", "MIDDLE.ARJ", "OMEGA.ARJ"}},
  };
  for (const Cause& c : causes) {
    SCOPED_TRACE(c.what);
    if (c.nobody && geteuid() != 0) {
      std::printf("skipped \"%s\": running as another user needs root\n", c.what);
      continue;
    }
    Site site;
    WriteFile(site.Source() + "/ALPHA/A.TXT", "alpha");
    WriteFile(site.Source() + "/OMEGA/FILE_ID.DIZ", "Omega\r\n");
    WriteFile(site.Source() + "/OMEGA/O.TXT", "omega");
    if (c.nobody) site.GiveToNobody();
    c.prepare(site);
    const AreaBefore before = NoteArea(site.Area());
    const RunResult first = site.Run("src", c.env, c.nobody);
    EXPECT_EQ(first.exit_code, c.exit_code) << first.err;
    EXPECT_NE(first.err.find(c.screen), std::string::npos) << first.err;
    EXPECT_EQ(ExpectWholeSubdirectories(before, site.Area()), c.packed_first);

    c.fix(site);
    const AreaBefore fixed = NoteArea(site.Area());
    const RunResult second = site.Run("src", {}, c.nobody);
    // What the first run packed is already packed: no failure.
    EXPECT_EQ(second.exit_code, 0) << second.err;
    EXPECT_EQ(ExpectWholeSubdirectories(fixed, site.Area()), c.packed_second);
    EXPECT_TRUE(Names(site.Work()).empty());
  }
}

// The work directory found not empty before a subdirectory, by what another program put there
// while the run waited for the listing: that subdirectory and the later ones stay unlisted,
// and are packed once it is emptied.
TEST(BatchTest, AWorkDirectoryFilledDuringTheRunLeavesTheLaterOnesUnlisted) {
  Site site;
  for (const char* name : {"ALPHA", "BRAVO", "CHARLIE"}) {
    WriteFile(site.Source() + "/" + name + "/" + name + ".TXT", name);
  }
  const AreaBefore before = NoteArea(site.Area());
  LockHolder reader(site.Listing(), LockHolder::Kind::kOfdRead);
  ASSERT_TRUE(reader.held());
  LiveRun run(site.dir.path(), {site.Source(), site.Area()});
  ASSERT_TRUE(run.WaitForScreen("Waiting for " + WholeDosPath(site.Listing()) + " (" +
                                site.Listing() + "): another program holds it\n"));
  WriteFile(site.Work() + "/STRAY.TXT", "put there meanwhile");
  reader.Release();
  const RunResult result = run.Finish();
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.err.find("Adding BRAVO failed: work directory not empty\n"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("Adding CHARLIE failed: work directory not empty\n"),
            std::string::npos);
  ASSERT_TRUE(Exists(site.Work() + "/STRAY.TXT")) << "what another program put there was taken";
  EXPECT_EQ(ExpectWholeSubdirectories(before, site.Area()), (Names_{"ALPHA.ARJ"}));

  RemoveAll(site.Work() + "/STRAY.TXT");
  const AreaBefore emptied = NoteArea(site.Area());
  const RunResult again = site.Run();
  EXPECT_EQ(again.exit_code, 0) << again.err;
  EXPECT_NE(again.err.find("Adding ALPHA already packed in ALPHA.ARJ\n"), std::string::npos);
  EXPECT_EQ(ExpectWholeSubdirectories(emptied, site.Area()), (Names_{"BRAVO.ARJ", "CHARLIE.ARJ"}));
  EXPECT_EQ(ReadFile(site.Listing()),
            kEarlier + EntryOf("ALPHA") + EntryOf("BRAVO") + EntryOf("CHARLIE"));
}

// Another program writes the listing while the archiver runs (a wrapper of the real arj, first
// on PATH): a line appended with >> (with or without its line end, or an end-of-file mark
// after it), or the listing saved as a new file renamed over it. Every such line is kept, and
// each entry lands after it, on a line of its own, in the listing at its path.
TEST(BatchTest, WhatAnotherProgramWritesIntoTheListingMeanwhileIsKept) {
  struct Writer {
    const char* what;
    std::string line;    // what it adds each time
    std::string kept;    // what the listing keeps of it, each entry on a line of its own after it
    std::string script;  // the shell commands, with LISTING set; LINE stands for the line
  };
  const std::string appended = "printf 'LINE' >> \"$LISTING\"\n";
  const Writer writers[] = {
      {"a line appended with >>", "HAND.ZIP     added by hand\r\n",
       "HAND.ZIP     added by hand\r\n", appended},
      {"a line without its line end", "HAND.ZIP     no line end", "HAND.ZIP     no line end\r\n",
       appended},
      {"a line and an end-of-file mark", "HAND.ZIP     and a ^Z\r\n\x1A",
       "HAND.ZIP     and a ^Z\r\n", appended},
      {"an editor's save", "edited by the sysop\r\n", "edited by the sysop\r\n",
       "cat \"$LISTING\" > \"$LISTING.new\"\n"
       "printf 'LINE' >> \"$LISTING.new\"\n"
       "mv \"$LISTING.new\" \"$LISTING\"\n"},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    Site site;
    WriteFile(site.Source() + "/ALPHA/A.TXT", "alpha");
    WriteFile(site.Source() + "/BRAVO/FILE_ID.DIZ", "Bravo\r\n");
    WriteFile(site.Source() + "/BRAVO/B.TXT", "bravo");
    std::string line_literal;
    for (const char c : w.line) {
      if (c == '\r')
        line_literal += "\\r";
      else if (c == '\n')
        line_literal += "\\n";
      else if (c == '\x1A')
        line_literal += "\\032";
      else
        line_literal += c;
    }
    std::string script = w.script;
    script.replace(script.find("LINE"), 4, line_literal);
    MakeExecutable(site.dir / "bin/arj", "#!/bin/sh\nLISTING='" + site.Listing() + "'\n" + script +
                                             "exec '" + RealArj() + "' \"$@\"\n");
    const AreaBefore before = NoteArea(site.Area());
    const RunResult result = site.Run("src", {"PATH=" + site.dir / "bin" + ":" + TestPath()});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(ReadFile(site.Listing()),
              kEarlier + w.kept + EntryOf("ALPHA") + w.kept + EntryOf("BRAVO", "Bravo"));
    EXPECT_EQ(ExpectWholeSubdirectories(before, site.Area(), {w.kept, w.kept}),
              (Names_{"ALPHA.ARJ", "BRAVO.ARJ"}));
  }
}

// Another program makes the archive's name in the area while the archiver runs, after the run
// looked: its file is not replaced, and the subdirectory stays unlisted.
TEST(BatchTest, AnArchiveNameTakenMeanwhileIsNotReplaced) {
  Site site;
  WriteFile(site.Source() + "/ALPHA/A.TXT", "alpha");
  WriteFile(site.Source() + "/BRAVO/B.TXT", "bravo");
  const std::string theirs = site.Area() + "/ALPHA.ARJ";
  MakeExecutable(site.dir / "bin/arj", "#!/bin/sh\n[ -e '" + theirs +
                                           "' ] || printf 'made meanwhile' > '" + theirs +
                                           "'\nexec '" + RealArj() + "' \"$@\"\n");
  AreaBefore before = NoteArea(site.Area());
  const RunResult result = site.Run("src", {"PATH=" + site.dir / "bin" + ":" + TestPath()});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.err.find("Adding ALPHA failed: "), std::string::npos) << result.err;
  EXPECT_EQ(ReadFile(theirs), "made meanwhile");
  EXPECT_EQ(ReadFile(site.Listing()), kEarlier + EntryOf("BRAVO"));
  before.files["ALPHA.ARJ"] = "made meanwhile";
  EXPECT_EQ(ExpectWholeSubdirectories(before, site.Area()), (Names_{"BRAVO.ARJ"}));
  EXPECT_TRUE(Names(site.Work()).empty());
}

}  // namespace
