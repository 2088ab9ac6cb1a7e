/*
 * Runs the program under test as a child process and collects its two output streams while it
 * runs, so that a test can wait for text, send a signal or end the run. One thread per stream
 * appends to a string under a shared mutex, and waiting and collecting the result take the same
 * mutex. Finish reaps the child and joins the threads before the result is put together. Beside
 * this, a forked helper process holds a file lock until it is released, and the kernel's lock
 * table can be searched for one file.
 */
#include "support/live_run.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace testing_support {

LiveRun::LiveRun(const std::string& cwd, const std::vector<std::string>& args,
                 const std::vector<std::string>& env, const std::vector<std::string>& prefix) {
  std::vector<std::string> argv = prefix;
  argv.push_back(KorvinaBinary());
  argv.insert(argv.end(), args.begin(), args.end());
  // Through a launcher, the run gets the whole environment of the test.
  std::vector<std::string> env_strings = env;
  // `env` is dropped here; a caller with a launcher has to put its settings into `prefix`.
  if (!prefix.empty()) {
    env_strings.clear();
    for (char** e = environ; *e != nullptr; ++e) env_strings.emplace_back(*e);
  }
  const Spawned spawned = Spawn(cwd, std::move(argv), std::move(env_strings), !prefix.empty());
  pid_ = spawned.pid;
  pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
  out_reader_ = std::thread([this, fd = spawned.out] { Read(fd, &out_); });
  err_reader_ = std::thread([this, fd = spawned.err] { Read(fd, &err_); });
}

LiveRun::~LiveRun() {
  // The threads must be joined before their members go, as destroying a joinable std::thread ends
  // the test process.
  Finish();
}

void LiveRun::Read(int fd, std::string* sink) {
  char buffer[4096];
  for (;;) {
    // Reads without the mutex, so a silent stream does not block those who need the collected
    // text.
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    const std::lock_guard<std::mutex> lock(mutex_);
    sink->append(buffer, static_cast<std::size_t>(got));
    changed_.notify_all();
  }
  close(fd);
  const std::lock_guard<std::mutex> lock(mutex_);
  changed_.notify_all();
}

// Searches all of the error stream so far, so text that came before the call, or in several
// pieces, is found too. Standard output is not searched.
bool LiveRun::WaitForScreen(const std::string& text, int limit_ms) {
  std::unique_lock<std::mutex> lock(mutex_);
  return changed_.wait_for(lock, std::chrono::milliseconds(limit_ms),
                           [&] { return err_.find(text) != std::string::npos; });
}

void LiveRun::Signal(int signal_number) const {
  // The pidfd names this very process, so a reused pid is never hit; after Finish it is -1 and
  // nothing is sent.
  if (pidfd_ >= 0) syscall(SYS_pidfd_send_signal, pidfd_, signal_number, nullptr, 0);
}

RunResult LiveRun::Finish(int limit_ms) {
  // A later call gives the stored result and ignores its limit, as the child can be reaped only
  // once.
  if (finished_) return result_;
  finished_ = true;
  pollfd ended{pidfd_, POLLIN, 0};
  // A pidfd turns readable when its process ends; poll gives 0 when the limit passes first, and a
  // run killed then reports SIGKILL as its signal.
  if (pidfd_ >= 0 && poll(&ended, 1, limit_ms) <= 0) Signal(SIGKILL);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  if (out_reader_.joinable()) out_reader_.join();
  if (err_reader_.joinable()) err_reader_.join();
  if (pidfd_ >= 0) close(pidfd_);
  pidfd_ = -1;
  if (WIFEXITED(status)) result_.exit_code = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) result_.signal = WTERMSIG(status);
  const std::lock_guard<std::mutex> lock(mutex_);
  result_.out = out_;
  result_.err = err_;
  return result_;
}

