#include "dos/dos_dir.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "dos/dos_path.h"

namespace dos {
namespace {

// Removes everything inside the directory open at `dir_fd`; the descriptor is closed.
ErrorCode RemoveInside(int dir_fd) {
  DIR* dir = fdopendir(dir_fd);
  if (dir == nullptr) {
    const ErrorCode error = ErrorFromErrno(errno);
    close(dir_fd);
    return error;
  }
  ErrorCode result = kNoError;
  for (;;) {
    errno = 0;
    const struct dirent* entry = readdir(dir);
    if (entry == nullptr) break;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    struct stat info {};
    if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(info.st_mode)) {
      const int inner =
          openat(dirfd(dir), entry->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (inner < 0) {
        result = ErrorFromErrno(errno);
        continue;
      }
      if (const ErrorCode error = RemoveInside(inner); error != kNoError) result = error;
      if (unlinkat(dirfd(dir), entry->d_name, AT_REMOVEDIR) != 0) result = ErrorFromErrno(errno);
    } else if (unlinkat(dirfd(dir), entry->d_name, 0) != 0) {
      result = ErrorFromErrno(errno);
    }
  }
  closedir(dir);
  return result;
}

}  // namespace

ErrorCode ChangeDirectory(std::string_view dos_path) {
  const ResolvedPath path = ResolvePath(dos_path);
  if (path.error != kNoError) return path.error;
  if (!path.found) return kPathNotFound;
  if (chdir(path.host_path.c_str()) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : ErrorFromErrno(errno);
  }
  return kNoError;
}

bool IsCurrentDirectory(std::string_view dos_path) {
  const ResolvedPath path = ResolvePath(dos_path);
  if (path.error != kNoError || !path.found) return false;
  struct stat there {
  }, here{};
  return stat(path.host_path.c_str(), &there) == 0 && S_ISDIR(there.st_mode) &&
         stat(".", &here) == 0 && there.st_dev == here.st_dev && there.st_ino == here.st_ino;
}

ErrorCode RemoveContents(std::string_view dos_path) {
  const ResolvedPath path = ResolvePath(dos_path);
  if (path.error != kNoError) return path.error;
  if (!path.found) return kPathNotFound;
  const int dir_fd = open(path.host_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd < 0) return errno == ENOTDIR ? kPathNotFound : ErrorFromErrno(errno);
  return RemoveInside(dir_fd);
}

}  // namespace dos
