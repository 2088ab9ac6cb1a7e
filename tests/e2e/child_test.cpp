// The programs a run starts: what signal settings they start with, that a break sent to the
// run reaches the one that is running, and that no program from an upload or from wherever
// the run stands is ever started.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Exists;
using testing_support::MakeDirs;
using testing_support::MakeExecutable;
using testing_support::Names;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::RunKorvina;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

// The process id that a started program writes into `pid_file`, once it is there; 0 when it is
// not there by `deadline`.
int PidFromFile(const std::string& pid_file, std::chrono::steady_clock::time_point deadline) {
  while (std::chrono::steady_clock::now() < deadline) {
    if (Exists(pid_file)) {
      if (const int pid = std::atoi(ReadFile(pid_file).c_str()); pid != 0) return pid;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return 0;
}

// The signal settings that a program started from this thread begins with: the break
// signals, SIGPIPE, SIGXFSZ and SIGCHLD ignored or at their default, and exactly the given mask.
// The test's own settings come back afterwards.
class StartupSignals {
 public:
  StartupSignals(std::vector<int> ignored, std::vector<int> blocked) {
    for (std::size_t i = 0; i < kSet.size(); ++i) {
      struct sigaction action {};
      action.sa_handler = SIG_DFL;
      for (const int signal_number : ignored) {
        if (signal_number == kSet[i]) action.sa_handler = SIG_IGN;
      }
      sigemptyset(&action.sa_mask);
      sigaction(kSet[i], &action, &saved_actions_[i]);
    }
    sigset_t mask;
    sigemptyset(&mask);
    for (const int signal_number : blocked) sigaddset(&mask, signal_number);
    pthread_sigmask(SIG_SETMASK, &mask, &saved_mask_);
  }
  ~StartupSignals() {
    pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
    for (std::size_t i = 0; i < kSet.size(); ++i) sigaction(kSet[i], &saved_actions_[i], nullptr);
  }
  StartupSignals(const StartupSignals&) = delete;
  StartupSignals& operator=(const StartupSignals&) = delete;

 private:
  static constexpr std::array<int, 9> kSet = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,
                                              SIGUSR2, SIGPIPE, SIGXFSZ, SIGCHLD};
  std::array<struct sigaction, kSet.size()> saved_actions_{};
  sigset_t saved_mask_;
};

// The SigIgn and SigBlk lines of a status file of /proc, for the signals 1 to 31 only: the C
// library keeps the real-time signals above them for itself and sets them up in each program.
std::string SignalLines(const std::string& status) {
  std::string lines;
  for (const std::string name : {"SigBlk:", "SigIgn:"}) {
    const std::size_t at = status.find("\n" + name);
    if (at == std::string::npos) continue;
    const unsigned long long bits = std::stoull(status.substr(at + 1 + name.size()), nullptr, 16);
    char line[64];
    std::snprintf(line, sizeof line, "%s %08llx\n", name.c_str(), bits & 0x7FFFFFFFull);
    lines += line;
  }
  return lines;
}

class ChildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir / "src/GAMES/FILE_ID.DIZ", "Games\r\n");
    WriteFile(dir / "src/GAMES/raiders.exe", "raiders");
    MakeDirs(dir / "area");
    MakeDirs(dir / "work");
    MakeDirs(dir / "bin");
    WriteFile(dir / "KORVINA.INI", dir / "work\r\n");
  }

  RunOptions Options(std::vector<std::string> env) const {
    return {dir.path(), {dir / "src", dir / "area"}, std::move(env)};
  }

  // PATH with the test's own programs first, then the system's.
  std::string OwnPath() const { return "PATH=" + dir / "bin" + ":/usr/bin:/bin"; }

  TempDir dir;
};

TEST_F(ChildTest, ChildrenStartWithTheSignalSettingsOfTheRunsStartUp) {
  MakeExecutable(dir / "bin/arj", "#!/bin/sh\nexec grep -E '^Sig(Ign|Blk):' /proc/self/status > '" +
                                      dir / "child.status" + "'\n");
  struct Case {
    const char* what;
    std::vector<int> ignored;
    std::vector<int> blocked;
  };
  const Case cases[] = {
      {"nothing ignored or blocked", {}, {}},
      {"as under nohup, with SIGINT ignored too", {SIGHUP, SIGINT}, {SIGUSR1, SIGQUIT}},
      {"as a service manager may leave them", {SIGXFSZ, SIGUSR2, SIGPIPE}, {SIGTERM}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dir / "child.status");
    std::string expected;
    RunResult result;
    {
      StartupSignals startup(c.ignored, c.blocked);
      expected = SignalLines(ReadFile("/proc/thread-self/status"));
      result = RunKorvina(Options({OwnPath()}));
    }
    ASSERT_TRUE(Exists(dir / "child.status")) << result.out << result.err;
    // The program ignores SIGPIPE and catches the break signals for itself, and holds them back
    // while it starts a child: none of that may reach the child.
    EXPECT_EQ(SignalLines("\n" + ReadFile(dir / "child.status")), expected);
  }
}

