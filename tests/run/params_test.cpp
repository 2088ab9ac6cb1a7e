// The command line as DOS splits it: no quoting, every code up to 32 a separator.
#include "run/params.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace run {
namespace {

TEST(ParamsTest, SplitsTheTailAtEveryCodeUpTo32AndNothingElse) {
  struct Case {
    std::string tail;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"", {}},
      {" \t\x01 ", {}},
      {"src", {"src"}},
      {"  src   area  ", {"src", "area"}},
      {"\"a b\"", {"\"a", "b\""}},  // no quoting, as on DOS
      {"C:\\SRC\tC:\\AREA\x1f"
       "third",
       {"C:\\SRC", "C:\\AREA", "third"}},
      {"-x /y Src\xB0", {"-x", "/y", "Src\xB0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.tail));
    ASSERT_EQ(ParamCount(c.tail), c.words.size());
    for (std::size_t i = 0; i < c.words.size(); ++i) {
      EXPECT_EQ(ParamStr(c.tail, i + 1).str(), c.words[i]);
    }
    EXPECT_EQ(ParamStr(c.tail, c.words.size() + 1).str(), "");
  }
}

TEST(ParamsTest, OptionsAreTheWordsOfTwoDashesBeforeTheParameters) {
  struct Case {
    std::string tail;
    std::vector<std::string> parameters;
    bool help;
    bool version;
    std::string mistake;  // the beginning of its words; empty for none
  };
  const Case cases[] = {
      {"--help", {}, true, false, ""},
      {"--version src", {"src"}, false, true, ""},
      {"--help --version", {}, true, true, ""},
      {"-h", {"-h"}, false, false, ""},  // one dash makes a parameter, as on DOS
      {"./--x area", {"./--x", "area"}, false, false, ""},
      {"-x --", {"-x", "--"}, false, false, "-- stands among the parameters"},
      {"--frob src", {"src"}, false, false, "Unknown option --frob: the options are --help, "},
      {"--", {}, false, false, "Unknown option --: "},
      {"--help=yes", {}, false, false, "The option --help takes no value: --help=yes"},
      {"--check a b", {"a", "b"}, false, false, "--check takes one area directory"},
      {"--help --check a b", {"a", "b"}, true, false, ""},
      {"--dry-run", {}, false, false, "--dry-run needs the source directory"},
      {"--dry-run --check a", {"a"}, false, false, "--check and --dry-run are not given"},
      {"src --help", {"src", "--help"}, false, false, "--help stands among the parameters"},
      {"src area --x", {"src", "area", "--x"}, false, false, "--x stands among the parameters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    const CommandLine line = ParseCommandLine(c.tail);
    EXPECT_EQ(std::vector<std::string>(line.parameters.begin(), line.parameters.end()),
              c.parameters);
    EXPECT_EQ(ParamCount(c.tail), c.parameters.size());
    if (!c.parameters.empty()) {
      EXPECT_EQ(ParamStr(c.tail, 1).str(), c.parameters.front());
    }
    EXPECT_EQ(line.help, c.help);
    EXPECT_EQ(line.version, c.version);
    EXPECT_EQ(line.mistake.substr(0, c.mistake.size()), c.mistake);
    EXPECT_EQ(line.mistake.empty(), c.mistake.empty()) << line.mistake;
  }
}

// --jobs takes a number of subdirectories packed at once, 0 for one per processor; anything
// else is a mistake that names the value.
TEST(ParamsTest, JobsTakesANumberUpToTheMost) {
  struct Case {
    std::string tail;
    unsigned jobs;
    std::string mistake;  // the beginning of its words; empty for none
  };
  const Case cases[] = {
      {"src", 1, ""},
      {"--jobs 4 src", 4, ""},
      {"--jobs=0 src", 0, ""},
      {"--jobs 256 src", 256, ""},
      {"--jobs 257 src", 1, "The option --jobs takes a number from 0 to 256"},
      {"--jobs four src", 1,
       "The option --jobs takes a number from 0 to 256 (0: one per "
       "processor): four"},
      {"--jobs -1 src", 1, "The option --jobs takes a number"},
      {"--jobs 4x src", 1, "The option --jobs takes a number"},
      {"--jobs= src", 1, "The option --jobs takes a number"},
      {"--jobs", 1, "The option --jobs needs a value: --jobs N"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    const CommandLine line = ParseCommandLine(c.tail);
    EXPECT_EQ(line.mistake.substr(0, c.mistake.size()), c.mistake);
    EXPECT_EQ(line.mistake.empty(), c.mistake.empty()) << line.mistake;
    if (c.mistake.empty()) {
      EXPECT_EQ(line.jobs, c.jobs);
    }
  }
}

// The screen line for the words after the two parameters: each shown as the screen may show
// it, at most ten of them named.
TEST(ParamsTest, TheLineOfIgnoredWordsNamesThem) {
  struct Case {
    std::vector<std::string_view> parameters;
    std::string line;
  };
  const Case cases[] = {
      {{}, ""},
      {{"src", "area"}, ""},
      {{"src", "area", "AREA"}, "the third parameter, AREA, is ignored"},
      {{"src", "area", "a\x1b[2J"}, "the third parameter, a\\x1B[2J, is ignored"},
      {{"s", "a", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"},
       "the third and later parameters, 1 2 3 4 5 6 7 8 9 10 and 2 more, are ignored"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(IgnoredParametersLine(c.parameters), c.line);
  }
}

}  // namespace
}  // namespace run
