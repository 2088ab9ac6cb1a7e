#include "dos/dos_vectors.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "dos/host_signals.h"

namespace dos {
namespace {

// SIGQUIT, SIGUSR1 and SIGUSR2 would end the program outright, leaving the listing inside an
// entry and the work directory full: they are a break too.
constexpr std::array kBreakSignals = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2};
constexpr std::array kChangedSignals = {SIGINT,  SIGTERM, SIGHUP, SIGQUIT, SIGUSR1,
                                        SIGUSR2, SIGPIPE, SIGFPE, SIGXFSZ, SIGCHLD};

std::array<std::atomic<Vector>, 256> g_vectors{};
std::array<struct sigaction, NSIG> g_startup_actions{};
ChildSignals g_child_signals{};
volatile sig_atomic_t g_break_noted = 0;
bool g_break_signals_caught = false;
// Read by the signal handler: the host child that break signals are passed on to.
std::atomic<pid_t> g_running_child{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);
// The run's workers, each a slot of its own; 0 in a free slot.
constexpr std::size_t kMostWorkers = 256;
std::array<std::atomic<pid_t>, kMostWorkers> g_workers{};

bool IgnoredAtStartup(int signal_number) {
  return g_startup_actions[signal_number].sa_handler == SIG_IGN;
}

// A break interrupts the call that waits (no SA_RESTART), so that no read or wait goes on for
// ever after it: each waiting loop asks BreakPending when its call comes back.
void Install(int signal_number, void (*handler)(int), int flags = SA_RESTART) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  sigaction(signal_number, &action, nullptr);
}

void OnBreakSignal(int signal_number) {
  g_break_noted = 1;
  // A signal sent to the program alone (kill, a service manager) must end a child that would
  // otherwise run on for ever.
  if (const pid_t child = g_running_child.load(); child > 0) {
    const int saved_errno = errno;
    kill(child, signal_number);
    errno = saved_errno;
  }
  for (const std::atomic<pid_t>& slot : g_workers) {
    if (const pid_t worker = slot.load(); worker > 0) {
      const int saved_errno = errno;
      kill(worker, signal_number);
      errno = saved_errno;
    }
  }
  if (const Vector hook = g_vectors[kCtrlBreakVector].load()) {
    hook(static_cast<std::uint16_t>(signal_number));
  }
}

void OnDivideError(int) {
  const Vector handler = g_vectors[kDivideErrorVector].load();
  if (handler != nullptr) handler(0);
  // A handler that returns would fault again at once: let the default action end the process.
  sigaction(SIGFPE, &g_startup_actions[SIGFPE], nullptr);
}

void CatchBreakSignals() {
  if (g_break_signals_caught) return;
  for (const int signal_number : kBreakSignals) {
    if (!IgnoredAtStartup(signal_number)) Install(signal_number, OnBreakSignal, 0);
  }
  g_break_signals_caught = true;
}

}  // namespace

void CaptureStartupSignals() {
  static_assert(kChangedSignals.size() == ChildSignals::kChanged);
  sigprocmask(SIG_SETMASK, nullptr, &g_child_signals.mask);
  for (std::size_t i = 0; i < kChangedSignals.size(); ++i) {
    const int signal_number = kChangedSignals[i];
    sigaction(signal_number, nullptr, &g_startup_actions[signal_number]);
    g_child_signals.numbers[i] = signal_number;
    struct sigaction& action = g_child_signals.actions[i];
    action = {};
    sigemptyset(&action.sa_mask);
    action.sa_handler =
        IgnoredAtStartup(signal_number) && signal_number != SIGCHLD ? SIG_IGN : SIG_DFL;
  }
  // A closed pipe on standard output or error must not end the run in the middle of a write.
  Install(SIGPIPE, SIG_IGN);
  // A write past the file-size limit (ulimit -f) then fails as on a full disk, with its words,
  // instead of ending the run in the middle of an entry.
  Install(SIGXFSZ, SIG_IGN);
  // With child ends ignored, the system reaps each child itself and how it ended is lost: a
  // failed archiver would pass for one that succeeded.
  if (IgnoredAtStartup(SIGCHLD)) Install(SIGCHLD, SIG_DFL);
}

void RestoreStartupSignals() {
  for (const int signal_number : kChangedSignals) {
    sigaction(signal_number, &g_startup_actions[signal_number], nullptr);
  }
  g_break_signals_caught = false;
  sigprocmask(SIG_SETMASK, &g_child_signals.mask, nullptr);
}

const ChildSignals& StartupSignalsForChild() {
  return g_child_signals;
}

BreakSignalsHeld::BreakSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (const int signal_number : kBreakSignals) sigaddset(&held, signal_number);
  pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

BreakSignalsHeld::~BreakSignalsHeld() {
  pthread_sigmask(SIG_SETMASK, &saved_, nullptr);
}

void SetRunningChild(pid_t child) {
  g_running_child.store(child);
}

void AddWorkerToSignal(pid_t worker) {
  for (std::atomic<pid_t>& slot : g_workers) {
    if (slot.load() == 0) {
      slot.store(worker);
      return;
    }
  }
}

void RemoveWorkerToSignal(pid_t worker) {
  for (std::atomic<pid_t>& slot : g_workers) {
    if (slot.load() == worker) slot.store(0);
  }
}

void ForgetWorkersToSignal() {
  for (std::atomic<pid_t>& slot : g_workers) slot.store(0);
}

Vector GetVector(std::uint8_t number) {
  return g_vectors[number].load();
}

void SetVector(std::uint8_t number, Vector routine) {
  g_vectors[number].store(routine);
  if (number == kCtrlBreakVector && routine != nullptr) {
    CatchBreakSignals();
    if (g_break_noted) routine(0);
  } else if (number == kDivideErrorVector) {
    if (routine != nullptr) {
      Install(SIGFPE, OnDivideError);
    } else {
      sigaction(SIGFPE, &g_startup_actions[SIGFPE], nullptr);
    }
  }
}

bool BreakPending() {
  return g_break_noted != 0;
}

void RaiseCtrlC() {
  if (const Vector handler = g_vectors[kCtrlCVector].load()) handler(0);
  _exit(255);
}

}  // namespace dos
