// The directory search and the plain-file test.
//
// A search starts with FindFirstEntry and goes on with FindNextEntry on the same FindRecord
// for as long as LastDosError is 0 afterwards. The caller owns the record; searches with
// different records are independent of each other, and a search goes on over the directory
// it started in whatever happens in between. The only thing the program reads from a record
// is the DOS name of the entry found. No search failure stops the run: LastDosError is 2 when
// nothing matches, 18 when nothing more matches, 3 when a directory of the pattern does not
// exist, and 150 and up for a device error.
#pragma once

#include <cstdint>

#include "dos/dos_find.h"
#include "rt/text_string.h"

namespace rt {

struct FindRecord {
  dos::Search search;
  dos::FoundEntry found;
  TextString name;  // the DOS name of the entry found, at most 12 characters
};

// Plain files and directories; never hidden or system entries.
inline constexpr std::uint16_t MaskDirectories = 0x10;
// Plain files only.
inline constexpr std::uint16_t MaskPlainFiles = 0x20;

// 0 after a successful search step or program start, else its DOS error code.
extern std::uint16_t LastDosError;

void FindFirstEntry(const TextString& pattern, std::uint16_t mask, FindRecord& record);
void FindNextEntry(FindRecord& record);

// True when a search for the path with MaskPlainFiles finds an entry.
bool PlainFileExists(const TextString& path);

}  // namespace rt
