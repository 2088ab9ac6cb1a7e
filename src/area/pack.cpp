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

// The checks before any command: whether the commands can start and cannot do harm. Nothing
// when they may run; the reason otherwise. `result` receives what the subdirectory leaves out.
std::optional<Reason> CheckBeforeCommands(
    const AreaDirs& dirs, const rt::TextString& name, const rt::TextString& interpreter,
    const std::array<rt::TextString, kPackCommandCount>& lines, PackResult& result) {
  // Nothing can start: the work directory is not even looked at.
  if (interpreter.empty()) return Reason::kNoCommandInterpreter;
  for (const rt::TextString& line : lines) {
    if (line.cut()) return Reason::kCommandLineTooLong;
  }
  const dos::PlainFileSurvey files = dos::SurveyPlainFiles((dirs.source + "\\" + name).view());
  result.left_out = files.left_out;
  if (files.error != dos::kNoError) {
    result.error = files.error;
    return Reason::kCannotRead;
  }
  if (files.without_dos_name != 0) return Reason::kFileWithoutDosName;
  if (files.count == 0) return Reason::kNothingToPack;
  if (files.too_large) return Reason::kFileTooLarge;
  result.file_count = files.count;
  return std::nullopt;
}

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

// How the commands went.
struct CommandsRun {
  std::array<bool, kPackCommandCount> succeeded{};
  std::uint8_t arj_exit_code = 0;
  dos::ChildReturn arj_end;  // how the archiver ended
  bool started = false;
  bool entered = false;
  bool copies_too_large = false;
  bool left_out = false;
  std::optional<shell::CopyFailure> not_copied;  // the first file the copy-in did not copy
};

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

// Why the copy-in did not copy every file: the first file it could not copy, and why, where
// the interpreter told.
Reason CopyInReason(const CommandsRun& run, PackResult& result) {
  if (!run.not_copied) return Reason::kFilesNotCopied;
  const shell::CopyFailure& failed = *run.not_copied;
  result.file = UploadFile{failed.dos_name, failed.host_name, 0};
  result.error = failed.result.error;
  if (failed.result.past_size_limit) return Reason::kFileLargerThanSizeLimit;
  return failed.result.reading ? Reason::kFileCannotBeRead : Reason::kFileNotCopied;
}

// The first reason why the subdirectory is not packed, or none: its archive is in the area.
std::optional<Reason> ReasonAfterCommands(const rt::TextString& name, const CommandsRun& run,
                                          PackResult& result) {
  // An archive that reached the area is complete, also when a break came during its copy's
  // last steps: it gets its entry, and the break is honoured right after.
  const dos::CreatedFile created = dos::LastCreated();
  const bool placed = created.made && dos::UpperAscii(created.host_name) ==
                                          dos::UpperAscii(ArchiveName(name).view());
  if (dos::BreakPending() && !placed) return Reason::kInterrupted;
  if (!run.started) return Reason::kNoCommandInterpreter;
  if (!run.succeeded[kCopyIn]) {
    if (dos::PinnedFileChanged()) return Reason::kFileChanged;
    return CopyInReason(run, result);
  }
  if (!run.entered) return Reason::kCannotEnterWorkDirectory;
  if (run.copies_too_large) return Reason::kFileTooLarge;
  if (run.arj_exit_code == dos::kCommandNotFound) return Reason::kArjNotFound;
  if (run.arj_end.start_error != dos::kNoError) {
    result.arj_start_error = run.arj_end.start_error;
    return Reason::kArjNotStarted;
  }
  if (run.arj_end.killed_by != 0) {
    result.arj_signal = run.arj_end.killed_by;
    return Reason::kArjKilled;
  }
  if (!run.succeeded[kArchive]) {
    result.arj_exit_code = run.arj_exit_code;
    return Reason::kArjFailed;
  }
  if (run.left_out) return Reason::kArchiverLeftFilesOut;
  // The archive in the area is the one the copy put there, not what another program made (S30).
  if (!placed || !dos::StillInPlace(created)) return Reason::kArchiveNotCopied;
  result.archive_device = created.device;
  result.archive_inode = created.inode;
  return std::nullopt;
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
  if (const std::optional<Reason> why =
          CheckBeforeCommands(dirs, name, interpreter, lines, result)) {
    result.reason = *why;
    return result;
  }
  // The commands would run now: what they do is known only once they have run. The work
  // directory was found empty before the listing was touched, and a dry run has put nothing
  // there since.
  if (dirs.dry_run) return result;

  // Held from the check until the work directory is emptied again.
  rt::LockWorkDirectory(dirs.work_dir, dirs.work.view());
  switch (dirs.work_dir.Check(dirs.work.view())) {
    case dos::WorkDirectory::State::kEmpty:
      break;
    case dos::WorkDirectory::State::kNotEmpty:
      dirs.work_dir.Unlock();
      result.reason = Reason::kWorkDirectoryNotEmpty;
      return result;
    case dos::WorkDirectory::State::kMissing:
      dirs.work_dir.Unlock();
      result.reason = Reason::kWorkDirectoryMissing;
      return result;
    case dos::WorkDirectory::State::kCannotRead:
      dirs.work_dir.Unlock();
      result.reason = Reason::kWorkDirectoryCannotBeRead;
      result.error = dirs.work_dir.error();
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

  result.reason = ReasonAfterCommands(name, run, result);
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
  staged.reason = ReasonAfterCommands(name, run, staged);
  return staged;
}

}  // namespace area
