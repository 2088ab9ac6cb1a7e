// Whole runs as root over an upload with links in it: an uploader's link never brings another
// user's file into the public listing or an archive, while the operator's own links work,
// down to an area and a work directory that are links.
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/expected.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::MakeDirs;
using testing_support::Names;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::RunKorvina;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

// The runs are root's, so a link with this owner belongs to another user; lchown takes the bare
// number, so no account is needed.
constexpr uid_t kUploader = 65534;
// Both files under etc carry this text, so one search for SECRET catches a leak of either.
const std::string kSecret = "root:SECRET-HASH:19000";

// The owner is set with lchown because chown would follow the link and hand the target to the
// uploader, leaving the link itself root's. A failed ASSERT here leaves only this helper, not the
// test that called it.
void Link(const std::string& target, const std::string& link, uid_t owner) {
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0) << link;
  ASSERT_EQ(lchown(link.c_str(), owner, owner), 0) << link;
}

// S5
TEST(LinksRunTest, AnUploadersLinksPublishNothingOfAnotherUser) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: links of another user need root (lchown)";
  TempDir dir;
  WriteFile(dir / "etc/shadow", kSecret);
  // Mode 0600 does not stop a run as root from reading the file, so the run itself has to refuse
  // the link.
  ASSERT_EQ(chmod((dir / "etc/shadow").c_str(), 0600), 0);
  WriteFile(dir / "etc/passwd", kSecret);
  WriteFile(dir / "src/Upload/README.TXT", "the upload's own file");
  Link(dir / "etc/shadow", dir / "src/Upload/FILE_ID.DIZ", kUploader);
  Link(dir / "etc/passwd", dir / "src/Upload/PASSWD", kUploader);
  Link(dir / "etc", dir / "src/Upload/ETC", kUploader);
  // This link stands where an upload's directory would; if it were followed, the area would gain
  // an archive for ETC, which the exact list of names below rules out.
  Link(dir / "etc", dir / "src/ETC", kUploader);
  // The operator's own links: a description, the area and the work directory.
  WriteFile(dir / "operator.diz", "The operator's description\r\n");
  WriteFile(dir / "src/OPER/DATA.TXT", "data");
  // Owner 0 is the user of the run, so this link is followed and its text reaches the listing.
  Link(dir / "operator.diz", dir / "src/OPER/FILE_ID.DIZ", 0);
  MakeDirs(dir / "real-area");
  MakeDirs(dir / "real-work");
  Link(dir / "real-area", dir / "area", 0);
  Link(dir / "real-work", dir / "work", 0);
  WriteFile(dir / "KORVINA.INI", dir / "work\r\n");

  const RunResult result = RunKorvina({dir.path(), {dir / "src", dir / "area"}, {}});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out.find("SECRET"), std::string::npos);
  EXPECT_EQ(result.err.find("SECRET"), std::string::npos);

  EXPECT_EQ(Names(dir / "real-area"),
            (std::vector<std::string>{"FILES.BBS", "OPER.ARJ", "UPLOAD.ARJ"}));
  // OPER shows the text behind root's link, while UPLOAD counts as having no description, since
  // its only FILE_ID.DIZ is the uploader's link.
  EXPECT_EQ(ReadFile(dir / "real-area/FILES.BBS"),
            "OPER.ARJ     [00] +The operator's description\r\n"
            "UPLOAD.ARJ   [00] " +
                testing_support::kNoDescription);
  for (const std::string& name : Names(dir / "real-area")) {
    EXPECT_EQ(ReadFile(dir / "real-area/" + name).find("SECRET"), std::string::npos) << name;
  }
  const RunResult listed = RunCommand(dir.path(), {"arj", "l", dir / "real-area/UPLOAD.ARJ"});
  ASSERT_EQ(listed.exit_code, 0) << listed.out;
  EXPECT_NE(listed.out.find("README.TXT"), std::string::npos) << listed.out;
  // The blanks before the 1 matter: a total of 11 would not match. The count also catches a link
  // archived under a name not looked for below.
  EXPECT_NE(listed.out.find("     1 files"), std::string::npos) << listed.out;
  // SHADOW is the name of a link's target, in case the file was stored under that instead.
  for (const char* name : {"FILE_ID.DIZ", "PASSWD", "SHADOW"}) {
    EXPECT_EQ(listed.out.find(name), std::string::npos) << name << " in\n" << listed.out;
  }
  EXPECT_TRUE(Names(dir / "real-work").empty());
  EXPECT_EQ(ReadFile(dir / "etc/shadow"), kSecret);
}

// A work directory that is an uploader's link to another user's directory is no work directory:
// the run stops before anything is copied anywhere.
TEST(LinksRunTest, AnUploadersLinkIsNoWorkDirectory) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: links of another user need root (lchown)";
  TempDir dir;
  WriteFile(dir / "src/GAMES/GAME.EXE", "MZ");
  WriteFile(dir / "area/FILES.BBS", "EARLIER.ARJ  [00] +earlier\r\n");
  MakeDirs(dir / "theirs");
  // The directory's owner is neither root nor the link's owner, so three users are involved.
  ASSERT_EQ(chown((dir / "theirs").c_str(), 4242, 4242), 0);
  Link(dir / "theirs", dir / "work", kUploader);
  WriteFile(dir / "KORVINA.INI", dir / "work\r\n");
  const std::string area_before = testing_support::Snapshot(dir / "area");

  const RunResult result = RunKorvina({dir.path(), {dir / "src", dir / "area"}, {}});
  EXPECT_EQ(result.exit_code, 3) << result.err;
  EXPECT_EQ(result.out.rfind("Runtime error 003 at ", 0), 0u) << result.out;
  // The search starts at the last part of the DOS path, because what precedes it depends on the
  // temporary directory.
  EXPECT_NE(result.err.find("\\work (" + dir / "work" +
                            ", the first line of KORVINA.INI): it is not a directory\n"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(Names(dir / "theirs").empty());
  EXPECT_EQ(testing_support::Snapshot(dir / "area"), area_before);
}

}  // namespace
