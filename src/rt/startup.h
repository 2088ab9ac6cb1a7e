// The start-up of a run, the first thing the program does.
//
// StartRun first opens standard input, output and error on the null device where they are
// closed, and installs the stop for a full heap; then it takes main's arguments for the
// command tail, saves the interrupt vectors into SavedVectors, installs the program's Ctrl-C,
// critical-error, divide-error and overlay handlers, opens StandardInput and StandardOutput,
// and binds both to the screen: from then on every text written to StandardOutput appears on
// the screen at once.
#pragma once

namespace rt {

void StartRun(int argc, char** argv);

}  // namespace rt
