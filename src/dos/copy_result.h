// How one copy of a plain file ended, as COPY makes each of its copies (copy_file.h), told in
// DOS terms for the shell and for the run that says why a copy failed.
#pragma once

#include "dos/dos_error.h"

namespace dos {

// kChanged: the source is not the file the survey saw, or changed while it was copied.
enum class CopyOutcome { kCopied, kOntoItself, kFailed, kChanged, kBroken };

// How a copy ended; for a failure, the DOS error and the side that met it.
struct CopyResult {
  CopyOutcome outcome = CopyOutcome::kCopied;
  ErrorCode error = kNoError;
  // The source could not be opened or read; otherwise the copy could not be made or written.
  bool reading = false;
  // A write past the host's file-size limit (ulimit -f), which DOS knows as a full disk.
  bool past_size_limit = false;
};

}  // namespace dos
