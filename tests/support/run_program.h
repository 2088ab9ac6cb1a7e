// Runs the built korvina as a user runs it: in a given directory, with given arguments and
// environment, standard output and standard error caught apart.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

struct RunResult {
  int exit_code = -1;  // -1 when the program did not end by itself
  int signal = 0;      // the signal that ended it, if any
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
};

std::string KorvinaBinary();
RunResult RunKorvina(const RunOptions& options);
// Runs any program, found on PATH.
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
