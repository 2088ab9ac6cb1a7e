/*
 * Runs the DOS-style directory search against real files in a temporary directory and checks
 * names, their order and the error that ends a search. A search lives in a FindRecord that
 * FindFirstEntry fills and FindNextEntry moves on, while the outcome of each step goes into the
 * shared LastDosError, which must be read before another search or existence check overwrites it.
 * PlainFileExists is held to the same patterns and error codes. The fixture builds the tree under
 * SUB that the table-driven cases search; the later tests add directories of their own.
 */
#include "rt/find.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/text_string.h"
#include "support/temp_dir.h"

namespace rt {
namespace {

using testing_support::MakeDirs;
using testing_support::TempDir;
using testing_support::WriteFile;

// The outcome of one search run to its end, kept together because LastDosError is overwritten by
// the next search.
struct Listing {
  std::vector<std::string> names;
  std::uint16_t end_error = 0;  // LastDosError after the step that found nothing
  std::string name_after_end;   // the record's name then
};

// Every name a search finds, step by step, until LastDosError is no longer 0.
Listing ListAll(const TextString& pattern, std::uint16_t mask) {
  Listing listing;
  FindRecord record;
  // A leftover name makes the clearing visible: when even the first step finds nothing,
  // name_after_end is empty only if the search itself emptied the record.
  record.name = "stale";
  FindFirstEntry(pattern, mask, record);
  // The guard keeps a search that never ends from hanging the test. If it stops the loop,
  // end_error is 0 and a comparison with 18 fails.
  for (int guard = 0; LastDosError == 0 && guard < 1000; ++guard) {
    listing.names.push_back(record.name.str());
    FindNextEntry(record);
  }
  listing.end_error = LastDosError;
  listing.name_after_end = record.name.str();
  return listing;
}

// A directory SUB holding every kind of entry the search tells apart:
//   B.TXT, Zeta, alpha, readme.txt   plain files
//   Commander Keen, games            directories
//   .hidden, .config                 hidden (a file and a directory)
//   pipe, broken                     system (a FIFO and a dangling link)
class FindTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // LastDosError is global, so a value left by an earlier test would otherwise carry over into
    // this one.
    LastDosError = 0;
    WriteFile(Sub("B.TXT"), "b");
    WriteFile(Sub("Zeta"), "z");
    WriteFile(Sub("alpha"), "a");
    WriteFile(Sub("readme.txt"), "r");
    MakeDirs(Sub("Commander Keen"));
    MakeDirs(Sub("games"));
    WriteFile(Sub(".hidden"), "h");
    MakeDirs(Sub(".config"));
    ASSERT_EQ(mkfifo(Sub("pipe").c_str(), 0644), 0);
    // The link dangles because SUB/nowhere is never made.
    ASSERT_EQ(symlink(Sub("nowhere").c_str(), Sub("broken").c_str()), 0);
  }

  std::string Sub(const std::string& name) const { return dir_ / ("SUB/" + name); }
  // Unlike Sub, this starts at the temporary directory itself, so patterns name SUB, or a missing
  // directory, themselves.
  TextString Pattern(const std::string& relative) const { return TextString(dir_ / relative); }

  TempDir dir_;
};

struct ListCase {
  std::string pattern;  // below the test's directory
  std::uint16_t mask;
  std::vector<std::string> names;
  // 18 after at least one match, 2 when the directory exists but nothing in it matches, 3 when the
  // directory part cannot be searched.
  std::uint16_t end_error;
};

