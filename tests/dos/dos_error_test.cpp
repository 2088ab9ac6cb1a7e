// How host failures become DOS error codes (dos_error.h).
#include "dos/dos_error.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "dos/dos_vectors.h"

namespace dos {
namespace {

// Puts the critical-error vector back to its start-up value, however the test ends.
class CriticalErrorVectorGuard {
 public:
  // Declared because the deleted copy constructor below would otherwise leave the class without a
  // default constructor.
  CriticalErrorVectorGuard() = default;
  // Null is the start-up value. A destructor also runs when a failed ASSERT returns early, so a
  // handler set by one test cannot change the codes the next one sees.
  ~CriticalErrorVectorGuard() { SetVector(kCriticalErrorVector, nullptr); }
  CriticalErrorVectorGuard(const CriticalErrorVectorGuard&) = delete;
  CriticalErrorVectorGuard& operator=(const CriticalErrorVectorGuard&) = delete;
};

struct Case {
  int host_errno;
  Access access;
  ErrorCode expected;
};

// Labels a case for SCOPED_TRACE. strerrorname_np returns null for a number it does not know, and
// std::string must not be built from null, hence the fallback.
std::string Describe(const Case& c) {
  const char* name = strerrorname_np(c.host_errno);
  return std::string(name != nullptr ? name : "0") + " access " +
         std::to_string(static_cast<int>(c.access));
}

TEST(DosErrorTest, HostErrnoBecomesTheDosCode) {
  CriticalErrorVectorGuard guard;
  SetVector(kCriticalErrorVector, nullptr);
  const Case cases[] = {
      {0, Access::kOther, kNoError},
      {ENOENT, Access::kOther, kFileNotFound},
      {ENOENT, Access::kRead, kFileNotFound},
      {ENOTDIR, Access::kOther, kPathNotFound},
      {ENAMETOOLONG, Access::kOther, kPathNotFound},
      {ELOOP, Access::kOther, kPathNotFound},
      {EMFILE, Access::kOther, kTooManyOpenFiles},
      {ENFILE, Access::kOther, kTooManyOpenFiles},
      {EACCES, Access::kOther, kAccessDenied},
      {EPERM, Access::kOther, kAccessDenied},
      {EISDIR, Access::kOther, kAccessDenied},
      {ETXTBSY, Access::kWrite, kAccessDenied},
      {EBADF, Access::kOther, kInvalidHandle},
      {EBADF, Access::kWrite, kInvalidHandle},
      {ENOSPC, Access::kWrite, kDiskFull},
      {ENOSPC, Access::kOther, kDiskFull},
      // Device errors: 150 plus the critical-error code.
      {EROFS, Access::kWrite, 150},
      {EROFS, Access::kOther, 150},
      {ENXIO, Access::kOther, 152},
      {ENODEV, Access::kRead, 152},
      {ENOMEDIUM, Access::kOther, 152},
      {EIO, Access::kRead, 161},
      {EIO, Access::kWrite, 160},
      {EIO, Access::kOther, 162},
      // A directory that a path names: missing is "path not found"; the rest as anywhere, so a
      // descriptor limit or a device error is never taken for a missing directory.
      {ENOENT, Access::kDirectory, kPathNotFound},
      {ENOTDIR, Access::kDirectory, kPathNotFound},
      {ELOOP, Access::kDirectory, kPathNotFound},
      {EACCES, Access::kDirectory, kAccessDenied},
      {EMFILE, Access::kDirectory, kTooManyOpenFiles},
      {ENFILE, Access::kDirectory, kTooManyOpenFiles},
      {EIO, Access::kDirectory, 162},
      // A file opened: a link not followed is a system entry, which is not opened.
      {ELOOP, Access::kFile, kAccessDenied},
      {ENOENT, Access::kFile, kFileNotFound},
      {EMFILE, Access::kFile, kTooManyOpenFiles},
      // A program started.
      {ENOENT, Access::kProgram, kFileNotFound},
      {ELOOP, Access::kProgram, kFileNotFound},
      {ENOTDIR, Access::kProgram, kPathNotFound},
      {EACCES, Access::kProgram, kAccessDenied},
      {ENOEXEC, Access::kProgram, kInvalidFormat},
      {ENOMEM, Access::kProgram, kNotEnoughMemory},
      {EAGAIN, Access::kProgram, kProcessLimit},
      {EMFILE, Access::kProgram, kTooManyOpenFiles},
      // Elsewhere these have no meaning of their own.
      {ENOEXEC, Access::kOther, 162},
      {EAGAIN, Access::kOther, 162},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c));
    EXPECT_EQ(ErrorFromErrno(c.host_errno, c.access), c.expected);
  }
}

// Global because the vector takes a plain function, which cannot carry state of its own. Each case
// sets it to zero before the call it counts.
int g_handler_calls = 0;

// Bit 0x4000 marks the result as the handler's own, while the low bits keep the code it was
// passed. A read error with EIO passes 11 (0x0B) and so comes back as 0x400B.
std::uint16_t MarkCriticalCode(std::uint16_t critical) {
  ++g_handler_calls;
  return static_cast<std::uint16_t>(0x4000 | critical);
}

TEST(DosErrorTest, DeviceErrorsTakeTheCodeTheCriticalErrorRoutineGives) {
  CriticalErrorVectorGuard guard;
  SetVector(kCriticalErrorVector, MarkCriticalCode);
  // With a handler installed its return value is the whole result and 150 is not added: EIO on a
  // write is 160 without a handler and 0x400A with one.
  const Case device_errors[] = {
      {EROFS, Access::kWrite, 0x4000},  {ENXIO, Access::kOther, 0x4002},
      {ENODEV, Access::kOther, 0x4002}, {ENOMEDIUM, Access::kRead, 0x4002},
      {EIO, Access::kWrite, 0x400A},    {EIO, Access::kRead, 0x400B},
      {EIO, Access::kOther, 0x400C},
  };
  for (const Case& c : device_errors) {
    SCOPED_TRACE(Describe(c));
    g_handler_calls = 0;
    EXPECT_EQ(ErrorFromErrno(c.host_errno, c.access), c.expected);
    EXPECT_EQ(g_handler_calls, 1);
  }
  // Other failures never reach the routine.
  const Case other_errors[] = {
      {0, Access::kOther, kNoError},
      {ENOENT, Access::kRead, kFileNotFound},
      {EACCES, Access::kWrite, kAccessDenied},
      {ENOSPC, Access::kWrite, kDiskFull},
  };
  for (const Case& c : other_errors) {
    SCOPED_TRACE(Describe(c));
    g_handler_calls = 0;
    EXPECT_EQ(ErrorFromErrno(c.host_errno, c.access), c.expected);
    EXPECT_EQ(g_handler_calls, 0);
  }
  // Back at its start-up value, the vector gives the fixed codes again.
  SetVector(kCriticalErrorVector, nullptr);
  // EROFS has critical code 0, so the fixed code is 150 + 0.
  EXPECT_EQ(ErrorFromErrno(EROFS, Access::kWrite), 150);
}

}  // namespace
}  // namespace dos
