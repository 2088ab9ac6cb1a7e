#include "screen/screen.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dos/dos_vectors.h"
#include "dos/write_all.h"

namespace screen {
namespace {

volatile sig_atomic_t g_break_pressed = 0;
bool g_clears = false;                // a terminal that takes the clear-and-home sequence
bool g_carriage_return_held = false;  // a CR at the end of the last write, perhaps of a CR LF
bool g_at_line_start = true;

std::uint16_t OnCtrlBreak(std::uint16_t) {
  g_break_pressed = 1;
  return 0;
}

// Writing to the screen never fails: what the descriptor does not take is lost.
void Show(std::string_view text) {
  dos::WriteAll(STDERR_FILENO, text.data(), text.size());
}

// A terminal named in TERM, other than "dumb", takes the clear-and-home sequence; with TERM
// unset or empty its kind is not known, and a dumb one would show the bytes.
bool TerminalClears() {
  if (!isatty(STDERR_FILENO)) return false;
  const char* term = std::getenv("TERM");
  return term != nullptr && *term != '\0' && std::string_view(term) != "dumb";
}

}  // namespace

void Startup() {
  g_clears = TerminalClears();
  dos::SetVector(dos::kCtrlBreakVector, OnCtrlBreak);
}

void Write(std::string_view text) {
  // Through a buffer of its own, never the heap: the words of a stop for a full heap reach the
  // screen too.
  std::array<char, 512> shown;
  std::size_t used = 0;
  const auto put = [&](char c) {
    if (used == shown.size()) {
      Show(std::string_view(shown.data(), used));
      used = 0;
    }
    shown[used++] = c;
  };
  for (const char c : text) {
    if (g_carriage_return_held && c != '\n') put('\r');
    g_carriage_return_held = (c == '\r');
    if (!g_carriage_return_held) put(c);
  }
  Show(std::string_view(shown.data(), used));
  if (!text.empty()) g_at_line_start = text.back() == '\n';
  if (g_break_pressed) {
    g_at_line_start = true;
    g_carriage_return_held = false;
    Show("^C\n");
    dos::RaiseCtrlC();
  }
}

void Clear() {
  if (g_clears) Show("\x1b[H\x1b[2J");
  g_at_line_start = true;
}

bool AtLineStart() {
  return g_at_line_start;
}

}  // namespace screen
