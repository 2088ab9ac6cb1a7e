// The interrupt vectors of this host, and the signals that stand in for them.
//
// A vector holds a routine that takes and gives one 16-bit value, as the registers of a DOS
// handler do, or nullptr for "as at start-up". The vectors that mean something here:
//   00h  divide error: SIGFPE calls the routine (the program's stop with error 200).
//   1Bh  Ctrl-Break: SIGINT, SIGTERM and SIGHUP call the routine, which may only set a flag;
//        so do SIGQUIT, SIGUSR1 and SIGUSR2, which would otherwise end the program outright.
//        While the vector holds its start-up value between two exchanges, the signals are
//        still noted and handed to the next routine set there, so that a break during the
//        commands is honoured once the program's handlers are back. Whenever one arrives
//        while a host child runs, it is also sent on to that child, the same signal.
//   23h  Ctrl-C: RaiseCtrlC calls the routine; at its start-up value the process ends with
//        exit code 255.
//   24h  critical error: a device failure calls the routine with the critical-error code and
//        takes its result as the DOS error code.
// Every other vector is kept and handed back, and means nothing on this host.
//
// CaptureStartupSignals must run first: it notes the dispositions and mask that the process
// was started with. Children always start with those (see dos_process.h), and
// RestoreStartupSignals puts them back at the end of the run. A signal that was ignored at
// start-up stays ignored, so `nohup korvina ...` is not broken off by a hang-up; the one
// exception is SIGCHLD, which the run and its children always have at its default, since
// with child ends ignored no child's exit code could be learnt. The program itself ignores
// SIGPIPE and SIGXFSZ (a write past the file-size limit fails as on a full disk); its
// children get both as they were at start-up.
#pragma once

#include <cstdint>

namespace dos {

using Vector = std::uint16_t (*)(std::uint16_t);

inline constexpr std::uint8_t kDivideErrorVector = 0x00;
inline constexpr std::uint8_t kCtrlBreakVector = 0x1B;
inline constexpr std::uint8_t kCtrlCVector = 0x23;
inline constexpr std::uint8_t kCriticalErrorVector = 0x24;

void CaptureStartupSignals();
void RestoreStartupSignals();

Vector GetVector(std::uint8_t number);
void SetVector(std::uint8_t number, Vector routine);

// True once a break signal has arrived. Program starts and the built-in commands
// look at it, so that nothing new is begun once the operator has broken off.
bool BreakPending();

// What DOS does when it notices Ctrl-C: calls vector 23h.
[[noreturn]] void RaiseCtrlC();

}  // namespace dos