// A descriptor that the run was given beyond the first three (left open by whatever started
// it) is not passed on to the programs it starts.
TEST_F(ChildTest, ChildrenGetNoDescriptorButTheFirstThree) {
  constexpr int kInherited = 40;
  MakeExecutable(dir / "bin/arj", "#!/bin/sh\nif [ -e /proc/$$/fd/" + std::to_string(kInherited) +
                                      " ]; then echo passed on; else echo closed; fi > '" +
                                      dir / "child.fds" + "'\n");
  const int opened = open((dir / "inherited").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(opened, 0);
  ASSERT_EQ(dup2(opened, kInherited), kInherited);
  close(opened);
  const RunResult result = RunKorvina(Options({OwnPath()}));
  close(kInherited);
  ASSERT_TRUE(Exists(dir / "child.fds")) << result.out << result.err;
  EXPECT_EQ(ReadFile(dir / "child.fds"), "closed\n");
}

// Started with SIGCHLD ignored, as some service managers leave it, the run still learns how
// each child ended: an archiver that fails is not taken for one that succeeded.
TEST_F(ChildTest, AFailingChildIsSeenEvenWhenChildEndsWereIgnoredAtStartUp) {
  MakeExecutable(dir / "bin/arj", "#!/bin/sh\n: > \"$2.ARJ\"\nexit 7\n");
  // Only the run starts with SIGCHLD ignored; this test must learn how the run ended.
  std::optional<StartupSignals> startup(std::in_place, std::vector<int>{SIGCHLD},
                                        std::vector<int>{});
  RunOptions options = Options({OwnPath()});
  options.on_started = [&](int) { startup.reset(); };
  const RunResult result = RunKorvina(options);
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.err.find("Adding GAMES failed: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("subdirectories not packed: 1\n"), std::string::npos) << result.err;
}

// An archiver that never ends by itself (as Debian's arj spins over a dot-file): a break sent
// to the run alone, as kill or a service manager sends it, reaches it and the run ends; SIGQUIT
// (Ctrl-\), SIGUSR1 and SIGUSR2 are a break as SIGTERM is, never the end of the run outright.
// The listing keeps no part of an entry.
TEST_F(ChildTest, ABreakSentToTheRunReachesTheChildThatRuns) {
  const std::string pid_file = dir / "child.pid";
  const std::string marker = dir / "child.signal";
  std::string traps;
  for (const char* name : {"INT", "TERM", "HUP", "QUIT", "USR1", "USR2"}) {
    traps += std::string("trap 'echo ") + name + " > " + marker + "; exit 1' " + name + "\n";
  }
  MakeExecutable(dir / "bin/arj", "#!/bin/sh\n" + traps + "echo $$ > " + pid_file +
                                      "\nwhile :; do sleep 0.1; done\n");
  struct Case {
    int signal_number;
    const char* name;
  };
  for (const Case& c : {Case{SIGTERM, "TERM"}, Case{SIGHUP, "HUP"}, Case{SIGINT, "INT"},
                        Case{SIGQUIT, "QUIT"}, Case{SIGUSR1, "USR1"}, Case{SIGUSR2, "USR2"}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(pid_file);
    std::filesystem::remove(marker);
    std::filesystem::remove(dir / "area/FILES.BBS");
    std::atomic<bool> ended{false};
    std::atomic<int> child{0};
    bool gave_up = false;
    std::thread watch;
    RunOptions options = Options({OwnPath()});
    options.on_started = [&](int run) {
      watch = std::thread([&, run] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        child = PidFromFile(pid_file, deadline);
        if (child != 0) kill(run, c.signal_number);
        while (std::chrono::steady_clock::now() < deadline && !ended) {
          std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
          // The run did not end: end what this test started, by id, and say so.
          gave_up = true;
          if (child != 0) kill(child, SIGKILL);
          kill(run, SIGKILL);
        }
      });
    };
    RunResult result;
    {
      StartupSignals startup({}, {});
      result = RunKorvina(options);
    }
    ended = true;
    watch.join();
    ASSERT_NE(child, 0) << "the archiver never started\n" << result.out << result.err;
    EXPECT_FALSE(gave_up) << "the run went on after the break";
    EXPECT_EQ(result.exit_code, 255) << result.err;
    EXPECT_NE(result.err.find("^C\n"), std::string::npos) << result.err;
    EXPECT_EQ(Exists(marker) ? ReadFile(marker) : "", std::string(c.name) + "\n");
    // The child is gone: its id names no process, or one that is not the archiver.
    const std::string command_line = "/proc/" + std::to_string(child) + "/cmdline";
    EXPECT_TRUE(!Exists(command_line) || ReadFile(command_line).find("arj") == std::string::npos);
    EXPECT_TRUE(Names(dir / "work").empty());
    const std::string listing =
        Exists(dir / "area/FILES.BBS") ? ReadFile(dir / "area/FILES.BBS") : "";
    EXPECT_TRUE(listing.empty() || listing == "GAMES.ARJ    [00] +Games\r\n") << listing;
  }
}

// Whether the process `pid` has ended: its id names no process, or one that has died and waits
// to be reaped.
bool Ended(int pid) {
  const std::string stat_file = "/proc/" + std::to_string(pid) + "/stat";
  if (!Exists(stat_file)) return true;
  const std::string stat = ReadFile(stat_file);
  const std::size_t state = stat.rfind(") ");
  return state == std::string::npos || stat[state + 2] == 'Z' || stat[state + 2] == 'X';
}

// An archiver that ends by a signal, or that cannot be started at all, is told as such, never
// as an exit code it did not give.
TEST_F(ChildTest, AnArchiverKilledOrNotStartedIsToldSo) {
  struct Case {
    const char* what;
    std::string arj;  // the file on PATH
    std::string reason;
  };
  const Case cases[] = {
      {"killed by SIGTERM", "#!/bin/sh\nkill -TERM $$\n", "ARJ was killed by SIGTERM"},
      {"killed by SIGKILL", "#!/bin/sh\nkill -KILL $$\n", "ARJ was killed by SIGKILL"},
      {"a file of no format the system can run", "these are no machine instructions\n",
       "ARJ could not be started: invalid format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeExecutable(dir / "bin/arj", c.arj);
    const RunResult result = RunKorvina(Options({OwnPath()}));
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("Adding GAMES failed: " + c.reason + "\n"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("  GAMES: " + c.reason + "\n"), std::string::npos) << result.err;
    EXPECT_FALSE(Exists(dir / "area/GAMES.ARJ"));
    EXPECT_TRUE(Names(dir / "work").empty());
  }
}

// With no process left to the user (a process limit, RLIMIT_NPROC), the archiver cannot be
// started, and the run says that the limit is the cause. Run as a user
// id of its own that owns the test's files: the limit binds every user but root, and counts
// every process of the user.
TEST_F(ChildTest, AnArchiverThatFindsNoProcessLeftIsNotStarted) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: a process limit does not bind root";
  const std::string user = "54321";  // a user id that no account of the system has
  ASSERT_EQ(RunCommand("/", {"chown", "-R", user + ":" + user, dir.path()}).exit_code, 0);
  const RunResult result =
      RunCommand(dir.path(), {"prlimit", "--nproc=1", "--", "setpriv", "--reuid=" + user,
                              "--regid=" + user, "--clear-groups", "--",
                              testing_support::KorvinaBinary(), dir / "src", dir / "area"});
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.err.find(
                "Adding GAMES failed: ARJ could not be started: the process limit is reached\n"),
            std::string::npos)
      << result.err;
  EXPECT_FALSE(Exists(dir / "area/GAMES.ARJ"));
  EXPECT_TRUE(Names(dir / "work").empty());
}

// A run killed outright (SIGKILL) cannot end its archiver itself: the system does, so that no
// archiver goes on in a work directory that nothing locks any more.
TEST_F(ChildTest, AnArchiverEndsWithARunKilledOutright) {
  const std::string pid_file = dir / "child.pid";
  MakeExecutable(dir / "bin/arj", "#!/bin/sh\necho $$ > " + pid_file + ".part && mv " + pid_file +
                                      ".part " + pid_file +
                                      "\nexec sleep 60 < /dev/null > /dev/null 2>&1\n");
  std::atomic<int> child{0};
  std::thread watch;
  RunOptions options = Options({OwnPath()});
  options.on_started = [&](int run) {
    watch = std::thread([&, run] {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
      child = PidFromFile(pid_file, deadline);
      kill(run, SIGKILL);
    });
  };
  const RunResult result = RunKorvina(options);
  watch.join();
  ASSERT_NE(child, 0) << "the archiver never started\n" << result.out << result.err;
  EXPECT_EQ(result.signal, SIGKILL);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline && !Ended(child)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const bool ended = Ended(child);
  EXPECT_TRUE(ended) << "the archiver outlived the run";
  // What this test started, ended by its id.
  if (!ended) kill(child, SIGKILL);
}

// An upload's own programs, and whatever stands in the work directory, are never run, however
// PATH names their directories; beside them PATH is searched as ever, and the interpreter says
// which command it could not find.
// S9
TEST_F(ChildTest, ProgramsInTheSourceTreeAreNeverRunThroughPath) {
  const std::string marker = dir / "RAN";
  for (const char* at : {"src/GAMES/arj", "outside/d", "src/arj", "src/d"}) {
    MakeExecutable(dir / at, "#!/bin/sh\necho " + std::string(at) + " >> " + marker + "\n");
  }
  // A link of the upload's own chooses a program outside: still never run.
  std::filesystem::create_symlink(dir / "outside/d", dir / "src/GAMES/d");
  std::filesystem::create_directory_symlink(dir / "src", dir / "srclink");
  std::filesystem::create_symlink(dir / "src/GAMES/arj", dir / "bin/arj");
  std::filesystem::create_symlink(dir / "src/d", dir / "bin/d");
  for (const std::string& path : {dir / "src/GAMES", dir / "src", dir / "srclink/GAMES",
                                  dir / "srclink", dir / "bin", dir / "src/GAMES/../GAMES"}) {
    SCOPED_TRACE(path);
    testing_support::RemoveAll(dir / "area");
    MakeDirs(dir / "area");
    const RunResult result = RunKorvina(Options({"PATH=" + path + ":/usr/bin:/bin"}));
    EXPECT_FALSE(Exists(marker)) << ReadFile(marker);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.out.find("Bad command or file name - \"d\"\n"), std::string::npos)
        << result.out;
    EXPECT_TRUE(Exists(dir / "area/GAMES.ARJ"));
    testing_support::RemoveAll(marker);
  }
}

