// A lock that another program holds on the work directory or the listing: the run says that it
// waits, goes on once the lock is released, and a break ends the wait as it ends the run. The
// test waits for what it can see (the holder's lock in /proc/locks, the run's screen line),
// never for a time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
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
using testing_support::LiveRun;
using testing_support::LockHolder;
using testing_support::MakeDirs;
using testing_support::Names;
using testing_support::NoteArea;
using testing_support::ReadFile;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WholeDosPath;
using testing_support::WriteFile;

const std::string kEarlier = "EARLIER.ARJ  [00] +an earlier batch\r\n";

// Two uploads, an earlier entry in the listing, and an empty work directory named in
// KORVINA.INI.
void MakeTree(const TempDir& dir) {
  WriteFile(dir / "src/ALPHA/FILE_ID.DIZ", "Alpha\r\n");
  WriteFile(dir / "src/ALPHA/A.TXT", "alpha");
  WriteFile(dir / "src/BRAVO/B.TXT", "bravo");
  WriteFile(dir / "area/FILES.BBS", kEarlier);
  MakeDirs(dir / "work");
  WriteFile(dir / "KORVINA.INI", dir / "work\r\n");
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// "process 1234 (lockholder) holds it" for a holder the host names, else "another program".
std::string HeldBy(const LockHolder& holder, bool named) {
  if (!named) return "another program holds it";
  return "process " + std::to_string(holder.pid()) + " (" + LockHolder::kProgram + ") holds it";
}

// The wait for a lock of another program's: said once with the DOS name, the host path and the
// holder; the run goes on once it is released, a break ends it, and without a terminal on
// standard input (the run's is /dev/null) its limit ends it as a failure stop, the archive
// without its entry removed again. While the listing is held, it is never appended to.
// S33: the record-lock rows.
TEST(LockWaitTest, AWaitForAnotherProgramsLockIsSaidAndEnds) {
  enum class End { kReleased, kSigterm, kLimit };
  struct Case {
    const char* what;
    bool listing;  // else the work directory
    LockHolder::Kind kind;
    bool named;  // the host names the holder's process
    End end;
  };
  constexpr auto kFlock = LockHolder::Kind::kFlockExclusive;
  constexpr auto kPosix = LockHolder::Kind::kPosixRead;
  constexpr auto kOfd = LockHolder::Kind::kOfdRead;
  const Case cases[] = {
      {"flock on the work directory, released", false, kFlock, true, End::kReleased},
      {"flock on the work directory, SIGTERM", false, kFlock, true, End::kSigterm},
      {"flock on the work directory, the limit", false, kFlock, true, End::kLimit},
      {"flock on the listing, released", true, kFlock, true, End::kReleased},
      {"flock on the listing, SIGTERM", true, kFlock, true, End::kSigterm},
      {"flock on the listing, the limit", true, kFlock, true, End::kLimit},
      {"read lock on the listing, released", true, kPosix, true, End::kReleased},
      {"read lock on the listing, SIGTERM", true, kPosix, true, End::kSigterm},
      {"OFD read lock on the listing, released", true, kOfd, false, End::kReleased},
      {"OFD read lock on the listing, SIGTERM", true, kOfd, false, End::kSigterm},
      {"OFD read lock on the listing, the limit", true, kOfd, false, End::kLimit},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeTree(dir);
    // Another run holds the work directory through its lock's directory there.
    const std::string waited_for = c.listing ? dir / "area/FILES.BBS" : dir / "work";
    const std::string locked = c.listing ? waited_for : dir / "work/.korvina-lock";
    if (!c.listing) {
      ASSERT_EQ(mkdir(locked.c_str(), 0700), 0);
    }
    const AreaBefore before = NoteArea(dir / "area");

    LockHolder holder(locked, c.kind);
    ASSERT_TRUE(holder.held());
    ASSERT_FALSE(testing_support::LocksOn(locked).empty());
    std::vector<std::string> env = {std::string("PATH=") + std::getenv("PATH")};
    if (c.end == End::kLimit) env.emplace_back("KORVINA_TEST_LOCK_WAIT_SECONDS=1");
    LiveRun run(dir.path(), {dir / "src", dir / "area"}, env);
    const std::string named = WholeDosPath(waited_for) + " (" + waited_for + ")";
    const std::string waiting = "Waiting for " + named + ": " + HeldBy(holder, c.named) + "\n";
    ASSERT_TRUE(run.WaitForScreen(waiting)) << run.Finish().err;
    // Waiting for the work directory at the start, nothing has been packed yet; waiting for
    // the listing, ALPHA's archive is in the area and the listing as it was.
    if (!c.listing) {
      EXPECT_EQ(Names(dir / "area"), (std::vector<std::string>{"FILES.BBS"}));
    } else {
      EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"), kEarlier);
    }
    if (c.end == End::kSigterm) run.Signal(SIGTERM);
    if (c.end == End::kReleased) holder.Release();
    const RunResult result = run.Finish(30'000);
    EXPECT_EQ(Count(result.err, waiting), 1u) << result.err;
    if (c.end == End::kReleased) {
      EXPECT_EQ(result.exit_code, 0) << result.err;
      EXPECT_EQ(ExpectWholeSubdirectories(before, dir / "area"),
                (std::vector<std::string>{"ALPHA.ARJ", "BRAVO.ARJ"}));
    } else {
      EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"), kEarlier);
      EXPECT_TRUE(ExpectWholeSubdirectories(before, dir / "area").empty());
    }
    if (c.end == End::kSigterm) {
      EXPECT_EQ(result.exit_code, 255) << result.err;
      EXPECT_TRUE(result.err.ends_with("^C\n")) << result.err;
    }
    if (c.end == End::kLimit) {
      EXPECT_EQ(result.exit_code, 33) << result.err;
      const std::string failed = (c.listing ? "Cannot open " : "Cannot lock ") +
                                 WholeDosPath(waited_for) + ": lock violation\n";
      EXPECT_TRUE(result.err.ends_with(
          "Stopped waiting for " + named +
          " after 1 second without a terminal: " + HeldBy(holder, c.named) + "\n" + failed))
          << result.err;
      EXPECT_NE(result.out.find("Runtime error 033 at "), std::string::npos) << result.out;
    }
    // What the other run holds stays; what this run made is gone.
    std::vector<std::string> left = Names(dir / "work");
    if (!c.listing && c.end != End::kReleased) {
      EXPECT_EQ(left, std::vector<std::string>{".korvina-lock"});
    } else {
      EXPECT_TRUE(left.empty());
    }
  }
}

// A user who may only read the work directory (mode 0755) takes a lock on it, or on a lock's
// directory there that was left open to others: no run waits for them. Runs lock the work
// directory through a directory of the operator's that only the operator may open.
// S4: the lock's directory is one that only the operator can open.
TEST(LockWaitTest, AUserWhoMayOnlyReadTheWorkDirectoryStallsNoRun) {
  if (geteuid() != 0) GTEST_SKIP() << "a holder of another user's needs root";
  struct Case {
    const char* what;
    const char* locked;  // below the work directory
    LockHolder::Kind kind;
  };
  const Case cases[] = {
      {"an exclusive flock on the work directory", "", LockHolder::Kind::kFlockExclusive},
      {"a shared flock on the work directory", "", LockHolder::Kind::kFlockShared},
      {"an exclusive flock on a lock's directory of mode 0755", "/.korvina-lock",
       LockHolder::Kind::kFlockExclusive},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeTree(dir);
    ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // the way to it open to every user
    const std::string locked = dir / "work" + c.locked;
    if (*c.locked != '\0') {
      ASSERT_EQ(mkdir(locked.c_str(), 0755), 0);
    }
    const AreaBefore before = NoteArea(dir / "area");
    LockHolder holder(locked, c.kind, false, true);
    ASSERT_TRUE(holder.held());
    const RunResult result = testing_support::RunKorvinaWithin(
        dir.path(), {dir / "src", dir / "area"},
        {std::string("PATH=") + std::getenv("PATH"), "KORVINA_TEST_LOCK_WAIT_SECONDS=3"});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(Count(result.err, "Waiting for "), 0u) << result.err;
    EXPECT_EQ(ExpectWholeSubdirectories(before, dir / "area"),
              (std::vector<std::string>{"ALPHA.ARJ", "BRAVO.ARJ"}));
    EXPECT_TRUE(Names(dir / "work").empty());
  }
}

// A lock that a reader holds on the listing (a shared one of another user's or of a holder the
// host does not name, or any lock of a user who may not write the listing) is waited for only a
// while, then the entries are written; the lock of the run's own user or of one who may write
// it is waited for until the wait's limit. The while and the limit are shortened for the test.
// S33
TEST(LockWaitTest, AReadersLockOnTheListingIsWaitedForOnlyAWhile) {
  if (geteuid() != 0) GTEST_SKIP() << "a holder of another user's needs root";
  struct Case {
    const char* what;
    LockHolder::Kind kind;
    bool as_nobody;
    bool named;
    bool readers;  // else the wait's limit ends the run
  };
  constexpr auto kFlock = LockHolder::Kind::kFlockExclusive;
  constexpr auto kShared = LockHolder::Kind::kFlockShared;
  constexpr auto kPosix = LockHolder::Kind::kPosixRead;
  constexpr auto kOfd = LockHolder::Kind::kOfdRead;
  const Case cases[] = {
      {"another user's read lock", kPosix, true, true, true},
      {"another user's shared flock", kShared, true, true, true},
      {"an exclusive flock of a user who may not write it", kFlock, true, true, true},
      {"another user's OFD read lock", kOfd, true, false, true},
      {"an OFD read lock of the run's own user", kOfd, false, false, true},
      {"a read lock of the run's own user", kPosix, false, true, false},
      {"a shared flock of the run's own user", kShared, false, true, false},
      {"an exclusive flock of the run's own user", kFlock, false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeTree(dir);
    const std::string listing = dir / "area/FILES.BBS";
    const AreaBefore before = NoteArea(dir / "area");
    LockHolder holder(listing, c.kind, c.as_nobody);
    ASSERT_TRUE(holder.held());
    LiveRun run(dir.path(), {dir / "src", dir / "area"},
                {std::string("PATH=") + std::getenv("PATH"), "KORVINA_TEST_READER_WAIT_SECONDS=1",
                 "KORVINA_TEST_LOCK_WAIT_SECONDS=3"});
    const RunResult result = run.Finish(30'000);
    const std::string named = WholeDosPath(listing) + " (" + listing + ")";
    const std::string held_by = HeldBy(holder, c.named);
    // Each entry waits on its own: two when readers are passed, one when the limit ends it.
    const std::size_t waits = c.readers ? 2 : 1;
    EXPECT_EQ(Count(result.err, "Waiting for " + named + ": " + held_by + "\n"), waits)
        << result.err;
    const std::string past = "Writing to " + named + " after 1 second: only a reader's lock is " +
                             "left, " + held_by + "\n";
    if (c.readers) {
      EXPECT_EQ(result.exit_code, 0) << result.err;
      EXPECT_EQ(Count(result.err, past), waits) << result.err;
      EXPECT_EQ(ExpectWholeSubdirectories(before, dir / "area"),
                (std::vector<std::string>{"ALPHA.ARJ", "BRAVO.ARJ"}));
    } else {
      EXPECT_EQ(result.exit_code, 33) << result.err;
      EXPECT_EQ(Count(result.err, "Writing to "), 0u) << result.err;
      EXPECT_EQ(ReadFile(listing), kEarlier);
      EXPECT_TRUE(ExpectWholeSubdirectories(before, dir / "area").empty());
    }
  }
}

}  // namespace

// An editor saves the listing as a new file while the run waits for the old one's lock: the
// entry goes into the listing that is at its path when the lock is given, after the edit.
TEST(LockWaitTest, AListingSavedAnewDuringTheWaitGetsTheEntry) {
  TempDir dir;
  MakeTree(dir);
  const AreaBefore before = NoteArea(dir / "area");
  const std::string listing = dir / "area/FILES.BBS";

  LockHolder holder(listing, LockHolder::Kind::kOfdRead);
  ASSERT_TRUE(holder.held());
  LiveRun run(dir.path(), {dir / "src", dir / "area"});
  ASSERT_TRUE(run.WaitForScreen("Waiting for " + WholeDosPath(listing) + " (" + listing +
                                "): another program holds it\n"))
      << run.Finish().err;
  const std::string edited = "edited by the sysop\r\n";
  WriteFile(listing + ".new", kEarlier + edited);
  ASSERT_EQ(std::rename((listing + ".new").c_str(), listing.c_str()), 0);
  holder.Release();
  const RunResult result = run.Finish(30'000);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ReadFile(listing), kEarlier + edited + "ALPHA.ARJ    [00] +Alpha\r\n" +
                                   "BRAVO.ARJ    [00] " + testing_support::kNoDescription);
  EXPECT_EQ(ExpectWholeSubdirectories(before, dir / "area", {edited}),
            (std::vector<std::string>{"ALPHA.ARJ", "BRAVO.ARJ"}));
}
