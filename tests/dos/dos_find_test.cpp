// DOS's find-first / find-next search (dos_find.h) over real directories.
#include "dos/dos_find.h"

#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dos_file.h"
#include "dos/dos_path.h"
#include "dos/dos_process.h"
#include "support/temp_dir.h"

namespace dos {
namespace {

using testing_support::CurrentDirectoryGuard;
using testing_support::DosPath;
using testing_support::MakeDirs;
using testing_support::TempDir;
using testing_support::WaitForTheClockToPass;
using testing_support::WriteFile;

// Only these three bits decide which entries a search reports, so this mask lets everything
// through. Read-only and archive are left out because they filter nothing.
constexpr std::uint8_t kAll = attribute::kHidden | attribute::kSystem | attribute::kDirectory;

// Keeps the first and last codes apart, so a test can tell a search that never started from one
// that ran to its end. When FindFirst fails, `last` stays kNoError and `entries` stays empty.
struct Listing {
  ErrorCode first = kNoError;  // what FindFirst gave
  ErrorCode last = kNoError;   // what ended the search
  std::vector<FoundEntry> entries;

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const FoundEntry& entry : entries) names.push_back(entry.name);
    return names;
  }
};

// Every entry one search reports, to its end (with a bound, in case it never ends).
Listing FindAll(const std::string& pattern, std::uint8_t mask) {
  Listing listing;
  Search search;
  FoundEntry found;
  // FindFirst already delivers the first entry, so the loop stores `found` before it asks for the
  // next one.
  listing.first = FindFirst(pattern, mask, search, found);
  if (listing.first != kNoError) return listing;
  ErrorCode error = kNoError;
  // If the bound is what stops the loop, the last code is still kNoError, and a caller that
  // expects kNoMoreFiles fails instead of hanging.
  while (error == kNoError && listing.entries.size() < 100000) {
    listing.entries.push_back(found);
    error = FindNext(search, found);
  }
  listing.last = error;
  return listing;
}

// Files and directories of every kind, in one directory.
class DosFindTest : public ::testing::Test {
 protected:
  // The three links differ in their targets: one leads nowhere, one to a directory and one to a
  // file. The tests add their own entries on top, but the exact listings below depend on this set.
  void SetUp() override {
    WriteFile(dir_ / "file.txt", "abc");
    WriteFile(dir_ / ".hidden", "12345");
    MakeDirs(dir_ / ".hdir");
    MakeDirs(dir_ / "sub");
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("nowhere", (dir_ / "dangling").c_str()), 0);
    ASSERT_EQ(symlink("sub", (dir_ / "linkdir").c_str()), 0);
    ASSERT_EQ(symlink("file.txt", (dir_ / "linkfile").c_str()), 0);
  }

  std::string Dos(std::string_view relative) const {
    return DosPath(dir_.path()) + std::string(relative);
  }

  TempDir dir_;
};

