// What an upload cannot give, or tries to trick the run with: a FILE_ID.DIZ or a folder the
// operator cannot read fails that subdirectory alone; an uploader swapping a subdirectory for a
// link, or hard-linking another user's file into it, never gets that file published; what a
// subdirectory leaves out is said; and where the area is the source, the clean-up of leftover
// copies removes only the running user's own, unheld ones. After every run the area has
// changed only by whole subdirectories (support/area_check.h).
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/area_check.h"
#include "support/expected.h"
#include "support/live_run.h"
#include "support/run_program.h"
#include "support/site.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ArchivedNames;
using testing_support::AreaBefore;
using testing_support::EntryOf;
using testing_support::Exists;
using testing_support::ExpectWholeSubdirectories;
using testing_support::LockHolder;
using testing_support::MakeDirs;
using testing_support::Names;
using testing_support::NoteArea;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::RunKorvinaWithin;
using testing_support::RunResult;
using testing_support::WriteFile;

using Names_ = std::vector<std::string>;

const uid_t kNobody = testing_support::NobodyUid();

// Everything an archive holds, as the real archiver prints it.
std::string ArchivedBytes(const std::string& archive) {
  return RunCommand("/", {"arj", "p", archive}).out;
}

void GiveTo(const std::string& path, uid_t owner) {
  ASSERT_EQ(chown(path.c_str(), owner, owner), 0) << path;
}

using testing_support::Site;

// Run as an unprivileged operator: a FILE_ID.DIZ, a file or a folder that an uploader closed
// fails its subdirectory with the reason; every other one, before and after, is packed.
TEST(UploadTest, WhatTheOperatorCannotReadFailsThatSubdirectoryAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: running as nobody (setpriv, chown) needs root";
  Site site;
  for (const char* name : {"ALPHA", "CHARLIE", "ZULU"}) {
    WriteFile(site.Source() + "/" + name + "/FILE_ID.DIZ", std::string(name) + "\r\n");
    WriteFile(site.Source() + "/" + name + "/DATA.BIN", name);
  }
  WriteFile(site.Source() + "/BADDIZ/FILE_ID.DIZ", "closed by its uploader\r\n");
  WriteFile(site.Source() + "/BADDIZ/DATA.BIN", "data");
  ASSERT_EQ(chmod((site.Source() + "/BADDIZ/FILE_ID.DIZ").c_str(), 0600), 0);
  WriteFile(site.Source() + "/BADFILE/OPEN.TXT", "open");
  WriteFile(site.Source() + "/BADFILE/CLOSED.BIN", "closed by its uploader");
  ASSERT_EQ(chmod((site.Source() + "/BADFILE/CLOSED.BIN").c_str(), 0600), 0);
  WriteFile(site.Source() + "/LOCKED/DATA.BIN", "data");
  ASSERT_EQ(chmod((site.Source() + "/LOCKED").c_str(), 0700), 0);
  for (const std::string& own : {site.Area(), site.Listing(), site.Work()}) GiveTo(own, kNobody);
  const AreaBefore before = NoteArea(site.Area());

  const RunResult result =
      RunKorvinaWithin(site.dir.path(), {site.Source(), site.Area()}, {}, true);
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.err.find("Adding BADDIZ failed: FILE_ID.DIZ cannot be read: access denied\n"),
            std::string::npos)
      << result.err;
  EXPECT_NE(
      result.err.find("Adding LOCKED failed: the subdirectory cannot be read: access denied\n"),
      std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("Adding BADFILE failed: "), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("subdirectories not packed: 3\n"
                            "  BADDIZ: FILE_ID.DIZ cannot be read: access denied\n"
                            "  BADFILE: "),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("  LOCKED: the subdirectory cannot be read: access denied\n"
                            " Archives this run added to the area: "),
            std::string::npos)
      << result.err;
  EXPECT_EQ(ReadFile(site.Listing()),
            EntryOf("ALPHA", "ALPHA") + EntryOf("CHARLIE", "CHARLIE") + EntryOf("ZULU", "ZULU"));
  EXPECT_EQ(ExpectWholeSubdirectories(before, site.Area()),
            (Names_{"ALPHA.ARJ", "CHARLIE.ARJ", "ZULU.ARJ"}));
  EXPECT_TRUE(Names(site.Work()).empty());
}

