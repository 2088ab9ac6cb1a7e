#include "run/params.h"

#include <string>

#include "dos/command_tail.h"
#include "dos/dos_process.h"
#include "rt/error_text.h"
#include "rt/run_end.h"

namespace run {
namespace {

constexpr std::string_view kOptionMark = "--";

// One option: its name and, for an option that takes a value, what the help calls the value.
// `take` records it into the command line, with the value when it takes one, and returns the
// words of a mistake in the value, or nothing.
struct Option {
  std::string_view name;
  std::string_view value_name;
  std::string (*take)(CommandLine& line, std::string_view value);
};

constexpr Option kOptions[] = {
    {"--help", "",
     [](CommandLine& line, std::string_view) {
       line.help = true;
       return std::string();
     }},
    {"--version", "",
     [](CommandLine& line, std::string_view) {
       line.version = true;
       return std::string();
     }},
    {"--check", "",
     [](CommandLine& line, std::string_view) {
       line.check = true;
       return std::string();
     }},
    {"--dry-run", "",
     [](CommandLine& line, std::string_view) {
       line.dry_run = true;
       return std::string();
     }},
    {"--jobs", "N",
     [](CommandLine& line, std::string_view value) {
       unsigned jobs = 0;
       bool number = !value.empty() && value.size() <= 3;
       for (const char c : value) {
         number = number && c >= '0' && c <= '9';
         jobs = jobs * 10 + static_cast<unsigned>(c - '0');
       }
       if (!number || jobs > kMostJobs) {
         return "The option --jobs takes a number from 0 to " + std::to_string(kMostJobs) +
                " (0: one per processor): " + rt::Shown(value);
       }
       line.jobs = jobs;
       return std::string();
     }},
};

const Option* FindOption(std::string_view name) {
  for (const Option& option : kOptions) {
    if (option.name == name) return &option;
  }
  return nullptr;
}

std::string OptionNames() {
  std::string names;
  for (std::size_t i = 0; i < std::size(kOptions); ++i) {
    if (i != 0) names += i + 1 == std::size(kOptions) ? " and " : ", ";
    names += kOptions[i].name;
  }
  return names;
}

std::string GivenAsPath(std::string_view word) {
  return "a directory of that name is given as ./" + rt::Shown(word);
}

// Takes the option words at the front of `words` into `line`; returns the index of the first
// parameter, with `line.mistake` set for a word that is no option.
std::size_t TakeOptions(const std::vector<std::string_view>& words, CommandLine& line) {
  std::size_t at = 0;
  while (at < words.size() && words[at].starts_with(kOptionMark)) {
    const std::string_view word = words[at++];
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    const Option* option = FindOption(name);
    if (option == nullptr) {
      line.mistake = "Unknown option " + rt::Shown(word) + ": the options are " + OptionNames() +
                     " (see korvina --help); " + GivenAsPath(word);
      return at;
    }
    std::string_view value;
    if (option->value_name.empty()) {
      if (equals != std::string_view::npos) {
        line.mistake = "The option " + std::string(name) + " takes no value: " + rt::Shown(word);
        return at;
      }
    } else if (equals != std::string_view::npos) {
      value = word.substr(equals + 1);
    } else if (at < words.size()) {
      value = words[at++];
    } else {
      line.mistake = "The option " + std::string(name) + " needs a value: " + std::string(name) +
                     " " + std::string(option->value_name);
      return at;
    }
    line.mistake = option->take(line, value);
    if (!line.mistake.empty()) return at;
  }
  return at;
}

}  // namespace

CommandLine ParseCommandLine(std::string_view command_tail) {
  const std::vector<std::string_view> words = dos::CommandTailWords(command_tail);
  CommandLine line;
  const std::size_t first = TakeOptions(words, line);
  line.parameters.assign(words.begin() + static_cast<std::ptrdiff_t>(first), words.end());
  if (!line.mistake.empty()) return line;
  // After the first parameter a word of options would be taken for a directory or stand
  // ignored, and a run would go on without what it asks.
  for (const std::string_view word : line.parameters) {
    if (!word.starts_with(kOptionMark)) continue;
    line.mistake = rt::Shown(word) + " stands among the parameters: options come before them; " +
                   GivenAsPath(word);
    return line;
  }
  // A request for the help or the version is answered whatever else the line asks.
  if (line.help || line.version) return line;
  if (line.check && line.dry_run) {
    line.mistake = "--check and --dry-run are not given together";
  } else if (line.check && line.parameters.size() > 1) {
    line.mistake = "--check takes one area directory: korvina --check [AREA]";
  } else if (line.dry_run && line.parameters.empty()) {
    line.mistake = "--dry-run needs the source directory: korvina --dry-run SOURCE [AREA]";
  }
  return line;
}

const CommandLine& ThisCommandLine() {
  static const CommandLine parsed = ParseCommandLine(dos::CommandTail());
  return parsed;
}

void StopOnCommandLineMistake() {
  const std::string& mistake = ThisCommandLine().mistake;
  if (mistake.empty()) return;
  rt::StopWithLine(mistake, kCommandLineMistake, rt::LocationOf(rt::CheckSite::Here()));
}

std::size_t ParamCount(std::string_view command_tail) {
  return ParseCommandLine(command_tail).parameters.size();
}

rt::TextString ParamStr(std::string_view command_tail, std::size_t n) {
  const CommandLine line = ParseCommandLine(command_tail);
  if (n == 0 || n > line.parameters.size()) return {};
  return rt::TextString(line.parameters[n - 1]);
}

std::string IgnoredParametersLine(const std::vector<std::string_view>& parameters) {
  if (parameters.size() <= kParametersTaken) return {};
  const std::size_t ignored = parameters.size() - kParametersTaken;
  if (ignored == 1) return "the third parameter, " + rt::Shown(parameters.back()) + ", is ignored";
  constexpr std::size_t kNamed = 10;
  std::string line = "the third and later parameters, ";
  for (std::size_t i = 0; i < ignored && i < kNamed; ++i) {
    if (i != 0) line += ' ';
    line += rt::Shown(parameters[kParametersTaken + i]);
  }
  if (ignored > kNamed) line += " and " + std::to_string(ignored - kNamed) + " more";
  return line + ", are ignored";
}

}  // namespace run
