#include "area/arj_headers.h"

#include <zlib.h>

#include <array>
#include <cstring>
#include <optional>

#include "dos/dos_file.h"

namespace area {
namespace {

constexpr unsigned char kHeaderId[2] = {0x60, 0xEA};
constexpr std::size_t kLargestBasicHeader = 2600;
// The fixed fields that every basic header begins with, up to its host data.
constexpr std::size_t kFixedFields = 30;
// Extended headers that one header may carry; the archiver writes none or a few.
constexpr std::size_t kMostExtendedHeaders = 16;

// The fields of a basic header, as offsets into it.
constexpr std::size_t kFirstHeaderSize = 0;
constexpr std::size_t kFlags = 4;
constexpr std::size_t kFileType = 6;
constexpr std::size_t kPackedSize = 12;
constexpr std::size_t kOriginalSize = 16;
constexpr std::size_t kOriginalCrc = 20;

constexpr std::uint8_t kGarbled = 0x01;
constexpr std::uint8_t kVolume = 0x04;   // continued in the next volume
constexpr std::uint8_t kExtFile = 0x08;  // begun in the previous one
constexpr std::uint8_t kBinaryFile = 0;
constexpr std::uint8_t kMainHeaderType = 2;

std::uint32_t Word16(const unsigned char* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8;
}

std::uint32_t Word32(const unsigned char* at) {
  return Word16(at) | Word16(at + 2) << 16;
}

std::uint32_t Crc32(const unsigned char* bytes, std::size_t size) {
  return static_cast<std::uint32_t>(crc32(crc32(0L, Z_NULL, 0), bytes, static_cast<uInt>(size)));
}

// One basic header, its CRC checked; its size is 0 for the end marker.
struct BasicHeader {
  std::array<unsigned char, kLargestBasicHeader> bytes{};
  std::size_t size = 0;
};

bool ReadCheckedBlock(ArchiveBytes& in, unsigned char* into, std::size_t size) {
  unsigned char crc[4];
  return in.Read(into, size) && in.Read(crc, sizeof crc) && Crc32(into, size) == Word32(crc);
}

// The extended headers after a basic header, each checked and passed over.
bool SkipExtendedHeaders(ArchiveBytes& in) {
  std::array<unsigned char, kLargestBasicHeader> extended{};
  for (std::size_t count = 0; count <= kMostExtendedHeaders; ++count) {
    unsigned char size_field[2];
    if (!in.Read(size_field, sizeof size_field)) return false;
    const std::size_t size = Word16(size_field);
    if (size == 0) return true;
    if (size > extended.size() || !ReadCheckedBlock(in, extended.data(), size)) return false;
  }
  return false;
}

bool ReadHeader(ArchiveBytes& in, BasicHeader& header) {
  unsigned char start[4];
  if (!in.Read(start, sizeof start) || start[0] != kHeaderId[0] || start[1] != kHeaderId[1]) {
    return false;
  }
  header.size = Word16(start + 2);
  if (header.size == 0) return true;
  if (header.size < kFixedFields || header.size > kLargestBasicHeader) return false;
  if (!ReadCheckedBlock(in, header.bytes.data(), header.size)) return false;
  const std::size_t first_size = header.bytes[kFirstHeaderSize];
  return first_size >= kFixedFields && first_size < header.size && SkipExtendedHeaders(in);
}

// The name, and the comment behind it, each ending in a NUL within the header.
std::optional<std::string> NameOf(const BasicHeader& header) {
  const auto* begin = header.bytes.data() + header.bytes[kFirstHeaderSize];
  const auto* end = header.bytes.data() + header.size;
  const auto* name_end = static_cast<const unsigned char*>(std::memchr(begin, 0, end - begin));
  if (name_end == nullptr || std::memchr(name_end + 1, 0, end - name_end - 1) == nullptr) {
    return std::nullopt;
  }
  return std::string(reinterpret_cast<const char*>(begin), name_end - begin);
}

class BytesInMemory final : public ArchiveBytes {
 public:
  explicit BytesInMemory(std::string_view bytes) : bytes_(bytes) {}
  bool Read(void* into, std::size_t size) override {
    if (size > bytes_.size() - at_) return false;
    std::memcpy(into, bytes_.data() + at_, size);
    at_ += size;
    return true;
  }
  bool Skip(std::uint64_t size) override {
    if (size > bytes_.size() - at_) return false;
    at_ += static_cast<std::size_t>(size);
    return true;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
};

class BytesOfFile final : public ArchiveBytes {
 public:
  explicit BytesOfFile(dos::Handle handle) : handle_(handle) {}
  bool Read(void* into, std::size_t size) override {
    const dos::TransferResult read = dos::ReadFile(handle_, into, size);
    return read.error == dos::kNoError && read.count == size;
  }
  bool Skip(std::uint64_t size) override {
    return dos::SeekFile(handle_, static_cast<std::int64_t>(size), dos::SeekOrigin::kCurrent)
               .error == dos::kNoError;
  }

 private:
  dos::Handle handle_;
};

}  // namespace

ArchiveContents ReadArjHeaders(ArchiveBytes& in, std::size_t most_files) {
  ArchiveContents contents;
  BasicHeader header;
  if (!ReadHeader(in, header) || header.size == 0 || header.bytes[kFileType] != kMainHeaderType ||
      (header.bytes[kFlags] & kVolume) != 0 || !NameOf(header)) {
    return contents;
  }
  for (;;) {
    if (!ReadHeader(in, header)) return contents;
    if (header.size == 0) break;
    const std::uint8_t flags = header.bytes[kFlags];
    std::optional<std::string> name = NameOf(header);
    if (header.bytes[kFileType] != kBinaryFile || (flags & (kGarbled | kVolume | kExtFile)) != 0 ||
        !name || contents.files.size() == most_files) {
      return contents;
    }
    contents.files.push_back({std::move(*name), Word32(header.bytes.data() + kOriginalSize),
                              Word32(header.bytes.data() + kOriginalCrc)});
    if (!in.Skip(Word32(header.bytes.data() + kPackedSize))) return contents;
  }
  contents.whole = true;
  return contents;
}

ArchiveContents ArjHeadersIn(std::string_view archive, std::size_t most_files) {
  BytesInMemory bytes(archive);
  return ReadArjHeaders(bytes, most_files);
}

ArchiveContents ReadArjFile(std::string_view dos_path, std::size_t most_files) {
  const dos::OpenResult opened = dos::OpenFile(dos_path, dos::OpenAccess::kRead);
  if (opened.error != dos::kNoError) return {};
  // A device is no archive, and is never read (S34): when the area is an upload directory, an
  // uploader's link to their own terminal would stall the run at the first read.
  if (opened.character_device) {
    dos::CloseHandle(opened.handle);
    return {};
  }
  BytesOfFile bytes(opened.handle);
  ArchiveContents contents = ReadArjHeaders(bytes, most_files);
  dos::CloseHandle(opened.handle);
  return contents;
}

}  // namespace area
