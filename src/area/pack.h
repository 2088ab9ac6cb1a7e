// Packing one subdirectory into NAME.ARJ in the area directory.
//
// RunPackCommands hands seven command lines, one after the other, to the command interpreter
// that COMSPEC names: copy the subdirectory's files into the work directory, enter it, run
// "d" there, move the files into the archive with ARJ, copy the archive into the area,
// delete it from the work directory, and enter the area directory. Around them the program's
// interrupt handlers are set aside (ExchangeVectors), so that the children run as the
// program was started.
//
// The commands run only when they cannot do harm: the work directory must be an existing,
// empty directory, no command line may have been cut at 255 characters, and the commands
// that act in the current directory (d, ARJ, and the copy and delete of the archive) run only
// once the work directory really is current and the files were copied into it. Whatever the
// commands leave in the work directory is removed afterwards. A subdirectory counts as packed
// only when its copy, the archiver and the copy of the archive succeeded and the archive is in
// the area.
#pragma once

#include <array>
#include <string_view>

#include "rt/text_string.h"

namespace area {

inline constexpr std::size_t kPackCommandCount = 7;

struct PackResult {
  bool packed = false;
  const char* reason = "";  // why not, when not packed
};

PackResult RunPackCommands(const rt::TextString& name);

// The seven command lines for a subdirectory, from SourceDir, AreaDir and WorkDir.
std::array<rt::TextString, kPackCommandCount> PackCommandLines(const rt::TextString& name);

// Exchanges each of the saved vectors with the one in force; two calls undo each other.
void ExchangeVectors();

// The value of a variable in the environment block: the first entry whose name is exactly
// the given name with a-z turned to A-Z (at most 31 characters of it), at most 255
// characters; empty when there is none.
rt::TextString EnvironmentValue(const rt::TextString& name);
rt::TextString EnvironmentValue(std::string_view environment_block, const rt::TextString& name);

// Starts the program with the command line as its command tail and waits for it; sets
// LastDosError.
void RunProgram(const rt::TextString& program_path, const rt::TextString& command_line);

}  // namespace area
