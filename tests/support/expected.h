// Bytes that many tests expect, written out once by hand.
#pragma once

#include <string>

namespace testing_support {

// The end of an entry without description: a blank, the single byte F0h ("≡" in code page 437),
// " bez komentara" and CR LF.
inline const std::string kNoDescription = " \xF0 bez komentara\r\n";

// The entry of a subdirectory whose name is its own DOS name and fits the column: the archive's
// name padded to 12 characters, " [00] ", then "+" and a one-line description, or none.
inline std::string EntryOf(const std::string& name, const std::string& description = "") {
  std::string column = name + ".ARJ";
  column.resize(12, ' ');
  return column + " [00] " + (description.empty() ? kNoDescription : "+" + description + "\r\n");
}

}  // namespace testing_support
