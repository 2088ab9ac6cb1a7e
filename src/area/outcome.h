// How one subdirectory ended, and the words for it.
//
// A subdirectory is packed, or not packed for one Reason (its listing entry is there either
// way), or passed over before it was listed, because it is or holds the area or the work
// directory. The texts are made here and nowhere else, so the screen line
// "Adding NAME failed: REASON" and the list after the final report always agree.
#pragma once

#include <cstdint>
#include <string>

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
  kWorkDirectoryNotEmpty,
  kInterrupted,
};

struct PackResult {
  bool packed = false;
  Reason reason = Reason::kNothingToPack;  // why not, when not packed
  std::uint8_t arj_exit_code = 0;          // for kArjFailed
  int arj_signal = 0;                      // for kArjKilled: the host signal
  std::uint16_t arj_start_error = 0;       // for kArjNotStarted: the DOS error code
};

std::string ReasonText(const PackResult& result);

enum class PassedOver { kHoldsAreaDirectory, kHoldsWorkDirectory };

// "it holds the area directory" or "it holds the work directory".
std::string PassedOverText(PassedOver why);

}  // namespace area
