#include "area/pack.h"

#include "dos/dos_process.h"
#include "dos/dos_vectors.h"
#include "dos/plain_file_survey.h"
#include "rt/find.h"
#include "rt/run_end.h"
#include "shell/shell.h"

namespace area {
namespace {

constexpr std::size_t kEnvironmentKeyLength = 31;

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

// The name of the archive that ARJ M makes of the name and the next commands copy and delete.
rt::TextString ArchiveName(const rt::TextString& name) {
  return name + ".ARJ";
}

PackResult Failed(Reason reason) {
  return {false, reason, 0};
}

}  // namespace

std::array<rt::TextString, kPackCommandCount> PackCommandLines(const AreaDirs& dirs,
                                                               const rt::TextString& name) {
  using rt::TextString;
  const TextString& source = dirs.source;
  const TextString& area = dirs.area;
  const TextString& work = dirs.work;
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

PackResult RunPackCommands(AreaDirs& dirs, const rt::TextString& name) {
  // The environment is the program's own and does not change during the run.
  const rt::TextString interpreter = EnvironmentValue("COMSPEC");
  // Nothing can start: the work directory is not even looked at.
  if (interpreter.empty()) return Failed(Reason::kNoCommandInterpreter);
  const std::array<rt::TextString, kPackCommandCount> lines = PackCommandLines(dirs, name);
  for (const rt::TextString& line : lines) {
    if (line.cut()) return Failed(Reason::kCommandLineTooLong);
  }
  const dos::PlainFileSurvey files =
      dos::SurveyPlainFiles((dirs.source + "\\" + name + "\\*.*").view());
  if (files.count == 0) return Failed(Reason::kNothingToPack);
  if (files.too_large) return Failed(Reason::kFileTooLarge);

  // Held from the check until the work directory is emptied again.
  dirs.work_dir.Lock();
  switch (dirs.work_dir.Check(dirs.work.view())) {
    case dos::WorkDirectory::State::kEmpty:
      break;
    case dos::WorkDirectory::State::kNotEmpty:
      dirs.work_dir.Unlock();
      return Failed(Reason::kWorkDirectoryNotEmpty);
    case dos::WorkDirectory::State::kMissing:
      dirs.work_dir.Unlock();
      return Failed(Reason::kWorkDirectoryMissing);
  }

  std::array<bool, kPackCommandCount> succeeded{};
  std::uint8_t arj_exit_code = 0;
  dos::ChildReturn arj_end;
  const auto run = [&](std::size_t command) {
    RunProgram(interpreter, lines[command]);
    const dos::ChildReturn ended = dos::LastChildReturn();
    succeeded[command] = rt::LastDosError == 0 && ended.code == 0 && !ended.broken_off;
    if (command == kArchive) {
      arj_exit_code = ended.code;
      arj_end = ended;
    }
    return rt::LastDosError == 0;
  };

  ExchangeVectors();
  const bool started = run(kCopyIn);
  bool entered = false;
  bool left_out = false;
  if (started) {
    run(kEnterWork);
    entered = succeeded[kEnterWork] && dirs.work_dir.IsCurrent();
    if (entered && succeeded[kCopyIn]) {
      run(kRunD);
      run(kArchive);
      // The archiver moves what it stored; anything beside the archive was left out, and an
      // archive without it is not published.
      left_out = succeeded[kArchive] && !dirs.work_dir.HoldsNothingBut(ArchiveName(name).view());
      if (succeeded[kArchive] && !left_out) {
        run(kCopyOut);
        run(kDeleteArchive);
      }
    }
    run(kEnterArea);
  }
  ExchangeVectors();
  // Everything in the work directory came from these commands: it was empty before them.
  // When the archiver left nothing but the archive and the archive was deleted, it is empty
  // again without another look; anything a later command put there, the next check finds.
  if (!succeeded[kDeleteArchive]) dirs.work_dir.RemoveContents();
  dirs.work_dir.Unlock();

  if (dos::BreakPending()) return Failed(Reason::kInterrupted);
  if (!started) return Failed(Reason::kNoCommandInterpreter);
  if (!succeeded[kCopyIn]) return Failed(Reason::kFilesNotCopied);
  if (!entered) return Failed(Reason::kCannotEnterWorkDirectory);
  if (arj_exit_code == shell::kCommandNotFound) return Failed(Reason::kArjNotFound);
  if (arj_end.start_error != dos::kNoError) {
    return {false, Reason::kArjNotStarted, arj_exit_code, 0, arj_end.start_error};
  }
  if (arj_end.killed_by != 0) return {false, Reason::kArjKilled, arj_exit_code, arj_end.killed_by};
  if (!succeeded[kArchive]) return {false, Reason::kArjFailed, arj_exit_code};
  if (left_out) return Failed(Reason::kArchiverLeftFilesOut);
  if (!succeeded[kCopyOut] || !rt::PlainFileExists(dirs.area + "\\" + ArchiveName(name))) {
    return Failed(Reason::kArchiveNotCopied);
  }
  return {true, Reason::kNothingToPack, 0};
}

}  // namespace area
