// Two safeguards against what another program does at the one moment that matters, each made
// to happen at that moment and seen to be reached: a file made under the archive's name in the
// area while the copy of the archive is written is kept, never replaced; a subdirectory
// replaced by another directory between the scan and the pin is neither listed nor packed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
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

using testing_support::ArchivedNames;
using testing_support::AreaBefore;
using testing_support::Exists;
using testing_support::ExpectWholeSubdirectories;
using testing_support::MakeDirs;
using testing_support::Names;
using testing_support::NoteArea;
using testing_support::ReadFile;
using testing_support::RunKorvinaWithin;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

using Names_ = std::vector<std::string>;

// A limit that only keeps a stalled run from stalling the suite.
constexpr int kStalledMs = 30'000;

// The shared site; its work directory on another file system, where one is wanted: the archive
// is then copied into the area through a temporary name rather than linked.
struct Site : testing_support::Site {
  std::optional<TempDir> work_elsewhere;

  explicit Site(const std::string& work_base = "") {
    if (work_base.empty()) return;
    work_elsewhere.emplace(work_base);
    MakeDirs(Work());
    WriteFile(dir / "KORVINA.INI", Work() + "\r\n");
  }
  std::string Work() const {
    return work_elsewhere ? *work_elsewhere / "work" : testing_support::Site::Work();
  }
};

std::string RandomBytes(std::size_t size) {
  std::mt19937 random(2026);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random());
  return bytes;
}

// Another program makes ALPHA.ARJ in the area the moment the run's copy of its archive appears
// there under a temporary name, and looks whether that copy is still being written then. Their
// file stays as it is, ALPHA is not listed, and no temporary copy is left. The work directory is
// on a tmpfs, so that the archive is copied, not linked (a link is made under its name at once).
// S13
TEST(RaceTest, AFileMadeUnderTheArchivesNameWhileItsCopyIsWrittenIsKept) {
  Site site("/dev/shm");
  // Stored as it is: a copy of some megabytes takes long enough to be met.
  WriteFile(site.Source() + "/ALPHA/DATA.BIN", RandomBytes(16 << 20));
  WriteFile(site.Source() + "/BRAVO/DATA.BIN", "bravo");
  const std::string theirs = "another program's ALPHA.ARJ";
  const AreaBefore before = NoteArea(site.Area());

  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, site.Area().c_str(), IN_CREATE), 0);
  std::atomic<bool> made = false, reached = false;
  std::thread other([&] {
    alignas(inotify_event) char events[4096];
    pollfd ready = {watch, POLLIN, 0};
    while (!made && poll(&ready, 1, kStalledMs) == 1) {
      const ssize_t got = read(watch, events, sizeof events);
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        const std::string name = event->len > 0 ? event->name : "";
        if (made || name.rfind(".korvina-copy-", 0) != 0) continue;
        // Made new, as another program makes it: never written into the run's own archive.
        const int fd = open((site.Area() + "/ALPHA.ARJ").c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd < 0) continue;
        if (write(fd, theirs.data(), theirs.size()) < 0) perror("write");
        close(fd);
        made = true;
        // Reached: the copy had not been put in place when their file was made.
        reached = Exists(site.Area() + "/" + name);
      }
    }
  });
  const RunResult result =
      RunKorvinaWithin(site.dir.path(), {site.Source(), site.Area()}, {}, false, kStalledMs);
  other.join();
  close(watch);
  ASSERT_TRUE(made) << result.err;
  EXPECT_TRUE(reached) << result.err;
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.err.find("Adding ALPHA failed: "), std::string::npos) << result.err;
  EXPECT_EQ(result.err.find("Adding ALPHA ok!"), std::string::npos) << result.err;
  EXPECT_EQ(ReadFile(site.Area() + "/ALPHA.ARJ"), theirs);
  EXPECT_EQ(ReadFile(site.Area() + "/FILES.BBS"), testing_support::EntryOf("BRAVO"));
  EXPECT_EQ(Names(site.Area()), (Names_{"ALPHA.ARJ", "BRAVO.ARJ", "FILES.BBS"}));
  EXPECT_TRUE(Names(site.Work()).empty());
}

