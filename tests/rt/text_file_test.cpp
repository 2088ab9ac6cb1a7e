/*
 * Checks the DOS-style text file routines against real files: it puts exact bytes on the disk,
 * drives a record through open, read or write, and close, and compares lines, disk contents and
 * error numbers. Most tests are tables of cases run in a loop, with a new record and a cleared
 * PendingIoError per case. PendingIoError is global state that the routines set, so it has to be
 * zeroed before a case whose error number is checked. Because the files are read back while
 * records are still open, the tests also pin down what sits in the 128-byte buffer and what has
 * reached the disk.
 */
#include "rt/text_file.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "rt/text_string.h"
#include "support/temp_dir.h"

namespace rt {
namespace {

using testing_support::Exists;
using testing_support::MakeDirs;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Kept as a string of its own and joined with +, because a hex escape takes in all hex digits that
// follow it: written inside one literal, "\x1a" before "bc" or "def" would be read as a single
// longer number.
const std::string kCtrlZ = "\x1a";

// `size` bytes of text with a ^Z at each of `positions`.
std::string WithCtrlZ(std::size_t size, const std::vector<std::size_t>& positions) {
  // The filler is 't', neither a line end nor ^Z, so only the given positions matter. Positions
  // count from 0 and must be below `size`, since the index is not checked: size 129 with position
  // 1 gives one 't', a ^Z and 127 more 't'.
  std::string bytes(size, 't');
  for (const std::size_t at : positions) bytes[at] = '\x1a';
  return bytes;
}

// Every test gets a fresh directory and a clean PendingIoError; the records live in the
// fixture, so whatever a failing test left open is closed (and unguarded) at its end.
class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override { PendingIoError = 0; }

  // Closing comes before DropUnclosedAppends, so the appends still open are ended in the ordinary
  // way first. The error is cleared at the start, because a test may end with one pending, and
  // again at the end, so that nothing from the clean-up reaches the next test.
  void TearDown() override {
    PendingIoError = 0;
    for (TextFile& file : files_) {
      // Files open for appending are in mode kOutput too, so these two modes cover whatever is
      // open. CloseFile on a record in another state would only set kFileNotOpen.
      if (file.mode == FileMode::kInput || file.mode == FileMode::kOutput) CloseFile(file);
    }
    DropUnclosedAppends();
    PendingIoError = 0;
  }

  // A record named with `path`, not yet opened.
  TextFile& Named(const TextString& path) {
    // A deque keeps references to its elements valid when more are added at the end, so a record
    // handed out earlier in a test stays usable after later calls. A vector could move the
    // records.
    files_.emplace_back();
    SetFileName(files_.back(), path);
    return files_.back();
  }
  TextFile& Named(const std::string& path) { return Named(TextString(path)); }
  // The record never passes through SetFileName, which is the state the kFileNotNamed cases need.
  TextFile& Unnamed() { return files_.emplace_back(); }

  std::string Path(const std::string& relative) const { return dir_ / relative; }

  // The longest name that still gives a path of 255 characters in the directory.
  std::string NameFillingPath(char letter) const {
    // The 1 is for the separator between directory and name. With a directory path of 20
    // characters, `used` is 21 and the name gets 255 - 21 = 234 letters, so the whole path has
    // 255.
    const std::size_t used = dir_.path().size() + 1;
    EXPECT_LT(used + 8, TextString::kCapacity) << "temporary directory path too long";
    return std::string(TextString::kCapacity - used, letter);
  }

