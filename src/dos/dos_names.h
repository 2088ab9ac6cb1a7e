// DOS names of host entries, and DOS's wildcard rules.
//
// Every entry of a host directory has exactly one DOS name there: its own name in upper case
// when that is a valid 8.3 name and no other entry has a better claim to it, otherwise an
// alias STEM~N.EXT as FAT file systems make them. AssignDosNames computes the names of a whole
// directory at once, since an alias depends on the other entries. The functions here are pure:
// they never touch the file system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dos {

// A-Z, 0-9 and ! # $ % & ' ( ) - @ ^ _ ` { } ~ : the characters of an 8.3 name.
bool IsShortNameChar(char c);

// True for a name of 1 to 8 characters, optionally "." and 1 to 3 more, all of them
// IsShortNameChar. Letters must already be in upper case.
bool IsValidShortName(std::string_view name);

// a-z turned to A-Z; every other byte unchanged.
std::string UpperAscii(std::string_view text);

// The DOS names of the entries of one directory. `host_names` holds every entry of the
// directory except "." and "..", in byte order; the result holds the DOS name of each, in the
// same order.
std::vector<std::string> AssignDosNames(const std::vector<std::string>& host_names);

// True when the text holds "?" or "*".
bool HasWildcards(std::string_view text);

// DOS's wildcard rules: `pattern` is one path component, `dos_name` an 8.3 name. Letters are
// compared without regard to case.
bool MatchesWildcard(std::string_view pattern, std::string_view dos_name);

}  // namespace dos
