// The bytes that one subdirectory adds to the listing, for the descriptions a source tree
// may hold.
#include "area/add_dir.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "dos/dos_vectors.h"
#include "rt/text_file.h"
#include "support/expected.h"
#include "support/temp_dir.h"

namespace area {
namespace {

using testing_support::MakeDirs;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// The column always names the archive whole: padded to 12 characters when the archive name
// fits, the whole archive name (12 to 16 characters for a DOS name) when it does not.
TEST(NameColumnTest, NamesTheArchiveWhole) {
  struct Case {
    std::string name;
    std::string column;
  };
  const Case cases[] = {
      {"GAMES", "GAMES.ARJ   "},  // five characters: three blanks behind
      {"OLD.V1", "OLD.V1.ARJ  "},
      {"ABCDEFGH", "ABCDEFGH.ARJ"},          // eight: exactly 12, no blank
      {"GAMES.V1", "GAMES.V1.ARJ"},          // 12
      {"GAMES.V10", "GAMES.V10.ARJ"},        // 13
      {"ABCDEFG.V1", "ABCDEFG.V1.ARJ"},      // 14
      {"INTER54.DOC", "INTER54.DOC.ARJ"},    // 15
      {"ABCDEFGH.ABC", "ABCDEFGH.ABC.ARJ"},  // 16
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NameColumn(rt::TextString(c.name)).str(), c.column);
  }
}

// The entry that MakeEntry makes from a real tree.
class AddDirToAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(dir / "src/GAMES");
    MakeDirs(dir / "area");
    WriteFile(dir / "area/FILES.BBS", "");
    dirs.source = rt::TextString(dir / "src");
    dirs.area = rt::TextString(dir / "area");
    dirs.work = rt::TextString(dir / "no-work");
    rt::PendingIoError = 0;
    rt::SetFileName(rt::StandardOutput, "/dev/null");
    rt::OpenForWrite(rt::StandardOutput);
  }
  void TearDown() override { rt::CloseFile(rt::StandardOutput); }

  TempDir dir;
  AreaDirs dirs;
};

TEST_F(AddDirToAreaTest, CopiesTheDescriptionByteForByte) {
  const std::string column = "GAMES.ARJ    [00] ";
  const std::string l254(254, 'x');
  struct Case {
    const char* what;
    std::string description;
    std::string entry;
  };
  const Case cases[] = {
      {"two lines", "A\r\nB\r\n", column + "+A\r\n+B\r\n"},
      {"last line without line end", "A\r\nB", column + "+A\r\n+B\r\n"},
      {"empty file", "", column + "+\r\n"},
      {"only ^Z", "\x1a", column + "+\r\n"},
      {"^Z ends it",
       "A\r\n\x1a"
       "B\r\n",
       column + "+A\r\n"},
      {"empty line inside", "A\r\n\r\nB\r\n", column + "+A\r\n+\r\n+B\r\n"},
      {"CR CR LF adds a line", "A\r\r\nB", column + "+A\r\n+\r\n+B\r\n"},
      {"LF-only lines", "A\nB\n", column + "+A\r\n+B\r\n"},
      {"CR-only lines", "A\rB\r", column + "+A\r\n+B\r\n"},
      {"254 characters arrive whole", l254 + "\r\nB", column + "+" + l254 + "\r\n+B\r\n"},
      {"255 characters lose the last", l254 + "y\r\nB", column + "+" + l254 + "\r\n+B\r\n"},
      {"300 characters: the rest is skipped", l254 + std::string(46, 'z') + "\r\nB",
       column + "+" + l254 + "\r\n+B\r\n"},
      {"other bytes unchanged",
       std::string("\tA\0\xB0"
                   "\xFF",
                   5),
       column + "+" +
           std::string("\tA\0\xB0"
                       "\xFF",
                       5) +
           "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "area/FILES.BBS", "");
    WriteFile(dir / "src/GAMES/FILE_ID.DIZ", c.description);
    EXPECT_EQ(MakeEntry(dirs, "GAMES").text, c.entry);
    EXPECT_EQ(rt::PendingIoError, 0);
  }
}

// Lines of eight bytes, CR LF included: 8192 of them fill 64 KiB exactly.
std::string EightByteLines(int count, char letter) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += std::string(6, letter) + "\r\n";
  return lines;
}

// The entry of a description made of `count` eight-byte lines.
std::string EntryOfLines(int count, char letter) {
  std::string entry = "GAMES.ARJ    [00] ";
  for (int i = 0; i < count; ++i) entry += "+" + std::string(6, letter) + "\r\n";
  return entry;
}

