#include "dos/dos_path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dos/dir_table.h"
#include "dos/dos_names.h"
#include "dos/host_cache.h"
#include "dos/host_entry.h"

namespace dos {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

using Components = DosPathParts;

// The grammar of a DOS path, in one place: an optional drive (only C: exists), then components
// separated by "\" or "/", runs of separators counting as one, blanks at the end of a component
// passed over. Calls `each` with every component, and gives false for a path on another drive,
// or with a component that is blank or holds a NUL. `absolute` tells whether the path begins
// at the root.
template <typename Each>
bool ForEachComponent(std::string_view path, bool& absolute, Each each) {
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    if (std::toupper(static_cast<unsigned char>(path[0])) != 'C') return false;
    path.remove_prefix(2);
  }
  absolute = !path.empty() && IsSeparator(path.front());
  std::size_t at = 0;
  while (at < path.size()) {
    if (IsSeparator(path[at])) {
      ++at;
      continue;
    }
    std::size_t end = at;
    for (; end < path.size() && !IsSeparator(path[end]); ++end) {
      if (path[end] == '\0') return false;
    }
    std::size_t kept = end;
    while (kept > at && path[kept - 1] == ' ') --kept;
    if (kept == at) return false;  // a blank component
    if (!each(path.substr(at, kept - at))) return false;
    at = end;
  }
  return true;
}

Components Split(std::string_view path) {
  Components parts;
  if (!ForEachComponent(path, parts.absolute, [&](std::string_view name) {
        parts.names.push_back(name);
        return true;
      })) {
    return {kPathNotFound, false, {}};
  }
  return parts;
}

// What the lookup finds for one name.
enum class Entry { kNone, kPlain, kFollowedLink, kSystemLink };

Entry Examine(const std::string& host_path, bool* directory = nullptr,
              struct stat* seen = nullptr) {
  struct stat info {};
  const AtPath at = AtHostPath(host_path);
  if (fstatat(at.dir, at.path, &info, AT_SYMLINK_NOFOLLOW) != 0) return Entry::kNone;
  if (directory != nullptr) *directory = S_ISDIR(info.st_mode);
  if (seen != nullptr) *seen = info;
  if (!S_ISLNK(info.st_mode)) return Entry::kPlain;
  struct stat target {};
  return ExamineLink(AT_FDCWD, host_path.c_str(), info, target) == LinkUse::kFollowed
             ? Entry::kFollowedLink
             : Entry::kSystemLink;
}

struct Looked {
  std::string host_name;
  Entry entry = Entry::kNone;
  bool directory = false;  // a directory itself, not a link to one
  struct stat info {};     // the entry itself, not followed, where `entry` is not kNone
  // Why the directory could not be listed for the name, where the cause is no missing
  // directory or permission (too many open files, a device fault): the name may be there.
  ErrorCode error = kNoError;
};

// The host name of `name` in `host_dir`, and whether it is there at all.
Looked Lookup(const std::string& host_dir, std::string_view name) {
  if (name == "." || name == "..") {
    // Only a directory has them.
    struct stat info {};
    if (stat(HostJoin(host_dir.empty() ? "." : host_dir, ".").c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
      return {};
    }
    return {std::string(name), Entry::kPlain};
  }
  Looked looked;
  looked.entry = Examine(HostJoin(host_dir, name), &looked.directory, &looked.info);
  if (looked.entry != Entry::kNone) {
    looked.host_name = std::string(name);
    return looked;
  }
  const DirTableResult listed = ReadDirTable(host_dir);
  if (listed.table == nullptr) {
    if (listed.error != kPathNotFound && listed.error != kAccessDenied) looked.error = listed.error;
    return looked;
  }
  if (const auto entry = listed.table->FindDosName(name)) {
    looked.entry = Examine(HostJoin(host_dir, entry->host_name), &looked.directory, &looked.info);
    looked.host_name = entry->host_name;
    return looked;
  }
  return {};
}

// The host path of the components taken as exact host names.
std::string LiteralPath(const Components& parts, std::size_t count) {
  std::size_t length = 1;
  for (std::size_t i = 0; i < count; ++i) length += parts.names[i].size() + 1;
  std::string literal;
  literal.reserve(length);
  if (parts.absolute) literal.push_back('/');
  for (std::size_t i = 0; i < count; ++i) {
    if (!literal.empty() && literal.back() != '/') literal.push_back('/');
    literal.append(parts.names[i]);
  }
  return literal;
}

// The subdirectory being worked on, pinned: the directory found to be the one the scan saw,
// held open, and every path through it resolved from what is held (through the host's name
// of the open directory, /proc/self/fd/N), never through its path again. So a directory or
// link swapped in for it meanwhile is never read.
struct PinnedDirectory {
  std::vector<std::string> names;  // its DOS path's components
  UniqueFd fd;
  std::string host_dir;
  std::vector<std::pair<std::string, SurveyedFile>> surveyed;  // by host name, in byte order
  bool file_changed = false;
};
std::optional<PinnedDirectory> g_pinned;

bool SameLetters(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::toupper(static_cast<unsigned char>(x)) ==
                  std::toupper(static_cast<unsigned char>(y));
         });
}

