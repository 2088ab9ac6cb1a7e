// Which leftover copies a run may remove, decided over plain facts of them.
//
// COPY writes each file under a hidden temporary name in the destination directory and renames
// it into place when complete; a run killed outright meanwhile leaves that file behind, and the
// next run removes it. The rule: only a plain file whose name has exactly the form COPY gives
// (the prefix and six letters or digits), that belongs to the user the program runs as, may go.
// Where the area is the source, an uploader can name a file like a temporary copy
// (.korvina-copy-Notes1), or put a link or a directory of such a name there: it is the
// uploader's, and stays. That no live COPY still writes it is the host layer's to tell (it is
// held locked: dos/copy_leftovers.h), as is that the entry removed is the one judged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace guard {

// The form of COPY's temporary names: the prefix, then kCopyUniqueLength of the characters.
inline constexpr std::string_view kCopyPrefix = ".korvina-copy-";
inline constexpr std::size_t kCopyUniqueLength = 6;
inline constexpr std::string_view kCopyUniqueCharacters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

// True for a name of the form COPY gives its temporary files.
bool IsCopyLeftoverName(std::string_view host_name);

struct LeftoverFacts {
  bool regular = false;            // the entry is a plain file
  std::uint32_t owner = 0;         // its owner
  std::uint32_t running_user = 0;  // the user the program runs as
};

// Whether an entry of a leftover's name may be removed, once no live copy holds it.
bool MayRemoveLeftover(const LeftoverFacts& facts);

}  // namespace guard