  TempDir dir_;
  std::deque<TextFile> files_;
};

// ---------------------------------------------------------------------------------------------
// Reading

struct ReadStep {
  std::string line;
  bool at_end_after;  // AtEndOfFile right after this ReadLine
};

// One input file and what reading it must give. A case without steps is a file that is at its end
// as soon as it is opened; Check then goes straight to the reads past the end.
struct ReadCase {
  std::string label;
  std::string bytes;
  bool at_end_before;  // AtEndOfFile right after opening
  std::vector<ReadStep> steps;
};

class TextFileReadTest : public TextFileTest {
 protected:
  // Reads the steps of the case, then checks that reading on past the end keeps giving empty
  // lines, with AtEndOfFile true and no error.
  void Check(const std::vector<ReadCase>& cases) {
    int index = 0;
    for (const ReadCase& c : cases) {
      SCOPED_TRACE(c.label);
      // The running index gives the cases of one call separate files, so a case never reads what
      // another one wrote.
      const std::string path = Path("IN" + std::to_string(index++) + ".TXT");
      WriteFile(path, c.bytes);
      PendingIoError = 0;
      TextFile& file = Named(path);
      OpenForRead(file);
      // A failed ASSERT leaves Check at once, so the remaining cases of the table are not run; the
      // EXPECT lines below let the loop go on.
      ASSERT_EQ(PendingIoError, 0);
      EXPECT_EQ(AtEndOfFile(file), c.at_end_before);
      for (std::size_t i = 0; i < c.steps.size(); ++i) {
        TextString line;
        ReadLine(file, line);
        EXPECT_EQ(line.str(), c.steps[i].line) << "line " << i;
        EXPECT_EQ(AtEndOfFile(file), c.steps[i].at_end_after) << "after line " << i;
      }
      for (int past = 0; past < 2; ++past) {
        // Filled beforehand, so the test can tell a line that ReadLine emptied from one it left
        // untouched.
        TextString line = "left over";
        ReadLine(file, line);
        EXPECT_EQ(line.str(), "") << "read " << past + 1 << " past the end";
        EXPECT_TRUE(AtEndOfFile(file)) << "read " << past + 1 << " past the end";
      }
      EXPECT_EQ(PendingIoError, 0);
      CloseFile(file);
      EXPECT_EQ(PendingIoError, 0);
    }
  }
};

// A CR takes a following LF with it, and nothing else: in "a\r\r\n" the first CR ends "a", and the
// second CR with its LF ends an empty line. The cases around bytes 127 and 128 put that decision
// on a buffer boundary, where the character after the CR is known only once the next 128 bytes
// have been read.
TEST_F(TextFileReadTest, SplitsLinesAtCrLfLoneCrAndLoneLf) {
  // With 127 characters in front, the next byte is number 127 counted from 0, the last one of the
  // first buffer. A CR there has its LF at the start of the second.
  const std::string a127(127, 'a');
  // 128 of these characters come from the first buffer and 72 from the second, so the line has to
  // be put together from two fills.
  const std::string a200(200, 'a');
  Check({
      {"A CR LF B LF C CR D",
       "A\r\nB\nC\rD",
       false,
       {{"A", false}, {"B", false}, {"C", false}, {"D", true}}},
      {"no line end at all", "abc", false, {{"abc", true}}},
      {"CR CR LF: a line, then an empty line", "a\r\r\n", false, {{"a", false}, {"", true}}},
      // On this host a lone LF ends a line, and the CR after it is a line end of its own.
      {"LF CR is two line ends", "\n\r", false, {{"", false}, {"", true}}},
      {"CR LF LF is two line ends", "x\r\n\n", false, {{"x", false}, {"", true}}},
      {"empty lines", "\r\n\r\n\r\nz", false, {{"", false}, {"", false}, {"", false}, {"z", true}}},
      {"NUL, TAB, DEL and bytes above 7Fh are ordinary",
       std::string("\0\t\x7f\x80\xff", 5) + "\r\n" + std::string("\0", 1),
       false,
       {{std::string("\0\t\x7f\x80\xff", 5), false}, {std::string("\0", 1), true}}},
      {"line crossing the 128-byte buffer",
       a200 + "\r\nnext\r\n",
       false,
       {{a200, false}, {"next", true}}},
      {"CR at byte 127, LF at byte 128", a127 + "\r\nnext", false, {{a127, false}, {"next", true}}},
      {"lone CR at byte 127", a127 + "\rnext", false, {{a127, false}, {"next", true}}},
      {"lone LF at byte 127", a127 + "\nnext", false, {{a127, false}, {"next", true}}},
      {"CR LF filling the buffer exactly, then the physical end",
       std::string(126, 'a') + "\r\n",
       false,
       {{std::string(126, 'a'), true}}},
      {"text filling the buffer exactly, no line end",
       std::string(128, 'a'),
       false,
       {{std::string(128, 'a'), true}}},
      {"many buffers of short lines",
       [] {
         std::string bytes;
         for (int i = 0; i < 100; ++i) bytes += "line" + std::to_string(i) + "\r\n";
         return bytes;
       }(),
       false,
       [] {
         std::vector<ReadStep> steps;
         for (int i = 0; i < 100; ++i) steps.push_back({"line" + std::to_string(i), i == 99});
         return steps;
       }()},
  });
}

// ^Z counts as the end wherever it is met, even with more bytes behind it. A line keeps its first
// 255 characters and the rest is dropped up to and including the line end: of 300 characters 45
// are skipped, and the next read gives "X". That skipping must stop at ^Z as well: with 280
// characters before it, 25 are skipped and the "C" on the following line is never reached.
TEST_F(TextFileReadTest, KeepsDosCtrlZEndAnd255CharacterLines) {
  const std::string a255(255, 'a');
  Check({
      {"empty file", "", true, {}},
      {"^Z ends the data for good", "abc" + kCtrlZ + "def\r\n", false, {{"abc", true}}},
      {"^Z at the start", kCtrlZ + "abc\r\n", true, {}},
      {"^Z right after a CR is not taken as its LF",
       "abc\r" + kCtrlZ + "\nxyz",
       false,
       {{"abc", true}}},
      {"^Z at byte 128",
       std::string(128, 'a') + kCtrlZ + "junk\r\n",
       false,
       {{std::string(128, 'a'), true}}},
      // AtEndOfFile looks at the next character only: the second line end is still to come.
      {"AtEndOfFile does not skip line ends", "abc\r\n\r\n", false, {{"abc", false}, {"", true}}},
      {"AtEndOfFile does not skip a line end before ^Z",
       "abc\r\n\r\n" + kCtrlZ + "x",
       false,
       {{"abc", false}, {"", true}}},
      {"lines of 254, 255 and 256 characters",
       std::string(254, 'a') + "\r\n" + std::string(255, 'b') + "\r\n" + std::string(256, 'c') +
           "\r\nZ",
       false,
       {{std::string(254, 'a'), false},
        {std::string(255, 'b'), false},
        {std::string(255, 'c'), false},
        {"Z", true}}},
      {"300 characters, CR LF, X",
       std::string(300, 'a') + "\r\nX",
       false,
       {{a255, false}, {"X", true}}},
      {"the rest of a long line is skipped through a lone LF",
       std::string(400, 'a') + "\nX\r\n",
       false,
       {{a255, false}, {"X", true}}},
      {"the rest of a long line is skipped through a lone CR",
       std::string(257, 'a') + "\rX",
       false,
       {{a255, false}, {"X", true}}},
      {"255 characters then ^Z", a255 + kCtrlZ + "X\r\n", false, {{a255, true}}},
      {"255 characters then the physical end", a255, false, {{a255, true}}},
      {"^Z in the skipped rest of a long line",
       std::string(280, 'a') + kCtrlZ + "bb\r\nC",
       false,
       {{a255, true}}},
  });
}

// ---------------------------------------------------------------------------------------------
// Writing

// Written with WriteLineEnd instead of WriteText.
const std::string kLineEnd = "\r\n";

// `pieces` are written in order, one call for each. `on_disk_before_close` is the length of the
// part of their joined text that is in the file before CloseFile, a multiple of 128 in these
// cases.
struct WriteCase {
  std::string label;
  std::vector<std::string> pieces;
  std::size_t on_disk_before_close;
};

// A full block goes out at once, even in the middle of a piece. With 100 and then 30 characters,
// 28 of the second piece complete the block and 2 wait for the close; 300 characters give 256 on
// the disk and 44 in the buffer. After 127 characters the CR is byte 128, so CR and LF are split
// between the block and the buffer.
TEST_F(TextFileTest, DiskFileIsWrittenInWhole128ByteBlocksAndAtClose) {
  const WriteCase cases[] = {
      {"nothing written", {}, 0},
      {"100 characters", {std::string(100, 'a')}, 0},
      {"a line and its line end", {"abc", kLineEnd}, 0},
      {"127 characters", {std::string(127, 'a')}, 0},
      {"128 characters", {std::string(128, 'a')}, 128},
      {"130 characters at once", {std::string(130, 'a')}, 128},
      {"100 and 30 characters", {std::string(100, 'a'), std::string(30, 'b')}, 128},
      {"127 characters and a line end: the CR fills the block",
       {std::string(127, 'a'), kLineEnd},
       128},
      {"300 characters", {std::string(300, 'a')}, 256},
      {"lines with line ends", {"one", kLineEnd, "", kLineEnd, "three", kLineEnd}, 0},
  };
  int index = 0;
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.label);
    PendingIoError = 0;
    const std::string path = Path("OUT" + std::to_string(index++) + ".TXT");
    TextFile& file = Named(path);
    OpenForWrite(file);
    ASSERT_EQ(PendingIoError, 0);
    std::string expected;
    for (const std::string& piece : c.pieces) {
      // The choice is made by value, so a piece equal to CR LF goes through WriteLineEnd; an empty
      // piece is still a WriteText call and must add nothing.
      if (piece == kLineEnd) {
        WriteLineEnd(file);
      } else {
        WriteText(file, piece);
      }
      expected += piece;
    }
    EXPECT_EQ(PendingIoError, 0);
    // The record is still open here, so the comparison shows what was really written: too early a
    // flush fails it just as a late one does.
    EXPECT_EQ(ReadFile(path), expected.substr(0, c.on_disk_before_close));
    CloseFile(file);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(ReadFile(path), expected);
  }
}

