// The screen as the program's standard text files.
//
// BindScreenFiles binds StandardInput and StandardOutput to the screen (screen.h): from then
// on every text written to StandardOutput appears on the screen at once, and reading
// StandardInput meets its end at once (the keyboard is never read). The routines below are
// the screen texts of the program, each followed by CheckIo at the caller's site.
#pragma once

#include <string_view>

#include "dos/lock_wait.h"
#include "dos/work_dir.h"
#include "rt/check_site.h"

namespace rt {

void BindScreenFiles();

// Clears the screen (screen.h); not a text-file operation, so nothing to check.
void ClearScreen();

// True when nothing has been written to the screen yet, or the last text ended a line.
bool ScreenAtLineStart();

// Screen texts: the text written to StandardOutput, then CheckIo at the caller's site;
// WriteScreenLine ends the line too (each write checked on its own).
void WriteScreen(std::string_view text, CheckSite site = CheckSite::Here());
void WriteScreenLine(std::string_view text, CheckSite site = CheckSite::Here());

// The screen line that says a wait for what another program holds, by its DOS name, its host
// path and, where the host tells, the holder: "Waiting for C:\SRV\BBS\WORK (/srv/bbs/work):
// process 1234 (flock) holds it"; "another program holds it" where the host does not tell.
void WaitingFor(std::string_view name, const dos::LockHolder& holder);

// The screen line that says a wait was given up when its limit passed (lock_wait.h):
// "Stopped waiting for NAME (HOST) after 10 minutes without a terminal: ... holds it".
void GaveUpWaiting(std::string_view name, const dos::LockHolder& holder);

// The screen line that says the listing is written past a reader's lock (guard/lock_rule.h)
// after its while: "Writing to NAME (HOST) after 10 seconds: only a reader's lock is left,
// ... holds it".
void WritingPastReader(std::string_view name, const dos::LockHolder& holder);

// Takes the work directory's lock, saying a wait for another program once; a break meanwhile
// ends the run as at a screen write, and the end of the wait's limit is the failure stop
// (lock violation, 33).
void LockWorkDirectory(dos::WorkDirectory& work_dir, std::string_view name,
                       CheckSite site = CheckSite::Here());

// A break that arrived while waiting ends the run as at a screen write: "^C", exit code 255.
[[noreturn]] void HonourBreak();

}  // namespace rt
