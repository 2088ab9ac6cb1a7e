// Entering a directory (dos_dir.h) through symbolic links: the operator's links are entered,
// another user's link to a directory not theirs never is.
#include "dos/dos_dir.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "dos/dos_find.h"
#include "support/temp_dir.h"

namespace dos {
namespace {

using testing_support::CurrentDirectoryGuard;
using testing_support::DosPath;
using testing_support::MakeDirs;
using testing_support::MakeLink;
using testing_support::TempDir;

constexpr unsigned kUploader = 65534;
constexpr unsigned kSomeoneElse = 4242;

bool IsCurrent(const std::string& host_dir) {
  struct stat wanted {
  }, here{};
  return stat(host_dir.c_str(), &wanted) == 0 && stat(".", &here) == 0 &&
         wanted.st_dev == here.st_dev && wanted.st_ino == here.st_ino;
}

TEST(ChangeDirectoryTest, EntersOnlyThroughLinksOfRootOrOfTheTargetsOwner) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: links of another user need root (lchown)";
  TempDir dir;
  CurrentDirectoryGuard cwd;
  MakeDirs(dir / "theirs/SUB");
  ASSERT_EQ(chown((dir / "theirs").c_str(), kSomeoneElse, kSomeoneElse), 0);
  MakeDirs(dir / "mine");
  ASSERT_EQ(chown((dir / "mine").c_str(), kUploader, kUploader), 0);
  MakeDirs(dir / "real-work");
  MakeDirs(dir / "Work Directory");
  // The work directory named by its alias, and an uploader's link that took that name first.
  Search search;
  FoundEntry found;
  ASSERT_EQ(FindFirst(DosPath(dir / "Work Directory"), attribute::kDirectory, search, found),
            kNoError);
  const std::string alias = found.name;
  MakeLink(dir / "theirs", dir / alias, kUploader);
  MakeLink(dir / "theirs", dir / "UPETC", kUploader);
  MakeLink(dir / "mine", dir / "UPMINE", kUploader);
  MakeLink(dir / "real-work", dir / "WORK", 0);
  MakeLink(dir / "nowhere", dir / "UPGONE", kUploader);

  struct Case {
    std::string path;
    const char* entered;  // the directory then current, or nullptr when it stays
  };
  const Case cases[] = {
      {"UPETC", nullptr},    {"upetc", nullptr},    {"UPETC\\SUB", nullptr},
      {alias, nullptr},      {"UPGONE", nullptr},   {"UPMINE", "mine"},
      {"WORK", "real-work"}, {"work", "real-work"}, {"theirs", "theirs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    const ErrorCode error = ChangeDirectory(DosPath(dir.path()) + "\\" + c.path);
    if (c.entered == nullptr) {
      EXPECT_EQ(error, kPathNotFound);
      EXPECT_TRUE(IsCurrent(dir.path()));
    } else {
      EXPECT_EQ(error, kNoError);
      EXPECT_TRUE(IsCurrent(dir / c.entered));
    }
  }
}

}  // namespace
}  // namespace dos