// The run, its screen held: standard error is a pipe of packets (O_DIRECT) with room for one,
// kept taken, so that each screen write waits until the test takes the one before it. The test
// sees each write while it waits, before the run goes on, and can act at that moment.
class HeldScreenRun {
 public:
  HeldScreenRun(const std::string& cwd, const std::vector<std::string>& args) {
    int err[2];
    if (pipe2(err, O_CLOEXEC | O_DIRECT) != 0) return;
    // One packet fills it: the first write of the run waits for the test.
    if (fcntl(err[0], F_SETPIPE_SZ, 4096) <= 0 || write(err[1], ".", 1) != 1) return;
    err_ = err[0];
    std::vector<std::string> argv = {testing_support::KorvinaBinary()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argv_pointers;
    for (std::string& word : argv) argv_pointers.push_back(word.data());
    argv_pointers.push_back(nullptr);
    const char* path = getenv("PATH");
    std::string path_entry = std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin");
    char* envp[] = {path_entry.data(), nullptr};
    pid_ = fork();
    if (pid_ == 0) {
      // Only calls that are safe after fork in a process with threads.
      const int null = open("/dev/null", O_RDWR);
      if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(err[1], 2) < 0 ||
          chdir(cwd.c_str()) != 0) {
        _exit(127);
      }
      execve(argv_pointers[0], argv_pointers.data(), envp);
      _exit(127);
    }
    close(err[1]);
  }
  ~HeldScreenRun() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      Finish();
    }
    if (err_ >= 0) close(err_);
  }
  HeldScreenRun(const HeldScreenRun&) = delete;
  HeldScreenRun& operator=(const HeldScreenRun&) = delete;

  // Lets the run write its screen until the write that begins with `text` waits; true then.
  // False when the run ended first, or the limit passed.
  bool HoldAt(const std::string& text) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point limit = Clock::now() + std::chrono::milliseconds(kStalledMs);
    while (Clock::now() < limit) {
      const std::optional<std::string> waiting = WaitingWrite();
      if (!waiting) {
        if (Ended()) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
        continue;
      }
      if (waiting->rfind(text, 0) == 0) return true;
      TakePacket();
    }
    return false;
  }
  // Lets the run go on and waits for its end; its screen without the filler.
  RunResult Finish() {
    RunResult result;
    std::string all;
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(err_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      all.append(buffer, static_cast<std::size_t>(got));
    }
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    reaped_ = true;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    result.err = taken_ + all;
    // The packet the test put first is not the run's.
    result.err.erase(0, 1);
    return result;
  }

 private:
  // The bytes that the run's waiting write(2) on standard error would write, as /proc tells.
  std::optional<std::string> WaitingWrite() const {
    std::ifstream syscall_file("/proc/" + std::to_string(pid_) + "/syscall");
    std::string line;
    if (!std::getline(syscall_file, line)) return std::nullopt;
    std::istringstream words(line);
    long number = -1;
    std::string fd, address, count;
    if (!(words >> number >> fd >> address >> count) || number != SYS_write || fd != "0x2") {
      return std::nullopt;
    }
    const std::size_t size = std::stoul(count, nullptr, 16);
    std::string bytes(size, '\0');
    const int mem = open(("/proc/" + std::to_string(pid_) + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
    if (mem < 0) return std::nullopt;
    const ssize_t got =
        pread(mem, bytes.data(), size, static_cast<off_t>(std::stoull(address, nullptr, 16)));
    close(mem);
    if (got != static_cast<ssize_t>(size)) return std::nullopt;
    return bytes;
  }
  bool Ended() const {
    siginfo_t info{};
    return waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
           info.si_pid == pid_;
  }
  // Takes the packet before the waiting write, and waits until that write has gone in (until
  // then /proc may still show it waiting).
  void TakePacket() {
    char buffer[4096];
    ssize_t got;
    do {
      got = read(err_, buffer, sizeof buffer);
    } while (got < 0 && errno == EINTR);
    if (got > 0) taken_.append(buffer, static_cast<std::size_t>(got));
    int queued = 0;
    while (ioctl(err_, FIONREAD, &queued) == 0 && queued == 0 && !Ended()) {
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  }

  pid_t pid_ = -1;
  int err_ = -1;
  std::string taken_;  // the packets taken so far
 public:
  bool reaped_ = false;
};

// The uploader's subdirectory is exchanged with another directory (no link) after the scan
// has taken its identity and before it is pinned: the moment the run's screen says it adds the
// subdirectory. Nothing of the other directory is listed or packed under its name.
// S15
TEST(RaceTest, ASubdirectoryReplacedByAnotherDirectoryBeforeItsPinIsNotPacked) {
  Site site;
  WriteFile(site.Source() + "/ALPHA/FILE_ID.DIZ", "The upload itself\r\n");
  WriteFile(site.Source() + "/ALPHA/OWN.TXT", "own bytes");
  WriteFile(site.dir / "other/FILE_ID.DIZ", "SECRET description\r\n");
  WriteFile(site.dir / "other/SECRET.TXT", "secret bytes");
  WriteFile(site.Source() + "/BRAVO/DATA.BIN", "bravo");
  const AreaBefore before = NoteArea(site.Area());

  HeldScreenRun run(site.dir.path(), {site.Source(), site.Area()});
  const bool reached = run.HoldAt("Add dir to area ALPHA");
  if (reached) {
    ASSERT_EQ(syscall(SYS_renameat2, AT_FDCWD, (site.Source() + "/ALPHA").c_str(), AT_FDCWD,
                      (site.dir / "other").c_str(), RENAME_EXCHANGE),
              0);
  }
  const RunResult result = run.Finish();
  ASSERT_TRUE(reached) << result.err;
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.err.find("Adding ALPHA failed: the subdirectory changed during the run\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(ReadFile(site.Area() + "/FILES.BBS"), testing_support::EntryOf("BRAVO"));
  EXPECT_EQ(ExpectWholeSubdirectories(before, site.Area()), (Names_{"BRAVO.ARJ"}));
  EXPECT_TRUE(Names(site.Work()).empty());
}

}  // namespace
