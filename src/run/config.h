// The three directory strings of a run, the banner, the usage text and the configuration.
//
// ReadConfig reads the work directory from the first line of KORVINA.INI in the current
// directory, takes the source and area directories from the command line (the area directory
// defaults to the source directory), ends the run with exit code 8 when the work directory is
// empty, and creates an empty FILES.BBS in the area directory when no plain file of that name
// is there. The directory strings are written only there.
#pragma once

#include "rt/text_string.h"

namespace run {

extern rt::TextString WorkDir;
extern rt::TextString SourceDir;
extern rt::TextString AreaDir;

inline constexpr unsigned kNoWorkDirectory = 8;

void ShowBanner();
[[noreturn]] void ShowUsage();
void ReadConfig();

}  // namespace run
