// The files an archive lists, read from archives the real arj made and from damaged copies.
#include "area/arj_headers.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace area {
namespace {

using testing_support::DosPath;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

struct File {
  std::string name;
  std::string bytes;
};

// Gives both the CRC expected for a file's contents and the one a header needs after its bytes
// were edited. Empty input gives 0, the value EMPTY.DAT has to list.
std::uint32_t CrcOf(const std::string& bytes) {
  return static_cast<std::uint32_t>(
      crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

// The archive that `arj m` makes of the files, as its bytes.
std::string ArchiveOf(const TempDir& dir, const std::vector<File>& files) {
  for (const File& file : files) WriteFile(dir / ("in/" + file.name), file.bytes);
  // The cd lets arj store bare names such as README.TXT, and && keeps it from running elsewhere if
  // the cd fails. The m command moves files, so the inputs are gone afterwards.
  const std::string command = "cd '" + dir / "in" + "' && arj m -y TEST.ARJ >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0);
  return ReadFile(dir / "in/TEST.ARJ");
}

std::string Pseudorandom(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char& c : bytes) {
    // Unsigned arithmetic wraps at 32 bits, so the fixed seed gives the same bytes in every run.
    // The first state is 3554416254, whose top byte, 211, becomes the first character; the low
    // bits would repeat after short cycles.
    state = state * 1103515245 + 12345;
    c = static_cast<char>(state >> 24);
  }
  return bytes;
}

const std::vector<File> kUpload = {
    {"README.TXT", "hello\r\nworld\r\n"},
    {"EMPTY.DAT", ""},
    {"DATA.BIN", Pseudorandom(70000)},
    {"TEXT.DOC", std::string(20000, 'a')},  // packed small
};

TEST(ArjHeadersTest, AnArchiveOfTheArchiverListsEachFileWithItsSizeAndCrc) {
  TempDir dir;
  const std::string archive = ArchiveOf(dir, kUpload);
  const ArchiveContents contents = ArjHeadersIn(archive, 100);
  ASSERT_TRUE(contents.whole);
  ASSERT_EQ(contents.files.size(), kUpload.size());
  for (const File& file : kUpload) {
    SCOPED_TRACE(file.name);
    bool found = false;
    // Searched by name, so the order in which arj stored the files does not matter. Without found,
    // an absent name would pass, as no comparison would run for it.
    for (const ArchivedFile& archived : contents.files) {
      if (archived.name != file.name) continue;
      found = true;
      EXPECT_EQ(archived.size, file.bytes.size());
      EXPECT_EQ(archived.crc, CrcOf(file.bytes));
    }
    EXPECT_TRUE(found);
  }
  // The same read through the file.
  const ArchiveContents from_file = ReadArjFile(DosPath(dir / "in/TEST.ARJ"), 100);
  EXPECT_TRUE(from_file.whole);
  EXPECT_EQ(from_file.files.size(), kUpload.size());
}

TEST(ArjHeadersTest, WhatIsNoWholeArchiveReadsAsNotWhole) {
  TempDir dir;
  const std::string archive = ArchiveOf(dir, kUpload);
  // An ARJ header opens with the bytes 60 EA. The main header has them at offset 0, so the search
  // starts at 4, past that mark and the two-byte size.
  const std::size_t first_local = archive.find("\x60\xEA", 4);
  ASSERT_NE(first_local, std::string::npos);
  struct Case {
    const char* what;
    std::string bytes;
  };
  std::vector<Case> cases = {
      {"nothing", ""},
      {"another format", "PK\x03\x04 and more bytes than a header"},
      {"the main header alone", archive.substr(0, first_local)},
      {"cut before the end marker", archive.substr(0, archive.size() - 4)},
      {"cut in the last file's bytes", archive.substr(0, archive.size() - 10)},
      {"cut inside a header", archive.substr(0, first_local + 20)},
  };
  for (const std::size_t at : {std::size_t{10}, first_local + 10, first_local + 30}) {
    std::string flipped = archive;
    flipped[at] = static_cast<char>(flipped[at] ^ 0x40);
    cases.push_back({"a header byte changed", flipped});
  }
  std::string volume = archive;
  volume[first_local + 8] = static_cast<char>(volume[first_local + 8] | 0x04);
  cases.push_back({"a flag changed without its CRC", volume});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(ArjHeadersIn(c.bytes, 100).whole);
  }
  // A volume flag with the header's CRC made right again is still refused.
  std::string mended = volume;
  const std::size_t basic = first_local + 4;
  // The size is stored low byte first: 2E 01 gives 0x2E | 0x01 << 8 = 302. The casts to unsigned
  // char keep a byte above 0x7F from being sign-extended.
  const std::size_t size =
      static_cast<unsigned char>(mended[first_local + 2]) |
      static_cast<std::size_t>(static_cast<unsigned char>(mended[first_local + 3])) << 8;
  const std::uint32_t crc = CrcOf(mended.substr(basic, size));
  // The CRC covers neither mark nor size and stands right after the header, low byte first. With
  // it correct, only the flag is left as a ground for refusal.
  for (int i = 0; i < 4; ++i) mended[basic + size + i] = static_cast<char>(crc >> (8 * i));
  EXPECT_FALSE(ArjHeadersIn(mended, 100).whole);
}

TEST(ArjHeadersTest, AnArchiveOfMoreFilesThanTheCallerCanUseIsNotReadFurther) {
  TempDir dir;
  const std::string archive = ArchiveOf(dir, kUpload);
  // A limit equal to the count is enough: four files with a limit of 4 read whole, while a limit
  // of 3 yields three files and not whole.
  EXPECT_TRUE(ArjHeadersIn(archive, kUpload.size()).whole);
  const ArchiveContents contents = ArjHeadersIn(archive, kUpload.size() - 1);
  EXPECT_FALSE(contents.whole);
  EXPECT_EQ(contents.files.size(), kUpload.size() - 1);
}

TEST(ArjHeadersTest, AFileThatCannotBeOpenedIsNoWholeArchive) {
  TempDir dir;
  EXPECT_FALSE(ReadArjFile(DosPath(dir / "MISSING.ARJ"), 100).whole);
  testing_support::MakeDirs(dir / "DIR.ARJ");
  EXPECT_FALSE(ReadArjFile(DosPath(dir / "DIR.ARJ"), 100).whole);
}

}  // namespace
}  // namespace area
