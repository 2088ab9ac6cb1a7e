// What the host starts a run with, as service managers and operators' shells start it: standard
// descriptors closed, a file-size limit, a limit of memory. The run packs what it can, says
// what it could not, and never ends by a signal or an abort.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Exists;
using testing_support::MakeDirs;
using testing_support::Names;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::RunKorvina;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kEntry = "GAMES.ARJ    [00] +Games\r\n";

// The end of a screen, for a failure message.
std::string Tail(const std::string& text) {
  return text.substr(text.size() > 300 ? text.size() - 300 : 0);
}

// Bytes that no archiver can make smaller, the same in every run.
std::string Incompressible(std::size_t size) {
  std::string bytes;
  unsigned state = 12345;
  for (std::size_t i = 0; i < size; ++i) {
    state = state * 1103515245u + 12345u;
    bytes += static_cast<char>(state >> 16);
  }
  return bytes;
}

class HostLimitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir / "src/GAMES/FILE_ID.DIZ", "Games\r\n");
    MakeDirs(dir / "area");
    MakeDirs(dir / "work");
    WriteFile(dir / "KORVINA.INI", dir / "work\r\n");
  }

  RunResult Run(std::vector<std::string> launcher, std::vector<std::string> env = {}) const {
    RunOptions options{dir.path(), {dir / "src", dir / "area"}, std::move(env)};
    options.launcher = std::move(launcher);
    return RunKorvina(options);
  }

  std::string Listing() const {
    return Exists(dir / "area/FILES.BBS") ? ReadFile(dir / "area/FILES.BBS") : "";
  }

  // No copy under its temporary name is left where COPY writes.
  void ExpectNoTemporaryCopies() const {
    for (const char* place : {"area", "work"}) {
      for (const std::string& name : Names(dir / place)) {
        EXPECT_EQ(name.rfind(".korvina-copy-", 0), std::string::npos) << name << " in " << place;
      }
    }
  }

  TempDir dir;
};

// Started with a standard descriptor closed, the run and the archiver take none of the three
// numbers for a file: the archive holds no screen text, the listing holds no screen text.
TEST_F(HostLimitsTest, ClosedStandardDescriptorsTakeNoFileOfTheRun) {
  WriteFile(dir / "src/GAMES/raiders.exe", Incompressible(3000));
  for (const char* closed : {">&-", "<&-", "2>&-", "<&- >&- 2>&-"}) {
    SCOPED_TRACE(closed);
    testing_support::RemoveAll(dir / "area");
    MakeDirs(dir / "area");
    const RunResult result = Run({"sh", "-c", std::string("exec \"$0\" \"$@\" ") + closed});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    const RunResult tested = RunCommand(dir / "area", {"arj", "t", "GAMES.ARJ"});
    EXPECT_EQ(tested.exit_code, 0) << tested.out;
    EXPECT_EQ(testing_support::ArchivedNames(dir / "area/GAMES.ARJ"),
              (std::vector<std::string>{"FILE_ID.DIZ", "RAIDERS.EXE"}));
    EXPECT_EQ(Listing(), kEntry);
  }
}

// The archiver, too, finds each descriptor that the run was started without open on the null
// device, never closed and never a file of the run's.
TEST_F(HostLimitsTest, ClosedStandardDescriptorsReachTheArchiverAsTheNullDevice) {
  WriteFile(dir / "src/GAMES/raiders.exe", "raiders");
  // The shell's own descriptors as it started, looked at before any redirection of its own.
  testing_support::MakeExecutable(dir / "bin/arj",
                                  "#!/bin/sh\nfds=\"$(for fd in 0 1 2; do readlink /proc/$$/fd/$fd "
                                  "|| echo closed; done)\"\necho \"$fds\" > '" +
                                      dir / "child.fds" + "'\n");
  struct Case {
    const char* closed;
    int descriptor;
  };
  for (const Case& c : {Case{"<&-", 0}, Case{">&-", 1}, Case{"2>&-", 2}}) {
    SCOPED_TRACE(c.closed);
    testing_support::RemoveAll(dir / "child.fds");
    Run({"sh", "-c", std::string("exec \"$0\" \"$@\" ") + c.closed},
        {"PATH=" + dir / "bin" + ":/usr/bin:/bin"});
    ASSERT_TRUE(Exists(dir / "child.fds"));
    std::vector<std::string> seen;
    std::istringstream lines(ReadFile(dir / "child.fds"));
    for (std::string line; std::getline(lines, line);) seen.push_back(line);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[static_cast<std::size_t>(c.descriptor)], "/dev/null");
  }
}

