#include "dos/dos_names.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace dos {

std::uint32_t Fnv1a(std::string_view bytes) {
  std::uint32_t hash = 2166136261u;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

namespace {

constexpr std::string_view kShortNameSymbols = "!#$%&'()-@^_`{}~";
constexpr std::size_t kBaseWidth = 8;
constexpr std::size_t kExtensionWidth = 3;
constexpr std::size_t kAliasStemWidth = 4;
// "-", not FAT's "~": readers of the listing take a name with patterns that stop at "~".
constexpr char kAliasSeparator = '-';

char UpperChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsContinuationByte(unsigned char c) {
  return (c & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence of two or more bytes that starts at `pos`, or 0
// when there is none. Overlong forms, surrogates and code points beyond U+10FFFF are not
// well-formed.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t pos) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[pos + i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char second_min = 0x80;
  unsigned char second_max = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) second_min = 0xA0;
    if (lead == 0xED) second_max = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) second_min = 0x90;
    if (lead == 0xF4) second_max = 0x8F;
  } else {
    return 0;
  }
  if (text.size() - pos < length) return 0;
  if (byte(1) < second_min || byte(1) > second_max) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (!IsContinuationByte(byte(i))) return 0;
  }
  return length;
}

// The first `limit` characters of one part of a host name as it goes into an alias: letters
// upper-cased, blanks and dots left out, every character that cannot stand in an 8.3 name
// turned into "_".
std::string AliasCharacters(std::string_view part, std::size_t limit) {
  std::string result;
  std::size_t pos = 0;
  while (pos < part.size() && result.size() < limit) {
    const char c = part[pos];
    if (static_cast<unsigned char>(c) >= 0x80) {
      // One UTF-8 character is one character of the alias, however many bytes it takes.
      pos += std::max<std::size_t>(1, Utf8SequenceLength(part, pos));
      result += '_';
      continue;
    }
    ++pos;
    if (c == ' ' || c == '.') continue;
    const char upper = UpperChar(c);
    result += IsShortNameChar(upper) ? upper : '_';
  }
  return result;
}

constexpr std::string_view kBase36Digits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr std::size_t kAliasDigits = 3;

// A name's base and extension, split at its last dot; no dot, no extension.
struct NameParts {
  std::string_view base;
  std::string_view extension;
  bool has_dot = false;
};

NameParts SplitAtLastDot(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos) return {name, {}, false};
  return {name.substr(0, dot), name.substr(dot + 1), true};
}

// The base and extension fields of a name or pattern as DOS keeps them in an FCB: split at the
// last dot, padded with blanks. In a pattern a "*" fills the rest of its field with "?".
std::string FcbField(std::string_view part, std::size_t width, bool expand_star) {
  std::string field;
  for (const char c : part) {
    if (field.size() == width) break;
    if (expand_star && c == '*') {
      field.resize(width, '?');
      break;
    }
    field += UpperChar(c);
  }
  field.resize(width, ' ');
  return field;
}

std::string FcbName(std::string_view name, bool expand_star) {
  const NameParts parts = SplitAtLastDot(name);
  return FcbField(parts.base, kBaseWidth, expand_star) +
         FcbField(parts.extension, kExtensionWidth, expand_star);
}

}  // namespace

bool IsShortNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         kShortNameSymbols.find(c) != std::string_view::npos;
}

bool IsDeviceName(std::string_view base) {
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL" || base == "CLOCK$") {
    return true;
  }
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

bool IsValidShortName(std::string_view name) {
  // "." is no character of a name, so a second dot fails either part.
  const auto [base, extension, has_dot] = SplitAtLastDot(name);
  if (base.empty() || base.size() > kBaseWidth) return false;
  if (!std::all_of(base.begin(), base.end(), IsShortNameChar)) return false;
  if (IsDeviceName(base)) return false;  // S35
  if (!has_dot) return true;
  return !extension.empty() && extension.size() <= kExtensionWidth &&
         std::all_of(extension.begin(), extension.end(), IsShortNameChar);
}

std::string UpperAscii(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), UpperChar);
  return result;
}

AliasOrigin AliasOriginOf(std::string_view host_name) {
  const std::size_t last_dot = host_name.rfind('.');
  std::string stem, extension;
  // A dot that starts the name, as in ".profile", does not start an extension.
  if (last_dot == std::string_view::npos || last_dot == 0) {
    stem = AliasCharacters(host_name, kAliasStemWidth);
  } else {
    stem = AliasCharacters(host_name.substr(0, last_dot), kAliasStemWidth);
    extension = AliasCharacters(host_name.substr(last_dot + 1), kExtensionWidth);
  }
  if (stem.empty()) stem.push_back('_');
  AliasOrigin origin;
  origin.family.reserve(stem.size() + 1 + extension.size());
  origin.family.append(stem).append(1, '.').append(extension);
  origin.first_number = Fnv1a(host_name) % kAliasNumbers;
  return origin;
}