RunResult RunKorvinaWithin(const std::string& cwd, const std::vector<std::string>& args,
                           const std::vector<std::string>& env, bool as_nobody, int limit_ms) {
  if (!as_nobody) return LiveRun(cwd, args, env).Finish(limit_ms);
  std::vector<std::string> prefix = {
      "setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", "--", "env"};
  // The settings follow `env` and precede the binary that the constructor appends: {"A=1"} gives
  // `setpriv ... -- env A=1 <binary> <args>`.
  prefix.insert(prefix.end(), env.begin(), env.end());
  return LiveRun(cwd, args, {}, prefix).Finish(limit_ms);
}

LockHolder::LockHolder(const std::string& path, Kind kind, bool as_nobody, bool opens_as_nobody) {
  as_nobody = as_nobody || opens_as_nobody;
  // Looked up before the fork, since getpwnam may take locks that another thread held at that
  // moment.
  const struct passwd* nobody = as_nobody ? getpwnam("nobody") : nullptr;
  if (as_nobody && nobody == nullptr) throw std::runtime_error("no user nobody");
  const uid_t nobody_uid = as_nobody ? nobody->pw_uid : 0;
  const gid_t nobody_gid = as_nobody ? nobody->pw_gid : 0;
  int ready[2], release[2];
  if (pipe2(ready, O_CLOEXEC) != 0 || pipe2(release, O_CLOEXEC) != 0) {
    throw std::runtime_error("pipe failed");
  }
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Only calls that are safe after fork in a process with threads.
    close(ready[0]);
    // With its own copy of the write end open, the child would never see the end of file that
    // tells it to leave.
    close(release[1]);
    prctl(PR_SET_NAME, kProgram);
    const auto become_nobody = [&] {
      // The user id goes last: without root's rights the groups could no longer be changed.
      return setgroups(0, nullptr) == 0 && setresgid(nobody_gid, nobody_gid, nobody_gid) == 0 &&
             setresuid(nobody_uid, nobody_uid, nobody_uid) == 0;
    };
    const bool became = !opens_as_nobody || become_nobody();
    const int fd = became ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
    bool locked = false;
    if (fd >= 0) {
      if (kind == Kind::kFlockExclusive || kind == Kind::kFlockShared) {
        locked = flock(fd, (kind == Kind::kFlockShared ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0;
      } else {
        // Zeroed, so l_len 0 covers the file to its end and l_pid is 0, as F_OFD_SETLK demands.
        struct flock whole {};
        whole.l_type = F_RDLCK;
        whole.l_whence = SEEK_SET;
        locked = fcntl(fd, kind == Kind::kPosixRead ? F_SETLK : F_OFD_SETLK, &whole) == 0;
      }
    }
    // Rights are given up only after locking, so the holder runs as nobody even on a file nobody
    // could not open.
    if (as_nobody && !opens_as_nobody && !become_nobody()) locked = false;
    const char answer = locked ? 'y' : 'n';
    if (write(ready[1], &answer, 1) != 1) _exit(1);
    char ignored = 0;
    while (read(release[0], &ignored, 1) > 0) {
    }
    _exit(0);
  }
  // If the child dies without answering, read now gives 0 and the answer stays 'n'.
  close(ready[1]);
  close(release[0]);
  pid_ = child;
  release_fd_ = release[1];
  char answer = 'n';
  while (read(ready[0], &answer, 1) < 0 && errno == EINTR) {
  }
  close(ready[0]);
  held_ = answer == 'y';
}

void LockHolder::Release() {
  if (pid_ < 0) return;
  // Closing the pipe ends the child's read loop; its exit drops the lock, and waiting for it makes
  // sure the lock is gone on return.
  close(release_fd_);
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  held_ = false;
}

std::vector<std::string> LocksOn(const std::string& path) {
  struct stat info {};
  std::vector<std::string> lines;
  if (stat(path.c_str(), &info) != 0) return lines;
  char key[64];
  // The blanks on both sides keep inode 42 from matching 421: device 8:1 gives " 08:01:42 ".
  std::snprintf(key, sizeof key, " %02x:%02x:%llu ", major(info.st_dev), minor(info.st_dev),
                static_cast<unsigned long long>(info.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    if ((line + " ").find(key) != std::string::npos) lines.push_back(line);
  }
  return lines;
}

}  // namespace testing_support
