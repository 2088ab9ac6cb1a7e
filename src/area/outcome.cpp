#include "area/outcome.h"

#include "dos/dos_process.h"
#include "rt/error_text.h"

namespace area {

std::string ReasonText(const PackResult& result) {
  switch (result.reason) {
    case Reason::kNothingToPack:
      return "nothing to pack";
    case Reason::kFilesNotCopied:
      return "files not copied into the work directory";
    case Reason::kNoCommandInterpreter:
      return "command interpreter not found (COMSPEC)";
    case Reason::kCannotEnterWorkDirectory:
      return "cannot enter the work directory";
    case Reason::kArjNotFound:
      return "ARJ not found";
    case Reason::kArjFailed:
      return "ARJ failed with exit code " + std::to_string(result.arj_exit_code);
    case Reason::kArjKilled:
      return "ARJ was killed by " + dos::SignalName(result.arj_signal);
    case Reason::kArjNotStarted:
      return "ARJ could not be started: " + rt::ErrorMeaning(result.arj_start_error);
    case Reason::kArchiverLeftFilesOut:
      return "the archiver left files out";
    case Reason::kFileTooLarge:
      return "a file is too large for ARJ (4 GiB or more)";
    case Reason::kArchiveNotCopied:
      return "archive not copied into the area";
    case Reason::kCommandLineTooLong:
      return "command line too long";
    case Reason::kWorkDirectoryMissing:
      return "work directory missing";
    case Reason::kWorkDirectoryNotEmpty:
      return "work directory not empty";
    case Reason::kInterrupted:
      return "interrupted";
  }
  return "";
}

std::string PassedOverText(PassedOver why) {
  return why == PassedOver::kHoldsAreaDirectory ? "it holds the area directory"
                                                : "it holds the work directory";
}

}  // namespace area
