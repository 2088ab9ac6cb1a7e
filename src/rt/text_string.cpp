/*
 * The constructor, Left and the join copy through Append, so clipping happens in one place.
 */
#include "rt/text_string.h"

#include <algorithm>
#include <cstring>

namespace rt {

TextString::TextString(std::string_view text) {
  Append(text);
}

// With 250 characters held, appending 10 takes 5, sets cut_ and returns false.
bool TextString::Append(std::string_view text) {
  const std::size_t room = kCapacity - length_;
  const std::size_t taken = std::min(room, text.size());
  if (taken != 0) std::memcpy(chars_ + length_, text.data(), taken);
  length_ = static_cast<std::uint8_t>(length_ + taken);
  if (taken < text.size()) cut_ = true;
  return taken == text.size();
}

TextString TextString::Left(std::size_t count) const {
  TextString left;
  left.Append(view().substr(0, count));
  return left;
}

TextString operator+(const TextString& a, const TextString& b) {
  TextString joined = a;
  joined.Append(b.view());
  // Copying a brought its cut mark; Append never looks at b's.
  joined.cut_ = joined.cut_ || b.cut_;
  return joined;
}

}  // namespace rt
