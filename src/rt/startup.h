// The start-up of a run, the first thing the program does.
//
// StartRun first opens standard input, output and error on the null device where they are
// closed, and installs the stop for a full heap; then it takes main's arguments for the
// command tail, saves the interrupt vectors into SavedVectors, installs the program's Ctrl-C,
// critical-error, divide-error and overlay handlers, opens StandardInput and StandardOutput,
// and binds both to the screen: from then on every text written to StandardOutput appears on
// the screen at once.
#pragma once

#include <string_view>
#include "rt/check_site.h"

namespace rt {

void StartRun(int argc, char** argv);

// Clears the screen (screen.h); not a text-file operation, so nothing to check.
void ClearScreen();

// True when nothing has been written to the screen yet, or the last text ended a line.
bool ScreenAtLineStart();

// Screen texts: the text written to StandardOutput, then CheckIo at the caller's site;
// WriteScreenLine ends the line too (each write checked on its own).
void WriteScreen(std::string_view text, CheckSite site = CheckSite::Here());
void WriteScreenLine(std::string_view text, CheckSite site = CheckSite::Here());

// The screen line that says a wait for what another program holds: "Waiting for NAME:
// another program holds it".
void WaitingFor(std::string_view name);

// A break that arrived while waiting ends the run as at a screen write: "^C", exit code 255.
[[noreturn]] void HonourBreak();

}  // namespace rt