TEST_F(TextFileTest, WriteLineEndWritesCrLf) {
  const std::string path = Path("LINES.TXT");
  TextFile& file = Named(path);
  OpenForWrite(file);
  WriteText(file, TextString("first"));
  WriteLineEnd(file);
  WriteLineEnd(file);
  WriteText(file, "last");
  CloseFile(file);
  EXPECT_EQ(PendingIoError, 0);
  EXPECT_EQ(ReadFile(path), "first\r\n\r\nlast");
}

TEST_F(TextFileTest, OpenForWriteEmptiesAnExistingFile) {
  const std::string path = Path("OLD.TXT");
  WriteFile(path, std::string(500, 'o') + "\r\n");
  TextFile& file = Named(path);
  OpenForWrite(file);
  ASSERT_EQ(PendingIoError, 0);
  // Checked before anything is written: the 502 old bytes must go at the open, not when the first
  // block or the close reaches the disk.
  EXPECT_EQ(ReadFile(path), "");
  WriteText(file, "new");
  CloseFile(file);
  EXPECT_EQ(PendingIoError, 0);
  EXPECT_EQ(ReadFile(path), "new");
}

// The 19 characters are fewer than a block, so they are not on the disk when OpenForRead is
// called. They can be read back only if that call first closes the record for writing, which
// flushes the buffer, and then opens the file.
TEST_F(TextFileTest, OpeningAnOpenRecordClosesItFirst) {
  const std::string path = Path("REOPEN.TXT");
  TextFile& file = Named(path);
  OpenForWrite(file);
  WriteText(file, "still in the buffer");
  OpenForRead(file);
  ASSERT_EQ(PendingIoError, 0);
  TextString line;
  ReadLine(file, line);
  EXPECT_EQ(line.str(), "still in the buffer");
  // The one line has been read, so without a real restart the next ReadLine would give an empty
  // line.
  OpenForRead(file);  // from the start again
  ReadLine(file, line);
  EXPECT_EQ(line.str(), "still in the buffer");
  EXPECT_EQ(PendingIoError, 0);
}

