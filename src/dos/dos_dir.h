// Entering a directory.
//
// ChangeDirectory is DOS's change-directory call (3Bh): on this host it changes the process's
// current directory, which the built-in interpreter's CD shares with the program, as a DOS
// machine's one current directory is shared by every program. The work directory's own
// services (work_dir.h) tell whether it is current and empty it.
#pragma once

#include <string_view>

#include "dos/dos_error.h"

namespace dos {

ErrorCode ChangeDirectory(std::string_view dos_path);

}  // namespace dos
