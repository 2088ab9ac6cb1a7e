#include "dos/job_process.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <vector>

#include "dos/copy_leftovers.h"
#include "dos/dos_path.h"
#include "dos/dos_vectors.h"
#include "dos/host_cache.h"
#include "dos/host_signals.h"
#include "dos/unique_fd.h"
#include "dos/write_all.h"

namespace dos {

struct WorkerAccess {
  static int& Pid(Worker& worker) { return worker.pid_; }
  static int& Screen(Worker& worker) { return worker.screen_; }
  static int& Output(Worker& worker) { return worker.output_; }
  static int& Result(Worker& worker) { return worker.result_; }
};

namespace {

// The workers running and the job directories made, for the end of the run.
std::vector<int> g_running;
std::vector<std::string> g_job_dirs;  // host paths
// In a worker: where its result goes.
int g_result_store = -1;

void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

void Forget(Worker& worker) {
  CloseIfOpen(WorkerAccess::Screen(worker));
  CloseIfOpen(WorkerAccess::Output(worker));
  CloseIfOpen(WorkerAccess::Result(worker));
}

// Whether standard output and the screen (standard error) are the same file: a worker's two
// are then kept as one, in the order it wrote them.
bool OutputIsScreen() {
  struct stat out {};
  struct stat screen {};
  return fstat(STDOUT_FILENO, &out) == 0 && fstat(STDERR_FILENO, &screen) == 0 &&
         out.st_dev == screen.st_dev && out.st_ino == screen.st_ino;
}

int NewStore(const char* name) {
  return memfd_create(name, MFD_CLOEXEC);
}

// Everything written into a store, onto `to`.
void Show(int store, int to) {
  char block[16 * 1024];
  off_t at = 0;
  for (;;) {
    const ssize_t got = pread(store, block, sizeof block, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;
    WriteAll(to, block, static_cast<std::size_t>(got));
    at += got;
  }
}

std::string ReadStore(int store) {
  std::string text;
  char block[16 * 1024];
  off_t at = 0;
  for (;;) {
    const ssize_t got = pread(store, block, sizeof block, at);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return text;
    text.append(block, static_cast<std::size_t>(got));
    at += got;
  }
}

// Removes a directory with everything in it, never following a link.
void RemoveTree(int parent_fd, const char* name) {
  const UniqueFd dir(openat(parent_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir) {
    // The names first, since the directory is changed while it is read.
    std::vector<std::string> names;
    const UniqueFd listing(dup(dir.get()));
    if (DIR* stream = listing ? fdopendir(dup(listing.get())) : nullptr) {
      while (const struct dirent* entry = readdir(stream)) {
        const std::string entry_name = entry->d_name;
        if (entry_name != "." && entry_name != "..") names.push_back(entry_name);
      }
      closedir(stream);
    }
    for (const std::string& entry : names) {
      struct stat info {};
      if (fstatat(dir.get(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISDIR(info.st_mode)) {
        RemoveTree(dir.get(), entry.c_str());
      } else {
        unlinkat(dir.get(), entry.c_str(), 0);
      }
    }
  }
  unlinkat(parent_fd, name, AT_REMOVEDIR);
}

}  // namespace

unsigned ProcessorCount() {
  cpu_set_t usable;
  if (sched_getaffinity(0, sizeof usable, &usable) == 0) {
    const int count = CPU_COUNT(&usable);
    if (count > 0) return static_cast<unsigned>(count);
  }
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<unsigned>(online) : 1;
}

WorkerStart StartWorker() {
  WorkerStart start;
  Worker& worker = start.worker;
  const bool one_store = OutputIsScreen();
  WorkerAccess::Screen(worker) = NewStore("korvina-job-screen");
  if (!one_store) WorkerAccess::Output(worker) = NewStore("korvina-job-output");
  WorkerAccess::Result(worker) = NewStore("korvina-job-result");
  if (WorkerAccess::Screen(worker) < 0 || WorkerAccess::Result(worker) < 0 ||
      (!one_store && WorkerAccess::Output(worker) < 0)) {
    start.error = ErrorFromErrno(errno);
    Forget(worker);
    return start;
  }
  const pid_t parent = getpid();
  pid_t pid = 0;
  {
    // A break from here until the worker is known is delivered once it is, and sent on.
    BreakSignalsHeld held;
    if (BreakPending()) {
      start.error = kAccessDenied;
      Forget(worker);
      return start;
    }
    pid = fork();
    if (pid == 0) {
      // The worker: it ends when the run ends, and writes only into its stores.
      if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(255);
      ForgetWorkersToSignal();
      g_running.clear();
      g_job_dirs.clear();
      const int screen = WorkerAccess::Screen(worker);
      const int output = one_store ? screen : WorkerAccess::Output(worker);
      if (dup2(output, STDOUT_FILENO) < 0 || dup2(screen, STDERR_FILENO) < 0) _exit(255);
      CloseIfOpen(WorkerAccess::Screen(worker));
      CloseIfOpen(WorkerAccess::Output(worker));
      g_result_store = WorkerAccess::Result(worker);
      WorkerAccess::Result(worker) = -1;
      start.in_worker = true;
      return start;
    }
    if (pid > 0) {
      AddWorkerToSignal(pid);
      g_running.push_back(pid);
    }
  }
  if (pid < 0) {
    start.error = ErrorFromErrno(errno, Access::kProgram);
    Forget(worker);
    return start;
  }
  WorkerAccess::Pid(worker) = pid;
  return start;
}

void EndWorker(std::string_view result) {
  // A result that cannot be handed over is no result: the run sees the worker fail.
  const bool handed =
      g_result_store >= 0 && WriteAll(g_result_store, result.data(), result.size()).whole;
  _exit(handed ? 0 : 255);
}

WorkerEnd WaitForWorker(Worker& worker) {
  WorkerEnd end;
  const pid_t pid = WorkerAccess::Pid(worker);
  if (pid <= 0) return end;
  // Reaped only once no signal can be sent on to it: until then its id cannot be given to
  // another process.
  siginfo_t ended{};
  while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
  RemoveWorkerToSignal(pid);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  std::erase(g_running, pid);
  WorkerAccess::Pid(worker) = 0;

  const int screen = WorkerAccess::Screen(worker);
  if (WorkerAccess::Output(worker) >= 0) Show(WorkerAccess::Output(worker), STDOUT_FILENO);
  Show(screen, STDERR_FILENO);
  if (WIFEXITED(status)) {
    end.exit_code = static_cast<std::uint8_t>(WEXITSTATUS(status));
    if (end.exit_code == 0) end.result = ReadStore(WorkerAccess::Result(worker));
  } else {
    end.exit_code = 255;
    end.killed_by = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  }
  Forget(worker);
  return end;
}

JobDirectory MakeJobDirectory(std::string_view work_dos_path) {
  JobDirectory job;
  const ResolvedPath work = ResolvePath(work_dos_path);
  if (work.error != kNoError || !work.found) {
    job.error = work.error != kNoError ? work.error : kPathNotFound;
    return job;
  }
  const UniqueFd work_fd(
      open(work.host_path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!work_fd) {
    job.error = ErrorFromErrno(errno);
    return job;
  }
  for (int tries = 0; tries < 100; ++tries) {
    // Six characters drawn as COPY draws those of its temporary names.
    const std::string drawn = NewCopyName();
    const std::string name = ".korvina-job-" + drawn.substr(drawn.size() - 6);
    if (!IsJobDirName(name)) continue;
    if (mkdirat(work_fd.get(), name.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      job.error = ErrorFromErrno(errno);
      return job;
    }
    job.dos_path = std::string(work_dos_path) + "\\" + name;
    if (job.dir.Open(job.dos_path) != WorkDirectory::Opened::kOpen || !job.dir.HoldForRun()) {
      unlinkat(work_fd.get(), name.c_str(), AT_REMOVEDIR);
      job.error = kAccessDenied;
      return job;
    }
    g_job_dirs.push_back(work.host_path + "/" + name);
    return job;
  }
  job.error = kAccessDenied;
  return job;
}

void KeepAreaAsSeen(const DirectoryKey& area) {
  KeepTableAsSeen(static_cast<dev_t>(area.device), static_cast<ino_t>(area.inode));
}

void EndJobs() {
  for (const int pid : g_running) kill(pid, SIGTERM);
  for (const int pid : g_running) {
    RemoveWorkerToSignal(pid);
    while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
    }
  }
  g_running.clear();
  for (const std::string& host_path : g_job_dirs) {
    const std::size_t slash = host_path.find_last_of('/');
    const std::string parent = slash == 0 ? "/" : host_path.substr(0, slash);
    const UniqueFd parent_fd(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (parent_fd) RemoveTree(parent_fd.get(), host_path.c_str() + slash + 1);
  }
  g_job_dirs.clear();
}

}  // namespace dos
