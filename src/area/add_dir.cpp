#include "area/add_dir.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "area/listing_name.h"
#include "area/pack.h"
#include "dos/command_scope.h"
#include "dos/dos_file.h"
#include "dos/dos_vectors.h"
#include "dos/pinned_dir.h"
#include "guard/limits.h"
#include "rt/find.h"
#include "rt/run_end.h"
#include "rt/screen_file.h"
#include "rt/text_file.h"

namespace area {
namespace {

// The entry's extension is the archive's, so that the listing names the file the area gets.
// Joined to the name behind the archive's extension, as one text of 24 characters.
constexpr std::string_view kTwentyBlanks = "                    ";
constexpr std::size_t kNameColumnWidth = 12;
constexpr const char* kFixedField = " [00] ";
constexpr const char* kNoDescription = " \xF0 bez komentara";

// The entry's description when there is none to take.
void AppendNoDescription(std::string& entry) {
  entry += kNoDescription;
  entry += "\r\n";
}

rt::TextString DescriptionPath(const AreaDirs& dirs, const rt::TextString& name) {
  return dirs.source + "\\" + name + "\\FILE_ID.DIZ";
}

// A description is read no further than its first 64 KiB (S18): an upload's FILE_ID.DIZ of any size
// gives an entry of at most that, read in a moment.
using guard::kDescriptionLimit;

// Where the part of a description that its entry takes ends: the whole file when it is no
// longer than the limit, else just behind the last line end or ^Z within the first
// kDescriptionLimit bytes, so that the entry ends with a whole line (0 when none is whole).
// `size` is the size of a plain file as just seen; only a longer one, or no plain file, is
// looked into.
std::uint64_t TakenPartEnd(dos::Handle handle, std::optional<std::uint64_t> size) {
  if (size && *size <= kDescriptionLimit) return *size;
  const dos::SeekResult end = dos::SeekFile(handle, 0, dos::SeekOrigin::kEnd);
  std::uint64_t taken = kDescriptionLimit;
  if (end.error == dos::kNoError && end.position <= kDescriptionLimit) {
    taken = end.position;
  } else if (end.error == dos::kNoError) {
    std::array<char, rt::kTextBufferSize> block{};
    taken = 0;
    for (std::uint64_t block_end = kDescriptionLimit; block_end > 0 && taken == 0;) {
      const std::uint64_t block_start = block_end > block.size() ? block_end - block.size() : 0;
      dos::SeekFile(handle, static_cast<std::int64_t>(block_start), dos::SeekOrigin::kStart);
      const dos::TransferResult read = dos::ReadFile(handle, block.data(), block_end - block_start);
      // A tail that cannot be read here fails again when the lines are read.
      if (read.error != dos::kNoError || read.count != block_end - block_start) {
        taken = kDescriptionLimit;
        break;
      }
      for (std::size_t i = read.count; i-- > 0;) {
        if (block[i] == '\x0D' || block[i] == '\x0A' || block[i] == '\x1A') {
          taken = block_start + i + 1;
          break;
        }
      }
      block_end = block_start;
    }
  }
  dos::SeekFile(handle, 0, dos::SeekOrigin::kStart);
  return taken;
}

// The description being imported: where its taken part ends, how much of it the blocks read
// so far hold, and the routine that reads its blocks, which ReadTakenPart stops at that end.
std::uint64_t g_taken_end = 0;
std::uint64_t g_taken_read = 0;
rt::FileRoutine g_read_block = nullptr;

std::uint16_t ReadTakenPart(rt::TextFile& file) {
  const std::uint64_t left = g_taken_read < g_taken_end ? g_taken_end - g_taken_read : 0;
  if (left == 0) {
    // The end of the taken part is the end of the file for the lines.
    file.buffer_position = 0;
    file.buffer_end = 0;
    return 0;
  }
  file.buffer_size = static_cast<std::uint16_t>(std::min<std::uint64_t>(rt::kTextBufferSize, left));
  const std::uint16_t error = g_read_block(file);
  g_taken_read += file.buffer_end;
  return error;
}

// Reads the open description to its end, each line appended to the entry as "+" and the line
// with CR LF; the DOS error of a line that could not be read, or 0. A break stops it after a
// line (`broken_off`).
std::uint16_t AppendDescriptionLines(rt::TextFile& description, std::string& entry,
                                     bool& broken_off) {
  rt::TextString line;
  bool at_end = false;
  std::uint16_t error = 0;
  do {
    rt::ReadLine(description, line);
    error = rt::TakeIoError();
    if (error != 0) break;
    // The join is cut at 255 characters, as every join of text strings.
    entry += (rt::TextString("+") + line).view();
    entry += "\r\n";
    at_end = rt::AtEndOfFile(description);
    error = rt::TakeIoError();
    if (error != 0) break;
    // A break is not kept waiting for the rest of a description.
    broken_off = dos::BreakPending();
  } while (!at_end && !broken_off);
  return error;
}

// The description lines, each "+" and the line with CR LF, appended to the entry being made.
// What cannot be opened or read fails this subdirectory, never the run.
EntryMade ImportDescription(const AreaDirs& dirs, const rt::TextString& name, std::string& entry) {
  rt::TextFile description;
  rt::SetFileName(description, DescriptionPath(dirs, name));
  rt::OpenForRead(description);
  if (const std::uint16_t error = rt::TakeIoError(); error != 0) {
    // Made a system entry since it was found (a link to a device, swapped in): there is no
    // description to take, and what the subdirectory leaves out names it.
    if (!rt::PlainFileExists(DescriptionPath(dirs, name))) {
      rt::WriteScreenLine("no diz");
      AppendNoDescription(entry);
      return {};
    }
    rt::WriteScreenLine("DiZ cannot be read");
    return {{}, false, error};
  }
  // A FILE_ID.DIZ that is the listing (a link to it) would be read while it grows (S20).
  if (dos::NamesHandle(ListingIn(dirs.area).view(), description.handle)) {
    rt::CloseFile(description);
    rt::TakeIoError();
    rt::WriteScreenLine("no diz: FILE_ID.DIZ is the listing itself");
    AppendNoDescription(entry);
    return {};
  }
  std::optional<std::uint64_t> size;
  if (const dos::HandleIdentity seen = dos::IdentityOf(description.handle);
      seen.known && seen.plain) {
    size = seen.size;
  }
  g_taken_end = TakenPartEnd(description.handle, size);
  g_taken_read = 0;
  g_read_block = description.transfer_routine;
  description.transfer_routine = ReadTakenPart;

  bool broken_off = false;
  std::uint16_t error = AppendDescriptionLines(description, entry, broken_off);
  rt::CloseFile(description);
  if (const std::uint16_t closed = rt::TakeIoError(); error == 0) error = closed;
  if (error != 0) {
    rt::WriteScreenLine("DiZ cannot be read");
    return {{}, false, error};
  }
  // The screen write honours the break; the entry made is then dropped with the run.
  rt::WriteScreenLine(broken_off ? "DiZ broken off" : "DiZ found..");
  return {};
}

// The archive put into the area whose entry is not written yet; a stop meanwhile removes it.
rt::TextString g_unlisted_archive;
std::uint64_t g_unlisted_device = 0;
std::uint64_t g_unlisted_inode = 0;

void RemoveUnlistedArchive() {
  dos::DeleteOwnFile(g_unlisted_archive.view(), g_unlisted_device, g_unlisted_inode);
}

// Appends the entry to the listing in one write, at the listing's end as it is now, into the
// FILES.BBS at its path now; a listing that cannot take it stops the run, and an archive that
// this run made then goes again, so that no archive stands in the area without its entry. An
// archive that was there before (already packed) stays.
void WriteEntry(const AreaDirs& dirs, const rt::TextString& archive, const PackResult& packed,
                std::string_view entry) {
  if (!packed.already_packed) {
    g_unlisted_archive = archive;
    g_unlisted_device = packed.archive_device;
    g_unlisted_inode = packed.archive_inode;
    rt::UndoAtEnd = RemoveUnlistedArchive;
  }
  rt::TextFile listing;
  rt::SetFileName(listing, ListingIn(dirs.area));
  rt::OpenForAppend(listing);
  rt::CheckIo();
  rt::WriteWhole(listing, entry);
  rt::CheckIo();
  // The entry is whole in the listing once written.
  rt::UndoAtEnd = nullptr;
  rt::CloseFile(listing);
  rt::CheckIo();
}

}  // namespace

rt::TextString NameColumn(const rt::TextString& name) {
  const rt::TextString archive = ArchiveName(name);
  if (archive.size() > kNameColumnWidth) return archive;
  return (name + kArchiveExtension + kTwentyBlanks).Left(20).Left(kNameColumnWidth);
}

EntryMade MakeEntry(const AreaDirs& dirs, const rt::TextString& name) {
  EntryMade made;
  made.text = NameColumn(name).str() + kFixedField;
  if (rt::PlainFileExists(DescriptionPath(dirs, name))) {
    const EntryMade description = ImportDescription(dirs, name, made.text);
    made.read = description.read;
    made.error = description.error;
  } else {
    rt::WriteScreenLine("no diz");
    AppendNoDescription(made.text);
  }
  return made;
}

PreparedDir PrepareDir(AreaDirs& dirs, const rt::TextString& name, const dos::DirectoryKey& key,
                       bool listed) {
  rt::WriteScreen((rt::TextString("Add dir to area ") + name + " ").view());
  const dos::SubdirectoryScope steps;

  PackResult packed;
  // From here on the subdirectory is read only through the directory the scan found.
  const dos::PinResult pinned =
      dos::PinDirectory((dirs.source + "\\" + name).view(), key.device, key.inode);
  EntryMade entry;
  if (pinned.outcome != dos::PinOutcome::kPinned) {
    rt::WriteScreenLine("");
    packed.reason =
        pinned.outcome == dos::PinOutcome::kChanged ? Reason::kChanged : Reason::kCannotRead;
    packed.error = pinned.error;
  } else {
    entry = MakeEntry(dirs, name);
    rt::ClearScreen();
    if (entry.read) {
      packed = RunPackCommands(dirs, name, listed);
    } else {
      packed.reason = Reason::kDescriptionCannotBeRead;
      packed.error = entry.error;
    }
  }
  return {std::move(entry), std::move(packed)};
}

PackResult FinishDir(AreaDirs& dirs, const rt::TextString& name, const std::string& host_name,
                     const PreparedDir& prepared, bool listed) {
  const dos::SubdirectoryScope steps;
  const std::string shown = NameWithHost(name.view(), host_name);
  PackResult packed = prepared.packed;
  const EntryMade& entry = prepared.entry;
  dos::UnpinDirectory();
  rt::ClearScreen();

  // The host's limit of open files is no fault of the subdirectory's, and every one after it
  // would meet it too: the run stops with it, in its words.
  if (packed.error == dos::kTooManyOpenFiles || packed.arj_start_error == dos::kTooManyOpenFiles) {
    rt::StopWithLine("Adding " + shown + " failed: " + ReasonText(packed), dos::kTooManyOpenFiles,
                     rt::LocationOf(rt::CheckSite::Here()));
  }
  if (packed.already_packed && listed) {
    rt::WriteScreenLine("Adding " + shown + " already packed in " + packed.archive);
  } else if (packed.already_packed) {
    // Its entry was taken out by hand: the archive is there and is this upload's.
    packed.listed_again = true;
    if (!dirs.dry_run) WriteEntry(dirs, dirs.area + "\\" + ArchiveName(name), packed, entry.text);
    rt::WriteScreenLine("Adding " + shown + " already packed in " + packed.archive +
                        "; not listed in FILES.BBS, " +
                        (dirs.dry_run ? "would be listed again" : "listed again"));
  } else if (packed.packed() && dirs.dry_run) {
    rt::WriteScreenLine("Adding " + shown + " would pack " + std::to_string(packed.file_count) +
                        (packed.file_count == 1 ? " file" : " files") + " into " +
                        ArchiveName(name).str());
  } else if (packed.packed()) {
    WriteEntry(dirs, dirs.area + "\\" + ArchiveName(name), packed, entry.text);
    rt::WriteScreenLine("Adding " + name.str() + " ok!");
  } else {
    rt::WriteScreenLine("Adding " + shown + (dirs.dry_run ? " would fail: " : " failed: ") +
                        ReasonText(packed));
  }
  if (const std::string line = LeftOutLine(shown, packed.left_out); !line.empty()) {
    rt::WriteScreenLine(line);
  }
  return packed;
}

PackResult AddDirToArea(AreaDirs& dirs, const rt::TextString& name, const std::string& host_name,
                        const dos::DirectoryKey& key, bool listed) {
  const dos::SubdirectoryScope steps;
  return FinishDir(dirs, name, host_name, PrepareDir(dirs, name, key, listed), listed);
}

}  // namespace area
