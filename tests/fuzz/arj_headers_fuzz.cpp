// Bytes as an archive found in the area, through the header reader. Whatever the bytes, the
// reader ends, reads nothing outside them and lists no more files than asked, each by a name
// without a NUL.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "area/arj_headers.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kMostFiles = 8;
  const area::ArchiveContents contents =
      area::ArjHeadersIn(std::string_view(reinterpret_cast<const char*>(data), size), kMostFiles);
  if (contents.files.size() > kMostFiles) std::abort();
  for (const area::ArchivedFile& file : contents.files) {
    if (file.name.find('\0') != std::string_view::npos) std::abort();
  }
  return 0;
}