std::string MakeAlias(std::string_view family, unsigned number) {
  const auto [stem, extension, has_dot] = SplitAtLastDot(family);
  std::string alias;
  alias.reserve(kBaseWidth + 1 + kExtensionWidth);
  alias.append(stem).append(1, kAliasSeparator);
  char digits[kAliasDigits];
  for (std::size_t i = kAliasDigits; i-- > 0;) {
    digits[i] = kBase36Digits[number % kBase36Digits.size()];
    number /= kBase36Digits.size();
  }
  alias.append(digits, kAliasDigits);
  if (!extension.empty()) alias.append(1, '.').append(extension);
  return alias;
}

std::optional<AliasSlot> AliasSlotOf(std::string_view dos_name) {
  const auto [base, extension, has_dot] = SplitAtLastDot(dos_name);
  const std::size_t tail = 1 + kAliasDigits;
  if (base.size() <= tail || base.size() > kAliasStemWidth + tail ||
      base[base.size() - tail] != kAliasSeparator) {
    return std::nullopt;
  }
  AliasSlot slot;
  for (const char c : base.substr(base.size() - kAliasDigits)) {
    const std::size_t digit = kBase36Digits.find(c);
    if (digit == std::string_view::npos) return std::nullopt;
    slot.number =
        slot.number * static_cast<unsigned>(kBase36Digits.size()) + static_cast<unsigned>(digit);
  }
  const std::string_view stem = base.substr(0, base.size() - tail);
  slot.family.reserve(stem.size() + 1 + extension.size());
  slot.family.append(stem).append(1, '.').append(extension);
  return slot;
}

bool HasAliasShape(std::string_view name) {
  const auto [base, extension, has_dot] = SplitAtLastDot(name);
  const std::size_t tail = 1 + kAliasDigits;
  if (base.size() <= tail || base.size() > kAliasStemWidth + tail ||
      base[base.size() - tail] != kAliasSeparator) {
    return false;
  }
  const auto short_name_char = [](char c) { return IsShortNameChar(UpperChar(c)); };
  const auto digit = [](char c) {
    return kBase36Digits.find(UpperChar(c)) != std::string_view::npos;
  };
  const std::string_view digits = base.substr(base.size() - kAliasDigits);
  const std::string_view stem = base.substr(0, base.size() - tail);
  return std::all_of(digits.begin(), digits.end(), digit) &&
         std::all_of(stem.begin(), stem.end(), short_name_char) &&
         (!has_dot || (!extension.empty() && extension.size() <= kExtensionWidth &&
                       std::all_of(extension.begin(), extension.end(), short_name_char)));
}

std::vector<std::string> AssignDosNames(const std::vector<std::string_view>& host_names) {
  // Work in byte order even if the caller's order differs, so that the names depend only on
  // the set of host names.
  std::vector<std::size_t> order(host_names.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return host_names[a] < host_names[b]; });

  // The names taken so far, as views of the names given out (which stay where they are).
  std::vector<std::string> dos_names(host_names.size());
  std::unordered_set<std::string_view> taken;
  taken.reserve(host_names.size());
  const auto take = [&](std::size_t index, std::string name) {
    dos_names[index] = std::move(name);
    if (taken.insert(dos_names[index]).second) return true;
    dos_names[index].clear();
    return false;
  };

  // Real 8.3 names first, since an alias must avoid them wherever they sort. Among entries with
  // the same upper-case form, the one that is exactly that form sorts first (at the first
  // differing byte it has the upper-case letter), so the first in byte order wins.
  std::vector<std::size_t> need_alias;
  for (const std::size_t index : order) {
    std::string upper = UpperAscii(host_names[index]);
    if (!IsValidShortName(upper) || !take(index, std::move(upper))) need_alias.push_back(index);
  }

  // Aliases in byte order of host names: each takes the first number from its own that neither
  // a real name nor an earlier alias holds.
  for (const std::size_t index : need_alias) {
    const AliasOrigin origin = AliasOriginOf(host_names[index]);
    unsigned number = origin.first_number;
    for (unsigned tried = 0; tried < kAliasNumbers; ++tried) {
      if (take(index, MakeAlias(origin.family, number))) break;
      number = (number + 1) % kAliasNumbers;
    }
  }
  return dos_names;
}

std::vector<std::string> AssignDosNames(const std::vector<std::string>& host_names) {
  return AssignDosNames(std::vector<std::string_view>(host_names.begin(), host_names.end()));
}

bool HasWildcards(std::string_view text) {
  return text.find_first_of("?*") != std::string_view::npos;
}

bool MatchesWildcard(std::string_view pattern, std::string_view dos_name) {
  const std::string pattern_fields = FcbName(pattern, /*expand_star=*/true);
  const std::string name_fields = FcbName(dos_name, /*expand_star=*/false);
  for (std::size_t i = 0; i < pattern_fields.size(); ++i) {
    if (pattern_fields[i] != '?' && pattern_fields[i] != name_fields[i]) return false;
  }
  return true;
}

}  // namespace dos
