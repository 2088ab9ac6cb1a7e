// The built-in command interpreter, reached as Z:\COMMAND.COM.
//
// Interpret takes a command tail "/C command arguments...": words are separated by blanks
// and nothing else is interpreted (no redirection, pipe or variable; every other character is
// ordinary). COPY, CD/CHDIR and DEL/ERASE are built in; any other first word is a program
// looked up in the absolute directories of PATH only. Nothing is ever asked. The result is 0
// when the command did its work; for a program, its own exit code, and kCommandNotFound when
// no program of that name was found. Once a break is pending, no command starts and a built-in
// command stops at its next file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "dos/copy_result.h"
#include "dos/dos_process.h"

namespace shell {

inline constexpr std::uint8_t kCommandNotFound = dos::kCommandNotFound;

std::uint8_t Interpret(std::string_view command_tail);

// Whether an external command of this word would be found on PATH now.
bool FindsProgram(std::string_view word);

// The first file that the last COPY could not copy, and why: what its "Cannot copy NAME" line
// stands for, for a caller that says more than the line. Nothing when that COPY copied every
// file it found, or stopped before it reached one.
struct CopyFailure {
  std::string dos_name;
  std::string host_name;
  dos::CopyResult result;
};
std::optional<CopyFailure> LastCopyFailure();

}  // namespace shell
