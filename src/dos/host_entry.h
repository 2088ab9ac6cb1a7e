// Host entries named by host paths, seen as the path lookup sees them.
//
// The host layers keep host paths that the lookup has found (dos_path.h) and come back to
// them later: to enter a directory, to start a program, to copy a file. Between the lookup and
// that use the last component may have been replaced by a symbolic link. These services apply
// the rule of the lookup again at the moment of use: a link in the last component is followed
// only when it belongs to root or to the owner of what it points to. Any other link, and one
// that is dangling or loops, is a system entry: it is never followed, and both services fail
// with errno ELOOP for it, as the host does for a link it is told not to follow.
//
// The link judged is the link used: it is held open itself, its owner and its target read from
// what is held, and its target's owner taken from what the target leads to as it is opened. So
// a link swapped in for another between the look and the use is never followed.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>

#include "dos/unique_fd.h"

namespace dos {

// Whether a symbolic link that belongs to `link_owner` may be followed to what belongs to
// `target_owner` (guard/link_rule.h): a link of root's, or of the owner of what it points to;
// while a FollowOperatorLinks lives, also a link of the user the program runs as (the operator
// named the directory strings that are made whole meanwhile: ~/games -> /srv/upload/games).
bool MayFollowLink(uid_t link_owner, uid_t target_owner);

// Whether the two describe the same entry: the same device and inode.
bool SameEntry(const struct stat& a, const struct stat& b);

class FollowOperatorLinks {
 public:
  FollowOperatorLinks();
  ~FollowOperatorLinks();
  FollowOperatorLinks(const FollowOperatorLinks&) = delete;
  FollowOperatorLinks& operator=(const FollowOperatorLinks&) = delete;
};

// A plain file with more than one hard link whose owner is not the owner of the directory
// that holds it (guard/link_rule.h): a system entry, never read. Where the host lets users
// hard-link files they do not own, an uploader's link to /etc/shadow would otherwise be read as
// root reads it. `info` describes the entry at `path` (relative to `dir_fd`), not following a link.
bool IsForeignHardLink(int dir_fd, const std::string& path, const struct stat& info);

// A host path as a directory descriptor and a path relative to it: below the directory that
// RegisterHeldDirectory names (the pinned subdirectory, named by the host as
// /proc/PID/fd/N), the descriptor held and the rest, so that the host resolves no name of the
// way again; AT_FDCWD and the whole path otherwise. `path` points into the given string.
struct AtPath {
  int dir;
  const char* path;
};
AtPath AtHostPath(const std::string& host_path);
void RegisterHeldDirectory(std::string host_dir, int fd);
void ForgetHeldDirectory();

// The entry at `host_path` ("" is the current directory): what a followed link points to,
// else the entry itself. Nothing (with errno) when it is not there or is a link that is not
// followed.
std::optional<struct stat> StatHostEntry(const std::string& host_path);

// Opens the entry at `host_path` with open(2) `flags` (no O_CREAT), following a link in the
// last component only as StatHostEntry does. What is opened is the entry that was judged: one
// that took the name meanwhile is refused (ELOOP). A link's target is judged before it is
// opened as asked, so a FIFO or device behind another user's link is never opened at all.
// `opened`, when given, receives what was opened, as fstat(2) tells it.
UniqueFd OpenHostEntry(const std::string& host_path, int flags, struct stat* opened = nullptr);

}  // namespace dos
