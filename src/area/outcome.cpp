/*
 * Words the outcome of a subdirectory's packing as text. ReasonText picks a phrase by the reason
 * in a PackResult and fills in the fields that belong to that reason; DifferenceText supplies the
 * part in brackets when the archive holds other files. NameWithHost is the shared form for a
 * file's two names, and LeftOutLine builds one line about the files that were not packed.
 */
#include "area/outcome.h"

#include "dos/dos_process.h"
#include "rt/error_text.h"

namespace area {
namespace {

// The first difference between an upload and the archive of its name.
std::string DifferenceText(const PackResult& result) {
  switch (result.difference) {
    case ArchiveComparison::Difference::kNotInArchive:
      return NameWithHost(result.file.dos_name, result.file.host_name) + " is not in it";
    case ArchiveComparison::Difference::kNotInUpload:
      return rt::Shown(result.file.host_name) + " is not in the upload";
    // Leaves the switch for the return behind it, which also serves a value outside the
    // enumerators.
    case ArchiveComparison::Difference::kDiffers:
      break;
  }
  return NameWithHost(result.file.dos_name, result.file.host_name) + " differs";
}

}  // namespace

// Which other fields count depends on the reason: arj_exit_code, arj_signal and arj_start_error
// are each read for one reason only, while error and file serve several and must have been set to
// match.
std::string ReasonText(const PackResult& result) {
  if (!result.reason) return "";
  switch (*result.reason) {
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
      // Found on the copies in the work directory, the file is not named.
      return (result.file.dos_name.empty()
                  ? std::string("a file")
                  : NameWithHost(result.file.dos_name, result.file.host_name)) +
             " is too large for ARJ (4 GiB or more)";
    case Reason::kArchiveNotCopied:
      return "archive not copied into the area";
    case Reason::kCommandLineTooLong:
      return "command line too long";
    case Reason::kWorkDirectoryMissing:
      return "work directory missing";
    case Reason::kWorkDirectoryCannotBeRead:
      return "the work directory cannot be read: " + rt::ErrorMeaning(result.error);
    case Reason::kWorkDirectoryNotEmpty:
      return "work directory not empty";
    case Reason::kInterrupted:
      return "interrupted";
    case Reason::kAlreadyInArea:
      return result.archive + " is in the area but is no whole ARJ archive";
    case Reason::kHoldsOtherFiles:
      // For kDiffers and a file whose two names are both A.TXT, this ends in "holds other files
      // (A.TXT differs)".
      return result.archive + " in the area holds other files (" + DifferenceText(result) + ")";
    case Reason::kListedNotInArea:
      return result.archive + " is listed in FILES.BBS but is not in the area";
    case Reason::kFileCannotBeRead:
      return NameWithHost(result.file.dos_name, result.file.host_name) +
             " cannot be read: " + rt::ErrorMeaning(result.error);
    case Reason::kFileNotCopied:
      return NameWithHost(result.file.dos_name, result.file.host_name) +
             " cannot be copied into the work directory: " + rt::ErrorMeaning(result.error);
    case Reason::kFileLargerThanSizeLimit:
      return NameWithHost(result.file.dos_name, result.file.host_name) +
             " is larger than the file-size limit";
    case Reason::kCannotRead:
      return "the subdirectory cannot be read: " + rt::ErrorMeaning(result.error);
    case Reason::kDescriptionCannotBeRead:
      return "FILE_ID.DIZ cannot be read: " + rt::ErrorMeaning(result.error);
    case Reason::kChanged:
      return "the subdirectory changed during the run";
    case Reason::kFileChanged:
      return "a file changed while it was copied";
    case Reason::kFileWithoutDosName:
      // There is no DOS name to give, so the host name stands alone, without NameWithHost.
      return (result.file.host_name.empty() ? std::string("a file")
                                            : rt::Shown(result.file.host_name)) +
             " has no DOS name";
  }
  // Reached only by a value with no case above, which then gives the same empty text as no reason
  // at all.
  return "";
}

std::string PassedOverText(PassedOver why) {
  // Any value other than kHoldsAreaDirectory reads as the work directory, so a further PassedOver
  // value would need its own text here.
  return why == PassedOver::kHoldsAreaDirectory ? "it holds the area directory"
                                                : "it holds the work directory";
}

std::string NameWithHost(std::string_view dos_name, std::string_view host_name) {
  std::string text(dos_name);
  // The comparison is exact, letter case included: README.TXT with the host name readme.txt shows
  // both names, while two equal names show once.
  if (!host_name.empty() && host_name != dos_name) text += " (" + rt::Shown(host_name) + ")";
  return text;
}

std::string LeftOutLine(const std::string& name_with_host, const std::vector<LeftOut>& left_out) {
  // Nothing left out gives an empty string, not a line that ends in an empty list.
  if (left_out.empty()) return {};
  constexpr std::size_t kNamed = 10;
  std::string line = "Left out of " + name_with_host + ": ";
  for (std::size_t i = 0; i < left_out.size() && i < kNamed; ++i) {
    if (i != 0) line += ", ";
    line += rt::Shown(left_out[i].host_name);
    // No default: a kind without a case here would show its name with no explanation behind it.
    switch (left_out[i].kind) {
      case LeftOut::Kind::kDirectory:
        line += " (a directory)";
        break;
      case LeftOut::Kind::kHidden:
        line += " (a hidden file)";
        break;
      case LeftOut::Kind::kSystem:
        line += " (a link not followed, or no plain file)";
        break;
      case LeftOut::Kind::kNoDosName:
        line += " (no DOS name)";
        break;
    }
  }
  // Twelve entries give ten names and then " and 2 more"; exactly ten give no such ending.
  if (left_out.size() > kNamed)
    line += " and " + std::to_string(left_out.size() - kNamed) + " more";
  return line;
}

}  // namespace area
