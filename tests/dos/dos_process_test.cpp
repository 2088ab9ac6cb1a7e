// Program start (dos_process.h) on real files: which paths name a program at all, and what a
// start that names none leaves as its DOS error code.
#include "dos/dos_process.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace dos {
namespace {

using testing_support::CurrentDirectoryGuard;
using testing_support::DosPath;
using testing_support::Exists;
using testing_support::MakeDirs;
using testing_support::MakeLink;
using testing_support::TempDir;
using testing_support::WriteFile;

class DosExecTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartProcess(0, nullptr);
    for (const char* at :
         {"COMMAND.COM", "src/COMMAND.COM", "work/sub/COMMAND.COM", "bin/COMMAND.COM"}) {
      WriteFile(dir_ / at, "#!/bin/sh\necho " + std::string(at) + " >> '" + Marker() + "'\n");
      ASSERT_EQ(chmod((dir_ / at).c_str(), 0755), 0);
    }
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    SetDirectoriesNoProgramIsTaken({DosPath(dir_ / "src"), DosPath(dir_ / "work")});
  }
  void TearDown() override { SetDirectoriesNoProgramIsTaken({}); }

  std::string Marker() const { return dir_ / "ran"; }

  TempDir dir_;
  CurrentDirectoryGuard cwd_;
};

// A program path that does not begin at a root would be taken from wherever the run stands,
// one inside the source tree or the work directory from an upload: neither names a program,
// and the start fails with "file not found", as for a program that is not there.
// S9, S10
TEST_F(DosExecTest, PathsThatNameNoProgramFailAsFileNotFound) {
  for (const std::string& path :
       {std::string("COMMAND.COM"), std::string(".\\COMMAND.COM"), std::string("C:COMMAND.COM"),
        std::string("bin\\COMMAND.COM"), DosPath(dir_ / "src/COMMAND.COM"),
        DosPath(dir_ / "work/sub/COMMAND.COM"), dir_ / "work/../src/COMMAND.COM",
        DosPath(dir_ / "nosuch.com")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Exec(path, "/C d"), kFileNotFound);
    EXPECT_FALSE(Exists(Marker()));
  }
  for (const std::string& path : {DosPath(dir_ / "bin/COMMAND.COM"), dir_ / "bin/COMMAND.COM"}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Exec(path, "/C d"), kNoError);
    EXPECT_EQ(LastChildReturn().code, 0);
    EXPECT_TRUE(Exists(Marker()));
    std::remove(Marker().c_str());
  }
}

// A program path through another user's link to a program not theirs names no program; the
// operator's own links, and an uploader's link to the uploader's own program, do.
TEST_F(DosExecTest, AnotherUsersLinkNamesNoProgram) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: links of another user need root (lchown)";
  constexpr unsigned kUploader = 65534;
  WriteFile(dir_ / "mine/COMMAND.COM", "#!/bin/sh\necho mine >> '" + Marker() + "'\n");
  ASSERT_EQ(chmod((dir_ / "mine/COMMAND.COM").c_str(), 0755), 0);
  ASSERT_EQ(chown((dir_ / "mine/COMMAND.COM").c_str(), kUploader, kUploader), 0);
  MakeDirs(dir_ / "links");
  MakeLink(dir_ / "bin/COMMAND.COM", dir_ / "links/UPLINK.COM", kUploader);
  MakeLink(dir_ / "nowhere", dir_ / "links/UPGONE.COM", kUploader);
  MakeLink(dir_ / "bin", dir_ / "links/UPBIN", kUploader);
  MakeLink(dir_ / "bin/COMMAND.COM", dir_ / "links/ROOT.COM", 0);
  MakeLink(dir_ / "mine/COMMAND.COM", dir_ / "links/MINE.COM", kUploader);
  struct Case {
    const char* path;
    ErrorCode error;
  };
  const Case cases[] = {
      {"UPLINK.COM", kFileNotFound}, {"uplink.com", kFileNotFound},
      {"UPGONE.COM", kFileNotFound}, {"UPBIN\\COMMAND.COM", kPathNotFound},
      {"ROOT.COM", kNoError},        {"MINE.COM", kNoError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(Exec(DosPath(dir_ / "links") + "\\" + c.path, "/C d"), c.error);
    EXPECT_EQ(Exists(Marker()), c.error == kNoError);
    std::remove(Marker().c_str());
  }
}

}  // namespace
}  // namespace dos
