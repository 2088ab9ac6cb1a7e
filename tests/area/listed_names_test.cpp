// The names a listing lists, read from real files of every layout a listing is found in.
#include "area/listed_names.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace area {
namespace {

using testing_support::DosPath;
using testing_support::TempDir;
using testing_support::WriteFile;

using Listed = std::vector<std::pair<std::string, std::uint64_t>>;

Listed ListedIn(const std::string& path, dos::ErrorCode* error = nullptr) {
  Listed listed;
  const dos::ErrorCode got =
      ForEachListedName(DosPath(path), [&](std::string_view name, std::uint64_t line) {
        listed.emplace_back(std::string(name), line);
      });
  if (error != nullptr) *error = got;
  return listed;
}

TEST(ListedNamesTest, FirstWordsOfLinesThatBeginAnEntry) {
  struct Case {
    const char* what;
    std::string bytes;
    Listed listed;
  };
  const Case cases[] = {
      {"korvina's own entries",
       "GAMES.ARJ    [00] +first\r\n+second\r\nDOOM.ARJ     [00] x\r\n",
       {{"GAMES.ARJ", 1}, {"DOOM.ARJ", 3}}},
      {"letters in any case", "Games.arj desc\r\n", {{"GAMES.ARJ", 1}}},
      {"blank, tab and + lines list nothing",
       " NOT.ARJ\r\n\tNOT2.ARJ\r\n+NOT3.ARJ\r\nYES.ARJ\r\n",
       {{"YES.ARJ", 4}}},
      {"lone CR and lone LF end lines",
       "A.ARJ\rB.ARJ\nC.ARJ",
       {{"A.ARJ", 1}, {"B.ARJ", 2}, {"C.ARJ", 3}}},
      {"empty lines count", "\r\n\r\n\nX.ARJ\r\n", {{"X.ARJ", 4}}},
      {"a word ends at a tab or a control",
       "T.ARJ\tdesc\r\nZ.ARJ\x1a",
       {{"T.ARJ", 1}, {"Z.ARJ", 2}}},
      {"a ^Z is no end: what was appended after it is listed",
       "A.ARJ\r\n\x1a\r\nB.ARJ\r\n",
       {{"A.ARJ", 1}, {"B.ARJ", 3}}},
      {"bytes of other code pages stay as they are",
       "\x8e"
       "BER.ARJ x\r\n",
       {{"\x8e"
         "BER.ARJ",
         1}}},
      {"empty listing", "", {}},
  };
  const TempDir dir;
  for (const Case& c : cases) {
    WriteFile(dir / "FILES.BBS", c.bytes);
    dos::ErrorCode error = dos::kAccessDenied;
    EXPECT_EQ(ListedIn(dir / "FILES.BBS", &error), c.listed) << c.what;
    EXPECT_EQ(error, dos::kNoError) << c.what;
  }
}

// A name, a CR LF and an overlong word that stand across the reader's blocks come out as
// if the file were read whole.
TEST(ListedNamesTest, ReadsAcrossBlocksAndPassesOverOverlongWords) {
  const TempDir dir;
  constexpr std::size_t kBlock = 64 * 1024;
  std::string bytes = std::string(kBlock - 4, '+') + "\r\nSPLIT.ARJ x\r\n";  // "SP|LIT.ARJ"
  bytes += std::string(2 * kBlock - 1 - bytes.size(), '+') + "\r\n";         // "\r|\n"
  bytes += std::string(255, 'N') + " kept\r\n" + std::string(256, 'L') + " cut\r\n";
  bytes += std::string(200000, 'W') + "\r\nLAST.ARJ";
  WriteFile(dir / "FILES.BBS", bytes);
  const Listed listed = ListedIn(dir / "FILES.BBS");
  EXPECT_EQ(listed, (Listed{{"SPLIT.ARJ", 2}, {std::string(255, 'N'), 4}, {"LAST.ARJ", 7}}));
}

TEST(ListedNamesTest, KeepsOnlyTheWantedNamesAndSaysWhyItCannotRead) {
  const TempDir dir;
  WriteFile(dir / "FILES.BBS", "games.arj a\r\nOTHER.ZIP b\r\nDOOM.ARJ c\r\nDOOM.ARJ again\r\n");
  const ListedNames listed =
      ListedAmong(DosPath(dir / "FILES.BBS"), {"GAMES.ARJ", "DOOM.ARJ", "QUAKE.ARJ"});
  EXPECT_EQ(listed.error, dos::kNoError);
  EXPECT_EQ(listed.names, (NameSet{"GAMES.ARJ", "DOOM.ARJ"}));

  EXPECT_EQ(ListedAmong(DosPath(dir / "NONE.BBS"), {"GAMES.ARJ"}).error, dos::kFileNotFound);
  dos::ErrorCode error = dos::kNoError;
  EXPECT_TRUE(ListedIn(dir.path(), &error).empty());  // a directory is never read as a file
  EXPECT_EQ(error, dos::kAccessDenied);
}

// Names up to 16 characters are kept in place, longer ones apart: a lookup finds each in its
// own part, and a name is never taken for another that it begins or that begins it.
TEST(ListedNamesTest, NameSetFindsNamesOfEveryLength) {
  const std::string sixteen = "ABCDEFGH.TXT.ARJ";
  const std::string longer = sixteen + "X";
  const std::string longest = longer + "Y";
  NameSet set{"A.ARJ", sixteen, longer, std::string("N\0L.ARJ", 7), "A.ARJ"};
  set.Insert("LATE.ARJ");
  for (const std::string_view name :
       {std::string_view("A.ARJ"), std::string_view(sixteen), std::string_view(longer),
        std::string_view("N\0L.ARJ", 7), std::string_view("LATE.ARJ")}) {
    EXPECT_TRUE(set.Contains(name)) << name;
  }
  for (const std::string_view name :
       {std::string_view(""), std::string_view("A.AR"), std::string_view("A.ARJ "),
        std::string_view(sixteen).substr(0, 15), std::string_view(longest), std::string_view("N"),
        std::string_view("a.arj")}) {
    EXPECT_FALSE(set.Contains(name)) << name;
  }
  EXPECT_FALSE(NameSet{}.Contains(""));
}

// The undo of a run cuts the listing back to where the run's first append began: its end, or
// the ^Z that the append cuts off.
TEST(ListedNamesTest, GivesTheListingsSizeAndWhereAnAppendBegins) {
  struct Case {
    const char* what;
    std::string bytes;
    std::uint64_t append_at;
  };
  const std::string block(64 * 1024, 'x');
  const Case cases[] = {
      {"empty", "", 0},
      {"ending in a line end", "A.ARJ\r\n", 7},
      {"a ^Z at the end", "A.ARJ\r\n\x1A", 7},
      {"the first ^Z of the last 128 bytes", "A\x1A\x1A" + std::string(100, 'y') + "\x1Az", 1},
      {"a ^Z before the last 128 bytes is kept", "\x1A" + std::string(128, 'y'), 129},
      {"a ^Z in the last 128 bytes across two blocks",
       block.substr(20) + "\x1A" + block.substr(0, 60), block.size() - 20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir dir;
    WriteFile(dir / "FILES.BBS", c.bytes);
    const ListedNames listed = ListedAmong(DosPath(dir / "FILES.BBS"), {});
    EXPECT_EQ(listed.length.size, c.bytes.size());
    EXPECT_EQ(listed.length.append_at, c.append_at);
  }
}

}  // namespace
}  // namespace area
