/*
 * Puts the standard text files on the screen and writes the program's messages through them.
 * BindScreenFiles swaps the files' open routine for one that installs screen routines, so a text
 * runs from WriteText through the file's buffer to screen::Write. It also fills LockWait, through
 * which the append wait in text_file.cpp calls back here to say who holds a file.
 * LockWorkDirectory gives the same messages for the work directory, and a break during either wait
 * ends in HonourBreak.
 */
#include "rt/screen_file.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "dos/dos_process.h"
#include "dos/dos_vectors.h"
#include "dos/true_name.h"
#include "rt/error_text.h"
#include "rt/run_end.h"
#include "rt/text_file.h"
#include "screen/screen.h"

namespace rt {
namespace {

std::uint16_t ScreenWrite(TextFile& file) {
  // The buffer is emptied before the write, because a break can end the run inside screen::Write:
  // closing StandardOutput then calls this routine again, finds a count of 0 and shows nothing
  // twice.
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
    // With the same routine as flush, each write shows at once instead of waiting for a full
    // buffer.
    file.flush_routine = ScreenWrite;
    // Appending becomes plain output too, since ReadyToWrite accepts kOutput alone.
    file.mode = FileMode::kOutput;
  }
  file.close_routine = ScreenClose;
  return 0;
}

void SayWaiting(const TextString& name, const dos::LockHolder& holder) {
  WaitingFor(name.view(), holder);
}

void SayGivenUp(const TextString& name, const dos::LockHolder& holder) {
  GaveUpWaiting(name.view(), holder);
}

void SayPastReader(const TextString& name, const dos::LockHolder& holder) {
  WritingPastReader(name.view(), holder);
}

// "C:\SRV\BBS\WORK (/srv/bbs/work)".
std::string NameAndHostPath(std::string_view name) {
  const std::string host_path = dos::HostPathOf(name);
  std::string text(name);
  if (!host_path.empty()) text += " (" + Shown(host_path) + ")";
  return text;
}

// "process 1234 (flock) holds it", or "another program holds it".
std::string HeldBy(const dos::LockHolder& holder) {
  if (!holder.known) return "another program holds it";
  std::string text = "process " + std::to_string(holder.process);
  if (!holder.program.empty()) text += " (" + Shown(holder.program) + ")";
  return text + " holds it";
}

// "10 minutes", "1 second".
std::string Duration(std::uint32_t seconds) {
  // Whole minutes are said as minutes, anything else in seconds: 600 gives "10 minutes", 60 "1
  // minute", 90 "90 seconds".
  const bool minutes = seconds % 60 == 0;
  const std::uint32_t count = minutes ? seconds / 60 : seconds;
  return std::to_string(count) + (minutes ? " minute" : " second") + (count == 1 ? "" : "s");
}

void BreakWait() {
  HonourBreak();
}

void BindToScreen(TextFile& file, void (*open)(TextFile&)) {
  SetFileName(file, TextString());
  // Must follow SetFileName, which sets OpenDiskFile, and precede the open, which calls whatever
  // routine is set.
  file.open_routine = ScreenOpen;
  open(file);
}

}  // namespace

void BindScreenFiles() {
  BindToScreen(StandardInput, OpenForRead);
  BindToScreen(StandardOutput, OpenForWrite);
  LockWait = {SayWaiting, BreakWait, SayGivenUp, SayPastReader};
}

void WaitingFor(std::string_view name, const dos::LockHolder& holder) {
  if (!ScreenAtLineStart()) WriteScreenLine("");
  WriteScreenLine("Waiting for " + NameAndHostPath(name) + ": " + HeldBy(holder));
}

void GaveUpWaiting(std::string_view name, const dos::LockHolder& holder) {
  if (!ScreenAtLineStart()) WriteScreenLine("");
  WriteScreenLine("Stopped waiting for " + NameAndHostPath(name) + " after " +
                  Duration(dos::LockWaitLimitSeconds()) + " without a terminal: " + HeldBy(holder));
}

void WritingPastReader(std::string_view name, const dos::LockHolder& holder) {
  if (!ScreenAtLineStart()) WriteScreenLine("");
  WriteScreenLine("Writing to " + NameAndHostPath(name) + " after " +
                  Duration(dos::ReaderWaitSeconds()) + ": only a reader's lock is left, " +
                  HeldBy(holder));
}

void LockWorkDirectory(dos::WorkDirectory& work_dir, std::string_view name, CheckSite site) {
  if (work_dir.TryLock()) return;
  WaitingFor(name, work_dir.Holder());
  switch (work_dir.Lock()) {
    case dos::WaitEnd::kHeld:
      return;
    case dos::WaitEnd::kBroken:
      // Does not return, so control never falls into the timeout case.
      HonourBreak();
    case dos::WaitEnd::kTimedOut:
      // The holder is asked for again, as it may have changed during the wait.
      GaveUpWaiting(name, work_dir.Holder());
      StopWithLine("Cannot lock " + std::string(name) + ": " + ErrorMeaning(dos::kLockViolation),
                   dos::kLockViolation, LocationOf(site));
  }
}

void HonourBreak() {
  // The screen write honours the break that is pending, as every screen write does.
  screen::Write("");
  dos::RaiseCtrlC();
  // Keeps the promise not to return, should both calls above come back.
  dos::Terminate(kBreakExitCode);
}

void ClearScreen() {
  screen::Clear();
}

bool ScreenAtLineStart() {
  return screen::AtLineStart();
}

void WriteScreen(std::string_view text, CheckSite site) {
  // With an error already pending WriteText writes nothing, and CheckIo ends the run for that
  // earlier error.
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
