// External commands: programs found in the absolute directories of PATH, never in the current
// directory or through a path in the command word, never in a directory that no program is
// taken from (the source tree, the work directory), so that a file copied in from an upload
// can never be run. The word matches a host name exactly, or else letters without regard to
// case (ARJ runs arj). A symbolic link there is a program only when it is followed, as
// everywhere (dos_path.h).
//
// Where each word was found, or that it was not, is kept for the run, as a shell keeps its
// table of commands: the packing commands of every subdirectory look up the same words on the
// same PATH. A program that has gone since it was found is looked for again.
#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "dos/dos_process.h"
#include "dos/host_entry.h"
#include "guard/program_rule.h"
#include "shell/commands.h"
#include "shell/messages.h"
#include "shell/shell.h"

namespace shell {
namespace {

// What the lookups of this run have learnt, for one value of PATH.
struct ProgramLocations {
  std::string path_variable;
  std::unordered_map<std::string, std::optional<std::string>> by_word;
  std::unordered_map<std::string, bool> searchable_dirs;
};

ProgramLocations& LocationsFor(const std::string& path_variable) {
  static ProgramLocations locations;
  if (locations.path_variable != path_variable) {
    locations = {};
    locations.path_variable = path_variable;
  }
  return locations;
}

std::string PathVariable() {
  const std::string& block = dos::EnvironmentBlock();
  for (std::size_t at = 0; at < block.size() && block[at] != '\0'; at = block.find('\0', at) + 1) {
    const std::string_view entry(block.data() + at);
    if (entry.starts_with("PATH=")) return std::string(entry.substr(5));
  }
  return "";
}

// A symbolic link counts only when it is followed: another user's link to a program not
// theirs is a system entry here as everywhere, never a program.
bool IsProgram(const std::string& path) {
  const std::optional<struct stat> info = dos::StatHostEntry(path);
  return info && S_ISREG(info->st_mode) && access(path.c_str(), X_OK) == 0 &&
         dos::ProgramMayBeTakenFrom(path);
}

std::optional<std::string> FindIn(const std::string& dir, std::string_view word) {
  const std::string exact = dir + "/" + std::string(word);
  if (IsProgram(exact)) return exact;
  // The directories of PATH are listed once and kept, like every directory the program uses.
  for (const std::string& name : dos::HostNamesIgnoringCase(dir, word)) {
    if (IsProgram(dir + "/" + name)) return dir + "/" + name;
  }
  return std::nullopt;
}

// A directory inside the source tree or the work directory is never searched; which ones are
// is known once for the run. One that does not exist yet is asked about again.
bool Searchable(ProgramLocations& locations, const std::string& dir) {
  if (const auto known = locations.searchable_dirs.find(dir);
      known != locations.searchable_dirs.end()) {
    return known->second;
  }
  const bool searchable = dos::ProgramMayBeTakenFrom(dir);
  struct stat info {};
  if (searchable || stat(dir.c_str(), &info) == 0) locations.searchable_dirs[dir] = searchable;
  return searchable;
}

std::optional<std::string> Search(ProgramLocations& locations, std::string_view word) {
  if (!guard::MayLookUpOnPath(word)) return std::nullopt;
  const std::string& path = locations.path_variable;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    start = end + 1;
    if (!guard::MaySearchPathEntry(dir)) continue;
    if (!Searchable(locations, dir)) continue;
    if (std::optional<std::string> found = FindIn(dir, word)) return found;
  }
  return std::nullopt;
}

std::optional<std::string> FindOnPath(const std::string& word, bool again) {
  ProgramLocations& locations = LocationsFor(PathVariable());
  const auto [known, added] = locations.by_word.try_emplace(word);
  if (added || again) known->second = Search(locations, word);
  return known->second;
}

}  // namespace

bool FindsProgram(std::string_view word) {
  return FindOnPath(std::string(word), false).has_value();
}

Result ExternalCommand(std::string_view name, const Arguments& arguments) {
  const std::string word(name);
  std::optional<std::string> program = FindOnPath(word, false);
  dos::ErrorCode started = dos::kFileNotFound;
  if (program) started = dos::RunHostProgram(*program, arguments);
  if (program && (started == dos::kFileNotFound || started == dos::kPathNotFound)) {
    program = FindOnPath(word, true);
    if (program) started = dos::RunHostProgram(*program, arguments);
  }
  if (!program) {
    Print(message::BadCommand(word));
    return Result::kNotFound;
  }
  if (started != dos::kNoError) return Result::kFailure;
  const dos::ChildReturn ended = dos::LastChildReturn();
  if (ended.broken_off) return Result::kFailure;
  return static_cast<Result>(ended.code);
}

}  // namespace shell
