// The internal commands of the interpreter, one file each, with one entry signature: the
// command's arguments (the words after its name) in, its result out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_process.h"

namespace shell {

using Arguments = std::vector<std::string>;

// An external command's result is the program's own exit code, or kNotFound.
enum class Result : std::uint8_t { kSuccess = 0, kFailure = 1, kNotFound = dos::kCommandNotFound };

Result CopyCommand(const Arguments& arguments);
Result ChangeDirCommand(const Arguments& arguments);
Result DeleteCommand(const Arguments& arguments);

// An external command: `name` looked up on PATH and run with the arguments.
Result ExternalCommand(std::string_view name, const Arguments& arguments);

// What a command prints, on standard output as a DOS program prints it.
void Print(std::string_view text);

}  // namespace shell