// Whether the first `count` components of `parts` are the pinned directory's.
bool IsPinned(const Components& parts, std::size_t count) {
  if (!g_pinned || !parts.absolute || count != g_pinned->names.size()) return false;
  for (std::size_t i = 0; i < count; ++i) {
    if (!SameLetters(parts.names[i], g_pinned->names[i])) return false;
  }
  return true;
}

// Whether the path names the pinned directory or passes through it.
bool ThroughPinned(const Components& parts) {
  return g_pinned && parts.names.size() >= g_pinned->names.size() &&
         IsPinned(parts, g_pinned->names.size());
}

int OpenWithoutLinks(const char* host_path, int flags) {
  static bool unsupported = false;  // a host without openat2
  if (unsupported) {
    errno = ENOSYS;
    return -1;
  }
  struct open_how how {};
  how.flags = static_cast<std::uint64_t>(flags);
  how.resolve = RESOLVE_NO_SYMLINKS;
  long fd;
  do {
    fd = syscall(SYS_openat2, AT_FDCWD, *host_path == '\0' ? "." : host_path, &how, sizeof how);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && errno == ENOSYS) unsupported = true;
  return static_cast<int>(fd);
}

// The resolved directories are kept in host_cache.h, which tells their rule. Here is decided
// which are kept (the way of an absolute path without "." or "..", with no link on it) and how
// the host confirms one before it is used; one it does not confirm falls back to the lookup of
// every name.

// The kept directory as the host resolves it again with no link on the way (O_PATH), which
// confirms it for the rest of the round; an invalid descriptor when the host does not.
UniqueFd OpenConfirming(ResolvedDir& dir) {
  UniqueFd fd(OpenWithoutLinks(dir.host_dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd) NoteConfirmed(dir);
  return fd;
}

// Whether the host still resolves the kept directory with no link on the way.
bool Confirm(ResolvedDir& dir) {
  return ConfirmedInCommand(dir) || OpenConfirming(dir).valid();
}

// The host directory that holds the kept directory `host_dir` (an absolute path).
std::string HolderOf(const std::string& host_dir) {
  const std::size_t slash = host_dir.find_last_of('/');
  return slash == 0 ? "/" : host_dir.substr(0, slash);
}

// The DOS directory key of the first `count` components.
std::string DirKey(const Components& parts, std::size_t count) {
  std::string key;
  for (std::size_t i = 0; i < count; ++i) {
    key.push_back('\\');
    key.append(parts.names[i]);
  }
  return key;
}

bool IsDotName(std::string_view name) {
  return name == "." || name == "..";
}

// The host path of a DOS path whose components are all taken as exact host names, as Split
// and LiteralPath give it, in one pass and without allocating; false for a path that Split
// refuses, that names no entry below a directory, that does not fit, or that has a component
// of an alias's shape (most likely an alias, which the host does not know; see ResolveParent).
bool LiteralHostPath(std::string_view path, char (&host)[PATH_MAX], std::string_view& last) {
  std::size_t length = 0;
  last = {};
  bool absolute = false;
  const bool parsed = ForEachComponent(path, absolute, [&](std::string_view name) {
    if (HasAliasShape(name)) return false;
    if (length == 0 && absolute) host[length++] = '/';
    const std::size_t room = sizeof host - 1 - length;
    if (name.size() + 1 > room) return false;
    if (length != 0 && host[length - 1] != '/') host[length++] = '/';
    name.copy(host + length, name.size());
    length += name.size();
    last = name;
    return true;
  });
  if (!parsed) return false;
  host[length] = '\0';
  return !last.empty();
}

}  // namespace