TEST_F(FindTest, SearchGivesDosNamesInHostByteOrderAndItsEndError) {
  // The order follows the bytes of the host names, not the DOS names: "Zeta" (Z is 0x5A) comes
  // before "alpha" (a is 0x61), so ZETA precedes ALPHA. Hidden and system entries are absent.
  const std::vector<std::string> everything = {".",    "..",    "B.TXT", "COMM-G9O",
                                               "ZETA", "ALPHA", "GAMES", "README.TXT"};
  const ListCase cases[] = {
      {"SUB/*.*", MaskDirectories, everything, 18},
      // "*" alone matches names without an extension only, as DOS's wildcard rules have it.
      {"SUB/*", MaskDirectories, {".", "..", "COMM-G9O", "ZETA", "ALPHA", "GAMES"}, 18},
      {"SUB/????????.???", MaskDirectories, everything, 18},
      {"SUB/*.*", MaskPlainFiles, {"B.TXT", "ZETA", "ALPHA", "README.TXT"}, 18},
      {"SUB\\*.TXT", MaskDirectories, {"B.TXT", "README.TXT"}, 18},
      {"SUB/*.txt", MaskPlainFiles, {"B.TXT", "README.TXT"}, 18},
      {"SUB/G*", MaskDirectories, {"GAMES"}, 18},
      {"SUB/C*", MaskDirectories, {"COMM-G9O"}, 18},
      {"SUB/G*", MaskPlainFiles, {}, 2},
      {"SUB/games", MaskDirectories, {"GAMES"}, 18},
      {"SUB/COMM-G9O", MaskDirectories, {"COMM-G9O"}, 18},
      {"SUB/readme.txt", MaskPlainFiles, {"README.TXT"}, 18},
      {"SUB/.", MaskDirectories, {"."}, 18},
      {"SUB/NOPE.*", MaskDirectories, {}, 2},
      {"SUB/.hidden", MaskDirectories, {}, 2},
      {"SUB/pipe", MaskDirectories, {}, 2},
      {"SUB/broken", MaskDirectories, {}, 2},
      {"MISSING/*.*", MaskDirectories, {}, 3},
      {"MISSING/FILE.TXT", MaskPlainFiles, {}, 3},
      {"SUB/B.TXT/*.*", MaskDirectories, {}, 3},
  };
  for (const ListCase& c : cases) {
    SCOPED_TRACE(c.pattern + (c.mask == MaskDirectories ? " with directories" : " files only"));
    LastDosError = 0;
    const Listing listing = ListAll(Pattern(c.pattern), c.mask);
    EXPECT_EQ(listing.names, c.names);
    EXPECT_EQ(listing.end_error, c.end_error);
    EXPECT_EQ(listing.name_after_end, "");
  }
}

// What the root holds differs between machines, so only the missing dot entries and the end error
// are checked. An end error of 18 needs at least one entry there.
TEST_F(FindTest, RootHasNoDotEntries) {
  const Listing listing = ListAll("C:\\*.*", MaskDirectories);
  EXPECT_EQ(listing.end_error, 18);
  for (const std::string& name : listing.names) {
    EXPECT_NE(name, ".");
    EXPECT_NE(name, "..");
  }
}

TEST_F(FindTest, CutPatternSearchesNothing) {
  // The cut pattern would name DIR/*.* of a directory that holds a file.
  const std::size_t used = dir_.path().size() + 1 + 4;
  // Keeps the subtraction below from wrapping around and leaves a directory name of at least nine
  // characters.
  ASSERT_LT(used + 8, TextString::kCapacity) << "temporary directory path too long";
  const std::string long_dir(TextString::kCapacity - used, 'd');
  WriteFile(dir_ / (long_dir + "/f.txt"), "f");
  // The X is the one character too many: it is dropped and the string is marked as cut, leaving a
  // well-formed pattern.
  const TextString cut = TextString(dir_ / (long_dir + "/*.*")) + "X";
  ASSERT_TRUE(cut.cut());
  // The control: the same characters without the cut mark do find the file, so the refusal below
  // comes from the mark and not from the text.
  ASSERT_EQ(ListAll(TextString(cut.view()), MaskPlainFiles).names,
            std::vector<std::string>{"F.TXT"});

  LastDosError = 0;
  const Listing listing = ListAll(cut, MaskPlainFiles);
  EXPECT_TRUE(listing.names.empty());
  EXPECT_EQ(listing.end_error, 3);
  EXPECT_EQ(listing.name_after_end, "");

  LastDosError = 0;
  EXPECT_FALSE(PlainFileExists(cut));
  EXPECT_EQ(LastDosError, 3);
}

struct ExistsCase {
  std::string path;  // below SUB
  bool exists;
  std::uint16_t error;  // LastDosError afterwards
};

