// The failure stop's line in words: every error number the run can stop with has a meaning.
#include "rt/error_text.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace rt {
namespace {

TEST(ErrorTextTest, EveryErrorOfTheRunHasItsMeaningInWords) {
  struct Case {
    std::uint16_t error;
    const char* meaning;
  };
  const Case cases[] = {
      {2, "file not found"},
      {3, "path not found"},
      {4, "too many open files"},
      {5, "access denied"},
      {6, "invalid handle"},
      {101, "disk full"},
      {103, "file not open"},
      {150, "disk is write-protected"},
      {152, "drive not ready"},
      {160, "device write fault"},
      {161, "device read fault"},
      {162, "hardware failure"},
      {89, "the process limit is reached"},
      {999, "error 999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(ErrorMeaning(c.error), c.meaning);
  }
  // Each DOS code, state error and device error of the table is said in words of its own.
  for (std::uint16_t error : {2, 3, 4, 5, 6, 8, 11, 18, 101, 102, 103, 104, 105, 200, 203, 208}) {
    EXPECT_FALSE(ErrorMeaning(error).starts_with("error ")) << error;
  }
  for (std::uint16_t error = 150; error <= 162; ++error) {
    EXPECT_FALSE(ErrorMeaning(error).starts_with("error ")) << error;
  }
}

TEST(ErrorTextTest, TheLineSaysWhatCouldNotBeDoneToWhichFile) {
  struct Case {
    FileOperation operation;
    std::uint16_t error;
    const char* line;
  };
  const Case cases[] = {
      {FileOperation::kOpen, 5, "Cannot open C:\\SRV\\AREA\\FILES.BBS: access denied"},
      {FileOperation::kCreate, 3, "Cannot create C:\\SRV\\AREA\\FILES.BBS: path not found"},
      {FileOperation::kRead, 161, "Cannot read C:\\SRV\\AREA\\FILES.BBS: device read fault"},
      {FileOperation::kWrite, 101, "Cannot write C:\\SRV\\AREA\\FILES.BBS: disk full"},
      {FileOperation::kClose, 6, "Cannot close C:\\SRV\\AREA\\FILES.BBS: invalid handle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(FailureLine({c.operation, "C:\\SRV\\AREA\\FILES.BBS", c.error}), c.line);
  }
}

// A relative name was looked for in the current directory: the line says which, as the host
// names it, with bytes the screen cannot show escaped.
TEST(ErrorTextTest, ARelativeNameIsSaidWithTheDirectoryItWasLookedForIn) {
  testing_support::TempDir dir;
  const std::string base = std::filesystem::canonical(dir.path()).string();
  const std::string here = base + "/sys\x01op";
  testing_support::MakeDirs(here);
  testing_support::CurrentDirectoryGuard guard;
  ASSERT_EQ(chdir(here.c_str()), 0);
  const std::string shown = base + "/sys\\x01op";
  EXPECT_EQ(FailureLine({FileOperation::kOpen, "KORVINA.INI", 2}),
            "Cannot open KORVINA.INI in " + shown + ": file not found");
  EXPECT_EQ(FailureLine({FileOperation::kOpen, "SUB\\KORVINA.INI", 3}),
            "Cannot open SUB\\KORVINA.INI in " + shown + ": path not found");
  EXPECT_EQ(FailureLine({FileOperation::kOpen, "\\KORVINA.INI", 2}),
            "Cannot open \\KORVINA.INI: file not found");
}

TEST(ErrorTextTest, ShownEscapesWhatTheScreenCannotShow) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const Case cases[] = {
      {"/srv/bbs/mk/wrok", "/srv/bbs/mk/wrok"},
      {"C:\\SRV\\BBS\\-v", "C:\\SRV\\BBS\\-v"},
      {"\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B", "\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B"},  // Игры
      {"\xE6\x97\xA5\xF0\x9F\x98\x80",
       "\xE6\x97\xA5\xF0\x9F\x98\x80"},                   // a CJK character, an emoji
      {"wo\x01rk\x1b[2J\x7f", "wo\\x01rk\\x1B[2J\\x7F"},  // C0 controls, DEL
      {std::string("a\0b", 3), "a\\x00b"},
      {"\xC2\x85\xC2\x9B", "\\xC2\\x85\\xC2\\x9B"},           // C1 controls
      {"\xFF\xC0\xAF\xE2\x82", "\\xFF\\xC0\\xAF\\xE2\\x82"},  // no UTF-8, overlong, cut
      {"\xED\xA0\x80", "\\xED\\xA0\\x80"},                    // a surrogate
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    EXPECT_EQ(Shown(c.text), c.shown);
  }
}

}  // namespace
}  // namespace rt
