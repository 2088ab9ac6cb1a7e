// CD and CHDIR: make a directory the current one; without an argument, show the current one.
#include "dos/dos_dir.h"
#include "dos/dos_path.h"
#include "shell/commands.h"

namespace shell {

Result ChangeDirCommand(const Arguments& arguments) {
  if (arguments.empty()) {
    const std::optional<std::string> current = dos::CurrentDirectory();
    if (!current) {
      Print("Invalid directory\n");
      return Result::kFailure;
    }
    Print(*current + "\n");
    return Result::kSuccess;
  }
  if (arguments.size() > 1) {
    Print("Too many parameters\n");
    return Result::kFailure;
  }
  if (dos::ChangeDirectory(arguments.front()) != dos::kNoError) {
    Print("Invalid directory\n");
    return Result::kFailure;
  }
  return Result::kSuccess;
}

}  // namespace shell
