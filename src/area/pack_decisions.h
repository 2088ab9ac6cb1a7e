// The packing's decisions: whether the commands may start for a subdirectory, and why one
// that they ran for is not packed.
//
// Both are decisions over what the host told, made in a fixed order so that the first reason
// is the one said: pack.cpp asks the host, runs the commands and hands over what it saw.
// CheckBeforeCommands looks at the subdirectory (`survey`) only once a command could start.
// ReasonAfterCommands gives no reason only when every command did its work and the archive in
// the area is the one the copy put there.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "area/outcome.h"
#include "dos/dos_process.h"
#include "dos/plain_file_survey.h"
#include "rt/text_string.h"
#include "shell/shell.h"

namespace area {

inline constexpr std::size_t kPackCommandCount = 7;

// The seven commands, in the order they run (PackCommandLines, pack.h).
enum PackCommand : std::size_t {
  kCopyIn = 0,
  kEnterWork,
  kRunD,
  kArchive,
  kCopyOut,
  kDeleteArchive,
  kEnterArea,
};

// What the subdirectory holds (SurveyPlainFiles of its DOS path).
using SurveyFn = std::function<dos::PlainFileSurvey()>;

// The checks before any command: whether the commands can start and cannot do harm. Nothing
// when they may run; the reason otherwise. `result` receives what the subdirectory leaves out,
// the error of a survey that failed, and the count of files the commands would copy.
std::optional<Reason> CheckBeforeCommands(
    const rt::TextString& interpreter, const std::array<rt::TextString, kPackCommandCount>& lines,
    const SurveyFn& survey, PackResult& result);

// How the commands went.
struct CommandsRun {
  std::array<bool, kPackCommandCount> succeeded{};
  std::uint8_t arj_exit_code = 0;
  dos::ChildReturn arj_end;  // how the archiver ended
  bool started = false;
  bool entered = false;
  bool copies_too_large = false;
  bool left_out = false;
  std::optional<shell::CopyFailure> not_copied;  // the first file the copy-in did not copy
};

// What the host showed once the commands had run.
struct SeenAfterCommands {
  bool break_pending = false;
  // A file of the pinned subdirectory changed since the survey or while it was copied.
  bool pinned_file_changed = false;
  // The copy into the area created the archive's name; and that file is still there under it.
  bool archive_placed = false;
  bool archive_in_place = false;
  std::uint64_t archive_device = 0;
  std::uint64_t archive_inode = 0;
};

// The first reason why the subdirectory is not packed, or none: its archive is in the area.
// `result` receives what the reason needs said (the file, the error, the archiver's end) and
// the archive's identity.
std::optional<Reason> ReasonAfterCommands(const CommandsRun& run, const SeenAfterCommands& seen,
                                          PackResult& result);

}  // namespace area
