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

// What the operation that met the failure was doing; EIO means a read fault while reading and
// a write fault while writing.
enum class Access { kRead, kWrite, kOther };

// The DOS code for a host errno. Device errors go through vector 24h; without a handler there
// the code is 150 plus the critical-error code, which is what the program's own handler gives.
ErrorCode ErrorFromErrno(int host_errno, Access access = Access::kOther);

}  // namespace dos
