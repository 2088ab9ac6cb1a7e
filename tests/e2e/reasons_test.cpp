// Every way a subdirectory can end unpacked, each on a real tree with the real archiver: the
// screen line that says why, the list after the final report, and what stays on disk. And the
// safeguards around the work directory, each with the case that shows it.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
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
using testing_support::RunKorvina;
using testing_support::RunResult;
using testing_support::Snapshot;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string& kNoDiz = testing_support::kNoDescription;

class ReasonTest : public ::testing::Test {
 public:
  void SetUp() override {
    WriteFile(dir / "src/GAMES/GAME.EXE", "MZ");
    WriteFile(dir / "src/GAMES/README.TXT", "read me");
    WriteFile(dir / "area/FILES.BBS", "");
    WriteFile(dir / "area/KEEP.TXT", "an unrelated file of the area");
    MakeDirs(dir / "work");
    MakeDirs(dir / "bin");
    WriteFile(dir / "KORVINA.INI", dir / "work\r\n");
  }

  std::string Path() const { return "PATH=" + dir / "bin" + ":/usr/bin:/bin"; }

  RunResult Run(std::vector<std::string> env = {}) {
    if (env.empty()) env.push_back(Path());
    return RunKorvina({dir.path(), {dir / "src", dir / "area"}, env});
  }

  TempDir dir;
};

// One subdirectory GAMES, one reason each: the screen says why it was not packed, the final
// list repeats it, no entry is listed, no archive of this run reaches the area (what another
// program put there stays as it was), and the work directory is empty again.
// S16
TEST_F(ReasonTest, EachWayOfEndingUnpackedIsSaidInWords) {
  struct Case {
    const char* reason;
    std::function<void(ReasonTest&)> prepare;
    std::vector<std::string> env;  // empty: PATH with bin/ first
    std::string other_file = {};   // in the area, put there by another program: stays whole
  };
  const Case cases[] = {
      {"nothing to pack",
       [](ReasonTest& t) {
         testing_support::RemoveAll(t.dir / "src/GAMES");
         WriteFile(t.dir / "src/GAMES/LEVELS/ONE.LVL", "below: never packed");
         WriteFile(t.dir / "src/GAMES/.hidden", "never packed");
       },
       {}},
      {"command interpreter not found (COMSPEC)",
       nullptr,
       {"PATH=/usr/bin:/bin", "COMSPEC=/no/such/COMMAND.COM"}},
      {"ARJ failed with exit code 3",
       [](ReasonTest& t) { MakeExecutable(t.dir / "bin/arj", "#!/bin/sh\nexit 3\n"); },
       {}},
      {"the archiver left files out",
       [](ReasonTest& t) { WriteFile(t.dir / "src/GAMES/ARJTEMP.$00", "arj's own name"); },
       {}},
      {"HUGE.BIN (huge.bin) is too large for ARJ (4 GiB or more)",
       [](ReasonTest& t) {
         WriteFile(t.dir / "src/GAMES/huge.bin", "");
         ASSERT_EQ(truncate((t.dir / "src/GAMES/huge.bin").c_str(), 1ll << 32), 0);
       },
       {}},
      {"archive not copied into the area",
       // Another program makes the archive's name while the commands run: it is not replaced.
       [](ReasonTest& t) {
         MakeExecutable(t.dir / "bin/d",
                        "#!/bin/sh\necho another program > " + t.dir / "area/GAMES.ARJ" + "\n");
       },
       {},
       "GAMES.ARJ"},
      {"GAMES.ARJ is in the area but is no whole ARJ archive",
       [](ReasonTest& t) { WriteFile(t.dir / "area/games.arj", "another program\n"); },
       {},
       "games.arj"},
      {"work directory missing",
       // The first subdirectory's "d" removes the work directory; the second finds it gone.
       [](ReasonTest& t) {
         WriteFile(t.dir / "src/ZZZ/Z.TXT", "z");
         MakeExecutable(t.dir / "bin/d", "#!/bin/sh\nrm -rf \"$PWD\"\n");
       },
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    SetUp();
    if (c.prepare) c.prepare(*this);
    // A source of 4 GiB is not read into memory to compare it.
    const bool huge = std::string(c.reason).find("4 GiB") != std::string::npos;
    const std::string source_before = huge ? "" : Snapshot(dir / "src");
    const RunResult result = Run(c.env);
    const bool second = std::string(c.reason) == "work directory missing";
    const std::string name = second ? "ZZZ" : "GAMES";
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("Adding " + name + " failed: " + c.reason + "\n"), std::string::npos)
        << result.err;
    EXPECT_TRUE(result.err.ends_with("  " + name + ": " + c.reason + "\n")) << result.err;
    EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"), "");
    if (!c.other_file.empty()) {
      EXPECT_EQ(ReadFile(dir / ("area/" + c.other_file)), "another program\n");
    } else {
      EXPECT_FALSE(Exists(dir / ("area/" + name + ".ARJ")));
    }
    EXPECT_EQ(ReadFile(dir / "area/KEEP.TXT"), "an unrelated file of the area");
    if (!huge) {
      EXPECT_EQ(Snapshot(dir / "src"), source_before);
    }
    if (!second) {
      EXPECT_TRUE(Names(dir / "work").empty());
    }
    testing_support::RemoveAll(dir / "area");
    testing_support::RemoveAll(dir / "src");
    testing_support::RemoveAll(dir / "bin");
    testing_support::RemoveAll(dir / "work");
  }
}

