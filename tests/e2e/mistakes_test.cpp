// An operator's mistakes, each on a real tree, in one table: the run stops before the listing is
// touched, with one screen line in words and the failure stop, and writes nothing at all; or,
// where the mistake can be read in only one way, the run simply works.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "support/area_check.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::AreaBefore;
using testing_support::Exists;
using testing_support::ExpectWholeSubdirectories;
using testing_support::LastLine;
using testing_support::MakeDirs;
using testing_support::NoteArea;
using testing_support::ReadFile;
using testing_support::RunKorvina;
using testing_support::RunResult;
using testing_support::Snapshot;
using testing_support::TempDir;
using testing_support::WriteFile;

const uid_t kNobody = testing_support::NobodyUid();

const std::string kEarlier = "EARLIER.ARJ  [00] +earlier\r\n";
const std::string kGamesEntry = "GAMES.ARJ    [00] +Games\r\n";

// One upload GAMES in src, an area with an earlier entry and archive, an empty work directory
// and KORVINA.INI naming it, all in the start-up directory `base`.
struct Tree {
  TempDir dir;
  std::string base;  // where the run starts, with KORVINA.INI

  explicit Tree(const std::string& start = "") : base(start.empty() ? dir.path() : dir / start) {
    chmod(dir.path().c_str(), 0755);
    WriteFile(base + "/src/GAMES/FILE_ID.DIZ", "Games\r\n");
    WriteFile(base + "/src/GAMES/GAME.EXE", "MZ");
    WriteFile(Listing(), kEarlier);
    WriteFile(Area() + "/EARLIER.ARJ", "an earlier archive");
    MakeDirs(Work());
    WriteFile(base + "/KORVINA.INI", Work() + "\r\n");
  }
  std::string Source() const { return base + "/src"; }
  std::string Area() const { return base + "/area"; }
  std::string Work() const { return base + "/work"; }
  std::string Listing() const { return Area() + "/FILES.BBS"; }
  // The area, its listing and the work directory, where they are, given to the user nobody
  // (root only).
  bool GiveToNobody() const {
    for (const std::string& own : {Area(), Listing(), Work()}) {
      if (Exists(own) && chown(own.c_str(), kNobody, kNobody) != 0) return false;
    }
    return true;
  }
};

// The DOS form of a host directory whose every name is its own 8.3 name: the names in capitals.
std::string UpperDosPath(const std::string& host_path) {
  std::string dos = testing_support::DosPath(host_path);
  for (char& c : dos) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return dos;
}

// `text` with "{dos}" standing for the DOS form of the start-up directory and "{base}" for its
// host path.
std::string Filled(std::string text, const std::string& base) {
  for (const auto& [mark, value] :
       {std::pair<std::string, std::string>{"{dos}", UpperDosPath(base)}, {"{base}", base}}) {
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at)) {
      text.replace(at, mark.size(), value);
      at += value.size();
    }
  }
  return text;
}

// What the tree holds, every file whole: Snapshot without the times and sizes of directories,
// which move when a run takes its lock in the work directory (a directory it makes and removes).
std::string Written(const Tree& tree) {
  std::string kept;
  const std::string snapshot = Snapshot(tree.dir.path());
  for (std::size_t at = 0; at < snapshot.size();) {
    std::size_t end = snapshot.find('\n', at);
    if (end == std::string::npos) end = snapshot.size();
    std::string line = snapshot.substr(at, end - at);
    const std::size_t mode = line.find(" mode=");
    if (mode != std::string::npos && S_ISDIR(std::stoul(line.substr(mode + 6)))) {
      line.erase(line.find(" size=", mode));
    }
    kept += line + "\n";
    at = end + 1;
  }
  return kept;
}

// Whether `line` is `expected`, where "{...}" in `expected` stands for any text.
bool LineMatches(const std::string& line, const std::string& expected) {
  const std::size_t any = expected.find("{...}");
  if (any == std::string::npos) return line == expected;
  const std::string before = expected.substr(0, any);
  const std::string after = expected.substr(any + 5);
  return line.size() >= before.size() + after.size() && line.starts_with(before) &&
         line.ends_with(after);
}

