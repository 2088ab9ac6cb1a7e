#include "area/add_dir.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "area/pack.h"
#include "dos/copy_leftovers.h"
#include "dos/dos_vectors.h"
#include "dos/same_file.h"
#include "rt/find.h"
#include "rt/run_end.h"
#include "rt/startup.h"
#include "rt/text_file.h"

namespace area {
namespace {

// The entry's extension is the archive's, so that the listing names the file the area gets.
constexpr const char* kEntryExtension = ".ARJ                    ";
constexpr const char* kArchiveExtension = ".ARJ";
constexpr std::size_t kNameColumnWidth = 12;
constexpr const char* kFixedField = " [00] ";
constexpr const char* kNoDescription = " \xF0 bez komentara";

// Whether this run has held the listing yet.
bool g_listing_held = false;

rt::TextString DescriptionPath(const AreaDirs& dirs, const rt::TextString& name) {
  return dirs.source + "\\" + name + "\\FILE_ID.DIZ";
}

// A description is read no further than its first 64 KiB: an upload's FILE_ID.DIZ of any size
// gives an entry of at most that, read in a moment.
constexpr std::uint64_t kDescriptionLimit = 64 * 1024;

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

void WriteNoDescription(rt::TextFile& listing) {
  rt::WriteText(listing, kNoDescription);
  rt::WriteLineEnd(listing);
  rt::CheckIo();
}

void ImportDescription(const AreaDirs& dirs, const rt::TextString& name, rt::TextFile& listing) {
  rt::TextFile description;
  rt::SetFileName(description, DescriptionPath(dirs, name));
  rt::OpenForRead(description);
  rt::CheckIo();
  // A FILE_ID.DIZ that is the listing (a link to it) would be read while it grows.
  std::optional<std::uint64_t> size;
  if (dos::SameFile(description.handle, listing.handle, &size)) {
    rt::CloseFile(description);
    rt::CheckIo();
    rt::WriteScreenLine("no diz: FILE_ID.DIZ is the listing itself");
    WriteNoDescription(listing);
    return;
  }
  g_taken_end = TakenPartEnd(description.handle, size);
  g_taken_read = 0;
  g_read_block = description.transfer_routine;
  description.transfer_routine = ReadTakenPart;

  rt::TextString line;
  bool at_end = false;
  bool broken_off = false;
  do {
    rt::ReadLine(description, line);
    rt::CheckIo();
    rt::WriteText(listing, rt::TextString("+") + line);
    rt::WriteLineEnd(listing);
    rt::CheckIo();
    at_end = rt::AtEndOfFile(description);
    rt::CheckIo();
    // A break is not kept waiting for the rest of a description.
    broken_off = dos::BreakPending();
  } while (!at_end && !broken_off);
  rt::CloseFile(description);
  rt::CheckIo();
  // The screen write honours the break; the entry begun is then dropped with the run.
  rt::WriteScreenLine(broken_off ? "DiZ broken off" : "DiZ found..");
}

}  // namespace

rt::TextString NameColumn(const rt::TextString& name) {
  const rt::TextString archive = name + kArchiveExtension;
  if (archive.size() > kNameColumnWidth) return archive;
  return (name + kEntryExtension).Left(20).Left(kNameColumnWidth);
}

PackResult AddDirToArea(AreaDirs& dirs, const rt::TextString& name) {
  rt::WriteScreen((rt::TextString("Add dir to area ") + name + " ").view());

  rt::TextFile listing;
  rt::SetFileName(listing, dirs.area + "\\FILES.BBS");
  rt::OpenForAppend(listing);
  rt::CheckIo();
  // Every run copies its archives into the area only while it holds the listing, so what a
  // copy left there now was left by a run that was killed.
  if (!g_listing_held) {
    dos::RemoveCopyLeftovers(dirs.area.view());
    g_listing_held = true;
  }

  rt::WriteText(listing, NameColumn(name) + kFixedField);
  rt::CheckIo();

  if (rt::PlainFileExists(DescriptionPath(dirs, name))) {
    ImportDescription(dirs, name, listing);
  } else {
    rt::WriteScreenLine("no diz");
    WriteNoDescription(listing);
  }
  rt::ClearScreen();

  const PackResult packed = RunPackCommands(dirs, name);

  rt::CloseFile(listing);
  rt::CheckIo();
  rt::ClearScreen();

  if (packed.packed) {
    rt::WriteScreenLine("Adding " + name.str() + " ok!");
  } else {
    rt::WriteScreenLine("Adding " + name.str() + " failed: " + ReasonText(packed));
  }
  return packed;
}

}  // namespace area
