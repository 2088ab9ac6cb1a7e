// DOS names of host entries, and DOS's wildcard rules.
//
// Every entry of a host directory has exactly one DOS name there: its own name in upper case
// when that is a valid 8.3 name and no other entry has a better claim to it, otherwise an
// alias STEM-XYZ.EXT made from its host name alone (XYZ a hash of the name in three base-36
// digits), so that the same host name has the same alias in every directory, run and batch.
// Only when that alias is already taken in the directory does the entry take the next number.
// AssignDosNames computes the names of a whole directory at once; the alias parts below let a
// table of names follow single changes (dir_table.h). The functions here are pure: they never
// touch the file system.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

// A-Z, 0-9 and ! # $ % & ' ( ) - @ ^ _ ` { } ~ : the characters of an 8.3 name.
bool IsShortNameChar(char c);

// True for a base that names a DOS device: CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, CLOCK$.
// Letters must already be in upper case.
bool IsDeviceName(std::string_view base);

// True for a name of 1 to 8 characters, optionally "." and 1 to 3 more, all of them
// IsShortNameChar, whose base is no device name (with or without an extension, DOS opens
// CON.ARJ as the console). Letters must already be in upper case.
bool IsValidShortName(std::string_view name);

// a-z turned to A-Z; every other byte unchanged.
std::string UpperAscii(std::string_view text);

// The 32-bit FNV-1a hash of some bytes (offset basis 2166136261, prime 16777619), from which an
// alias takes its number.
std::uint32_t Fnv1a(std::string_view bytes);

// The DOS names of the entries of one directory. `host_names` holds every entry of the
// directory except "." and "..", in byte order; the result holds the DOS name of each, in the
// same order. An entry whose family has no free number left (more than kAliasNumbers entries
// need an alias of the same stem and extension) gets no DOS name: "".
std::vector<std::string> AssignDosNames(const std::vector<std::string>& host_names);
std::vector<std::string> AssignDosNames(const std::vector<std::string_view>& host_names);

// The numbers an alias can carry: three base-36 digits.
inline constexpr unsigned kAliasNumbers = 36 * 36 * 36;

// What the alias of a host name is made of. Aliases of different families never collide; within
// a family each entry tries `first_number`, then the numbers after it (modulo kAliasNumbers).
struct AliasOrigin {
  std::string family;  // "STEM.EXT" ("STEM." without an extension)
  unsigned first_number = 0;
};

AliasOrigin AliasOriginOf(std::string_view host_name);

// The alias of the family with that number: STEM-XYZ.EXT.
std::string MakeAlias(std::string_view family, unsigned number);

// The family and number of a name that has the shape of an alias (a base of 1 to 4
// characters, "-" and three base-36 digits), as a real 8.3 name may have; nothing otherwise.
struct AliasSlot {
  std::string family;
  unsigned number = 0;
};
std::optional<AliasSlot> AliasSlotOf(std::string_view dos_name);

// True for a path component that could be an alias as given in a path: 1 to 4 characters of an
// 8.3 name, "-", three base-36 digits, optionally "." and 1 to 3 characters of an 8.3 name,
// letters in either case. The host does not know such a name unless an entry has it exactly.
bool HasAliasShape(std::string_view name);

// True when the text holds "?" or "*".
bool HasWildcards(std::string_view text);

// DOS's wildcard rules: `pattern` is one path component, `dos_name` an 8.3 name. Letters are
// compared without regard to case.
bool MatchesWildcard(std::string_view pattern, std::string_view dos_name);

}  // namespace dos
