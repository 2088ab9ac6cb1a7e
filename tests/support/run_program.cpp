/*
 * Starts a program as a child process, gathers its standard output and standard error apart and
 * reports how it ended. Spawn sets up the descriptors, the directory and the environment; Run
 * calls it, drains both streams until they close or the time is up, then reaps the child. The
 * runners for korvina and for other commands build an argument list and an environment and leave
 * the rest to Run. The korvina they start comes from KorvinaBinary, which hands out the build
 * itself or one copy shared by the whole test program.
 */
#include "support/run_program.h"

#include <gtest/gtest.h>
#include <pwd.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace testing_support {
namespace {

// Both streams are drained in one poll loop: read one after the other, a child that filled the
// second pipe would block while the parent still waited on the first. The time limit starts once
// `on_started` has returned.
RunResult Run(const std::string& program, const std::string& cwd,
              const std::vector<std::string>& args, const std::vector<std::string>& env,
              bool search_path, const std::function<void(int)>& on_started = {},
              bool stderr_on_terminal = false, int time_limit_seconds = kRunTimeLimitSeconds) {
  std::vector<std::string> argv = args;
  argv.insert(argv.begin(), program);
  const Spawned spawned = Spawn(cwd, argv, env, search_path, stderr_on_terminal);
  const pid_t child = spawned.pid;
  // Nothing reads the pipes while the callback runs, so it must not wait for a child that may
  // write more than a pipe holds.
  if (on_started) on_started(child);
  RunResult result;
  pollfd fds[2] = {{spawned.out, POLLIN, 0}, {spawned.err, POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open_count = 2;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(time_limit_seconds);
  while (open_count > 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // A hung run: ended here, so that the test fails on it instead of the suite's limit.
      kill(child, SIGKILL);
      result.timed_out = true;
      ADD_FAILURE() << program << " did not end within " << time_limit_seconds
                    << " seconds and was killed";
      // Closed without waiting for their end, since a process the child started may still hold the
      // write sides.
      for (pollfd& fd : fds) {
        if (fd.fd >= 0) close(fd.fd);
      }
      break;
    }
    // Waits for the time left, at most one second: 250 ms left gives 250, 300000 ms left gives
    // 1000.
    const int ready = poll(fds, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (ready == 0) continue;
    for (int i = 0; i < 2; ++i) {
      // A hang-up without POLLIN counts too: the read below then returns what is still buffered,
      // and after that the end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got < 0 && errno == EINTR) {
        continue;
      } else {  // the end, or EIO from a terminal whose other side every process has closed
        close(fds[i].fd);
        // poll skips a negative descriptor, so the closed stream can keep its place in the array.
        fds[i].fd = -1;
        --open_count;
      }
    }
  }
  int status = 0;
  // Without the retry an interrupted wait would leave `status` at 0, which reads as a normal exit
  // with code 0.
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // An exit with code 3 gives exit_code 3 and signal 0; an end by SIGKILL keeps exit_code at -1
  // and sets signal to 9.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  return result;
}

}  // namespace

// `argv` and `env` are taken by value because the pointer arrays need writable strings that live
// until the spawn call. On success the caller owns both read descriptors and the child.
Spawned Spawn(const std::string& cwd, std::vector<std::string> argv, std::vector<std::string> env,
              bool search_path, bool stderr_on_terminal) {
  int out_pipe[2], err_pipe[2];
  // Close-on-exec keeps these descriptors out of every program started; a stray copy of a write
  // side would hold back the end of the stream.
  if (pipe2(out_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (stderr_on_terminal) {
    // err_pipe[0] is the terminal's master side, err_pipe[1] the side the program writes to.
    struct termios raw {};
    // Raw mode turns off output processing, which could otherwise make "\r\n" of each "\n".
    cfmakeraw(&raw);
    if (openpty(&err_pipe[0], &err_pipe[1], nullptr, &raw, nullptr) != 0) {
      throw std::runtime_error("openpty failed");
    }
    // openpty takes no close-on-exec flag, so it is set afterwards on both sides.
    fcntl(err_pipe[0], F_SETFD, FD_CLOEXEC);
    fcntl(err_pipe[1], F_SETFD, FD_CLOEXEC);
  } else if (pipe2(err_pipe, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // The duplicates at 1 and 2 do not inherit close-on-exec, so they stay open in the program while
  // the originals close.
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  std::vector<char*> argv_pointers;
  for (auto& s : argv) argv_pointers.push_back(s.data());
  argv_pointers.push_back(nullptr);
  // PATH has to be added before the pointers are collected: growing the vector may move its
  // strings.
  if (env.empty()) {
    const char* path = getenv("PATH");
    env.push_back(std::string("PATH=") + (path != nullptr ? path : "/usr/bin:/bin"));
  }
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);

  pid_t child = 0;
  const std::string& program = argv.front();
  // posix_spawnp searches the PATH of the test process, not the one in `env`. Both calls return an
  // error number instead of setting errno.
  const int failed = search_path ? posix_spawnp(&child, program.c_str(), &actions, nullptr,
                                                argv_pointers.data(), envp.data())
                                 : posix_spawn(&child, program.c_str(), &actions, nullptr,
                                               argv_pointers.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its write sides; while it held them, its own reads would never see the
  // end.
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (failed != 0) {
    close(out_pipe[0]);
    close(err_pipe[0]);
    throw std::runtime_error("cannot start " + program);
  }
  return {child, out_pipe[0], err_pipe[0]};
}

namespace {

// Whether a user who is neither the owner nor in the group may run `path`: it and every
// directory above it let others through.
bool OthersMayRun(const std::string& path) {
  // Cuts one name off at each step: "/a/b/c" checks "/a/b/c", "/a/b" and "/a", then stops at the
  // empty string. `path` must be absolute.
  for (std::string at = path; !at.empty(); at = at.substr(0, at.find_last_of('/'))) {
    struct stat seen {};
    if (stat(at.c_str(), &seen) != 0 || (seen.st_mode & S_IXOTH) == 0) return false;
  }
  return true;
}

// A copy of the binary in a directory of its own that every user may run, removed when the
// test program ends; for a build in a place only its owner may enter (root's home).
class RunnableCopy {
 public:
  RunnableCopy() {
    char made[] = "/tmp/korvina-binary-XXXXXX";
    // mkdtemp makes the directory with mode 0700, so others can enter only after the chmod.
    if (mkdtemp(made) == nullptr || chmod(made, 0755) != 0) {
      throw std::runtime_error("cannot make a directory for a copy of korvina");
    }
    dir_ = made;
    path_ = dir_ + "/korvina";
    std::ifstream from(KORVINA_BINARY, std::ios::binary);
    std::ofstream to(path_, std::ios::binary);
    to << from.rdbuf();
    // Closing first flushes the last bytes, so the check below sees a failed write, and no writer
    // is left open, which would make the kernel refuse to run the file.
    to.close();
    if (!from || !to || chmod(path_.c_str(), 0755) != 0) {
      throw std::runtime_error("cannot copy korvina to " + path_);
    }
  }
  // The file goes first, since rmdir removes only an empty directory.
  ~RunnableCopy() {
    unlink(path_.c_str());
    rmdir(dir_.c_str());
  }
  RunnableCopy(const RunnableCopy&) = delete;
  RunnableCopy& operator=(const RunnableCopy&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string dir_;
  std::string path_;
};

}  // namespace

std::string KorvinaBinary() {
  // Tests run korvina as the user nobody too; a build that nobody may reach runs from a copy.
  static const bool reachable = OthersMayRun(KORVINA_BINARY);
  // The check is made once per test program; the copy is made at the first call that needs it and
  // then reused.
  if (reachable) return KORVINA_BINARY;
  static const RunnableCopy copy;
  return copy.path();
}

RunResult RunKorvina(const RunOptions& options) {
  if (options.launcher.empty()) {
    return Run(KorvinaBinary(), options.cwd, options.args, options.env, false, options.on_started,
               options.stderr_on_terminal, options.time_limit_seconds);
  }
  // The launcher's first entry becomes the program and korvina its argument: {"prlimit",
  // "--nofile=64"} with args {"src"} runs prlimit --nofile=64 <korvina> src.
  std::vector<std::string> args(options.launcher.begin() + 1, options.launcher.end());
  args.push_back(KorvinaBinary());
  args.insert(args.end(), options.args.begin(), options.args.end());
  return Run(options.launcher.front(), options.cwd, args, options.env, true, options.on_started,
             options.stderr_on_terminal, options.time_limit_seconds);
}

// Passes on the whole environment of the test, where Spawn by itself would pass only PATH. `argv`
// must hold at least the program.
RunResult RunCommand(const std::string& cwd, const std::vector<std::string>& argv) {
  std::vector<std::string> args(argv.begin() + 1, argv.end());
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  return Run(argv.front(), cwd, args, env, true);
}

std::vector<std::string> ArchivedNames(const std::string& archive) {
  const RunResult listed = RunCommand("/", {"arj", "l", archive});
  EXPECT_EQ(listed.exit_code, 0) << listed.out;
  std::vector<std::string> names;
  const std::string& out = listed.out;
  // The names stand between two rules of dashes. Each line between them gives its text up to the
  // first space.
  std::size_t at = out.find("------------ ");
  if (at == std::string::npos) return names;
  at = out.find('\n', at) + 1;
  while (at < out.size() && out.compare(at, 12, "------------") != 0) {
    names.push_back(out.substr(at, out.find(' ', at) - at));
    at = out.find('\n', at) + 1;
  }
  std::sort(names.begin(), names.end());
  return names;
}

RunResult RunKorvinaAsNobody(const std::string& cwd, const std::vector<std::string>& args,
                             const std::vector<std::string>& env) {
  // setpriv changes the user, then env puts the NAME=value entries over the inherited environment
  // and starts korvina; "--" ends setpriv's own options.
  std::vector<std::string> argv = {
      "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", "env"};
  argv.insert(argv.end(), env.begin(), env.end());
  argv.push_back(KorvinaBinary());
  argv.insert(argv.end(), args.begin(), args.end());
  return RunCommand(cwd, argv);
}

std::string TestPath() {
  const char* path = std::getenv("PATH");
  return path != nullptr ? path : "/usr/bin:/bin";
}

std::string RealArj() {
  const std::string path = TestPath();
  // Walks the entries between colons: "/a:/b" tries "/a/arj", then "/b/arj". The first one this
  // process may execute wins.
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t end = path.find(':', at);
    if (end == std::string::npos) end = path.size();
    std::string candidate = path.substr(at, end - at) + "/arj";
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    at = end + 1;
  }
  return "/usr/bin/arj";
}

// For "a\nb\n" `end` is 3 and `start` 1, which gives "b". With no earlier line end, `start` is
// npos and the unsigned count wraps round to `end`, so the whole line is returned; empty text
// gives an empty string.
std::string LastLine(const std::string& text) {
  const std::size_t end = text.size() - (text.ends_with('\n') ? 1 : 0);
  const std::size_t start = text.rfind('\n', end - 1);
  return text.substr(start == std::string::npos ? 0 : start + 1, end - start - 1);
}

uid_t NobodyUid() {
  // Falls back to the usual number when the user database has no such name.
  const struct passwd* nobody = getpwnam("nobody");
  return nobody != nullptr ? nobody->pw_uid : 65534;
}

}  // namespace testing_support
