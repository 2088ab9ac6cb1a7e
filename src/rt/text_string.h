// The text string: at most 255 8-bit characters.
//
// Every path, command line and text line of the program is a TextString. Joining cuts the
// result at 255 characters, keeping its beginning, as designed; a string that lost characters
// that way remembers it (cut()), and a cut string is never used as a path or a command line.
// Characters are bytes of code page 437 and are never translated.
//
// Only the characters in use are ever written or copied: the rest of the room is left as it
// is, never filled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace rt {

class TextString {
 public:
  static constexpr std::size_t kCapacity = 255;

  TextString() {}  // NOLINT: the room beyond the length is left unfilled on purpose
  TextString(const TextString& other) { *this = other; }
  TextString& operator=(const TextString& other) {
    if (this != &other) {
      std::memcpy(chars_, other.chars_, other.length_);
      length_ = other.length_;
      cut_ = other.cut_;
    }
    return *this;
  }
  // Takes at most the first 255 characters; a longer text gives a cut string.
  TextString(std::string_view text);  // NOLINT: a text converts to a TextString implicitly
  TextString(const char* text) : TextString(std::string_view(text)) {}

  std::string_view view() const { return {chars_, length_}; }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  bool cut() const { return cut_; }
  char operator[](std::size_t index) const { return chars_[index]; }  // index < size()

  // Appends what fits; returns false and marks the string cut when something did not.
  bool Append(std::string_view text);
  bool Append(char c) {
    if (length_ == kCapacity) {
      cut_ = true;
      return false;
    }
    chars_[length_++] = c;
    return true;
  }

  // The first `count` characters; cutting a string on purpose does not mark it cut.
  TextString Left(std::size_t count) const;

  friend bool operator==(const TextString& a, const TextString& b) { return a.view() == b.view(); }
  friend TextString operator+(const TextString& a, const TextString& b);

 private:
  char chars_[kCapacity];
  std::uint8_t length_ = 0;
  bool cut_ = false;
};

// The join of two texts, cut at 255 characters; the join of a cut string is cut too.
TextString operator+(const TextString& a, const TextString& b);
inline TextString operator+(const TextString& a, std::string_view b) {
  return a + TextString(b);
}
inline TextString operator+(const TextString& a, const char* b) {
  return a + TextString(b);
}

}  // namespace rt
