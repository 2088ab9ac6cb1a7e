// korvina --dry-run SOURCE [AREA] beside a real run on a copy of the same tree: every byte of
// the source, the work directory and the area stays as it was, each subdirectory comes to the
// decision the real run comes to (packed, already packed, the failures and their reasons, what
// is left out), and the exit code is the real run's.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::MakeDirs;
using testing_support::ReadFile;
using testing_support::RunCommand;
using testing_support::RunKorvina;
using testing_support::RunResult;
using testing_support::Snapshot;
using testing_support::TempDir;
using testing_support::WriteFile;

// A site whose every path is relative, so that a copy of it is the same site: KORVINA.INI
// names "work", and the run is started in the site with "up" and "area".
struct Site {
  std::string root;
  explicit Site(std::string at) : root(std::move(at)) {
    WriteFile(root + "/up/GAMES/FILE_ID.DIZ", "Galactic Raiders\r\n");
    WriteFile(root + "/up/GAMES/RAID.EXE", "MZ raiders");
    WriteFile(root + "/up/Commander Keen/KEEN.EXE", "MZ keen");
    WriteFile(root + "/up/Commander Keen/.nfo", "left out: hidden");
    WriteFile(root + "/up/Commander Keen/extras/MAP.TXT", "left out: a directory");
    WriteFile(root + "/area/FILES.BBS", "EARLIER.ARJ  [00] +an earlier batch\r\n");
    WriteFile(root + "/area/EARLIER.ARJ", "an earlier archive");
    MakeDirs(root + "/work");
    WriteFile(root + "/KORVINA.INI", "work\r\n");
  }
  RunResult Run(const std::vector<std::string>& args) const { return RunKorvina({root, args, {}}); }
};

// The lines that say how each subdirectory ended and what it left out, and the final lines,
// with a dry run's words turned into the run's and the site's DOS path into "{site}", so that
// the two can be compared.
std::vector<std::string> Decisions(const std::string& screen, const std::string& root) {
  const std::string site = testing_support::WholeDosPath(root);
  std::vector<std::string> lines;
  std::istringstream in(screen);
  bool final_lines = false;
  for (std::string line; std::getline(in, line);) {
    for (const auto& [dry, real] : std::vector<std::pair<std::string, std::string>>{
             {" would fail: ", " failed: "},
             {" Dry run: nothing was written; every subdirectory would be packed or is packed "
              "already",
              " Area is succesfully created with FILES.BBS"},
             {" Dry run: nothing was written; subdirectories that would not be packed: ",
              " Area is created with FILES.BBS; subdirectories not packed: "}}) {
      if (const std::size_t at = line.find(dry); at != std::string::npos) {
        line.replace(at, dry.size(), real);
      }
    }
    // "Adding NAME would pack N files into NAME.ARJ" is the dry run's "Adding NAME ok!"; the
    // real run names only the DOS name there.
    if (const std::size_t at = line.find(" would pack "); at != std::string::npos) {
      std::string name = line.substr(0, at);
      if (const std::size_t host = name.find(" ("); host != std::string::npos) name.resize(host);
      line = name + " ok!";
    }
    for (std::size_t at; (at = line.find(site)) != std::string::npos;) {
      line.replace(at, site.size(), "{site}");
    }
    if (line.starts_with(" Area is")) final_lines = true;
    // The archives a real run added: a dry run adds none.
    if (line.starts_with(" Archives this run added to the area: ")) break;
    if (final_lines || line.starts_with("Adding ") || line.starts_with("Left out of ") ||
        line.starts_with("Cannot ")) {
      lines.push_back(line);
    }
  }
  return lines;
}

struct Case {
  const char* what;
  std::function<void(Site&)> prepare;  // after the site is laid out
  int exit_code;
  bool as_nobody = false;
};

// Runs the dry run on the site and the real run on a copy made before it; the dry run must
// leave every byte and come to the real run's decisions and exit code.
void DryRunAgainstRealRun(const Case& c, const Site& site, const std::string& copy_root) {
  SCOPED_TRACE(c.what);
  const std::vector<std::string> args = {"up", "area"};
  const std::string before = Snapshot(site.root);
  std::vector<std::string> dry_args = {"--dry-run"};
  dry_args.insert(dry_args.end(), args.begin(), args.end());
  const RunResult dry =
      c.as_nobody ? testing_support::RunKorvinaAsNobody(site.root, dry_args) : site.Run(dry_args);
  EXPECT_EQ(Snapshot(site.root), before) << "the dry run wrote";
  EXPECT_EQ(dry.out.find("ARJ32"), std::string::npos) << "a command ran: " << dry.out;

  const RunResult real = c.as_nobody ? testing_support::RunKorvinaAsNobody(copy_root, args)
                                     : RunKorvina({copy_root, args, {}});
  EXPECT_EQ(real.exit_code, c.exit_code) << real.err;
  EXPECT_EQ(dry.exit_code, real.exit_code) << dry.err;
  EXPECT_EQ(Decisions(dry.err, site.root), Decisions(real.err, copy_root)) << dry.err << "\n---\n"
                                                                           << real.err;
}

