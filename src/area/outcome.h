// How one subdirectory ended, and the words for it.
//
// A subdirectory is packed, or already packed (its archive in the area holds exactly its
// files), or not packed for one Reason, or passed over before it was listed, because it is or
// holds the area or the work directory. Only a subdirectory whose archive is in the area has an
// entry in the listing. The texts are made here and nowhere else, so the screen line
// "Adding NAME failed: REASON" and the list after the final report always agree; a DOS name in
// them is followed by the host name where that differs, shown so that a terminal cannot take
// any of its bytes for a control.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "area/already_packed.h"
#include "dos/plain_file_survey.h"

namespace area {

enum class Reason {
  kNothingToPack,
  kFilesNotCopied,
  kNoCommandInterpreter,
  kCannotEnterWorkDirectory,
  kArjNotFound,
  kArjFailed,
  kArjKilled,
  kArjNotStarted,
  kArchiverLeftFilesOut,
  kFileTooLarge,
  kArchiveNotCopied,
  kCommandLineTooLong,
  kWorkDirectoryMissing,
  kWorkDirectoryCannotBeRead,  // `error` says why
  kWorkDirectoryNotEmpty,
  kInterrupted,
  kAlreadyInArea,            // `archive` names it; it is no whole ARJ archive
  kHoldsOtherFiles,          // `archive` names it; `file` and `difference` the first difference
  kFileCannotBeRead,         // `file` of the upload; `error` says why
  kListedNotInArea,          // `archive` names it
  kFileNotCopied,            // `file`, whose copy could not be made; `error` says why
  kFileLargerThanSizeLimit,  // `file`, whose copy met the host's file-size limit
  kCannotRead,               // the subdirectory; `error` says why
  kDescriptionCannotBeRead,  // its FILE_ID.DIZ; `error` says why
  kChanged,
  kFileChanged,  // a file changed since the survey, or while it was copied
  kFileWithoutDosName,
};

// What of a subdirectory was not packed because it is no plain file directly in it.
using LeftOut = dos::LeftOutEntry;

struct PackResult {
  // Why the subdirectory was not packed; none when its archive is in the area.
  std::optional<Reason> reason;
  bool packed() const { return !reason; }
  // Its archive was in the area before, holding exactly its files: nothing was packed.
  bool already_packed = false;
  // Already packed, but not listed: its entry is written again.
  bool listed_again = false;
  std::uint8_t arj_exit_code = 0;  // for kArjFailed
  // The DOS error, for kCannotRead, kDescriptionCannotBeRead, kFileCannotBeRead, kFileNotCopied
  // and kWorkDirectoryCannotBeRead.
  std::uint16_t error = 0;
  // The archive's name: when already packed, for kAlreadyInArea, kHoldsOtherFiles and
  // kListedNotInArea.
  std::string archive;
  // For kHoldsOtherFiles, kFileCannotBeRead, kFileNotCopied, kFileLargerThanSizeLimit, and
  // where it is known, kFileTooLarge and kFileWithoutDosName (its host name alone).
  UploadFile file;
  ArchiveComparison::Difference difference = ArchiveComparison::Difference::kDiffers;
  std::vector<LeftOut> left_out;
  std::size_t file_count = 0;  // the files the commands copy, when they run
  // The archive put into the area, as it was found there.
  std::uint64_t archive_device = 0;
  std::uint64_t archive_inode = 0;
  int arj_signal = 0;                 // for kArjKilled: the host signal
  std::uint16_t arj_start_error = 0;  // for kArjNotStarted: the DOS error code
  // A job's archive, made and alone in the job's work directory, for the run to put into the
  // area (PlaceStagedArchive, pack.h); `reason` is then none. Every field here travels from a
  // job to the run (job_result.h).
  bool staged = false;
};

std::string ReasonText(const PackResult& result);

enum class PassedOver { kHoldsAreaDirectory, kHoldsWorkDirectory };

// "it holds the area directory" or "it holds the work directory".
std::string PassedOverText(PassedOver why);

// The DOS name, and the host name in parentheses when it differs: "EMPT-LSV (Empty Upload)".
std::string NameWithHost(std::string_view dos_name, std::string_view host_name);

// "Left out of NAME (host): extras (a directory), .nfo (a hidden file)"; empty when nothing was.
std::string LeftOutLine(const std::string& name_with_host, const std::vector<LeftOut>& left_out);

}  // namespace area
