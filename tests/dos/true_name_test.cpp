// The full DOS form of a directory: the same directory, by DOS names, whatever way it was
// spelled, and never a guess.
#include "dos/true_name.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "support/temp_dir.h"

namespace dos {
namespace {

using testing_support::CurrentDirectoryGuard;
using testing_support::DosPath;
using testing_support::MakeDirs;
using testing_support::TempDir;
using testing_support::WriteFile;

bool SameDirectory(const std::string& dos_path, const std::string& host_path) {
  const ResolvedPath resolved = ResolvePath(dos_path);
  struct stat a {
  }, b{};
  return resolved.error == kNoError && resolved.found &&
         stat(resolved.host_path.c_str(), &a) == 0 && stat(host_path.c_str(), &b) == 0 &&
         a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

TEST(TrueNameTest, GivesTheWholeDosFormOfAnExistingDirectory) {
  TempDir dir;
  MakeDirs(dir / "My BBS/work");
  MakeDirs(dir / "AREA");
  ASSERT_EQ(symlink((dir / "AREA").c_str(), (dir / "LINK").c_str()), 0);
  CurrentDirectoryGuard guard;
  ASSERT_EQ(chdir((dir / "My BBS").c_str()), 0);
  // Every component by its DOS name, in capitals: /tmp and the test's own directory are valid
  // 8.3 names, "My BBS" has its alias.
  const std::string base = UpperAscii(DosPath(dir.path()));
  const std::string bbs = base + "\\MYBB-1F2";
  struct Case {
    std::string given;
    std::string host;  // the directory it must name
    std::string expected;
  };
  const Case cases[] = {
      {"work", dir / "My BBS/work", bbs + "\\WORK"},
      {"work  ", dir / "My BBS/work", bbs + "\\WORK"},
      {".\\work\\..\\work\\", dir / "My BBS/work", bbs + "\\WORK"},
      {base + "\\area", dir / "AREA", base + "\\AREA"},
      {dir / "My BBS/work/..", dir / "My BBS", bbs},
      {dir / "AREA/", dir / "AREA", base + "\\AREA"},
      {base + "\\LINK", dir / "AREA", base + "\\AREA"},
      {"C:\\", "/", "C:\\"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const TrueNameResult whole = TrueName(c.given);
    ASSERT_EQ(whole.error, kNoError);
    EXPECT_EQ(whole.dos_path, c.expected);
    ASSERT_EQ(chdir("/"), 0);  // it names the same directory from anywhere
    EXPECT_TRUE(SameDirectory(whole.dos_path, c.host)) << whole.dos_path;
    ASSERT_EQ(chdir((dir / "My BBS").c_str()), 0);
  }
}

TEST(TrueNameTest, NamesNothingButAnExistingDirectory) {
  TempDir dir;
  WriteFile(dir / "FILE.TXT", "a file");
  for (const std::string& given : {dir / "missing", dir / "FILE.TXT", dir / "missing/deeper"}) {
    SCOPED_TRACE(given);
    EXPECT_EQ(TrueName(given).error, kPathNotFound);
  }
}

// A current directory longer than the host can name is no directory to guess at.
TEST(TrueNameTest, ACurrentDirectoryThatCannotBeNamedIsNotGuessed) {
  TempDir dir;
  CurrentDirectoryGuard guard;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const std::string level(200, 'd');
  int depth = 0;
  for (; depth < 22; ++depth) {
    ASSERT_EQ(mkdir(level.c_str(), 0755), 0);
    ASSERT_EQ(chdir(level.c_str()), 0);
  }
  EXPECT_EQ(TrueName(".").error, kPathNotFound);
  EXPECT_FALSE(CurrentDirectory().has_value());
  for (; depth > 0; --depth) {
    ASSERT_EQ(chdir(".."), 0);
    rmdir(level.c_str());
  }
}

}  // namespace
}  // namespace dos
