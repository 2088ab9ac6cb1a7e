// The scan of the source directory and the final report.
//
// Scan makes its first step before the area is prepared (config.h, PrepareArea), so that a
// source directory that cannot be listed stops the run before the listing is touched. It goes
// on over SourceDir and hands every
// subdirectory that is neither hidden nor system to AddDirToArea, in the order of the
// directory search; "." and ".." are passed over by name and plain files by the plain-file
// test. A subdirectory that is, or holds, the area or the work directory is passed over with
// a screen line: it is neither listed nor packed. Before the first subdirectory the listing is
// read once, keeping only the archive names that the source's subdirectories could have, so that
// each subdirectory is told whether its archive is listed. Scan then clears the screen, counts
// what was packed, already packed and not packed, gives the listing's length before the run (to
// cut it back to), writes the final report, below it one line for each subdirectory that was not
// packed, with the reason, then the archives that the run added, and ends the run: with 0 when
// every subdirectory was packed or already packed.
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
