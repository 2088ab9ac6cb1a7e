// Bytes that many tests expect, written out once by hand.
#pragma once

#include <string>

namespace testing_support {

// The end of an entry without description: a blank, the single byte F0h ("≡" in code page 437),
// " bez komentara" and CR LF.
inline const std::string kNoDescription = " \xF0 bez komentara\r\n";

}  // namespace testing_support
