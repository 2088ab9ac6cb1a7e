// What an upload gives is read only from plain files, and no further than the survey before the
// commands saw: an uploader's link to their own terminal never stalls the run, a /proc file that
// says it is empty is never read without end, and a file that grows or shrinks while it is
// copied fails its subdirectory. After every run the area has changed only by whole
// subdirectories (support/area_check.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/area_check.h"
#include "support/expected.h"
#include "support/live_run.h"
#include "support/run_program.h"
#include "support/site.h"
#include "support/temp_dir.h"

namespace {

using testing_support::AreaBefore;
using testing_support::Exists;
using testing_support::ExpectWholeSubdirectories;
using testing_support::MakeDirs;
using testing_support::Names;
using testing_support::NoteArea;
using testing_support::ReadFile;
using testing_support::RunKorvina;
using testing_support::RunKorvinaWithin;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

// A limit that only keeps a stalled run from stalling the suite: the proof is that it ended.
constexpr int kStalledMs = 15'000;

// The shared site, whose runs end within the limit above.
struct Site : testing_support::Site {
  RunResult Run() const {
    return RunKorvinaWithin(dir.path(), {Source(), Area()}, {}, false, kStalledMs);
  }
};

// A process of the test's own that exchanges two entries as fast as it can, until the test ends.
class Exchanger {
 public:
  Exchanger(const std::string& a, const std::string& b) {
    pid_ = fork();
    if (pid_ == 0) {
      for (;;) syscall(SYS_renameat2, AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE);
    }
  }
  ~Exchanger() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  Exchanger(const Exchanger&) = delete;
  Exchanger& operator=(const Exchanger&) = delete;

 private:
  pid_t pid_ = -1;
};

// A pseudo-terminal of the test's own, its other side held open and never written: a read of
// it waits for ever.
class Terminal {
 public:
  Terminal() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ >= 0 && grantpt(master_) == 0 && unlockpt(master_) == 0) {
      const char* name = ptsname(master_);
      if (name != nullptr) path_ = name;
    }
  }
  ~Terminal() {
    if (master_ >= 0) close(master_);
  }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;
  const std::string& path() const { return path_; }

 private:
  int master_ = -1;
  std::string path_;
};

int Count(const std::string& text, const std::string& what) {
  int count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

// An uploader swaps a plain FILE_ID.DIZ with a link to their own terminal, as fast as they can,
// while the run describes and copies it: every run ends by itself, the listing takes no byte of
// the terminal, and the subdirectory is packed without it or fails; never read from it.
TEST(BoundedReadTest, AFileIdDizSwappedForALinkToATerminalNeverStallsTheRun) {
  const Terminal terminal;
  ASSERT_FALSE(terminal.path().empty());
  Site site;
  // Several uploads, each swapped by a process of its own, meet the moment more often.
  constexpr int kUploads = 4;
  std::vector<std::unique_ptr<Exchanger>> exchangers;
  for (int i = 0; i < kUploads; ++i) {
    const std::string upload = site.Source() + "/UPLOAD" + std::to_string(i);
    WriteFile(upload + "/FILE_ID.DIZ", "A plain description\r\n");
    WriteFile(upload + "/DATA.BIN", "data");
    const std::string swap = site.dir / ("swap" + std::to_string(i));
    ASSERT_EQ(symlink(terminal.path().c_str(), swap.c_str()), 0);
    exchangers.push_back(std::make_unique<Exchanger>(upload + "/FILE_ID.DIZ", swap));
  }

  int described = 0, without = 0, failed = 0;
  const char* given = std::getenv("KORVINA_RACE_RUNS");
  const int runs = given != nullptr ? std::atoi(given) : 60;
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string area = site.dir / ("area" + std::to_string(run));
    MakeDirs(area);
    const AreaBefore before = NoteArea(area);
    const RunResult result =
        RunKorvinaWithin(site.dir.path(), {site.Source(), area}, {}, false, kStalledMs);
    ASSERT_TRUE(result.exit_code == 0 || result.exit_code == 1) << result.err;
    const std::string listing = Exists(area + "/FILES.BBS") ? ReadFile(area + "/FILES.BBS") : "";
    // Each entry has the plain description or none.
    std::string rest = listing;
    for (int i = 0; i < kUploads; ++i) {
      const std::string name = "UPLOAD" + std::to_string(i);
      for (const std::string& entry : {testing_support::EntryOf(name, "A plain description"),
                                       testing_support::EntryOf(name)}) {
        if (const std::size_t at = rest.find(entry); at != std::string::npos) {
          rest.erase(at, entry.size());
        }
      }
    }
    EXPECT_EQ(rest, "") << listing;
    ExpectWholeSubdirectories(before, area);
    EXPECT_TRUE(Names(site.Work()).empty());
    described += Count(result.err, "DiZ found..");
    without += Count(result.err, "no diz");
    failed += Count(result.err, " failed: ");
  }
  std::printf("%d runs: described %d, without a description %d, failed %d\n", runs, described,
              without, failed);
}

