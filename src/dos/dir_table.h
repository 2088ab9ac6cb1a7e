// The table of DOS names of one host directory, kept between lookups.
//
// ReadDirTable gives the names of every entry of a directory (without "." and ".."), in byte
// order of their host names, each with its DOS name. A table is read once and kept; it is read
// again only when the directory has changed since (its inode, modification or change time
// differ), so a run over N subdirectories lists each directory once, not once per lookup. A
// table that was read within the same tick of the file-system clock as the directory's last
// change is not trusted again, since a second change in that tick would not show.
//
// The program's own changes to a directory (a file created, copied in, renamed or deleted by
// this process) are applied to its kept table instead of making it stale: StampDirectory
// before the change and NoteOwnChange after it. Adding or removing an entry whose DOS name is
// its own upper-case name, with no other entry of the same letters, changes no other DOS name,
// so such a change costs O(log N); any other change recomputes the names at the next lookup.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dos/dos_error.h"

namespace dos {

struct DirEntry {
  std::string host_name;
  std::string dos_name;
};

class DirTable {
 public:
  explicit DirTable(std::vector<std::string> host_names);

  // Every entry, in byte order of host names.
  const std::vector<DirEntry>& entries() const { return *SharedEntries(); }
  // The same list, to keep as it is while the table goes on changing.
  std::shared_ptr<const std::vector<DirEntry>> SharedEntries() const;

  // The entry that a name given in a path means: first the entry whose host name is exactly
  // that name, then the one whose DOS name equals it, letters without regard to case.
  std::optional<DirEntry> Find(std::string_view name) const;

  // The entry whose DOS name equals `name`, letters without regard to case.
  std::optional<DirEntry> FindDosName(std::string_view name) const;

  // The host names that equal `name` without regard to case, in byte order.
  std::vector<std::string> FindHostNamesIgnoringCase(std::string_view name) const;

  void Add(const std::string& host_name);
  void Remove(const std::string& host_name);

 private:
  struct UpperHash {
    std::size_t operator()(std::string_view text) const;
  };
  struct SameLetters {
    bool operator()(std::string_view a, std::string_view b) const;
  };

  void AssignNames() const;
  void ForgetNames() const;

  // host name -> DOS name; the DOS names hold only while names_valid_. The indexes below
  // refer to the strings held here.
  mutable std::map<std::string, std::string, std::less<>> dos_by_host_;
  mutable std::unordered_map<std::string_view, std::string_view> host_by_dos_;
  std::unordered_multiset<std::string_view, UpperHash, SameLetters> by_letters_;
  mutable bool names_valid_ = false;
  mutable std::shared_ptr<const std::vector<DirEntry>> entries_;
};

struct DirTableResult {
  std::shared_ptr<const DirTable> table;  // null on failure
  ErrorCode error = kNoError;
};

// The table of the host directory `host_dir` (a host path, absolute or relative to the
// current directory).
DirTableResult ReadDirTable(const std::string& host_dir);

// What a directory looked like at one moment, for NoteOwnChange.
struct DirStamp {
  bool valid = false;
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified {};
  struct timespec changed {};
};

DirStamp StampDirectory(const std::string& host_dir);

// This process has added and removed these entries in `host_dir`, which looked like `before`
// right before. A kept table that was right at `before` is brought up to date.
void NoteOwnChange(const std::string& host_dir, const DirStamp& before,
                   const std::vector<std::string>& added, const std::vector<std::string>& removed);

}  // namespace dos
