// Inside the host layers only: what a child process must start with so that it sees the
// signal dispositions and mask of the program's start-up.
#pragma once

#include <signal.h>

namespace dos {

struct ChildSignals {
  sigset_t mask;      // the start-up mask
  sigset_t defaults;  // signals the program changed that were at their default at start-up
};

const ChildSignals& StartupSignalsForChild();

}  // namespace dos