// A file that grows past 4 GiB after the first look is caught on the copies, before ARJ runs:
// here a copy is made that large (sparse) as soon as it lands in the work directory, while COPY
// is still copying the subdirectory's other files.
// S17
TEST_F(ReasonTest, ACopyOf4GiBOrMoreIsNeverArchived) {
  for (int i = 0; i < 300; ++i) {
    WriteFile(dir / ("src/GAMES/F" + std::to_string(i) + ".DAT"), std::string(4000, 'f'));
  }
  const std::string ran = dir / "ARJ-RAN";
  MakeExecutable(dir / "bin/arj", "#!/bin/sh\ntouch " + ran + "\nexit 0\n");
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, (dir / "work").c_str(), IN_CLOSE_WRITE), 0);
  bool grown = false;
  std::thread grower([&] {
    alignas(struct inotify_event) char events[4096];
    const ssize_t got = read(watch, events, sizeof events);
    if (got <= 0) return;
    const auto* event = reinterpret_cast<const struct inotify_event*>(events);
    if (event->len > 0)
      grown =
          truncate((dir / ("work/" + std::string(event->name))).c_str(), (1ll << 32) + 100) == 0;
  });
  const RunResult result = Run();
  grower.join();
  close(watch);
  ASSERT_TRUE(grown) << "no copy was seen to land in the work directory";
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_TRUE(result.err.ends_with("  GAMES: a file is too large for ARJ (4 GiB or more)\n"))
      << result.err;
  EXPECT_FALSE(Exists(ran)) << "the archiver ran on a copy of 4 GiB";
  EXPECT_FALSE(Exists(dir / "area/GAMES.ARJ"));
  EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"), "");
  EXPECT_TRUE(Names(dir / "work").empty());
}

// A command line of more than 255 characters is never run: the subdirectory is not packed for
// that reason, not for whatever a cut line would do.
TEST_F(ReasonTest, ACommandLineTooLongIsNeverRun) {
  std::string deep = "src";
  for (int i = 0; i < 24; ++i) deep += "/ABCDEFGH";
  WriteFile(dir / (deep + "/GAMES/GAME.EXE"), "MZ");
  const RunResult result = RunKorvina({dir.path(), {dir / deep, dir / "area"}, {Path()}});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_TRUE(result.err.ends_with("  GAMES: command line too long\n")) << result.err;
  EXPECT_TRUE(Names(dir / "work").empty());
}

