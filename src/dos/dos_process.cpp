#include "dos/dos_process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "dos/command_tail.h"
#include "dos/dir_identity.h"
#include "dos/dos_find.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "dos/dos_vectors.h"
#include "dos/host_cache.h"
#include "dos/host_entry.h"
#include "dos/host_signals.h"
#include "dos/job_process.h"
#include "guard/program_rule.h"

extern char** environ;

namespace dos {
namespace {

std::string g_command_tail;
std::string g_environment_block;
CommandInterpreter g_interpreter = nullptr;
ChildReturn g_last_return;
std::vector<DirectoryKey> g_no_program_dirs;

std::vector<std::string> Words(std::string_view text) {
  const std::vector<std::string_view> words = CommandTailWords(text);
  return {words.begin(), words.end()};
}

bool SameLetters(std::string_view a, std::string_view b) {
  return UpperAscii(a) == UpperAscii(b);
}

ErrorCode SpawnHostProgram(std::string_view program_path, std::string_view command_tail) {
  // Only a path that begins at the root names the same file wherever the run stands (S10).
  const DosPathParts parts = ParseDosPath(program_path);
  if (parts.error != kNoError) return parts.error;
  if (!parts.absolute) return kFileNotFound;
  const ResolvedPath path = ResolvePath(program_path);
  if (path.error != kNoError) return path.error;
  if (!path.found || !ProgramMayBeTakenFrom(path.host_path)) return kFileNotFound;
  return RunHostProgram(path.host_path, Words(command_tail));
}

// What a child needs to run its program, made ready before it starts: until it runs the
// program it shares the program's memory (the program waits meanwhile), so it only calls the
// host, and tells a failure through `error`.
struct ChildStart {
  const char* path;
  char* const* argv;
  char* const* envp;
  const ChildSignals* signals;
  int open_max;   // where descriptors end, for a host that cannot close them at once
  pid_t parent;   // this process
  int error = 0;  // errno of the failed start of the program
};

// The child: it is killed when this process ends (a run killed outright can end nothing
// itself, and an archiver left running would go on in a work directory that nothing locks),
// the signals the program changed go back (a handler of the program's must never run in the
// child), no descriptor is passed on but 0 to 2, the start-up mask is taken and the program
// runs.
int RunInChild(void* data) {
  auto& start = *static_cast<ChildStart*>(data);
  if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) {
    start.error = errno;
    _exit(kCommandNotFound);
  }
  // Killed before the line above, the parent sent nothing: the child was handed on already.
  if (getppid() != start.parent) _exit(kCommandNotFound);
  for (int i = 0; i < ChildSignals::kChanged; ++i) {
    sigaction(start.signals->numbers[i], &start.signals->actions[i], nullptr);
  }
  if (syscall(SYS_close_range, 3U, ~0U, 0U) != 0) {
    for (int fd = 3; fd < start.open_max; ++fd) close(fd);
  }
  sigprocmask(SIG_SETMASK, &start.signals->mask, nullptr);
  execve(start.path, start.argv, start.envp);
  start.error = errno;
  _exit(kCommandNotFound);
}

// Starts the child as vfork does, on a stack of its own, with every signal held until it has
// set its own: the program goes on once the child runs its program or has ended. The child's
// id, or -1 with errno.
pid_t StartChild(ChildStart& start) {
  alignas(64) static char stack[64 * 1024];
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  const pid_t child =
      clone(RunInChild, stack + sizeof stack, CLONE_VM | CLONE_VFORK | SIGCHLD, &start);
  const int clone_errno = errno;
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = clone_errno;
  return child;
}

// The argument vector of execve, pointing into `arguments`.
std::vector<char*> ArgumentVector(std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  return argv;
}

// The environment vector of execve, pointing into the environment block (one "NAME=value"
// after another, each ended by a NUL, and the block by another).
std::vector<char*> EnvironmentVector() {
  std::vector<char*> envp;
  for (std::size_t at = 0; at < g_environment_block.size() && g_environment_block[at] != '\0';
       at = g_environment_block.find('\0', at) + 1) {
    envp.push_back(g_environment_block.data() + at);
  }
  envp.push_back(nullptr);
  return envp;
}

// Waits for the running program to end and keeps how it ended. The child is reaped only once
// no signal can be sent on to it: until then its id cannot be given to another process.
void WaitForProgram(pid_t child) {
  siginfo_t ended{};
  while (waitid(P_PID, child, &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  SetRunningChild(0);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  // What the child did is not known to the caches.
  NoteProgramRan();
  if (WIFEXITED(status)) {
    g_last_return = {static_cast<std::uint8_t>(WEXITSTATUS(status)), false};
  } else {
    g_last_return = {255, true, WIFSIGNALED(status) ? WTERMSIG(status) : 0};
  }
}

}  // namespace

ErrorCode RunHostProgram(const std::string& host_path, std::vector<std::string> arguments) {
  g_last_return = {};
  // Another user's link, or a dangling one, is no program. Looked at as it is started: a
  // program found earlier in the run may have been replaced by such a link since.
  if (!StatHostEntry(host_path)) {
    g_last_return.start_error = ErrorFromErrno(errno, Access::kProgram);
    return g_last_return.start_error;
  }
  arguments.insert(arguments.begin(), host_path);
  std::vector<char*> argv = ArgumentVector(arguments);
  std::vector<char*> envp = EnvironmentVector();

  static const int open_max = static_cast<int>(sysconf(_SC_OPEN_MAX));
  ChildStart start{host_path.c_str(),
                   argv.data(),
                   envp.data(),
                   &StartupSignalsForChild(),
                   open_max,
                   getpid(),
                   0};
  pid_t child = 0;
  int failed = 0;
  bool broken_off = false;
  {
    // A break from here until the child is known is delivered once it is, and sent on.
    BreakSignalsHeld held;
    broken_off = BreakPending();
    if (!broken_off) {
      child = StartChild(start);
      failed = child < 0 ? errno : start.error;
      if (failed == 0) SetRunningChild(child);
    }
  }
  if (broken_off) {
    g_last_return = {255, true};
    return kAccessDenied;
  }
  if (failed != 0) {
    // A child that could not run the program has ended already.
    if (child > 0) {
      while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    g_last_return.start_error = ErrorFromErrno(failed, Access::kProgram);
    return g_last_return.start_error;
  }
  WaitForProgram(child);
  return kNoError;
}

std::optional<std::string> HostProgramOf(std::string_view program_path) {
  if (program_path.empty() || SameLetters(program_path, kBuiltInInterpreter)) return std::nullopt;
  const DosPathParts parts = ParseDosPath(program_path);
  if (parts.error != kNoError || !parts.absolute) return std::nullopt;
  const ResolvedPath path = ResolvePath(program_path);
  if (path.error != kNoError || !path.found || !ProgramMayBeTakenFrom(path.host_path)) {
    return std::nullopt;
  }
  // As RunHostProgram looks at it: another user's link, or a dangling one, is no program.
  const std::optional<struct stat> entry = StatHostEntry(path.host_path);
  if (!entry || !S_ISREG(entry->st_mode) ||
      faccessat(AT_FDCWD, path.host_path.c_str(), X_OK, AT_EACCESS) != 0) {
    return std::nullopt;
  }
  return path.host_path;
}

void SetDirectoriesNoProgramIsTaken(std::initializer_list<std::string_view> dos_dirs) {
  g_no_program_dirs.clear();
  for (const std::string_view dir : dos_dirs) {
    if (const std::optional<DirectoryKey> key = KeyOf(dir)) g_no_program_dirs.push_back(*key);
  }
}

bool ProgramMayBeTakenFrom(const std::string& host_path) {
  // The entry and every directory above it, each known by its identity, so that neither a
  // link nor a bind mount spells its way around the check.
  return guard::MayTakeProgramFrom(KeysOfHostPlace(host_path), g_no_program_dirs);
}

void OpenMissingStandardHandles() {
  for (int handle = STDIN_FILENO; handle <= STDERR_FILENO; ++handle) {
    if (fcntl(handle, F_GETFD) >= 0 || errno != EBADF) continue;
    // The handles below are open, so the lowest free number, which the open takes, is this one.
    const int opened = open("/dev/null", O_RDWR);
    struct stat info {};
    if (opened < 0) _exit(static_cast<std::uint8_t>(ErrorFromErrno(errno)));
    // Anything else there would take what the run and its programs write to the handle.
    if (fstat(opened, &info) != 0 || !S_ISCHR(info.st_mode) || info.st_rdev != makedev(1, 3)) {
      _exit(kFileNotFound);
    }
  }
}

void StartProcess(int argc, char** argv) {
  g_command_tail.clear();
  for (int i = 1; i < argc; ++i) {
    if (i > 1) g_command_tail += ' ';
    g_command_tail += argv[i];
  }
  g_environment_block.clear();
  bool has_comspec = false;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    const std::string_view text = *entry;
    if (text.empty()) continue;
    has_comspec = has_comspec || text.substr(0, text.find('=')) == "COMSPEC";
    g_environment_block.append(text);
    g_environment_block += '\0';
  }
  if (!has_comspec) {
    g_environment_block += "COMSPEC=";
    g_environment_block += kBuiltInInterpreter;
    g_environment_block += '\0';
  }
  g_environment_block += '\0';
}

std::string_view CommandTail() {
  return g_command_tail;
}

const std::string& EnvironmentBlock() {
  return g_environment_block;
}

void ConsoleOutput(std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = write(STDOUT_FILENO, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
}

void Terminate(std::uint8_t exit_code) {
  // No worker of the run outlives it, and no job's work directory stays.
  EndJobs();
  std::exit(exit_code);
}

void InstallCommandInterpreter(CommandInterpreter interpreter) {
  g_interpreter = interpreter;
}

ErrorCode Exec(std::string_view program_path, std::string_view command_tail) {
  g_last_return = {};
  if (BreakPending()) {
    g_last_return = {255, true};
    return kAccessDenied;
  }
  if (SameLetters(program_path, kBuiltInInterpreter)) {
    if (g_interpreter == nullptr) return kFileNotFound;
    // The interpreter runs here: what it leaves of a host program its command started is kept.
    const std::uint8_t code = g_interpreter(command_tail);
    g_last_return.code = code;
    g_last_return.broken_off = BreakPending();
    return kNoError;
  }
  if (program_path.empty()) return kFileNotFound;
  return SpawnHostProgram(program_path, command_tail);
}

ChildReturn LastChildReturn() {
  return g_last_return;
}

bool IsBuiltInInterpreter(std::string_view program_path) {
  return SameLetters(program_path, kBuiltInInterpreter);
}

std::string SignalName(int signal_number) {
  if (const char* name = sigabbrev_np(signal_number)) return std::string("SIG") + name;
  return "signal " + std::to_string(signal_number);
}

}  // namespace dos