// ---------------------------------------------------------------------------------------------
// Operations in the wrong state

struct StateCase {
  std::string label;
  // False takes a record from Unnamed; true names it with the shared data file.
  bool named;
  // Brings the record into the state under test. It must succeed, since the loop asserts that no
  // error is pending before `act` runs.
  std::function<void(TextFile&)> prepare;
  std::function<void(TextFile&)> act;
  std::uint16_t error;
};

// The cases share DATA.TXT, which needs only to exist: the ones that open it for writing empty it,
// and no later case depends on its contents. Records that a case leaves open stay so until
// TearDown closes them.
TEST_F(TextFileTest, OperationInTheWrongStateSetsItsErrorNumber) {
  const std::string data = Path("DATA.TXT");
  WriteFile(data, "line\r\n");
  const auto nothing = [](TextFile&) {};
  const auto read_line = [](TextFile& file) {
    // ReadLine must empty the line even when it fails, so a caller does not go on with the text of
    // an earlier read.
    TextString line = "junk";
    ReadLine(file, line);
    EXPECT_EQ(line.str(), "");
  };
  // On a record not open for input the answer is false along with the error, unlike a file read to
  // its end, where it is true without one.
  const auto at_end = [](TextFile& file) { EXPECT_FALSE(AtEndOfFile(file)); };
  const auto write_text = [](TextFile& file) { WriteText(file, "x"); };
  const auto write_line_end = [](TextFile& file) { WriteLineEnd(file); };
  const auto close = [](TextFile& file) { CloseFile(file); };
  const auto open_read = [](TextFile& file) { OpenForRead(file); };
  const auto open_write = [](TextFile& file) { OpenForWrite(file); };
  const auto open_append = [](TextFile& file) { OpenForAppend(file); };
  const auto opened_closed = [](TextFile& file) {
    OpenForRead(file);
    CloseFile(file);
  };
  const StateCase cases[] = {
      {"CloseFile on a named file never opened", true, nothing, close, kFileNotOpen},
      {"CloseFile on a closed file", true, opened_closed, close, kFileNotOpen},
      {"CloseFile on a never-named record", false, nothing, close, kFileNotOpen},
      {"ReadLine on a file open for writing", true, open_write, read_line, kFileNotOpenForInput},
      {"AtEndOfFile on a file open for writing", true, open_write, at_end, kFileNotOpenForInput},
      {"ReadLine on a file open for appending", true, open_append, read_line, kFileNotOpenForInput},
      {"ReadLine on a closed file", true, opened_closed, read_line, kFileNotOpenForInput},
      {"WriteText on a file open for reading", true, open_read, write_text, kFileNotOpenForOutput},
      {"WriteLineEnd on a file open for reading", true, open_read, write_line_end,
       kFileNotOpenForOutput},
      {"WriteText on a closed file", true, opened_closed, write_text, kFileNotOpenForOutput},
      {"OpenForRead on a never-named record", false, nothing, open_read, kFileNotNamed},
      {"OpenForWrite on a never-named record", false, nothing, open_write, kFileNotNamed},
      {"OpenForAppend on a never-named record", false, nothing, open_append, kFileNotNamed},
  };
  for (const StateCase& c : cases) {
    SCOPED_TRACE(c.label);
    PendingIoError = 0;
    TextFile& file = c.named ? Named(data) : Unnamed();
    c.prepare(file);
    ASSERT_EQ(PendingIoError, 0);
    // Taken after `prepare`, so the comparison below covers `act` alone: a refused operation
    // neither closes an open file nor opens a closed one.
    const FileMode mode = file.mode;
    c.act(file);
    EXPECT_EQ(PendingIoError, c.error);
    EXPECT_EQ(file.mode, mode) << "the record's state changed";
  }
}

