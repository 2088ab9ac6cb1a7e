/*
 * Resolves the DOS path first, then puts two questions to the host about the resulting path; the
 * first refusal is returned as a DOS error.
 */
#include "dos/write_access.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "dos/dos_path.h"

namespace dos {

ErrorCode MayWriteFile(std::string_view dos_path) {
  const ResolvedPath path = ResolvePath(dos_path);
  if (path.error != kNoError) return path.error;
  if (!path.found) return kFileNotFound;
  if (faccessat(AT_FDCWD, path.host_path.c_str(), W_OK, AT_EACCESS) != 0) {
    return ErrorFromErrno(errno, Access::kWrite);
  }
  struct statvfs volume {};
  // A statvfs call that itself fails refuses nothing; only a flag really read counts.
  if (statvfs(path.host_path.c_str(), &volume) == 0 && (volume.f_flag & ST_RDONLY) != 0) {
    return ErrorFromErrno(EROFS, Access::kWrite);
  }
  return kNoError;
}

}  // namespace dos
