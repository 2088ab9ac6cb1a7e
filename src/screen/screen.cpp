#include "screen/screen.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "dos/dos_vectors.h"

namespace screen {
namespace {

volatile sig_atomic_t g_break_pressed = 0;
bool g_clears = false;                // a terminal that takes the clear-and-home sequence
bool g_carriage_return_held = false;  // a CR at the end of the last write, perhaps of a CR LF

std::uint16_t OnCtrlBreak(std::uint16_t) {
  g_break_pressed = 1;
  return 0;
}

void Show(std::string_view text) {
  while (!text.empty()) {
    const ssize_t put = write(STDERR_FILENO, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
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
  std::string shown;
  shown.reserve(text.size() + 1);
  for (const char c : text) {
    if (g_carriage_return_held && c != '\n') shown += '\r';
    g_carriage_return_held = (c == '\r');
    if (!g_carriage_return_held) shown += c;
  }
  Show(shown);
  if (g_break_pressed) {
    g_carriage_return_held = false;
    Show("^C\n");
    dos::RaiseCtrlC();
  }
}

void Clear() {
  if (g_clears) Show("\x1b[H\x1b[2J");
}

}  // namespace screen
