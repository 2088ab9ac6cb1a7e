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
#include "dos/dir_table.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"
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

// Removes everything inside the directory open at `dir_fd`, never following a link.
ErrorCode RemoveInside(int dir_fd) {
  ErrorCode result = kNoError;
  const ErrorCode listed = ForEachEntry(dir_fd, [&](int dir, const char* name) {
    struct stat info {};
    if (fstatat(dir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return true;
    if (S_ISDIR(info.st_mode)) {
      const UniqueFd inner(openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!inner) {
        result = ErrorFromErrno(errno);
        return true;
      }
      if (const ErrorCode error = RemoveInside(inner.get()); error != kNoError) result = error;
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
bool LeadsTo(std::string_view dos_path, const struct stat& held) {
  struct stat named {};
  if (const std::optional<OpenedKeptDirectory> kept = OpenKeptDirectory(dos_path)) {
    return fstat(kept->fd.get(), &named) == 0 && SameEntry(held, named);
  }
  const ResolvedPath path = ResolvePath(dos_path);
  return path.error == kNoError && path.found && stat(path.host_path.c_str(), &named) == 0 &&
         SameEntry(held, named);
}

}  // namespace

WorkDirectory::Opened WorkDirectory::Open(std::string_view dos_path) {
  fd_.reset();
  const ResolvedPath path = ResolvePath(dos_path);
  if (path.error != kNoError || !path.found) return Opened::kMissing;
  // Another user's link to a directory is no directory to work in.
  struct stat opened {};
  fd_ = OpenHostEntry(path.host_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC, &opened);
  if (fd_) {
    device_ = opened.st_dev;
    inode_ = opened.st_ino;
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
  return errno == ENOTDIR || errno == ELOOP ? Opened::kNotADirectory : Opened::kMissing;
}

bool WorkDirectory::TryLock() {
  if (flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) return errno != EWOULDBLOCK && errno != EINTR;
  // Locked, no other run changes it: what this run has not changed itself is as it was.
  OwnDirectory(device_, inode_);
  return true;
}

WaitEnd WorkDirectory::Lock() {
  return WaitForLock([this](double) { return TryLock(); });
}

LockHolder WorkDirectory::Holder() const {
  return HolderOfLock(fd_.get(), LockKind::kFlock);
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
  flock(fd_.get(), LOCK_UN);
}

WorkDirectory::State WorkDirectory::Check(std::string_view dos_path) const {
  struct stat held {};
  if (fstat(fd_.get(), &held) != 0 || held.st_nlink == 0) return State::kMissing;
  if (!LeadsTo(dos_path, held)) return State::kMissing;
  bool empty = true;
  if (ForEachNameFromStart(fd_.get(), [&](const char*) { return empty = false; }) != kNoError) {
    return State::kMissing;
  }
  if (!empty) return State::kNotEmpty;
  NoteOwnedDirectoryListed(held.st_dev, held.st_ino, {});
  return State::kEmpty;
}

bool WorkDirectory::IsCurrent() const {
  // The directory held is the one opened: its identity was taken then.
  struct stat here {};
  return fd_.valid() && stat(".", &here) == 0 && here.st_dev == device_ && here.st_ino == inode_;
}

bool WorkDirectory::HoldsNothingBut(std::string_view name) const {
  const std::string wanted = UpperAscii(name);
  bool only = true;
  std::vector<std::string> names;
  const ErrorCode listed = ForEachNameFromStart(fd_.get(), [&](const char* entry) {
    only = UpperAscii(entry) == wanted;
    if (only) names.emplace_back(entry);
    return only;
  });
  if (listed != kNoError || !only) return false;
  // The whole of it has just been seen: the next lookups in it need not read it again.
  NoteOwnedDirectoryListed(device_, inode_, names);
  return true;
}

ErrorCode WorkDirectory::RemoveContents() const {
  // Names gone from the work directory may change what a path through it means.
  ForgetResolvedDirs();
  const ErrorCode removed = RemoveInside(fd_.get());
  DistrustOwnedDirectory();
  return removed;
}

}  // namespace dos