TEST(DryRunTest, WritesNothingAndComesToTheRealRunsDecisionsAndExitCode) {
  const Case cases[] = {
      {"a first night: a description, an alias, what is left out", [](Site&) {}, 0},
      {"the nightly run again over the same uploads",
       [](Site& s) {
         ASSERT_EQ(s.Run({"up", "area"}).exit_code, 0);
       },
       0},
      {"an empty upload, and an upload changed after it was packed",
       [](Site& s) {
         ASSERT_EQ(s.Run({"up", "area"}).exit_code, 0);
         MakeDirs(s.root + "/up/EMPTY");
         WriteFile(s.root + "/up/GAMES/RAID.EXE", "MZ raiders, patched");
       },
       1},
      {"no listing yet: the dry run does not create it",
       [](Site& s) { ASSERT_EQ(unlink((s.root + "/area/FILES.BBS").c_str()), 0); }, 0},
      {"a work directory that is not empty stops both",
       [](Site& s) { WriteFile(s.root + "/work/LEFT.TXT", "left over"); }, 5},
      {"an area that does not exist stops both",
       [](Site& s) { testing_support::RemoveAll(s.root + "/area"); }, 3},
      {"a listing that the user may not write stops both, though nothing is opened for it",
       [](Site& s) {
         ASSERT_EQ(chown((s.root + "/work").c_str(), testing_support::NobodyUid(),
                         static_cast<gid_t>(-1)),
                   0);
       },
       5, true},
  };
  for (const Case& c : cases) {
    if (c.as_nobody && geteuid() != 0) continue;
    TempDir dir;
    // The user nobody reaches the site.
    if (c.as_nobody) {
      ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
    }
    Site site(dir / "site");
    if (c.as_nobody) {
      ASSERT_EQ(chmod(site.root.c_str(), 0755), 0);
    }
    c.prepare(site);
    const RunResult copied = RunCommand(dir.path(), {"cp", "-a", "site", "copy"});
    ASSERT_EQ(copied.exit_code, 0) << copied.err;
    DryRunAgainstRealRun(c, site, dir / "copy");
  }
}

// On a read-only file system the access check of the listing and the area meets what the real
// run's open meets; nothing is created to find out.
TEST(DryRunTest, AReadOnlyAreaStopsTheDryRunAsTheRun) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a tmpfs needs root";
  for (const bool with_listing : {true, false}) {
    SCOPED_TRACE(with_listing ? "with a listing" : "without a listing");
    TempDir dir;
    Site site(dir / "site");
    testing_support::RemoveAll(site.root + "/area");
    MakeDirs(site.root + "/area");
    ASSERT_EQ(mount("tmpfs", (site.root + "/area").c_str(), "tmpfs", 0, "size=64k"), 0);
    if (with_listing) WriteFile(site.root + "/area/FILES.BBS", "EARLIER.ARJ  [00] +earlier\r\n");
    ASSERT_EQ(
        mount("tmpfs", (site.root + "/area").c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr), 0);
    // The same site for both: neither can write the area.
    DryRunAgainstRealRun({"a read-only area", nullptr, 150}, site, site.root);
    umount((site.root + "/area").c_str());
  }
}

TEST(DryRunTest, SaysWhatItIsAndThatACreateIsNotProven) {
  TempDir dir;
  Site site(dir / "site");
  const RunResult dry = site.Run({"--dry-run", "up", "area"});
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  for (const std::string line :
       {"Dry run: nothing is written, no command is run\n",
        "FILES.BBS may be written and the area may take new files as far as the permissions and "
        "the file system's read-only flag tell; a create is not proven\n",
        "Adding COMM-G9O (Commander Keen) would pack 1 file into COMM-G9O.ARJ\n",
        "Left out of COMM-G9O (Commander Keen): .nfo (a hidden file), extras (a directory)\n",
        "Adding GAMES would pack 2 files into GAMES.ARJ\n"}) {
    EXPECT_NE(dry.err.find(line), std::string::npos) << line << dry.err;
  }
  EXPECT_EQ(dry.out, "");
}

TEST(DryRunTest, NeedsTheSourceAndStandsAlone) {
  TempDir dir;
  Site site(dir / "site");
  const std::string before = Snapshot(site.root);
  const struct {
    std::vector<std::string> args;
    std::string line;
  } cases[] = {
      {{"--dry-run"}, "--dry-run needs the source directory: korvina --dry-run SOURCE [AREA]"},
      {{"--dry-run", "--check", "area"}, "--check and --dry-run are not given together"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    const RunResult result = site.Run(c.args);
    EXPECT_EQ(result.exit_code, 3);
    EXPECT_NE(result.err.find(c.line + "\n"), std::string::npos) << result.err;
  }
  EXPECT_EQ(Snapshot(site.root), before);
}

}  // namespace
