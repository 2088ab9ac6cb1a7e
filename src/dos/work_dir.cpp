#include "dos/work_dir.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dos/dir_entries.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "dos/host_cache.h"
#include "dos/host_entry.h"
#include "guard/work_dir_rule.h"

namespace dos {
namespace {

static_assert(guard::kGroupMayWrite == S_IWGRP && guard::kOthersMayWrite == S_IWOTH);

// Calls `each` with the descriptor it reads through and every entry of the directory open at
// `dir_fd` but "." and "..", until it returns false. The directory is read through a
// descriptor of its own, so `dir_fd` keeps its place and stays open.
ErrorCode ForEachEntry(int dir_fd, const std::function<bool(int, const char*)>& each) {
  const UniqueFd own(openat(dir_fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!own) return ErrorFromErrno(errno);
  const int failed =
      ForEachName(own.get(), [&](const char* name) { return each(own.get(), name); });
  return failed == 0 ? kNoError : ErrorFromErrno(failed);
}

// Calls `each` with every entry of the directory open at `dir_fd` (open for reading) but "."
// and "..", read from its start through that descriptor itself, until it returns false.
ErrorCode ForEachNameFromStart(int dir_fd, const std::function<bool(const char*)>& each) {
  if (lseek(dir_fd, 0, SEEK_SET) != 0) return ErrorFromErrno(errno);
  const int failed = dos::ForEachName(dir_fd, each);
  return failed == 0 ? kNoError : ErrorFromErrno(failed);
}

constexpr std::string_view kJobDirPrefix = ".korvina-job-";
constexpr std::size_t kJobDirUnique = 6;

// The job directory `name` in the directory open at `dir_fd`, opened without following a link
// and locked when no live run holds it; invalid when it is held, or is no directory of this
// user's.
UniqueFd OpenUnheldJobDir(int dir_fd, const char* name, bool* held) {
  *held = false;
  UniqueFd job(openat(dir_fd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat info {};
  if (!job || fstat(job.get(), &info) != 0 || info.st_uid != geteuid()) return {};
  if (flock(job.get(), LOCK_EX | LOCK_NB) != 0) {
    *held = errno == EWOULDBLOCK;
    return {};
  }
  return job;
}

bool IsHeldJobDir(int dir_fd, const char* name) {
  bool held = false;
  OpenUnheldJobDir(dir_fd, name, &held);
  return held;
}

ErrorCode RemoveInside(int dir_fd, bool top);

constexpr const char* kLockDirName = ".korvina-lock";

// Whether `name` in the directory open at `dir_fd` is the lock's directory (never a link).
bool IsLockDir(int dir_fd, const char* name) {
  struct stat info {};
  return IsLockDirName(name) && fstatat(dir_fd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISDIR(info.st_mode);
}

// The lock's directory in the work directory open at `dir_fd`, opened without following a link:
// made, mode 0700, where it is missing and `may_make`. Invalid when there is no directory of
// this user's to take.
UniqueFd OpenLockDir(int dir_fd, bool may_make) {
  bool remade = false;
  for (;;) {
    UniqueFd lock(openat(dir_fd, kLockDirName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!lock) {
      if (errno != ENOENT || !may_make) return {};
      if (mkdirat(dir_fd, kLockDirName, 0700) != 0 && errno != EEXIST) return {};  // S4
      continue;
    }
    struct stat info {};
    if (fstat(lock.get(), &info) != 0 || info.st_uid != geteuid()) return {};
    // Only the operator may open it: another user who could would stall every run, also after
    // a change of its mode, through what they opened before. No run holds such a one (each
    // makes it 0700): it goes, and is made anew.
    // Once: on a file system that keeps no modes (vfat), one made 0700 shows others' bits too,
    // and none can be had there.
    if ((info.st_mode & 077) != 0) {
      if (remade || !may_make || unlinkat(dir_fd, kLockDirName, AT_REMOVEDIR) != 0) return {};
      remade = true;
      continue;
    }
    return lock;
  }
}

// Whether the work directory open at `dir_fd` still names the lock's directory open at `lock`:
// a run removes it at its end, holding it, so a run that waited for that one holds nothing.
bool StillNamed(int dir_fd, int lock) {
  struct stat held {};
  struct stat named {};
  return fstat(lock, &held) == 0 &&
         fstatat(dir_fd, kLockDirName, &named, AT_SYMLINK_NOFOLLOW) == 0 && SameEntry(held, named);
}

// The job directory `name` stays when a live run holds it, and goes with what it holds when
// none does (what a killed run left). True for either; false when it is no job directory of
// this user's, or cannot be removed.
bool SettleJobDir(int dir_fd, const char* name) {
  bool held = false;
  const UniqueFd job = OpenUnheldJobDir(dir_fd, name, &held);
  if (!job) return held;
  RemoveInside(job.get(), false);
  return unlinkat(dir_fd, name, AT_REMOVEDIR) == 0;
}

// Removes everything inside the directory open at `dir_fd`, never following a link (S3); at the
// top a job directory that a live run holds stays.
ErrorCode RemoveInside(int dir_fd, bool top) {
  ErrorCode result = kNoError;
  const ErrorCode listed = ForEachEntry(dir_fd, [&](int dir, const char* name) {
    if (top && IsJobDirName(name) && IsHeldJobDir(dir, name)) return true;
    if (top && IsLockDir(dir, name)) return true;
    struct stat info {};
    if (fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (S_ISDIR(info.st_mode)) {
      const UniqueFd inner(openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!inner) {
        result = ErrorFromErrno(errno);
        return true;
      }
      if (const ErrorCode error = RemoveInside(inner.get(), false); error != kNoError)
        result = error;
      if (unlinkat(dir, name, AT_REMOVEDIR) != 0) result = ErrorFromErrno(errno);
    } else if (unlinkat(dir, name, 0) != 0) {
      result = ErrorFromErrno(errno);
    }
    return true;
  });
  return listed != kNoError ? listed : result;
}

// What the user database says of the user `uid` and the group `gid`, for the private-group rule.
guard::OwnerAndGroup OwnerAndGroupOf(uid_t uid, gid_t gid) {
  guard::OwnerAndGroup facts;
  if (const struct passwd* user = getpwuid(uid)) {
    facts.owner_known = true;
    facts.owner_name = user->pw_name;
    facts.owner_primary_group = user->pw_gid;
  }
  if (const struct group* group = getgrgid(gid)) {
    facts.group_known = true;
    facts.group = gid;
    facts.group_name = group->gr_name;
    for (char** member = group->gr_mem; *member != nullptr; ++member) {
      facts.group_members.emplace_back(*member);
    }
  }
  return facts;
}

// Whether `dos_path` leads to the directory `held`; a kept directory is looked at through the
// open that confirms it.
// kNoError when it does, kPathNotFound when it does not, another error when the way could not
// be looked at.
ErrorCode LeadsTo(std::string_view dos_path, const struct stat& held) {
  struct stat named {};
  if (const std::optional<OpenedKeptDirectory> kept = OpenKeptDirectory(dos_path)) {
    return fstat(kept->fd.get(), &named) == 0 && SameEntry(held, named) ? kNoError : kPathNotFound;
  }
  const ResolvedPath path = ResolvePath(dos_path);
  if (path.error != kNoError) return path.error;
  return path.found && stat(path.host_path.c_str(), &named) == 0 && SameEntry(held, named)
             ? kNoError
             : kPathNotFound;
}

}  // namespace

WorkDirectory::Opened WorkDirectory::Open(std::string_view dos_path, bool may_write) {
  fd_.reset();
  lock_.reset();
  may_write_ = may_write;
  opener_ = getpid();
  error_ = kNoError;
  const ResolvedPath path = ResolvePath(dos_path);
  if (path.error != kNoError && path.error != kPathNotFound) {
    error_ = path.error;
    return Opened::kCannotOpen;
  }
  if (path.error != kNoError || !path.found) return Opened::kMissing;
  // Another user's link to a directory is no directory to work in.
  struct stat opened {};
  fd_ = OpenHostEntry(path.host_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, &opened);
  if (fd_) {
    key_ = DirectoryKey{static_cast<std::uint64_t>(opened.st_dev),
                        static_cast<std::uint64_t>(opened.st_ino)};
    // The group is looked up only when its write bit counts.
    const guard::WorkDirFacts facts{
        opened.st_uid, geteuid(), opened.st_mode,
        (opened.st_mode & S_IWGRP) != 0 &&
            guard::IsPrivateGroup(OwnerAndGroupOf(opened.st_uid, opened.st_gid))};
    switch (guard::JudgeWorkDir(facts)) {
      case guard::WorkDirVerdict::kUsable:
        return Opened::kOpen;
      case guard::WorkDirVerdict::kNotOwn:
        return Opened::kNotOwn;
      case guard::WorkDirVerdict::kOthersMayWrite:
        return Opened::kOthersMayWrite;
    }
  }
  if (errno == ENOTDIR || errno == ELOOP) return Opened::kNotADirectory;
  error_ = ErrorFromErrno(errno, Access::kDirectory);
  return error_ == kPathNotFound ? Opened::kMissing : Opened::kCannotOpen;
}

// S4: one run at a time in a work directory, through what only the operator can open.
bool WorkDirectory::TryLock() {
  if (!held_for_run_) {
    for (;;) {
      if (!lock_) lock_ = OpenLockDir(fd_.get(), may_write_);
      if (!lock_) {
        // None to be had (a dry run makes none; a work directory that cannot be written, or
        // no descriptor left): the work directory itself.
        if (flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
          return errno != EWOULDBLOCK && errno != EINTR;
        }
        break;
      }
      if (flock(lock_.get(), LOCK_EX | LOCK_NB) != 0) {
        // Held by another run; any other failure (no locks here) is no wait, as before.
        return errno != EWOULDBLOCK && errno != EINTR;
      }
      if (StillNamed(fd_.get(), lock_.get())) break;
      lock_.reset();
    }
  }
  // Locked, no other run changes it: what this run has not changed itself is as it was. Held
  // for the run, the run's workers have changed it meanwhile: its table is read afresh.
  OwnDirectory(key_.device, key_.inode);
  if (held_for_run_) DistrustOwnedDirectory();
  return true;
}

WaitEnd WorkDirectory::Lock() {
  return WaitForLock([this](double) { return TryLock(); });
}

LockHolder WorkDirectory::Holder() const {
  return HolderOfLock(lock_ ? lock_.get() : fd_.get(), LockKind::kFlock);
}

bool WorkDirectory::HoldsFileLargerThan(std::uint64_t limit) const {
  bool larger = false;
  const ErrorCode listed = ForEachNameFromStart(fd_.get(), [&](const char* name) {
    struct stat info {};
    larger = fstatat(fd_.get(), name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
             (S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_size) > limit);
    return !larger;
  });
  return larger || listed != kNoError;
}

void WorkDirectory::Unlock() {
  DisownDirectory();
  if (!held_for_run_) flock(lock_ ? lock_.get() : fd_.get(), LOCK_UN);
}

WorkDirectory::~WorkDirectory() {
  // The lock's directory goes at the run's end, while it is held, by the process that opened it
  // (not by a worker that inherited it): one that another run holds stays for that run.
  if (!lock_ || !may_write_ || getpid() != opener_) return;
  if (flock(lock_.get(), LOCK_EX | LOCK_NB) == 0 && StillNamed(fd_.get(), lock_.get())) {
    unlinkat(fd_.get(), kLockDirName, AT_REMOVEDIR);
  }
}

bool WorkDirectory::HoldForRun() {
  if (flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) return false;
  held_for_run_ = true;
  return true;
}

WorkDirectory::State WorkDirectory::Check(std::string_view dos_path) {
  error_ = kNoError;
  struct stat held {};
  if (fstat(fd_.get(), &held) != 0 || held.st_nlink == 0) return State::kMissing;
  if (const ErrorCode leads = LeadsTo(dos_path, held); leads != kNoError) {
    error_ = leads;
    return leads == kPathNotFound ? State::kMissing : State::kCannotRead;
  }
  bool empty = true;
  std::vector<std::string> own;
  error_ = ForEachNameFromStart(fd_.get(), [&](const char* name) {
    // A job's work directory is korvina's own: a live run's stays, a killed run's goes.
    if (IsJobDirName(name) && SettleJobDir(fd_.get(), name)) return true;
    // So is the lock's directory (this run's, or a killed run's that the next lock takes).
    if (IsLockDir(fd_.get(), name)) {
      own.emplace_back(name);
      return true;
    }
    return empty = false;
  });
  if (error_ != kNoError) return State::kCannotRead;
  if (!empty) return State::kNotEmpty;
  NoteOwnedDirectoryListed(held.st_dev, held.st_ino, own);
  return State::kEmpty;
}

bool WorkDirectory::IsCurrent() const {
  // The directory held is the one opened: its identity was taken then.
  struct stat here {};
  return fd_.valid() && stat(".", &here) == 0 && here.st_dev == key_.device &&
         here.st_ino == key_.inode;
}

bool WorkDirectory::HoldsNothingBut(std::string_view name) const {
  const std::string wanted = UpperAscii(name);
  bool only = true;
  std::vector<std::string> names;
  const ErrorCode listed = ForEachNameFromStart(fd_.get(), [&](const char* entry) {
    // Another run's job directory lies beside what the archiver left; it holds nothing of it.
    if (IsJobDirName(entry) && IsHeldJobDir(fd_.get(), entry)) return true;
    if (IsLockDir(fd_.get(), entry)) {
      names.emplace_back(entry);
      return true;
    }
    only = UpperAscii(entry) == wanted;
    if (only) names.emplace_back(entry);
    return only;
  });
  if (listed != kNoError || !only) return false;
  // The whole of it has just been seen: the next lookups in it need not read it again.
  NoteOwnedDirectoryListed(key_.device, key_.inode, names);
  return true;
}

ErrorCode WorkDirectory::RemoveContents() const {
  // Names gone from the work directory may change what a path through it means.
  ForgetResolvedDirs();
  const ErrorCode removed = RemoveInside(fd_.get(), true);
  DistrustOwnedDirectory();
  return removed;
}

bool IsLockDirName(std::string_view host_name) {
  return host_name == kLockDirName;
}

bool IsJobDirName(std::string_view host_name) {
  if (host_name.size() != kJobDirPrefix.size() + kJobDirUnique) return false;
  if (!host_name.starts_with(kJobDirPrefix)) return false;
  for (const char c : host_name.substr(kJobDirPrefix.size())) {
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  }
  return true;
}

}  // namespace dos
