// The names that a listing lists.
//
// A listing may hold other tools' entries in other layouts and be of any size: it is read once,
// linearly, through a buffer of fixed size, and the names it lists are the first words of its
// lines that do not begin with a blank or "+" (a description's further lines). A line ends at
// CR LF, a lone CR or a lone LF; a word ends at any character from 0 to 32. Names are given in
// upper case (a-z to A-Z), so that they compare with an entry's name letters without regard to
// case. A first word longer than 255 characters names no file the host can hold and is passed
// over. Memory beyond the buffer is whatever the caller keeps of the names.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_error.h"

namespace area {

// Called with each listed name in upper case and the number of its line, from 1.
using ListedNameFn = std::function<void(std::string_view name, std::uint64_t line)>;

// How long the listing was as read, and where an append to it begins: at its end, or at the
// first ^Z of its last 128 bytes, where the append cuts it (text_file.h).
struct ListingLength {
  std::uint64_t size = 0;
  std::uint64_t append_at = 0;
};

// Reads the listing that `dos_path` names: 0, or the DOS error of its open or of a read.
dos::ErrorCode ForEachListedName(std::string_view dos_path, const ListedNameFn& each,
                                 ListingLength* length = nullptr);

// A set of names that is filled first and then only looked up: a name of up to 16 characters
// (the archive name of any DOS name) costs 16 bytes in it, with no node or string of its own,
// so that a run over many subdirectories keeps their archive names in little memory. The
// names are kept in blocks, which a growing set never moves.
class NameSet {
 public:
  NameSet() = default;
  NameSet(std::initializer_list<std::string_view> names);
  void Insert(std::string_view name);
  bool Contains(std::string_view name) const;
  bool operator==(const NameSet& other) const;

 private:
  static constexpr std::size_t kInside = 16;
  // The name, padded with NULs: a name that holds a NUL is kept as a longer one.
  using Inside = std::array<char, kInside>;
  void Sort() const;
  mutable std::deque<Inside> inside_;
  mutable std::vector<std::string> longer_;
  mutable bool sorted_ = true;
};

// Which of `wanted` (names in upper case) the listing lists; nothing else is kept.
struct ListedNames {
  dos::ErrorCode error = dos::kNoError;
  NameSet names;
  ListingLength length;
};
ListedNames ListedAmong(std::string_view dos_path, const NameSet& wanted);

}  // namespace area