// When the area is the source, an entry under an archive's name is an upload's too: a link
// there to a terminal is no archive, and is never read (the run would stall at its first read).
// S34
TEST(BoundedReadTest, AnEntryUnderTheArchivesNameThatLeadsToATerminalIsNeverRead) {
  const Terminal terminal;
  ASSERT_FALSE(terminal.path().empty());
  Site site;
  WriteFile(site.Source() + "/GAME/DATA.BIN", "data");
  WriteFile(site.Source() + "/WHOLE/DATA.BIN", "whole");
  ASSERT_EQ(symlink(terminal.path().c_str(), (site.Source() + "/GAME.ARJ").c_str()), 0);
  const RunResult result =
      RunKorvinaWithin(site.dir.path(), {site.Source()}, {}, false, kStalledMs);
  EXPECT_EQ(result.signal, 0) << result.err;
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.err.find("Adding GAME failed: GAME.ARJ is in the area but is no whole ARJ "
                            "archive\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(ReadFile(site.Source() + "/FILES.BBS"), testing_support::EntryOf("WHOLE"));
  EXPECT_TRUE(Names(site.Work()).empty());
}

// Whether the process that `pidfd` holds is waiting in a read(2) now, as /proc tells.
bool InRead(pid_t pid) {
  std::ifstream syscall_file("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  return static_cast<bool>(syscall_file >> number) && number == SYS_read;
}

// A read that waits on a device (the operator's KORVINA.INI a link to a terminal that never
// speaks) ends on a break: SIGTERM, sent once the run is seen waiting in the read, ends the run
// by itself.
TEST(BoundedReadTest, ABreakEndsAReadThatWaits) {
  const Terminal terminal;
  ASSERT_FALSE(terminal.path().empty());
  Site site;
  ASSERT_EQ(unlink((site.dir / "KORVINA.INI").c_str()), 0);
  ASSERT_EQ(symlink(terminal.path().c_str(), (site.dir / "KORVINA.INI").c_str()), 0);
  std::atomic<bool> reached = false, killed = false;
  std::thread watcher;
  RunOptions options;
  options.cwd = site.dir.path();
  options.args = {site.Source(), site.Area()};
  options.on_started = [&](int pid) {
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    watcher = std::thread([&reached, &killed, pid, pidfd] {
      using Clock = std::chrono::steady_clock;
      const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(kStalledMs);
      while (!reached && Clock::now() < limit) {
        if (InRead(pid)) reached = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
      if (reached) syscall(SYS_pidfd_send_signal, pidfd, SIGTERM, nullptr, 0);
      // A run that a break does not end is ended here, so that the test fails instead of
      // stalling; waiting for its end through poll on the pidfd.
      pollfd ended = {pidfd, POLLIN, 0};
      if (poll(&ended, 1, kStalledMs) == 0) {
        killed = true;
        syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0);
      }
      close(pidfd);
    });
  };
  const RunResult result = RunKorvina(options);
  watcher.join();
  EXPECT_TRUE(reached) << result.err;
  EXPECT_FALSE(killed) << result.err;
  EXPECT_EQ(result.signal, 0) << result.err;
  EXPECT_NE(result.exit_code, 0) << result.err;
  EXPECT_TRUE(Names(site.Work()).empty());
}

// A process of the test's own that does `action` once the file at `path` is first read, which
// only the copy of it does: the survey and the checks before the commands only look at it.
class OnFirstRead {
 public:
  OnFirstRead(const std::string& path, std::function<void()> action) {
    fd_ = inotify_init1(IN_CLOEXEC);
    if (fd_ < 0 || inotify_add_watch(fd_, path.c_str(), IN_ACCESS) < 0) return;
    thread_ = std::thread([this, action = std::move(action)] {
      pollfd ready = {fd_, POLLIN, 0};
      if (poll(&ready, 1, kStalledMs) != 1) return;
      action();
      done_ = true;
    });
  }
  ~OnFirstRead() {
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }
  OnFirstRead(const OnFirstRead&) = delete;
  OnFirstRead& operator=(const OnFirstRead&) = delete;
  // Waits for the action; whether it was done.
  bool Done() {
    if (thread_.joinable()) thread_.join();
    return done_;
  }

 private:
  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> done_ = false;
};

void Append(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  if (fd < 0) return;
  if (write(fd, bytes.data(), bytes.size()) < 0) perror("append");
  close(fd);
}

constexpr std::size_t kLarge = 32 << 20;  // copied in many reads

struct ChangeCase {
  const char* what;
  const char* watched;  // the file whose first read is the moment
  void (*change)(const std::string& upload);
};

// An upload's file that is not the one the survey saw when its copy opens it, or that changes
// while it is copied, fails the subdirectory in words; nothing of it is published, and the next
// subdirectory is packed.
// S32
TEST(BoundedReadTest, AFileThatChangesSinceTheSurveyOrWhileCopiedFailsItsSubdirectory) {
  const ChangeCase cases[] = {
      {"grows while copied", "ZZZ.BIN",
       [](const std::string& up) { Append(up + "/ZZZ.BIN", "+"); }},
      {"shrinks while copied", "ZZZ.BIN",
       [](const std::string& up) { ASSERT_EQ(truncate((up + "/ZZZ.BIN").c_str(), 1000), 0); }},
      {"is written while copied, keeping its size", "ZZZ.BIN",
       [](const std::string& up) {
         const int fd = open((up + "/ZZZ.BIN").c_str(), O_WRONLY | O_CLOEXEC);
         ASSERT_GE(fd, 0);
         EXPECT_EQ(pwrite(fd, "#", 1, 0), 1);
         close(fd);
       }},
      {"grows after the survey", "AAA.BIN",
       [](const std::string& up) { Append(up + "/ZZZ.BIN", "+"); }},
      {"is replaced by a file of its size after the survey", "AAA.BIN",
       [](const std::string& up) {
         ASSERT_EQ(rename((up + "/../../new").c_str(), (up + "/ZZZ.BIN").c_str()), 0);
       }},
  };
  for (const ChangeCase& test : cases) {
    SCOPED_TRACE(test.what);
    Site site;
    const std::string upload = site.Source() + "/UPLOAD";
    WriteFile(upload + "/AAA.BIN", std::string(kLarge, 'a'));
    WriteFile(upload + "/ZZZ.BIN", std::string(kLarge, 'z'));
    WriteFile(site.Source() + "/WHOLE/DATA.BIN", "whole");
    WriteFile(site.dir / "new", std::string(kLarge, 'n'));  // a replacement, made ready
    const AreaBefore before = NoteArea(site.Area());
    OnFirstRead changer(upload + "/" + test.watched, [&] { test.change(upload); });
    const RunResult result = site.Run();
    EXPECT_TRUE(changer.Done());
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("Adding UPLOAD failed: a file changed while it was copied\n"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(ReadFile(site.Area() + "/FILES.BBS"), testing_support::EntryOf("WHOLE"));
    EXPECT_EQ(ExpectWholeSubdirectories(before, site.Area()),
              std::vector<std::string>{"WHOLE.ARJ"});
    EXPECT_TRUE(Names(site.Work()).empty());
  }
}

// An upload's file that is a link to a /proc file of the uploader's own process says it is
// empty and never ends: its copy reads no further than the size the survey saw, finds more
// there, and fails the subdirectory instead of filling the work directory's disk.
// S32
TEST(BoundedReadTest, AProcFileThatSaysItIsEmptyIsNeverReadWithoutEnd) {
  const pid_t sleeper = fork();
  ASSERT_GE(sleeper, 0);
  if (sleeper == 0) {
    execlp("sleep", "sleep", "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  Site site;
  const std::string upload = site.Source() + "/UPLOAD";
  WriteFile(upload + "/DATA.BIN", "data");
  const std::string pagemap = "/proc/" + std::to_string(sleeper) + "/pagemap";
  ASSERT_EQ(symlink(pagemap.c_str(), (upload + "/PAGEMAP").c_str()), 0);
  WriteFile(site.Source() + "/WHOLE/DATA.BIN", "whole");
  const AreaBefore before = NoteArea(site.Area());
  const RunResult result = site.Run();
  kill(sleeper, SIGKILL);
  while (waitpid(sleeper, nullptr, 0) < 0 && errno == EINTR) {
  }
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.err.find("Adding UPLOAD failed: a file changed while it was copied\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(ReadFile(site.Area() + "/FILES.BBS"), testing_support::EntryOf("WHOLE"));
  EXPECT_EQ(ExpectWholeSubdirectories(before, site.Area()), std::vector<std::string>{"WHOLE.ARJ"});
  EXPECT_TRUE(Names(site.Work()).empty());
}

}  // namespace
