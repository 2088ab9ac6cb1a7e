// The checks before the listing is touched, each on a real tree with the real archiver: the
// listing's rule (a regular file of one link, of the right owner where uploaders may write the
// area), the command interpreter, and the words after the two parameters. A refused listing or
// interpreter stops the run with its line and exit code, and nothing at all is written; what is
// taken simply works.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Exists;
using testing_support::LastLine;
using testing_support::MakeDirs;
using testing_support::MakeLink;
using testing_support::NobodyUid;
using testing_support::ReadFile;
using testing_support::RealArj;
using testing_support::RunKorvina;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kEarlier = "EARLIER.ARJ  [00] +earlier\r\n";
const std::string kGamesEntry = "GAMES.ARJ    [00] +Games\r\n";

// One upload GAMES in src, an area with an earlier entry, an empty work directory; and a file
// of root's (the test's own user's) that no listing may reach.
struct Site {
  TempDir dir;
  Site() {
    WriteFile(dir / "src/GAMES/FILE_ID.DIZ", "Games\r\n");
    WriteFile(dir / "src/GAMES/GAME.EXE", "MZ");
    WriteFile(dir / "area/FILES.BBS", kEarlier);
    MakeDirs(dir / "work");
    WriteFile(dir / "KORVINA.INI", dir / "work\r\n");
    WriteFile(dir / "etc/PRECIOUS", "root's own\n");
  }
  std::string Precious() const { return dir / "etc/PRECIOUS"; }
  // The source as an upload directory that everyone may write, the area left out.
  void UploadDirectory() const { ASSERT_EQ(chmod((dir / "src").c_str(), 0777), 0); }
  void GiveToNobody(const std::string& path) const {
    ASSERT_EQ(lchown(path.c_str(), NobodyUid(), static_cast<gid_t>(-1)), 0) << path;
  }
  // Every entry of the site with its contents and times, but the work directory's own times:
  // the run takes its lock there (a directory made and removed again) before the checks.
  std::string Snapshot() const {
    std::string snapshot = testing_support::Snapshot(dir.path());
    const std::size_t work = snapshot.find("\n/work mode=");
    if (work != std::string::npos)
      snapshot.erase(work + 6, snapshot.find('\n', work + 1) - work - 6);
    return snapshot;
  }
};

