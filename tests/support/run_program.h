// Runs the built korvina as a user runs it: in a given directory, with given arguments and
// environment, standard output and standard error caught apart.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Far above what any run of the suite takes, also under the sanitizers.
constexpr int kRunTimeLimitSeconds = 300;

struct RunResult {
  int exit_code = -1;      // -1 when the program did not end by itself
  int signal = 0;          // the signal that ended it, if any
  bool timed_out = false;  // killed (SIGKILL) at the end of the time limit
  std::string out;
  std::string err;
};

struct RunOptions {
  std::string cwd;
  std::vector<std::string> args;
  // Entries NAME=value; when empty, PATH of the test process and nothing else.
  std::vector<std::string> env;
  // Called with the process id as soon as the program has started, from the calling thread,
  // so that a test can send a signal to this run alone.
  std::function<void(int pid)> on_started = nullptr;
  // A program found on PATH, with its arguments, that starts korvina in its own process (as
  // prlimit or `sh -c 'exec "$0" "$@" >&-'` do), so that the run gets what it sets up.
  std::vector<std::string> launcher = {};
  // Standard error on a terminal (a pseudo-terminal in raw mode, so that its bytes arrive
  // unchanged in `err`) instead of a pipe.
  bool stderr_on_terminal = false;
  // A run that has not ended after this many seconds is a hung run: it is killed with SIGKILL
  // and the test fails. Far above any run of the suite, so that it only ends a hang.
  int time_limit_seconds = kRunTimeLimitSeconds;
};

// The built binary, or a copy of it that every user may run when the build lies where only its
// owner may enter.
std::string KorvinaBinary();
// The test's own PATH ("/usr/bin:/bin" when it has none), and the real archiver found on it.
std::string TestPath();
std::string RealArj();
// The last line of a screen's text, without its line end.
std::string LastLine(const std::string& text);
RunResult RunKorvina(const RunOptions& options);
// A program started with standard input on /dev/null and standard output and error on pipes
// of their own (standard error on a pseudo-terminal in raw mode when `stderr_on_terminal`),
// `argv` its program (searched on PATH when `search_path`) and arguments, `env` its
// environment (PATH of the test process and nothing else when empty). The caller reads `out`
// and `err` and reaps `pid`.
struct Spawned {
  pid_t pid = 0;
  int out = -1;
  int err = -1;
};
Spawned Spawn(const std::string& cwd, std::vector<std::string> argv, std::vector<std::string> env,
              bool search_path, bool stderr_on_terminal = false);

// Runs any program, found on PATH, within the time limit.
RunResult RunCommand(const std::string& cwd, const std::vector<std::string>& argv);

// The names of the files inside an archive as the real archiver lists them, in byte order.
std::vector<std::string> ArchivedNames(const std::string& archive);

// The user id of nobody, as whom RunKorvinaAsNobody runs.
uid_t NobodyUid();

// Runs korvina as the user nobody (setpriv), with the test's environment and `env` (entries
// NAME=value) over it; for root only.
RunResult RunKorvinaAsNobody(const std::string& cwd, const std::vector<std::string>& args,
                             const std::vector<std::string>& env = {});

}  // namespace testing_support
