// The failure stop's line in words: every error number the run can stop with has a meaning.
#include "rt/error_text.h"

#include <gtest/gtest.h>

#include <string>

namespace rt {
namespace {

TEST(ErrorTextTest, EveryErrorOfTheRunHasItsMeaningInWords) {
  struct Case {
    std::uint16_t error;
    const char* meaning;
  };
  const Case cases[] = {
      {2, "file not found"},      {3, "path not found"},
      {4, "too many open files"}, {5, "access denied"},
      {6, "invalid handle"},      {101, "disk full"},
      {103, "file not open"},     {150, "disk is write-protected"},
      {152, "drive not ready"},   {160, "device write fault"},
      {161, "device read fault"}, {162, "hardware failure"},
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

}  // namespace
}  // namespace rt
