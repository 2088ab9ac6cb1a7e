// Files by handle, as DOS's handle functions give them.
//
// Handles are host file descriptors, opened close-on-exec so that no child inherits one.
// Standard input, output and error are handles 0, 1 and 2. Every call gives its DOS error
// code; nothing here ever asks the operator anything. A directory, FIFO or socket is never
// opened as a file (access denied), and opening one never blocks. A symbolic link that is not
// followed (dos_path.h) is a system entry, never opened as a file either.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos/dos_error.h"
#include "dos/handle_identity.h"
#include "dos/lock_wait.h"

namespace dos {

using Handle = int;

inline constexpr Handle kStandardInput = 0;
inline constexpr Handle kStandardOutput = 1;
inline constexpr Handle kStandardError = 2;

// kAppend: read and write, every write going to the file's end as it is at that moment, so
// that nothing another program appended meanwhile is overwritten.
enum class OpenAccess { kRead, kReadWrite, kAppend };

struct OpenResult {
  Handle handle = -1;
  ErrorCode error = kNoError;
  bool character_device = false;  // what IsCharacterDevice would tell of the handle
};

// Opens an existing file (DOS function 3Dh).
OpenResult OpenFile(std::string_view dos_path, OpenAccess access);

// Creates a file with normal attributes, or empties an existing one, and opens it for
// writing (DOS function 3Ch).
OpenResult CreateFile(std::string_view dos_path);

// Creates a new file with normal attributes and opens it for writing; fails with kFileExists
// when an entry has the name, a link included, and never opens or empties it (DOS function 5Bh).
OpenResult CreateNewFile(std::string_view dos_path);

// What a handle of OpenFile or CreateFile was opened on (handle_identity.h). Nothing is known
// of any other handle, nor after CloseHandle.
HandleIdentity IdentityOf(Handle handle);

struct TransferResult {
  std::size_t count = 0;
  ErrorCode error = kNoError;
};

TransferResult ReadFile(Handle handle, void* buffer, std::size_t size);

// Writes the bytes; a write that comes up short (a full disk) gives the count written and no
// error code, as DOS does. Writing zero bytes sets the file's length at the current position.
TransferResult WriteFile(Handle handle, const void* buffer, std::size_t size);

enum class SeekOrigin { kStart, kCurrent, kEnd };

struct SeekResult {
  std::uint64_t position = 0;
  ErrorCode error = kNoError;
};

SeekResult SeekFile(Handle handle, std::int64_t offset, SeekOrigin origin);

ErrorCode CloseHandle(Handle handle);

// Takes the file for this handle alone until it is closed (DOS function 5Ch over the whole
// file), so that no other writer writes into it meanwhile. Linux has two kinds of lock that
// do not see each other, and a writer may take either: both are taken, the flock(2) lock
// first, then the fcntl(2) record lock, never one held while the other is waited for.
// TryLockFile takes them when no other program holds either (kHeldByAnother otherwise, with
// the kind that is held in `held`); WaitForFileLock then waits for them: kLocked, kFailed, or
// kBroken when a break arrived meanwhile, kTimedOut when the wait's limit passed (lock_wait.h).
// A reader's lock (guard/lock_rule.h) is waited for only ReaderWaitSeconds: the file is then
// taken without the lock that the reader holds, and `past_reader` says so.
enum class LockState { kLocked, kHeldByAnother, kFailed, kBroken, kTimedOut };
LockState TryLockFile(Handle handle, ErrorCode* error, LockKind* held = nullptr);
LockState WaitForFileLock(Handle handle, ErrorCode* error, bool* past_reader);

// Whether `dos_path` names the file open at `handle` now (another program may have put a new
// file under that name since it was opened, as an editor saves one).
bool NamesHandle(std::string_view dos_path, Handle handle);

// Deletes the plain file `host_name` in the host directory `host_dir`, as DOS function 41h does
// for a file a search found; a link is removed, never what it points to.
ErrorCode DeleteHostFile(const std::string& host_dir, const std::string& host_name);

// Whether a new file can be created in the directory that `dos_dir` names, as the user the
// program runs as: 0, or the DOS error that a create there would meet.
ErrorCode CanCreateIn(std::string_view dos_dir);

// Deletes the plain file that `dos_path` names when it is still the file `device`/`inode`
// (DOS function 41h, for a file the program made itself).
ErrorCode DeleteOwnFile(std::string_view dos_path, std::uint64_t device, std::uint64_t inode);

// True when the handle is a character device (a terminal, /dev/null), as DOS's get-device-
// information call tells.
bool IsCharacterDevice(Handle handle);

}  // namespace dos
