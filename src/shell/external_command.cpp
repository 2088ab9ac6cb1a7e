// External commands: programs found in the absolute directories of PATH, never in the current
// directory or through a path in the command word, so that a file copied in from an upload
// can never be run. The word matches a host name exactly, or else letters without regard to
// case (ARJ runs arj).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dos/dir_table.h"
#include "dos/dos_names.h"
#include "dos/dos_process.h"
#include "shell/commands.h"

namespace shell {
namespace {

std::string PathVariable() {
  const std::string& block = dos::EnvironmentBlock();
  for (std::size_t at = 0; at < block.size() && block[at] != '\0'; at = block.find('\0', at) + 1) {
    const std::string_view entry(block.data() + at);
    if (entry.starts_with("PATH=")) return std::string(entry.substr(5));
  }
  return "";
}

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> FindIn(const std::string& dir, std::string_view word) {
  const std::string exact = dir + "/" + std::string(word);
  if (IsExecutableFile(exact)) return exact;
  // The directories of PATH are listed once and kept, like every directory the program uses.
  const dos::DirTableResult listed = dos::ReadDirTable(dir);
  if (listed.table == nullptr) return std::nullopt;
  for (const std::string& name : listed.table->FindHostNamesIgnoringCase(word)) {
    if (IsExecutableFile(dir + "/" + name)) return dir + "/" + name;
  }
  return std::nullopt;
}

std::optional<std::string> FindOnPath(std::string_view word) {
  if (word.find_first_of("/\\:") != std::string_view::npos || word == "." || word == "..") {
    return std::nullopt;
  }
  const std::string path = PathVariable();
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    const std::string dir = path.substr(start, end - start);
    if (!dir.empty() && dir.front() == '/') {
      if (std::optional<std::string> found = FindIn(dir, word)) return found;
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace

Result ExternalCommand(std::string_view name, const Arguments& arguments) {
  const std::optional<std::string> program = FindOnPath(name);
  if (!program) {
    Print("Bad command or file name\n");
    return Result::kNotFound;
  }
  if (dos::RunHostProgram(*program, arguments) != dos::kNoError) return Result::kFailure;
  const dos::ChildReturn ended = dos::LastChildReturn();
  if (ended.broken_off) return Result::kFailure;
  return static_cast<Result>(ended.code);
}

}  // namespace shell
