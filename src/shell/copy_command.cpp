// COPY source destination: copies plain files, each written under a hidden temporary name in
// the destination directory and renamed into place when complete, so that no failure or
// break ever leaves a partial file under the final name. Into a directory, a file arrives
// under the name as written when the source has no wildcards (GAMES.ARJ for a host file
// GAMES.arj), else under its DOS name; an entry of that name already there, letters without
// regard to case, is replaced. Contents and modification time are copied.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <vector>

#include "dos/dir_table.h"
#include "dos/dos_path.h"
#include "dos/dos_vectors.h"
#include "shell/commands.h"
#include "shell/plain_files.h"

namespace shell {
namespace {

constexpr std::size_t kChunk = 64 * 1024;

enum class CopyOutcome { kCopied, kOntoItself, kFailed, kBroken };

// The host name of the entry that `name` means in `host_dir`, if there is one.
std::optional<std::string> ExistingEntry(const std::string& host_dir, const std::string& name) {
  struct stat info {};
  if (lstat(dos::HostJoin(host_dir, name).c_str(), &info) == 0) return name;
  const dos::DirTableResult listed = dos::ReadDirTable(host_dir);
  if (listed.table == nullptr) return std::nullopt;
  if (const auto entry = listed.table->FindDosName(name)) return entry->host_name;
  const std::vector<std::string> same_letters = listed.table->FindHostNamesIgnoringCase(name);
  if (same_letters.empty()) return std::nullopt;
  return same_letters.front();
}

mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

CopyOutcome CopyFile(const std::string& source, const std::string& target_dir,
                     const std::string& name) {
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (in < 0) return CopyOutcome::kFailed;
  struct stat from {};
  if (fstat(in, &from) != 0 || !S_ISREG(from.st_mode)) {
    close(in);
    return CopyOutcome::kFailed;
  }
  const std::optional<std::string> existing = ExistingEntry(target_dir, name);
  if (existing) {
    struct stat to {};
    if (stat(dos::HostJoin(target_dir, *existing).c_str(), &to) == 0) {
      if (to.st_dev == from.st_dev && to.st_ino == from.st_ino) {
        close(in);
        return CopyOutcome::kOntoItself;
      }
      if (S_ISDIR(to.st_mode)) {
        close(in);
        return CopyOutcome::kFailed;
      }
    }
  }

  // The copy's own changes to the directory keep its table of names up to date.
  const dos::DirStamp before = dos::StampDirectory(target_dir);
  std::string temporary =
      dos::HostJoin(target_dir.empty() ? "." : target_dir, ".korvina-copy-XXXXXX");
  const int out = mkostemp(temporary.data(), O_CLOEXEC);
  if (out < 0) {
    close(in);
    return CopyOutcome::kFailed;
  }
  CopyOutcome outcome = CopyOutcome::kCopied;
  static char buffer[kChunk];
  for (;;) {
    if (dos::BreakPending()) {
      outcome = CopyOutcome::kBroken;
      break;
    }
    const ssize_t got = read(in, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      outcome = CopyOutcome::kFailed;
      break;
    }
    if (got == 0) break;
    if (!WriteAll(out, buffer, static_cast<std::size_t>(got))) {
      outcome = CopyOutcome::kFailed;
      break;
    }
  }
  close(in);
  if (outcome == CopyOutcome::kCopied) {
    const struct timespec times[2] = {from.st_atim, from.st_mtim};
    fchmod(out, NewFileMode());
    futimens(out, times);
  }
  if (close(out) != 0 && outcome == CopyOutcome::kCopied) outcome = CopyOutcome::kFailed;
  const std::string target = dos::HostJoin(target_dir, name);
  if (outcome == CopyOutcome::kCopied && rename(temporary.c_str(), target.c_str()) != 0) {
    outcome = CopyOutcome::kFailed;
  }
  if (outcome != CopyOutcome::kCopied) {
    unlink(temporary.c_str());
    dos::NoteOwnChange(target_dir, before, {}, {});
    return outcome;
  }
  std::vector<std::string> added, removed;
  if (!existing || *existing != name) added.push_back(name);
  // The entry it replaces was spelt otherwise (games.arj for GAMES.ARJ): it goes.
  if (existing && *existing != name && unlink(dos::HostJoin(target_dir, *existing).c_str()) == 0) {
    removed.push_back(*existing);
  }
  dos::NoteOwnChange(target_dir, before, added, removed);
  return outcome;
}

bool IsDirectory(const std::string& host_path) {
  struct stat info {};
  return stat(host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

Result CopyCommand(const Arguments& arguments) {
  if (arguments.size() != 2) {
    Print(arguments.size() < 2 ? "Required parameter missing\n" : "Too many parameters\n");
    return Result::kFailure;
  }
  const PlainFiles sources = FindPlainFiles(arguments[0]);
  if (sources.files.empty()) {
    Print(sources.error == dos::kPathNotFound ? "Path not found\n" : "File not found\n");
    Print("        0 file(s) copied\n");
    return Result::kFailure;
  }
  const dos::ResolvedPath destination = dos::ResolvePath(arguments[1]);
  if (destination.error != dos::kNoError) {
    Print("Path not found\n        0 file(s) copied\n");
    return Result::kFailure;
  }
  const bool into_directory = destination.found && IsDirectory(destination.host_path);
  if (!into_directory && sources.files.size() > 1) {
    Print("Cannot copy several files into one file\n        0 file(s) copied\n");
    return Result::kFailure;
  }

  std::size_t copied = 0;
  Result result = Result::kSuccess;
  for (const PlainFile& file : sources.files) {
    const std::string target_dir = into_directory ? destination.host_path : destination.host_dir;
    const std::string name = into_directory ? (sources.wildcards ? file.dos_name : file.given_name)
                                            : destination.host_name;
    const CopyOutcome outcome = CopyFile(file.host_path, target_dir, name);
    if (outcome == CopyOutcome::kCopied) {
      ++copied;
      continue;
    }
    result = Result::kFailure;
    if (outcome == CopyOutcome::kBroken) break;
    Print(outcome == CopyOutcome::kOntoItself ? "File cannot be copied onto itself\n"
                                              : "Cannot copy " + file.dos_name + "\n");
  }
  Print("        " + std::to_string(copied) + " file(s) copied\n");
  return result;
}

}  // namespace shell