// ---------------------------------------------------------------------------------------------
// Failing opens

enum class OpenKind { kRead, kWrite, kAppend };

struct OpenCase {
  std::string label;
  OpenKind kind;
  // A TextString rather than a std::string, because it remembers that it was cut. The text of a
  // cut path can be a perfectly valid name, so that mark is the only sign that it is not the one
  // asked for.
  TextString path;
  std::uint16_t error;
};

// A missing last name gives 2, a missing or unusable directory on the way gives 3, and a directory
// opened as a file gives 5. A cut path gives 3 in each of the three ways of opening, whether or
// not the shortened text names a file. The relative one has 261 characters and keeps 255: the 250
// letters, the slash and four more.
TEST_F(TextFileTest, FailedOpenSetsTheDosErrorAndLeavesTheRecordClosed) {
  MakeDirs(Path("SUB"));
  WriteFile(Path("EXISTS.TXT"), "old\r\n");
  // A name of just the length that the cut join below keeps: the cut path names this file.
  const std::string kept = NameFillingPath('k');
  WriteFile(Path(kept), "kept\r\n");
  // Path(kept) already fills the 255 characters, so nothing of ".NEW" fits and the result reads
  // exactly like the existing file's path. Opening it for writing without regard to the cut would
  // empty that file.
  const TextString cut_to_existing = TextString(Path(kept)) + ".NEW";
  // The counterpart with no file behind it: ignoring the cut here would create a file under the
  // shortened name.
  const TextString cut_to_new = TextString(Path(NameFillingPath('n'))) + ".NEW";
  // These two conditions make the cut cases meaningful; if the join were not cut, or were cut
  // elsewhere, they would test an ordinary missing file.
  ASSERT_TRUE(cut_to_existing.cut());
  ASSERT_EQ(cut_to_existing.str(), Path(kept));

  const OpenCase cases[] = {
      {"read a missing file", OpenKind::kRead, TextString(Path("MISSING.TXT")), 2},
      {"append to a missing file", OpenKind::kAppend, TextString(Path("MISSING.TXT")), 2},
      {"read below a missing directory", OpenKind::kRead, TextString(Path("NODIR/FILE.TXT")), 3},
      {"write below a missing directory", OpenKind::kWrite, TextString(Path("NODIR/FILE.TXT")), 3},
      {"append below a missing directory", OpenKind::kAppend, TextString(Path("NODIR\\FILE.TXT")),
       3},
      {"write below a plain file", OpenKind::kWrite, TextString(Path("EXISTS.TXT/FILE.TXT")), 3},
      {"read a directory", OpenKind::kRead, TextString(Path("SUB")), 5},
      {"write a directory", OpenKind::kWrite, TextString(Path("SUB")), 5},
      {"append to a directory", OpenKind::kAppend, TextString(Path("SUB")), 5},
      {"read a cut path", OpenKind::kRead, cut_to_existing, 3},
      {"write a cut path naming an existing file", OpenKind::kWrite, cut_to_existing, 3},
      {"append to a cut path", OpenKind::kAppend, cut_to_existing, 3},
      {"write a cut path naming no file", OpenKind::kWrite, cut_to_new, 3},
      {"relative cut path", OpenKind::kWrite, TextString(std::string(250, 'a')) + "/xxxxxxxxxx", 3},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.label);
    PendingIoError = 0;
    TextFile& file = Named(c.path);
    switch (c.kind) {
      case OpenKind::kRead:
        OpenForRead(file);
        break;
      case OpenKind::kWrite:
        OpenForWrite(file);
        break;
      case OpenKind::kAppend:
        OpenForAppend(file);
        break;
    }
    EXPECT_EQ(PendingIoError, c.error);
    EXPECT_EQ(file.mode, FileMode::kClosed);
    // Cleared so that the number checked next is the close's own and not the one from the failed
    // open. CloseFile must then find nothing open.
    PendingIoError = 0;
    CloseFile(file);
    EXPECT_EQ(PendingIoError, kFileNotOpen);
  }
  // Error numbers alone would not show a side effect, so the disk is looked at as well: no failed
  // open may create a file, and the two existing ones keep their bytes.
  EXPECT_FALSE(Exists(Path("MISSING.TXT")));
  EXPECT_FALSE(Exists(cut_to_new.str()));
  EXPECT_FALSE(Exists(std::string(250, 'a')));  // relative to the current directory
  EXPECT_EQ(ReadFile(Path(kept)), "kept\r\n");
  EXPECT_EQ(ReadFile(Path("EXISTS.TXT")), "old\r\n");
}

