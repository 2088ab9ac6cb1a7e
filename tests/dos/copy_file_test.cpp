// The copy of one file (copy_file.h) around symbolic links: a source that became another
// user's link after the search is not copied, and no copy is written into or in place of such
// a link; the operator's links work, and a link that is replaced is replaced itself.
#include "dos/copy_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/plain_files.h"
#include "support/temp_dir.h"

namespace dos {
namespace {

using testing_support::DosPath;
using testing_support::MakeDirs;
using testing_support::MakeLink;
using testing_support::Names;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr unsigned kUploader = 65534;
constexpr unsigned kSomeoneElse = 4242;
const std::string kSecret = "root:SECRET-HASH";

class CopyFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "skipped: links of another user need root (lchown)";
    WriteFile(dir_ / "secret", kSecret);
    ASSERT_EQ(chmod((dir_ / "secret").c_str(), 0600), 0);
    WriteFile(dir_ / "mine", "the uploader's own");
    ASSERT_EQ(chown((dir_ / "mine").c_str(), kUploader, kUploader), 0);
    MakeDirs(dir_ / "src");
    MakeDirs(dir_ / "area");
    MakeDirs(dir_ / "theirs");
    ASSERT_EQ(chown((dir_ / "theirs").c_str(), kSomeoneElse, kSomeoneElse), 0);
  }

  TempDir dir_;
};

// Each source is a plain file when the search finds it, and is then replaced.
TEST_F(CopyFileTest, ASourceReplacedByALinkAfterTheSearchIsCopiedOnlyWhereTheLinkIsFollowed) {
  struct Case {
    const char* name;
    const char* target;  // what the link put in its place points to
    unsigned owner;
    const char* copied;  // the copy's contents, or nullptr when nothing is copied
  };
  const Case cases[] = {
      {"UPLOAD.TXT", "secret", kUploader, nullptr},
      {"UPGONE.TXT", "nowhere", kUploader, nullptr},
      {"UPDIR.TXT", "theirs", kUploader, nullptr},
      {"OWN.TXT", "mine", kUploader, "the uploader's own"},
      {"ROOT.TXT", "secret", 0, kSecret.c_str()},
  };
  const CopyDestination area = OpenCopyDestination(dir_ / "area");
  ASSERT_TRUE(area.dir_fd);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string source = dir_ / "src/" + c.name;
    WriteFile(source, "the plain file the search found");
    const shell::PlainFiles found = shell::FindPlainFiles(DosPath(source));
    ASSERT_EQ(found.files.size(), 1u);
    std::filesystem::remove(source);
    MakeLink(dir_ / c.target, source, c.owner);

    const CopyOutcome outcome = CopyFile(found.files[0].host_path, area, c.name).outcome;
    EXPECT_EQ(outcome, c.copied ? CopyOutcome::kCopied : CopyOutcome::kFailed);
    if (c.copied) {
      EXPECT_EQ(ReadFile(dir_ / "area/" + c.name), c.copied);
      std::filesystem::remove(dir_ / "area/" + c.name);
    }
    // Nothing else arrived, not even a temporary file; and the search leaves the link out
    // unless it is followed.
    EXPECT_TRUE(Names(dir_ / "area").empty());
    EXPECT_EQ(shell::FindPlainFiles(DosPath(source)).files.size(), c.copied ? 1u : 0u);
  }
  EXPECT_EQ(ReadFile(dir_ / "secret"), kSecret);
}

TEST_F(CopyFileTest, NoCopyGoesIntoOrInPlaceOfALinkThatIsNotFollowed) {
  WriteFile(dir_ / "src/GAMES.ARJ", "games");
  const std::string source = dir_ / "src/GAMES.ARJ";
  MakeLink(dir_ / "theirs", dir_ / "updir", kUploader);
  MakeDirs(dir_ / "real-area");
  MakeLink(dir_ / "real-area", dir_ / "rootdir", 0);
  // Into another user's link to a directory not theirs: no directory to copy into.
  const CopyDestination through_upload = OpenCopyDestination(dir_ / "updir");
  EXPECT_FALSE(through_upload.dir_fd);
  EXPECT_EQ(CopyFile(source, through_upload, "GAMES.ARJ").outcome, CopyOutcome::kFailed);
  EXPECT_TRUE(Names(dir_ / "theirs").empty());
  // Into the operator's link to a directory.
  const CopyDestination through_root = OpenCopyDestination(dir_ / "rootdir");
  ASSERT_TRUE(through_root.dir_fd);
  EXPECT_EQ(CopyFile(source, through_root, "GAMES.ARJ").outcome, CopyOutcome::kCopied);
  EXPECT_EQ(ReadFile(dir_ / "real-area/GAMES.ARJ"), "games");

  // In place of an entry that is a link: another user's is a system entry and stays; the
  // operator's is replaced itself, and what it pointed to is never written.
  const CopyDestination area = OpenCopyDestination(dir_ / "area");
  MakeLink(dir_ / "secret", dir_ / "area/UPLOAD.ARJ", kUploader);
  MakeLink(dir_ / "secret", dir_ / "area/ROOT.ARJ", 0);
  EXPECT_EQ(CopyFile(source, area, "UPLOAD.ARJ").outcome, CopyOutcome::kFailed);
  EXPECT_EQ(CopyFile(source, area, "upload.arj").outcome, CopyOutcome::kFailed);
  EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "area/UPLOAD.ARJ"));
  EXPECT_EQ(CopyFile(source, area, "ROOT.ARJ").outcome, CopyOutcome::kCopied);
  EXPECT_FALSE(std::filesystem::is_symlink(dir_ / "area/ROOT.ARJ"));
  EXPECT_EQ(ReadFile(dir_ / "area/ROOT.ARJ"), "games");
  EXPECT_EQ(Names(dir_ / "area"), (std::vector<std::string>{"ROOT.ARJ", "UPLOAD.ARJ"}));
  EXPECT_EQ(ReadFile(dir_ / "secret"), kSecret);
}

}  // namespace
}  // namespace dos