// Only the first 64 KiB of a description are read; the entry ends with the last line that
// ends within them.
// S18
TEST_F(AddDirToAreaTest, TakesAtMostTheWholeLinesOfTheFirst64KiB) {
  const std::string column = "GAMES.ARJ    [00] ";
  struct Case {
    const char* what;
    std::string description;
    std::string entry;
  };
  const Case cases[] = {
      {"64 KiB exactly: every line", EightByteLines(8192, 'a'), EntryOfLines(8192, 'a')},
      {"one line more: left out", EightByteLines(8192, 'a') + "BEYOND\r\n",
       EntryOfLines(8192, 'a')},
      {"a line across the limit: left out",
       EightByteLines(8191, 'a') + std::string(20, 'x') + "\r\nMORE\r\n", EntryOfLines(8191, 'a')},
      {"a last line without end beyond the limit", EightByteLines(8191, 'a') + std::string(20, 'x'),
       EntryOfLines(8191, 'a')},
      {"the limit just behind a CR", std::string(65535, 'b') + "\r\nNEXT\r\n",
       column + "+" + std::string(254, 'b') + "\r\n"},
      {"no line end within the limit", std::string(70000, 'c'), column + "+\r\n"},
      {"a ^Z within the limit ends it", "A\r\nB" + std::string(1, '\x1a') + std::string(70000, 'z'),
       column + "+A\r\n+B\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(dir / "area/FILES.BBS", "");
    WriteFile(dir / "src/GAMES/FILE_ID.DIZ", c.description);
    EXPECT_EQ(MakeEntry(dirs, "GAMES").text, c.entry);
    EXPECT_EQ(rt::PendingIoError, 0);
  }
}

// A FILE_ID.DIZ that is the listing itself, by a hard or a symbolic link, is never read: the
// entry has no description, and the listing keeps its bytes.
// S20
TEST_F(AddDirToAreaTest, ADescriptionThatIsTheListingItselfIsNotRead) {
  const std::string earlier = "OLD.ARJ      [00] +old\r\n";
  for (const bool hard : {true, false}) {
    SCOPED_TRACE(hard ? "hard link" : "symbolic link");
    WriteFile(dir / "area/FILES.BBS", earlier);
    std::remove((dir / "src/GAMES/FILE_ID.DIZ").c_str());
    const int linked =
        hard ? link((dir / "area/FILES.BBS").c_str(), (dir / "src/GAMES/FILE_ID.DIZ").c_str())
             : symlink("../../area/FILES.BBS", (dir / "src/GAMES/FILE_ID.DIZ").c_str());
    ASSERT_EQ(linked, 0);
    EXPECT_EQ(MakeEntry(dirs, "GAMES").text,
              "GAMES.ARJ    [00] " + testing_support::kNoDescription);
    EXPECT_EQ(rt::PendingIoError, 0);
    EXPECT_EQ(ReadFile(dir / "area/FILES.BBS"), earlier);
  }
}

// A break that arrives while a description is read stops the reading at the next line: the
// rest is not waited for. (Here the screen is not bound, so nothing ends the run; the entry
// shows how far the reading went.)
TEST_F(AddDirToAreaTest, ABreakStopsTheDescriptionAtTheNextLine) {
  WriteFile(dir / "src/GAMES/FILE_ID.DIZ", EightByteLines(100, 'a'));
  EXPECT_EXIT(
      {
        dos::CaptureStartupSignals();
        dos::SetVector(dos::kCtrlBreakVector, [](std::uint16_t) -> std::uint16_t { return 0; });
        raise(SIGTERM);
        std::exit(MakeEntry(dirs, "GAMES").text == EntryOfLines(1, 'a') ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST_F(AddDirToAreaTest, WithoutDescriptionTheEntryIsOneLineOf36Bytes) {
  // A FILE_ID.DIZ that is a directory counts as absent.
  MakeDirs(dir / "src/GAMES/FILE_ID.DIZ");
  const std::string entry = "GAMES.ARJ    [00] " + testing_support::kNoDescription;
  EXPECT_EQ(entry.size(), 36u);
  EXPECT_EQ(MakeEntry(dirs, "GAMES").text, entry);
}

TEST_F(AddDirToAreaTest, FindsALowerCaseDescriptionThroughTheDosName) {
  MakeDirs(dir / "src/games");
  WriteFile(dir / "src/games/file_id.diz", "small letters\n");
  testing_support::RemoveAll(dir / "src/GAMES");
  EXPECT_EQ(MakeEntry(dirs, "GAMES").text, "GAMES.ARJ    [00] +small letters\r\n");
}

// Real descriptions whose lines all end in CR LF, none longer than 254 characters: the entry is
// every line before a ^Z behind its "+", byte for byte (code page 437 and tabs included).
TEST_F(AddDirToAreaTest, RealDescriptionsArriveWithEveryByte) {
  const std::string realdata = KORVINA_REALDATA;
  if (!testing_support::Exists(realdata)) GTEST_SKIP() << "no sample descriptions at " << realdata;
  for (const char* sample : {"ExeinfoASL__ASL__file_id.diz", "Jimvin__BlueBEEP__FILE_ID.DIZ"}) {
    SCOPED_TRACE(sample);
    const std::string bytes = ReadFile(realdata + "/" + sample);
    const std::string text = bytes.substr(0, bytes.find('\x1a'));
    ASSERT_TRUE(text.ends_with("\r\n"));
    WriteFile(dir / "src/GAMES/FILE_ID.DIZ", bytes);
    // The column and "+" before the first line, "+" behind every CR LF but the last.
    std::string expected = "GAMES.ARJ    [00] +";
    for (std::size_t i = 0; i < text.size(); ++i) {
      expected += text[i];
      if (text[i] == '\n' && i + 1 < text.size()) expected += '+';
    }
    EXPECT_EQ(MakeEntry(dirs, "GAMES").text, expected);
  }
}

}  // namespace
}  // namespace area
