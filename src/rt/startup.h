// The start-up of a run, the first thing the program does.
//
// StartRun takes main's arguments for the command tail, saves the interrupt vectors into
// SavedVectors, installs the program's Ctrl-C, critical-error, divide-error and overlay
// handlers, opens StandardInput and StandardOutput, and binds both to the screen: from then
// on every text written to StandardOutput appears on the screen at once.
#pragma once

namespace rt {

void StartRun(int argc, char** argv);

// Clears the screen (screen.h); not a text-file operation, so nothing to check.
void ClearScreen();

}  // namespace rt
