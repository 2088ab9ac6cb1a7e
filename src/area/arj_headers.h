// The files an ARJ archive lists, read from its headers without unpacking anything.
//
// An ARJ archive is a main header, then one local header before each file's packed bytes, and
// an end marker (a header id with a size of 0). Each header is the id 60h EAh, a 16-bit size of
// at most 2600, the basic header (fixed fields, the name and a comment, each ending in a NUL),
// the CRC-32 of the basic header, then extended headers (a size, the bytes, their CRC-32) up to
// one of size 0. Every number is low byte first. The archive is hostile input: every length is
// bounded, every header CRC is checked, and anything that is not a whole archive of plain files
// made as the archiver makes one (a damaged or truncated archive, a split or garbled file, a
// directory, a volume label, more files than the caller can use) reads as not `whole`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace area {

struct ArchivedFile {
  std::string name;  // as the archive stores it
  std::uint32_t size = 0;
  std::uint32_t crc = 0;  // the CRC-32 of its bytes
};

struct ArchiveContents {
  bool whole = false;
  std::vector<ArchivedFile> files;  // in the archive's order
};

// The bytes of an archive, from its first one on.
class ArchiveBytes {
 public:
  virtual ~ArchiveBytes() = default;
  // Exactly `size` bytes into `into`, or false.
  virtual bool Read(void* into, std::size_t size) = 0;
  // Steps over `size` bytes; a step past the end shows as the next Read failing.
  virtual bool Skip(std::uint64_t size) = 0;
};

// Reads the headers; an archive of more than `most_files` files is not read further.
ArchiveContents ReadArjHeaders(ArchiveBytes& in, std::size_t most_files);

// The same over an archive in memory.
ArchiveContents ArjHeadersIn(std::string_view archive, std::size_t most_files);

// The same over the file that `dos_path` names; one that cannot be opened or read is no
// whole archive.
ArchiveContents ReadArjFile(std::string_view dos_path, std::size_t most_files);

}  // namespace area
