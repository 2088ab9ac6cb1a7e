#include "dos/dos_error.h"

#include <cerrno>

#include "dos/dos_vectors.h"

namespace dos {
namespace {

ErrorCode DeviceError(CriticalError code) {
  const auto critical = static_cast<std::uint16_t>(code);
  // The handler's return value becomes the result as it is, with no 150 added.
  if (const Vector handler = GetVector(kCriticalErrorVector)) return handler(critical);
  return static_cast<ErrorCode>(kFirstDeviceError + critical);
}

// Where an operation gives a host failure another meaning than the general table below.
struct Override {
  Access access;
  int host_errno;
  ErrorCode code;
};
constexpr Override kOverrides[] = {
    {Access::kDirectory, ENOENT, kPathNotFound},  {Access::kFile, ELOOP, kAccessDenied},
    {Access::kProgram, ELOOP, kFileNotFound},     {Access::kProgram, ENOEXEC, kInvalidFormat},
    {Access::kProgram, ENOMEM, kNotEnoughMemory}, {Access::kProgram, EAGAIN, kProcessLimit},
};

}  // namespace

ErrorCode ErrorFromErrno(int host_errno, Access access) {
  for (const Override& special : kOverrides) {
    if (special.access == access && special.host_errno == host_errno) return special.code;
  }
  switch (host_errno) {
    case 0:
      return kNoError;
    case ENOENT:
      return kFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return kPathNotFound;
    case EMFILE:
    case ENFILE:
      return kTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ETXTBSY:
    case EEXIST:
    case ENOTEMPTY:
    case EBUSY:
      return kAccessDenied;
    case EBADF:
      return kInvalidHandle;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return kDiskFull;
    case EROFS:
      return DeviceError(CriticalError::kWriteProtected);
    case ENXIO:
    case ENODEV:
    case ENOMEDIUM:
      return DeviceError(CriticalError::kDriveNotReady);
    case EIO:
      if (access == Access::kRead) return DeviceError(CriticalError::kReadFault);
      if (access == Access::kWrite) return DeviceError(CriticalError::kWriteFault);
      return DeviceError(CriticalError::kGeneralFailure);
    default:
      return DeviceError(CriticalError::kGeneralFailure);
  }
}

}  // namespace dos
