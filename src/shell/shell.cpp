#include "shell/shell.h"

#include <array>

#include "dos/command_scope.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "dos/dos_process.h"
#include "dos/dos_vectors.h"
#include "shell/commands.h"

namespace shell {
namespace {

struct InternalCommand {
  std::string_view name;
  Result (*run)(const Arguments&);
};

constexpr std::array kInternalCommands = {
    InternalCommand{"COPY", CopyCommand},       InternalCommand{"CD", ChangeDirCommand},
    InternalCommand{"CHDIR", ChangeDirCommand}, InternalCommand{"DEL", DeleteCommand},
    InternalCommand{"ERASE", DeleteCommand},
};

constexpr std::uint8_t kBadCommandLine = 1;

Arguments Words(std::string_view text) {
  Arguments words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    // Trailing blanks leave start at the end of the text and add no word: "/C CD C:\WORK " gives
    // three.
    if (i > start) words.emplace_back(text.substr(start, i - start));
  }
  return words;
}

}  // namespace

void Print(std::string_view text) {
  dos::ConsoleOutput(text);
}

std::uint8_t Interpret(std::string_view command_tail) {
  Arguments words = Words(command_tail);
  if (words.empty() || dos::UpperAscii(words.front()) != "/C") return kBadCommandLine;
  words.erase(words.begin());
  // A bare /C succeeds even while a break is pending, since that is tested only afterwards.
  if (words.empty()) return static_cast<std::uint8_t>(Result::kSuccess);
  if (dos::BreakPending()) return kBadCommandLine;
  const std::string name = words.front();
  words.erase(words.begin());
  const std::string upper = dos::UpperAscii(name);
  // Lives until the return, so it spans built-in and external commands alike.
  const dos::CommandScope command;
  for (const InternalCommand& command : kInternalCommands) {
    if (upper == command.name) return static_cast<std::uint8_t>(command.run(words));
  }
  return static_cast<std::uint8_t>(ExternalCommand(name, words));
}

}  // namespace shell
