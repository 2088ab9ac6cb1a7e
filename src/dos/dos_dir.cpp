#include "dos/dos_dir.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "dos/dos_path.h"
#include "dos/host_entry.h"

namespace dos {

ErrorCode ChangeDirectory(std::string_view dos_path) {
  // A kept directory is entered through the open that confirms it.
  if (const std::optional<OpenedKeptDirectory> kept = OpenKeptDirectory(dos_path)) {
    if (fchdir(kept->fd.get()) == 0) return kNoError;
  }
  const ResolvedPath path = ResolvePath(dos_path);
  if (path.error != kNoError) return path.error;
  if (!path.found) return kPathNotFound;
  // Another user's link, or a dangling one, is no directory to enter; the directory is entered
  // through what was opened, so a link put in its place since is not followed either.
  const UniqueFd dir = OpenHostEntry(path.host_path, O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!dir || fchdir(dir.get()) != 0) return ErrorFromErrno(errno, Access::kDirectory);
  return kNoError;
}

}  // namespace dos
