// The scan of the source directory and the final report.
//
// Scan makes its first step before the area is prepared (config.h, PrepareArea), so that a
// source directory that cannot be listed stops the run before the listing is touched. It goes
// on over SourceDir and hands every
// subdirectory that is neither hidden nor system to AddDirToArea, in the order of the
// directory search; "." and ".." are passed over by name and plain files by the plain-file
// test. A subdirectory that is, or holds, the area or the work directory is passed over with
// a screen line: it is neither listed nor packed. Scan then clears the screen, writes the
// final report, and below it one line for each subdirectory that was not packed, with the
// reason, and ends the run.
#pragma once

#include "rt/find.h"

namespace run {

extern rt::FindRecord ScanRecord;

// Exit code of a run in which some subdirectories were passed over or not packed.
inline constexpr unsigned kSomeNotPacked = 1;

// The scan, the final report and the end of the run. Its first step comes before anything is
// written: a source directory that does not exist or cannot be searched stops the run with a
// screen line and the failure stop for its error (3 or 5).
[[noreturn]] void Scan();

}  // namespace run