// ---------------------------------------------------------------------------------------------
// Appending

struct AppendCase {
  std::string label;
  // The bytes in the file before OpenForAppend.
  std::string before;
  // The bytes right after the open, cut at the ^Z if the tail has one. A line end that gets added
  // is not among them, as it is still in the buffer then.
  std::string after_open;
  std::string line_end;  // what the new text gets first, so that it starts a line of its own
};

// The tail starts at size - 128, or at 0 in a shorter file. For 300 bytes that is 172, so the ^Z
// at 100 is passed over and the one at 250 cuts the file to 250 bytes. What is left then decides
// the line end: none if it is empty or ends in LF, a lone LF if it ends in CR, and CR LF
// otherwise.
TEST_F(TextFileTest, OpenForAppendCutsAtTheFirstCtrlZOfTheLast128BytesOnlyAsDosDoes) {
  const std::string text200 = WithCtrlZ(200, {50});
  const std::string text1000 = WithCtrlZ(1000, {999});
  const std::string text300 = WithCtrlZ(300, {100, 250, 260});
  // 132 bytes, so the tail starts at byte 4, exactly on the ^Z. The LF that settles whether a line
  // end is needed is byte 3, outside the tail, so looking at the tail alone would not find it.
  const std::string lf_then_tail = "abc\n" + kCtrlZ + std::string(127, 't');
  const AppendCase cases[] = {
      {"^Z after the last line", "abc\r\n" + kCtrlZ, "abc\r\n", ""},
      {"only ^Z before the last 128 bytes is kept", text200, text200, "\r\n"},
      {"cut at the first ^Z of the tail", "head\r\nx" + kCtrlZ + "y" + kCtrlZ, "head\r\nx", "\r\n"},
      {"empty file", "", "", ""},
      {"no ^Z", "abc\r\ndef\r\n", "abc\r\ndef\r\n", ""},
      {"128 bytes with ^Z at byte 0", WithCtrlZ(128, {0}), "", ""},
      {"129 bytes with ^Z at byte 0: outside the tail", WithCtrlZ(129, {0}), WithCtrlZ(129, {0}),
       "\r\n"},
      {"129 bytes with ^Z at byte 1", WithCtrlZ(129, {1}), std::string(1, 't'), "\r\n"},
      {"^Z as the last byte of a long file", text1000, text1000.substr(0, 999), "\r\n"},
      {"first ^Z inside the tail, not in the file", text300, text300.substr(0, 250), "\r\n"},
      {"a line cut off inside its text", "abc\r\nde", "abc\r\nde", "\r\n"},
      {"a line cut off between CR and LF", "abc\r\nde\r", "abc\r\nde\r", "\n"},
      {"a last line ended by LF alone", "abc\n", "abc\n", ""},
      {"^Z first in the tail, a line end before it", lf_then_tail, "abc\n", ""},
  };
  int index = 0;
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(c.label);
    PendingIoError = 0;
    const std::string path = Path("LIST" + std::to_string(index++) + ".TXT");
    WriteFile(path, c.before);
    TextFile& file = Named(path);
    OpenForAppend(file);
    ASSERT_EQ(PendingIoError, 0);
    // An append has no mode of its own; after the open it is written and closed like any other
    // output file.
    EXPECT_EQ(file.mode, FileMode::kOutput);
    EXPECT_EQ(ReadFile(path), c.after_open);
    WriteText(file, "d");
    WriteLineEnd(file);
    CloseFile(file);
    EXPECT_EQ(PendingIoError, 0);
    EXPECT_EQ(ReadFile(path), c.after_open + c.line_end + "d\r\n");
  }
}

