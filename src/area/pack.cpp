#include "area/pack.h"

#include "dos/dos_dir.h"
#include "dos/dos_process.h"
#include "dos/dos_vectors.h"
#include "rt/find.h"
#include "rt/run_end.h"
#include "run/config.h"

namespace area {
namespace {

constexpr std::size_t kEnvironmentKeyLength = 31;
// Every entry: plain files, directories, hidden and system ones.
constexpr std::uint16_t kEveryEntry = 0x16;

enum Command : std::size_t {
  kCopyIn = 0,
  kEnterWork,
  kRunD,
  kArchive,
  kCopyOut,
  kDeleteArchive,
  kEnterArea,
};

bool HasExtension(const rt::TextString& name) {
  return name.view().find('.') != std::string_view::npos;
}

const char* CheckWorkDirectory() {
  rt::FindRecord record;
  rt::FindFirstEntry(run::WorkDir + "\\*.*", kEveryEntry, record);
  if (rt::LastDosError != 0) return "work directory missing";
  for (; rt::LastDosError == 0; rt::FindNextEntry(record)) {
    if (record.name != rt::TextString(".") && record.name != rt::TextString("..")) {
      return "work directory not empty";
    }
  }
  return nullptr;
}

}  // namespace

std::array<rt::TextString, kPackCommandCount> PackCommandLines(const rt::TextString& name) {
  using rt::TextString;
  const TextString& source = run::SourceDir;
  const TextString& area = run::AreaDir;
  const TextString& work = run::WorkDir;
  // ARJ appends .ARJ only to a name without an extension; a name with one is given the
  // archive's whole name, so that the file the next commands name is the archive.
  const TextString archive = HasExtension(name) ? name + ".ARJ" : name;
  return {
      TextString("/C COPY ") + source + "\\" + name + "\\*.* " + work + " ",
      TextString("/C CD ") + work + " ",
      TextString("/C d *.* -r "),
      TextString("/C ARJ M ") + archive + " ",
      TextString("/C COPY ") + work + "\\" + name + ".ARJ " + area + " ",
      TextString("/C del ") + work + "\\" + name + ".ARJ" + " ",
      TextString("/C CD ") + area + " ",
  };
}

void ExchangeVectors() {
  for (std::size_t i = 0; i < rt::kSavedVectorNumbers.size(); ++i) {
    const dos::Vector current = dos::GetVector(rt::kSavedVectorNumbers[i]);
    dos::SetVector(rt::kSavedVectorNumbers[i], rt::SavedVectors[i]);
    rt::SavedVectors[i] = current;
  }
}

rt::TextString EnvironmentValue(std::string_view environment_block, const rt::TextString& name) {
  std::string key(name.view().substr(0, kEnvironmentKeyLength));
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  key += '=';
  std::size_t at = 0;
  while (at < environment_block.size() && environment_block[at] != '\0') {
    std::size_t end = environment_block.find('\0', at);
    if (end == std::string_view::npos) end = environment_block.size();
    const std::string_view entry = environment_block.substr(at, end - at);
    if (entry.starts_with(key)) return rt::TextString(entry.substr(key.size())).Left(255);
    at = end + 1;
  }
  return {};
}

rt::TextString EnvironmentValue(const rt::TextString& name) {
  return EnvironmentValue(dos::EnvironmentBlock(), name);
}

void RunProgram(const rt::TextString& program_path, const rt::TextString& command_line) {
  // A path or command line that lost characters would start something else.
  if (program_path.cut() || command_line.cut()) {
    rt::LastDosError = dos::kPathNotFound;
    return;
  }
  rt::LastDosError = dos::Exec(program_path.view(), command_line.view());
}

PackResult RunPackCommands(const rt::TextString& name) {
  const std::array<rt::TextString, kPackCommandCount> lines = PackCommandLines(name);
  for (const rt::TextString& line : lines) {
    if (line.cut()) return {false, "command line too long"};
  }
  if (const char* reason = CheckWorkDirectory()) return {false, reason};

  std::array<bool, kPackCommandCount> succeeded{};
  const auto run = [&](std::size_t command) {
    RunProgram(EnvironmentValue("COMSPEC"), lines[command]);
    const dos::ChildReturn ended = dos::LastChildReturn();
    succeeded[command] = rt::LastDosError == 0 && ended.code == 0 && !ended.broken_off;
  };

  ExchangeVectors();
  run(kCopyIn);
  run(kEnterWork);
  const bool entered = succeeded[kEnterWork] && dos::IsCurrentDirectory(run::WorkDir.view());
  if (entered && succeeded[kCopyIn]) {
    for (std::size_t command = kRunD; command <= kDeleteArchive; ++command) run(command);
  }
  run(kEnterArea);
  ExchangeVectors();
  // Everything in the work directory came from these commands: it was empty before them.
  dos::RemoveContents(run::WorkDir.view());

  if (dos::BreakPending()) return {false, "interrupted"};
  if (!entered) return {false, "cannot enter work directory"};
  if (!succeeded[kCopyIn] || !succeeded[kArchive] || !succeeded[kCopyOut] ||
      !rt::PlainFileExists(run::AreaDir + "\\" + name + ".ARJ")) {
    return {false, "no archive"};
  }
  return {true, ""};
}

}  // namespace area