// Where /dev/null is no null device (a file mounted over it), the run writes nothing there: it
// ends at once with 2, before it has touched anything.
TEST_F(HostLimitsTest, ANullDeviceThatIsNoneTakesNoDescriptor) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: mounting over /dev/null needs root";
  WriteFile(dir / "src/GAMES/raiders.exe", "raiders");
  WriteFile(dir / "not-null", "kept\n");
  const std::string mount = "mount --bind '" + dir / "not-null" + "' /dev/null";
  if (RunCommand(dir.path(), {"unshare", "-m", "sh", "-c", mount}).exit_code != 0) {
    GTEST_SKIP() << "skipped: no mount namespace of its own here";
  }
  const RunResult result = Run({"unshare", "-m", "sh", "-c", mount + " && exec \"$0\" \"$@\" >&-"});
  EXPECT_EQ(result.exit_code, 2) << result.err;
  EXPECT_EQ(ReadFile(dir / "not-null"), "kept\n");
  EXPECT_TRUE(Names(dir / "area").empty());
}

// A file-size limit (ulimit -f) is a full disk for the run: the listing that cannot grow stops
// the run with its words and 101, a copy that does not fit leaves its subdirectory unpacked
// with the file named,
// and an archiver that meets the limit ends as the limit ends any program that keeps it.
// Nothing is left half-written.
TEST_F(HostLimitsTest, AFileSizeLimitIsAFullDisk) {
  constexpr std::size_t kLimit = 1024;
  const std::string earlier = "EARLIER.ARJ  [00] +" + std::string(1000 - 21, 'e') + "\r\n";
  struct Case {
    const char* what;
    std::string listing_before;
    std::size_t file_size;
    int exit_code;
    std::string screen;  // what the screen says
  };
  const Case cases[] = {
      {"the listing cannot take the entry", earlier, 100, 101, ": disk full\n"},
      {"a copy does not fit", "", 2 * kLimit, 1,
       "Adding GAMES failed: RAIDERS.EXE (raiders.exe) is larger than the file-size limit\n"},
      {"the archive does not fit", "", kLimit - 100, 1,
       "Adding GAMES failed: ARJ was killed by SIGXFSZ\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::RemoveAll(dir / "area");
    MakeDirs(dir / "area");
    if (!c.listing_before.empty()) WriteFile(dir / "area/FILES.BBS", c.listing_before);
    WriteFile(dir / "src/GAMES/raiders.exe", Incompressible(c.file_size));
    const RunResult result = Run({"prlimit", "--fsize=" + std::to_string(kLimit), "--"});
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    EXPECT_NE(result.err.find(c.screen), std::string::npos) << result.err;
    if (c.exit_code == 101) {
      EXPECT_NE(result.err.find("FILES.BBS: disk full\n"), std::string::npos) << result.err;
      EXPECT_NE(result.out.find("Runtime error 101 at "), std::string::npos) << result.out;
    }
    const std::string listing = Listing();
    EXPECT_TRUE(listing == c.listing_before || listing == c.listing_before + kEntry) << listing;
    EXPECT_TRUE(Names(dir / "work").empty()) << "the work directory was not emptied";
    ExpectNoTemporaryCopies();
  }
}

// A limit of open files (ulimit -n) is said as what it is, wherever the run meets it: the
// failure stop 4 with "too many open files", never a path or file that is not found, and
// nothing is written. The limits tried rise from the least under which the program gets to
// run at all until the run ends as ever, so each place that opens one more file is met: the
// work directory, the listing (created or opened), the subdirectory's files on their way into
// the work directory. The run starts with the three standard descriptors, or with one more
// (as a service manager may pass one on), which moves the host's own opens of the program's
// start against the run's.
TEST_F(HostLimitsTest, ALimitOfOpenFilesIsStop4WhereverItIsMet) {
  // The sanitizers' runtime needs descriptors of its own to look at memory, and reports an
  // error of the program's where it finds none.
  if (KORVINA_SANITIZED) GTEST_SKIP() << "skipped: a sanitized build needs descriptors of its own";
  WriteFile(dir / "src/GAMES/raiders.exe", "raiders");
  const std::string listing = testing_support::WholeDosPath(dir / "area/FILES.BBS");
  struct Case {
    std::string listing_before;
    const char* held;  // what the shell before the run opens
  };
  const Case cases[] = {
      {"", ""},
      {"", "exec 3</dev/null; "},
      {"EARLIER.ARJ  [00] +Earlier\r\n", ""},
      {"EARLIER.ARJ  [00] +Earlier\r\n", "exec 3</dev/null; "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.listing_before.empty() ? "no listing yet" : "a listing") +
                 (*c.held != '\0' ? ", a descriptor more" : ""));
    std::vector<std::string> stops;  // the line of each stop, from the least limit up
    for (int limit = 3;; ++limit) {
      ASSERT_LT(limit, 64) << "no limit let the run end as ever";
      SCOPED_TRACE("ulimit -n " + std::to_string(limit));
      testing_support::RemoveAll(dir / "area");
      MakeDirs(dir / "area");
      if (!c.listing_before.empty()) WriteFile(dir / "area/FILES.BBS", c.listing_before);
      // Whatever the test's own process passes on is closed first.
      const RunResult result =
          Run({"sh", "-c",
               std::string("exec 3<&- 4<&- 5<&- 6<&- 7<&- 8<&- 9<&-; ") + c.held +
                   "exec prlimit --nofile=" + std::to_string(limit) + " -- \"$0\" \"$@\""});
      // Too few for the host to load the program: nothing of it ran.
      if (result.err.find("error while loading shared libraries") != std::string::npos) continue;
      if (result.exit_code == 0) {
        EXPECT_EQ(Listing(), c.listing_before + kEntry);
        break;
      }
      EXPECT_EQ(result.exit_code, 4) << result.err;
      EXPECT_NE(result.out.find("Runtime error 004 at "), std::string::npos) << result.out;
      EXPECT_EQ(result.err.find("not found"), std::string::npos) << result.err;
      const std::size_t said = result.err.find(": too many open files\n");
      ASSERT_NE(said, std::string::npos) << result.err;
      const std::size_t line = result.err.rfind('\n', said) + 1;
      stops.push_back(result.err.substr(line, said - line));
      EXPECT_EQ(Listing(), c.listing_before);
      EXPECT_FALSE(Exists(dir / "area/GAMES.ARJ"));
      EXPECT_TRUE(Names(dir / "work").empty());
      ExpectNoTemporaryCopies();
    }
    // A listing that is there may not be seen for the limit either: then it is to be created.
    const std::string listing_stop = listing + " (in " + dir / "area" + ", the second parameter)";
    const auto at_listing = [&](const std::string& stop) {
      return stop == "Cannot create " + listing_stop ||
             (!c.listing_before.empty() && stop == "Cannot open " + listing_stop);
    };
    std::string met;
    for (const std::string& stop : stops) met += stop + "\n";
    EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), at_listing))
        << "the limit was not met at the listing; it was met at:\n"
        << met;
    const auto copying = [](const std::string& stop) {
      return stop.starts_with("Adding GAMES failed: FILE_ID.DIZ cannot be copied ") ||
             stop.starts_with("Adding GAMES failed: RAIDERS.EXE (raiders.exe) cannot be ");
    };
    EXPECT_TRUE(std::any_of(stops.begin(), stops.end(), copying))
        << "the limit was not met while the files were copied; it was met at:\n"
        << met;
  }
}

