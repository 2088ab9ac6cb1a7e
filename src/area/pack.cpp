#include "area/pack.h"

#include <optional>

#include "area/already_packed.h"
#include "dos/dos_file.h"
#include "dos/dos_names.h"
#include "dos/dos_process.h"
#include "dos/dos_vectors.h"
#include "dos/no_replace.h"
#include "dos/pinned_dir.h"
#include "dos/plain_file_survey.h"
#include "rt/find.h"
#include "rt/run_end.h"
#include "rt/screen_file.h"
#include "shell/shell.h"

namespace area {
namespace {

constexpr std::size_t kEnvironmentKeyLength = 31;

bool HasExtension(const rt::TextString& name) {
  return name.view().find('.') != std::string_view::npos;
}

}  // namespace

rt::TextString ArchiveName(const rt::TextString& name) {
  return name + kArchiveExtension;
}

std::array<rt::TextString, kPackCommandCount> PackCommandLines(const AreaDirs& dirs,
                                                               const rt::TextString& name) {
  using rt::TextString;
  const TextString& source = dirs.source;
  const TextString& area = dirs.area;
  const TextString& work = dirs.work;
  // ARJ appends .ARJ only to a name without an extension; a name with one is given the
  // archive's whole name, so that the file the next commands name is the archive.
  const TextString archive = HasExtension(name) ? ArchiveName(name) : name;
  return {
      TextString("/C COPY ") + source + "\\" + name + "\\*.* " + work + " ",
      TextString("/C CD ") + work + " ",
      TextString("/C d *.* -r "),
      TextString("/C ARJ M ") + archive + " ",
      TextString("/C COPY ") + work + "\\" + ArchiveName(name) + " " + area + " ",
      TextString("/C del ") + work + "\\" + ArchiveName(name) + " ",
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

namespace {

// An archive of the subdirectory's name is in the area. It is never replaced: an earlier
// upload's, or this one's from an earlier run, stays as it is. The subdirectory is already
// packed when the archive holds exactly the files that the commands would copy now.
PackResult InTheArea(const AreaDirs& dirs, const rt::TextString& name,
                     const rt::TextString& archive) {
  PackResult result;
  result.archive = archive.str();
  const rt::TextString dir = dirs.source + "\\" + name;
  const dos::PlainFileSurvey files = dos::SurveyPlainFiles(dir.view());
  result.left_out = files.left_out;
  if (files.error != dos::kNoError) {
    result.error = files.error;
    result.reason = Reason::kCannotRead;
    return result;
  }
  // A file that no search shows is never copied, so it is in no archive the commands made.
  if (files.without_dos_name != 0) {
    result.file.host_name = files.nameless_host_name;
    result.reason = Reason::kFileWithoutDosName;
    return result;
  }
  const ArchiveComparison compared =
      CompareWithArchive(dir.view(), (dirs.area + "\\" + archive).view());
  switch (compared.verdict) {
    case ArchiveComparison::Verdict::kSame:
      result.already_packed = true;
      break;
    case ArchiveComparison::Verdict::kOtherFiles:
      result.reason = Reason::kHoldsOtherFiles;
      result.file = compared.file;
      result.difference = compared.difference;
      break;
    case ArchiveComparison::Verdict::kNotAnArchive:
      result.reason = Reason::kAlreadyInArea;
      break;
    case ArchiveComparison::Verdict::kUnreadable:
      result.error = compared.error;
      result.file = compared.file;
      result.reason =
          compared.file.dos_name.empty() ? Reason::kCannotRead : Reason::kFileCannotBeRead;
      break;
  }
  return result;
}

// Runs one of the commands; false when it could not start.
bool RunCommand(CommandsRun& run, const rt::TextString& interpreter,
                const std::array<rt::TextString, kPackCommandCount>& lines, std::size_t which) {
  RunProgram(interpreter, lines[which]);
  const dos::ChildReturn ended = dos::LastChildReturn();
  run.succeeded[which] = rt::LastDosError == 0 && ended.code == 0 && !ended.broken_off;
  if (which == kArchive) {
    run.arj_exit_code = ended.code;
    run.arj_end = ended;
  }
  return rt::LastDosError == 0;
}

// Runs the seven commands, each only when the ones before it did what it needs; a job's stop
// once its archive is made and alone (`staged`).
CommandsRun RunCommands(AreaDirs& dirs, const rt::TextString& name,
                        const rt::TextString& interpreter,
                        const std::array<rt::TextString, kPackCommandCount>& lines, bool& staged) {
  CommandsRun run;
  const auto command = [&](std::size_t which) {
    return RunCommand(run, interpreter, lines, which);
  };
  run.started = command(kCopyIn);
  if (!run.started) return run;
  run.not_copied = shell::LastCopyFailure();
  command(kEnterWork);
  run.entered = run.succeeded[kEnterWork] && dirs.work_dir.IsCurrent();
  if (run.entered && run.succeeded[kCopyIn]) {
    // An upload can grow after the first look: the copies are what ARJ stores (S17).
    run.copies_too_large = dirs.work_dir.HoldsFileLargerThan(dos::kLargestArjFile);
    if (!run.copies_too_large) {
      command(kRunD);
      command(kArchive);
      // The archiver moves what it stored; anything beside the archive was left out, and an
      // archive without it is not published.
      run.left_out =
          run.succeeded[kArchive] && !dirs.work_dir.HoldsNothingBut(ArchiveName(name).view());
      if (run.succeeded[kArchive] && !run.left_out && dirs.job) {
        staged = true;
        return run;
      }
      if (run.succeeded[kArchive] && !run.left_out) {
        command(kCopyOut);
        command(kDeleteArchive);
      }
    }
  }
  command(kEnterArea);
  return run;
}

// What the host shows once the commands for the subdirectory `name` have run.
SeenAfterCommands LookAfterCommands(const rt::TextString& name) {
  const dos::CreatedFile created = dos::LastCreated();
  SeenAfterCommands seen;
  seen.break_pending = dos::BreakPending();
  seen.pinned_file_changed = dos::PinnedFileChanged();
  seen.archive_placed = created.made && dos::UpperAscii(created.host_name) ==
                                            dos::UpperAscii(ArchiveName(name).view());
  seen.archive_in_place = seen.archive_placed && dos::StillInPlace(created);
  seen.archive_device = created.device;
  seen.archive_inode = created.inode;
  return seen;
}

// The work directory, locked from here until it is emptied again, must be the empty directory
// that the run holds open. Nothing when it is; the reason otherwise, and then it is unlocked.
std::optional<Reason> CheckWorkDirectory(AreaDirs& dirs, PackResult& result) {
  rt::LockWorkDirectory(dirs.work_dir, dirs.work.view());
  std::optional<Reason> why;
  switch (dirs.work_dir.Check(dirs.work.view())) {
    case dos::WorkDirectory::State::kEmpty:
      return std::nullopt;
    case dos::WorkDirectory::State::kNotEmpty:
      why = Reason::kWorkDirectoryNotEmpty;
      break;
    case dos::WorkDirectory::State::kMissing:
      why = Reason::kWorkDirectoryMissing;
      break;
    case dos::WorkDirectory::State::kCannotRead:
      why = Reason::kWorkDirectoryCannotBeRead;
      result.error = dirs.work_dir.error();
      break;
  }
  dirs.work_dir.Unlock();
  return why;
}

}  // namespace

PackResult RunPackCommands(AreaDirs& dirs, const rt::TextString& name, bool listed) {
  const rt::TextString archive = ArchiveName(name);
  // What is already packed needs no command (S29).
  if (dos::HoldsNameIgnoringCase(dirs.area.view(), archive.view())) {
    return InTheArea(dirs, name, archive);
  }
  PackResult result;
  if (listed) {
    result.archive = archive.str();
    result.reason = Reason::kListedNotInArea;
    return result;
  }
  // The environment is the program's own and does not change during the run.
  const rt::TextString interpreter = EnvironmentValue("COMSPEC");
  const std::array<rt::TextString, kPackCommandCount> lines = PackCommandLines(dirs, name);
  const SurveyFn survey = [&] { return dos::SurveyPlainFiles((dirs.source + "\\" + name).view()); };
  if (const std::optional<Reason> why = CheckBeforeCommands(interpreter, lines, survey, result)) {
    result.reason = *why;
    return result;
  }
  // The commands would run now: what they do is known only once they have run. The work
  // directory was found empty before the listing was touched, and a dry run has put nothing
  // there since.
  if (dirs.dry_run) return result;

  // Held from the check until the work directory is emptied again.
  if (const std::optional<Reason> why = CheckWorkDirectory(dirs, result)) {
    result.reason = *why;
    return result;
  }

  ExchangeVectors();
  dos::MarkNoReplace(dirs.area_key.device, dirs.area_key.inode);
  bool staged = false;
  const CommandsRun run = RunCommands(dirs, name, interpreter, lines, staged);
  dos::UnmarkNoReplace();
  ExchangeVectors();
  // A job's archive waits in its work directory for the step into the area, unless a break
  // came meanwhile, which that step would meet.
  if (staged && !dos::BreakPending()) {
    dirs.work_dir.Unlock();
    result.staged = true;
    return result;
  }
  // Everything in the work directory came from these commands: it was empty before them.
  // When the archiver left nothing but the archive and the archive was deleted, it is empty
  // again without another look; anything a later command put there, the next check finds.
  if (!run.succeeded[kDeleteArchive]) dirs.work_dir.RemoveContents();
  dirs.work_dir.Unlock();

  result.reason = ReasonAfterCommands(run, LookAfterCommands(name), result);
  return result;
}

PackResult PlaceStagedArchive(AreaDirs& dirs, const rt::TextString& name, PackResult staged) {
  staged.staged = false;
  const rt::TextString interpreter = EnvironmentValue("COMSPEC");
  const std::array<rt::TextString, kPackCommandCount> lines = PackCommandLines(dirs, name);
  // What the job's commands did before: each of them up to the archive, alone.
  CommandsRun run;
  run.started = true;
  run.entered = true;
  run.succeeded[kCopyIn] = true;
  run.succeeded[kEnterWork] = true;
  run.succeeded[kArchive] = true;
  rt::LockWorkDirectory(dirs.work_dir, dirs.work.view());
  ExchangeVectors();
  dos::MarkNoReplace(dirs.area_key.device, dirs.area_key.inode);
  RunCommand(run, interpreter, lines, kCopyOut);
  RunCommand(run, interpreter, lines, kDeleteArchive);
  RunCommand(run, interpreter, lines, kEnterArea);
  dos::UnmarkNoReplace();
  ExchangeVectors();
  if (!run.succeeded[kDeleteArchive]) dirs.work_dir.RemoveContents();
  dirs.work_dir.Unlock();
  staged.reason = ReasonAfterCommands(run, LookAfterCommands(name), staged);
  return staged;
}

}  // namespace area
