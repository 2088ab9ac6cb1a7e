/*
 * Runs DOS searches on a caller's record; both steps end in Take, which sets LastDosError and
 * clears the name on failure.
 */
#include "rt/find.h"

namespace rt {

std::uint16_t LastDosError = 0;

namespace {

void Take(FindRecord& record, dos::ErrorCode error) {
  LastDosError = error;
  record.name = error == dos::kNoError ? TextString(record.found.name) : TextString();
}

}  // namespace

void FindFirstEntry(const TextString& pattern, std::uint16_t mask, FindRecord& record) {
  // A pattern whose join lost characters would search some other directory.
  if (pattern.cut()) {
    // Drops any earlier search left in the record.
    record.search = {};
    Take(record, dos::kPathNotFound);
    return;
  }
  Take(record, dos::FindFirst(pattern.view(), static_cast<std::uint8_t>(mask), record.search,
                              record.found));
}

void FindNextEntry(FindRecord& record) {
  Take(record, dos::FindNext(record.search, record.found));
}

// Overwrites LastDosError, so read the result of a search in progress before calling this.
bool PlainFileExists(const TextString& path) {
  FindRecord record;
  FindFirstEntry(path, MaskPlainFiles, record);
  return LastDosError == 0;
}

}  // namespace rt
