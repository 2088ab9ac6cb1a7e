// Which links the run goes through, decided over plain facts of them.
//
// Symbolic links: a link is followed only when it belongs to root or to the owner of what it
// points to. An uploader can make a link to any file or directory of another user
// (FILE_ID.DIZ -> /etc/shadow, a subdirectory -> /etc); the run, often root or the BBS's own
// user, would read, publish, copy or enter it as the reader the uploader is not. A link of the
// owner of its target gives its owner nothing they did not have, and root's links are the
// system's. While the directory strings the operator gave are made whole, a link of the user
// the program runs as counts as well (~/games -> /srv/upload/games): the operator named it.
//
// Hard links: a plain file with more than one hard link whose owner is not the owner of the
// directory that holds it is never read. Where the host lets users hard-link files they do not
// own (fs.protected_hardlinks = 0), an uploader's link to /etc/shadow is such a file: it sits in
// the uploader's directory and belongs to root.
//
// The facts are gathered by the host layer (dos/host_entry.h) from the entries it holds; nothing
// here looks at the disk.
#pragma once

#include <cstdint>
#include <optional>

namespace guard {

struct LinkFacts {
  std::uint32_t link_owner = 0;    // the symbolic link's owner
  std::uint32_t target_owner = 0;  // the owner of what it points to
  std::uint32_t running_user = 0;  // the user the program runs as
  bool operator_links = false;     // the operator's directory strings are being made whole
};

bool MayFollowLink(const LinkFacts& facts);

struct HardLinkFacts {
  bool regular = false;                       // the entry is a plain file
  std::uint64_t links = 0;                    // its hard links
  std::uint32_t owner = 0;                    // its owner
  std::optional<std::uint32_t> holder_owner;  // its directory's owner; none when not seen
};

// Whether the entry has names besides this one, so that its directory's owner must be asked.
bool HasOtherNames(const HardLinkFacts& facts);

// Whether the entry is another user's file linked in: a system entry, never read. A directory
// that cannot be looked at vouches for nothing.
bool IsForeignHardLink(const HardLinkFacts& facts);

}  // namespace guard
