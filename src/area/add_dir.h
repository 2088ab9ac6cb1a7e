// One subdirectory of the source directory: its entry in the listing, and its packing.
//
// AddDirToArea makes the subdirectory's entry: the name in a 12-character column with the
// archive's extension, " [00] ", then either "+" and each line of its FILE_ID.DIZ, or
// " ≡ bez komentara" (the "≡" is the single byte F0h); every line ends in CR LF. Of a description
// only the whole lines within its first 64 KiB are taken, a break is honoured between them, and a
// FILE_ID.DIZ that is the listing itself counts as absent. It then packs the subdirectory (pack.h),
// and only once the archive is in the area is the entry appended to AreaDir\FILES.BBS: in one
// write, at the listing's end as it is then, into the FILES.BBS at its path then. A subdirectory
// that ends unpacked leaves no entry; one already packed (its archive in the area holds exactly
// its files) gets its entry only when the listing does not list the archive. The screen says how
// it ended ("Adding NAME ok!", "Adding NAME already packed in NAME.ARJ", or "Adding NAME failed:
// REASON"), then what of it was left out. What an upload cannot give (a subdirectory
// or FILE_ID.DIZ that cannot be read, a subdirectory swapped meanwhile) fails that subdirectory; a
// failure with the listing ends the run with the failure stop, and the archive of the entry that
// could not be written goes again.
#pragma once

#include <cstdint>
#include <string>

#include "area/area_dirs.h"
#include "area/outcome.h"
#include "dos/dir_identity.h"
#include "rt/text_string.h"

namespace area {

// Whether the subdirectory went into its archive, and why not; only a packed one has its entry.
// `name` is its DOS name, `host_name` its name on the host, and `key` what the scan found it
// to be: it is read only through a directory found to be that one. `listed`: whether the
// listing lists its archive's name; an already packed subdirectory that it does not list gets
// its entry again.
PackResult AddDirToArea(AreaDirs& dirs, const rt::TextString& name, const std::string& host_name,
                        const dos::DirectoryKey& key, bool listed);

// AddDirToArea in two parts, for a job: PrepareDir shows the first line, makes the entry and
// packs (for a job, up to the step into the area); FinishDir, called with what PrepareDir gave
// once the subdirectory is pinned no more in this process, clears the screen, writes the entry
// when the archive is in the area, and says how the subdirectory ended.
struct EntryMade;
struct PreparedDir;
PreparedDir PrepareDir(AreaDirs& dirs, const rt::TextString& name, const dos::DirectoryKey& key,
                       bool listed);
PackResult FinishDir(AreaDirs& dirs, const rt::TextString& name, const std::string& host_name,
                     const PreparedDir& prepared, bool listed);

// The subdirectory's entry as it goes into the listing, its description read from its
// FILE_ID.DIZ ("DiZ found.." or "no diz" ends the screen line); `read` is false (and `error`
// says why) when its description cannot be read.
struct EntryMade {
  std::string text;
  bool read = true;
  std::uint16_t error = 0;
};
EntryMade MakeEntry(const AreaDirs& dirs, const rt::TextString& name);

struct PreparedDir {
  EntryMade entry;
  PackResult packed;
};

// The name column of an entry: the name, ".ARJ" and blanks, cut to 12 characters; an archive
// name longer than that stands whole, so that the entry always names its file.
rt::TextString NameColumn(const rt::TextString& name);

}  // namespace area
