// DOS's find-first / find-next directory search.
//
// The caller owns the search state and passes it to every step, so searches nest and
// interleave freely, and a search goes on over the directory it started in even after the
// current directory has changed. A directory's entries are read once, at the first step, and
// come in byte order of their host names, with "." and ".." first in every directory but the
// root. Names are matched against DOS names with DOS's wildcard rules; a name without
// wildcards finds the one entry that the path lookup would find. An entry is admitted by DOS's
// attribute rules: one that is hidden, system or a directory only when the mask holds each of
// those bits that it has. A symbolic link is followed only as dos_path.h says; any other link
// is a system entry.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dir_identity.h"
#include "dos/dos_error.h"

namespace dos {

namespace attribute {
inline constexpr std::uint8_t kReadOnly = 0x01;
inline constexpr std::uint8_t kHidden = 0x02;
inline constexpr std::uint8_t kSystem = 0x04;
inline constexpr std::uint8_t kVolumeLabel = 0x08;
inline constexpr std::uint8_t kDirectory = 0x10;
inline constexpr std::uint8_t kArchive = 0x20;
}  // namespace attribute

// What the program reads of an entry found. The attributes are the kind (directory, plain
// file with the archive bit, or system entry) and the hidden bit; the read-only bit and the
// time of the last change are never asked for, so a search does not work them out.
struct FoundEntry {
  std::string name;  // the DOS name, at most 12 characters
  std::string host_name;
  std::uint8_t attributes = 0;
  std::uint32_t size = 0;
  std::uint64_t host_size = 0;  // the whole size of a plain file, where `size` stops at 4 GiB
  // The device and inode of what the entry is (for a link followed, of what it points to).
  DirectoryKey key;
};

struct SearchState;

// What a search keeps between its steps; copying it shares the place.
struct Search {
  std::shared_ptr<SearchState> state;
};

// A search whose caller has no use for "." and "..": they are neither shown nor looked at.
enum class DotEntries { kShown, kLeftOut };
ErrorCode FindFirst(std::string_view dos_pattern, std::uint8_t mask, Search& search,
                    FoundEntry& found, DotEntries dots = DotEntries::kShown);
ErrorCode FindNext(Search& search, FoundEntry& found);

// The host names that found no DOS name in the table of the directory that a search with
// wildcards steps through, as the search sees it; nothing when no such search is going on.
std::optional<std::vector<std::string>> NamelessHostNames(const Search& search);

}  // namespace dos
