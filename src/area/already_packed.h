// Whether the archive of a subdirectory's name that is in the area already holds exactly its
// files.
//
// An upload packed on an earlier run is found again on every later one over the same source.
// Its archive holds exactly its files when the archive's headers (arj_headers.h) list the
// files that the packing commands would copy now, and nothing else: the subdirectory's plain
// files directly in it (not hidden, no system entry, no link that is not followed), each under
// its DOS name (letters without regard to case) with the same size and CRC-32 of its bytes. The
// sizes are compared first; an upload's files are read only when every name and size agrees,
// each no further than the size the archive lists and one byte more. Nothing is unpacked.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "area/arj_headers.h"
#include "dos/dos_error.h"

namespace area {

// One file that the commands would copy.
struct UploadFile {
  std::string dos_name;
  std::string host_name;
  std::uint64_t size = 0;
};

struct ArchiveComparison {
  enum class Verdict {
    kSame,          // the archive holds exactly the upload's files
    kOtherFiles,    // it holds other files; `file` and `difference` name the first found
    kNotAnArchive,  // it cannot be read as a whole ARJ archive (`error`: why it cannot be opened)
    kUnreadable,    // `file` of the upload cannot be read (`error`)
  };
  enum class Difference { kNotInArchive, kNotInUpload, kDiffers };
  Verdict verdict = Verdict::kSame;
  Difference difference = Difference::kDiffers;
  UploadFile file;  // for kNotInUpload, the name as the archive stores it
  dos::ErrorCode error = dos::kNoError;
};

// The CRC-32 of a file's bytes when there are exactly `size` of them; none when there are more
// or fewer. An error when the file cannot be read.
struct FileCrc {
  dos::ErrorCode error = dos::kNoError;
  std::optional<std::uint32_t> crc;
};
using FileCrcFn = std::function<FileCrc(const UploadFile& file, std::uint64_t size)>;

// The comparison of an upload's files with an archive's headers, reading bytes only through
// `crc_of`.
ArchiveComparison CompareFiles(const std::vector<UploadFile>& upload,
                               const ArchiveContents& archive, const FileCrcFn& crc_of);

// The same for the subdirectory that `dos_dir` names and the archive `archive_dos_path`.
ArchiveComparison CompareWithArchive(std::string_view dos_dir, std::string_view archive_dos_path);

}  // namespace area
