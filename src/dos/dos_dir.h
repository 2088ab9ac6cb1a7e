// Entering a directory.
//
// ChangeDirectory is DOS's change-directory call (3Bh): on this host it changes the process's
// current directory, which the built-in interpreter's CD shares with the program, as a DOS
// machine's one current directory is shared by every program. The work directory's own
// services (work_dir.h) tell whether it is current and empty it. A symbolic link is entered
// only when it is followed (dos_path.h): another user's link to a directory not theirs is no
// directory, and entering it fails as "path not found".
#pragma once

#include <string_view>

#include "dos/dos_error.h"

namespace dos {

ErrorCode ChangeDirectory(std::string_view dos_path);

}  // namespace dos
