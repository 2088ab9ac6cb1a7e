#include "dos/dos_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <optional>
#include <string>

#include "dos/dos_find.h"
#include "dos/dos_path.h"
#include "dos/dos_vectors.h"
#include "dos/host_cache.h"
#include "dos/host_entry.h"
#include "dos/write_all.h"

namespace dos {
namespace {

// Keeps the descriptor as a handle when it is a plain file or a character device, and, for a
// file opened to be read, not another owner's hard link (a system entry that is never read,
// host_entry.h); anything else is closed with its owner. A file of an upload (in the pinned
// subdirectory) is kept only when it is a plain file: a device that an uploader's link leads
// to, their own terminal, would stall the run at its first read. A create empties the file.
// `host_path` is where it was opened.
OpenResult Adopt(UniqueFd fd, bool create, const std::string& host_path) {
  struct stat info {};
  if (fstat(fd.get(), &info) != 0 || !(S_ISREG(info.st_mode) || S_ISCHR(info.st_mode))) {
    return {-1, kAccessDenied};
  }
  // S31: what an upload gives is read only from a plain file, seen on the open descriptor.
  if (!S_ISREG(info.st_mode) && InPinnedDirectory(host_path)) return {-1, kAccessDenied};
  if (!create && IsForeignHardLink(AT_FDCWD, host_path, info)) return {-1, kAccessDenied};
  if (create && S_ISREG(info.st_mode) && info.st_size != 0 && ftruncate(fd.get(), 0) != 0) {
    return {-1, ErrorFromErrno(errno, Access::kWrite)};
  }
  if (create) info.st_size = 0;
  NoteHandleOpened(fd.get(), {true, static_cast<std::uint64_t>(info.st_dev),
                              static_cast<std::uint64_t>(info.st_ino), S_ISREG(info.st_mode),
                              static_cast<std::uint64_t>(info.st_size)});
  // A device is read and written blocking; for a plain file the flag changes nothing.
  if (S_ISCHR(info.st_mode)) fcntl(fd.get(), F_SETFL, 0);
  return {fd.release(), kNoError, S_ISCHR(info.st_mode)};
}

// Opened without blocking (and never as the controlling terminal), then kept only when it is a
// plain file or a character device.
OpenResult OpenHost(std::string_view dos_path, int flags, bool create) {
  const int open_flags = flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
  // An existing entry named by its exact host names, with no link on the way: one call.
  if (ExactOpen exact = OpenExactPath(dos_path, open_flags); exact.fd) {
    return Adopt(std::move(exact.fd), create, exact.tried);
  }
  const ResolvedPath path = ResolvePath(dos_path);
  if (path.error != kNoError) return {-1, path.error};
  if (!path.found && !create) return {-1, kFileNotFound};
  // A link that is not followed, dangling or looping is a system entry, never a file.
  if (path.link == ResolvedPath::Link::kSystem) return {-1, kAccessDenied};
  // A new file changes its directory.
  std::optional<DirectoryChange> change;
  if (create && !path.found) change.emplace(path.host_dir);
  UniqueFd fd;
  if (path.link == ResolvedPath::Link::kFollowed) {
    // Judged again as it is opened: another user's link put in its place since is never opened
    // or written through.
    fd = OpenHostEntry(path.host_path, open_flags);
  } else {
    do {
      // A link put in the place of the entry since is never opened or written through.
      const AtPath at = AtHostPath(path.host_path);
      fd.reset(openat(at.dir, at.path, open_flags | (create ? O_CREAT : 0) | O_NOFOLLOW, 0666));
    } while (!fd && errno == EINTR);
  }
  if (!fd) {
    const int open_errno = errno;
    // A FIFO without a reader or a socket refuses to open; it is never a file here either.
    struct stat info {};
    if (path.found && stat(path.host_path.c_str(), &info) == 0 &&
        !(S_ISREG(info.st_mode) || S_ISCHR(info.st_mode))) {
      return {-1, kAccessDenied};
    }
    return {-1, ErrorFromErrno(open_errno, Access::kFile)};
  }
  if (change) change->Added(path.host_name);
  return Adopt(std::move(fd), create, path.host_path);
}

}  // namespace

OpenResult OpenFile(std::string_view dos_path, OpenAccess access) {
  const int flags = access == OpenAccess::kRead        ? O_RDONLY
                    : access == OpenAccess::kReadWrite ? O_RDWR
                                                       : O_RDWR | O_APPEND;
  return OpenHost(dos_path, flags, false);
}

OpenResult CreateFile(std::string_view dos_path) {
  return OpenHost(dos_path, O_WRONLY, true);
}

OpenResult CreateNewFile(std::string_view dos_path) {
  const ResolvedPath path = ResolvePath(dos_path);
  if (path.error != kNoError) return {-1, path.error};
  if (path.found) return {-1, kFileExists};
  DirectoryChange change(path.host_dir);
  UniqueFd fd;
  do {
    const AtPath at = AtHostPath(path.host_path);
    fd.reset(openat(at.dir, at.path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  } while (!fd && errno == EINTR);
  if (!fd) return {-1, errno == EEXIST ? kFileExists : ErrorFromErrno(errno)};
  change.Added(path.host_name);
  return Adopt(std::move(fd), true, path.host_path);
}

TransferResult ReadFile(Handle handle, void* buffer, std::size_t size) {
  // A read that can wait (a device, a pipe) is neither begun nor begun again once a break has
  // come: the break ends the run. A plain file is read on, as the steps after a break need.
  const bool may_wait = !IdentityOf(handle).plain;
  if (may_wait && BreakPending()) return {0, ErrorFromErrno(EINTR, Access::kRead)};
  ssize_t got;
  do {
    got = read(handle, buffer, size);
  } while (got < 0 && errno == EINTR && !(may_wait && BreakPending()));
  if (got < 0) return {0, ErrorFromErrno(errno, Access::kRead)};
  return {static_cast<std::size_t>(got), kNoError};
}

TransferResult WriteFile(Handle handle, const void* buffer, std::size_t size) {
  if (size == 0) {
    const off_t here = lseek(handle, 0, SEEK_CUR);
    if (here < 0 || ftruncate(handle, here) != 0) return {0, ErrorFromErrno(errno, Access::kWrite)};
    return {0, kNoError};
  }
  const WriteAllResult written = WriteAll(handle, buffer, size);
  // A full disk (or a file-size limit) shows as a short write, as DOS shows it.
  if (written.whole || written.error == 0 || written.error == ENOSPC || written.error == EDQUOT ||
      written.error == EFBIG) {
    return {written.written, kNoError};
  }
  return {written.written, ErrorFromErrno(written.error, Access::kWrite)};
}

SeekResult SeekFile(Handle handle, std::int64_t offset, SeekOrigin origin) {
  const int whence = origin == SeekOrigin::kStart     ? SEEK_SET
                     : origin == SeekOrigin::kCurrent ? SEEK_CUR
                                                      : SEEK_END;
  const off_t position = lseek(handle, static_cast<off_t>(offset), whence);
  if (position < 0) return {0, ErrorFromErrno(errno)};
  return {static_cast<std::uint64_t>(position), kNoError};
}

HandleIdentity IdentityOf(Handle handle) {
  return KeptHandleIdentity(handle);
}

ErrorCode CloseHandle(Handle handle) {
  NoteHandleClosed(handle);
  if (close(handle) != 0 && errno != EINTR) return ErrorFromErrno(errno, Access::kWrite);
  return kNoError;
}

namespace {

// TryLockFile; with `past_readers`, a lock that only readers hold is not waited for, and
// `passed` tells whether one was passed so.
LockState TakeLocks(Handle handle, ErrorCode* error, LockKind* held, bool past_readers,
                    bool* passed) {
  const auto failed = [&](int errno_value) {
    if (error != nullptr) *error = ErrorFromErrno(errno_value);
    return LockState::kFailed;
  };
  // S33: flock first, then the record lock; neither is kept while the other is waited for.
  bool flock_held = true;
  if (flock(handle, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) return failed(errno);
    if (!past_readers || !OnlyReadersHold(handle, LockKind::kFlock)) {
      if (held != nullptr) *held = LockKind::kFlock;
      return LockState::kHeldByAnother;
    }
    flock_held = false;
  }
  struct flock whole {};
  whole.l_type = F_WRLCK;
  whole.l_whence = SEEK_SET;
  whole.l_start = 0;
  whole.l_len = 0;
  if (fcntl(handle, F_OFD_SETLK, &whole) == 0) {
    *passed = !flock_held;
    return LockState::kLocked;
  }
  const int record_errno = errno;
  if (record_errno != EAGAIN && record_errno != EACCES && record_errno != EINTR) {
    if (flock_held) flock(handle, LOCK_UN);
    return failed(record_errno);
  }
  if (past_readers && OnlyReadersHold(handle, LockKind::kRecord)) {
    *passed = true;
    return LockState::kLocked;
  }
  // The first lock is not kept while the second is waited for: a program that takes them in
  // the other order then never waits for this run while it waits for that program.
  if (flock_held) flock(handle, LOCK_UN);
  if (held != nullptr) *held = LockKind::kRecord;
  return LockState::kHeldByAnother;
}

}  // namespace

LockState TryLockFile(Handle handle, ErrorCode* error, LockKind* held) {
  bool passed = false;
  return TakeLocks(handle, error, held, false, &passed);
}

LockState WaitForFileLock(Handle handle, ErrorCode* error, bool* past_reader) {
  const double reader_wait = ReaderWaitSeconds();
  LockState state = LockState::kHeldByAnother;
  *past_reader = false;
  const WaitEnd end = WaitForLock([&](double waited) {
    state = TakeLocks(handle, error, nullptr, waited >= reader_wait, past_reader);
    return state != LockState::kHeldByAnother;
  });
  if (end == WaitEnd::kBroken) return LockState::kBroken;
  if (end == WaitEnd::kTimedOut) return LockState::kTimedOut;
  return state;
}

bool NamesHandle(std::string_view dos_path, Handle handle) {
  const ResolvedPath path = ResolvePath(dos_path);
  if (path.error != kNoError || !path.found) return false;
  // What the lookup saw of an entry that is no link, and what the handle was opened on, need
  // no second look.
  std::uint64_t named_device = path.device;
  std::uint64_t named_inode = path.inode;
  if (!path.identified) {
    struct stat named {};
    if (stat(path.host_path.c_str(), &named) != 0) return false;
    named_device = static_cast<std::uint64_t>(named.st_dev);
    named_inode = static_cast<std::uint64_t>(named.st_ino);
  }
  HandleIdentity held = IdentityOf(handle);
  if (!held.known) {
    struct stat info {};
    if (fstat(handle, &info) != 0) return false;
    held.device = static_cast<std::uint64_t>(info.st_dev);
    held.inode = static_cast<std::uint64_t>(info.st_ino);
  }
  return named_device == held.device && named_inode == held.inode;
}

ErrorCode DeleteHostFile(const std::string& host_dir, const std::string& host_name) {
  DirectoryChange change(host_dir);
  if (unlink(HostJoin(host_dir, host_name).c_str()) != 0) return ErrorFromErrno(errno);
  change.Removed(host_name);
  return kNoError;
}

ErrorCode CanCreateIn(std::string_view dos_dir) {
  const ResolvedPath dir = ResolvePath(dos_dir);
  if (dir.error != kNoError) return dir.error;
  if (!dir.found) return kPathNotFound;
  const UniqueFd held = OpenHostEntry(dir.host_path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!held) return ErrorFromErrno(errno, Access::kDirectory);
  if (faccessat(held.get(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
    return ErrorFromErrno(errno, Access::kWrite);
  }
  return kNoError;
}

ErrorCode DeleteOwnFile(std::string_view dos_path, std::uint64_t device, std::uint64_t inode) {
  const ResolvedPath path = ResolvePath(dos_path);
  if (path.error != kNoError) return path.error;
  if (!path.found) return kFileNotFound;
  struct stat info {};
  if (lstat(path.host_path.c_str(), &info) != 0) return ErrorFromErrno(errno);
  if (static_cast<std::uint64_t>(info.st_dev) != device ||
      static_cast<std::uint64_t>(info.st_ino) != inode) {
    return kFileNotFound;
  }
  DirectoryChange change(path.host_dir);
  if (unlink(path.host_path.c_str()) != 0) return ErrorFromErrno(errno);
  change.Removed(path.host_name);
  return kNoError;
}

bool IsCharacterDevice(Handle handle) {
  struct stat info {};
  return fstat(handle, &info) == 0 && S_ISCHR(info.st_mode);
}

}  // namespace dos
