// The help and version texts that a Linux user asks for.
//
// ShowHelpOrVersion looks at the command line: for the option "--help", or "-h" or "/?" as the
// only word, it writes the English help to standard output and ends the run with exit code 0;
// for the option "--version", it writes "korvina" and the version the same way. Any other
// command line, and one with a mistake, returns at once and the run goes on. It is called before
// the banner, so that the text stands alone and can be read by other programs.
#pragma once

#include "run/params.h"

namespace run {

enum class InfoRequest { kNone, kHelp, kVersion };

InfoRequest InfoRequestOf(const CommandLine& line);

void ShowHelpOrVersion();

}  // namespace run
