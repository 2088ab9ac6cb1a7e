// DOS text files: the TextFile record and its routines.
//
// A TextFile is named with SetFileName, opened for reading, writing or appending, read line by
// line or written, and closed. No routine returns an error: a failure leaves its error number
// in PendingIoError, and the caller runs CheckIo (run_end.h) right after every operation but
// SetFileName, which turns it into the failure stop. Text passes through the record's own
// 128-byte buffer: a disk file is written in whole 128-byte blocks and at CloseFile, never at
// a line end; a character device and the screen are written at the end of every call.
//
// Lines end at CR LF, a lone CR or a lone LF (files written on Linux end their lines in LF);
// a ^Z ends the file's data for good; a line holds at most 255 characters, the rest of a
// longer line is skipped through its line end. Lines are written with CR LF.
//
// The empty name stands for standard input (reading) or standard output (writing).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "dos/dos_file.h"
#include "rt/text_string.h"

namespace rt {

enum class FileMode { kUnnamed, kClosed, kInput, kOutput, kAppending };

struct TextFile;

// A routine of a TextFile: gives 0 or the error number of its failure.
using FileRoutine = std::uint16_t (*)(TextFile& file);

inline constexpr std::uint16_t kTextBufferSize = 128;

struct TextFile {
  dos::Handle handle = 0;
  FileMode mode = FileMode::kUnnamed;
  std::uint16_t buffer_size = kTextBufferSize;
  std::uint16_t buffer_position = 0;
  std::uint16_t buffer_end = 0;
  FileRoutine open_routine = nullptr;
  FileRoutine transfer_routine = nullptr;
  FileRoutine flush_routine = nullptr;
  FileRoutine close_routine = nullptr;
  TextString name;
  std::array<char, kTextBufferSize> buffer{};
};

// Error numbers of operations in the wrong state.
inline constexpr std::uint16_t kFileNotNamed = 102;
inline constexpr std::uint16_t kFileNotOpen = 103;
inline constexpr std::uint16_t kFileNotOpenForInput = 104;
inline constexpr std::uint16_t kFileNotOpenForOutput = 105;

// 0, or the error number of the text-file operation that failed. Set only by failures; nothing
// resets it.
extern std::uint16_t PendingIoError;

// Gives PendingIoError and clears it, for a failure that ends a piece of work instead of the
// run.
std::uint16_t TakeIoError();

// Which operation on which file met the last failure of a DOS call, so that the failure stop
// can say it in words.
enum class FileOperation { kOpen, kCreate, kRead, kWrite, kClose };

struct IoFailure {
  FileOperation operation = FileOperation::kOpen;
  TextString name;
  std::uint16_t error = 0;  // 0 while nothing failed
};

extern IoFailure LastIoFailure;

extern TextFile StandardInput;
extern TextFile StandardOutput;

void SetFileName(TextFile& file, const TextString& path);
void OpenForRead(TextFile& file);
// Creates the file, or empties it when it exists.
void OpenForWrite(TextFile& file);
// Opens an existing file for writing at its end, after cutting it at the first ^Z of its last
// 128 bytes. When the file then ends inside a line, the new text begins with the line end.
// The file is held for this run alone (another holder is waited for, saying so through
// LockWaitNotice) and is the one at its name once held; every write goes to its end as it is
// at that moment.
void OpenForAppend(TextFile& file);

// What a wait for a lock that another program holds says, how a break ends it, and what the
// end of the wait's limit says (the open then fails with a lock violation): set by the
// start-up (the screen), called by OpenForAppend.
struct LockWaitNotice {
  void (*waiting)(const TextString& name, const dos::LockHolder& holder) = nullptr;
  void (*broken_off)() = nullptr;  // does not return
  void (*given_up)(const TextString& name, const dos::LockHolder& holder) = nullptr;
  // The file was taken past a reader's lock (dos_file.h), after its while.
  void (*past_reader)(const TextString& name, const dos::LockHolder& holder) = nullptr;
};
extern LockWaitNotice LockWait;

// What a file held for appending must be, judged before anything of it is read or changed: set
// by the run (the listing's rule), called by OpenForAppend once the file is locked and is the
// one at its name. A file it refuses ends the run there, in words; it then does not return.
extern void (*JudgeHeldForAppend)(const TextFile& file);

void ReadLine(TextFile& file, TextString& line);
bool AtEndOfFile(TextFile& file);
void WriteText(TextFile& file, std::string_view text);
inline void WriteText(TextFile& file, const TextString& text) {
  WriteText(file, text.view());
}
inline void WriteText(TextFile& file, const char* text) {
  WriteText(file, std::string_view(text));
}
void WriteLineEnd(TextFile& file);
// The text, after whatever the buffer holds, in one write of the whole: a disk file gets it at
// once or, when it does not all fit (a full disk), none of it.
void WriteWhole(TextFile& file, std::string_view text);
// The text and a line end, as one write statement: a device gets them at once.
void WriteTextLine(TextFile& file, std::string_view text);
void CloseFile(TextFile& file);

// The routines for disk files and devices; the screen supplies its own (startup.cpp).
std::uint16_t OpenDiskFile(TextFile& file);

// A file opened for appending is guarded until it is closed: should the run stop meanwhile,
// DropUnclosedAppends cuts each guarded file back to the length it had right after its opening,
// so that text written by an unfinished piece of work never stays behind in it.
void DropUnclosedAppends();

}  // namespace rt
