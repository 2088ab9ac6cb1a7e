// One subdirectory of the source directory: its entry in the listing, and its packing.
//
// AddDirToArea appends the subdirectory's entry to AreaDir\FILES.BBS: the name in a
// 12-character column with the archive's extension, " [00] ", then either "+" and each line
// of its FILE_ID.DIZ, or " ≡ bez komentara" (the "≡" is the single byte F0h); every line
// ends in CR LF. Of a description only the whole lines within its first 64 KiB are taken, a
// break is honoured between them, and a FILE_ID.DIZ that is the listing itself counts as
// absent. The first entry of a run first removes the temporary copies that a killed run left
// in the area (copy_leftovers.h). It then packs the subdirectory (pack.h) while the listing is
// still open, closes the listing and reports the outcome on the screen ("Adding NAME ok!", or
// "Adding NAME failed: REASON"). A failed file operation ends the run with the failure stop;
// the listing then keeps only whole entries (text_file.h).
#pragma once

#include "area/area_dirs.h"
#include "area/outcome.h"
#include "rt/text_string.h"

namespace area {

// Whether the subdirectory went into its archive, and why not; the listing entry is there
// either way.
PackResult AddDirToArea(AreaDirs& dirs, const rt::TextString& name);

// The name column of an entry: the name, ".ARJ" and blanks, cut to 12 characters; an archive
// name longer than that stands whole, so that the entry always names its file.
rt::TextString NameColumn(const rt::TextString& name);

}  // namespace area
