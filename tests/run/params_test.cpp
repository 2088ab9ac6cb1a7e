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

}  // namespace
}  // namespace run
