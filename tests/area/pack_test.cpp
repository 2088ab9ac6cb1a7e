// The command lines of the packing sequence, the environment lookup, and the vector exchange.
#include "area/pack.h"

#include <gtest/gtest.h>

#include <string>

#include "dos/dos_vectors.h"
#include "rt/run_end.h"

namespace area {
namespace {

class PackCommandLinesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dirs.source = "C:\\SRC";
    dirs.area = "C:\\AREA";
    dirs.work = "C:\\WORK";
  }
  AreaDirs dirs;
};

// The third and fourth lines name no directory, so they rely on the CD before them; the COPY and
// del that follow give the work directory in full.
TEST_F(PackCommandLinesTest, TheWorkedExampleGivesItsSevenLines) {
  const auto lines = PackCommandLines(dirs, "GAMES");
  const char* expected[] = {
      "/C COPY C:\\SRC\\GAMES\\*.* C:\\WORK ",
      "/C CD C:\\WORK ",
      "/C d *.* -r ",
      "/C ARJ M GAMES ",
      "/C COPY C:\\WORK\\GAMES.ARJ C:\\AREA ",
      "/C del C:\\WORK\\GAMES.ARJ ",
      "/C CD C:\\AREA ",
  };
  const std::size_t lengths[] = {33, 14, 12, 15, 34, 25, 14};
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(i + 1);
    EXPECT_EQ(lines[i].str(), expected[i]);
    EXPECT_EQ(lines[i].size(), lengths[i]);  // the final blank counted
    EXPECT_FALSE(lines[i].cut());
  }
}

// GAMES reaches the archiver bare, but a name that already has an extension gets .ARJ spelled out;
// the COPY and del lines carry .ARJ in both cases.
TEST_F(PackCommandLinesTest, ANameWithAnExtensionGivesTheArchiverTheArchiveName) {
  const auto lines = PackCommandLines(dirs, "OLD.V1");
  EXPECT_EQ(lines[3].str(), "/C ARJ M OLD.V1.ARJ ");
  EXPECT_EQ(lines[4].str(), "/C COPY C:\\WORK\\OLD.V1.ARJ C:\\AREA ");
  EXPECT_EQ(lines[5].str(), "/C del C:\\WORK\\OLD.V1.ARJ ");
}

// A directory's trailing backslash is kept and the separator still added, so it doubles.
TEST_F(PackCommandLinesTest, DirectoryStringsAreJoinedAsTheyStand) {
  dirs.source = "C:\\SRC\\";
  dirs.work = "work\\";
  const auto lines = PackCommandLines(dirs, "GAMES");
  EXPECT_EQ(lines[0].str(), "/C COPY C:\\SRC\\\\GAMES\\*.* work\\ ");
  EXPECT_EQ(lines[4].str(), "/C COPY work\\\\GAMES.ARJ C:\\AREA ");
}

TEST_F(PackCommandLinesTest, ALineLongerThan255CharactersIsMarkedCut) {
  dirs.work = rt::TextString(std::string(120, 'w'));
  dirs.source = rt::TextString(std::string(120, 's'));
  const auto lines = PackCommandLines(dirs, "ABCDEFGH.ABC");
  EXPECT_TRUE(lines[0].cut());  // 15 + 120 + 12 + 120 = 267
  // 8 + 120 + 1 + 16 + 1 + 7 + 1 = 154, under the limit: each line is marked on its own.
  EXPECT_FALSE(lines[4].cut());
}

TEST(EnvironmentValueTest, FindsTheFirstEntryNamedExactlyInCapitals) {
  using namespace std::string_literals;
  const std::string long_value(300, 'v');
  struct Case {
    const char* what;
    std::string block;
    std::string name;
    std::string value;
  };
  // The s suffix keeps the embedded NULs, which end each entry; an empty entry ends the block. The
  // asked name is put in capitals but the stored one is not, so a stored comspec is not matched.
  // An empty value and an absent name give the same result.
  const Case cases[] = {
      {"plain", "PATH=/bin\0COMSPEC=Z:\\COMMAND.COM\0\0"s, "COMSPEC", "Z:\\COMMAND.COM"},
      {"asked in small letters", "COMSPEC=X\0\0"s, "comspec", "X"},
      {"stored in small letters", "comspec=X\0\0"s, "COMSPEC", ""},
      {"a longer name", "COMSPECX=Y\0COMSPEC=X\0\0"s, "COMSPEC", "X"},
      {"the first of two", "COMSPEC=first\0COMSPEC=second\0\0"s, "COMSPEC", "first"},
      {"empty value", "COMSPEC=\0\0"s, "COMSPEC", ""},
      {"absent", "PATH=/bin\0\0"s, "COMSPEC", ""},
      {"empty block", "\0"s, "COMSPEC", ""},
      {"value cut at 255", "COMSPEC=" + long_value + "\0\0"s, "COMSPEC", long_value.substr(0, 255)},
      {"nothing after the end of the block", "\0COMSPEC=X\0\0"s, "COMSPEC", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(EnvironmentValue(c.block, rt::TextString(c.name)).str(), c.value);
  }
}

std::uint16_t Marker(std::uint16_t value) {
  return value;
}

TEST(ExchangeVectorsTest, TwoExchangesLeaveVectorsAndTableAsTheyWere) {
  const auto saved = rt::SavedVectors;
  rt::SavedVectors.fill(nullptr);
  rt::SavedVectors[1] = Marker;  // 02h: means nothing on this host
  // Slot 1 pairs with vector 02h: the first exchange moves Marker there and the old null into the
  // table. The null expected after the second one needs 02h to be unset when the test starts.
  ExchangeVectors();
  EXPECT_EQ(dos::GetVector(0x02), Marker);
  EXPECT_EQ(rt::SavedVectors[1], nullptr);
  ExchangeVectors();
  EXPECT_EQ(dos::GetVector(0x02), nullptr);
  EXPECT_EQ(rt::SavedVectors[1], Marker);
  // The table outlives this test; the EXPECT checks above do not return early, so it is put back
  // even when one fails.
  rt::SavedVectors = saved;
}

}  // namespace
}  // namespace area
