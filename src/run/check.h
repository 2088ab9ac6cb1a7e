// korvina --check [AREA]: whether an area's listing and its files agree.
//
// CheckArea reads AREA\FILES.BBS once, linearly (listed_names.h), and the area's entries once,
// and writes to standard output one line for each disagreement: a name that the listing lists
// whose file is not in the area, and an archive (a plain file whose DOS name ends in ".ARJ")
// that the listing does not list; then a line that sums up. A listed name is in the area when
// an entry's host name is that name, letters without regard to case, or its DOS name is. AREA
// is the current directory when omitted; no KORVINA.INI is read, and nothing is written. The
// run ends with 0 when the two agree and 1 otherwise; an area that is no directory, or a
// listing that cannot be read, stops the run with its words and its DOS error.
#pragma once

namespace run {

[[noreturn]] void CheckArea();

}  // namespace run
