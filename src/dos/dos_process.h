// The process: its command tail and environment block, program start and the end of the run.
//
// StartProcess must be called first, with main's arguments. The command tail is the words of
// the arguments joined by single blanks, as the shell's words reach a DOS program's command
// line. The environment block is the process environment in DOS's layout; it always has a
// COMSPEC entry, Z:\COMMAND.COM, the built-in command interpreter, when the environment names
// none.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_error.h"

namespace dos {

void StartProcess(int argc, char** argv);

// Opens each of handles 0, 1 and 2 that is not open on the null device, so that no file the
// run or a program it starts opens takes its number (an archiver started with its standard
// output closed would write its screen into its own archive). Called before anything else
// opens a file. A null device that cannot be opened ends the process at once with the DOS
// error code as its exit code, and a /dev/null that is no null device with kFileNotFound:
// nothing can be told.
void OpenMissingStandardHandles();

std::string_view CommandTail();

// "NAME=value" strings, each ended by a NUL byte, the block ended by an empty string.
const std::string& EnvironmentBlock();

// Writes text to standard output, as DOS's direct console output does; it never fails, a
// closed pipe included.
void ConsoleOutput(std::string_view text);

// Ends the process with the exit code (DOS function 4Ch).
[[noreturn]] void Terminate(std::uint8_t exit_code);

// The built-in command interpreter: takes the command tail, gives the command's result.
using CommandInterpreter = std::uint8_t (*)(std::string_view command_tail);

inline constexpr std::string_view kBuiltInInterpreter = "Z:\\COMMAND.COM";

// The exit code of a program that could not be found or run, as shells give it.
inline constexpr std::uint8_t kCommandNotFound = 127;

// Whether a program path names the built-in interpreter (Z:\COMMAND.COM in any case).
bool IsBuiltInInterpreter(std::string_view program_path);

void InstallCommandInterpreter(CommandInterpreter interpreter);

// Starts a program and waits for it (DOS function 4Bh). The name Z:\COMMAND.COM, in any case,
// runs the built-in interpreter in this process; any other is resolved as a DOS path and
// started as a host process with the words of the command tail as its arguments, the
// environment block as its environment, only handles 0, 1 and 2, and the signal dispositions
// and mask of the program's start-up; it is killed (SIGKILL) if this process ends first, so
// that no program of the run outlives a run that was killed outright. A host process that
// cannot be started for want of memory is kNotEnoughMemory, for the user's process limit
// kProcessLimit (dos_error.h). Nothing is
// started once a break is pending; a break that reaches the program while the host process
// runs is sent on to it. A path that does not begin at a root, or that leads into a directory
// no program is taken from, names no program (kFileNotFound): it would be taken from wherever
// the run stands, or from the files of an upload. Nor does a symbolic link that is not
// followed (dos_path.h): another user's link to a program not theirs.
ErrorCode Exec(std::string_view program_path, std::string_view command_tail);

// The host path of the program that Exec would start as a host process for `program_path`:
// a path that begins at a root and leads, outside every directory no program is taken from,
// to a plain file the program may execute. Nothing for the built-in interpreter and for a path
// that names no program. Nothing is started.
std::optional<std::string> HostProgramOf(std::string_view program_path);

// The directories no program is ever taken from, each with everything below it: the source
// tree and the work directory, which hold the files of uploads. Set once the directory
// strings of the run are known, before any program starts; a DOS path that names no
// directory is passed over. A directory is recognised as itself (device and inode), however
// a path spells it.
void SetDirectoriesNoProgramIsTaken(std::initializer_list<std::string_view> dos_dirs);

// For the host layers: whether the host file or directory at `host_path`, its links
// followed, exists and lies outside every directory that no program is taken from.
bool ProgramMayBeTakenFrom(const std::string& host_path);

// Starts the host program at `host_path` with these arguments, as Exec starts any program
// other than the built-in interpreter, and waits for it. A last component that is a link not
// followed (host_entry.h) starts nothing: kFileNotFound.
ErrorCode RunHostProgram(const std::string& host_path, std::vector<std::string> arguments);

// How the last program started by Exec ended (DOS function 4Dh). The built-in interpreter
// runs in this process, so after it the signal and the start error are those of the host
// program its command started, if any.
struct ChildReturn {
  std::uint8_t code = 0;
  bool broken_off = false;           // ended by a signal, or not started because of a break
  int killed_by = 0;                 // the host signal that ended the host program; 0 when none did
  ErrorCode start_error = kNoError;  // why the host program could not be started
};

ChildReturn LastChildReturn();

// The name of a host signal as `kill -l` gives it, with its SIG prefix ("SIGTERM"), or
// "signal N" for a number without a name.
std::string SignalName(int signal_number);

}  // namespace dos
