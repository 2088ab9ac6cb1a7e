// The text screen of this host: standard error.
//
// Screen text goes to standard error, never to standard output, and is shown at once. A DOS
// line end (CR LF) reaches the screen as the host's "\n". Clearing the screen writes the
// terminal's clear-and-home sequence only when standard error is a terminal whose kind TERM
// names (not unset, empty or "dumb"), so that logs and dumb terminals stay clean. Startup hooks the
// Ctrl-Break vector: SIGINT, SIGTERM and SIGHUP only set a flag, and the next screen write honours
// it with "^C" and a line end, then raises Ctrl-C, which ends the run with exit code 255. Writing
// to the screen never fails.
#pragma once

#include <string_view>

namespace screen {

void Startup();

// Shows the text; afterwards a pending break is honoured.
void Write(std::string_view text);

void Clear();

// True when nothing has been shown yet, or the last text shown ended a line (or the screen was
// cleared since).
bool AtLineStart();

}  // namespace screen
