// The scan of the source directory and the final report.
//
// Scan lists SourceDir once and hands every subdirectory that is neither hidden nor system to
// AddDirToArea, in the order of the directory search; "." and ".." are passed over by name
// and plain files by the plain-file test. It then clears the screen, writes the final report
// and ends the run. A source directory that does not exist (or a device error at the first
// step) ends the run with the failure stop for that error, so a mistyped directory is never
// reported as a finished area.
#pragma once

#include "rt/find.h"

namespace run {

extern rt::FindRecord ScanRecord;

// Exit code of a run in which some subdirectories were listed but not packed.
inline constexpr unsigned kSomeNotPacked = 1;

[[noreturn]] void Scan();

}  // namespace run
