#include "screen/screen.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "dos/dos_vectors.h"

namespace screen {
namespace {

volatile sig_atomic_t g_break_pressed = 0;
bool g_is_terminal = false;
bool g_carriage_return_held = false;
bool g_at_line_start = true;  // a CR at the end of the last write, perhaps of a CR LF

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
  std::string shown;
  shown.reserve(text.size() + 1);
  for (const char c : text) {
    if (g_carriage_return_held && c != '\n') shown += '\r';
    g_carriage_return_held = (c == '\r');
    if (!g_carriage_return_held) shown += c;
  }
  Show(shown);
  if (!text.empty()) g_at_line_start = text.back() == '\n';
  if (g_break_pressed) {
    g_at_line_start = true;
    g_carriage_return_held = false;
    Show("^C\n");
    dos::RaiseCtrlC();
  }
}

void Clear() {
  if (g_is_terminal) Show("\x1b[H\x1b[2J");
  g_at_line_start = true;
}

bool AtLineStart() {
  return g_at_line_start;
}

}  // namespace screen