// Whether `gid` is the private group of the user `uid`: of the user's name, its primary group,
// and no other member.
bool IsPrivateGroup(uid_t uid, gid_t gid) {
  const struct passwd* user = getpwuid(uid);
  if (user == nullptr || user->pw_gid != gid) return false;
  const std::string name = user->pw_name;
  const struct group* group = getgrgid(gid);
  if (group == nullptr || name != group->gr_name) return false;
  for (char** member = group->gr_mem; *member != nullptr; ++member) {
    if (name != *member) return false;
  }
  return true;
}

// A group that is not the running user's private one, or none.
std::optional<gid_t> SharedGroup() {
  for (const char* name : {"users", "staff", "nogroup"}) {
    if (const struct group* group = getgrnam(name);
        group != nullptr && !IsPrivateGroup(geteuid(), group->gr_gid)) {
      return group->gr_gid;
    }
  }
  return std::nullopt;
}

// An operator's mistake that shows before the listing is touched stops the run with its words
// and the failure stop, and writes nothing; where the mistake can be read in only one way, the
// run simply works. A work directory is one the operator shares with nobody. The stop line names
// each directory string in its DOS form, then as the operator gave it and where it came from.
TEST(OperatorMistakeTest, StopsBeforeTheListingIsTouchedOrSimplyWorks) {
  struct Case {
    const char* what;
    std::function<bool(Tree&)> prepare;  // false: the case cannot be made here
    std::vector<std::string> args;       // with {base}; relative to the start-up directory
    int exit_code;                       // 0: the run works and packs GAMES
    std::string line;                    // the screen line before the stop, with {dos} and {base}
    bool needs_root = false;             // chown, or a run as the user nobody
    bool as_nobody = false;
    std::string start{};  // the start-up directory below the test's own
    std::vector<std::string> env{};
  };
  const auto done = [](Tree&) { return true; };
  const auto unconfigured = [](Tree& t) { return unlink((t.base + "/KORVINA.INI").c_str()) == 0; };
  const auto dashed = [](Tree& t) {
    return rename(t.Source().c_str(), (t.base + "/-x").c_str()) == 0;
  };
  const std::string hint = "; options begin with --, see korvina --help";
  const std::vector<std::string> given = {"src", "area"};
  const std::vector<std::string> whole = {"{base}/src", "{base}/area"};
  const std::string work = "Cannot use the work directory ";
  const std::string ini = ", the first line of KORVINA.INI): ";
  std::string deep;
  for (int i = 0; i < 27; ++i) deep += (i == 0 ? "" : "/") + std::string("ABCDEFGH");
  const Case cases[] = {
      {"work directory missing",
       [](Tree& t) {
         testing_support::RemoveAll(t.Work());
         return true;
       },
       given, 3, work + "{dos}\\work ({base}/work" + ini + "it does not exist"},
      {"work directory holding a hidden .keep",
       [](Tree& t) {
         WriteFile(t.Work() + "/.keep", "");
         return true;
       },
       given, 5, work + "{dos}\\WORK ({base}/work" + ini + "it is not empty"},
      {"work directory a file",
       [](Tree& t) {
         testing_support::RemoveAll(t.Work());
         WriteFile(t.Work(), "a file");
         return true;
       },
       given, 3, work + "{dos}\\work ({base}/work" + ini + "it is not a directory"},
      {"a UTF-8 byte-order mark before the path",
       [](Tree& t) {
         WriteFile(t.base + "/KORVINA.INI", "\xEF\xBB\xBF" + t.Work() + "\r\n");
         return true;
       },
       given, 3, work + "{dos}\\{...}work (\xEF\xBB\xBF{base}/work" + ini + "it does not exist"},
      {"two blanks after the path",
       [](Tree& t) {
         WriteFile(t.base + "/KORVINA.INI", t.Work() + "  \r\n");
         return true;
       },
       given, 0, ""},
      {"relative strings in a start-up directory with a blank",
       [](Tree& t) {
         WriteFile(t.base + "/KORVINA.INI", "work\n");
         return true;
       },
       given, 0, "", false, false, "My BBS"},
      // S19
      {"a work directory whose full name is longer than 255 characters",
       [](Tree& t) {
         WriteFile(t.base + "/KORVINA.INI", "work\n");
         return true;
       },
       given, 3, work + "C:\\{...} (work" + ini + "its name is longer than 255 characters", false,
       false, deep},
      {"area directory missing",
       done,
       {"src", "no-area"},
       3,
       "Cannot create {dos}\\no-area\\FILES.BBS (in no-area, the second parameter): path not "
       "found"},
      // A stop line names a directory string in its DOS form, then as the operator gave it
      // (when that differs) and where it came from, with bytes the screen cannot show escaped.
      {"a work directory mistyped",
       [](Tree& t) {
         WriteFile(t.base + "/KORVINA.INI", t.base + "/wrok\r\n");
         return true;
       },
       given, 3, work + "{dos}\\wrok ({base}/wrok" + ini + "it does not exist"},
      {"a control byte and an escape sequence in the work directory",
       [](Tree& t) {
         WriteFile(t.base + "/KORVINA.INI", "wo\x01rk\x1b[2J\r\n");
         return true;
       },
       given, 3, work + "{dos}\\wo\\x01rk\\x1B[2J (wo\\x01rk\\x1B[2J" + ini + "it does not exist"},
      {"a missing source given as a host path",
       done,
       {"{base}/upload", "area"},
       3,
       "Cannot search {dos}\\upload ({base}/upload, the first parameter): path not found"},
      {"a missing source given in its DOS form",
       done,
       {"{dos}\\UPLOAD", "area"},
       3,
       "Cannot search {dos}\\UPLOAD (the first parameter): path not found"},
      {"a missing area given as a host path",
       done,
       {"src", "{base}/no-area"},
       3,
       "Cannot create {dos}\\no-area\\FILES.BBS (in {base}/no-area, the second parameter): "
       "path not found"},
      // One dash makes no option: a first parameter such as "-v" is a source directory, as on
      // DOS. When it names none, the stop line says so and points at the help; one that names a
      // directory simply works.
      {"-v",
       done,
       {"-v"},
       3,
       "Cannot search {dos}\\-v (-v, the first parameter): path not found" + hint},
      {"-q without KORVINA.INI",
       unconfigured,
       {"-q"},
       2,
       "Cannot open KORVINA.INI in {base}: file not found; -q (the first parameter) names no "
       "directory" +
           hint},
      {"a missing source",
       done,
       {"no-such"},
       3,
       "Cannot search {dos}\\no-such (no-such, the first parameter): path not found"},
      {"a missing source without KORVINA.INI",
       unconfigured,
       {"no-such"},
       2,
       "Cannot open KORVINA.INI in {base}: file not found"},
      {"a source named -x", dashed, {"-x", "area"}, 0, ""},
      {"a source named -x without KORVINA.INI",
       [&](Tree& t) { return dashed(t) && unconfigured(t); },
       {"-x", "area"},
       2,
       "Cannot open KORVINA.INI in {base}: file not found"},
      {"an area omitted, which is the source",
       [](Tree& t) { return chown(t.Work().c_str(), kNobody, kNobody) == 0; },
       {"src"},
       5,
       "Cannot create {dos}\\SRC\\FILES.BBS (in src, the first parameter): access denied",
       true,
       true},
      {"source directory missing",
       done,
       {"no-such-source", "area"},
       3,
       "Cannot search {dos}\\no-such-source (no-such-source, the first parameter): path not "
       "found"},
      {"source directory a file",
       done,
       {"area/EARLIER.ARJ", "area"},
       3,
       "Cannot search {dos}\\AREA\\EARLIER.ARJ (area/EARLIER.ARJ, the first parameter): path not "
       "found"},
      {"source directory that cannot be searched",
       [](Tree& t) {
         return chmod(t.Source().c_str(), 0) == 0 &&
                chown(t.Work().c_str(), kNobody, static_cast<gid_t>(-1)) == 0;
       },
       given, 5, "Cannot search {dos}\\SRC (src, the first parameter): access denied", true, true},
      {"no ARJ on PATH",
       [](Tree& t) {
         MakeDirs(t.base + "/nobin");
         return true;
       },
       whole,
       2,
       "Cannot find ARJ on PATH: file not found",
       false,
       false,
       "",
       {"PATH={base}/nobin"}},
      {"an area that the operator may not write, named as given",
       [](Tree& t) { return chown(t.Work().c_str(), kNobody, static_cast<gid_t>(-1)) == 0; }, given,
       5, "Cannot open {dos}\\AREA\\FILES.BBS (in area, the second parameter): access denied", true,
       true},
      {"a listing the operator cannot write",
       [](Tree& t) { return t.GiveToNobody() && chown(t.Listing().c_str(), 0, 0) == 0; }, whole, 5,
       "Cannot open {dos}\\AREA\\FILES.BBS (in {base}/area, the second parameter): access denied",
       true, true},
      {"an area without a listing that the operator cannot write",
       [](Tree& t) {
         testing_support::RemoveAll(t.Listing());
         return t.GiveToNobody() && chown(t.Area().c_str(), 0, 0) == 0;
       },
       whole, 5,
       "Cannot create {dos}\\AREA\\FILES.BBS (in {base}/area, the second parameter): access "
       "denied",
       true, true},
      // S22: the work directory is the area or the source.
      {"the work directory is the area",
       [](Tree& t) {
         testing_support::RemoveAll(t.Listing());
         testing_support::RemoveAll(t.Area() + "/EARLIER.ARJ");
         WriteFile(t.base + "/KORVINA.INI", t.Area() + "\r\n");
         return true;
       },
       whole, 5, work + "{dos}\\AREA ({base}/area" + ini + "it is the area directory"},
      {"the work directory is the area that holds the listing",
       [](Tree& t) {
         WriteFile(t.base + "/KORVINA.INI", t.Area() + "\r\n");
         return true;
       },
       whole, 5, work + "{dos}\\AREA ({base}/area" + ini + "it is not empty"},
      // S22
      {"the work directory is the source",
       [](Tree& t) {
         testing_support::RemoveAll(t.Source());
         MakeDirs(t.Source());
         WriteFile(t.base + "/KORVINA.INI", t.Source() + "\r\n");
         return true;
       },
       whole, 5, work + "{dos}\\SRC ({base}/src" + ini + "it is the source directory"},
      // S1
      {"a work directory of another user",
       [](Tree& t) { return chown(t.Work().c_str(), kNobody, kNobody) == 0; }, whole, 5,
       work + "{dos}\\WORK ({base}/work" + ini + "it belongs to another user", true},
      // S2
      {"a work directory that everybody may write (1777)",
       [](Tree& t) { return chmod(t.Work().c_str(), 01777) == 0; }, whole, 5,
       work + "{dos}\\WORK ({base}/work" + ini + "users other than its owner may write it"},
      // S2
      {"a work directory that a shared group may write (0775)",
       [](Tree& t) {
         const std::optional<gid_t> shared = SharedGroup();
         return shared && chown(t.Work().c_str(), geteuid(), *shared) == 0 &&
                chmod(t.Work().c_str(), 0775) == 0;
       },
       whole, 5,
       work + "{dos}\\WORK ({base}/work" + ini + "users other than its owner may write it", true},
      {"a work directory that the owner's private group may write (0775)",
       [](Tree& t) {
         return IsPrivateGroup(geteuid(), getegid()) &&
                chown(t.Work().c_str(), geteuid(), getegid()) == 0 &&
                chmod(t.Work().c_str(), 0775) == 0;
       },
       whole, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.needs_root && geteuid() != 0) {
      std::printf("skipped \"%s\": it needs root\n", c.what);
      continue;
    }
    Tree tree(c.start);
    if (!c.prepare(tree)) {
      std::printf("skipped \"%s\": no such user or group here\n", c.what);
      continue;
    }
    std::vector<std::string> args;
    for (const std::string& arg : c.args) args.push_back(Filled(arg, tree.base));
    std::vector<std::string> env;
    for (const std::string& entry : c.env) env.push_back(Filled(entry, tree.base));
    const std::string tree_before = Written(tree);
    const AreaBefore before = NoteArea(tree.Area());
    const RunResult result = c.as_nobody ? testing_support::RunKorvinaAsNobody(tree.base, args, env)
                                         : RunKorvina({tree.base, args, env});
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    if (c.exit_code == 0) {
      EXPECT_EQ(result.out.find("Runtime error"), std::string::npos);
      EXPECT_EQ(ReadFile(tree.Listing()), kEarlier + kGamesEntry);
      EXPECT_EQ(ExpectWholeSubdirectories(before, tree.Area()),
                std::vector<std::string>{"GAMES.ARJ"});
      EXPECT_EQ(testing_support::ArchivedNames(tree.Area() + "/GAMES.ARJ"),
                (std::vector<std::string>{"FILE_ID.DIZ", "GAME.EXE"}));
      continue;
    }
    char message[32];
    std::snprintf(message, sizeof message, "Runtime error %03d at ", c.exit_code);
    EXPECT_EQ(result.out.rfind(message, 0), 0u) << result.out;
    const std::string line = LastLine(result.err);
    EXPECT_TRUE(LineMatches(line, Filled(c.line, tree.base))) << line;
    EXPECT_EQ(result.err.find_first_of("\x01\x1b"), std::string::npos);
    EXPECT_EQ(result.err.find("Add dir to area"), std::string::npos) << result.err;
    // Nothing was written: no listing, no directory, not a byte of the area.
    EXPECT_EQ(Written(tree), tree_before);
    ExpectWholeSubdirectories(before, tree.Area());
  }
}

