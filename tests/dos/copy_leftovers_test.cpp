// Removing the temporary copies a killed COPY left (copy_leftovers.h) never goes through
// another user's link to a directory not theirs.
#include "dos/copy_leftovers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace dos {
namespace {

using testing_support::DosPath;
using testing_support::MakeLink;
using testing_support::Names;
using testing_support::TempDir;
using testing_support::WriteFile;

TEST(CopyLeftoversTest, RemovesLeftoversOnlyThroughLinksThatAreFollowed) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: links of another user need root (lchown)";
  TempDir dir;
  WriteFile(dir / "theirs/.korvina-copy-AB12cd", "theirs");
  ASSERT_EQ(chown((dir / "theirs").c_str(), 4242, 4242), 0);
  WriteFile(dir / "area/.korvina-copy-EF34gh", "a killed copy");
  MakeLink(dir / "theirs", dir / "UPAREA", 65534);
  MakeLink(dir / "area", dir / "AREA", 0);
  EXPECT_EQ(RemoveCopyLeftovers(DosPath(dir / "UPAREA")), kPathNotFound);
  EXPECT_EQ(Names(dir / "theirs"), std::vector<std::string>{".korvina-copy-AB12cd"});
  EXPECT_EQ(RemoveCopyLeftovers(DosPath(dir / "AREA")), kNoError);
  EXPECT_TRUE(Names(dir / "area").empty());
}

}  // namespace
}  // namespace dos
