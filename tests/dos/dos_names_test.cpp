#include "dos/dos_names.h"

#include <algorithm>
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
      {{"Commander Keen"}, {"COMMAN~1"}},
      {{"report 2026.txt"}, {"REPORT~1.TXT"}},
      {{"a+b.txt"}, {"A_B~1.TXT"}},
      {{"[x];y,z=w"}, {"_X__Y_~1"}},
      {{"a\tb"}, {"A_B~1"}},
      {{"a\x7f"}, {"A_~1"}},
      {{"longname1.txt"}, {"LONGNA~1.TXT"}},
      {{"a.html"}, {"A~1.HTM"}},
      {{"a.b c"}, {"A~1.BC"}},
      {{"a. "}, {"A~1"}},
      {{"name."}, {"NAME~1"}},
      {{"archive.tar.gz"}, {"ARCHIV~1.GZ"}},
      {{".profile"}, {"PROFIL~1"}},
      {{"..x"}, {"_~1.X"}},
      {{" .txt"}, {"_~1.TXT"}},
      {{"..."}, {"_~1"}},
  });
}

TEST(AssignDosNamesTest, EachUtf8CharacterOrStrayByteBecomesOneUnderscore) {
  ExpectNames({
      {{"\xc3\x9c"
        "ber.txt"},
       {"_BER~1.TXT"}},  // U+00DC, two bytes
      {{"\xe2\x82\xac"
        "uro"},
       {"_URO~1"}},  // U+20AC, three bytes
      {{"\xf0\x9f\x98\x80"
        "a"},
       {"_A~1"}},                        // U+1F600, four bytes
      {{"\xff\xfe.txt"}, {"__~1.TXT"}},  // bytes never used in UTF-8
      {{"\xe2\x82x"}, {"__X~1"}},        // truncated sequence
      {{"\xc0\xaf"
        "a"},
       {"__A~1"}},  // overlong "/"
      {{"\xed\xa0\x80"
        "a"},
       {"___A~1"}},                        // surrogate U+D800
      {{"\xf4\x90\x80\x80"}, {"____~1"}},  // beyond U+10FFFF
      {{"\x80"
        "caf\xc3\xa9.\xc3\xa9t\xc3\xa9"},
       {"_CAF_~1._T_"}},
  });
}

TEST(AssignDosNamesTest, OnlyOneEntryGetsARealName) {
  ExpectNames({
      {{"Games", "games"}, {"GAMES", "GAMES~1"}},
      {{"GAMES", "Games", "games"}, {"GAMES", "GAMES~1", "GAMES~2"}},
      // The exact upper-case form wins even when it is given after the others.
      {{"games", "Games", "GAMES"}, {"GAMES~2", "GAMES~1", "GAMES"}},
  });
}

TEST(AssignDosNamesTest, AliasesAvoidRealNamesAndEachOther) {
  ExpectNames({
      // The real name sorts after the entry that needs the alias and still keeps its name.
      {{"Games Two", "gamest~1"}, {"GAMEST~2", "GAMEST~1"}},
      {{"Commander Keen", "Commander Keen 2", "commander keen 3"},
       {"COMMAN~1", "COMMAN~2", "COMMAN~3"}},
      // Aliases are numbered in byte order of the host names, whatever the order given.
      {{"commander keen 3", "Commander Keen 2", "Commander Keen"},
       {"COMMAN~3", "COMMAN~2", "COMMAN~1"}},
      // The number is counted per full name, so a different extension starts again at 1.
      {{"report 1.doc", "report 1.txt", "report 2.txt"},
       {"REPORT~1.DOC", "REPORT~1.TXT", "REPORT~2.TXT"}},
      // Different host names whose aliases start the same share the numbers.
      {{"Games Two", "gamest", "gamest wo"}, {"GAMEST~1", "GAMEST", "GAMEST~2"}},
  });
}

class CommanderKeenTest : public testing::Test {
 protected:
  // "Commander Keen", "Commander Keen 2", ... in byte order.
  static std::vector<std::string> HostNames(int count) {
    std::vector<std::string> names = {"Commander Keen"};
    for (int i = 2; i <= count; ++i) names.push_back("Commander Keen " + std::to_string(i));
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(CommanderKeenTest, LongerNumbersShortenTheStem) {
  const std::vector<std::string> names = AssignDosNames(HostNames(11));
  ASSERT_EQ(names.size(), 11u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(names[i], "COMMAN~" + std::to_string(i + 1));
  EXPECT_EQ(names[9], "COMMA~10");
  EXPECT_EQ(names[10], "COMMA~11");
}

TEST_F(CommanderKeenTest, ShortenedAliasAvoidsARealName) {
  std::vector<std::string> host_names = HostNames(10);
  host_names.push_back("comma~10");
  const std::vector<std::string> names = AssignDosNames(host_names);
  EXPECT_EQ(names[9], "COMMA~11");
  EXPECT_EQ(names[10], "COMMA~10");
}

TEST_F(CommanderKeenTest, LargeDirectoryGetsDistinctValidNames) {
  std::vector<std::string> host_names = HostNames(10000);
  // Real names in the middle of the numbers the aliases would take.
  for (const char* real : {"comman~5", "comma~50", "comm~500", "com~5000"}) {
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
  // The last alias takes the first number after the 10,000 taken ones.
  EXPECT_TRUE(seen.count("CO~10004"));
  EXPECT_FALSE(seen.count("CO~10005"));
}

TEST(AssignDosNamesTest, EmptyDirectory) {
  EXPECT_TRUE(AssignDosNames({}).empty());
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
