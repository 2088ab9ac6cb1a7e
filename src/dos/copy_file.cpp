#include "dos/copy_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <vector>

#include "dos/copy_leftovers.h"
#include "dos/dir_table.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "dos/dos_vectors.h"
#include "dos/host_cache.h"
#include "dos/host_entry.h"
#include "dos/no_replace.h"
#include "dos/write_all.h"

namespace dos {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
// A file of at least kChunk bytes is copied by the kernel (copy_file_range), in steps of at
// most this, so that a break is honoured between them.
constexpr std::size_t kRangeStep = 8 * 1024 * 1024;
constexpr int kTemporaryNameTries = 100;

CopyResult Ended(CopyOutcome outcome) {
  return {outcome, kNoError, false, false};
}

// A copy that failed for this host errno, reading its source or writing the copy.
CopyResult FailedFor(int host_errno, bool reading) {
  return {CopyOutcome::kFailed,
          ErrorFromErrno(host_errno, reading ? Access::kRead : Access::kWrite), reading,
          !reading && host_errno == EFBIG};
}

// An entry that a copy may not replace or be made from.
CopyResult Refused(bool reading) {
  return {CopyOutcome::kFailed, kAccessDenied, reading, false};
}

// Where a copy goes, once checked: the name it arrives under, the entry it replaces, if any,
// and how the directory looked, for its table of names.
struct Target {
  std::string name;
  std::optional<std::string> replaced;  // host name of the entry that the copy replaces
  DirStamp before;
};

// The open source file and what it was when opened.
struct Source {
  UniqueFd fd;
  struct stat info {};
};

// A copy being written under its temporary name in the open destination directory; the file
// goes again unless Keep() is called.
class TemporaryCopy {
 public:
  explicit TemporaryCopy(int dir_fd) : dir_fd_(dir_fd) {}
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  ~TemporaryCopy() { Discard(); }