struct GuardCase {
  std::string label;
  std::string before;
  // Counts only the characters of the test's own text; a line end added at the open takes buffer
  // space besides.
  std::size_t written;
  std::string after_drop;
};

// The length to go back to is the one after the cut at ^Z, so "junk" in the first case does not
// return. There 256 of the 300 characters are on the disk behind the 6 bytes of "base\r\n", and
// the file goes from 262 bytes back to 6. In the last case the added CR LF is in the first block
// written, and the file must still end at the 4 bytes of "keep".
TEST_F(TextFileTest, DropUnclosedAppendsCutsAnUnclosedAppendBackToItsTrimmedLength) {
  const GuardCase cases[] = {
      {"trimmed file, two blocks on the disk", "base\r\n" + kCtrlZ + "junk", 300, "base\r\n"},
      {"empty file, one block on the disk", "", 200, ""},
      {"nothing reached the disk", "keep\r\n", 50, "keep\r\n"},
      {"the line end put before the new text goes with it", "keep", 300, "keep"},
  };
  int index = 0;
  for (const GuardCase& c : cases) {
    SCOPED_TRACE(c.label);
    PendingIoError = 0;
    const std::string path = Path("GUARD" + std::to_string(index++) + ".TXT");
    WriteFile(path, c.before);
    TextFile& file = Named(path);
    OpenForAppend(file);
    WriteText(file, std::string(c.written, 'w'));
    ASSERT_EQ(PendingIoError, 0);
    // Called with the record still open and part of its text still in the buffer; the disk is
    // examined before TearDown closes the record.
    DropUnclosedAppends();
    EXPECT_EQ(ReadFile(path), c.after_drop);
    EXPECT_EQ(PendingIoError, 0);
  }
}

