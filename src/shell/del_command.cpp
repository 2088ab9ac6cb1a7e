// DEL and ERASE: delete the plain files that match. A pattern that matches every name of a
// directory is refused, where DOS would ask.
#include <unistd.h>

#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "dos/dos_vectors.h"
#include "shell/commands.h"
#include "shell/plain_files.h"

namespace shell {
namespace {

bool MatchesEveryName(std::string_view dos_path) {
  const dos::ResolvedParent parent = dos::ResolveParent(dos_path);
  return parent.error == dos::kNoError && parent.has_last &&
         dos::MatchesWildcard(parent.last, "ABCDEFGH.ABC") &&
         dos::MatchesWildcard(parent.last, "ABCDEFGH");
}

}  // namespace

Result DeleteCommand(const Arguments& arguments) {
  if (arguments.size() != 1) {
    Print(arguments.empty() ? "Required parameter missing\n" : "Too many parameters\n");
    return Result::kFailure;
  }
  if (MatchesEveryName(arguments.front())) {
    Print("All files in directory would be deleted: not done\n");
    return Result::kFailure;
  }
  const PlainFiles matches = FindPlainFiles(arguments.front());
  if (matches.files.empty()) {
    Print(matches.error == dos::kPathNotFound ? "Path not found\n" : "File not found\n");
    return Result::kFailure;
  }
  Result result = Result::kSuccess;
  for (const PlainFile& file : matches.files) {
    if (dos::BreakPending()) return Result::kFailure;
    if (unlink(file.host_path.c_str()) != 0) {
      Print("Access denied\n");
      result = Result::kFailure;
    }
  }
  return result;
}

}  // namespace shell
