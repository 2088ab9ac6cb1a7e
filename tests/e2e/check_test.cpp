// korvina --check [AREA] over an area that real runs made and an operator then edited by
// hand: one line on standard output for each listed name whose file is missing and each
// archive without an entry, 0 when they agree and 1 otherwise, and not a byte written.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::ReadFile;
using testing_support::RunKorvina;
using testing_support::RunResult;
using testing_support::Snapshot;
using testing_support::TempDir;
using testing_support::WriteFile;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return lines;
}

// An area that a real run made of two uploads, beside an earlier tool's entry and file.
struct PackedArea {
  TempDir dir;
  std::string area = dir / "area";
  std::string listing = area + "/FILES.BBS";

  PackedArea() {
    WriteFile(dir / "up/GAMES/FILE_ID.DIZ", "Games\r\nfor all\r\n");
    WriteFile(dir / "up/GAMES/GAME.EXE", "MZ");
    WriteFile(dir / "up/DOOM/DOOM.WAD", "IWAD");
    WriteFile(area + "/FILES.BBS", "readme.txt   an earlier tool's file\r\n");
    WriteFile(area + "/README.TXT", "read me");
    testing_support::MakeDirs(dir / "work");
    WriteFile(dir / "KORVINA.INI", dir / "work\n");
    const RunResult packed = RunKorvina({dir.path(), {"up", "area"}, {}});
    EXPECT_EQ(packed.exit_code, 0) << packed.err;
  }

  // --check from a directory without KORVINA.INI.
  RunResult Check(const std::vector<std::string>& args, const std::string& cwd = "") const {
    TempDir elsewhere;
    return RunKorvina({cwd.empty() ? elsewhere.path() : cwd, args, {}});
  }
};

TEST(CheckTest, SaysEachDisagreementOnALineOfItsOwnAndWritesNothing) {
  struct Case {
    const char* what;
    std::function<void(PackedArea&)> edit;
    int exit_code;
    std::vector<std::string> lines;  // "{area}" stands for the area's host path
  };
  const std::string listed_at = " is listed in {area}/FILES.BBS (line ";
  const std::string not_listed = " is in the area but {area}/FILES.BBS does not list it";
  const Case cases[] = {
      {"as the run left it",
       [](PackedArea&) {},
       0,
       {"The listing and the area agree: 3 entries, 2 archives"}},
      {"an archive removed by hand",
       [](PackedArea& a) { ASSERT_EQ(unlink((a.area + "/GAMES.ARJ").c_str()), 0); },
       1,
       {"GAMES.ARJ" + listed_at + "3) but is not in {area}",
        "The listing and the area disagree: 1 listed but not in the area, 0 in the area but "
        "not listed (3 entries, 1 archive)"}},
      {"an entry removed by hand",
       [](PackedArea& a) {
         const std::string listing = ReadFile(a.listing);
         WriteFile(a.listing, listing.substr(0, listing.find("DOOM.ARJ")));
       },
       1,
       {"DOOM.ARJ ({area}/DOOM.ARJ)" + not_listed, "GAMES.ARJ ({area}/GAMES.ARJ)" + not_listed,
        "The listing and the area disagree: 0 listed but not in the area, 2 in the area but "
        "not listed (1 entry, 2 archives)"}},
      {"names in other cases, a description line, a name listed twice",
       [](PackedArea& a) {
         ASSERT_EQ(rename((a.area + "/DOOM.ARJ").c_str(), (a.area + "/doom.arj").c_str()), 0);
         WriteFile(a.listing, ReadFile(a.listing) + "games.arj again\r\n+LOST.ARJ\r\n");
       },
       0,
       {"The listing and the area agree: 4 entries, 2 archives"}},
      {"an archive under an alias, and a name listed twice that is missing",
       [](PackedArea& a) {
         WriteFile(a.area + "/Command and Conquer.arj", "an archive");
         WriteFile(a.listing, ReadFile(a.listing) + "GONE.ZIP x\r\ngone.zip y\r\n");
       },
       1,
       {"GONE.ZIP" + listed_at + "5) but is not in {area}",
        "COMM-UJB.ARJ ({area}/Command and Conquer.arj)" + not_listed,
        "The listing and the area disagree: 1 listed but not in the area, 1 in the area but "
        "not listed (5 entries, 3 archives)"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PackedArea a;
    c.edit(a);
    const std::string before = Snapshot(a.dir.path());
    const RunResult result = a.Check({"--check", a.area});
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    std::vector<std::string> expected;
    for (std::string line : c.lines) {
      for (std::size_t at; (at = line.find("{area}")) != std::string::npos;) {
        line.replace(at, 6, a.area);
      }
      expected.push_back(line);
    }
    EXPECT_EQ(Lines(result.out), expected);
    EXPECT_EQ(Snapshot(a.dir.path()), before);
  }
}

TEST(CheckTest, TheAreaIsTheCurrentDirectoryWhenOmitted) {
  PackedArea a;
  const RunResult result = a.Check({"--check"}, a.area);
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_EQ(result.out, "The listing and the area agree: 3 entries, 2 archives\n");
}

// An area or a listing that is not there, and what is no listing at all (a directory, a FIFO, a
// link to a device, which would be read without end), stop in the run's words.
// S24
TEST(CheckTest, AnAreaOrAListingThatIsNotThereStopsInWords) {
  PackedArea a;
  ASSERT_EQ(unlink(a.listing.c_str()), 0);
  // The link is followed when root made it, as its target is root's.
  const std::string device_link =
      geteuid() == 0 ? "FILES.BBS is no regular file" : "FILES.BBS is a link that is not followed";
  const struct {
    std::vector<std::string> args;
    std::function<int()> make;  // the listing, when there is one
    int exit_code;
    std::string line;
  } cases[] = {
      {{"--check", a.dir / "nowhere"},
       nullptr,
       3,
       "Cannot check the area " + (a.dir / "nowhere") + " (the parameter): path not found"},
      {{"--check", a.area}, nullptr, 2, "Cannot read " + a.listing + ": file not found"},
      {{"--check", a.area},
       [&] { return mkdir(a.listing.c_str(), 0755); },
       5,
       "Cannot read " + a.listing + ": FILES.BBS is a directory"},
      {{"--check", a.area},
       [&] { return mkfifo(a.listing.c_str(), 0644); },
       5,
       "Cannot read " + a.listing + ": FILES.BBS is no regular file"},
      {{"--check", a.area},
       [&] { return symlink("/dev/zero", a.listing.c_str()); },
       5,
       "Cannot read " + a.listing + ": " + device_link},
      {{"--check", a.area, a.area},
       nullptr,
       3,
       "--check takes one area directory: korvina --check [AREA]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    testing_support::RemoveAll(a.listing);
    if (c.make) {
      ASSERT_EQ(c.make(), 0);
    }
    const RunResult result = a.Check(c.args);
    EXPECT_EQ(result.exit_code, c.exit_code);
    const std::vector<std::string> screen = Lines(result.err);
    ASSERT_FALSE(screen.empty());
    EXPECT_EQ(screen.back(), c.line);
  }
}

}  // namespace
