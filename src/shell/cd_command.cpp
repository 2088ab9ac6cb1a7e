// CD and CHDIR: make a directory the current one; without an argument, show the current one.
#include "dos/dos_dir.h"
#include "dos/dos_path.h"
#include "shell/commands.h"
#include "shell/messages.h"

namespace shell {

Result ChangeDirCommand(const Arguments& arguments) {
  if (arguments.empty()) {
    const std::optional<std::string> current = dos::CurrentDirectory();
    if (!current) {
      Print(message::kInvalidDirectory);
      return Result::kFailure;
    }
    Print(*current + "\n");
    return Result::kSuccess;
  }
  if (arguments.size() > 1) {
    Print(message::kTooManyParameters);
    return Result::kFailure;
  }
  if (dos::ChangeDirectory(arguments.front()) != dos::kNoError) {
    Print(message::kInvalidDirectory);
    return Result::kFailure;
  }
  return Result::kSuccess;
}

}  // namespace shell
