#include "rt/text_file.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>

namespace rt {

std::uint16_t PendingIoError = 0;
IoFailure LastIoFailure;
LockWaitNotice LockWait;
void (*JudgeHeldForAppend)(const TextFile& file) = nullptr;

std::uint16_t TakeIoError() {
  const std::uint16_t error = PendingIoError;
  PendingIoError = 0;
  return error;
}
TextFile StandardInput;
TextFile StandardOutput;

namespace {

constexpr char kCarriageReturn = '\x0D';
constexpr char kLineFeed = '\x0A';
constexpr char kEndOfFile = '\x1A';

// True for the characters that end a line's text: CR, LF and ^Z.
bool EndsText(char c) {
  static constexpr auto kEnds = [] {
    std::array<bool, 256> ends{};
    ends[static_cast<unsigned char>(kCarriageReturn)] = true;
    ends[static_cast<unsigned char>(kLineFeed)] = true;
    ends[static_cast<unsigned char>(kEndOfFile)] = true;
    return ends;
  }();
  return kEnds[static_cast<unsigned char>(c)];
}

// DOS keeps handles 0 to 4 open for every program; this host has only the three standard ones.
constexpr dos::Handle kLastStandardHandle = dos::kStandardError;

// The one file open for appending at a time (the listing), with its length after the trim.
struct AppendGuard {
  TextFile* file = nullptr;
  std::uint64_t length = 0;
};
AppendGuard g_append_guard;

void Fail(std::uint16_t result) {
  if (result != 0) PendingIoError = result;
}

// Notes a failed DOS call on the file; gives the result on.
std::uint16_t Noted(TextFile& file, FileOperation operation, std::uint16_t result) {
  if (result != 0) LastIoFailure = {operation, file.name, result};
  return result;
}

std::uint16_t ReadBuffer(TextFile& file) {
  const dos::TransferResult read = dos::ReadFile(file.handle, file.buffer.data(), file.buffer_size);
  file.buffer_position = 0;
  file.buffer_end = read.error == dos::kNoError ? static_cast<std::uint16_t>(read.count) : 0;
  return Noted(file, FileOperation::kRead, read.error);
}

std::uint16_t WriteBuffer(TextFile& file, bool short_write_fails) {
  const std::size_t count = file.buffer_position;
  file.buffer_position = 0;
  if (count == 0) return 0;
  const dos::TransferResult written = dos::WriteFile(file.handle, file.buffer.data(), count);
  if (written.error != dos::kNoError) return Noted(file, FileOperation::kWrite, written.error);
  if (written.count < count && short_write_fails) {
    return Noted(file, FileOperation::kWrite, dos::kDiskFull);
  }
  return 0;
}

std::uint16_t DiskWrite(TextFile& file) {
  return WriteBuffer(file, true);
}
std::uint16_t DeviceWrite(TextFile& file) {
  return WriteBuffer(file, false);
}

std::uint16_t CloseHandleRoutine(TextFile& file) {
  if (file.handle <= kLastStandardHandle) return 0;
  return Noted(file, FileOperation::kClose, dos::CloseHandle(file.handle));
}

// A file that ends inside a line (a run killed in the middle of its text, a file edited by
// hand) gets the line end first, so that the new text starts a line of its own: LF after a
// CR that stands alone, CR LF after anything else. The line end goes into the buffer, so it
// belongs to the new text and is dropped with it. The buffer holds the bytes from `start` on.
void StartOnALineOfItsOwn(TextFile& file, std::uint64_t start, std::uint64_t append_at) {
  if (append_at == 0) return;
  char last = 0;
  if (append_at > start) {
    last = file.buffer[append_at - start - 1];
  } else {
    dos::SeekFile(file.handle, static_cast<std::int64_t>(append_at - 1), dos::SeekOrigin::kStart);
    const dos::TransferResult read = dos::ReadFile(file.handle, &last, 1);
    dos::SeekFile(file.handle, 0, dos::SeekOrigin::kEnd);
    if (read.error != dos::kNoError || read.count != 1) return;
  }
  if (last == kLineFeed) return;
  if (last != kCarriageReturn) file.buffer[file.buffer_position++] = kCarriageReturn;
  file.buffer[file.buffer_position++] = kLineFeed;
}

// Cuts the file at the first ^Z of its last 128 bytes. Nothing of it is checked: whatever
// fails, the open goes on and writing starts at the end of the file.
void TrimForAppend(TextFile& file) {
  const dos::SeekResult end = dos::SeekFile(file.handle, 0, dos::SeekOrigin::kEnd);
  const std::uint64_t length = end.position;
  const std::uint64_t start = length >= kTextBufferSize ? length - kTextBufferSize : 0;
  dos::SeekFile(file.handle, static_cast<std::int64_t>(start), dos::SeekOrigin::kStart);
  const dos::TransferResult read = dos::ReadFile(file.handle, file.buffer.data(), kTextBufferSize);
  std::uint64_t append_at = start + read.count;  // the end of the file, where the read stopped
  if (read.error != dos::kNoError || append_at != length) {
    append_at = dos::SeekFile(file.handle, 0, dos::SeekOrigin::kEnd).position;
  } else {
    for (std::size_t i = 0; i < read.count; ++i) {
      if (file.buffer[i] == kEndOfFile) {
        dos::SeekFile(file.handle, -static_cast<std::int64_t>(read.count - i),
                      dos::SeekOrigin::kEnd);
        dos::WriteFile(file.handle, file.buffer.data(), 0);
        append_at = start + i;
        break;
      }
    }
    StartOnALineOfItsOwn(file, start, append_at);
  }
  g_append_guard = {&file, append_at};
}

// Another run appending to the same file, or another program writing it, finishes first; a
// wait is said once, a break ends it, and the end of its limit fails the open. The file held
// must be the one at its name: one that an editor saved as a new file meanwhile is opened
// again.
std::uint16_t HoldForAppend(TextFile& file) {
  constexpr int kReopenings = 100;
  bool said = false;
  for (int reopened = 0;; ++reopened) {
    dos::ErrorCode error = dos::kNoError;
    dos::LockKind held = dos::LockKind::kFlock;
    dos::LockState state = dos::TryLockFile(file.handle, &error, &held);
    if (state == dos::LockState::kHeldByAnother) {
      if (!said && LockWait.waiting != nullptr) {
        LockWait.waiting(file.name, dos::HolderOfLock(file.handle, held));
      }
      said = true;
      bool past_reader = false;
      state = dos::WaitForFileLock(file.handle, &error, &past_reader);
      if (state == dos::LockState::kLocked && past_reader && LockWait.past_reader != nullptr) {
        dos::LockHolder holder = dos::HolderOfLock(file.handle, dos::LockKind::kFlock);
        if (!holder.known) holder = dos::HolderOfLock(file.handle, dos::LockKind::kRecord);
        LockWait.past_reader(file.name, holder);
      }
    }
    if (state == dos::LockState::kBroken) {
      dos::CloseHandle(file.handle);
      if (LockWait.broken_off != nullptr) LockWait.broken_off();
      return dos::kAccessDenied;
    }
    if (state == dos::LockState::kTimedOut) {
      // Who holds it now, unless it was given just now.
      state = dos::TryLockFile(file.handle, &error, &held);
      if (state == dos::LockState::kHeldByAnother) {
        if (LockWait.given_up != nullptr) {
          LockWait.given_up(file.name, dos::HolderOfLock(file.handle, held));
        }
        dos::CloseHandle(file.handle);
        return dos::kLockViolation;
      }
    }
    if (state == dos::LockState::kFailed) {
      dos::CloseHandle(file.handle);
      return error;
    }
    if (dos::NamesHandle(file.name.view(), file.handle) || reopened == kReopenings) return 0;
    dos::CloseHandle(file.handle);
    const dos::OpenResult opened = dos::OpenFile(file.name.view(), dos::OpenAccess::kAppend);
    if (opened.error != dos::kNoError) return opened.error;
    file.handle = opened.handle;
  }
}

void CutBack(const AppendGuard& guard) {
  dos::SeekFile(guard.file->handle, static_cast<std::int64_t>(guard.length),
                dos::SeekOrigin::kStart);
  dos::WriteFile(guard.file->handle, guard.file->buffer.data(), 0);
}

void Open(TextFile& file, FileMode mode) {
  if (file.mode == FileMode::kInput || file.mode == FileMode::kOutput) {
    CloseFile(file);
  } else if (file.mode != FileMode::kClosed) {
    Fail(kFileNotNamed);
    return;
  }
  file.mode = mode;
  file.buffer_position = 0;
  file.buffer_end = 0;
  if (const std::uint16_t result = file.open_routine(file); result != 0) {
    Noted(file, mode == FileMode::kOutput ? FileOperation::kCreate : FileOperation::kOpen, result);
    Fail(result);
    file.mode = FileMode::kClosed;
  }
}

// The next character, the buffer refilled when needed; a physical end or a failed refill
// counts as ^Z.
char PeekChar(TextFile& file) {
  if (file.buffer_position >= file.buffer_end) {
    Fail(file.transfer_routine(file));
    if (file.buffer_end == 0) return kEndOfFile;
  }
  return file.buffer[file.buffer_position];
}

void TakeChar(TextFile& file) {
  ++file.buffer_position;
}

bool ReadyToRead(TextFile& file) {
  if (PendingIoError != 0) return false;
  if (file.mode != FileMode::kInput) {
    PendingIoError = kFileNotOpenForInput;
    return false;
  }
  return true;
}

bool ReadyToWrite(TextFile& file) {
  if (PendingIoError != 0) return false;
  if (file.mode != FileMode::kOutput) {
    PendingIoError = kFileNotOpenForOutput;
    return false;
  }
  return true;
}

void PutChar(TextFile& file, char c) {
  file.buffer[file.buffer_position++] = c;
  if (file.buffer_position == file.buffer_size) Fail(file.transfer_routine(file));
}

void EndWrite(TextFile& file) {
  if (file.flush_routine != nullptr && PendingIoError == 0) Fail(file.flush_routine(file));
}

}  // namespace

std::uint16_t OpenDiskFile(TextFile& file) {
  bool device = false;
  if (file.name.empty()) {
    file.handle = file.mode == FileMode::kInput ? dos::kStandardInput : dos::kStandardOutput;
    device = file.mode != FileMode::kInput && dos::IsCharacterDevice(file.handle);
  } else {
    // A path whose join lost characters names some other file: it is never used.
    if (file.name.cut()) return dos::kPathNotFound;
    dos::OpenResult opened;
    switch (file.mode) {
      case FileMode::kInput:
        opened = dos::OpenFile(file.name.view(), dos::OpenAccess::kRead);
        break;
      case FileMode::kAppending:
        opened = dos::OpenFile(file.name.view(), dos::OpenAccess::kAppend);
        break;
      default:
        opened = dos::CreateFile(file.name.view());
        break;
    }
    if (opened.error != dos::kNoError) return opened.error;
    file.handle = opened.handle;
    device = opened.character_device;
  }
  if (file.mode == FileMode::kInput) {
    file.transfer_routine = ReadBuffer;
    file.flush_routine = nullptr;
  } else {
    if (device) {
      file.transfer_routine = DeviceWrite;
      file.flush_routine = DeviceWrite;
    } else {
      if (file.mode == FileMode::kAppending) {
        if (const std::uint16_t error = HoldForAppend(file); error != 0) return error;
        if (JudgeHeldForAppend != nullptr) JudgeHeldForAppend(file);
        TrimForAppend(file);
      }
      file.transfer_routine = DiskWrite;
      file.flush_routine = nullptr;
    }
    file.mode = FileMode::kOutput;
  }
  file.close_routine = CloseHandleRoutine;
  return 0;
}

void SetFileName(TextFile& file, const TextString& path) {
  file.handle = 0;
  file.mode = FileMode::kClosed;
  file.buffer_size = kTextBufferSize;
  file.buffer_position = 0;
  file.buffer_end = 0;
  file.open_routine = OpenDiskFile;
  file.name = path;
}

void OpenForRead(TextFile& file) {
  Open(file, FileMode::kInput);
}
void OpenForWrite(TextFile& file) {
  Open(file, FileMode::kOutput);
}
void OpenForAppend(TextFile& file) {
  Open(file, FileMode::kAppending);
}

void ReadLine(TextFile& file, TextString& line) {
  line = TextString();
  if (!ReadyToRead(file)) return;
  // The line's characters, taken a run at a time from the buffer, which is refilled exactly
  // when the next character is asked for and none is left.
  while (line.size() < TextString::kCapacity) {
    if (file.buffer_position >= file.buffer_end) {
      Fail(file.transfer_routine(file));
      if (file.buffer_end == 0) break;
    }
    const char* const run = file.buffer.data() + file.buffer_position;
    const std::size_t available = std::min<std::size_t>(file.buffer_end - file.buffer_position,
                                                        TextString::kCapacity - line.size());
    std::size_t length = 0;
    while (length < available && !EndsText(run[length])) ++length;
    line.Append(std::string_view(run, length));
    file.buffer_position = static_cast<std::uint16_t>(file.buffer_position + length);
    if (length < available) break;
  }
  // The line end, and the rest of a line that was too long.
  for (;;) {
    const char c = PeekChar(file);
    if (c == kEndOfFile) return;
    TakeChar(file);
    if (c == kLineFeed) return;
    if (c == kCarriageReturn) {
      if (PeekChar(file) == kLineFeed) TakeChar(file);
      return;
    }
  }
}

bool AtEndOfFile(TextFile& file) {
  if (!ReadyToRead(file)) return false;
  return PeekChar(file) == kEndOfFile;
}

namespace {

// A run at a time: as much as the buffer has room for, then the buffer written when full.
void PutText(TextFile& file, std::string_view text) {
  while (!text.empty()) {
    const std::size_t room = file.buffer_size - file.buffer_position;
    const std::size_t taken = std::min(room, text.size());
    std::memcpy(file.buffer.data() + file.buffer_position, text.data(), taken);
    file.buffer_position = static_cast<std::uint16_t>(file.buffer_position + taken);
    text.remove_prefix(taken);
    if (file.buffer_position == file.buffer_size) Fail(file.transfer_routine(file));
  }
}

}  // namespace

void WriteText(TextFile& file, std::string_view text) {
  if (!ReadyToWrite(file)) return;
  PutText(file, text);
  EndWrite(file);
}

void WriteTextLine(TextFile& file, std::string_view text) {
  if (!ReadyToWrite(file)) return;
  PutText(file, text);
  PutChar(file, kCarriageReturn);
  PutChar(file, kLineFeed);
  EndWrite(file);
}

void WriteWhole(TextFile& file, std::string_view text) {
  if (!ReadyToWrite(file)) return;
  if (file.transfer_routine != DiskWrite) {
    PutText(file, text);
    EndWrite(file);
    return;
  }
  std::string whole(file.buffer.data(), file.buffer_position);
  whole.append(text);
  file.buffer_position = 0;
  const dos::TransferResult written = dos::WriteFile(file.handle, whole.data(), whole.size());
  std::uint16_t error = written.error;
  if (error == dos::kNoError && written.count < whole.size()) error = dos::kDiskFull;
  if (error != dos::kNoError) {
    if (g_append_guard.file == &file) CutBack(g_append_guard);
    Fail(Noted(file, FileOperation::kWrite, error));
  }
}

void WriteLineEnd(TextFile& file) {
  if (!ReadyToWrite(file)) return;
  PutChar(file, kCarriageReturn);
  PutChar(file, kLineFeed);
  EndWrite(file);
}

void CloseFile(TextFile& file) {
  if (file.mode != FileMode::kInput && file.mode != FileMode::kOutput) {
    PendingIoError = kFileNotOpen;
    return;
  }
  const bool guarded = g_append_guard.file == &file;
  if (file.mode == FileMode::kOutput) {
    const std::uint16_t written = file.transfer_routine(file);
    // A guarded file whose last text did not all reach the disk keeps no part of it.
    if (written != 0 && guarded) CutBack(g_append_guard);
    Fail(written);
  }
  Fail(file.close_routine(file));
  file.mode = FileMode::kClosed;
  if (guarded) g_append_guard = {};
}

void DropUnclosedAppends() {
  if (g_append_guard.file != nullptr && g_append_guard.file->mode == FileMode::kOutput) {
    CutBack(g_append_guard);
  }
  g_append_guard = {};
}

}  // namespace rt
