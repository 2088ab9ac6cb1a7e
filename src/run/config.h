// The three directory strings of a run, the banner, the usage text and the configuration.
//
// ReadConfig reads the work directory from the first line of KORVINA.INI in the current
// directory, takes the source and area directories from the command line (the area directory
// defaults to the source directory) and stops the run with exit code 8 when the work directory
// is empty. It then makes the three strings whole: each that names an existing directory
// becomes its full DOS form, and any other relative one is taken against the start-up
// directory. Before the listing is touched, an operator's mistake stops the run with a screen
// line that says which (naming a directory string as the operator gave it and where it came
// from) and the failure stop: a work directory that is missing or no directory (3), or not
// empty (5), another user's or writable by others (5). PrepareArea, once the scan's first step
// found the source directory, checks what else would show only once the listing is touched
// (the listing's rule, guard/listing_rule.h, among it; it is kept again by the file that each
// entry is written into), and creates an empty FILES.BBS in the area directory when no entry of
// that name is there. The directory strings are written only by ReadConfig; the scan hands them
// down.
#pragma once

#include <string>

#include "area/area_dirs.h"
#include "rt/text_string.h"

namespace run {

extern area::AreaDirs Directories;
inline rt::TextString& WorkDir = Directories.work;
inline rt::TextString& SourceDir = Directories.source;
inline rt::TextString& AreaDir = Directories.area;

inline constexpr unsigned kNoWorkDirectory = 8;

// The three directory strings, for the words of a stop.
enum class DirString { kWork, kSource, kArea };

// A directory string as a stop line names it: its DOS form, then how the operator gave it
// (when that differs) and where it came from, with bytes the screen cannot show escaped:
// "C:\SRV\BBS\MK\wrok (/srv/bbs/mk/wrok, the first line of KORVINA.INI)". Valid once
// ReadConfig has read the three strings.
std::string ShownWithOrigin(DirString which);

// For a first parameter that begins with "-" (one "-" alone makes no option), the words that
// say what an option is and where the help is ("; options begin with --, see korvina --help");
// empty otherwise.
std::string OptionHint();

void ShowBanner();
[[noreturn]] void ShowUsage();
void ReadConfig();

// Before the listing is touched: the mistakes that would show only once it is (a listing that
// cannot be written, a work directory that is the area or the source, no archiver), each a stop
// with its words; then the copies a killed run left in the area are removed, and an empty
// FILES.BBS is created when none is there. Called by the scan once its first step succeeded.
void PrepareArea();

}  // namespace run
