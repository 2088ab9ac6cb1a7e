#include "dos/dos_names.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <gtest/gtest.h>

namespace dos {
namespace {

TEST(IsShortNameCharTest, AcceptsExactlyTheCharactersOfAnEightDotThreeName) {
  for (const char c : std::string("AZ09!#$%&'()-@^_`{}~")) {
    SCOPED_TRACE(std::string(1, c));
    EXPECT_TRUE(IsShortNameChar(c));
  }
  // Neighbours of the valid ranges, the characters FAT forbids, and bytes outside ASCII.
  for (const char c : std::string("az[\\]/:;*?\"<>|+,=. \t\x7f\x80\xff") + '\0') {
    SCOPED_TRACE(static_cast<int>(static_cast<unsigned char>(c)));
    EXPECT_FALSE(IsShortNameChar(c));
  }
}

TEST(IsValidShortNameTest, ChecksBaseAndExtensionLengthsAndCharacters) {
  struct Case {
    std::string name;
    bool valid;
  };
  const Case cases[] = {
      {"A", true},
      {"ABCDEFGH", true},
      {"ABCDEFGH.ABC", true},
      {"GAMES~1", true},
      {"~`{}.!#$", true},
      {"A.B", true},
      {"", false},
      {"ABCDEFGHI", false},
      {"A.", false},
      {".A", false},
      {".", false},
      {"A.BCDE", false},
      {"A.B.C", false},
      {"games", false},
      {"A B", false},
      {"A+B", false},
      {"A.t", false},
      {"\xc3\x9c"
       "BER",
       false},
      // S35: the names of DOS devices, with or without an extension, and names that only look so.
      {"CON", false},
      {"PRN", false},
      {"AUX", false},
      {"NUL", false},
      {"CLOCK$", false},
      {"COM1", false},
      {"COM9", false},
      {"LPT1", false},
      {"LPT9", false},
      {"CON.ARJ", false},
      {"NUL.TXT", false},
      {"COM3.X", false},
      {"COM0", true},
      {"COM10", true},
      {"LPT", true},
      {"CONS", true},
      {"CO", true},
      {"NULL", true},
      {"CLOCK", true},
      {"XCON.ARJ", true},
      {"ARJ.CON", true},
      {"CON-ABC.ARJ", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsValidShortName(c.name), c.valid);
  }
}

TEST(UpperAsciiTest, ChangesOnlyAsciiLowerCaseLetters) {
  EXPECT_EQ(UpperAscii("abc xyz"), "ABC XYZ");
  // The bytes just outside a-z and non-ASCII bytes stay as they are.
  EXPECT_EQ(UpperAscii("`{AZ09\xc3\xbc"), "`{AZ09\xc3\xbc");
  EXPECT_EQ(UpperAscii(""), "");
}

TEST(HasWildcardsTest, FindsQuestionMarkAndStar) {
  EXPECT_TRUE(HasWildcards("*"));
  EXPECT_TRUE(HasWildcards("A?.TXT"));
  EXPECT_TRUE(HasWildcards("GAMES.*"));
  EXPECT_FALSE(HasWildcards("GAMES.ARJ"));
  EXPECT_FALSE(HasWildcards(""));
}

// The DOS name of each host name, in the order given.
struct DirectoryCase {
  std::vector<std::string> host_names;
  std::vector<std::string> dos_names;
};

void ExpectNames(const std::vector<DirectoryCase>& cases) {
  for (const DirectoryCase& c : cases) {
    std::string trace;
    for (const std::string& name : c.host_names) trace += "\"" + name + "\" ";
    SCOPED_TRACE(trace);
    EXPECT_EQ(AssignDosNames(c.host_names), c.dos_names);
  }
}

TEST(AssignDosNamesTest, NameOfASingleEntry) {
  ExpectNames({
      {{"GAMES"}, {"GAMES"}},
      {{"games"}, {"GAMES"}},
      {{"ReadMe.TxT"}, {"README.TXT"}},
      {{"games~1"}, {"GAMES~1"}},
      {{"COMM-G9O.ARJ"}, {"COMM-G9O.ARJ"}},
      // The aliases that the names of uploads get.
      {{"Commander Keen"}, {"COMM-G9O"}},
      {{"Commander Keen 4"}, {"COMM-X6O"}},
      {{"Commander Keen 5"}, {"COMM-IVN"}},
      {{"report 2026.txt"}, {"REPO-QGH.TXT"}},
      {{"tools-1.2023"}, {"TOOL-71T.202"}},
      {{"Command and Conquer.arj"}, {"COMM-UJB.ARJ"}},
      // Characters that cannot stand in an 8.3 name, blanks and dots, stem and extension cut.
      {{"a+b.txt"}, {"A_B-WF7.TXT"}},
      {{"[x];y,z=w"}, {"_X__-9S7"}},
      {{"a\tb"}, {"A_B-MNB"}},
      {{"a\x7f"}, {"A_-R3D"}},
      {{"longname1.txt"}, {"LONG-X9P.TXT"}},
      {{"a.html"}, {"A-2EZ.HTM"}},
      {{"a.b c"}, {"A-BTX.BC"}},
      {{"a. "}, {"A-SFM"}},
      {{"name."}, {"NAME-KWO"}},
      {{"archive.tar.gz"}, {"ARCH-BY7.GZ"}},
      {{".profile"}, {"PROF-W6A"}},
      {{"..x"}, {"_-EZZ.X"}},
      {{" .txt"}, {"_-89L.TXT"}},
      {{"..."}, {"_-049"}},
      // A device's name, in any case and with any extension, is no name of an entry.
      {{"CON"}, {"CON-8X7"}},
      {{"con"}, {"CON-R9N"}},
      {{"Nul.arj"}, {"NUL-Q89.ARJ"}},
      {{"CLOCK$"}, {"CLOC-NA3"}},
      {{"lpt1.txt"}, {"LPT1-JJ0.TXT"}},
      {{"COM10"}, {"COM10"}},
  });
}

TEST(AssignDosNamesTest, EachUtf8CharacterOrStrayByteBecomesOneUnderscore) {
  ExpectNames({
      {{"\xc3\x9c"
        "ber.txt"},
       {"_BER-KQ1.TXT"}},  // U+00DC, two bytes
      {{"\xe2\x82\xac"
        "uro"},
       {"_URO-J2T"}},  // U+20AC, three bytes
      {{"\xf0\x9f\x98\x80"
        "a"},
       {"_A-5JF"}},                        // U+1F600, four bytes
      {{"\xff\xfe.txt"}, {"__-4ZQ.TXT"}},  // bytes never used in UTF-8
      {{"\xe2\x82x"}, {"__X-OVB"}},        // truncated sequence
      {{"\xc0\xaf"
        "a"},
       {"__A-8KJ"}},  // overlong "/"
      {{"\xed\xa0\x80"
        "a"},
       {"___A-SSB"}},                        // surrogate U+D800
      {{"\xf4\x90\x80\x80"}, {"____-9O1"}},  // beyond U+10FFFF
      {{"\x80"
        "caf\xc3\xa9.\xc3\xa9t\xc3\xa9"},
       {"_CAF-FRX._T_"}},
  });
}

TEST(AssignDosNamesTest, OnlyOneEntryGetsARealName) {
  ExpectNames({
      {{"Games", "games"}, {"GAMES", "GAME-ONW"}},
      {{"GAMES", "Games", "games"}, {"GAMES", "GAME-XH8", "GAME-ONW"}},
      // The exact upper-case form wins even when it is given after the others.
      {{"games", "Games", "GAMES"}, {"GAME-ONW", "GAME-XH8", "GAMES"}},
  });
}

// An alias depends on its own host name only: the other entries change it only when one of
// them holds its number already.
TEST(AssignDosNamesTest, AliasesDependOnTheirOwnNameAlone) {
  ExpectNames({
      {{"Commander Keen", "Commander Keen 4", "Commander Keen 5"},
       {"COMM-G9O", "COMM-X6O", "COMM-IVN"}},
      {{"Commander Keen 5", "Command and Conquer.arj", "COMM-G9O.ARJ", "Games Two"},
       {"COMM-IVN", "COMM-UJB.ARJ", "COMM-G9O.ARJ", "GAME-MBY"}},
      {{"report 1.doc", "report 1.txt"}, {"REPO-4FO.DOC", "REPO-KC6.TXT"}},
  });
}

// When the number is taken, by a real name wherever it sorts or by the alias of an entry
// earlier in byte order, the next one is tried, and so on.
TEST(AssignDosNamesTest, ATakenNumberMovesTheAliasToTheNextFreeOne) {
  ExpectNames({
      // A real 8.3 name holds the number, even though it sorts after the alias's entry.
      {{"Commander Keen", "comm-g9o"}, {"COMM-G9P", "COMM-G9O"}},
      {{"Commander Keen", "COMM-G9O", "COMM-G9P"}, {"COMM-G9Q", "COMM-G9O", "COMM-G9P"}},
      // The same number in another family is no collision.
      {{"Commander Keen", "COMM-G9O.ARJ"}, {"COMM-G9O", "COMM-G9O.ARJ"}},
      // Two host names with the same number: the first in byte order keeps it, whatever the
      // order given.
      {{"Commander Keen 268", "Commander Keen 1326"}, {"COMM-Q1P", "COMM-Q1O"}},
      {{"Commander Keen 1326", "Commander Keen 268"}, {"COMM-Q1O", "COMM-Q1P"}},
      // A moved alias pushes on the next entry whose number it took.
      {{"Commander Keen 110", "Commander Keen 1158", "COMM-R1Q"},
       {"COMM-R1R", "COMM-R1S", "COMM-R1Q"}},
  });
}

TEST(AssignDosNamesTest, NumbersWrapAroundAndAFullFamilyLeavesNoName) {
  // "a " has the alias A-YUC; real names hold YUC to ZZZ, then the search goes on at 000.
  std::vector<std::string> host_names = {"a "};
  const auto digits = [](unsigned number) {
    const std::string base36 = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    return std::string{base36[number / 1296], base36[number / 36 % 36], base36[number % 36]};
  };
  const unsigned yuc = 34 * 1296 + 30 * 36 + 12;
  for (unsigned n = yuc; n < kAliasNumbers; ++n) host_names.push_back("A-" + digits(n));
  EXPECT_EQ(AssignDosNames(host_names).front(), "A-000");

  // Every number held: the entry has no DOS name at all, rather than one that another has.
  for (unsigned n = 0; n < yuc; ++n) host_names.push_back("A-" + digits(n));
  EXPECT_EQ(AssignDosNames(host_names).front(), "");
}

TEST(AliasSlotOfTest, ReadsFamilyAndNumberOfNamesShapedAsAliases) {
  struct Case {
    std::string name;
    bool shaped;
    std::string family;
    unsigned number;
  };
  const Case cases[] = {
      {"COMM-G9O", true, "COMM.", 16 * 1296 + 9 * 36 + 24},
      {"COMM-G9O.ARJ", true, "COMM.ARJ", 16 * 1296 + 9 * 36 + 24},
      {"_-000.X", true, "_.X", 0},
      {"A-B--ZZZ", true, "A-B-.", kAliasNumbers - 1},
      {"GAMES-1", false, "", 0},
      {"COMM~G9O", false, "", 0},  // FAT's separator
      {"-ZZZ", false, "", 0},
      {"COMMA-G9O", false, "", 0},
      {"COMM-G9", false, "", 0},
      {"COMM-G_O", false, "", 0},
      {"GAMES.ARJ", false, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<AliasSlot> slot = AliasSlotOf(c.name);
    ASSERT_EQ(slot.has_value(), c.shaped);
    // As given in a path, in either case.
    EXPECT_EQ(HasAliasShape(c.name), c.shaped);
    EXPECT_EQ(HasAliasShape(UpperAscii(c.name)), c.shaped);
    if (!slot) continue;
    EXPECT_EQ(slot->family, c.family);
    EXPECT_EQ(slot->number, c.number);
    EXPECT_EQ(MakeAlias(slot->family, slot->number), c.name);
  }
}

TEST(AssignDosNamesTest, LargeDirectoryGetsDistinctValidNames) {
  // Many names of one family, so that numbers collide, and real names among them.
  std::vector<std::string> host_names;
  for (int i = 1; i <= 10000; ++i) host_names.push_back("Commander Keen " + std::to_string(i));
  for (const char* real : {"comm-q1o", "COMM-Q1P", "comm-r1q", "comm-000"}) {
    host_names.push_back(real);
  }
  std::sort(host_names.begin(), host_names.end());

  const std::vector<std::string> names = AssignDosNames(host_names);

  ASSERT_EQ(names.size(), host_names.size());
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(host_names[i]);
    EXPECT_TRUE(IsValidShortName(names[i])) << names[i];
    EXPECT_TRUE(seen.insert(names[i]).second) << names[i];
  }
}

TEST(AssignDosNamesTest, EmptyDirectory) {
  EXPECT_TRUE(AssignDosNames(std::vector<std::string>{}).empty());
}

TEST(MatchesWildcardTest, ComparesBaseAndExtensionFieldsAsAnFcb) {
  struct Case {
    std::string pattern;
    std::string name;
    bool matches;
  };
  const Case cases[] = {
      {"*.*", "GAMES", true},
      {"*.*", "README.TXT", true},
      {"*", "GAMES", true},
      {"*", "README.TXT", false},
      {"*.", "GAMES", true},
      {"*.", "README.TXT", false},
      {"A?.TXT", "A.TXT", true},
      {"A?.TXT", "AB.TXT", true},
      {"A?.TXT", "ABC.TXT", false},
      {"?B", "B", false},
      {"*.T*", "X.TXT", true},
      {"*.T*", "X.T", true},
      {"*.T*", "X", false},
      {"*.T*", "X.AT", false},
      {"????????.???", "ABCDEFGH.ABC", true},
      {"GAMES", "GAMES", true},
      {"games", "GAMES", true},
      {"GAMES", "games", true},
      {"GAMES", "GAMES.ARJ", false},
      {"GAMES", "GAME", false},
      {"README.TXT", "README.TX", false},
      // What follows a "*" in its field, and what goes beyond the field, is dropped.
      {"A*B", "AXYZ", true},
      {"A*B.T", "ACD.T", true},
      {"ABCDEFGHIJ", "ABCDEFGH", true},
      {"*.TXTX", "A.TXT", true},
      // The pattern is split at its last dot.
      {"A.B.*", "A.B", false},
      {"", "A", false},
      {".TXT", "A.TXT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.pattern + "\" vs \"" + c.name + "\"");
    EXPECT_EQ(MatchesWildcard(c.pattern, c.name), c.matches);
  }
}

}  // namespace
}  // namespace dos
