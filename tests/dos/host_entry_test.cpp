// Host entries come back to by their host paths (host_entry.h): a link in the last component is
// followed only when it belongs to root or to the owner of what it points to, also when it was
// put in the place of the entry a moment before; and the same rule in the search, the plain-file
// test, the path lookup and the opening of files.
#include "dos/host_entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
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
using testing_support::MakeLink;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr uid_t kUploader = 65534;
constexpr uid_t kSomeoneElse = 4242;

class HostEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "skipped: links of another user need root (lchown)";
    WriteFile(dir_ / "secret", "root:SECRET-HASH");
    WriteFile(dir_ / "plain", "plain file");
    WriteFile(dir_ / "mine", "the uploader's own");
    ASSERT_EQ(chown((dir_ / "mine").c_str(), kUploader, kUploader), 0);
    MakeDirs(dir_ / "theirs");
    ASSERT_EQ(chown((dir_ / "theirs").c_str(), kSomeoneElse, kSomeoneElse), 0);
  }

  TempDir dir_;
};

// S5
TEST_F(HostEntryTest, FollowsOnlyTheLinksOfRootOrOfTheTargetsOwner) {
  struct Case {
    const char* name;
    const char* target;  // nullptr: no link, the entry itself
    unsigned owner;
    bool opened;
  };
  const Case cases[] = {
      {"plain", nullptr, 0, true},
      {"theirs", nullptr, 0, true},
      {"root-link", "secret", 0, true},
      {"root-dir-link", "theirs", 0, true},
      {"own-link", "mine", kUploader, true},
      {"upload-link", "secret", kUploader, false},
      {"upload-dir-link", "theirs", kUploader, false},
      {"dangling", "nowhere", 0, false},
      {"loop", "loop", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_ / c.name;
    if (c.target != nullptr) MakeLink(c.target, path, c.owner);
    const std::optional<struct stat> info = StatHostEntry(path);
    EXPECT_EQ(info.has_value(), c.opened);
    // As a file is read and as a directory is entered: neither follows a link not followed.
    for (const int flags : {O_RDONLY | O_CLOEXEC, O_PATH | O_CLOEXEC}) {
      const UniqueFd fd = OpenHostEntry(path, flags);
      EXPECT_EQ(fd.valid(), c.opened) << flags;
      if (!c.opened) {
        EXPECT_EQ(errno, ELOOP);
      }
      struct stat opened {};
      if (fd && info) {
        ASSERT_EQ(fstat(fd.get(), &opened), 0);
        EXPECT_EQ(opened.st_ino, info->st_ino);
      }
    }
  }
  EXPECT_FALSE(OpenHostEntry(dir_ / "absent", O_RDONLY | O_CLOEXEC));
  EXPECT_EQ(errno, ENOENT);
}

// Asked for a directory, a plain file is refused as the host refuses it, also when only the
// entry itself is asked for (as a directory is entered).
TEST(HostEntryOpenTest, APlainFileIsNoDirectory) {
  const TempDir dir;
  WriteFile(dir / "file", "plain file");
  MakeDirs(dir / "sub");
  for (const int flags : {O_PATH | O_DIRECTORY | O_CLOEXEC, O_RDONLY | O_DIRECTORY | O_CLOEXEC}) {
    SCOPED_TRACE(flags);
    struct stat opened {};
    EXPECT_FALSE(OpenHostEntry(dir / "file", flags, &opened));
    EXPECT_EQ(errno, ENOTDIR);
    const UniqueFd sub = OpenHostEntry(dir / "sub/", flags, &opened);
    ASSERT_TRUE(sub);
    EXPECT_TRUE(S_ISDIR(opened.st_mode));
  }
  struct stat opened {};
  EXPECT_TRUE(OpenHostEntry(dir / "file", O_PATH | O_CLOEXEC, &opened));
  EXPECT_EQ(opened.st_size, 10);
}

// Flips a name again and again, by renames, between the operator's link to a plain file and an
// uploader's link to the secret, until it goes.
class LinkFlipper {
 public:
  LinkFlipper(const TempDir& dir, const std::string& name)
      : thread_([this, &dir, name] {
          for (unsigned round = 0; !done_; ++round) {
            // Each link is made again under a spare name and renamed over the name.
            const std::string spare = dir / ("spare" + std::to_string(round % 2));
            const bool upload = round % 2 == 1;
            std::remove(spare.c_str());
            if (symlink((dir / (upload ? "secret" : "plain")).c_str(), spare.c_str()) != 0 ||
                lchown(spare.c_str(), upload ? kUploader : 0, upload ? kUploader : 0) != 0 ||
                rename(spare.c_str(), name.c_str()) != 0) {
              ADD_FAILURE() << "cannot flip the link";
              return;
            }
          }
        }) {}
  ~LinkFlipper() {
    done_ = true;
    thread_.join();
  }
  LinkFlipper(const LinkFlipper&) = delete;
  LinkFlipper& operator=(const LinkFlipper&) = delete;

 private:
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// An open that looked at the operator's link never opens what the uploader's link points to,
// whether the host path is opened directly or a file is opened by its DOS name.
TEST_F(HostEntryTest, ALinkSwappedInBetweenTheLookAndTheOpenIsNotFollowed) {
  struct Opener {
    const char* name;
    int (*open)(const std::string& host_path);
  };
  const Opener openers[] = {
      {"OpenHostEntry",
       [](const std::string& path) { return OpenHostEntry(path, O_RDONLY | O_CLOEXEC).release(); }},
      {"OpenFile",
       [](const std::string& path) {
         return OpenFile(testing_support::DosPath(path), OpenAccess::kRead).handle;
       }},
  };
  const std::string name = dir_ / "NAME";
  MakeLink(dir_ / "plain", name, 0);
  const LinkFlipper flipper(dir_, name);
  for (const Opener& opener : openers) {
    SCOPED_TRACE(opener.name);
    int opened = 0;
    int secrets = 0;
    for (int attempt = 0; attempt < 20000; ++attempt) {
      const UniqueFd fd(opener.open(name));
      if (!fd) continue;
      ++opened;
      char first = 0;
      if (read(fd.get(), &first, 1) == 1 && first == 'r') ++secrets;
    }
    EXPECT_EQ(secrets, 0) << "of " << opened << " opened";
    EXPECT_GT(opened, 0);
  }
}

// The same rule as every DOS service keeps it: the search, the plain-file test, the path lookup
// and the opening of files. Any link not followed is a system entry, and a path through it is not
// found.

enum class Seen { kFile, kDirectory, kSystem };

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

class DosLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "skipped: links of another user need root (lchown)";
    WriteFile(dir_ / "secret", "root:SECRET-HASH");
    ASSERT_EQ(chmod((dir_ / "secret").c_str(), 0600), 0);
    WriteFile(dir_ / "theirs/file.txt", "their file");
    ASSERT_EQ(chown((dir_ / "theirs").c_str(), kSomeoneElse, kSomeoneElse), 0);
    WriteFile(dir_ / "mine.txt", "the uploader's own");
    ASSERT_EQ(chown((dir_ / "mine.txt").c_str(), kUploader, kUploader), 0);
    WriteFile(dir_ / "mydir/file.txt", "in the uploader's own directory");
    ASSERT_EQ(chown((dir_ / "mydir").c_str(), kUploader, kUploader), 0);
    for (const LinkCase& c : kLinkCases) {
      const std::string link = dir_ / c.name;
      ASSERT_EQ(symlink(c.target, link.c_str()), 0) << c.name;
      ASSERT_EQ(lchown(link.c_str(), c.owner, c.owner), 0) << c.name;
    }
  }

  std::string Dos(const std::string& relative) const {
    return DosPath(dir_.path()) + "\\" + relative;
  }

  // The name as given exactly, and in small letters (found through the DOS names).
  static std::vector<std::string> Spellings(const std::string& name) {
    std::string lower = name;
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
    listed[found.host_name] = found.attributes;
  }
  for (const LinkCase& c : kLinkCases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(listed.count(c.name), 1u);
    const std::uint8_t expected = c.seen == Seen::kFile        ? attribute::kArchive
                                  : c.seen == Seen::kDirectory ? attribute::kDirectory
                                                               : attribute::kSystem;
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
      const ErrorCode single = FindFirst(Dos(name), attribute::kDirectory, search, found);
      EXPECT_EQ(single == kNoError, c.seen != Seen::kSystem);
      const OpenResult opened = OpenFile(Dos(name), OpenAccess::kRead);
      if (file) {
        ASSERT_EQ(opened.error, kNoError);
        char byte = 0;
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
  for (const char* name : {"UPROOT", "uproot", "UPGONE"}) {
    SCOPED_TRACE(name);
    const OpenResult created = CreateFile(Dos(name));
    EXPECT_EQ(created.error, kAccessDenied);
    if (created.handle >= 0) CloseHandle(created.handle);
    const OpenResult written = OpenFile(Dos(name), OpenAccess::kReadWrite);
    EXPECT_NE(written.error, kNoError);
    if (written.handle >= 0) CloseHandle(written.handle);
  }
  EXPECT_EQ(ReadFile(dir_ / "secret"), "root:SECRET-HASH");
  EXPECT_FALSE(testing_support::Exists(dir_ / "nowhere"));
}

TEST_F(DosLinksTest, PathThroughALinkThatIsNotFollowedIsNotFound) {
  struct Case {
    std::string path;
    bool found;
  };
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
    EXPECT_EQ(FindFirst(Dos(pattern), 0, search, found) == kNoError, c.found);
  }
  EXPECT_EQ(ReadFile(dir_ / "theirs/file.txt"), "their file");
}

}  // namespace
}  // namespace dos
