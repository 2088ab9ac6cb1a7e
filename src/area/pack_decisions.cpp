#include "area/pack_decisions.h"

namespace area {
namespace {

// Why the copy-in did not copy every file: the first file it could not copy, and why, where
// the interpreter told.
Reason CopyInReason(const CommandsRun& run, PackResult& result) {
  if (!run.not_copied) return Reason::kFilesNotCopied;
  const shell::CopyFailure& failed = *run.not_copied;
  result.error = failed.result.error;
  // No file named: the search of the subdirectory failed.
  if (failed.dos_name.empty()) return Reason::kCannotRead;
  result.file = UploadFile{failed.dos_name, failed.host_name, 0};
  if (failed.result.past_size_limit) return Reason::kFileLargerThanSizeLimit;
  return failed.result.reading ? Reason::kFileCannotBeRead : Reason::kFileNotCopied;
}

}  // namespace

std::optional<Reason> CheckBeforeCommands(
    const rt::TextString& interpreter, const std::array<rt::TextString, kPackCommandCount>& lines,
    const SurveyFn& survey, PackResult& result) {
  // Nothing can start: neither the subdirectory nor the work directory is looked at.
  if (interpreter.empty()) return Reason::kNoCommandInterpreter;
  for (const rt::TextString& line : lines) {
    if (line.cut()) return Reason::kCommandLineTooLong;
  }
  const dos::PlainFileSurvey files = survey();
  result.left_out = files.left_out;
  if (files.error != dos::kNoError) {
    result.error = files.error;
    return Reason::kCannotRead;
  }
  if (files.without_dos_name != 0) {
    result.file.host_name = files.nameless_host_name;
    return Reason::kFileWithoutDosName;
  }
  if (files.count == 0) return Reason::kNothingToPack;
  if (files.too_large) {
    result.file = UploadFile{files.too_large_dos_name, files.too_large_host_name, 0};
    return Reason::kFileTooLarge;
  }
  result.file_count = files.count;
  return std::nullopt;
}

std::optional<Reason> ReasonAfterCommands(const CommandsRun& run, const SeenAfterCommands& seen,
                                          PackResult& result) {
  // An archive that reached the area is complete, also when a break came during its copy's
  // last steps: it gets its entry, and the break is honoured right after.
  if (seen.break_pending && !seen.archive_placed) return Reason::kInterrupted;
  if (!run.started) return Reason::kNoCommandInterpreter;
  if (!run.succeeded[kCopyIn]) {
    if (seen.pinned_file_changed) return Reason::kFileChanged;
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
  if (!seen.archive_placed || !seen.archive_in_place) return Reason::kArchiveNotCopied;
  result.archive_device = seen.archive_device;
  result.archive_inode = seen.archive_inode;
  return std::nullopt;
}

}  // namespace area