// The final list names every subdirectory that was not packed, after the last screen clear,
// and the exit code says that some were not.
TEST_F(ReasonTest, TheFinalListNamesEachSubdirectoryNotPacked) {
  MakeDirs(dir / "src/EMPTY");
  WriteFile(dir / "src/LEFT/ARJTEMP.$00", "left out");
  WriteFile(dir / "src/LEFT/KEPT.TXT", "stored");
  const RunResult result = Run();
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_TRUE(
      result.err.ends_with("\n Area is created with FILES.BBS; subdirectories not packed: 2\n"
                           "  EMPTY: nothing to pack\n"
                           "  LEFT: the archiver left files out\n"
                           " Archives this run added to the area: 1\n"
                           "  GAMES.ARJ\n"))
      << result.err;
  EXPECT_EQ(ArchivedNames(dir / "area/GAMES.ARJ"),
            (std::vector<std::string>{"GAME.EXE", "README.TXT"}));
  // Only the packed subdirectory is listed.
  EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"), "GAMES.ARJ    [00] " + kNoDiz);
}

// A subdirectory that is, or holds, the area or the work directory is neither listed nor
// packed, whatever it is called.
// S21
TEST_F(ReasonTest, SubdirectoriesHoldingTheAreaOrTheWorkDirectoryArePassedOver) {
  MakeDirs(dir / "src/OUT/AREA");
  MakeDirs(dir / "src/SCRATCH/WORK");
  WriteFile(dir / "src/OUT/OUT.TXT", "beside the area");
  WriteFile(dir / "src/SCRATCH/S.TXT", "beside the work directory");
  ASSERT_EQ(symlink((dir / "src/OUT").c_str(), (dir / "src/ALSO").c_str()), 0);
  WriteFile(dir / "KORVINA.INI", dir / "src/SCRATCH/WORK\r\n");
  const RunResult result = RunKorvina({dir.path(), {dir / "src", dir / "src/OUT/AREA"}, {Path()}});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.err.find("Passing over OUT: it holds the area directory\n"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("Passing over SCRATCH: it holds the work directory\n"),
            std::string::npos);
  EXPECT_TRUE(
      result.err.ends_with("subdirectories not packed: 3\n"
                           "  ALSO: passed over, it holds the area directory\n"
                           "  OUT: passed over, it holds the area directory\n"
                           "  SCRATCH: passed over, it holds the work directory\n"
                           " Archives this run added to the area: 1\n"
                           "  GAMES.ARJ\n"))
      << result.err;
  EXPECT_EQ(ReadFile(dir / "src/OUT/AREA/FILES.BBS"), "GAMES.ARJ    [00] " + kNoDiz);
  EXPECT_EQ(Names(dir / "src/OUT/AREA"), (std::vector<std::string>{"FILES.BBS", "GAMES.ARJ"}));
}

// An interpreter whose CD does nothing, and whose ARJ would pack the current directory: only
// the built-in interpreter can pack on this host, so the run stops before anything is written,
// ARJ never runs, and nothing of the start-up directory (KORVINA.INI among it) is moved into an
// archive.
// S28
TEST_F(ReasonTest, NothingRunsInADirectoryThatIsNotTheWorkDirectory) {
  const std::string ran = dir / "ARJ-RAN";
  MakeExecutable(dir / "bin/shell",
                 "#!/bin/sh\n"
                 "shift\n"
                 "case \"$1\" in\n"
                 "  ARJ) touch " +
                     ran +
                     "; shift; exec arj \"$@\" ;;\n"
                     "  *) exit 0 ;;\n"
                     "esac\n");
  const std::string before = Snapshot(dir.path() + "/src");
  const RunResult result = Run({Path(), "COMSPEC=" + dir / "bin/shell"});
  EXPECT_EQ(result.exit_code, 5) << result.err;
  EXPECT_TRUE(result.err.ends_with("COMSPEC names " + dir / "bin/shell" +
                                   ": only the built-in interpreter can pack on this host\n"))
      << result.err;
  EXPECT_FALSE(Exists(ran));
  EXPECT_EQ(ReadFile(dir / "KORVINA.INI"), dir / "work\r\n");
  EXPECT_EQ(Snapshot(dir.path() + "/src"), before);
}