// An uploader's process that swaps its own subdirectory with its link to a directory it cannot
// read, as fast as it can, for as long as the test lets it.
class Swapper {
 public:
  Swapper(const std::string& subdirectory, const std::string& link, const std::string& target,
          uid_t uploader) {
    int ready[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      // Only calls that are safe after fork in a process with threads.
      close(ready[0]);
      if (setgroups(0, nullptr) != 0 || setgid(uploader) != 0 || setuid(uploader) != 0 ||
          symlink(target.c_str(), link.c_str()) != 0) {
        _exit(1);
      }
      const char yes = 'y';
      if (write(ready[1], &yes, 1) != 1) _exit(1);
      close(ready[1]);
      for (;;) {
        syscall(SYS_renameat2, AT_FDCWD, subdirectory.c_str(), AT_FDCWD, link.c_str(),
                RENAME_EXCHANGE);
      }
    }
    close(ready[1]);
    char answer = 'n';
    while (read(ready[0], &answer, 1) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    swapping_ = answer == 'y';
  }
  ~Swapper() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  Swapper(const Swapper&) = delete;
  Swapper& operator=(const Swapper&) = delete;
  bool swapping() const { return swapping_; }

 private:
  pid_t pid_ = -1;
  bool swapping_ = false;
};

int RaceRuns() {
  const char* given = std::getenv("KORVINA_RACE_RUNS");
  return given != nullptr ? std::atoi(given) : 40;
}

// Root runs korvina over an upload folder while its uploader swaps a subdirectory for a link to
// another user's private directory: over many runs, nothing of that directory ever reaches an
// archive or the listing.
TEST(UploadTest, AnUploaderSwappingItsSubdirectoryForALinkPublishesNothingOfTheTarget) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: an uploader's process (setuid) needs root";
  Site site;
  WriteFile(site.dir / "private/FILE_ID.DIZ", "TOP SECRET description\r\n");
  WriteFile(site.dir / "private/SECRET.TXT", "top secret bytes");
  ASSERT_EQ(chmod((site.dir / "private").c_str(), 0700), 0);
  WriteFile(site.Source() + "/UPLOAD/FILE_ID.DIZ", "A public upload\r\n");
  WriteFile(site.Source() + "/UPLOAD/PUBLIC.TXT", "public bytes");
  WriteFile(site.Source() + "/OTHER/OTHER.TXT", "other bytes");
  for (const std::string& own :
       {site.Source(), site.Source() + "/UPLOAD", site.Source() + "/UPLOAD/FILE_ID.DIZ",
        site.Source() + "/UPLOAD/PUBLIC.TXT"}) {
    GiveTo(own, kNobody);
  }
  Swapper swapper(site.Source() + "/UPLOAD", site.Source() + "/.swap", site.dir / "private",
                  kNobody);
  ASSERT_TRUE(swapper.swapping());

  int packed = 0, changed = 0;
  const int runs = RaceRuns();
  for (int run = 0; run < runs; ++run) {
    SCOPED_TRACE("run " + std::to_string(run));
    const std::string area = site.dir / ("area" + std::to_string(run));
    MakeDirs(area);
    const AreaBefore before = NoteArea(area);
    const RunResult result = RunKorvinaWithin(site.dir.path(), {site.Source(), area});
    EXPECT_TRUE(result.exit_code == 0 || result.exit_code == 1) << result.err;
    const std::string listing = ReadFile(area + "/FILES.BBS");
    EXPECT_EQ(listing.find("SECRET"), std::string::npos) << listing;
    for (const std::string& name : Names(area)) {
      if (!name.ends_with(".ARJ")) continue;
      const Names_ archived = ArchivedNames(area + "/" + name);
      EXPECT_EQ(std::find(archived.begin(), archived.end(), "SECRET.TXT"), archived.end()) << name;
      const std::string bytes = ArchivedBytes(area + "/" + name);
      EXPECT_EQ(bytes.find("top secret"), std::string::npos) << name;
      EXPECT_EQ(bytes.find("TOP SECRET"), std::string::npos) << name;
    }
    ExpectWholeSubdirectories(before, area);
    EXPECT_TRUE(Names(site.Work()).empty());
    packed += result.err.find("Adding UPLOAD ok!") != std::string::npos;
    changed += result.err.find("the subdirectory changed during the run") != std::string::npos;
    if (::testing::Test::HasFailure()) break;
  }
  std::printf("%d runs: UPLOAD packed %d times, found changed %d times\n", runs, packed, changed);
}