// The listing's rule: each case a listing (or the way to it), with the words of its stop, or taken
// (exit 0) with the new entry after what it held. With the source alone on the command line the
// area is the source.
// S23, S24, S25, S26
TEST(ListingCheckTest, OnlyTheOperatorsListingIsWritten) {
  struct Case {
    const char* what;
    bool needs_root;  // to give a file to another user
    std::function<void(Site&)> prepare;
    std::vector<std::string> args;
    std::string refusal;               // the end of the stop line; empty: the run works
    std::string listing{};             // the listing's path below the site, for a run that works
    std::string stop = "Cannot open";  // how the stop line begins, and its exit code
    int exit_code = 5;
  };
  const Case cases[] = {
      {"a hard link of root's file, made by root in an upload directory",
       false,
       [](Site& s) {
         s.UploadDirectory();
         ASSERT_EQ(link(s.Precious().c_str(), (s.dir / "src/FILES.BBS").c_str()), 0);
       },
       {"src"},
       "FILES.BBS has other names (hard links)"},
      {"the operator's listing with a second name in the area",
       false,
       [](Site& s) {
         ASSERT_EQ(link((s.dir / "area/FILES.BBS").c_str(), (s.dir / "area/OLD.BBS").c_str()), 0);
       },
       {"src", "area"},
       "FILES.BBS has other names (hard links)"},
      {"the uploader's own FILES.BBS in an upload directory",
       true,
       [](Site& s) {
         s.UploadDirectory();
         WriteFile(s.dir / "src/FILES.BBS", "the uploader's\r\n");
         s.GiveToNobody(s.dir / "src/FILES.BBS");
       },
       {"src"},
       "FILES.BBS belongs to another user"},
      {"the uploader's link to their own file in an upload directory",
       true,
       [](Site& s) {
         s.UploadDirectory();
         WriteFile(s.dir / "home/MINE", "the uploader's\r\n");
         s.GiveToNobody(s.dir / "home/MINE");
         MakeLink(s.dir / "home/MINE", s.dir / "src/FILES.BBS", NobodyUid());
       },
       {"src"},
       "FILES.BBS belongs to another user"},
      {"the uploader's link to root's file in an upload directory",
       true,
       [](Site& s) {
         s.UploadDirectory();
         MakeLink(s.Precious(), s.dir / "src/FILES.BBS", NobodyUid());
       },
       {"src"},
       "FILES.BBS is a link that is not followed"},
      {"another user's link to root's area on the area's way",
       true,
       [](Site& s) { MakeLink(s.dir / "area", s.dir / "lnk", NobodyUid()); },
       {"src", "lnk"},
       "path not found",
       "",
       "Cannot create",
       3},
      {"a directory",
       false,
       [](Site& s) {
         std::remove((s.dir / "area/FILES.BBS").c_str());
         MakeDirs(s.dir / "area/FILES.BBS");
       },
       {"src", "area"},
       "FILES.BBS is a directory"},
      {"a FIFO",
       false,
       [](Site& s) {
         std::remove((s.dir / "area/FILES.BBS").c_str());
         ASSERT_EQ(mkfifo((s.dir / "area/FILES.BBS").c_str(), 0644), 0);
       },
       {"src", "area"},
       "FILES.BBS is no regular file"},
      {"the BBS's user's listing in an area only its owner and group can write",
       true,
       [](Site& s) {
         ASSERT_EQ(chmod((s.dir / "area").c_str(), 0775), 0);
         s.GiveToNobody(s.dir / "area/FILES.BBS");
       },
       {"src", "area"},
       "",
       "area/FILES.BBS"},
      {"the area owner's listing in an upload directory",
       true,
       [](Site& s) {
         s.UploadDirectory();
         s.GiveToNobody(s.dir / "src");
         WriteFile(s.dir / "src/FILES.BBS", kEarlier);
         s.GiveToNobody(s.dir / "src/FILES.BBS");
       },
       {"src"},
       "",
       "src/FILES.BBS"},
      {"the operator's own listing in an upload directory",
       false,
       [](Site& s) {
         s.UploadDirectory();
         WriteFile(s.dir / "src/FILES.BBS", kEarlier);
       },
       {"src"},
       "",
       "src/FILES.BBS"},
      {"the operator's link to their own listing elsewhere",
       false,
       [](Site& s) {
         WriteFile(s.dir / "lists/GAMES.BBS", kEarlier);
         std::remove((s.dir / "area/FILES.BBS").c_str());
         ASSERT_EQ(symlink((s.dir / "lists/GAMES.BBS").c_str(), (s.dir / "area/FILES.BBS").c_str()),
                   0);
       },
       {"src", "area"},
       "",
       "lists/GAMES.BBS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && geteuid() != 0) {
      std::printf("skipped \"%s\": giving a file to another user needs root\n", c.what);
      continue;
    }
    Site site;
    c.prepare(site);
    if (testing::Test::HasFatalFailure()) return;
    const std::string before = site.Snapshot();
    const RunResult result = RunKorvina({site.dir.path(), c.args, {}});
    if (c.refusal.empty()) {
      EXPECT_EQ(result.exit_code, 0) << result.err;
      EXPECT_EQ(ReadFile(site.dir / c.listing), kEarlier + kGamesEntry);
      continue;
    }
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    char message[32];
    std::snprintf(message, sizeof message, "Runtime error %03d at ", c.exit_code);
    EXPECT_EQ(result.out.rfind(message, 0), 0u) << result.out;
    const std::string line = LastLine(result.err);
    EXPECT_TRUE(line.starts_with(c.stop + " C:\\")) << line;
    EXPECT_TRUE(line.ends_with("\\FILES.BBS (in " + c.args.back() + ", " +
                               (c.args.size() == 1 ? "the first" : "the second") +
                               " parameter): " + c.refusal))
        << line;
    EXPECT_EQ(result.err.find("Add dir to area"), std::string::npos);
    EXPECT_EQ(site.Snapshot(), before);
    EXPECT_EQ(ReadFile(site.Precious()), "root's own\n");
  }
}