// A link that appears in the work directory is removed by the clean-up, never followed: the
// directory it points to keeps its files.
// S3
TEST_F(ReasonTest, TheCleanUpNeverFollowsALinkOutOfTheWorkDirectory) {
  WriteFile(dir / "outside/PRECIOUS.TXT", "must stay");
  WriteFile(dir / "outside/DEEPER/ALSO.TXT", "must stay too");
  MakeExecutable(dir / "bin/d", "#!/bin/sh\nln -s " + dir / "outside" + " LINK\n");
  const std::string before = Snapshot(dir / "outside");
  const RunResult result = Run();
  EXPECT_TRUE(result.err.ends_with("  GAMES: the archiver left files out\n")) << result.err;
  EXPECT_EQ(Snapshot(dir / "outside"), before);
  EXPECT_TRUE(Names(dir / "work").empty());
}

// A work directory named through a link that is pointed elsewhere during the run: the run
// keeps using the directory it opened, and the link's new target keeps its files.
TEST_F(ReasonTest, AWorkDirectoryLinkPointedElsewhereKeepsItsNewTargetWhole) {
  WriteFile(dir / "other/PRECIOUS.TXT", "must stay");
  WriteFile(dir / "src/ZZZ/Z.TXT", "z");
  ASSERT_EQ(symlink((dir / "work").c_str(), (dir / "worklink").c_str()), 0);
  WriteFile(dir / "KORVINA.INI", dir / "worklink\r\n");
  MakeExecutable(dir / "bin/d", "#!/bin/sh\nln -sfn " + dir / "other" + " " + dir / "worklink\n");
  const std::string before = Snapshot(dir / "other");
  const RunResult result = Run();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(Snapshot(dir / "other"), before);
  EXPECT_EQ(ArchivedNames(dir / "area/ZZZ.ARJ"), (std::vector<std::string>{"Z.TXT"}));
  EXPECT_TRUE(Names(dir / "work").empty());
}

// Run as nobody: a file the run cannot read is not copied; a directory that the clean-up
// cannot empty stays, and the next subdirectory's check finds it.
TEST_F(ReasonTest, WhatTheRunMayNotTouchEndsInItsReason) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  chmod(dir.path().c_str(), 0755);
  // The work directory is the operator's own.
  ASSERT_EQ(chown((dir / "work").c_str(), testing_support::NobodyUid(), static_cast<gid_t>(-1)), 0);
  chmod((dir / "area").c_str(), 0777);
  chmod((dir / "area/FILES.BBS").c_str(), 0666);
  WriteFile(dir / "src/AAA/LOCKED.TXT", "unreadable");
  chmod((dir / "src/AAA/LOCKED.TXT").c_str(), 0);
  WriteFile(dir / "src/ZZZ/Z.TXT", "z");
  MakeExecutable(dir / "bin/d", "#!/bin/sh\nmkdir KEEP && touch KEEP/F && chmod 555 KEEP\n");
  chmod((dir / "bin/d").c_str(), 0755);
  const RunResult result =
      testing_support::RunKorvinaAsNobody(dir.path(), {dir / "src", dir / "area"}, {Path()});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_TRUE(
      result.err.ends_with("subdirectories not packed: 3\n"
                           "  AAA: LOCKED.TXT cannot be read: access denied\n"
                           "  GAMES: the archiver left files out\n"
                           "  ZZZ: work directory not empty\n"))
      << result.err;
  EXPECT_EQ(Names(dir / "work"), (std::vector<std::string>{"KEEP"}));
}

