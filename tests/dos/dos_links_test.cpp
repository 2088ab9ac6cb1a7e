// Symbolic links in the search, the plain-file test, the path lookup and the opening of
// files: a link is followed only when it belongs to root or to the owner of what it points
// to; any other link is a system entry, and a path through it is not found.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dos_file.h"
#include "dos/dos_find.h"
#include "rt/find.h"
#include "support/temp_dir.h"

namespace dos {
namespace {

using testing_support::DosPath;
using testing_support::MakeDirs;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

// Neither id is root's and the two differ, so ownership alone decides each case. They are used as
// bare numbers, which chown and lchown take without an account of that id.
constexpr uid_t kUploader = 65534;
constexpr uid_t kSomeoneElse = 4242;

enum class Seen { kFile, kDirectory, kSystem };

// Targets are relative, so the host resolves them from the directory the link is in, the test's
// own.
struct LinkCase {
  const char* name;  // the link's host name, a valid 8.3 name
  const char* target;
  uid_t owner;  // of the link
  Seen seen;
};

// An uploader's links to what is not theirs, broken links, and links that are followed.
const LinkCase kLinkCases[] = {
    {"UPROOT", "secret", kUploader, Seen::kSystem},
    {"UPDIR", "theirs", kUploader, Seen::kSystem},
    {"UPGONE", "nowhere", kUploader, Seen::kSystem},
    {"UPLOOP", "UPLOOP", kUploader, Seen::kSystem},
    {"ROOTLINK", "secret", 0, Seen::kFile},
    {"ROOTDIR", "theirs", 0, Seen::kDirectory},
    {"UPMINE", "mine.txt", kUploader, Seen::kFile},
    {"UPMYDIR", "mydir", kUploader, Seen::kDirectory},
};

// Each test gets a fresh tree holding a root-owned file, another user's directory, the uploader's
// own file and directory, and every link of kLinkCases.
class DosLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so no test sees a half-built tree.
    if (geteuid() != 0) GTEST_SKIP() << "skipped: links of another user need root (lchown)";
    WriteFile(dir_ / "secret", "root:SECRET-HASH");
    ASSERT_EQ(chmod((dir_ / "secret").c_str(), 0600), 0);
    WriteFile(dir_ / "theirs/file.txt", "their file");
    // Only the directory changes hands; file.txt in it stays root's. UPDIR points to the
    // directory, so that is the owner its own is compared with: 65534 against 4242, not followed.
    ASSERT_EQ(chown((dir_ / "theirs").c_str(), kSomeoneElse, kSomeoneElse), 0);
    WriteFile(dir_ / "mine.txt", "the uploader's own");
    ASSERT_EQ(chown((dir_ / "mine.txt").c_str(), kUploader, kUploader), 0);
    WriteFile(dir_ / "mydir/file.txt", "in the uploader's own directory");
    ASSERT_EQ(chown((dir_ / "mydir").c_str(), kUploader, kUploader), 0);
    for (const LinkCase& c : kLinkCases) {
      const std::string link = dir_ / c.name;
      // symlink stores the target text without looking it up, which is how UPGONE can dangle and
      // UPLOOP can name itself.
      ASSERT_EQ(symlink(c.target, link.c_str()), 0) << c.name;
      // lchown changes the link itself. chown would go through it, giving the target away and
      // failing on UPGONE and UPLOOP.
      ASSERT_EQ(lchown(link.c_str(), c.owner, c.owner), 0) << c.name;
    }
  }

  std::string Dos(const std::string& relative) const {
    return DosPath(dir_.path()) + "\\" + relative;
  }

  // The name as given exactly, and in small letters (found through the DOS names).
  static std::vector<std::string> Spellings(const std::string& name) {
    std::string lower = name;
    // tolower is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char first.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return {name, lower};
  }

  TempDir dir_;
};

TEST_F(DosLinksTest, SearchShowsALinkThatIsNotFollowedAsASystemEntry) {
  constexpr std::uint8_t kAll = attribute::kHidden | attribute::kSystem | attribute::kDirectory;
  std::map<std::string, std::uint8_t> listed;
  Search search;
  FoundEntry found;
  for (ErrorCode step = FindFirst(Dos("*.*"), kAll, search, found); step == kNoError;
       step = FindNext(search, found)) {
    // A name listed twice would overwrite its first entry, so the count below proves presence, not
    // uniqueness.
    listed[found.host_name] = found.attributes;
  }
  for (const LinkCase& c : kLinkCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(listed.count(c.name), 1u);
    const std::uint8_t expected = c.seen == Seen::kFile        ? attribute::kArchive
                                  : c.seen == Seen::kDirectory ? attribute::kDirectory
                                                               : attribute::kSystem;
    // Equality also rules out extra bits: ROOTDIR must be kDirectory alone, and UPDIR kSystem
    // without kDirectory.
    EXPECT_EQ(listed[c.name], expected);
  }
}