  // Creates a new hidden file. Its mode is that of a normal new file (0666 less the umask, or
  // what the directory's default ACL gives), as the system applies it on creation.
  bool Create(bool hold_locked) {
    // O_EXCL makes the creation safe, and never opens an entry that is there, a link included.
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
      std::string name = NewCopyName();
      const int fd = openat(dir_fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        fd_.reset(fd);
        // A copy into the area is held locked while it lives, so that a run removing what a
        // killed run left there (copy_leftovers.h) knows it for a live copy.
        if (hold_locked) flock(fd, LOCK_EX | LOCK_NB);
        name_ = std::move(name);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  // Creates the file under its final name, which must be free: in a directory that only this
  // run writes, a copy needs no other name.
  bool CreateAs(const std::string& name) {
    const int fd = openat(dir_fd_, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    fd_.reset(fd);
    name_ = name;
    return true;
  }
  // Keeps the file made by CreateAs, closed.
  bool Keep() {
    if (!fd_.Close()) return false;
    name_.clear();
    return true;
  }

  int fd() const { return fd_.get(); }
  // Whether the file has left its temporary name: Rename has given it its final name.
  bool renamed() const { return name_.empty(); }
  // Gives the file its final name, replacing the entry of that name itself, unless
  // `no_replace`: then the name must be free, also of what another program made meanwhile
  // (S13). The file is closed (and its lock given back) only once it has its name.
  bool Rename(const std::string& name, bool no_replace) {
    if (!no_replace) {
      if (renameat(dir_fd_, name_.c_str(), dir_fd_, name.c_str()) != 0) return false;
    } else if (renameat2(dir_fd_, name_.c_str(), dir_fd_, name.c_str(), RENAME_NOREPLACE) != 0) {
      // A file system without the flag: a new link fails just the same on a taken name (S13).
      if (errno != EINVAL && errno != ENOSYS) return false;
      if (linkat(dir_fd_, name_.c_str(), dir_fd_, name.c_str(), 0) != 0) return false;
      unlinkat(dir_fd_, name_.c_str(), 0);
    }
    name_.clear();
    if (!fd_.Close()) {
      const int close_errno = errno;
      unlinkat(dir_fd_, name.c_str(), 0);
      errno = close_errno;
      return false;
    }
    return true;
  }
  // Closes and removes the file, unless it was renamed.
  void Discard() {
    fd_.reset();
    if (!name_.empty()) unlinkat(dir_fd_, name_.c_str(), 0);
    name_.clear();
  }

 private:
  int dir_fd_;
  UniqueFd fd_;
  std::string name_;
};

// Checks where the copy of `source` goes: the entry of `target.name` that it replaces (the
// exact host name, else the first in byte order of the same letters), never a directory, never
// a link that is not followed and never the source itself, whether by that entry or by the
// entry that has the name as its DOS name.
std::optional<CopyResult> CheckTarget(const Source& source, const CopyDestination& destination,
                                      Target& target) {
  const DirTableResult listed =
      ReadDirTable(destination.dir, destination.opened.st_dev, destination.opened.st_ino);
  std::optional<std::string> named;  // the entry that the name means there
  if (listed.table != nullptr) {
    target.before = listed.stamp;
    if (listed.table->HasHostName(target.name)) {
      target.replaced = target.name;
    } else if (const std::vector<std::string> same_letters =
                   listed.table->FindHostNamesIgnoringCase(target.name);
               !same_letters.empty()) {
      target.replaced = same_letters.front();
    }
    named = target.replaced;
    if (!named) {
      if (const auto entry = listed.table->FindDosName(target.name)) named = entry->host_name;
    }
  } else {
    // A directory that may be written but not listed: only the name itself can be looked at.
    named = target.name;
  }
  if (!named) return std::nullopt;
  struct stat info {};
  if (fstatat(destination.dir_fd.get(), named->c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
    return std::nullopt;
  }
  if (listed.table == nullptr) target.replaced = target.name;
  if (S_ISLNK(info.st_mode)) {
    struct stat pointed {};
    if (ExamineLink(destination.dir_fd.get(), named->c_str(), info, pointed) !=
        LinkUse::kFollowed) {
      // A system entry: never replaced; one that has the name only as its alias stays beside.
      return target.replaced ? std::optional(Refused(false)) : std::nullopt;
    }
    info = pointed;
  }
  if (SameEntry(info, source.info)) return Ended(CopyOutcome::kOntoItself);
  // A directory whose entries are created only: what is there stays (S14).
  if (target.replaced && IsNoReplace(static_cast<std::uint64_t>(destination.opened.st_dev),
                                     static_cast<std::uint64_t>(destination.opened.st_ino))) {
    return Refused(false);
  }
  if (target.replaced && S_ISDIR(info.st_mode)) return Refused(false);
  return std::nullopt;
}

// Whether the source still is as it was opened: the same size, unchanged since (a write or a
// truncation changes its change time).
bool Unchanged(const Source& source) {
  struct stat now {};
  return fstat(source.fd.get(), &now) == 0 && now.st_size == source.info.st_size &&
         now.st_ctim.tv_sec == source.info.st_ctim.tv_sec &&
         now.st_ctim.tv_nsec == source.info.st_ctim.tv_nsec;
}

// Writes the contents of the source into the temporary copy and gives it the source's times.
// The file is read up to the size it had when opened, and no further: one more read must find
// its end there (a file of /proc that says it is empty, or one that grew, has more), and the
// file must be unchanged after the last read. A file that ends sooner has shrunk.
CopyResult WriteContents(const Source& source, TemporaryCopy& copy) {
  static char buffer[kChunk];
  auto left = static_cast<std::uint64_t>(source.info.st_size);
  // The kernel copies a large file without its bytes passing through here; where it cannot
  // (another kind of file system, an old kernel), the loop below copies what is left.
  while (left >= kChunk) {
    if (BreakPending()) return Ended(CopyOutcome::kBroken);
    const ssize_t got = copy_file_range(source.fd.get(), nullptr, copy.fd(), nullptr,
                                        left < kRangeStep ? left : kRangeStep, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP ||
                    errno == EBADF)) {
      break;
    }
    if (got < 0) {
      // The copy's side: no room, or past the file-size limit; else the source's.
      const bool writing = errno == ENOSPC || errno == EDQUOT || errno == EFBIG;
      return FailedFor(errno, !writing);
    }
    if (got == 0) return Ended(CopyOutcome::kChanged);
    left -= static_cast<std::uint64_t>(got);
  }
  for (;;) {
    if (BreakPending()) return Ended(CopyOutcome::kBroken);
    const std::size_t want = left < sizeof buffer ? static_cast<std::size_t>(left) : sizeof buffer;
    // At the size: a read of a whole buffer that must find the end (S32).
    const ssize_t got = read(source.fd.get(), buffer, left == 0 ? sizeof buffer : want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return FailedFor(errno, true);
    if (left == 0) {
      if (got != 0) return Ended(CopyOutcome::kChanged);
      break;
    }
    if (got == 0) return Ended(CopyOutcome::kChanged);
    const WriteAllResult written = WriteAll(copy.fd(), buffer, static_cast<std::size_t>(got));
    // A write that takes nothing is a full disk.
    if (!written.whole) return FailedFor(written.error != 0 ? written.error : ENOSPC, false);
    left -= static_cast<std::uint64_t>(got);
  }
  if (!Unchanged(source)) return Ended(CopyOutcome::kChanged);
  const struct timespec times[2] = {source.info.st_atim, source.info.st_mtim};
  if (futimens(copy.fd(), times) != 0) return FailedFor(errno, false);
  return Ended(CopyOutcome::kCopied);
}

// Links the source, a file of the run's own directory, into the destination under the name,
// which must be free: nothing is ever replaced, also not what another program made meanwhile.
// Nothing when the host cannot link it there (another file system): the caller then copies.
std::optional<CopyResult> LinkInPlace(const Source& source, const CopyDestination& destination,
                                      const Target& target, DirectoryChange& change) {
  if (BreakPending()) return Ended(CopyOutcome::kBroken);
  // The file opened is the file linked, whatever its name in the source directory is now.
  const std::string opened = "/proc/self/fd/" + std::to_string(source.fd.get());
  // S36: a link is made only under a free name; a name taken meanwhile is never replaced.
  if (linkat(AT_FDCWD, opened.c_str(), destination.dir_fd.get(), target.name.c_str(),
             AT_SYMLINK_FOLLOW) != 0) {
    if (errno == EEXIST) return Refused(false);
    return std::nullopt;
  }
  NoteCreated(destination.dir, target.name, static_cast<std::uint64_t>(source.info.st_dev),
              static_cast<std::uint64_t>(source.info.st_ino));
  change.Added(target.name);
  return Ended(CopyOutcome::kCopied);
}

// Whether the source lies in the directory that only this run writes (the work directory).
bool InOwnedDirectory(const std::string& source_path) {
  const std::size_t slash = source_path.find_last_of('/');
  const std::string dir = slash == std::string::npos ? std::string(".")
                          : slash == 0               ? std::string("/")
                                                     : source_path.substr(0, slash);
  struct stat info {};
  return stat(dir.c_str(), &info) == 0 && IsOwnedDirectory(info.st_dev, info.st_ino);
}

// Renames the finished copy to its name; an entry it replaces that was spelt otherwise
// (games.arj for GAMES.ARJ) goes. `change` is told what the directory holds now.
CopyResult PutInPlace(TemporaryCopy& copy, const CopyDestination& destination, const Target& target,
                      DirectoryChange& change) {
  const bool no_replace = IsNoReplace(static_cast<std::uint64_t>(destination.opened.st_dev),
                                      static_cast<std::uint64_t>(destination.opened.st_ino));
  struct stat made {};
  const bool known = no_replace && fstat(copy.fd(), &made) == 0;
  if (!copy.Rename(target.name, no_replace)) {
    // Renamed but not closed: the file went again, and with it what its name replaced.
    if (copy.renamed()) change.Removed(target.name);
    return FailedFor(errno, false);
  }
  if (no_replace && known) {
    NoteCreated(destination.dir, target.name, static_cast<std::uint64_t>(made.st_dev),
                static_cast<std::uint64_t>(made.st_ino));
  }
  change.Added(target.name);
  if (target.replaced && *target.replaced != target.name &&
      unlinkat(destination.dir_fd.get(), target.replaced->c_str(), 0) == 0) {
    change.Removed(*target.replaced);
  }
  return Ended(CopyOutcome::kCopied);
}

}  // namespace

CopyDestination OpenCopyDestination(const std::string& host_dir) {
  CopyDestination destination{host_dir, {}, {}};
  destination.dir_fd =
      OpenHostEntry(host_dir, O_PATH | O_DIRECTORY | O_CLOEXEC, &destination.opened);
  return destination;
}

CopyTarget OpenCopyTarget(std::string_view dos_path) {
  CopyTarget target;
  if (std::optional<OpenedKeptDirectory> kept = OpenKeptDirectory(dos_path)) {
    target.dir = CopyDestination{std::move(kept->host_path), std::move(kept->fd), {}};
    if (fstat(target.dir.dir_fd.get(), &target.dir.opened) == 0) {
      target.into_directory = true;
      return target;
    }
  }
  const ResolvedPath destination = ResolvePath(dos_path);
  if (destination.error != kNoError) {
    target.error = destination.error;
    target.dir = {};
    return target;
  }
  // A directory, or a link followed to one; another user's link to a directory is a system
  // entry, which takes no files.
  struct stat info {};
  target.into_directory =
      destination.directory ||
      (destination.found && destination.link != ResolvedPath::Link::kSystem &&
       stat(destination.host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode));
  if (target.into_directory) {
    target.dir = OpenCopyDestination(destination.host_path);
    return target;
  }
  const std::string written = ResolveParent(dos_path).last;
  target.file_name = destination.found && UpperAscii(destination.host_name) == UpperAscii(written)
                         ? destination.host_name
                         : written;
  target.dir = OpenCopyDestination(destination.host_dir);
  return target;
}

CopyResult CopyFile(const std::string& source_path, const CopyDestination& destination,
                    const std::string& name) {
  // Opened as the search saw it: a link in its place since is not followed.
  Source source;
  source.fd =
      OpenHostEntry(source_path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, &source.info);
  if (!source.fd) return {CopyOutcome::kFailed, ErrorFromErrno(errno, Access::kFile), true, false};
  if (!S_ISREG(source.info.st_mode)) return Refused(true);
  // An upload's file is copied only as the survey saw it: the 4 GiB check holds for what is
  // read (S32).
  if (InPinnedDirectory(source_path)) {
    const std::optional<SurveyedFile> seen = SurveyedFileAt(source_path);
    if (!seen || seen->device != static_cast<std::uint64_t>(source.info.st_dev) ||
        seen->inode != static_cast<std::uint64_t>(source.info.st_ino) ||
        seen->size != static_cast<std::uint64_t>(source.info.st_size)) {
      NoteCopiedFileChanged();
      return Ended(CopyOutcome::kChanged);
    }
  }
  if (!destination.dir_fd) return {CopyOutcome::kFailed, kPathNotFound, false, false};
  Target target{name, std::nullopt, {}};
  if (const std::optional<CopyResult> refused = CheckTarget(source, destination, target)) {
    return *refused;
  }

  const bool no_replace = IsNoReplace(static_cast<std::uint64_t>(destination.opened.st_dev),
                                      static_cast<std::uint64_t>(destination.opened.st_ino));
  // From here on the directory may change: the notice goes once the copy below has gone.
  DirectoryChange change(destination.dir, target.before);
  // Into the area, a file of the work directory is linked when both are on one file system.
  if (no_replace && source.info.st_dev == destination.opened.st_dev &&
      InOwnedDirectory(source_path)) {
    if (const std::optional<CopyResult> linked = LinkInPlace(source, destination, target, change)) {
      return *linked;
    }
  }
  TemporaryCopy copy(destination.dir_fd.get());
  // Into the work directory, which only this run writes, a new file is written under its name:
  // should the copy fail, the commands after it do not run, and the directory is emptied.
  const bool final_name = !target.replaced && !no_replace &&
                          IsOwnedDirectory(destination.opened.st_dev, destination.opened.st_ino);
  if (final_name ? !copy.CreateAs(target.name) : !copy.Create(no_replace)) {
    return FailedFor(errno, false);
  }
  CopyResult result = WriteContents(source, copy);
  source.fd.reset();
  if (result.outcome == CopyOutcome::kChanged) NoteCopiedFileChanged();
  if (result.outcome == CopyOutcome::kCopied) {
    if (!final_name) {
      result = PutInPlace(copy, destination, target, change);
    } else if (copy.Keep()) {
      change.Added(target.name);
    } else {
      result = FailedFor(errno, false);
    }
  }
  // A copy that failed goes with `copy`, before `change` ends.
  return result;
}

}  // namespace dos
