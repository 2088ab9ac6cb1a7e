#include "rt/run_end.h"

#include <new>
#include <string>
#include <string_view>

#include "dos/dos_names.h"
#include "dos/dos_process.h"
#include "rt/error_text.h"
#include "rt/text_file.h"
#include "screen/screen.h"

namespace rt {

std::array<dos::Vector, kSavedVectorNumbers.size()> SavedVectors{};
void (*UndoAtEnd)() = nullptr;

namespace {

constexpr std::uint16_t kCriticalCodeBits = 0x1F;
// The divide-error, heap and overlay stops happen outside any check site.
constexpr ErrorLocation kFaultLocation{0xFFFF, 0x0000};

// The end of the run takes no memory of the heap for its words, short enough to be kept in
// the string itself, nor for its stop line or the closing of the files: it can still say why
// when the heap is full.
void OnHeapFull() {
  StopWithLine("Out of memory", kHeapOverflow, kFaultLocation);
}

char HexDigit(unsigned value) {
  return "0123456789ABCDEF"[value & 0xF];
}

// "Runtime error NNN at SSSS:OOOO." and its line end, made without memory of the heap.
struct StopLine {
  std::array<char, 32> text{};
  std::size_t length = 0;
  void Put(char c) { text[length++] = c; }
  std::string_view view() const { return {text.data(), length}; }
};

StopLine StopMessage(std::uint16_t error_number, ErrorLocation location) {
  StopLine line;
  for (const char c : std::string_view("Runtime error ")) line.Put(c);
  line.Put(static_cast<char>('0' + error_number / 100 % 10));
  line.Put(static_cast<char>('0' + error_number / 10 % 10));
  line.Put(static_cast<char>('0' + error_number % 10));
  for (const char c : std::string_view(" at ")) line.Put(c);
  for (int shift = 12; shift >= 0; shift -= 4) line.Put(HexDigit(location.segment >> shift));
  line.Put(':');
  for (int shift = 12; shift >= 0; shift -= 4) line.Put(HexDigit(location.offset >> shift));
  line.Put('.');
  line.Put('\n');
  return line;
}

[[noreturn]] void EndOfRun(std::uint16_t exit_code, const ErrorLocation* location,
                           std::string_view screen_line = {}) {
  // A second stop met while ending (a break honoured by the last screen text) changes nothing.
  static bool ending = false;
  if (!ending) {
    ending = true;
    if (UndoAtEnd != nullptr) {
      void (*const undo)() = UndoAtEnd;
      UndoAtEnd = nullptr;
      undo();
    }
    // Straight to the screen: the failed operation has left PendingIoError set, which would
    // keep the text from the standard file.
    if (!screen_line.empty()) {
      // In pieces, with nothing allocated: a stop for a full heap is said too.
      if (!screen::AtLineStart()) screen::Write("\n");
      screen::Write(screen_line);
      screen::Write("\n");
    }
    if (StandardInput.mode == FileMode::kInput) CloseFile(StandardInput);
    if (StandardOutput.mode == FileMode::kOutput) CloseFile(StandardOutput);
    DropUnclosedAppends();
    for (std::size_t i = 0; i < kSavedVectorNumbers.size(); ++i) {
      dos::SetVector(kSavedVectorNumbers[i], SavedVectors[i]);
    }
    dos::RestoreStartupSignals();
    if (location != nullptr) dos::ConsoleOutput(StopMessage(exit_code, *location).view());
  }
  dos::Terminate(static_cast<std::uint8_t>(exit_code & 0xFF));
}

}  // namespace

ErrorLocation LocationOf(const CheckSite& site) {
  std::string_view file = site.file;
  if (const std::size_t slash = file.find_last_of('/'); slash != std::string_view::npos) {
    file.remove_prefix(slash + 1);
  }
  // FNV-1a over the file's own name, folded to 16 bits: independent of where it was built.
  const std::uint32_t hash = dos::Fnv1a(file);
  return {static_cast<std::uint16_t>((hash >> 16) ^ (hash & 0xFFFF)),
          static_cast<std::uint16_t>(site.line)};
}

void CheckIo(CheckSite site) {
  if (PendingIoError != 0) StopOnError(PendingIoError, LocationOf(site));
}

void EndRun(std::uint16_t exit_code) {
  EndOfRun(exit_code, nullptr);
}

void StopOnError(std::uint16_t error_number, ErrorLocation location) {
  const std::string line =
      LastIoFailure.error == error_number ? FailureLine(LastIoFailure) : std::string();
  EndOfRun(error_number, &location, line);
}

void StopWithLine(std::string_view screen_line, std::uint16_t error_number,
                  ErrorLocation location) {
  EndOfRun(error_number, &location, screen_line);
}

void BreakHandler() {
  EndOfRun(kBreakExitCode, nullptr);
}

void InstallHeapErrorHandler() {
  std::set_new_handler(OnHeapFull);
}

std::uint16_t BreakVector(std::uint16_t) {
  BreakHandler();
}

std::uint16_t CriticalErrorHandler(std::uint16_t critical_error_code) {
  return static_cast<std::uint16_t>(dos::kFirstDeviceError +
                                    (critical_error_code & kCriticalCodeBits));
}

std::uint16_t DivideErrorVector(std::uint16_t) {
  StopOnError(kDivideByZero, kFaultLocation);
}

std::uint16_t OverlayVector(std::uint16_t) {
  StopOnError(kOverlayError, kFaultLocation);
}

}  // namespace rt
