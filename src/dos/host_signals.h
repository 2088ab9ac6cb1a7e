// Inside the host layers only: what a child process starts with, and how the break signals
// that reach the program while a child runs are passed on to it.
//
// A host child is started and waited for like this:
//   { BreakSignalsHeld held; if (!BreakPending()) { spawn; SetRunningChild(pid); } }
//   wait for the child to end without reaping it; SetRunningChild(0); reap it.
// A break signal (SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2) that arrives while the
// child is known is noted (BreakPending)
// and sent on to the child with the same signal. Holding the signals back from the check to
// the moment the child's id is known means that a break arriving in between is delivered, and
// sent on, just after. Clearing the id before the reap means that none is sent to an id that
// a reaped child has given up: the program has one thread, so the handler runs either before
// the clear, on a child not yet reaped, or after it.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace dos {

// What a child's signals are set to before it runs its program: the signals the program
// itself changed (the only ones it ever changes) as they were at start-up, SIGCHLD at its
// default whatever it was, and the start-up mask. The start of the child's program leaves
// every other signal as the program itself got it.
struct ChildSignals {
  static constexpr int kChanged = 10;
  int numbers[kChanged];
  struct sigaction actions[kChanged];
  sigset_t mask;  // the start-up mask
};

const ChildSignals& StartupSignalsForChild();

// Keeps the break signals from being delivered to this thread while it lives; one
// that arrives meanwhile is delivered when it goes.
class BreakSignalsHeld {
 public:
  BreakSignalsHeld();
  ~BreakSignalsHeld();
  BreakSignalsHeld(const BreakSignalsHeld&) = delete;
  BreakSignalsHeld& operator=(const BreakSignalsHeld&) = delete;

 private:
  sigset_t saved_;
};

// The child that break signals are passed on to; 0 for none.
void SetRunningChild(pid_t child);

// The workers of the run (job_process.h), to which break signals are passed on as well. A
// worker is added while the break signals are held, and removed before it is reaped.
void AddWorkerToSignal(pid_t worker);
void RemoveWorkerToSignal(pid_t worker);
// In a new worker: the run's other workers are none of its own.
void ForgetWorkersToSignal();

}  // namespace dos
