#include "dos/dos_dir.h"

#include <unistd.h>

#include <cerrno>

#include "dos/dos_path.h"

namespace dos {

ErrorCode ChangeDirectory(std::string_view dos_path) {
  const ResolvedPath path = ResolvePath(dos_path);
  if (path.error != kNoError) return path.error;
  if (!path.found) return kPathNotFound;
  if (chdir(path.host_path.c_str()) != 0) {
    return errno == ENOENT || errno == ENOTDIR ? kPathNotFound : ErrorFromErrno(errno);
  }
  return kNoError;
}

}  // namespace dos