std::string HostJoin(const std::string& host_dir, std::string_view name) {
  if (host_dir.empty()) return std::string(name);
  std::string joined = host_dir;
  if (joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

LinkUse ExamineLink(int dir_fd, const char* path, const struct stat& link, struct stat& target) {
  if (fstatat(dir_fd, path, &target, 0) != 0) return LinkUse::kBroken;
  return MayFollowLink(link.st_uid, target.st_uid) ? LinkUse::kFollowed : LinkUse::kNotFollowed;
}

void KeepOpenedDirectory(std::string_view dos_path) {
  const Components parts = Split(dos_path);
  if (parts.error != kNoError || !parts.absolute || parts.names.size() < 2 ||
      ThroughPinned(parts) || std::any_of(parts.names.begin(), parts.names.end(), IsDotName)) {
    return;
  }
  // Opened in a kept directory, or by its exact host names, with no link on the way.
  const ResolvedDir* dir = FindResolved(DirKey(parts, parts.names.size() - 1));
  std::string host = dir != nullptr ? HostJoin(dir->host_dir, parts.names.back())
                                    : LiteralPath(parts, parts.names.size());
  KeepResolved(DirKey(parts, parts.names.size()), std::move(host));
}

ExactOpen OpenExactPath(std::string_view dos_path, int flags,
                        bool (*last_wanted)(std::string_view)) {
  ExactOpen opened;
  opened.error = ENOENT;
  // A path through the pinned directory is resolved from what is held.
  if (g_pinned && ThroughPinned(Split(dos_path))) return opened;
  // An absolute path in a directory already resolved: the host opens the last name in the
  // directory found before, with no link allowed on the whole way.
  if (AnyResolved()) {
    const Components parts = Split(dos_path);
    if (parts.error == kNoError && parts.absolute && parts.names.size() >= 2 &&
        std::none_of(parts.names.begin(), parts.names.end(), IsDotName)) {
      const std::string_view last_name = parts.names.back();
      if (const ResolvedDir* dir = FindResolved(DirKey(parts, parts.names.size() - 1))) {
        if (HasAliasShape(last_name) || (last_wanted != nullptr && !last_wanted(last_name))) {
          return opened;
        }
        opened.last = last_name;
        opened.tried = HostJoin(dir->host_dir, last_name);
        opened.fd.reset(OpenWithoutLinks(opened.tried.c_str(), flags));
        opened.error = opened.fd ? 0 : errno;
        return opened;
      }
    }
  }
  char host[PATH_MAX];
  std::string_view last_name;
  if (!LiteralHostPath(dos_path, host, last_name) || last_name == "." || last_name == ".." ||
      (last_wanted != nullptr && !last_wanted(last_name))) {
    return opened;
  }
  opened.last = last_name;
  opened.tried = host;
  opened.fd.reset(OpenWithoutLinks(host, flags));
  opened.error = opened.fd ? 0 : errno;
  return opened;
}

namespace {

// Looks up each of `names` in turn from `host_dir`, by exact host name first, then by DOS name;
// false when one is not a directory there. `linked` tells whether a link was followed.
ErrorCode LookUpEach(std::string& host_dir, const std::vector<std::string_view>& names,
                     std::size_t from, bool& linked) {
  for (std::size_t i = from; i < names.size(); ++i) {
    const Looked looked = Lookup(host_dir, names[i]);
    if (looked.error != kNoError) return looked.error;
    if (looked.entry != Entry::kPlain && looked.entry != Entry::kFollowedLink) {
      return kPathNotFound;
    }
    linked = linked || looked.entry == Entry::kFollowedLink;
    host_dir = HostJoin(host_dir, looked.host_name);
  }
  return kNoError;
}

// The first strategy: the longest part of an absolute way (`key`, the way's DOS key) that is
// already resolved, taken from the kept places once the host confirms it. How many names it
// resolved, 0 for none; `host_dir` receives the place.
std::size_t ResolveThroughKept(const Components& parts, const std::string& key,
                               std::string& host_dir) {
  if (!AnyResolved()) return 0;
  std::size_t boundary = key.size();
  for (std::size_t count = parts.names.size(); count > 0; --count) {
    const std::string_view prefix = std::string_view(key).substr(0, boundary);
    boundary -= parts.names[count - 1].size() + 1;
    ResolvedDir* found = FindResolved(prefix);
    if (found == nullptr) continue;
    if (!Confirm(*found)) {
      DropResolved(prefix);
      return 0;
    }
    host_dir = found->host_dir;
    return count;
  }
  return 0;
}

// The second strategy: most paths name every directory by its exact host name and pass no
// link, so the host resolves the whole way at once, with the same result as looking up each
// name in turn. Where the last directory or the one before is named by its DOS name (a
// subdirectory with a long name), the host still resolves the way up to it at once. A name of
// an alias's shape is most likely an alias, which the host does not know: the way is tried at
// once only up to it ("-" alone is common in host names, so only the whole shape counts). How
// many names it resolved, 0 for none; `host_dir` receives the place.
std::size_t ResolveAtOnce(const Components& parts, std::string& host_dir) {
  constexpr std::size_t kNamesLookedUp = 2;
  const std::size_t before_alias = static_cast<std::size_t>(
      std::find_if(parts.names.begin(), parts.names.end(), HasAliasShape) - parts.names.begin());
  for (std::size_t exact = before_alias; exact > 0 && exact + kNamesLookedUp >= before_alias;
       --exact) {
    std::string literal = LiteralPath(parts, exact);
    if (UniqueFd(OpenWithoutLinks(literal.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC))) {
      host_dir = std::move(literal);
      return exact;
    }
    if (errno != ENOENT) return 0;
  }
  return 0;
}

}  // namespace

ResolvedParent ResolveParent(std::string_view dos_path) {
  ResolvedParent resolved;
  Components parts = Split(dos_path);
  if (parts.error != kNoError) {
    resolved.error = parts.error;
    return resolved;
  }
  if (parts.absolute) resolved.host_dir.push_back('/');
  if (parts.names.empty()) return resolved;
  const std::string_view last = parts.names.back();
  parts.names.pop_back();
  bool linked = false;  // a link was followed on the way: the place is not kept
  if (ThroughPinned(parts)) {
    // Below the pinned directory: from what is held, and nothing of the way is kept.
    resolved.host_dir = g_pinned->host_dir;
    resolved.error = LookUpEach(resolved.host_dir, parts.names, g_pinned->names.size(), linked);
    if (resolved.error != kNoError) return resolved;
  } else {
    // An absolute way without "." or ".." is kept once resolved.
    const bool keepable = parts.absolute && !parts.names.empty() &&
                          std::none_of(parts.names.begin(), parts.names.end(), IsDotName);
    const std::string key = keepable ? DirKey(parts, parts.names.size()) : std::string();
    std::size_t resolved_names = keepable ? ResolveThroughKept(parts, key, resolved.host_dir) : 0;
    // A way that a kept place holds whole is kept already.
    const bool kept_whole = resolved_names != 0 && resolved_names == parts.names.size();
    if (resolved_names == 0) resolved_names = ResolveAtOnce(parts, resolved.host_dir);
    // The rest name by name; a link on the way takes the lookup of every name after it.
    resolved.error = LookUpEach(resolved.host_dir, parts.names, resolved_names, linked);
    if (resolved.error != kNoError) return resolved;
    if (keepable && !linked && !kept_whole) KeepResolved(key, resolved.host_dir);
  }
  resolved.last = std::string(last);
  resolved.has_last = true;
  return resolved;
}

namespace {

// A directory found as the last name of an absolute path in `host_dir`, looked up from
// `looked_at` on, is kept when the way to it is (the way then has no link either), with the
// stamp of `host_dir` when no change since `looked_at` can hide behind it.
void KeepFoundDirectory(std::string_view dos_path, std::string host_path,
                        const std::string& host_dir, const struct timespec& looked_at) {
  const Components parts = Split(dos_path);
  if (parts.error != kNoError || !parts.absolute || parts.names.size() < 2 ||
      std::any_of(parts.names.begin(), parts.names.end(), IsDotName) ||
      FindResolved(DirKey(parts, parts.names.size() - 1)) == nullptr) {
    return;
  }
  KeepResolved(DirKey(parts, parts.names.size()), std::move(host_path),
               StampSettledBefore(host_dir, looked_at));
}

// The kept directory that a whole absolute path names, while the directory that holds it is
// unchanged since the lookup (moved to the front of the kept places), or null; `key`
// receives its key. One whose holder has changed is dropped.
ResolvedDir* KeptWhole(std::string_view dos_path, std::string& key) {
  if (!AnyResolved()) return nullptr;
  const Components parts = Split(dos_path);
  if (parts.error != kNoError || !parts.absolute || parts.names.empty() ||
      std::any_of(parts.names.begin(), parts.names.end(), IsDotName)) {
    return nullptr;
  }
  key = DirKey(parts, parts.names.size());
  ResolvedDir* kept = FindResolved(key);
  if (kept == nullptr || !kept->parent.valid) return nullptr;
  // Within a round, a holder found as stamped once is taken as it, as a confirmation is.
  if (HolderSeenInCommand(*kept)) return kept;
  if (!StillAsStamped(HolderOf(kept->host_dir), kept->parent)) {
    DropResolved(key);
    return nullptr;
  }
  NoteHolderSeen(*kept);
  return kept;
}

// A whole absolute path that names a kept directory, confirmed by the host with no link on
// the way: the directory as a ResolvedPath, or nothing.
std::optional<ResolvedPath> KeptDirectory(std::string_view dos_path) {
  std::string key;
  ResolvedDir* kept = KeptWhole(dos_path, key);
  if (kept == nullptr) return std::nullopt;
  if (!Confirm(*kept)) {
    DropResolved(key);
    return std::nullopt;
  }
  ResolvedPath resolved;
  resolved.host_path = kept->host_dir;
  resolved.host_dir = HolderOf(kept->host_dir);
  resolved.host_name = kept->host_dir.substr(kept->host_dir.find_last_of('/') + 1);
  resolved.found = true;
  resolved.directory = true;
  return resolved;
}

}  // namespace

std::optional<OpenedKeptDirectory> OpenKeptDirectory(std::string_view dos_path) {
  if (g_pinned && ThroughPinned(Split(dos_path))) return std::nullopt;
  std::string key;
  ResolvedDir* kept = KeptWhole(dos_path, key);
  if (kept == nullptr) return std::nullopt;
  UniqueFd fd = OpenConfirming(*kept);
  if (!fd) {
    DropResolved(key);
    return std::nullopt;
  }
  return OpenedKeptDirectory{std::move(fd), kept->host_dir};
}

namespace {

// The pinned directory itself, as the path that names it resolves.
ResolvedPath ThePinnedDirectory() {
  ResolvedPath resolved;
  resolved.host_path = g_pinned->host_dir;
  resolved.host_dir = HolderOf(g_pinned->host_dir);
  resolved.host_name = resolved.host_path.substr(resolved.host_path.find_last_of('/') + 1);
  resolved.found = true;
  resolved.directory = true;
  return resolved;
}

// ResolvePath, keeping a directory found as the last name only when `keep_found` says so.
ResolvedPath Resolve(std::string_view dos_path, bool keep_found) {
  bool pinned = false;
  if (g_pinned) {
    const Components parts = Split(dos_path);
    pinned = parts.error == kNoError && ThroughPinned(parts);
    if (pinned && parts.names.size() == g_pinned->names.size()) return ThePinnedDirectory();
  }
  if (!pinned) {
    if (std::optional<ResolvedPath> kept = KeptDirectory(dos_path)) return std::move(*kept);
  }
  ResolvedPath resolved;
  ResolvedParent parent = ResolveParent(dos_path);
  resolved.error = parent.error;
  if (parent.error != kNoError) return resolved;
  resolved.host_dir = parent.host_dir;
  if (!parent.has_last) {
    resolved.host_path = parent.host_dir.empty() ? "." : parent.host_dir;
    resolved.found = true;
    return resolved;
  }
  struct timespec looked_at {};
  clock_gettime(CLOCK_REALTIME_COARSE, &looked_at);
  Looked looked = Lookup(parent.host_dir, parent.last);
  if (looked.error != kNoError) {
    resolved.error = looked.error;
    return resolved;
  }
  if (looked.entry != Entry::kNone) {
    resolved.host_name = std::move(looked.host_name);
    resolved.found = true;
    if (looked.directory && !pinned && keep_found) {
      KeepFoundDirectory(dos_path, HostJoin(parent.host_dir, resolved.host_name), parent.host_dir,
                         looked_at);
    }
    resolved.link = looked.entry == Entry::kFollowedLink ? ResolvedPath::Link::kFollowed
                    : looked.entry == Entry::kSystemLink ? ResolvedPath::Link::kSystem
                                                         : ResolvedPath::Link::kNone;
    if (resolved.link == ResolvedPath::Link::kNone) {
      resolved.identified = true;
      resolved.device = static_cast<std::uint64_t>(looked.info.st_dev);
      resolved.inode = static_cast<std::uint64_t>(looked.info.st_ino);
    }
  } else {
    // A missing name in a directory that is not one: the path itself is not found.
    struct stat info {};
    if (stat(parent.host_dir.empty() ? "." : parent.host_dir.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
      resolved.error = kPathNotFound;
      return resolved;
    }
    resolved.host_name = parent.last;
  }
  resolved.host_path = HostJoin(parent.host_dir, resolved.host_name);
  return resolved;
}

}  // namespace

ResolvedPath ResolvePath(std::string_view dos_path) {
  return Resolve(dos_path, true);
}

PinResult PinDirectory(std::string_view dos_path, std::uint64_t device, std::uint64_t inode) {
  UnpinDirectory();
  const Components parts = Split(dos_path);
  if (parts.error != kNoError || !parts.absolute || parts.names.empty()) {
    return {PinOutcome::kChanged, kPathNotFound};
  }
  // The way to it is kept as any other; the directory itself is not, since every path through
  // it is resolved from what is held from now on, and the next subdirectory is another.
  const ResolvedPath path = Resolve(dos_path, false);
  if (path.error != kNoError || !path.found) return {PinOutcome::kChanged, kPathNotFound};
  struct stat opened {};
  UniqueFd fd = OpenHostEntry(path.host_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, &opened);
  if (!fd) {
    // Gone, or no directory now: changed; otherwise it is there but cannot be read.
    const ErrorCode error = ErrorFromErrno(errno, Access::kDirectory);
    return {error == kPathNotFound ? PinOutcome::kChanged : PinOutcome::kCannotRead, error};
  }
  // S15: only the directory the scan saw is pinned.
  if (static_cast<std::uint64_t>(opened.st_dev) != device ||
      static_cast<std::uint64_t>(opened.st_ino) != inode) {
    return {PinOutcome::kChanged, kPathNotFound};
  }
  // The host names an open directory by its descriptor; where it cannot (no /proc), the path
  // found for it is the best there is.
  // (By the process's own number: the host then follows no "self" link at each use.)
  static const std::string descriptors = "/proc/" + std::to_string(getpid()) + "/fd/";
  static const bool by_descriptor = access(descriptors.c_str(), X_OK) == 0;
  std::string host_dir = by_descriptor ? descriptors + std::to_string(fd.get()) : path.host_path;
  std::vector<std::string> names(parts.names.begin(), parts.names.end());
  if (by_descriptor) RegisterHeldDirectory(host_dir, fd.get());
  g_pinned = PinnedDirectory{std::move(names), std::move(fd), std::move(host_dir), {}, false};
  return {PinOutcome::kPinned, kNoError};
}

void UnpinDirectory() {
  ForgetHeldDirectory();
  g_pinned.reset();
}

bool InPinnedDirectory(const std::string& host_path) {
  if (!g_pinned) return false;
  const std::string& dir = g_pinned->host_dir;
  return host_path.size() > dir.size() + 1 && host_path.compare(0, dir.size(), dir) == 0 &&
         host_path[dir.size()] == '/';
}

void NoteSurveyed(std::string host_name, const SurveyedFile& seen) {
  if (!g_pinned) return;
  auto& surveyed = g_pinned->surveyed;
  // A new survey begins again with the first name.
  if (!surveyed.empty() && surveyed.back().first >= host_name) surveyed.clear();
  surveyed.emplace_back(std::move(host_name), seen);
}

std::optional<SurveyedFile> SurveyedFileAt(const std::string& host_path) {
  if (!InPinnedDirectory(host_path)) return std::nullopt;
  const std::string_view name = std::string_view(host_path).substr(g_pinned->host_dir.size() + 1);
  const auto& surveyed = g_pinned->surveyed;
  const auto at = std::lower_bound(surveyed.begin(), surveyed.end(), name,
                                   [](const std::pair<std::string, SurveyedFile>& entry,
                                      std::string_view wanted) { return entry.first < wanted; });
  if (at == surveyed.end() || at->first != name) return std::nullopt;
  return at->second;
}

void NoteCopiedFileChanged() {
  if (g_pinned) g_pinned->file_changed = true;
}

bool PinnedFileChanged() {
  return g_pinned && g_pinned->file_changed;
}

std::vector<std::string> HostNamesIgnoringCase(const std::string& host_dir, std::string_view name) {
  const DirTableResult listed = ReadDirTable(host_dir);
  if (listed.table == nullptr) return {};
  return listed.table->FindHostNamesIgnoringCase(name);
}

DosPathParts ParseDosPath(std::string_view dos_path) {
  return Split(dos_path);
}

std::optional<std::string> CurrentDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return std::nullopt;
  std::string dos_path = "C:";
  for (const char* c = buffer; *c != '\0'; ++c) dos_path += (*c == '/') ? '\\' : *c;
  return dos_path;
}

std::optional<std::string> HostCurrentDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return std::nullopt;
  return std::string(buffer);
}

}  // namespace dos
