// DEL and ERASE: delete the plain files that match. A pattern that matches every name of a
// directory is refused, where DOS would ask.
#include "dos/dos_file.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "dos/dos_vectors.h"
#include "shell/commands.h"
#include "shell/messages.h"
#include "shell/plain_files.h"

namespace shell {
namespace {

bool MatchesEveryName(std::string_view dos_path) {
  const dos::ResolvedParent parent = dos::ResolveParent(dos_path);
  if (parent.error != dos::kNoError || !parent.has_last) return false;
  // Names that differ in every place, with and without an extension: only a pattern of
  // wildcards alone matches them all.
  for (const char* probe : {"ABCDEFGH.ABC", "ZYXWVUTS.ZYX", "A", "Z"}) {
    if (!dos::MatchesWildcard(parent.last, probe)) return false;
  }
  return true;
}

}  // namespace

Result DeleteCommand(const Arguments& arguments) {
  if (arguments.size() != 1) {
    Print(message::WrongParameterCount(arguments.empty()));
    return Result::kFailure;
  }
  if (MatchesEveryName(arguments.front())) {
    Print(message::kAllFilesWouldBeDeleted);
    return Result::kFailure;
  }
  const PlainFiles matches = FindPlainFiles(arguments.front());
  if (matches.files.empty()) {
    Print(matches.error == dos::kPathNotFound ? message::kPathNotFound : message::kFileNotFound);
    return Result::kFailure;
  }
  Result result = Result::kSuccess;
  for (const PlainFile& file : matches.files) {
    if (dos::BreakPending()) return Result::kFailure;
    if (dos::DeleteHostFile(file.host_dir, file.host_name) != dos::kNoError) {
      Print(message::kAccessDenied);
      result = Result::kFailure;
    }
  }
  return result;
}

}  // namespace shell
