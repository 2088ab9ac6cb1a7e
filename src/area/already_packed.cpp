/*
 * Decides whether the plain files of a directory are exactly the files an ARJ archive holds.
 * CompareWithArchive lists the directory, reads the archive's contents and hands both to
 * CompareFiles, which gets file checksums through a callback. The checks run from cheap to dear:
 * names and sizes first, and file data is read only once all of those agree. The first difference
 * found ends the comparison and is returned with the file it concerns; a default-constructed
 * result means none was found.
 */
#include "area/already_packed.h"

#include <zlib.h>

#include <algorithm>
#include <unordered_map>

#include "dos/dos_file.h"
#include "dos/dos_find.h"
#include "dos/dos_names.h"

namespace area {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;

ArchiveComparison OtherFiles(ArchiveComparison::Difference difference, UploadFile file) {
  ArchiveComparison comparison;
  comparison.verdict = ArchiveComparison::Verdict::kOtherFiles;
  comparison.difference = difference;
  comparison.file = std::move(file);
  return comparison;
}

// The upper-cased name takes the DOS name's place, so that an archived file can be reported in the
// same form as an uploaded one.
UploadFile Stored(const ArchivedFile& archived) {
  return {dos::UpperAscii(archived.name), archived.name, archived.size};
}

// The plain files that COPY *.* copies: a search without the hidden, system and directory
// bits admits nothing else.
struct UploadFiles {
  dos::ErrorCode error = dos::kNoError;
  std::vector<UploadFile> files;
};

UploadFiles PlainFilesOf(std::string_view dos_dir) {
  UploadFiles upload;
  dos::Search search;
  dos::FoundEntry found;
  dos::ErrorCode error = dos::FindFirst(std::string(dos_dir) + "\\*.*", 0, search, found);
  for (; error == dos::kNoError; error = dos::FindNext(search, found)) {
    upload.files.push_back({found.name, found.host_name, found.host_size});
  }
  // The loop ends only on an error code; these two are the normal ends (nothing matched, or the
  // list is through). Any other means the list may be incomplete and must not be compared.
  if (error != dos::kFileNotFound && error != dos::kNoMoreFiles) upload.error = error;
  return upload;
}

// Gives a CRC only when exactly `size` bytes were read. A file that is shorter or longer gives
// neither CRC nor error, which the caller takes as a difference.
FileCrc CrcOfFile(std::string_view dos_dir, const UploadFile& file, std::uint64_t size) {
  const dos::OpenResult opened =
      dos::OpenFile(std::string(dos_dir) + "\\" + file.dos_name, dos::OpenAccess::kRead);
  if (opened.error != dos::kNoError) return {opened.error, std::nullopt};
  // Shared by all calls, so two must not run at the same time.
  static std::vector<unsigned char> block(kBlockSize);
  uLong crc = crc32(0L, Z_NULL, 0);
  std::uint64_t seen = 0;
  FileCrc result;
  // One byte more than the archive lists tells a file that has grown.
  for (;;) {
    // For a size of 100000 the requests are 65536, then 34465; an unchanged file gives 34464, and
    // a last request for 1 byte meets its end. The subtraction cannot wrap, as the loop ends once
    // `seen` passes `size`.
    const std::uint64_t wanted = std::min<std::uint64_t>(block.size(), size + 1 - seen);
    const dos::TransferResult read =
        dos::ReadFile(opened.handle, block.data(), static_cast<std::size_t>(wanted));
    if (read.error != dos::kNoError) {
      result.error = read.error;
      break;
    }
    if (read.count == 0) {
      if (seen == size) result.crc = static_cast<std::uint32_t>(crc);
      break;
    }
    seen += read.count;
    if (seen > size) break;
    crc = crc32(crc, block.data(), static_cast<uInt>(read.count));
  }
  dos::CloseHandle(opened.handle);
  return result;
}

}  // namespace

ArchiveComparison CompareFiles(const std::vector<UploadFile>& upload,
                               const ArchiveContents& archive, const FileCrcFn& crc_of) {
  using Difference = ArchiveComparison::Difference;
  if (!archive.whole) {
    // Read no further than one file more than the upload has: it holds another.
    if (archive.files.size() > upload.size()) {
      return OtherFiles(Difference::kNotInUpload, Stored(archive.files.back()));
    }
    ArchiveComparison comparison;
    comparison.verdict = ArchiveComparison::Verdict::kNotAnArchive;
    return comparison;
  }
  std::unordered_map<std::string, const ArchivedFile*> stored;
  for (const ArchivedFile& archived : archive.files) {
    // Two archived names that differ only in case, such as a.txt and A.TXT, collide here.
    if (!stored.emplace(dos::UpperAscii(archived.name), &archived).second) {
      return OtherFiles(Difference::kNotInUpload, Stored(archived));
    }
  }
  for (const UploadFile& file : upload) {
    // The keys are upper case, so `dos_name` must be too.
    const auto found = stored.find(file.dos_name);
    if (found == stored.end()) return OtherFiles(Difference::kNotInArchive, file);
    if (found->second->size != file.size) return OtherFiles(Difference::kDiffers, file);
  }
  // Every uploaded name was found above, so a differing count means the archive holds more.
  if (stored.size() != upload.size()) {
    for (const ArchivedFile& archived : archive.files) {
      const std::string name = dos::UpperAscii(archived.name);
      if (std::none_of(upload.begin(), upload.end(),
                       [&](const UploadFile& file) { return file.dos_name == name; })) {
        return OtherFiles(Difference::kNotInUpload, Stored(archived));
      }
    }
  }
  for (const UploadFile& file : upload) {
    // `at` cannot throw: the first loop found each name.
    const ArchivedFile& archived = *stored.at(file.dos_name);
    const FileCrc crc = crc_of(file, archived.size);
    if (crc.error != dos::kNoError) {
      ArchiveComparison comparison;
      comparison.verdict = ArchiveComparison::Verdict::kUnreadable;
      comparison.file = file;
      comparison.error = crc.error;
      return comparison;
    }
    if (crc.crc != archived.crc) return OtherFiles(Difference::kDiffers, file);
  }
  return {};
}

ArchiveComparison CompareWithArchive(std::string_view dos_dir, std::string_view archive_dos_path) {
  const UploadFiles upload = PlainFilesOf(dos_dir);
  if (upload.error != dos::kNoError) {
    ArchiveComparison comparison;
    comparison.verdict = ArchiveComparison::Verdict::kUnreadable;
    comparison.error = upload.error;
    return comparison;
  }
  // With 3 uploaded files the limit is 4: a fourth entry already proves a difference, however long
  // the archive is.
  const ArchiveContents archive = ReadArjFile(archive_dos_path, upload.files.size() + 1);
  return CompareFiles(upload.files, archive, [&](const UploadFile& file, std::uint64_t size) {
    return CrcOfFile(dos_dir, file, size);
  });
}

}  // namespace area