TEST_F(DosFindTest, ReportsEveryKindOfEntryWithItsAttributes) {
  const Listing listing = FindAll(Dos("\\*.*"), kAll);
  ASSERT_EQ(listing.first, kNoError);
  EXPECT_EQ(listing.last, kNoMoreFiles);
  // Pairs the DOS name with the host name it came from, since the two can differ: ".hdir" is
  // reported as HDIR-Q56.
  struct Expected {
    std::string name;
    std::string host_name;
    std::uint8_t attributes;
    std::uint32_t size;
  };
  // "." and ".." first, then byte order of the host names.
  const std::vector<Expected> expected = {
      {".", ".", attribute::kDirectory, 0},
      {"..", "..", attribute::kDirectory, 0},
      {"HDIR-Q56", ".hdir", attribute::kHidden | attribute::kDirectory, 0},
      {"HIDD-879", ".hidden", attribute::kHidden | attribute::kArchive, 5},
      {"DANGLING", "dangling", attribute::kSystem, 0},
      {"FIFO", "fifo", attribute::kSystem, 0},
      {"FILE.TXT", "file.txt", attribute::kArchive, 3},
      {"LINKDIR", "linkdir", attribute::kDirectory, 0},
      {"LINKFILE", "linkfile", attribute::kArchive, 3},
      {"SUB", "sub", attribute::kDirectory, 0},
  };
  // Must be fatal, because the loop below indexes both lists by the same counter. The names are
  // printed so that a missing or extra entry can be spotted.
  ASSERT_EQ(listing.entries.size(), expected.size()) << testing::PrintToString(listing.Names());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(expected[i].host_name);
    EXPECT_EQ(listing.entries[i].name, expected[i].name);
    EXPECT_EQ(listing.entries[i].host_name, expected[i].host_name);
    // The read-only bit depends on who runs the test.
    EXPECT_EQ(listing.entries[i].attributes & ~attribute::kReadOnly, expected[i].attributes);
    // Only entries with the archive bit, here the plain files and the link to one, have their size
    // compared. LINKFILE gives 3, the length of the "abc" behind it and not that of the link.
    if (expected[i].attributes & attribute::kArchive) {
      EXPECT_EQ(listing.entries[i].size, expected[i].size);
    }
  }
}

TEST_F(DosFindTest, HiddenSystemOrDirectoryEntryNeedsEachOfItsBitsInTheMask) {
  struct Case {
    std::uint8_t mask;
    std::vector<std::string> names;
  };
  // A link takes its kind from its target, so LINKFILE passes as a plain file and LINKDIR needs
  // the directory bit, while the dangling link counts as a system entry. The hidden bit alone
  // brings in HIDD-879 but not HDIR-Q56, which is a directory as well.
  const Case cases[] = {
      {0x00, {"FILE.TXT", "LINKFILE"}},
      // The read-only and archive bits of the mask change nothing.
      {attribute::kReadOnly | attribute::kArchive, {"FILE.TXT", "LINKFILE"}},
      {attribute::kHidden, {"HIDD-879", "FILE.TXT", "LINKFILE"}},
      {attribute::kSystem, {"DANGLING", "FIFO", "FILE.TXT", "LINKFILE"}},
      {attribute::kDirectory, {".", "..", "FILE.TXT", "LINKDIR", "LINKFILE", "SUB"}},
      {attribute::kHidden | attribute::kSystem,
       {"HIDD-879", "DANGLING", "FIFO", "FILE.TXT", "LINKFILE"}},
      // A hidden directory needs both bits.
      {attribute::kHidden | attribute::kDirectory,
       {".", "..", "HDIR-Q56", "HIDD-879", "FILE.TXT", "LINKDIR", "LINKFILE", "SUB"}},
      {kAll,
       {".", "..", "HDIR-Q56", "HIDD-879", "DANGLING", "FIFO", "FILE.TXT", "LINKDIR", "LINKFILE",
        "SUB"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mask));
    const Listing listing = FindAll(Dos("\\*.*"), c.mask);
    ASSERT_EQ(listing.first, kNoError);
    EXPECT_EQ(listing.Names(), c.names);
    EXPECT_EQ(listing.last, kNoMoreFiles);
  }
}

// A subdirectory lists "." and ".." when the mask has the directory bit; the root must not,
// whether it is named in the pattern or is the current directory.
TEST(DosFindRootTest, RootHasNoDotEntries) {
  const Listing listing = FindAll("C:\\*.*", kAll);
  ASSERT_EQ(listing.first, kNoError);
  for (const FoundEntry& entry : listing.entries) {
    EXPECT_NE(entry.name, ".");
    EXPECT_NE(entry.name, "..");
  }
  FoundEntry found;
  Search search;
  // Asking for the dot names outright must fail too, so leaving them out of the wildcard listing
  // would not be enough.
  EXPECT_EQ(FindFirst("C:\\.", kAll, search, found), kFileNotFound);
  EXPECT_EQ(FindFirst("C:\\..", kAll, search, found), kFileNotFound);
  // The same from the root as the current directory.
  CurrentDirectoryGuard guard;
  ASSERT_EQ(chdir("/"), 0);
  // The range is a member of a temporary Listing. Binding it keeps the whole object alive until
  // the loop ends, so no named variable is needed.
  for (const FoundEntry& entry : FindAll("*", kAll).entries) EXPECT_NE(entry.name, ".");
}