TEST_F(TextFileTest, DropUnclosedAppendsLeavesClosedAppendsAndWrittenFilesAlone) {
  const std::string appended = Path("APPENDED.TXT");
  WriteFile(appended, "base\r\n");
  TextFile& file = Named(appended);
  OpenForAppend(file);
  WriteText(file, std::string(200, 'a'));
  CloseFile(file);
  // CloseFile has ended the guard on this append, so there is nothing to cut and the 206 bytes
  // stay.
  DropUnclosedAppends();
  EXPECT_EQ(ReadFile(appended), "base\r\n" + std::string(200, 'a'));
  const std::string closed_text = "base\r\n" + std::string(200, 'a') + "\r\n";

  // The same record, closed after its append, then used for writing another file.
  OpenForAppend(file);
  // Nothing was written in between, yet the file grows: the open found a last line without an end
  // and put CR LF in the buffer, and the close writes it.
  CloseFile(file);
  const std::string written = Path("WRITTEN.TXT");
  // The record now stands for another file. A guard left over from its append would make the next
  // DropUnclosedAppends act on a record that is only being written.
  SetFileName(file, TextString(written));
  OpenForWrite(file);
  WriteText(file, std::string(200, 'b'));
  DropUnclosedAppends();
  // One block of the 200 characters has been written and must survive, since files from
  // OpenForWrite are not guarded.
  EXPECT_EQ(ReadFile(written), std::string(128, 'b'));
  CloseFile(file);
  // The other 72 characters were in the buffer, so this also shows that the drop left the open
  // record able to finish its file.
  EXPECT_EQ(ReadFile(written), std::string(200, 'b'));
  // Opened again, the file got the line end its last line lacked.
  EXPECT_EQ(ReadFile(appended), closed_text);
  EXPECT_EQ(PendingIoError, 0);
}

}  // namespace
}  // namespace rt
