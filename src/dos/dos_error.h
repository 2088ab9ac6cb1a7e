// DOS error codes, and how host failures become them.
//
// Every service of this layer reports a failure as a DOS error code, the same table for every
// operation, so the program above sees exactly the numbers a DOS machine would give it.
// 0 means success. Device errors (a write-protected disk, a drive that is not ready, read and
// write faults) pass through the critical-error vector 24h, as on DOS.
#pragma once

#include <cstdint>

namespace dos {

using ErrorCode = std::uint16_t;

inline constexpr ErrorCode kNoError = 0;
inline constexpr ErrorCode kFileNotFound = 2;
inline constexpr ErrorCode kPathNotFound = 3;
inline constexpr ErrorCode kTooManyOpenFiles = 4;
inline constexpr ErrorCode kAccessDenied = 5;
inline constexpr ErrorCode kInvalidHandle = 6;
inline constexpr ErrorCode kNotEnoughMemory = 8;
inline constexpr ErrorCode kInvalidFormat = 11;
inline constexpr ErrorCode kNoMoreFiles = 18;
inline constexpr ErrorCode kLockViolation = 33;
inline constexpr ErrorCode kFileExists = 80;
// DOS runs one program at a time and has no limit of processes; a host process that cannot be
// made for the user's process limit takes the number that the systems of DOS's line that do
// have one give it (ERROR_NO_PROC_SLOTS of OS/2 and Windows), which no DOS call of this
// program returns otherwise.
inline constexpr ErrorCode kProcessLimit = 89;
inline constexpr ErrorCode kDiskFull = 101;
// A device error is this plus the critical-error code (150 write-protected, 152 not ready...).
inline constexpr ErrorCode kFirstDeviceError = 150;

// Critical-error codes as DOS hands them to the critical-error handler.
enum class CriticalError : std::uint8_t {
  kWriteProtected = 0,
  kDriveNotReady = 2,
  kWriteFault = 10,
  kReadFault = 11,
  kGeneralFailure = 12,
};

// What the operation that met the failure was doing, where DOS gives the same host failure
// another meaning:
//   kRead, kWrite  EIO is a read fault, a write fault (a general failure elsewhere);
//   kDirectory     opening or entering a directory that a path names: a missing one is
//                  "path not found", as DOS says of a directory;
//   kFile          opening a file: ELOOP is a link that is not followed (host_entry.h), a
//                  system entry, which DOS does not open ("access denied");
//   kProgram       starting a program: a link not followed is no program ("file not found"),
//                  a file that cannot be loaded is "invalid format", and no memory or no
//                  process slot for it is "not enough memory" or kProcessLimit.
enum class Access { kOther, kRead, kWrite, kDirectory, kFile, kProgram };

// The DOS code for a host errno, from the one table of this layer. Device errors go through
// vector 24h; without a handler there the code is 150 plus the critical-error code, which is
// what the program's own handler gives.
ErrorCode ErrorFromErrno(int host_errno, Access access = Access::kOther);

}  // namespace dos