// The names are chosen for the matching rules: with and without an extension, stems of one to
// three letters that share a beginning, and index.html, whose extension is too long for DOS.
class DosFindWildcardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name :
         {"READ.ME", "a.txt", "ab.txt", "abc.txt", "index.html", "readme", "x"}) {
      WriteFile(dir_ / name, "");
    }
  }

  std::vector<std::string> Names(const std::string& pattern, std::uint8_t mask = 0) {
    const Listing listing = FindAll(DosPath(dir_.path()) + "\\" + pattern, mask);
    // EXPECT and not ASSERT, because a fatal assertion needs a function that returns void.
    EXPECT_EQ(listing.first, kNoError);
    EXPECT_EQ(listing.last, kNoMoreFiles);
    return listing.Names();
  }

  TempDir dir_;
};

TEST_F(DosFindWildcardTest, MatchesDosNamesByFieldRules) {
  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  };
  // In order of the host names' bytes, where capitals sort before small letters: READ.ME therefore
  // comes ahead of a.txt. The alias INDE-A76.HTM keeps the place of index.html.
  const std::vector<std::string> all = {"READ.ME",      "A.TXT",  "AB.TXT", "ABC.TXT",
                                        "INDE-A76.HTM", "README", "X"};
  // A "?" may match nothing once the name's field has ended, so "a?.txt" takes A.TXT as well as
  // AB.TXT but not ABC.TXT, which has one letter too many. The extension works the same way:
  // "*.m?" needs an M and allows one more character.
  const Case cases[] = {
      {"*.*", all},
      {"????????.???", all},
      // "*" alone is "*." : names without an extension.
      {"*", {"README", "X"}},
      {"*.", {"README", "X"}},
      // "?" is one character, or none at the end of its field.
      {"?", {"X"}},
      {"a?.txt", {"A.TXT", "AB.TXT"}},
      {"A??.T??", {"A.TXT", "AB.TXT", "ABC.TXT"}},
      {"*.m?", {"READ.ME"}},
      // Letters without regard to case.
      {"*.TXT", {"A.TXT", "AB.TXT", "ABC.TXT"}},
      {"Read*.*", {"READ.ME", "README"}},
      {"readme.*", {"README"}},
      // Against the DOS name, not the host name.
      {"*.htm", {"INDE-A76.HTM"}},
      {"inde-a7?.*", {"INDE-A76.HTM"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    EXPECT_EQ(Names(c.pattern), c.names);
  }
}

TEST_F(DosFindWildcardTest, DosQuirkPatternFieldsEndAtStarAndAtTheirWidth) {
  // What follows "*" in its field is never looked at, and a field is cut to its width: DOS
  // compares the blank-padded fields of an FCB.
  EXPECT_EQ(Names("a*z.txt"), (std::vector<std::string>{"A.TXT", "AB.TXT", "ABC.TXT"}));
  // The extension field holds three characters, so "html" is cut to "htm" and matches the alias
  // INDE-A76.HTM. The host name index.html plays no part.
  EXPECT_EQ(Names("*.html"), std::vector<std::string>{"INDE-A76.HTM"});
  // Cut to three characters, "txtfile" is "txt", so this behaves exactly like "*.txt".
  EXPECT_EQ(Names("*.txtfile"), (std::vector<std::string>{"A.TXT", "AB.TXT", "ABC.TXT"}));
}

// The dot entries count as names without an extension, so "*" reports them along with README but
// leaves out A.TXT. A pattern with a letter in it, such as "A*.*", does not report them even with
// the directory bit set.
TEST(DosFindDotsTest, AllWildcardPatternsStartWithDotEntriesInASubdirectory) {
  TempDir dir;
  WriteFile(dir / "readme", "");
  WriteFile(dir / "a.txt", "");
  const std::string base = DosPath(dir.path()) + "\\";
  struct Case {
    std::string pattern;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"*.*", {".", "..", "A.TXT", "README"}},
      {"*", {".", "..", "README"}},
      {"A*.*", {"A.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    const Listing listing = FindAll(base + c.pattern, attribute::kDirectory);
    ASSERT_EQ(listing.first, kNoError);
    EXPECT_EQ(listing.Names(), c.names);
  }
}

TEST_F(DosFindTest, NameWithoutWildcardsFindsWhatThePathLookupFinds) {
  MakeDirs(dir_ / "Commander Keen");
  // On the host "games" and "GAMES" are two entries, a directory and a file. Both would be GAMES
  // in DOS, so the directory is given the alias GAME-ONW.
  MakeDirs(dir_ / "games");
  WriteFile(dir_ / "GAMES", "");
  WriteFile(dir_ / "readme.txt", "");
  struct Case {
    std::string name;
    std::uint8_t mask;
    ErrorCode error;
    std::string dos_name;
    std::string host_name;
  };
  // An exact host name or the DOS name finds an entry. "commander keen" is neither: the alias is
  // COMM-G9O, and the long name must match in case. "Games" equals no host name and goes to the
  // entry whose DOS name is GAMES, while "games" is an exact match for the directory. With mask 0
  // that directory is refused, and the search does not fall back to the file GAMES.
  const Case cases[] = {
      {"COMM-G9O", attribute::kDirectory, kNoError, "COMM-G9O", "Commander Keen"},
      {"Commander Keen", attribute::kDirectory, kNoError, "COMM-G9O", "Commander Keen"},
      {"commander keen", attribute::kDirectory, kFileNotFound, "", ""},
      {"readme.txt", 0, kNoError, "README.TXT", "readme.txt"},
      {"README.TXT", 0, kNoError, "README.TXT", "readme.txt"},
      {"readme.txt  ", 0, kNoError, "README.TXT", "readme.txt"},
      {"GAMES", 0, kNoError, "GAMES", "GAMES"},
      {"Games", 0, kNoError, "GAMES", "GAMES"},
      {"games", attribute::kDirectory, kNoError, "GAME-ONW", "games"},
      {"GAME-ONW", attribute::kDirectory, kNoError, "GAME-ONW", "games"},
      {"FILE.TXT", 0, kNoError, "FILE.TXT", "file.txt"},
      {".hidden", attribute::kHidden, kNoError, "HIDD-879", ".hidden"},
      {"HIDD-879", attribute::kHidden, kNoError, "HIDD-879", ".hidden"},
      {"LINKDIR", attribute::kDirectory, kNoError, "LINKDIR", "linkdir"},
      {"fifo", attribute::kSystem, kNoError, "FIFO", "fifo"},
      {".", attribute::kDirectory, kNoError, ".", "."},
      {"..", attribute::kDirectory, kNoError, "..", ".."},
      // The attribute rules hold for one name as for many.
      {"games", 0, kFileNotFound, "", ""},
      {"sub", attribute::kHidden, kFileNotFound, "", ""},
      {".hidden", 0, kFileNotFound, "", ""},
      {"HDIR-Q56", attribute::kDirectory, kFileNotFound, "", ""},
      {"dangling", 0, kFileNotFound, "", ""},
      {".", 0, kFileNotFound, "", ""},
      {"missing.txt", kAll, kFileNotFound, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " mask " + std::to_string(c.mask));
    Search search;
    FoundEntry found;
    ASSERT_EQ(FindFirst(Dos("\\" + c.name), c.mask, search, found), c.error);
    // After a failure there is no entry to compare, so only the code is checked.
    if (c.error != kNoError) continue;
    EXPECT_EQ(found.name, c.dos_name);
    EXPECT_EQ(found.host_name, c.host_name);
    if (c.name != "." && c.name != "..") {
      // Opening a path and searching for it must agree on the host entry, or a program could find
      // one file and then open another.
      EXPECT_EQ(ResolvePath(Dos("\\" + c.name)).host_name, found.host_name);
    }
    // A name without wildcards gives one entry at most, so the next call ends the search.
    EXPECT_EQ(FindNext(search, found), kNoMoreFiles);
  }
}

TEST_F(DosFindTest, FailuresGiveDosCodes) {
  struct Case {
    std::string pattern;
    ErrorCode error;
  };
  // A missing match gives kFileNotFound, but a directory part that cannot be entered gives
  // kPathNotFound. That covers a missing directory, a plain file, a dangling link, a blank name
  // and the drive D. The directory "sub" does exist and is empty, so it gives kFileNotFound.
  const Case cases[] = {
      {Dos("\\nomatch*.zz"), kFileNotFound},
      {Dos("\\sub\\*.*"), kFileNotFound},  // "." and ".." need the directory bit
      {Dos("\\missing\\*.*"), kPathNotFound},
      {Dos("\\missing\\x.txt"), kPathNotFound},
      {Dos("\\file.txt\\*.*"), kPathNotFound},
      {Dos("\\dangling\\*.*"), kPathNotFound},
      {Dos("\\   \\*.*"), kPathNotFound},
      {"D:\\*.*", kPathNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pattern);
    Search search;
    FoundEntry found;
    EXPECT_EQ(FindFirst(c.pattern, 0, search, found), c.error);
    // FindNext does not repeat the reason for the failed start: after any of these errors it just
    // reports the end.
    EXPECT_EQ(FindNext(search, found), kNoMoreFiles);
  }
}

TEST_F(DosFindTest, SearchStaysAtItsEndAndAFailedStartEndsTheOldSearch) {
  Search search;
  FoundEntry found;
  // A default-constructed Search counts as one already at its end, so calling this before any
  // FindFirst is allowed.
  EXPECT_EQ(FindNext(search, found), kNoMoreFiles);  // never started
  // With mask 0 only two entries of the fixture qualify, FILE.TXT and LINKFILE, so the second
  // FindNext is the one that meets the end.
  ASSERT_EQ(FindFirst(Dos("\\*.*"), 0, search, found), kNoError);
  EXPECT_EQ(found.name, "FILE.TXT");
  ASSERT_EQ(FindNext(search, found), kNoError);
  EXPECT_EQ(found.name, "LINKFILE");
  EXPECT_EQ(FindNext(search, found), kNoMoreFiles);
  // Asking again at the end must neither start over nor give another code.
  EXPECT_EQ(FindNext(search, found), kNoMoreFiles);

  ASSERT_EQ(FindFirst(Dos("\\*.*"), 0, search, found), kNoError);
  // The search just started still had LINKFILE to report. The failed start on the same object
  // drops it, so the next call must not return it.
  EXPECT_EQ(FindFirst(Dos("\\*.zz"), 0, search, found), kFileNotFound);
  EXPECT_EQ(FindNext(search, found), kNoMoreFiles);
}

// The position belongs to the Search object and not to the process. The calls are interleaved, and
// one search is run to its end while the other is half way, so state shared between them would
// show as a wrong name.
TEST(DosFindSearchesTest, TwoSearchesGoOnIndependently) {
  TempDir dir;
  for (const char* name : {"one/a1", "one/a2", "one/a3", "two/b1", "two/b2"}) {
    WriteFile(dir / name, "");
  }
  Search one, two;
  FoundEntry a, b;
  ASSERT_EQ(FindFirst(DosPath(dir / "one") + "\\*.*", 0, one, a), kNoError);
  ASSERT_EQ(FindFirst(DosPath(dir / "two") + "\\*.*", 0, two, b), kNoError);
  EXPECT_EQ(a.name, "A1");
  EXPECT_EQ(b.name, "B1");
  ASSERT_EQ(FindNext(one, a), kNoError);
  EXPECT_EQ(a.name, "A2");
  ASSERT_EQ(FindNext(two, b), kNoError);
  EXPECT_EQ(b.name, "B2");
  EXPECT_EQ(FindNext(two, b), kNoMoreFiles);
  ASSERT_EQ(FindNext(one, a), kNoError);
  EXPECT_EQ(a.name, "A3");
  EXPECT_EQ(FindNext(one, a), kNoMoreFiles);
}

// The pattern has no directory part, so it means the directory current when FindFirst ran. The
// search must hold on to that one and not look up the current directory again at each step.
TEST(DosFindSearchesTest, SearchGoesOnOverItsDirectoryAfterChangingDirectory) {
  TempDir dir;
  for (const char* name : {"one/a1", "one/a2", "one/a3", "two/a2", "two/b1"}) {
    WriteFile(dir / name, name);
  }
  CurrentDirectoryGuard guard;
  ASSERT_EQ(chdir((dir / "one").c_str()), 0);
  Search search;
  FoundEntry found;
  ASSERT_EQ(FindFirst("*.*", 0, search, found), kNoError);
  EXPECT_EQ(found.name, "A1");
  ASSERT_EQ(chdir((dir / "two").c_str()), 0);
  ASSERT_EQ(FindNext(search, found), kNoError);
  EXPECT_EQ(found.name, "A2");
  EXPECT_EQ(found.size, 6u);  // one/a2, not two/a2
  ASSERT_EQ(FindNext(search, found), kNoError);
  // Only "one" has an a3; a search that had moved to the new current directory could not report
  // it.
  EXPECT_EQ(found.name, "A3");
  EXPECT_EQ(FindNext(search, found), kNoMoreFiles);
}

TEST(DosFindSearchesTest, SearchSeesEntriesCreatedSinceTheLastSearch) {
  TempDir dir;
  WriteFile(dir / "a.txt", "");
  const std::string pattern = DosPath(dir.path()) + "\\*.TXT";
  EXPECT_EQ(FindAll(pattern, 0).Names(), std::vector<std::string>{"A.TXT"});
  WriteFile(dir / "b.txt", "");
  EXPECT_EQ(FindAll(pattern, 0).Names(), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  // The failed search by name must not be remembered: the same pattern has to find the file as
  // soon as it exists.
  Search search;
  FoundEntry found;
  EXPECT_EQ(FindFirst(DosPath(dir.path()) + "\\C.TXT", 0, search, found), kFileNotFound);
  WriteFile(dir / "c.txt", "");
  ASSERT_EQ(FindFirst(DosPath(dir.path()) + "\\C.TXT", 0, search, found), kNoError);
  EXPECT_EQ(found.host_name, "c.txt");
}

// A map drops the order of the entries and puts name and size side by side, so one comparison
// shows a file that was added, removed or resized.
std::map<std::string, std::uint32_t> SizesOf(const Listing& listing) {
  std::map<std::string, std::uint32_t> sizes;
  for (const FoundEntry& entry : listing.entries) sizes[entry.name] = entry.size;
  return sizes;
}

// A search given again from the last one of its directory (as the COPY after the check of
// what it copies) reports what a fresh search would: each way of changing what it finds is
// tried, and after each the search must see the change.
TEST(DosFindSearchesTest, ASearchGivenAgainSeesWhatChangedSince) {
  StartProcess(0, nullptr);
  using Sizes = std::map<std::string, std::uint32_t>;
  // One way of changing the results, with the name and size of each entry expected afterwards. A
  // plain function pointer is enough because the lambdas capture nothing, and their void return is
  // what lets ASSERT be used inside them.
  struct Change {
    const char* name;
    bool link;  // the directory holds LINK.DAT, a link to a file elsewhere
    void (*make)(const TempDir& dir);
    Sizes after;
  };
  // Each case starts from A.DAT with one byte. With the file removed nothing matches: FindFirst
  // fails, the listing stays empty and so does the map. Rewriting an existing file changes neither
  // the names in its directory nor the directory's own modification time, so the directory alone
  // cannot show that a size is out of date.
  const Change changes[] = {
      {"nothing", false, [](const TempDir&) {}, {{"A.DAT", 1}}},
      {"a file added",
       false,
       [](const TempDir& dir) { WriteFile(dir / "src/b.dat", "bb"); },
       {{"A.DAT", 1}, {"B.DAT", 2}}},
      {"a file removed",
       false,
       [](const TempDir& dir) { ASSERT_EQ(unlink((dir / "src/a.dat").c_str()), 0); },
       {}},
      // Neither of these changes the directory searched.
      {"a file grown by a program",
       false,
       [](const TempDir& dir) {
         // The shell's redirection truncates the existing file and writes five bytes to it, so no
         // directory entry is added or removed. The change is made by another process and not
         // through this program's own file calls.
         ASSERT_EQ(
             RunHostProgram("/bin/sh", {"-c", "printf 12345 > '" + (dir / "src/a.dat") + "'"}),
             kNoError);
       },
       {{"A.DAT", 5}}},
      {"a file written by the program itself",
       false,
       [](const TempDir& dir) {
         const OpenResult opened = OpenFile(DosPath(dir / "src/a.dat"), OpenAccess::kReadWrite);
         ASSERT_EQ(opened.error, kNoError);
         // An open file starts at position 0. Without this seek the three bytes would overwrite
         // the first one, giving a size of 3 instead of 1 + 3 = 4.
         ASSERT_EQ(SeekFile(opened.handle, 0, SeekOrigin::kEnd).error, kNoError);
         ASSERT_EQ(dos::WriteFile(opened.handle, "bcd", 3).error, kNoError);
         CloseHandle(opened.handle);
       },
       {{"A.DAT", 4}}},
      {"the file behind a link grown",
       true,
       [](const TempDir& dir) { WriteFile(dir / "other/target", "1234567"); },
       {{"A.DAT", 1}, {"LINK.DAT", 7}}},
  };
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    // A new directory for each case, so neither files nor earlier search results carry over from
    // the case before.
    TempDir dir;
    WriteFile(dir / "src/a.dat", "a");
    Sizes before{{"A.DAT", 1}};
    if (change.link) {
      WriteFile(dir / "other/target", "ttt");
      // The target lies outside "src", so when it grows, nothing in the searched directory is
      // touched. The size reported for the link is the target's, first 3 and then 7.
      ASSERT_EQ(symlink((dir / "other/target").c_str(), (dir / "src/link.dat").c_str()), 0);
      before["LINK.DAT"] = 3;
    }
    // File timestamps move in coarse steps, and two changes close together can carry the same
    // time. Waiting both before the first search and after the change keeps that from deciding the
    // outcome.
    WaitForTheClockToPass(dir / "src");
    const std::string pattern = DosPath(dir.path()) + "\\SRC\\*.*";
    // This search must come before the change, since the test is about a search repeated over a
    // directory already seen. It asks with the archive bit and the later one with 0; that bit
    // filters nothing, so both cover the same entries.
    ASSERT_EQ(SizesOf(FindAll(pattern, attribute::kArchive)), before);
    change.make(dir);
    WaitForTheClockToPass(dir / "src");
    EXPECT_EQ(SizesOf(FindAll(pattern, 0)), change.after);
  }
}

}  // namespace
}  // namespace dos