TEST_F(FindTest, PlainFileExistsOnlyForAPlainFile) {
  WriteFile(Sub("readonly.txt"), "r");
  // A file without write permission still counts as plain.
  ASSERT_EQ(chmod(Sub("readonly.txt").c_str(), 0444), 0);
  WriteFile(Sub("deeper/inner.txt"), "i");
  WriteFile(Sub("Long File Name.txt"), "l");
  const ExistsCase cases[] = {
      {"B.TXT", true, 0},        {"README.TXT", true, 0},  // host name in lower case
      {"readme.txt", true, 0},   {"READONLY.TXT", true, 0},
      {"LONG-9CO.TXT", true, 0}, {"deeper\\INNER.TXT", true, 0},
      {"Z*", true, 0},       // one plain file matches
      {"RE*.TXT", true, 0},  // two plain files match
      {"NO*", false, 2},         {"games", false, 2},
      {"GAMES", false, 2},       {"G*", false, 2},  // only a directory matches
      {".hidden", false, 2},     {"pipe", false, 2},
      {"broken", false, 2},      {"MISSING.TXT", false, 2},
      {"NODIR/B.TXT", false, 3},
  };
  for (const ExistsCase& c : cases) {
    SCOPED_TRACE(c.path);
    LastDosError = 0;
    EXPECT_EQ(PlainFileExists(TextString(Sub(c.path))), c.exists);
    EXPECT_EQ(LastDosError, c.error);
  }
}

// Each record must hold its own place, since two searches alternate here with existence checks in
// the same directories.
TEST_F(FindTest, InterleavedSearchesKeepTheirOwnPlaces) {
  WriteFile(dir_ / "ONE/a1.txt", "");
  WriteFile(dir_ / "ONE/a2.txt", "");
  WriteFile(dir_ / "ONE/a3.txt", "");
  WriteFile(dir_ / "TWO/b1.txt", "");
  WriteFile(dir_ / "TWO/b2.txt", "");
  FindRecord one;
  FindRecord two;
  std::vector<std::string> found_one;
  std::vector<std::string> found_two;
  // Must run directly after a search step, before another call changes LastDosError.
  const auto take = [](FindRecord& record, std::vector<std::string>& found) {
    if (LastDosError == 0) found.push_back(record.name.str());
  };

  FindFirstEntry(Pattern("ONE/*.TXT"), MaskPlainFiles, one);
  take(one, found_one);
  FindFirstEntry(Pattern("TWO/*.TXT"), MaskPlainFiles, two);
  take(two, found_two);
  EXPECT_TRUE(PlainFileExists(Pattern("ONE/A3.TXT")));
  // Leaves 2 in LastDosError, so the next take gets A2.TXT only if FindNextEntry sets the error
  // back to 0 on success.
  EXPECT_FALSE(PlainFileExists(Pattern("TWO/NONE.TXT")));
  FindNextEntry(one);
  take(one, found_one);
  EXPECT_TRUE(PlainFileExists(Pattern("ONE/A1.TXT")));
  FindNextEntry(two);
  take(two, found_two);
  FindNextEntry(one);
  take(one, found_one);
  FindNextEntry(two);
  EXPECT_EQ(LastDosError, 18);
  EXPECT_EQ(two.name.str(), "");
  FindNextEntry(one);
  EXPECT_EQ(LastDosError, 18);

  EXPECT_EQ(found_one, (std::vector<std::string>{"A1.TXT", "A2.TXT", "A3.TXT"}));
  EXPECT_EQ(found_two, (std::vector<std::string>{"B1.TXT", "B2.TXT"}));
}

TEST_F(FindTest, ScanGivesTheEntriesOfItsFirstStep) {
  // A file written into the directory being scanned (as a listing is) does not show up, and
  // one removed meanwhile is not reported.
  WriteFile(dir_ / "SCAN/a.txt", "");
  WriteFile(dir_ / "SCAN/b.txt", "");
  WriteFile(dir_ / "SCAN/c.txt", "");
  FindRecord record;
  FindFirstEntry(Pattern("SCAN/*.*"), MaskPlainFiles, record);
  ASSERT_EQ(LastDosError, 0);
  EXPECT_EQ(record.name.str(), "A.TXT");
  // FILES.BBS sorts before a.txt, so a search that reread the directory and went on by position
  // would give A.TXT a second time.
  WriteFile(dir_ / "SCAN/FILES.BBS", "");
  // b.txt was there at the first step, so leaving it out means a later step notices that an entry
  // has gone.
  ASSERT_EQ(unlink((dir_ / "SCAN/b.txt").c_str()), 0);
  std::vector<std::string> rest;
  for (FindNextEntry(record); LastDosError == 0; FindNextEntry(record)) {
    rest.push_back(record.name.str());
  }
  EXPECT_EQ(rest, std::vector<std::string>{"C.TXT"});
  EXPECT_EQ(LastDosError, 18);
}

}  // namespace
}  // namespace rt
