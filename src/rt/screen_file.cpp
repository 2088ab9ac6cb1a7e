#include "rt/screen_file.h"

#include <string>
#include <string_view>

#include "dos/dos_process.h"
#include "dos/dos_vectors.h"
#include "rt/run_end.h"
#include "rt/text_file.h"
#include "screen/screen.h"

namespace rt {
namespace {

std::uint16_t ScreenWrite(TextFile& file) {
  const std::uint16_t count = file.buffer_position;
  file.buffer_position = 0;
  if (count != 0) {
    screen::Write(std::string_view(file.buffer.data(), count));
  }
  return 0;
}

// The keyboard is never read: reading the screen file meets its end at once.
std::uint16_t ScreenRead(TextFile& file) {
  file.buffer_position = 0;
  file.buffer_end = 0;
  return 0;
}

std::uint16_t ScreenClose(TextFile&) {
  return 0;
}

std::uint16_t ScreenOpen(TextFile& file) {
  if (file.mode == FileMode::kInput) {
    file.transfer_routine = ScreenRead;
    file.flush_routine = nullptr;
  } else {
    file.transfer_routine = ScreenWrite;
    file.flush_routine = ScreenWrite;
    file.mode = FileMode::kOutput;
  }
  file.close_routine = ScreenClose;
  return 0;
}

void SayWaiting(const TextString& name) {
  WaitingFor(name.view());
}

void BreakWait() {
  HonourBreak();
}

void BindToScreen(TextFile& file, void (*open)(TextFile&)) {
  SetFileName(file, TextString());
  file.open_routine = ScreenOpen;
  open(file);
}

}  // namespace

void BindScreenFiles() {
  BindToScreen(StandardInput, OpenForRead);
  BindToScreen(StandardOutput, OpenForWrite);
  LockWait = {SayWaiting, BreakWait};
}

void WaitingFor(std::string_view name) {
  if (!ScreenAtLineStart()) WriteScreenLine("");
  WriteScreenLine("Waiting for " + std::string(name) + ": another program holds it");
}

void HonourBreak() {
  // The screen write honours the break that is pending, as every screen write does.
  screen::Write("");
  dos::RaiseCtrlC();
  dos::Terminate(kBreakExitCode);
}

void ClearScreen() {
  screen::Clear();
}

bool ScreenAtLineStart() {
  return screen::AtLineStart();
}

void WriteScreen(std::string_view text, CheckSite site) {
  WriteText(StandardOutput, text);
  CheckIo(site);
}

void WriteScreenLine(std::string_view text, CheckSite site) {
  // The line in one write; a break already pending is honoured by the write of the text, before
  // its line end, as the screen shows it.
  if (dos::BreakPending()) {
    WriteScreen(text, site);
    WriteLineEnd(StandardOutput);
  } else {
    WriteTextLine(StandardOutput, text);
  }
  CheckIo(site);
}

}  // namespace rt
