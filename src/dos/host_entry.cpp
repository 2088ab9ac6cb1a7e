#include "dos/host_entry.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <utility>

#include "guard/link_rule.h"

namespace dos {
namespace {

// The entry's directory, open, and the entry's name in it ("." for a directory that has no
// name of its own there, as "/" or "").
struct Place {
  UniqueFd dir;
  std::string name;
};

// The path with no trailing slash, which would make the host follow a link in the last
// component ("" is the current directory).
std::string Trimmed(const std::string& host_path) {
  std::string path = host_path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path.empty() ? std::string(".") : path;
}

std::optional<Place> OpenPlace(const std::string& path) {
  const std::size_t slash = path == "/" ? std::string::npos : path.find_last_of('/');
  const std::string dir = path == "/"                  ? path
                          : slash == std::string::npos ? std::string(".")
                          : slash == 0                 ? std::string("/")
                                                       : path.substr(0, slash);
  std::string name = path == "/"                  ? std::string(".")
                     : slash == std::string::npos ? path
                                                  : path.substr(slash + 1);
  Place place{UniqueFd(open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC)), std::move(name)};
  if (!place.dir) return std::nullopt;
  return place;
}

// The entry itself, never followed, held so that the entry judged is the entry used. An entry
// that is no link is held by its path alone; a link is held with its directory, which its
// target is read against.
struct Held {
  std::string path;
  std::optional<Place> place;  // for a link only
  UniqueFd entry;
  struct stat own {};
  std::string target;  // for a link: what it points to, read from the link held
};

std::optional<Held> Hold(const std::string& host_path) {
  Held held{Trimmed(host_path), std::nullopt, UniqueFd(), {}, {}};
  held.entry.reset(open(held.path.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!held.entry || fstat(held.entry.get(), &held.own) != 0) return std::nullopt;
  if (!S_ISLNK(held.own.st_mode)) return held;
  // A link: held again from its directory, and judged from what that hold sees.
  held.place = OpenPlace(held.path);
  if (!held.place) return std::nullopt;
  held.entry.reset(
      openat(held.place->dir.get(), held.place->name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!held.entry || fstat(held.entry.get(), &held.own) != 0) return std::nullopt;
  if (S_ISLNK(held.own.st_mode)) {
    char target[PATH_MAX];
    const ssize_t length = readlinkat(held.entry.get(), "", target, sizeof target);
    if (length < 0) return std::nullopt;
    if (static_cast<std::size_t>(length) >= sizeof target) {
      errno = ENAMETOOLONG;
      return std::nullopt;
    }
    held.target.assign(target, static_cast<std::size_t>(length));
  }
  return held;
}

bool g_operator_links = false;

// The directory that AtHostPath resolves paths below from its descriptor.
struct HeldDirectory {
  std::string host_dir;
  int fd = -1;
};
HeldDirectory g_held;

// Whether the link held may be followed to `pointed`, what its target leads to.
bool MayFollow(const Held& held, const struct stat& pointed) {
  return MayFollowLink(held.own.st_uid, pointed.st_uid);
}

// A link whose target cannot be looked at is dangling or loops: a system entry.
bool Dangling(int error) {
  return error == ENOENT || error == ENOTDIR || error == ELOOP;
}

// Opens `name` in `dir` with `flags` and keeps it only when it is `expected`, which it then
// gives in `opened`.
UniqueFd OpenAs(int dir, const char* name, int flags, const struct stat& expected,
                struct stat* opened) {
  UniqueFd fd;
  do {
    fd.reset(openat(dir, name, flags));
  } while (!fd && errno == EINTR);
  if (!fd) return fd;
  struct stat seen {};
  if (fstat(fd.get(), &seen) != 0) return UniqueFd();
  if (!SameEntry(seen, expected)) {
    errno = ELOOP;
    return UniqueFd();
  }
  if (opened != nullptr) *opened = seen;
  return fd;
}

// Opens the entry at `path` as asked when it is no link; nothing otherwise, also when the open
// fails, so that the careful way gives the answer and its errno.
UniqueFd OpenPlain(const std::string& path, int flags, struct stat* opened) {
  UniqueFd fd;
  const AtPath at = AtHostPath(path);
  do {
    fd.reset(openat(at.dir, at.path, flags | O_NOFOLLOW));
  } while (!fd && errno == EINTR);
  if (!fd) return fd;
  // O_DIRECTORY refuses a link even with O_PATH (ENOTDIR): what is open is a directory.
  if ((flags & O_DIRECTORY) != 0 && opened == nullptr) return fd;
  struct stat seen {};
  if (fstat(fd.get(), &seen) != 0 || S_ISLNK(seen.st_mode)) return UniqueFd();
  if (opened != nullptr) *opened = seen;
  return fd;
}

// Whether `flags` ask for no more than the entry held: O_PATH, perhaps of a directory.
bool AsHeld(int flags) {
  return (flags & O_PATH) != 0 && (flags & ~(O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW)) == 0;
}

}  // namespace

AtPath AtHostPath(const std::string& host_path) {
  if (g_held.fd >= 0 && host_path.size() >= g_held.host_dir.size() &&
      host_path.compare(0, g_held.host_dir.size(), g_held.host_dir) == 0) {
    if (host_path.size() == g_held.host_dir.size()) return {g_held.fd, "."};
    if (host_path[g_held.host_dir.size()] == '/') {
      return {g_held.fd, host_path.c_str() + g_held.host_dir.size() + 1};
    }
  }
  return {AT_FDCWD, host_path.c_str()};
}

void RegisterHeldDirectory(std::string host_dir, int fd) {
  g_held = {std::move(host_dir), fd};
}

void ForgetHeldDirectory() {
  g_held = {};
}

bool SameEntry(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool MayFollowLink(uid_t link_owner, uid_t target_owner) {
  return guard::MayFollowLink({link_owner, target_owner, geteuid(), g_operator_links});
}

FollowOperatorLinks::FollowOperatorLinks() {
  g_operator_links = true;
}

FollowOperatorLinks::~FollowOperatorLinks() {
  g_operator_links = false;
}

bool IsForeignHardLink(int dir_fd, const std::string& path, const struct stat& info) {
  guard::HardLinkFacts facts{S_ISREG(info.st_mode), info.st_nlink, info.st_uid, std::nullopt};
  if (!guard::HasOtherNames(facts)) return false;
  struct stat holder {};
  const std::size_t slash = path.find_last_of('/');
  const int looked =
      slash == std::string::npos
          ? (dir_fd == AT_FDCWD ? stat(".", &holder) : fstat(dir_fd, &holder))
          : fstatat(dir_fd, slash == 0 ? "/" : path.substr(0, slash).c_str(), &holder, 0);
  if (looked == 0) facts.holder_owner = holder.st_uid;
  return guard::IsForeignHardLink(facts);
}

std::optional<struct stat> StatHostEntry(const std::string& host_path) {
  // An entry that is no link is told by one look; only a link needs holding.
  struct stat own {};
  const std::string trimmed = Trimmed(host_path);
  const AtPath at = AtHostPath(trimmed);
  if (fstatat(at.dir, at.path, &own, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  if (!S_ISLNK(own.st_mode)) return own;
  const std::optional<Held> held = Hold(host_path);
  if (!held) return std::nullopt;
  if (!S_ISLNK(held->own.st_mode)) return held->own;
  struct stat pointed {};
  if (fstatat(held->place->dir.get(), held->target.c_str(), &pointed, 0) != 0) {
    if (Dangling(errno)) errno = ELOOP;
    return std::nullopt;
  }
  if (!MayFollow(*held, pointed)) {
    errno = ELOOP;
    return std::nullopt;
  }
  return pointed;
}

UniqueFd OpenHostEntry(const std::string& host_path, int flags, struct stat* opened) {
  // Most entries are no link: opened as asked without following one, the entry opened is the
  // one judged, in one step. The host refuses a link in the last component then (save for
  // O_PATH, which opens the link itself), and a link takes the careful way below.
  // A plain file opened to be read is looked at anyway, for the hard-link rule.
  struct stat seen {};
  const bool read = (flags & (O_PATH | O_DIRECTORY)) == 0;
  if (UniqueFd direct =
          OpenPlain(Trimmed(host_path), flags, opened != nullptr || read ? &seen : nullptr)) {
    if (read && IsForeignHardLink(AT_FDCWD, Trimmed(host_path), seen)) {
      errno = ELOOP;
      return UniqueFd();
    }
    if (opened != nullptr) *opened = seen;
    return direct;
  }
  std::optional<Held> held = Hold(host_path);
  if (!held) return UniqueFd();
  if (!S_ISLNK(held->own.st_mode)) {
    if (AsHeld(flags)) {
      if ((flags & O_DIRECTORY) != 0 && !S_ISDIR(held->own.st_mode)) {
        errno = ENOTDIR;
        return UniqueFd();
      }
      if (opened != nullptr) *opened = held->own;
      return std::move(held->entry);
    }
    return OpenAs(AT_FDCWD, held->path.c_str(), flags | O_NOFOLLOW, held->own, opened);
  }
  // What the link's target leads to is judged before it is opened as asked, which for a FIFO
  // or a device could block or act.
  const UniqueFd pointed_fd(
      openat(held->place->dir.get(), held->target.c_str(), O_PATH | O_CLOEXEC));
  struct stat pointed {};
  if (!pointed_fd || fstat(pointed_fd.get(), &pointed) != 0) {
    if (Dangling(errno)) errno = ELOOP;
    return UniqueFd();
  }
  if (!MayFollow(*held, pointed)) {
    errno = ELOOP;
    return UniqueFd();
  }
  return OpenAs(held->place->dir.get(), held->target.c_str(), flags, pointed, opened);
}

}  // namespace dos