// A start-up directory whose name is longer than the host can give (4,435 characters): a
// relative directory string cannot be put below it, and the run stops rather than guess.
TEST(OperatorMistakeTest, AStartUpDirectoryThatCannotBeNamedStopsTheRun) {
  TempDir dir;
  testing_support::CurrentDirectoryGuard guard;
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  const std::string level(200, 'd');
  int depth = 0;
  for (; depth < 22; ++depth) {
    ASSERT_EQ(mkdir(level.c_str(), 0755), 0);
    ASSERT_EQ(chdir(level.c_str()), 0);
  }
  ASSERT_EQ(mkdir("work", 0755), 0);
  ASSERT_EQ(mkdir("src", 0755), 0);
  {
    FILE* config = std::fopen("KORVINA.INI", "w");
    ASSERT_NE(config, nullptr);
    std::fputs("work\r\n", config);
    std::fclose(config);
  }
  const RunResult result = RunKorvina({"", {"src"}, {}});
  EXPECT_EQ(result.exit_code, 3) << result.err;
  EXPECT_EQ(result.out.rfind("Runtime error 003 at ", 0), 0u) << result.out;
  EXPECT_EQ(LastLine(result.err), "Cannot name the current directory: path not found");
  struct stat info {};
  EXPECT_NE(stat("src/FILES.BBS", &info), 0);
  // Paths this long are removed step by step.
  unlink("KORVINA.INI");
  rmdir("work");
  rmdir("src");
  for (; depth > 0; --depth) {
    ASSERT_EQ(chdir(".."), 0);
    rmdir(level.c_str());
  }
}

}  // namespace