// A COMSPEC that does not begin at a root would be taken from wherever the run stands: it
// names no program, and neither does one inside the source tree.
// S9, S10
TEST_F(ChildTest, ARelativeComspecNeverRunsAProgramOfTheCurrentDirectory) {
  const std::string marker = dir / "RAN";
  MakeExecutable(dir / "COMMAND.COM", "#!/bin/sh\necho ./COMMAND.COM >> " + marker + "\n");
  MakeExecutable(dir / "src/COMMAND.COM", "#!/bin/sh\necho src >> " + marker + "\n");
  MakeExecutable(dir / "src/GAMES/COMMAND.COM", "#!/bin/sh\necho src/GAMES >> " + marker + "\n");
  for (const std::string& comspec :
       {std::string("COMMAND.COM"), std::string(".\\COMMAND.COM"), std::string("C:COMMAND.COM"),
        std::string("command.com"), std::string("src\\COMMAND.COM"),
        std::string("..\\") + std::filesystem::path(dir.path()).filename().string() +
            "\\COMMAND.COM",
        testing_support::DosPath(dir / "src/COMMAND.COM"),
        testing_support::DosPath(dir / "src/GAMES/COMMAND.COM"), dir / "src/COMMAND.COM"}) {
    SCOPED_TRACE(comspec);
    const RunResult result = RunKorvina(Options({"PATH=/usr/bin:/bin", "COMSPEC=" + comspec}));
    EXPECT_FALSE(Exists(marker)) << ReadFile(marker);
    EXPECT_EQ(result.exit_code, 1) << result.err;
    EXPECT_NE(result.err.find("Adding GAMES failed: "), std::string::npos) << result.err;
    EXPECT_FALSE(Exists(dir / "area/GAMES.ARJ"));
    EXPECT_TRUE(Names(dir / "work").empty());
    testing_support::RemoveAll(marker);
  }
}

}  // namespace