// A file that COPY could not copy into the work directory is named in the reason, by its DOS
// name and its host name, with the cause; the subdirectory is not packed. Run as nobody (for
// a file that nobody may read) under a file-size limit (ulimit -f) that GAMES' other files
// and their archive fit in.
TEST_F(ReasonTest, AFileNotCopiedIsNamedWithItsCause) {
  if (geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  chmod(dir.path().c_str(), 0755);
  ASSERT_EQ(chown((dir / "work").c_str(), testing_support::NobodyUid(), static_cast<gid_t>(-1)), 0);
  chmod((dir / "area").c_str(), 0777);
  chmod((dir / "area/FILES.BBS").c_str(), 0666);
  struct Case {
    std::string host_name;
    std::string contents;
    mode_t mode;
    std::string reason;
  };
  const Case cases[] = {
      {"Locked.dat", "locked", 0, "LOCKED.DAT (Locked.dat) cannot be read: access denied"},
      {"big.bin", std::string(8192, 'b'), 0644,
       "BIG.BIN (big.bin) is larger than the file-size limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    const std::string file = dir / ("src/GAMES/" + c.host_name);
    WriteFile(file, c.contents);
    chmod(file.c_str(), c.mode);
    const RunResult result = testing_support::RunCommand(
        dir.path(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--",
                     "prlimit", "--fsize=4096", "--", "env", Path(),
                     testing_support::KorvinaBinary(), dir / "src", dir / "area"});
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("Adding GAMES failed: " + c.reason + "\n"), std::string::npos)
        << result.err;
    EXPECT_TRUE(result.err.ends_with("subdirectories not packed: 1\n  GAMES: " + c.reason + "\n"))
        << result.err;
    EXPECT_FALSE(Exists(dir / "area/GAMES.ARJ"));
    EXPECT_TRUE(Names(dir / "work").empty());
    ASSERT_EQ(unlink(file.c_str()), 0);
  }
}

// Two runs that share one work directory, started together, each over its own subdirectories:
// they take turns, and every archive holds exactly its own subdirectory's files.
// S4
TEST_F(ReasonTest, TwoRunsSharingAWorkDirectoryTakeTurns) {
  const auto name_of = [](const std::string& run, int i) {
    return std::string(run == "one" ? "A" : "B") + std::to_string(i);
  };
  for (const std::string run : {"one", "two"}) {
    for (int i = 0; i < 4; ++i) {
      const std::string name = name_of(run, i);
      for (int f = 0; f < 3; ++f) {
        WriteFile(dir / (run + "/src/" + name + "/" + name + "F" + std::to_string(f) + ".TXT"),
                  std::string(20000, 'x'));
      }
    }
    MakeDirs(dir / (run + "/area"));
    WriteFile(dir / (run + "/KORVINA.INI"), dir / "work\r\n");
  }
  RunResult first, second;
  std::thread other([&] {
    first = RunKorvina({dir / "one", {"src", "area"}, {"PATH=/usr/bin:/bin"}});
  });
  second = RunKorvina({dir / "two", {"src", "area"}, {"PATH=/usr/bin:/bin"}});
  other.join();
  EXPECT_EQ(first.exit_code, 0) << first.err;
  EXPECT_EQ(second.exit_code, 0) << second.err;
  for (const std::string run : {"one", "two"}) {
    for (int i = 0; i < 4; ++i) {
      const std::string name = name_of(run, i);
      SCOPED_TRACE(name);
      EXPECT_EQ(ArchivedNames(dir / (run + "/area/" + name + ".ARJ")),
                (std::vector<std::string>{name + "F0.TXT", name + "F1.TXT", name + "F2.TXT"}));
    }
  }
  EXPECT_TRUE(Names(dir / "work").empty());
}

}  // namespace
