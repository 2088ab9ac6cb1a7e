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
    case Reason::kAlreadyInArea:
      return result.archive + " is already in the area";
    case Reason::kCannotRead:
      return "the subdirectory cannot be read: " + rt::ErrorMeaning(result.error);
    case Reason::kDescriptionCannotBeRead:
      return "FILE_ID.DIZ cannot be read: " + rt::ErrorMeaning(result.error);
    case Reason::kChanged:
      return "the subdirectory changed during the run";
    case Reason::kFileWithoutDosName:
      return "a file has no DOS name";
  }
  return "";
}

std::string PassedOverText(PassedOver why) {
  return why == PassedOver::kHoldsAreaDirectory ? "it holds the area directory"
                                                : "it holds the work directory";
}

namespace {

// The length of the UTF-8 sequence of a printable character at the start of `text`, or 0.
std::size_t PrintableLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  if (first >= 0x20 && first < 0x7F) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (first >= 0xC2 && first <= 0xDF) {
    length = 2;
    code = first & 0x1F;
  } else if (first >= 0xE0 && first <= 0xEF) {
    length = 3;
    code = first & 0x0F;
  } else if (first >= 0xF0 && first <= 0xF4) {
    length = 4;
    code = first & 0x07;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  const bool c1_control = code >= 0x80 && code < 0xA0;
  if (overlong || surrogate || c1_control || code > 0x10FFFF) return 0;
  return length;
}

}  // namespace

std::string Shown(std::string_view host_name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  while (!host_name.empty()) {
    if (const std::size_t length = PrintableLength(host_name); length != 0) {
      shown.append(host_name.substr(0, length));
      host_name.remove_prefix(length);
      continue;
    }
    const auto byte = static_cast<unsigned char>(host_name.front());
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0xF];
    host_name.remove_prefix(1);
  }
  return shown;
}

std::string NameWithHost(std::string_view dos_name, std::string_view host_name) {
  std::string text(dos_name);
  if (!host_name.empty() && host_name != dos_name) text += " (" + Shown(host_name) + ")";
  return text;
}

std::string LeftOutLine(const std::string& name_with_host, const std::vector<LeftOut>& left_out) {
  if (left_out.empty()) return {};
  constexpr std::size_t kNamed = 10;
  std::string line = "Left out of " + name_with_host + ": ";
  for (std::size_t i = 0; i < left_out.size() && i < kNamed; ++i) {
    if (i != 0) line += ", ";
    line += Shown(left_out[i].host_name);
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
  if (left_out.size() > kNamed) line += " and " + std::to_string(left_out.size() - kNamed) + " more";
  return line;
}

}  // namespace area
