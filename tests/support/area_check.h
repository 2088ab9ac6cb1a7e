// The promise of every run, checked on the area it ran on: an area changes only by whole
// subdirectories. Note the area before a run, then after it: every entry added names an archive
// that is new in the area, every new archive has its entry, each passes `arj t`, and every file
// the area held before is there with its bytes, the listing's earlier bytes first. Where the
// area is the source, its subdirectories are no files of the area.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace testing_support {

struct AreaBefore {
  std::map<std::string, std::string> files;  // every file of the area but the listing
  std::string listing;                       // empty when there was none
};

AreaBefore NoteArea(const std::string& area);

struct AreaChange {
  std::vector<std::string> entries;       // the archive names of the entries added, in order
  std::vector<std::string> new_archives;  // the files new in the area, in byte order
  std::vector<std::string> problems;      // what breaks the promise
};

// `foreign_lines` are whole lines (with their line end) that another program wrote into the
// listing meanwhile; they are kept, and are no entries of the run.
AreaChange CheckArea(const AreaBefore& before, const std::string& area,
                     const std::vector<std::string>& foreign_lines = {});

// CheckArea with a test failure for each problem; gives the archive names of the entries added.
std::vector<std::string> ExpectWholeSubdirectories(
    const AreaBefore& before, const std::string& area,
    const std::vector<std::string>& foreign_lines = {});

}  // namespace testing_support
