// Jobs: copies of the run that each pack one subdirectory while the run goes on.
//
// StartWorker makes a copy of the running program (a worker) that goes on from the call with
// everything the run holds, and tells the two apart. A worker's screen and standard output go
// into a store of their own, never straight to the run's: WaitForWorker, called by the run in
// the order it chooses, waits for the worker's end and only then shows what it wrote, so that
// each subdirectory's lines stand whole and in the run's order. A worker ends with EndWorker,
// handing the run a result of its own making; any other end (a break, a stop) is seen in
// its exit code. A worker is killed when the run ends first (even when the run is killed
// outright), a break that reaches the run is sent on to every worker, and every end of the
// run ends the workers still running (a break sent to each, then waited for) before the
// process goes.
//
// MakeJobDirectory makes a job's work directory inside the work directory, held by this run
// until its end, when it is removed with what it holds (work_dir.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos/dir_identity.h"
#include "dos/dos_error.h"
#include "dos/work_dir.h"

namespace dos {

// The number of processors the run may use, at least 1.
unsigned ProcessorCount();

class Worker {
 public:
  Worker() = default;
  int pid() const { return pid_; }
  bool started() const { return pid_ > 0; }

 private:
  friend struct WorkerAccess;
  int pid_ = 0;
  int screen_ = -1;  // the worker's screen, and its standard output when the two are one
  int output_ = -1;  // its standard output, when the run's goes elsewhere than its screen
  int result_ = -1;
};

struct WorkerStart {
  bool in_worker = false;  // this is the worker
  Worker worker;           // in the run: the worker started
  ErrorCode error = kNoError;
};

// Nothing is started once a break is pending (kAccessDenied, as a program start).
WorkerStart StartWorker();

// In the worker: hands `result` to the run and ends the worker.
[[noreturn]] void EndWorker(std::string_view result);

struct WorkerEnd {
  std::uint8_t exit_code = 0;
  int killed_by = 0;                  // the host signal that ended it; 0 when none did
  std::optional<std::string> result;  // what EndWorker handed over; none for any other end
};

// Waits for the worker to end, shows what it wrote (its screen on the run's screen, its
// standard output on the run's), and gives how it ended.
WorkerEnd WaitForWorker(Worker& worker);

// A job's work directory, made inside the work directory that `work_dos_path` names: its DOS
// path (the work directory's, "\" and its host name, which no DOS name can equal) and the
// directory, open and held for the run.
struct JobDirectory {
  std::string dos_path;
  WorkDirectory dir;
  ErrorCode error = kNoError;
};
JobDirectory MakeJobDirectory(std::string_view work_dos_path);

// In a worker: the area `area` is taken as the run saw it when the worker started (host_cache.h,
// KeepTableAsSeen); the worker never changes it.
void KeepAreaAsSeen(const DirectoryKey& area);

// Ends every worker still running (a break sent to each, then waited for) and removes every
// job directory made: part of every end of the run. Nothing in a worker.
void EndJobs();

}  // namespace dos
