#include "dos/copy_leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <random>
#include <string>

#include "dos/dos_path.h"
#include "dos/host_cache.h"
#include "dos/host_entry.h"
#include "guard/leftover_rule.h"

namespace dos {

std::string NewCopyName() {
  static std::mt19937 random(
      static_cast<unsigned>(getpid()) ^
      static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  std::string name(guard::kCopyPrefix);
  for (std::size_t i = 0; i < guard::kCopyUniqueLength; ++i) {
    name += guard::kCopyUniqueCharacters[random() % guard::kCopyUniqueCharacters.size()];
  }
  return name;
}

ErrorCode RemoveCopyLeftovers(std::string_view dos_dir) {
  const ResolvedPath path = ResolvePath(dos_dir);
  if (path.error != kNoError) return path.error;
  if (!path.found) return kPathNotFound;
  // Never through another user's link to a directory not theirs.
  UniqueFd dir_fd = OpenHostEntry(path.host_path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (!dir_fd) return ErrorFromErrno(errno, Access::kDirectory);
  // The directory stream owns the descriptor once it is made.
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(fdopendir(dir_fd.get()), &closedir);
  if (stream == nullptr) return ErrorFromErrno(errno);
  dir_fd.release();
  DIR* const dir = stream.get();
  DirectoryChange change(path.host_path);
  ErrorCode result = kNoError;
  while (const struct dirent* entry = readdir(dir)) {
    if (!guard::IsCopyLeftoverName(entry->d_name)) continue;
    // Only this user's plain file (where the area is the source, an uploader's file of such a
    // name is the uploader's: S11), and only one that no live copy holds locked (S12).
    const UniqueFd file(
        openat(dirfd(dir), entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file || fstat(file.get(), &info) != 0) continue;
    if (!guard::MayRemoveLeftover({S_ISREG(info.st_mode), info.st_uid, geteuid()})) continue;
    if (flock(file.get(), LOCK_EX | LOCK_NB) != 0) continue;
    struct stat named {};
    if (fstatat(dirfd(dir), entry->d_name, &named, AT_SYMLINK_NOFOLLOW) != 0 ||
        !SameEntry(named, info)) {
      continue;
    }
    if (unlinkat(dirfd(dir), entry->d_name, 0) == 0) {
      change.Removed(entry->d_name);
    } else {
      result = ErrorFromErrno(errno);
    }
  }
  return result;
}

}  // namespace dos
