// The subdirectory being worked on, and the current directory, as the program above the host
// layer asks for them (no host header comes with this one).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos/dos_error.h"

namespace dos {

// The subdirectory that a run works on is pinned: PinDirectory opens the directory that
// `dos_path` (absolute) names, following a link only as the lookup does, and keeps it only
// when it is the directory `device`/`inode`, as the scan found it. Until UnpinDirectory (or
// the next pin), every path that names it or passes through it is resolved from the open
// directory, never through its path again: a directory or link swapped in meanwhile is never
// read.
enum class PinOutcome { kPinned, kCannotRead, kChanged };
struct PinResult {
  PinOutcome outcome = PinOutcome::kPinned;
  ErrorCode error = kNoError;  // why it cannot be read
};
PinResult PinDirectory(std::string_view dos_path, std::uint64_t device, std::uint64_t inode);
void UnpinDirectory();

// Whether a copy of a file of the pinned subdirectory found it changed since the survey before
// the commands, or while it was copied (and so did not copy it).
bool PinnedFileChanged();

// The current directory as a DOS path: "C:" and the host path with "\" separators. Names are
// given as on the host. Nothing when the host cannot name it (a path longer than it allows).
std::optional<std::string> CurrentDirectory();

// The current directory as the host names it ("/home/sysop"), for texts that tell the operator
// where a relative name was looked for; nothing when the host cannot name it.
std::optional<std::string> HostCurrentDirectory();

}  // namespace dos