TEST_F(DosLinksTest, PlainFileTestAndOpeningFollowOnlyTrustedLinks) {
  for (const LinkCase& c : kLinkCases) {
    for (const std::string& name : Spellings(c.name)) {
      SCOPED_TRACE(name);
      const bool file = c.seen == Seen::kFile;
      EXPECT_EQ(rt::PlainFileExists(rt::TextString(Dos(name))), file);
      // The single-name search with the directory bit finds directories too.
      Search search;
      FoundEntry found;
      // kSystem is left out of the mask, so a link shown as a system entry is not matched, while
      // ROOTDIR and UPMYDIR are.
      const ErrorCode single = FindFirst(Dos(name), attribute::kDirectory, search, found);
      EXPECT_EQ(single == kNoError, c.seen != Seen::kSystem);
      const OpenResult opened = OpenFile(Dos(name), OpenAccess::kRead);
      if (file) {
        ASSERT_EQ(opened.error, kNoError);
        char byte = 0;
        // Qualified because the unqualified name finds the test helper, which takes a host path.
        EXPECT_EQ(dos::ReadFile(opened.handle, &byte, 1).count, 1u);
        CloseHandle(opened.handle);
      } else {
        EXPECT_NE(opened.error, kNoError);
        EXPECT_EQ(opened.handle, -1);
      }
    }
  }
}

TEST_F(DosLinksTest, LinkThatIsNotFollowedIsNeverWrittenThrough) {
  // The exact name, the one reached through its DOS name, and a dangling link, where following it
  // would create the target.
  for (const char* name : {"UPROOT", "uproot", "UPGONE"}) {
    SCOPED_TRACE(name);
    const OpenResult created = CreateFile(Dos(name));
    EXPECT_EQ(created.error, kAccessDenied);
    if (created.handle >= 0) CloseHandle(created.handle);
    const OpenResult written = OpenFile(Dos(name), OpenAccess::kReadWrite);
    EXPECT_NE(written.error, kNoError);
    if (written.handle >= 0) CloseHandle(written.handle);
  }
  // Creating a file empties an existing one, so a create that went through UPROOT would show here.
  EXPECT_EQ(ReadFile(dir_ / "secret"), "root:SECRET-HASH");
  EXPECT_FALSE(testing_support::Exists(dir_ / "nowhere"));
}

TEST_F(DosLinksTest, PathThroughALinkThatIsNotFollowedIsNotFound) {
  struct Case {
    std::string path;
    bool found;
  };
  // On the host, UPDIR/.. leads back to the test directory, where mine.txt exists. The third case
  // therefore shows that ".." does not cancel a link that may not be passed.
  const Case cases[] = {
      {"UPDIR\\FILE.TXT", false},  {"updir\\file.txt", false},  {"UPDIR\\..\\MINE.TXT", false},
      {"ROOTDIR\\FILE.TXT", true}, {"rootdir\\file.txt", true}, {"UPMYDIR\\FILE.TXT", true},
      {"upmydir\\File.Txt", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(rt::PlainFileExists(rt::TextString(Dos(c.path))), c.found);
    const OpenResult opened = OpenFile(Dos(c.path), OpenAccess::kRead);
    EXPECT_EQ(opened.error, c.found ? kNoError : kPathNotFound);
    if (opened.handle >= 0) CloseHandle(opened.handle);
    if (!c.found) {
      const OpenResult created = CreateFile(Dos(c.path));
      EXPECT_EQ(created.error, kPathNotFound);
      if (created.handle >= 0) CloseHandle(created.handle);
    }
    // A wildcard search in the directory behind the link.
    const std::string pattern = c.path.substr(0, c.path.find('\\')) + "\\*.*";
    Search search;
    FoundEntry found;
    // With no attribute bits only plain files match, so success means file.txt itself was reached:
    // "updir\file.txt" gives the pattern "updir\*.*", which must find nothing.
    EXPECT_EQ(FindFirst(Dos(pattern), 0, search, found) == kNoError, c.found);
  }
  EXPECT_EQ(ReadFile(dir_ / "theirs/file.txt"), "their file");
}

}  // namespace
}  // namespace dos
