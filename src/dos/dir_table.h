// The table of DOS names of one host directory, kept between lookups.
//
// ReadDirTable gives the names of every entry of a directory (without "." and ".."), in byte
// order of their host names, each with its DOS name. A table is read once and kept; it is read
// again only when the directory has changed since (its inode, modification or change time
// differ), so a run over N subdirectories lists each directory once, not once per lookup. A
// table that was read within the same tick of the file-system clock as the directory's last
// change is not trusted again, since a second change in that tick would not show.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos/dos_error.h"

namespace dos {

struct DirEntry {
  std::string host_name;
  std::string dos_name;
};

class DirTable {
 public:
  explicit DirTable(std::vector<std::string> sorted_host_names);

  const std::vector<DirEntry>& entries() const { return entries_; }

  // The entry that a name given in a path means: first the entry whose host name is exactly
  // that name, then the one whose DOS name equals it, letters without regard to case.
  std::optional<std::size_t> Find(std::string_view name) const;

  // The entry whose DOS name equals `name`, letters without regard to case.
  std::optional<std::size_t> FindDosName(std::string_view name) const;

 private:
  std::vector<DirEntry> entries_;
  std::unordered_map<std::string_view, std::size_t> by_host_name_;
  std::unordered_map<std::string_view, std::size_t> by_dos_name_;
};

struct DirTableResult {
  std::shared_ptr<const DirTable> table;  // null on failure
  ErrorCode error = kNoError;
};

// The table of the host directory `host_dir` (a host path, absolute or relative to the
// current directory).
DirTableResult ReadDirTable(const std::string& host_dir);

}  // namespace dos
