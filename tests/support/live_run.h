// Runs the built korvina while the test goes on beside it: the screen is read as it comes, a
// test waits for a line it can see, sends a signal to this run alone, then collects the end.
// A helper process holds a lock that the run meets, for as long as the test says.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"

namespace testing_support {

class LiveRun {
 public:
  // Starts korvina in `cwd` with `args`; `env` as RunOptions takes it. With a `prefix`, that
  // program (found on PATH, given the test's own environment) starts korvina: setpriv to run
  // it as another user.
  LiveRun(const std::string& cwd, const std::vector<std::string>& args,
          const std::vector<std::string>& env = {}, const std::vector<std::string>& prefix = {});
  ~LiveRun();
  LiveRun(const LiveRun&) = delete;
  LiveRun& operator=(const LiveRun&) = delete;

  // Whether `text` reached standard error within `limit_ms` (a limit that only keeps a broken
  // run from hanging the test: the proof is the text).
  bool WaitForScreen(const std::string& text, int limit_ms = 30'000);
  // Sends a signal through a descriptor of the process, which cannot reach any other one.
  void Signal(int signal_number) const;
  // Waits for the end; a run that does not end within `limit_ms` is killed.
  RunResult Finish(int limit_ms = 60'000);

 private:
  void Read(int fd, std::string* sink);

  int pid_ = -1;
  int pidfd_ = -1;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string out_;
  std::string err_;
  std::thread out_reader_;
  std::thread err_reader_;
  bool finished_ = false;
  RunResult result_;
};

// Runs korvina to its end as RunKorvina does, as the user nobody with `as_nobody` (root only;
// `env` then goes over the test's environment); a run that has not ended within `limit_ms` is
// killed, so that a hang fails the test instead of stalling it.
RunResult RunKorvinaWithin(const std::string& cwd, const std::vector<std::string>& args,
                           const std::vector<std::string>& env = {}, bool as_nobody = false,
                           int limit_ms = 30'000);

// A process of the test's own that holds a lock on one file or directory until released.
class LockHolder {
 public:
  enum class Kind {
    kFlockExclusive,  // flock(LOCK_EX), as another run or the flock(1) command takes it
    kPosixRead,       // fcntl(F_SETLK) F_RDLCK over the whole file
    kOfdRead,         // fcntl(F_OFD_SETLK) F_RDLCK over the whole file
    kFlockShared,     // flock(LOCK_SH)
  };
  // Returns once the lock is held. The holder's command name is kProgram. With `as_nobody`
  // (root only), the holder becomes the user nobody once it holds the lock; with
  // `opens_as_nobody`, before it opens `path`, so that it holds only what nobody may open.
  static constexpr const char* kProgram = "lockholder";
  LockHolder(const std::string& path, Kind kind, bool as_nobody = false,
             bool opens_as_nobody = false);
  ~LockHolder() { Release(); }
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  bool held() const { return held_; }
  int pid() const { return pid_; }
  // Ends the holder (its locks go with it) and waits for it.
  void Release();

 private:
  int pid_ = -1;
  int release_fd_ = -1;
  bool held_ = false;
};

// The lines of /proc/locks that name the file or directory at `path`.
std::vector<std::string> LocksOn(const std::string& path);

}  // namespace testing_support