// Root has hard-linked its own secret file into an uploader's subdirectory, once as
// FILE_ID.DIZ: neither reaches the listing or the archive, and the screen says what was left
// out. The uploader's own hard-linked files are packed.
// S6
TEST(UploadTest, AnotherOwnersHardLinkIsLeftOutAndSaidSo) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: giving the upload to another user needs root";
  Site site;
  WriteFile(site.dir / "secret", "root's secret shadow\r\n");
  ASSERT_EQ(chmod((site.dir / "secret").c_str(), 0600), 0);
  const std::string upload = site.Source() + "/UPLOAD";
  WriteFile(upload + "/PUBLIC.TXT", "public bytes");
  WriteFile(upload + "/OWN.TXT", "the uploader's own, linked twice");
  ASSERT_EQ(link((upload + "/OWN.TXT").c_str(), (upload + "/OWN2.TXT").c_str()), 0);
  for (const std::string& own : {upload, upload + "/PUBLIC.TXT", upload + "/OWN.TXT"}) {
    GiveTo(own, kNobody);
  }
  ASSERT_EQ(link((site.dir / "secret").c_str(), (upload + "/FILE_ID.DIZ").c_str()), 0);
  ASSERT_EQ(link((site.dir / "secret").c_str(), (upload + "/SHADOW.TXT").c_str()), 0);
  const AreaBefore before = NoteArea(site.Area());

  const RunResult result = site.Run();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(ReadFile(site.Listing()), EntryOf("UPLOAD"));
  EXPECT_EQ(ArchivedNames(site.Area() + "/UPLOAD.ARJ"),
            (Names_{"OWN.TXT", "OWN2.TXT", "PUBLIC.TXT"}));
  EXPECT_EQ(ArchivedBytes(site.Area() + "/UPLOAD.ARJ").find("secret shadow"), std::string::npos);
  EXPECT_NE(result.err.find("Adding UPLOAD ok!\nLeft out of UPLOAD: FILE_ID.DIZ (a link not "
                            "followed, or no plain file), SHADOW.TXT (a link not followed, or no "
                            "plain file)\n"),
            std::string::npos)
      << result.err;
  EXPECT_EQ(ExpectWholeSubdirectories(before, site.Area()), (Names_{"UPLOAD.ARJ"}));
}

// A folder inside a subdirectory and a hidden file are left out of its archive, and said so.
TEST(UploadTest, WhatASubdirectoryLeavesOutIsSaid) {
  Site site;
  WriteFile(site.Source() + "/MODPACK/README.TXT", "the mod");
  WriteFile(site.Source() + "/MODPACK/extras/MORE.TXT", "below: never packed");
  WriteFile(site.Source() + "/MODPACK/.nfo", "hidden");
  const AreaBefore before = NoteArea(site.Area());
  const RunResult result = site.Run();
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_NE(
      result.err.find(
          "Adding MODPACK ok!\nLeft out of MODPACK: .nfo (a hidden file), extras (a directory)\n"),
      std::string::npos)
      << result.err;
  EXPECT_EQ(ArchivedNames(site.Area() + "/MODPACK.ARJ"), (Names_{"README.TXT"}));
  EXPECT_EQ(ExpectWholeSubdirectories(before, site.Area()), (Names_{"MODPACK.ARJ"}));
}

