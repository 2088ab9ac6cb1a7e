// COPY source destination: copies plain files, each written under a hidden temporary name in
// the destination directory and renamed into place when complete, so that no failure or
// break ever leaves a partial file under the final name. Into a directory, a file arrives
// under the name as written when the source has no wildcards (GAMES.ARJ for a host file
// GAMES.arj), else under its DOS name. An entry whose host name is that name, letters without
// regard to case, is replaced; an entry that has the name only as its alias is never touched:
// the copy arrives beside it, and the other entry's alias moves on. Contents and modification
// time are copied; the new file gets the mode of any file the program creates. A symbolic link
// that is not followed (another user's link to what is not theirs) is a system entry: never
// copied, never copied into and never replaced (copy_file.h).
#include <optional>
#include <string>

#include "dos/copy_file.h"
#include "shell/commands.h"
#include "shell/messages.h"
#include "shell/plain_files.h"
#include "shell/shell.h"

namespace shell {
namespace {

std::optional<CopyFailure> g_last_failure;

}  // namespace

std::optional<CopyFailure> LastCopyFailure() {
  return g_last_failure;
}

Result CopyCommand(const Arguments& arguments) {
  g_last_failure.reset();
  if (arguments.size() != 2) {
    Print(message::WrongParameterCount(arguments.size() < 2));
    return Result::kFailure;
  }
  const PlainFiles sources = FindPlainFiles(arguments[0]);
  // A search that failed (too many open files) copies nothing, and its error is told.
  const bool search_failed = sources.error != dos::kNoError &&
                             sources.error != dos::kFileNotFound &&
                             sources.error != dos::kPathNotFound;
  if (search_failed)
    g_last_failure = CopyFailure{{}, {}, {dos::CopyOutcome::kFailed, sources.error, true}};
  if (sources.files.empty() || search_failed) {
    Print(sources.error == dos::kPathNotFound ? message::kPathNotFound : message::kFileNotFound);
    Print(message::FilesCopied(0));
    return Result::kFailure;
  }
  const dos::CopyTarget target = dos::OpenCopyTarget(arguments[1]);
  if (target.error != dos::kNoError) {
    Print(message::kPathNotFound);
    Print(message::FilesCopied(0));
    return Result::kFailure;
  }
  if (!target.into_directory && sources.files.size() > 1) {
    Print(message::kSeveralFilesIntoOne);
    Print(message::FilesCopied(0));
    return Result::kFailure;
  }
  std::size_t copied = 0;
  Result result = Result::kSuccess;
  for (const PlainFile& file : sources.files) {
    const std::string name = target.into_directory
                                 ? (sources.wildcards ? file.dos_name : file.given_name)
                                 : target.file_name;
    const dos::CopyResult copy = dos::CopyFile(file.host_path, target.dir, name);
    if (copy.outcome == dos::CopyOutcome::kCopied) {
      ++copied;
      continue;
    }
    result = Result::kFailure;
    if (copy.outcome == dos::CopyOutcome::kBroken) break;
    if (!g_last_failure) g_last_failure = CopyFailure{file.dos_name, file.host_name, copy};
    Print(copy.outcome == dos::CopyOutcome::kOntoItself ? std::string(message::kCopiedOntoItself)
                                                        : message::CannotCopy(file.dos_name));
  }
  Print(message::FilesCopied(copied));
  return result;
}

}  // namespace shell