// Under a limit of memory (ulimit -v) the run either ends as ever, or, where an allocation
// finds no room, stops with its words and 203; never by an abort. The limits tried rise from
// the least under which the program gets to run at all, until the run ends as ever.
TEST_F(HostLimitsTest, RunningOutOfMemoryIsStop203) {
  if (KORVINA_SANITIZED) GTEST_SKIP() << "skipped: a sanitized build reserves more than any limit";
  for (int i = 0; i < 3000; ++i) MakeDirs(dir / ("src/D" + std::to_string(i)));
  const auto run_under = [&](std::size_t kib) {
    return Run({"prlimit", "--as=" + std::to_string(kib * 1024), "--"});
  };
  const auto reached_the_program = [](const RunResult& result) {
    return result.err.find("Create Area from subdirectories") != std::string::npos ||
           result.err.find("Out of memory") != std::string::npos;
  };
  // The least limit found under which the program runs: doubled, then halved down to 64 KiB.
  std::size_t high = 1024;
  while (high < 1024 * 1024 && !reached_the_program(run_under(high))) high *= 2;
  std::size_t low = high / 2;
  while (high - low > 64) {
    const std::size_t middle = (low + high) / 2;
    (reached_the_program(run_under(middle)) ? high : low) = middle;
  }

  int stops = 0;
  bool ended_as_ever = false;
  for (std::size_t kib = low > 512 ? low - 512 : 0; kib < high + 64 * 1024 && !ended_as_ever;
       kib += 32) {
    SCOPED_TRACE("limit " + std::to_string(kib) + " KiB");
    const RunResult result = run_under(kib);
    ASSERT_EQ(result.signal, 0) << Tail(result.err);
    if (result.exit_code == 203) {
      ++stops;
      EXPECT_TRUE(result.err.ends_with("Out of memory\n")) << Tail(result.err);
      EXPECT_TRUE(result.out.ends_with("Runtime error 203 at FFFF:0000.\n")) << result.out;
    } else if (reached_the_program(result)) {
      ASSERT_EQ(result.exit_code, 1) << Tail(result.err);
      ended_as_ever = true;
    } else {
      // The system could not load the program: no code of the run ran.
      EXPECT_EQ(result.exit_code, 127) << result.err;
    }
  }
  EXPECT_TRUE(ended_as_ever);
  EXPECT_GT(stops, 0) << "no limit met an allocation of the run";
}

}  // namespace
