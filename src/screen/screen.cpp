#include "screen/screen.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "dos/dos_vectors.h"

namespace screen {
namespace {

volatile sig_atomic_t g_break_pressed = 0;
bool g_is_terminal = false;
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

}  // namespace

void Startup() {
  g_is_terminal = isatty(STDERR_FILENO);
  dos::SetVector(dos::kCtrlBreakVector, OnCtrlBreak);
}

void Write(std::string_view text) {
  // Shown through a buffer of its own: a screen write needs no memory, so the stop for a full
  // heap can still say why.
  std::array<char, 512> shown;
  std::size_t used = 0;
  for (const char c : text) {
    if (used + 2 > shown.size()) {
      Show(std::string_view(shown.data(), used));
      used = 0;
    }
    if (g_carriage_return_held && c != '\n') shown[used++] = '\r';
    g_carriage_return_held = (c == '\r');
    if (!g_carriage_return_held) shown[used++] = c;
  }
  Show(std::string_view(shown.data(), used));
  if (g_break_pressed) {
    g_carriage_return_held = false;
    Show("^C\n");
    dos::RaiseCtrlC();
  }
}

void Clear() {
  if (g_is_terminal) Show("\x1b[H\x1b[2J");
}

}  // namespace screen
