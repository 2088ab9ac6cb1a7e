// Packing one subdirectory into NAME.ARJ in the area directory.
//
// RunPackCommands hands seven command lines, one after the other, to the command interpreter
// that COMSPEC names: copy the subdirectory's files into the work directory, enter it, run
// "d" there, move the files into the archive with ARJ, copy the archive into the area,
// delete it from the work directory, and enter the area directory. Around them the program's
// interrupt handlers are set aside (ExchangeVectors), so that the children run as the
// program was started.
//
// The commands run only when they can start and cannot do harm: COMSPEC must name an
// interpreter, no command line may have been cut at 255 characters, the subdirectory must
// hold a plain file and none of 4 GiB or more, and the work directory, locked against any
// other run from its check until it is emptied again, must be the empty directory that the
// run holds open. The commands that act in the current directory (d, ARJ, and the copy and
// delete of the archive) run only once that directory really is current and the files were
// copied into it; the archive is copied into the area only when the archiver left nothing
// else behind. Whatever the commands leave in the work directory is removed afterwards. A
// subdirectory counts as packed only when every one of these steps did its work and the
// archive is in the area; otherwise the result names the first reason why not.
#pragma once

#include <array>
#include <string_view>

#include "area/area_dirs.h"
#include "area/outcome.h"
#include "area/pack_decisions.h"
#include "rt/text_string.h"

namespace area {

// The archive's extension, and the name of the archive that ARJ M makes of a subdirectory's
// name, which the next commands copy and delete and the listing's entry names.
inline constexpr std::string_view kArchiveExtension = ".ARJ";
rt::TextString ArchiveName(const rt::TextString& name);

// `listed`: whether the listing lists the archive's name. An archive that is listed but not in
// the area is not made again: its entry would stand twice.
PackResult RunPackCommands(AreaDirs& dirs, const rt::TextString& name, bool listed);

// For a job (AreaDirs::job), RunPackCommands stops once the archive is made and alone in the
// job's work directory (PackResult::staged); this takes the rest of the commands: the archive
// copied into the area and deleted from the work directory, the area entered. `staged` is what
// RunPackCommands gave.
PackResult PlaceStagedArchive(AreaDirs& dirs, const rt::TextString& name, PackResult staged);

// The seven command lines for a subdirectory, from the source, area and work directories.
std::array<rt::TextString, kPackCommandCount> PackCommandLines(const AreaDirs& dirs,
                                                               const rt::TextString& name);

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
