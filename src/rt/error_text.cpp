/*
 * Builds the screen's failure line from an operation, a file name and an error number. FailureLine
 * picks the verb, passes names through Shown and ends with the words from ErrorMeaning. Shown
 * walks its text with PrintableLength, which decides whether the next bytes are copied as they are
 * or one byte is escaped. Nothing here keeps state between calls, but the host's current directory
 * is asked for when a relative name is reported.
 */
#include "rt/error_text.h"

#include <optional>

#include "dos/dos_error.h"
#include "dos/pinned_dir.h"

namespace rt {

namespace {

// The length of the UTF-8 sequence of a printable character at the start of `text`, or 0.
std::size_t PrintableLength(std::string_view text) {
  // The cast keeps bytes from 0x80 up positive where char is signed. The text must not be empty,
  // since byte 0 is read at once.
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char first = byte(0);
  if (first >= 0x20 && first < 0x7F) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  // C0 and C1 are left out because they could only begin overlong forms of ASCII, so two-byte
  // sequences need no overlong test later.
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
  // A sequence cut off by the end of the text is refused before its missing bytes are read.
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 = 0xE9.
    code = (code << 6) | (byte(i) & 0x3F);
  }
  // E0 80 AF decodes to 0x2F, a slash in three bytes, and is refused because it is below 0x800.
  const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
  const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
  // C2 9B is well-formed but decodes to 0x9B, a control code that some terminals obey.
  const bool c1_control = code >= 0x80 && code < 0xA0;
  // The upper bound still matters after the lead byte test: F4 90 80 80 decodes to 0x110000.
  if (overlong || surrogate || c1_control || code > 0x10FFFF) return 0;
  return length;
}

// A name with neither a drive nor a leading separator: it was looked for in the current
// directory.
bool IsRelativeName(std::string_view name) {
  if (!name.empty() && (name[0] == '\\' || name[0] == '/')) return false;
  // C:NAME counts as not relative here, although it has no separator after the drive.
  return !(name.size() >= 2 && name[1] == ':');
}

}  // namespace

std::string Shown(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string shown;
  while (!text.empty()) {
    if (const std::size_t length = PrintableLength(text); length != 0) {
      shown.append(text.substr(0, length));
      text.remove_prefix(length);
      continue;
    }
    // Only one byte is escaped before the text is judged again, so a bad lead byte does not
    // swallow a good character after it. Byte 0x1B becomes \x1B; a backslash already in the text
    // is printable and stays single.
    const auto byte = static_cast<unsigned char>(text.front());
    shown += "\\x";
    shown += kHex[byte >> 4];
    shown += kHex[byte & 0xF];
    text.remove_prefix(1);
  }
  return shown;
}

std::string ErrorMeaning(std::uint16_t error_number) {
  switch (error_number) {
    case 1:
      return "invalid function";
    case 2:
      return "file not found";
    case 3:
      return "path not found";
    case 4:
      return "too many open files";
    case 5:
      return "access denied";
    case 6:
      return "invalid handle";
    case 8:
      return "not enough memory";
    case 11:
      return "invalid format";
    case 12:
      return "invalid access code";
    case 15:
      return "invalid drive";
    case 16:
      return "cannot remove the current directory";
    case 17:
      return "not the same device";
    case 18:
      return "no more files";
    case 32:
      return "sharing violation";
    case 33:
      return "lock violation";
    // Being a case label, this constant must differ from every number listed here, or the switch
    // does not compile.
    case dos::kProcessLimit:
      return "the process limit is reached";
    case 100:
      return "disk read error";
    case 101:
      return "disk full";
    case 102:
      return "file not assigned";
    case 103:
      return "file not open";
    case 104:
      return "file not open for input";
    case 105:
      return "file not open for output";
    case 106:
      return "invalid numeric format";
    case 150:
      return "disk is write-protected";
    case 151:
      return "unknown unit";
    case 152:
      return "drive not ready";
    case 153:
      return "unknown command";
    case 154:
      return "CRC error in data";
    case 155:
      return "bad drive request structure length";
    case 156:
      return "disk seek error";
    case 157:
      return "unknown media type";
    case 158:
      return "sector not found";
    case 159:
      return "printer out of paper";
    case 160:
      return "device write fault";
    case 161:
      return "device read fault";
    case 162:
      return "hardware failure";
    case 200:
      return "division by zero";
    case 203:
      return "heap overflow";
    case 208:
      return "overlay manager not installed";
    default:
      return "error " + std::to_string(error_number);
  }
}

std::string FailureLine(const IoFailure& failure) {
  std::string_view verb = "open";
  switch (failure.operation) {
    case FileOperation::kOpen:
      verb = "open";
      break;
    case FileOperation::kCreate:
      verb = "create";
      break;
    case FileOperation::kRead:
      verb = "read";
      break;
    case FileOperation::kWrite:
      verb = "write";
      break;
    case FileOperation::kClose:
      verb = "close";
      break;
  }
  std::string line = "Cannot ";
  line.append(verb).append(1, ' ').append(Shown(failure.name.view()));
  if (IsRelativeName(failure.name.view())) {
    // When the current directory cannot be told, the line simply goes without it.
    if (const std::optional<std::string> here = dos::HostCurrentDirectory()) {
      line.append(" in ").append(Shown(*here));
    }
  }
  line.append(": ").append(ErrorMeaning(failure.error));
  return line;
}

}  // namespace rt
