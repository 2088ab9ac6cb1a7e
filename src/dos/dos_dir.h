// Directories: entering one, telling whether one is current, and emptying one.
//
// ChangeDirectory is DOS's change-directory call (3Bh): on this host it changes the process's
// current directory, which the built-in interpreter's CD shares with the program, as a DOS
// machine's one current directory is shared by every program. IsCurrentDirectory compares
// the directories themselves, not their spellings. RemoveContents removes every entry below a
// directory, hidden ones included, without ever following a symbolic link out of it.
#pragma once

#include <string_view>

#include "dos/dos_error.h"

namespace dos {

ErrorCode ChangeDirectory(std::string_view dos_path);

bool IsCurrentDirectory(std::string_view dos_path);

ErrorCode RemoveContents(std::string_view dos_path);

}  // namespace dos
