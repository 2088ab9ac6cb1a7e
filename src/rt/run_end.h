// The end of a run: the orderly end, the failure stop, and the interrupt handlers.
//
// Every text-file operation is followed by CheckIo, which ends the run with the failure stop
// when the operation failed: "Runtime error NNN at SSSS:OOOO." on standard output and the
// error number as the exit code. Before it the screen gets one line in words: which operation
// on which file failed, and why (error_text.h); StopWithLine gives that line itself, for a
// stop that no file operation caused. The location names the check that stopped the run: a number
// for its source file and the line of the check, the same in every build of the same source.
// EndRun ends the run without a message. Every end closes the standard files, cuts back a
// listing that was being appended to (text_file.h), puts the saved vectors back and ends
// the process.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include "rt/check_site.h"

#include "dos/dos_vectors.h"

namespace rt {

struct ErrorLocation {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// The overlay manager's vector, which the program's own routine holds while it runs.
inline constexpr std::uint8_t kOverlayManagerVector = 0x3F;

// The vectors that the start-up saves and every end of the run puts back, in this order; the
// program's packing commands exchange the same list.
inline constexpr std::array<std::uint8_t, 19> kSavedVectorNumbers = {
    0x00, 0x02, 0x1B, 0x21, 0x23, 0x24, 0x34, 0x35, 0x36,
    0x37, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, kOverlayManagerVector,
    0x75};

extern std::array<dos::Vector, kSavedVectorNumbers.size()> SavedVectors;

// The exit code of a run broken off by Ctrl-C.
inline constexpr std::uint16_t kBreakExitCode = 255;

// Error numbers of the stops that the program's own code never triggers.
inline constexpr std::uint16_t kDivideByZero = 200;
inline constexpr std::uint16_t kHeapOverflow = 203;
inline constexpr std::uint16_t kOverlayError = 208;

// The location of a check site: a 16-bit number for the source file, and the line.
ErrorLocation LocationOf(const CheckSite& site);

void CheckIo(CheckSite site = CheckSite::Here());

// Work that every end of the run does first while it is set: undoing a piece of work that is
// not complete (an archive put into the area whose entry is not yet written). Set to nullptr
// once the work is complete.
extern void (*UndoAtEnd)();

[[noreturn]] void EndRun(std::uint16_t exit_code);
[[noreturn]] void StopOnError(std::uint16_t error_number, ErrorLocation location);
[[noreturn]] void StopWithLine(std::string_view screen_line, std::uint16_t error_number,
                               ErrorLocation location);
// Ctrl-C: the end of the run with exit code 255 and no message.
[[noreturn]] void BreakHandler();

// Has every allocation that finds no memory end the run with the stop for a full heap:
// "Out of memory", then the stop line with 203, never an abort.
void InstallHeapErrorHandler();

// The routines of vectors 23h, 24h, 00h and 3Fh while the program's handlers are in force.
std::uint16_t BreakVector(std::uint16_t);
std::uint16_t CriticalErrorHandler(std::uint16_t critical_error_code);
std::uint16_t DivideErrorVector(std::uint16_t);
std::uint16_t OverlayVector(std::uint16_t);

}  // namespace rt