// The rule is kept again by the file that the entry is written into: a listing that became a
// hard link of root's file while the archiver ran stops the run there, the archive goes again,
// and root's file keeps every byte.
// S25, S27
TEST(ListingCheckTest, IsKeptByTheFileTheEntryIsWrittenInto) {
  Site site;
  const std::string listing = site.dir / "area/FILES.BBS";
  testing_support::MakeExecutable(site.dir / "bin/arj", "#!/bin/sh\nln -f '" + site.Precious() +
                                                            "' '" + listing + "'\nexec '" +
                                                            RealArj() + "' \"$@\"\n");
  const RunResult result = RunKorvina(
      {site.dir.path(), {"src", "area"}, {"PATH=" + site.dir / "bin" + ":/usr/bin:/bin"}});
  EXPECT_EQ(result.exit_code, 5) << result.err;
  const std::string line = LastLine(result.err);
  EXPECT_TRUE(line.starts_with("Cannot write C:\\")) << line;
  EXPECT_TRUE(line.ends_with(
      "\\FILES.BBS (in area, the second parameter): FILES.BBS has other names (hard links)"))
      << line;
  EXPECT_EQ(ReadFile(site.Precious()), "root's own\n");
  EXPECT_FALSE(Exists(site.dir / "area/GAMES.ARJ"));
}

// Only the built-in interpreter can pack on this host; a COMSPEC that names another program
// stops the run before anything is written. An empty, a relative one and one that names no
// program stay as they were (their reasons are told per subdirectory).
// S28
TEST(InterpreterCheckTest, ACommandInterpreterOtherThanTheBuiltInOneStops) {
  struct Case {
    std::string comspec;
    std::string line;  // the stop line; empty: the run works
  };
  const Case cases[] = {
      {"/bin/sh", "COMSPEC names /bin/sh: only the built-in interpreter can pack on this host"},
      {"C:\\bin\\sh", "COMSPEC names /bin/sh: only the built-in interpreter can pack on this host"},
      {"Z:\\COMMAND.COM", ""},
      {"z:\\command.com", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comspec);
    Site site;
    const std::string before = site.Snapshot();
    const RunResult result = RunKorvina(
        {site.dir.path(), {"src", "area"}, {"PATH=/usr/bin:/bin", "COMSPEC=" + c.comspec}});
    if (c.line.empty()) {
      EXPECT_EQ(result.exit_code, 0) << result.err;
      EXPECT_EQ(ReadFile(site.dir / "area/FILES.BBS"), kEarlier + kGamesEntry);
      continue;
    }
    EXPECT_EQ(result.exit_code, 5) << result.err;
    EXPECT_EQ(LastLine(result.err), c.line);
    EXPECT_EQ(site.Snapshot(), before);
  }
}

// Words after the two parameters stay ignored, as designed, and the screen says which.
TEST(ParameterTest, WordsAfterTheTwoParametersAreIgnoredAndSaidSo) {
  struct Case {
    std::vector<std::string> args;
    std::string line;  // empty: no such line
  };
  const Case cases[] = {
      {{"src", "area"}, ""},
      {{"src", "area", "AREA"}, "the third parameter, AREA, is ignored\n"},
      {{"src", "area", "x", "y"}, "the third and later parameters, x y, are ignored\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Site site;
    const RunResult result = RunKorvina({site.dir.path(), c.args, {}});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(ReadFile(site.dir / "area/FILES.BBS"), kEarlier + kGamesEntry);
    EXPECT_FALSE(Exists(site.dir / "AREA"));
    if (c.line.empty()) {
      EXPECT_EQ(result.err.find("ignored"), std::string::npos) << result.err;
    } else {
      EXPECT_NE(result.err.find(c.line), std::string::npos) << result.err;
    }
  }
}

}  // namespace
