// The survey of a subdirectory's plain files (plain_file_survey.h) before any command runs.
#include "dos/plain_file_survey.h"

#include <unistd.h>

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace dos {
namespace {

using testing_support::DosPath;
using testing_support::TempDir;
using testing_support::WriteFile;

// S16: a file ARJ cannot store whole is found before anything is copied. The files are sparse.
TEST(PlainFileSurveyTest, AFileLargerThanArjCanStoreIsTooLarge) {
  struct Case {
    std::uint64_t size;
    bool too_large;
  };
  const Case cases[] = {
      {0, false},
      {kLargestArjFile, false},
      {kLargestArjFile + 1, true},
      {std::uint64_t{1} << 40, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    TempDir dir;
    WriteFile(dir / "GAMES/README.TXT", "small");
    WriteFile(dir / "GAMES/HUGE.BIN", "");
    ASSERT_EQ(truncate((dir / "GAMES/HUGE.BIN").c_str(), static_cast<off_t>(c.size)), 0);
    const PlainFileSurvey survey = SurveyPlainFiles(DosPath(dir / "GAMES"));
    EXPECT_EQ(survey.error, kNoError);
    EXPECT_EQ(survey.count, 2u);
    EXPECT_EQ(survey.too_large, c.too_large);
  }
}

}  // namespace
}  // namespace dos