// One more plain file of one stem and extension than the aliases of that stem can name: one of
// them has no DOS name, and the subdirectory is not packed rather than packed without it.
TEST(UploadTest, AFileWithoutADosNameFailsItsSubdirectory) {
  Site site;
  constexpr int kAliases = 36 * 36 * 36;
  const std::string many = site.Source() + "/MANY";
  MakeDirs(many);
  for (int i = 0; i <= kAliases; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/longname %05d.txt", i);
    const int fd = open((many + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << name;
    close(fd);
  }
  WriteFile(site.Source() + "/OTHER/OTHER.TXT", "other");
  const AreaBefore before = NoteArea(site.Area());
  const RunResult result = site.Run();
  EXPECT_EQ(result.exit_code, 1) << result.err;
  EXPECT_NE(result.err.find("Adding MANY failed: longname 46656.txt has no DOS name\n"),
            std::string::npos)
      << result.err.substr(0, 2000);
  EXPECT_TRUE(
      result.err.find("subdirectories not packed: 1\n  MANY: longname 46656.txt has no DOS name\n"
                      " Archives this run added to the area: ") != std::string::npos)
      << result.err.substr(result.err.size() > 2000 ? result.err.size() - 2000 : 0);
  EXPECT_EQ(ExpectWholeSubdirectories(before, site.Area()), (Names_{"OTHER.ARJ"}));
}

// One more subdirectory of one stem than the aliases of that stem can name: the last in byte
// order has no DOS name, and is counted and named in the final lines like one not packed.
// Some 15 seconds: run in the plain build, and in a sanitized one only when KORVINA_LONG_TESTS
// is set.
TEST(UploadTest, ASubdirectoryWithoutADosNameIsCountedAndNamed) {
  if (KORVINA_SANITIZED && std::getenv("KORVINA_LONG_TESTS") == nullptr) {
    GTEST_SKIP() << "skipped: 46,657 subdirectories take long in a sanitized build; set "
                    "KORVINA_LONG_TESTS to run";
  }
  Site site;
  constexpr int kAliases = 36 * 36 * 36;
  for (int i = 0; i <= kAliases; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/upload folder %05d", i);
    ASSERT_EQ(mkdir((site.Source() + name).c_str(), 0755), 0) << name;
  }
  const AreaBefore before = NoteArea(site.Area());
  const RunResult result = site.Run();
  EXPECT_EQ(result.exit_code, 1) << result.err.substr(0, 2000);
  EXPECT_NE(result.err.find("subdirectories not packed: " + std::to_string(kAliases + 1) + "\n"),
            std::string::npos);
  EXPECT_TRUE(result.err.ends_with("\n  upload folder 46656: it has no DOS name\n"))
      << result.err.substr(result.err.size() > 2000 ? result.err.size() - 2000 : 0);
  EXPECT_TRUE(ExpectWholeSubdirectories(before, site.Area()).empty());
}

// With the area omitted the area is the source, where an uploader may keep a file of any name:
// of the leftover copies only the running user's own are removed, and none that a live process
// holds.
// S11, S12
TEST(UploadTest, WithTheAreaOmittedOnlyTheUsersOwnUnheldLeftoversAreRemoved) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: giving a file to another user needs root";
  Site site;
  WriteFile(site.Source() + "/GAMES/GAME.EXE", "MZ");
  const std::string uploaders = site.Source() + "/.korvina-copy-Notes1";
  const std::string own = site.Source() + "/.korvina-copy-Ab12Cd";
  const std::string held = site.Source() + "/.korvina-copy-Lk9Xy2";
  WriteFile(uploaders, "the uploader's notes");
  GiveTo(uploaders, kNobody);
  WriteFile(own, "a killed run's copy");
  WriteFile(held, "a live run's copy");
  LockHolder holder(held, LockHolder::Kind::kFlockExclusive);
  ASSERT_TRUE(holder.held());
  AreaBefore before = NoteArea(site.Source());
  before.files.erase(".korvina-copy-Ab12Cd");

  const RunResult result = RunKorvinaWithin(site.dir.path(), {site.Source()});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  ASSERT_TRUE(Exists(uploaders)) << "the uploader's file was removed";
  EXPECT_EQ(ReadFile(uploaders), "the uploader's notes");
  EXPECT_FALSE(Exists(own));
  ASSERT_TRUE(Exists(held)) << "the copy held by a live process was removed";
  EXPECT_EQ(ReadFile(held), "a live run's copy");
  EXPECT_EQ(ReadFile(site.Source() + "/FILES.BBS"), EntryOf("GAMES"));
  EXPECT_EQ(ExpectWholeSubdirectories(before, site.Source()), (Names_{"GAMES.ARJ"}));
}

}  // namespace
