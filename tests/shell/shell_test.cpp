// The built-in command interpreter (shell.h) run on real files in temporary directories: COPY,
// CD/CHDIR, DEL/ERASE and external commands looked up on PATH.
#include "shell/shell.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dos/dos_names.h"
#include "dos/dos_process.h"
#include "support/temp_dir.h"

namespace shell {
namespace {

using testing_support::CurrentDirectoryGuard;
using testing_support::DosPath;
using testing_support::Exists;
using testing_support::MakeDirs;
using testing_support::MakeLink;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr std::string_view kDirectoryMark = "<dir>";
constexpr unsigned kUploader = 65534;
constexpr std::string_view kFifoMark = "<fifo>";

// Every entry of a directory, hidden ones included: a regular file with its contents, a
// directory or FIFO with a mark in their place. A leftover temporary file shows here.
std::map<std::string, std::string> Entries(const std::string& dir) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (entry.is_symlink()) {
      entries[name] = "<link>";
    } else if (entry.is_directory()) {
      entries[name] = std::string(kDirectoryMark);
    } else if (entry.is_fifo()) {
      entries[name] = std::string(kFifoMark);
    } else {
      entries[name] = ReadFile(entry.path().string());
    }
  }
  return entries;
}

void WriteScript(const std::string& path, const std::string& body, mode_t mode = 0755) {
  WriteFile(path, "#!/bin/sh\n" + body);
  ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

// A script that writes "name" and then each of its arguments in brackets, one a line, to
// `marker`, and ends with `exit_code`.
void WriteMarkerScript(const std::string& path, const std::string& marker, std::string_view name,
                       int exit_code = 0) {
  WriteScript(path, "out='" + marker + "'\n" + "printf '%s\\n' '" + std::string(name) +
                        "' > \"$out\"\n" +
                        "for a in \"$@\"; do printf '[%s]\\n' \"$a\" >> \"$out\"; done\n" +
                        "exit " + std::to_string(exit_code) + "\n");
}

std::optional<std::pair<dev_t, ino_t>> Identity(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return std::nullopt;
  return std::make_pair(info.st_dev, info.st_ino);
}

// Sets variables of the process environment and rebuilds the DOS environment block from it;
// puts both back afterwards.
class EnvironmentGuard {
 public:
  EnvironmentGuard() = default;
  ~EnvironmentGuard() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      if (it->second) {
        setenv(it->first.c_str(), it->second->c_str(), 1);
      } else {
        unsetenv(it->first.c_str());
      }
    }
    dos::StartProcess(0, nullptr);
  }
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  EnvironmentGuard& operator=(const EnvironmentGuard&) = delete;

  void Set(const std::string& name, const std::string& value) {
    const char* old = getenv(name.c_str());
    saved_.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    setenv(name.c_str(), value.c_str(), 1);
    dos::StartProcess(0, nullptr);
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// A fresh directory, the current directory and PATH put back after each test. PATH starts as
// an empty directory of the test's own, so no program of the host is ever found by accident.
class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    MakeDirs(dir_ / "nobin");
    environment_.Set("PATH", dir_ / "nobin");
    environment_.Set("X", "b");
  }

  std::uint8_t Run(const std::string& tail) {
    testing::internal::CaptureStdout();
    const std::uint8_t result = Interpret(tail);
    output_ = testing::internal::GetCapturedStdout();
    return result;
  }

  std::string Dos(std::string_view relative) const { return DosPath(dir_ / relative); }

  void EnterDir(std::string_view relative) {
    ASSERT_EQ(chdir((dir_ / relative).c_str()), 0) << relative;
  }

  TempDir dir_;  // removed last, once the current directory is back
  CurrentDirectoryGuard cwd_;
  EnvironmentGuard environment_;
  std::string output_;
};

// ---------------------------------------------------------------------------------------------
// COPY

// A source directory with plain files of several kinds of name, and entries that are never
// copied: a hidden file, a directory and a FIFO, each under a name that the patterns match.
class ShellCopyTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    WriteFile(dir_ / "src/GAMES.arj", "games");
    WriteFile(dir_ / "src/cache.txt", "cache");
    WriteFile(dir_ / "src/report 2026.txt", "report");
    WriteFile(dir_ / "src/Release-Notes.txt", "notes");
    WriteFile(dir_ / "src/README", "readme");
    WriteFile(dir_ / "src/.hidden.txt", "hidden");
    MakeDirs(dir_ / "src/sub.txt");
    ASSERT_EQ(mkfifo((dir_ / "src/pipe.txt").c_str(), 0644), 0);
    MakeDirs(dir_ / "area");
    source_before_ = Entries(dir_ / "src");
  }

  std::string Copy(std::string_view source, std::string_view destination) const {
    return "/C COPY " + Dos("src\\") + std::string(source) + " " + std::string(destination);
  }

  std::map<std::string, std::string> source_before_;
};

TEST_F(ShellCopyTest, IntoDirectoryCopiesPlainFilesUnderWrittenOrDosNames) {
  struct Case {
    std::string source;
    std::map<std::string, std::string> area;
  };
  const std::vector<Case> cases = {
      {"*.*",
       {{"GAMES.ARJ", "games"},
        {"CACHE.TXT", "cache"},
        {"REPO-QGH.TXT", "report"},
        {"RELE-6TS.TXT", "notes"},
        {"README", "readme"}}},
      {"*.TXT", {{"CACHE.TXT", "cache"}, {"REPO-QGH.TXT", "report"}, {"RELE-6TS.TXT", "notes"}}},
      {"*.txt", {{"CACHE.TXT", "cache"}, {"REPO-QGH.TXT", "report"}, {"RELE-6TS.TXT", "notes"}}},
      {"c*.t?t", {{"CACHE.TXT", "cache"}}},
      {"*.", {{"README", "readme"}}},
      // Without wildcards: the name as written.
      {"GAMES.ARJ", {{"GAMES.ARJ", "games"}}},
      {"games.arj", {{"games.arj", "games"}}},
      {"Cache.Txt", {{"Cache.Txt", "cache"}}},
      {"REPO-QGH.TXT", {{"REPO-QGH.TXT", "report"}}},
      {"Release-Notes.txt", {{"Release-Notes.txt", "notes"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    std::filesystem::remove_all(dir_ / "area");
    MakeDirs(dir_ / "area");
    EXPECT_EQ(Run(Copy(c.source, Dos("area"))), 0);
    EXPECT_EQ(output_, "        " + std::to_string(c.area.size()) + " file(s) copied\n");
    EXPECT_EQ(Entries(dir_ / "area"), c.area);
    EXPECT_EQ(Entries(dir_ / "src"), source_before_);
  }
}

TEST_F(ShellCopyTest, DestinationDirectoryMayEndInSeparatorOrBeRelative) {
  EnterDir("");
  for (const std::string& destination :
       std::vector<std::string>{Dos("area\\"), Dos("AREA"), "area", "AREA\\", ".\\area"}) {
    SCOPED_TRACE(destination);
    std::filesystem::remove_all(dir_ / "area");
    MakeDirs(dir_ / "area");
    EXPECT_EQ(Run(Copy("GAMES.ARJ", destination)), 0);
    EXPECT_EQ(Entries(dir_ / "area"), (std::map<std::string, std::string>{{"GAMES.ARJ", "games"}}));
  }
}

TEST_F(ShellCopyTest, CopiesContentsByteForByteAndModificationTime) {
  std::string bytes;
  for (std::size_t i = 0; i < 3 * 64 * 1024 + 17; ++i) bytes += static_cast<char>(i * 31 % 256);
  WriteFile(dir_ / "src/BIG.BIN", bytes);
  const struct timespec times[2] = {{981173106, 0}, {981173106, 123456789}};
  ASSERT_EQ(utimensat(AT_FDCWD, (dir_ / "src/BIG.BIN").c_str(), times, 0), 0);

  for (const std::string& destination :
       std::vector<std::string>{Dos("area"), Dos("area\\COPY.BIN")}) {
    SCOPED_TRACE(destination);
    EXPECT_EQ(Run(Copy("BIG.BIN", destination)), 0);
    const std::string copied =
        dir_ / (destination == Dos("area") ? "area/BIG.BIN" : "area/COPY.BIN");
    EXPECT_TRUE(ReadFile(copied) == bytes);
    struct stat from {
    }, to{};
    ASSERT_EQ(stat((dir_ / "src/BIG.BIN").c_str(), &from), 0);
    ASSERT_EQ(stat(copied.c_str(), &to), 0);
    EXPECT_EQ(to.st_mtim.tv_sec, from.st_mtim.tv_sec);
    EXPECT_EQ(to.st_mtim.tv_nsec, from.st_mtim.tv_nsec);
  }
}

// An entry of the area that has the arriving name, letters without regard to case, is replaced:
// one entry remains, under the arriving name, with the new contents.
TEST_F(ShellCopyTest, ReplacesEntryOfSameNameIgnoringCase) {
  struct Case {
    std::string source;
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> after;
  };
  const std::vector<Case> cases = {
      {"GAMES.ARJ", {{"games.arj", "old"}}, {{"GAMES.ARJ", "games"}}},
      {"GAMES.ARJ",
       {{"GAMES.ARJ", "old"}, {"other", "x"}},
       {{"GAMES.ARJ", "games"}, {"other", "x"}}},
      {"games.arj", {{"Games.Arj", "old"}}, {{"games.arj", "games"}}},
      {"c*.*", {{"cache.txt", "old"}}, {{"CACHE.TXT", "cache"}}},
      {"c*.*", {{"CACHE.TXT", "old"}}, {{"CACHE.TXT", "cache"}}},
      // A name that is not an 8.3 name compares the same way.
      {"Release-Notes.txt", {{"release-notes.txt", "old"}}, {{"Release-Notes.txt", "notes"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " over " + c.before.begin()->first);
    std::filesystem::remove_all(dir_ / "area");
    for (const auto& [name, bytes] : c.before) WriteFile(dir_ / ("area/" + name), bytes);
    EXPECT_EQ(Run(Copy(c.source, Dos("area"))), 0);
    EXPECT_EQ(output_, "        1 file(s) copied\n");
    EXPECT_EQ(Entries(dir_ / "area"), c.after);
  }
}

// "Command and Conquer.arj" has the alias COMM-UJB.ARJ. A file arriving under that name is
// created beside it, however the destination is written; the other file keeps its bytes, and
// its alias moves on to the next number.
TEST_F(ShellCopyTest, NeverTouchesAnEntryThatHasTheNameOnlyAsItsAlias) {
  WriteFile(dir_ / "src/COMM-UJB.ARJ", "keen");
  const std::vector<std::string> tails = {
      Copy("COMM-UJB.ARJ", Dos("area")),
      Copy("comm-ujb.arj", Dos("area")),
      Copy("COMM*.*", Dos("area")),
      Copy("COMM-UJB.ARJ", Dos("area\\COMM-UJB.ARJ")),
  };
  for (const std::string& tail : tails) {
    SCOPED_TRACE(tail);
    std::filesystem::remove_all(dir_ / "area");
    WriteFile(dir_ / "area/Command and Conquer.arj", "conquer");
    const std::string arriving =
        tail.find("comm-") != std::string::npos ? "comm-ujb.arj" : "COMM-UJB.ARJ";
    EXPECT_EQ(Run(tail), 0) << output_;
    EXPECT_EQ(output_, "        1 file(s) copied\n");
    EXPECT_EQ(Entries(dir_ / "area"),
              (std::map<std::string, std::string>{{"Command and Conquer.arj", "conquer"},
                                                  {arriving, "keen"}}));
    std::filesystem::remove_all(dir_ / "out");
    MakeDirs(dir_ / "out");
    EXPECT_EQ(Run("/C COPY " + Dos("area\\COMM-UJC.ARJ") + " " + Dos("out")), 0) << output_;
    EXPECT_EQ(Entries(dir_ / "out"),
              (std::map<std::string, std::string>{{"COMM-UJC.ARJ", "conquer"}}));
  }
}

// A copy has the mode of any file the program creates, whatever the source's mode was.
TEST_F(ShellCopyTest, NewFileHasTheModeOfANewlyCreatedFile) {
  ASSERT_EQ(chmod((dir_ / "src/cache.txt").c_str(), 0700), 0);
  const mode_t saved = umask(027);
  const std::uint8_t result = Run(Copy("cache.txt", Dos("area")));
  umask(saved);
  EXPECT_EQ(result, 0);
  struct stat info {};
  ASSERT_EQ(stat((dir_ / "area/cache.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
}

TEST_F(ShellCopyTest, SingleFileToFileNameTakesThatName) {
  struct Case {
    std::string source;
    std::string destination;  // below the area
    std::map<std::string, std::string> before;
    std::map<std::string, std::string> after;
  };
  const std::vector<Case> cases = {
      {"cache.txt", "NEW.TXT", {}, {{"NEW.TXT", "cache"}}},
      {"cache.txt", "new.txt", {}, {{"new.txt", "cache"}}},
      // A pattern that matches one file only.
      {"*.ARJ", "ONE.BIN", {}, {{"ONE.BIN", "games"}}},
      // An existing file, named in another case, is overwritten under its own name.
      {"cache.txt", "OLD.TXT", {{"old.txt", "old"}}, {{"old.txt", "cache"}}},
      {"cache.txt", "old.txt", {{"old.txt", "old"}}, {{"old.txt", "cache"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source + " -> " + c.destination);
    std::filesystem::remove_all(dir_ / "area");
    MakeDirs(dir_ / "area");
    for (const auto& [name, bytes] : c.before) WriteFile(dir_ / ("area/" + name), bytes);
    EXPECT_EQ(Run(Copy(c.source, Dos("area\\") + c.destination)), 0);
    EXPECT_EQ(output_, "        1 file(s) copied\n");
    EXPECT_EQ(Entries(dir_ / "area"), c.after);
  }
}

// A destination that is another user's link to a directory not theirs takes no files: it is
// a system entry, neither a directory to copy into nor a file to replace. The operator's link
// to a directory takes them.
TEST_F(ShellCopyTest, NothingIsCopiedIntoAnotherUsersLink) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: links of another user need root (lchown)";
  MakeDirs(dir_ / "theirs");
  ASSERT_EQ(chown((dir_ / "theirs").c_str(), 4242, 4242), 0);
  MakeLink(dir_ / "theirs", dir_ / "updir", kUploader);
  MakeLink(dir_ / "area", dir_ / "rootdir", 0);
  struct Case {
    const char* source;
    std::string destination;
    std::string output;
  };
  const Case cases[] = {
      {"*.*", Dos("updir"), "Cannot copy several files into one file\n        0 file(s) copied\n"},
      {"GAMES.arj", Dos("updir"), "Cannot copy GAMES.ARJ\n        0 file(s) copied\n"},
      {"GAMES.arj", Dos("UPDIR\\"), "Cannot copy GAMES.ARJ\n        0 file(s) copied\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.source) + " " + c.destination);
    EXPECT_NE(Run(Copy(c.source, c.destination)), 0);
    EXPECT_EQ(output_, c.output);
    EXPECT_TRUE(Entries(dir_ / "theirs").empty());
    EXPECT_TRUE(std::filesystem::is_symlink(dir_ / "updir"));
  }
  EXPECT_EQ(Run(Copy("GAMES.arj", Dos("rootdir"))), 0) << output_;
  EXPECT_EQ(ReadFile(dir_ / "area/GAMES.arj"), "games");
}

TEST_F(ShellCopyTest, RefusesSeveralFilesIntoOneFile) {
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "onto an existing file" : "onto a new name");
    std::filesystem::remove_all(dir_ / "area");
    MakeDirs(dir_ / "area");
    if (existing) WriteFile(dir_ / "area/one.txt", "keep");
    const auto before = Entries(dir_ / "area");
    EXPECT_NE(Run(Copy("*.TXT", Dos("area\\ONE.TXT"))), 0);
    EXPECT_TRUE(output_.ends_with("        0 file(s) copied\n")) << output_;
    EXPECT_EQ(Entries(dir_ / "area"), before);
  }
}

TEST_F(ShellCopyTest, NeverCopiesFileOntoItself) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"cache.txt", Dos("src\\cache.txt")},
      {"cache.txt", Dos("SRC\\CACHE.TXT")},
      {"CACHE.TXT", Dos("src\\cache.txt")},
      {"cache.txt", Dos("src")},
      {"CACHE.TXT", Dos("src")},
      {"cache.txt", Dos("src\\sub.txt\\..")},
      {"*.TXT", Dos("src")},
      {"REPO-QGH.TXT", Dos("src")},
  };
  for (const auto& [source, destination] : cases) {
    SCOPED_TRACE(source + " -> " + destination);
    EXPECT_NE(Run(Copy(source, destination)), 0);
    EXPECT_TRUE(output_.ends_with("        0 file(s) copied\n")) << output_;
    EXPECT_EQ(Entries(dir_ / "src"), source_before_);
  }
}

TEST_F(ShellCopyTest, FileNotFoundWhenNothingPlainMatches) {
  for (const std::string source : {"*.ZIP", "nothing.txt", ".hidden.txt", "HIDD-WW3.TXT", "sub.txt",
                                   "SUB.TXT", "pipe.txt", "PIPE.TXT", "p*.*"}) {
    SCOPED_TRACE(source);
    EXPECT_NE(Run(Copy(source, Dos("area"))), 0);
    EXPECT_EQ(output_, "File not found\n        0 file(s) copied\n");
    EXPECT_TRUE(Entries(dir_ / "area").empty());
  }
}

// A search that cannot be made (no descriptor left) is no search that found nothing: COPY
// tells its error, for the run to name the cause. In a child, whose descriptors are all taken.
TEST_F(ShellCopyTest, ASearchThatCannotBeMadeTellsItsError) {
  // The sanitizers' runtime needs descriptors of its own to look at memory, and reports an
  // error of the program's where it finds none.
  if (KORVINA_SANITIZED) GTEST_SKIP() << "skipped: a sanitized build needs descriptors of its own";
  const std::string tail = Copy("*.*", Dos("area"));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0 || dup2(null, STDOUT_FILENO) < 0) _exit(2);
    const struct rlimit few = {64, 64};
    if (setrlimit(RLIMIT_NOFILE, &few) != 0) _exit(2);
    while (dup(null) >= 0) {
    }
    Interpret(tail);
    const std::optional<CopyFailure> failed = LastCopyFailure();
    _exit(failed && failed->result.error == dos::kTooManyOpenFiles ? 0 : 1);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(Entries(dir_ / "area").empty());
}

TEST_F(ShellCopyTest, MissingDirectoryOnEitherSideCopiesNothing) {
  for (const std::string& tail : std::vector<std::string>{
           "/C COPY " + Dos("nodir\\*.*") + " " + Dos("area"),
           "/C COPY " + Dos("nodir\\cache.txt") + " " + Dos("area"),
           Copy("cache.txt", Dos("nodir\\cache.txt")), Copy("*.*", Dos("nodir\\sub")),
           Copy("cache.txt", "D:\\cache.txt")}) {
    SCOPED_TRACE(tail);
    EXPECT_NE(Run(tail), 0);
    EXPECT_TRUE(output_.ends_with("        0 file(s) copied\n")) << output_;
    EXPECT_TRUE(Entries(dir_ / "area").empty());
    EXPECT_FALSE(Exists(dir_ / "nodir"));
  }
}

// A file that cannot be copied makes the result nonzero while the others still arrive, and
// neither a partial file nor a temporary one is left behind.
TEST_F(ShellCopyTest, FailedFileLeavesNothingAndFailsTheResult) {
  MakeDirs(dir_ / "area/CACHE.TXT");
  WriteFile(dir_ / "area/CACHE.TXT/inside", "x");
  EXPECT_NE(Run(Copy("*.TXT", Dos("area"))), 0);
  EXPECT_TRUE(output_.ends_with("        2 file(s) copied\n")) << output_;
  EXPECT_EQ(Entries(dir_ / "area"),
            (std::map<std::string, std::string>{{"CACHE.TXT", std::string(kDirectoryMark)},
                                                {"REPO-QGH.TXT", "report"},
                                                {"RELE-6TS.TXT", "notes"}}));
  EXPECT_EQ(Entries(dir_ / "area/CACHE.TXT"),
            (std::map<std::string, std::string>{{"inside", "x"}}));
}

TEST_F(ShellCopyTest, ReadErrorLeavesNoFileUnderFinalNameNorTemporary) {
  // Reading this process's memory at offset 0 fails: the page there is never mapped.
  if (!Exists("/proc/self/mem")) GTEST_SKIP() << "no /proc";
  EXPECT_NE(Run("/C COPY C:\\proc\\self\\mem " + Dos("area\\MEM.BIN")), 0);
  EXPECT_TRUE(output_.ends_with("        0 file(s) copied\n")) << output_;
  EXPECT_TRUE(Entries(dir_ / "area").empty());
}

// Only blanks separate words; ">", "|" and "%X%" (X is set) are characters of the names.
TEST_F(ShellCopyTest, RedirectionPipeAndVariablesAreOrdinaryCharacters) {
  for (const std::string word : {">b", "x|y", "%X%", ">>b", "<b"}) {
    SCOPED_TRACE(word);
    std::filesystem::remove_all(dir_ / "area");
    MakeDirs(dir_ / "area");
    EnterDir("area");
    EXPECT_EQ(Run(Copy("cache.txt", word)), 0);
    EXPECT_EQ(output_, "        1 file(s) copied\n");
    EXPECT_EQ(Entries(dir_ / "area"), (std::map<std::string, std::string>{{word, "cache"}}));
  }
}

TEST_F(ShellCopyTest, CommandWordInAnyCaseAndBlanksBetweenWords) {
  for (const std::string& tail : std::vector<std::string>{
           Copy("cache.txt", Dos("area")), "/c copy " + Dos("src\\cache.txt") + " " + Dos("area"),
           "/C Copy " + Dos("src\\cache.txt") + " " + Dos("area"),
           "  /C   cOpY   " + Dos("src\\cache.txt") + "    " + Dos("area") + "   "}) {
    SCOPED_TRACE(tail);
    std::filesystem::remove_all(dir_ / "area");
    MakeDirs(dir_ / "area");
    EXPECT_EQ(Run(tail), 0);
    EXPECT_EQ(Entries(dir_ / "area"), (std::map<std::string, std::string>{{"cache.txt", "cache"}}));
  }
}

TEST_F(ShellCopyTest, TailWithoutSlashCRunsNothing) {
  EXPECT_NE(Run("COPY " + Dos("src\\cache.txt") + " " + Dos("area")), 0);
  EXPECT_TRUE(Entries(dir_ / "area").empty());
  EXPECT_NE(Run("/K COPY " + Dos("src\\cache.txt") + " " + Dos("area")), 0);
  EXPECT_TRUE(Entries(dir_ / "area").empty());
}

// COPY and DEL change a directory that this process keeps a table of names for: the names
// that later commands see are always those of the entries there now.
TEST_F(ShellCopyTest, LaterCommandsSeeTheNamesOfTheEntriesNowThere) {
  WriteFile(dir_ / "area/report 2026.txt", "2026");
  WriteFile(dir_ / "area/report 2027.txt", "2027");
  WriteFile(dir_ / "area/cache.txt", "old");
  // The DOS names of the plain files of the area, as a fresh look at the directory gives them.
  const auto names_now = [&] {
    std::vector<std::string> hosts;
    for (const auto& [name, bytes] : Entries(dir_ / "area")) hosts.push_back(name);
    const std::vector<std::string> dos = dos::AssignDosNames(hosts);
    std::map<std::string, std::string> plain;
    const std::map<std::string, std::string> entries = Entries(dir_ / "area");
    for (std::size_t i = 0; i < hosts.size(); ++i) {
      const std::string& bytes = entries.at(hosts[i]);
      if (hosts[i][0] != '.' && bytes != kDirectoryMark && bytes != kFifoMark) {
        plain[dos[i]] = bytes;
      }
    }
    return plain;
  };
  // What the area's files look like through COPY *.*.
  const auto names_seen = [&] {
    std::filesystem::remove_all(dir_ / "out");
    MakeDirs(dir_ / "out");
    Run("/C COPY " + Dos("area\\*.*") + " " + Dos("out"));
    return Entries(dir_ / "out");
  };
  // Once the clock has moved on from the area's last change, the table read of it is kept and
  // follows each command's own changes, rather than being read again.
  testing_support::WaitForTheClockToPass(dir_ / "area");
  ASSERT_EQ(names_seen(), names_now());

  struct Step {
    std::string tail;
    std::map<std::string, std::string> area;  // the host entries after it
  };
  const std::vector<Step> steps = {
      {Copy("Release-Notes.txt", Dos("area")),
       {{"Release-Notes.txt", "notes"},
        {"cache.txt", "old"},
        {"report 2026.txt", "2026"},
        {"report 2027.txt", "2027"}}},
      {"/C DEL " + Dos("area\\REPO-QGH.TXT"),
       {{"Release-Notes.txt", "notes"}, {"cache.txt", "old"}, {"report 2027.txt", "2027"}}},
      {Copy("CACHE.TXT", Dos("area")),
       {{"CACHE.TXT", "cache"}, {"Release-Notes.txt", "notes"}, {"report 2027.txt", "2027"}}},
      {Copy("cache.txt", Dos("area")),
       {{"cache.txt", "cache"}, {"Release-Notes.txt", "notes"}, {"report 2027.txt", "2027"}}},
      {"/C DEL " + Dos("area\\CACHE.TXT"),
       {{"Release-Notes.txt", "notes"}, {"report 2027.txt", "2027"}}},
      {Copy("GAMES.ARJ", Dos("area")),
       {{"GAMES.ARJ", "games"}, {"Release-Notes.txt", "notes"}, {"report 2027.txt", "2027"}}},
      {"/C DEL " + Dos("area\\*.TXT"), {{"GAMES.ARJ", "games"}}},
      {Copy("*.TXT", Dos("area")),
       {{"CACHE.TXT", "cache"},
        {"GAMES.ARJ", "games"},
        {"RELE-6TS.TXT", "notes"},
        {"REPO-QGH.TXT", "report"}}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.tail);
    EXPECT_EQ(Run(step.tail), 0) << output_;
    EXPECT_EQ(Entries(dir_ / "area"), step.area);
    EXPECT_EQ(names_seen(), names_now());
  }
}

// ---------------------------------------------------------------------------------------------
// CD and CHDIR

class ShellChangeDirTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    MakeDirs(dir_ / "work/sub");
    WriteFile(dir_ / "file.txt", "x");
    EnterDir("");
  }
};

TEST_F(ShellChangeDirTest, EntersDirectoryGivenInAnyForm) {
  struct Case {
    std::string tail;
    std::string expected;  // below the test's directory
  };
  const std::vector<Case> cases = {
      {"/C CD " + Dos("work"), "work"},
      {"/C CD " + Dos("WORK"), "work"},
      {"/C cd " + dir_ / "work", "work"},
      {"/C CHDIR work", "work"},
      {"/C chdir WORK", "work"},
      {"/C Cd work\\SUB", "work/sub"},
      {"/C CD work/sub/", "work/sub"},
      {"/C CD " + Dos("work\\sub\\..\\.\\"), "work"},
      {"/C CD c:" + dir_.path() + "\\WORK", "work"},
      {"/C CD .", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    EnterDir("");
    EXPECT_EQ(Run(c.tail), 0);
    EXPECT_EQ(output_, "");
    EXPECT_EQ(Identity("."), Identity(dir_ / c.expected));
  }
}

TEST_F(ShellChangeDirTest, ParentAndRelativeStepsFromCurrentDirectory) {
  EXPECT_EQ(Run("/C CD work"), 0);
  EXPECT_EQ(Run("/C CD sub"), 0);
  EXPECT_EQ(Identity("."), Identity(dir_ / "work/sub"));
  EXPECT_EQ(Run("/C CD .."), 0);
  EXPECT_EQ(Run("/C CD ..\\WORK\\SUB"), 0);
  EXPECT_EQ(Identity("."), Identity(dir_ / "work/sub"));
  // Without an argument: the current directory, as a DOS path.
  EXPECT_EQ(Run("/C CD"), 0);
  EXPECT_EQ(output_, DosPath(std::filesystem::canonical(dir_ / "work/sub").string()) + "\n");
}

TEST_F(ShellChangeDirTest, InvalidDirectoryLeavesCurrentDirectory) {
  for (const std::string& target :
       std::vector<std::string>{"nope", Dos("nope"), Dos("nope\\work"), "file.txt", Dos("FILE.TXT"),
                                Dos("file.txt\\.."), "D:\\", "d:work", "work\\sub\\nope"}) {
    SCOPED_TRACE(target);
    EnterDir("");
    EXPECT_NE(Run("/C CD " + target), 0);
    EXPECT_EQ(output_, "Invalid directory\n");
    EXPECT_EQ(Identity("."), Identity(dir_.path()));
  }
}

// ---------------------------------------------------------------------------------------------
// DEL and ERASE

class ShellDeleteTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    Layout();
  }

  void Layout() {
    std::filesystem::remove_all(dir_ / "d");
    WriteFile(dir_ / "d/ALPHA.TXT", "a");
    WriteFile(dir_ / "d/beta.txt", "b");
    WriteFile(dir_ / "d/gamma.dat", "g");
    WriteFile(dir_ / "d/README", "r");
    WriteFile(dir_ / "d/.hidden.txt", "h");
    MakeDirs(dir_ / "d/sub.txt");
    ASSERT_EQ(mkfifo((dir_ / "d/pipe.txt").c_str(), 0644), 0);
    before_ = Entries(dir_ / "d");
  }

  std::map<std::string, std::string> Without(const std::vector<std::string>& names) const {
    std::map<std::string, std::string> left = before_;
    for (const std::string& name : names) left.erase(name);
    return left;
  }

  std::map<std::string, std::string> before_;
};

TEST_F(ShellDeleteTest, DeletesMatchingPlainFilesOnly) {
  struct Case {
    std::string command;
    std::string pattern;
    std::vector<std::string> deleted;
  };
  const std::vector<Case> cases = {
      {"DEL", "*.TXT", {"ALPHA.TXT", "beta.txt"}},
      {"del", "*.txt", {"ALPHA.TXT", "beta.txt"}},
      {"ERASE", "*.DAT", {"gamma.dat"}},
      {"erase", "BETA.TXT", {"beta.txt"}},
      {"Del", "alpha.txt", {"ALPHA.TXT"}},
      {"DEL", "?????.*", {"ALPHA.TXT", "beta.txt", "gamma.dat"}},
      {"DEL", "*.", {"README"}},
      // Patterns that match many names, but not every name.
      {"DEL", "A*.*", {"ALPHA.TXT"}},
      {"DEL", "*.T*", {"ALPHA.TXT", "beta.txt"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.pattern);
    Layout();
    EXPECT_EQ(Run("/C " + c.command + " " + Dos("d\\") + c.pattern), 0) << output_;
    EXPECT_EQ(output_, "");
    EXPECT_EQ(Entries(dir_ / "d"), Without(c.deleted));
  }
}

TEST_F(ShellDeleteTest, RelativePatternFromCurrentDirectory) {
  EnterDir("d");
  EXPECT_EQ(Run("/C DEL *.TXT"), 0);
  EXPECT_EQ(Entries(dir_ / "d"), Without({"ALPHA.TXT", "beta.txt"}));
}

TEST_F(ShellDeleteTest, RefusesPatternMatchingEveryName) {
  for (const std::string pattern : {"*.*", "????????.???", "*.???", "????????.*"}) {
    SCOPED_TRACE(pattern);
    EXPECT_NE(Run("/C DEL " + Dos("d\\") + pattern), 0);
    EXPECT_EQ(Entries(dir_ / "d"), before_);
  }
  EnterDir("d");
  EXPECT_NE(Run("/C ERASE *.*"), 0);
  EXPECT_EQ(Entries(dir_ / "d"), before_);
}

// DEL removes the operator's link itself, never what it points to; another user's link is a
// system entry, which no pattern matches.
TEST_F(ShellDeleteTest, DeletesALinkItselfAndNeverAnotherUsersLink) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: links of another user need root (lchown)";
  WriteFile(dir_ / "kept.txt", "kept");
  MakeLink(dir_ / "kept.txt", dir_ / "d/ROOT.LNK", 0);
  MakeLink(dir_ / "kept.txt", dir_ / "d/UPLOAD.LNK", kUploader);
  EXPECT_NE(Run("/C DEL " + Dos("d\\UPLOAD.LNK")), 0);
  EXPECT_EQ(output_, "File not found\n");
  EXPECT_EQ(Run("/C DEL " + Dos("d\\*.LNK")), 0) << output_;
  std::map<std::string, std::string> left = before_;
  left["UPLOAD.LNK"] = "<link>";
  EXPECT_EQ(Entries(dir_ / "d"), left);
  EXPECT_EQ(ReadFile(dir_ / "kept.txt"), "kept");
}

TEST_F(ShellDeleteTest, FileNotFoundWhenNothingPlainMatches) {
  for (const std::string pattern : {"*.ZIP", "nothing.txt", ".hidden.txt", "HIDD-WW3.TXT",
                                    "sub.txt", "pipe.txt", "PIPE.TXT", "p*.*", "s*.*"}) {
    SCOPED_TRACE(pattern);
    EXPECT_NE(Run("/C DEL " + Dos("d\\") + pattern), 0);
    EXPECT_EQ(output_, "File not found\n");
    EXPECT_EQ(Entries(dir_ / "d"), before_);
  }
}

// ---------------------------------------------------------------------------------------------
// External commands

// An absolute directory "bin" on PATH with a script "tool"; the current directory "cwd" holds
// executables "d" and "tool2" and a subdirectory "sub" with another "tool", none on PATH.
class ShellExternalTest : public ShellTest {
 protected:
  void SetUp() override {
    ShellTest::SetUp();
    WriteMarkerScript(dir_ / "bin/tool", Marker(), "bin/tool");
    WriteScript(dir_ / "bin/plain", "echo ran > '" + Marker() + "'\n", 0644);
    MakeDirs(dir_ / "bin/folder");
    WriteMarkerScript(dir_ / "cwd/d", Marker(), "cwd/d");
    WriteMarkerScript(dir_ / "cwd/tool2", Marker(), "cwd/tool2");
    WriteMarkerScript(dir_ / "cwd/sub/tool", Marker(), "cwd/sub/tool");
    WriteMarkerScript(dir_ / "cwd/rel/d", Marker(), "cwd/rel/d");
    environment_.Set("PATH", dir_ / "bin");
    EnterDir("cwd");
  }

  std::string Marker() const { return dir_ / "ran.txt"; }

  // What the program that ran wrote, or "" when none ran.
  std::string Ran() {
    if (!Exists(Marker())) return "";
    const std::string text = ReadFile(Marker());
    std::filesystem::remove(Marker());
    return text;
  }
};

TEST_F(ShellExternalTest, RunsProgramFromPathWithNameInAnyCase) {
  for (const std::string word : {"tool", "TOOL", "Tool"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(Run("/C " + word + " one"), 0);
    EXPECT_EQ(Ran(), "bin/tool\n[one]\n");
  }
}

// S8
TEST_F(ShellExternalTest, BadCommandUnlessFoundInPathDirectory) {
  for (const std::string& word : std::vector<std::string>{"d",
                                                          "D",
                                                          "tool2",
                                                          "./d",
                                                          ".\\d",
                                                          "sub/tool",
                                                          "sub\\tool",
                                                          "rel/d",
                                                          Dos("cwd\\d"),
                                                          dir_ / "cwd/d",
                                                          dir_ / "bin/tool",
                                                          Dos("bin\\tool"),
                                                          "../cwd/d",
                                                          "..\\cwd\\d",
                                                          "C:tool",
                                                          "plain",
                                                          "folder",
                                                          "nosuch",
                                                          ".",
                                                          ".."}) {
    SCOPED_TRACE(word);
    EXPECT_NE(Run("/C " + word + " one"), 0);
    EXPECT_EQ(output_, "Bad command or file name - \"" + word + "\"\n");
    EXPECT_EQ(Ran(), "");
  }
}

// Empty, "." and relative entries of PATH all mean the current directory or one below it:
// none is searched, whatever comes before or after them.
// S7
TEST_F(ShellExternalTest, RelativeAndEmptyPathEntriesAreNeverSearched) {
  for (const std::string& path : std::vector<std::string>{
           "", ".", "rel", "./rel", ":", "::" + dir_ / "nobin", ".:rel:" + dir_ / "nobin",
           dir_ / "nobin" + ":", dir_ / "nobin" + "::rel:."}) {
    SCOPED_TRACE("PATH=" + path);
    environment_.Set("PATH", path);
    EXPECT_NE(Run("/C d"), 0);
    EXPECT_EQ(output_, "Bad command or file name - \"d\"\n");
    EXPECT_EQ(Ran(), "");
  }
}

// Among the entries whose names have the word's letters, the one that is an executable file
// runs, whatever the others are and however they sort.
TEST_F(ShellExternalTest, OtherEntriesOfTheSameLettersDoNotHideTheProgram) {
  MakeDirs(dir_ / "bin/MIXED");
  WriteScript(dir_ / "bin/Mixed", "echo Mixed > '" + Marker() + "'\n", 0644);
  WriteMarkerScript(dir_ / "bin/mixed", Marker(), "bin/mixed");
  for (const std::string word : {"mixed", "MIXED", "Mixed", "mIxEd"}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(Run("/C " + word), 0) << output_;
    EXPECT_EQ(Ran(), "bin/mixed\n");
  }
}

// Where a word was found, or that it was not, is kept while PATH stays the same, as a shell
// keeps it; a program that has gone since it was found is looked for again.
TEST_F(ShellExternalTest, WhereCommandsWereFoundIsKeptForTheRun) {
  environment_.Set("PATH", dir_ / "one" + ":" + dir_ / "two");
  MakeDirs(dir_ / "one");
  EXPECT_NE(Run("/C Later"), 0);
  WriteMarkerScript(dir_ / "one/later", Marker(), "one/later");
  EXPECT_NE(Run("/C Later"), 0);
  EXPECT_EQ(output_, "Bad command or file name - \"Later\"\n");
  EXPECT_EQ(Ran(), "");

  WriteMarkerScript(dir_ / "one/tool", Marker(), "one/tool");
  WriteMarkerScript(dir_ / "two/tool", Marker(), "two/tool");
  EXPECT_EQ(Run("/C tool"), 0);
  EXPECT_EQ(Ran(), "one/tool\n");
  std::filesystem::remove(dir_ / "one/tool");
  EXPECT_EQ(Run("/C tool"), 0) << output_;
  EXPECT_EQ(Ran(), "two/tool\n");
  std::filesystem::remove(dir_ / "two/tool");
  EXPECT_NE(Run("/C tool"), 0);
  EXPECT_EQ(output_, "Bad command or file name - \"tool\"\n");

  // Another PATH is another search.
  environment_.Set("PATH", dir_ / "one");
  EXPECT_EQ(Run("/C Later"), 0) << output_;
  EXPECT_EQ(Ran(), "one/later\n");
}

// The source tree and the work directory hold files of uploads: no PATH directory inside
// either is searched, however PATH spells it, and no program whose file lies inside one runs,
// whatever link leads to it.
// S9
TEST_F(ShellExternalTest, NoProgramIsTakenFromTheSourceTreeOrTheWorkDirectory) {
  for (const char* at : {"outside/d", "src/d", "work/d", "work/sub/d"}) {
    WriteMarkerScript(dir_ / at, Marker(), at);
  }
  // A link of the upload's own chooses a program outside: still never run.
  MakeDirs(dir_ / "src/GAMES");
  std::filesystem::create_symlink(dir_ / "outside/d", dir_ / "src/GAMES/d");
  std::filesystem::create_directory_symlink(dir_ / "src", dir_ / "srclink");
  MakeDirs(dir_ / "links");
  std::filesystem::create_symlink(dir_ / "src/d", dir_ / "links/d");
  struct Reset {
    ~Reset() { dos::SetDirectoriesNoProgramIsTaken({}); }
  } reset;
  dos::SetDirectoriesNoProgramIsTaken({Dos("src"), Dos("work")});
  for (const std::string& path :
       {dir_ / "src/GAMES", dir_ / "src", dir_ / "work", dir_ / "work/sub", dir_ / "srclink/GAMES",
        dir_ / "src/GAMES/../GAMES", dir_ / "./work//sub", dir_ / "links",
        dir_ / "links:" + dir_ / "src/GAMES:" + dir_ / "work"}) {
    SCOPED_TRACE("PATH=" + path);
    environment_.Set("PATH", path);
    EXPECT_NE(Run("/C d"), 0);
    EXPECT_EQ(output_, "Bad command or file name - \"d\"\n");
    EXPECT_EQ(Ran(), "");
  }
  // Beside them, PATH is searched as ever.
  environment_.Set("PATH", dir_ / "src/GAMES:" + dir_ / "bin");
  EXPECT_EQ(Run("/C tool"), 0);
  EXPECT_EQ(Ran(), "bin/tool\n");
}

// A link on PATH is a program only when it belongs to root or to the owner of the program:
// another user's link to root's program is a system entry, also once it has taken the place
// of a program found earlier in the run.
TEST_F(ShellExternalTest, AnotherUsersLinkOnPathIsNoProgram) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: links of another user need root (lchown)";
  WriteMarkerScript(dir_ / "mine", Marker(), "mine");
  ASSERT_EQ(chown((dir_ / "mine").c_str(), kUploader, kUploader), 0);
  MakeDirs(dir_ / "links");
  struct Case {
    const char* word;
    const char* host_name;
    const char* target;
    unsigned owner;
    const char* ran;  // what the program wrote; "" when the word is a bad command
  };
  const Case cases[] = {
      {"uplink", "uplink", "bin/tool", kUploader, ""},
      {"UPCASE", "upcase", "bin/tool", kUploader, ""},
      {"upgone", "upgone", "nowhere", 0, ""},
      {"rootlink", "rootlink", "bin/tool", 0, "bin/tool\n"},
      {"ownlink", "ownlink", "mine", kUploader, "mine\n"},
  };
  for (const Case& c : cases) MakeLink(dir_ / c.target, dir_ / "links/" + c.host_name, c.owner);
  environment_.Set("PATH", dir_ / "links");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    const std::uint8_t result = Run("/C " + std::string(c.word));
    EXPECT_EQ(Ran(), c.ran);
    if (*c.ran == '\0') {
      EXPECT_EQ(result, kCommandNotFound);
      EXPECT_EQ(output_, "Bad command or file name - \"" + std::string(c.word) + "\"\n");
    }
  }
  // Found as root's link, then replaced by an uploader's.
  MakeLink(dir_ / "bin/tool", dir_ / "links/swapped", 0);
  EXPECT_EQ(Run("/C swapped"), 0) << output_;
  EXPECT_EQ(Ran(), "bin/tool\n");
  std::filesystem::remove(dir_ / "links/swapped");
  MakeLink(dir_ / "bin/tool", dir_ / "links/swapped", kUploader);
  EXPECT_EQ(Run("/C swapped"), kCommandNotFound);
  EXPECT_EQ(output_, "Bad command or file name - \"swapped\"\n");
  EXPECT_EQ(Ran(), "");
}

TEST_F(ShellExternalTest, SearchesPathDirectoriesInOrder) {
  WriteMarkerScript(dir_ / "one/first", Marker(), "one/first");
  WriteMarkerScript(dir_ / "two/first", Marker(), "two/first");
  WriteMarkerScript(dir_ / "two/second", Marker(), "two/second");
  WriteScript(dir_ / "one/third", "echo one/third > '" + Marker() + "'\n", 0644);
  WriteMarkerScript(dir_ / "two/third", Marker(), "two/third");
  MakeDirs(dir_ / "one/fourth");
  WriteMarkerScript(dir_ / "two/FOURTH", Marker(), "two/FOURTH");
  environment_.Set("PATH", "rel:" + dir_ / "one" + ":" + dir_ / "two");
  for (const auto& [word, ran] :
       std::vector<std::pair<std::string, std::string>>{{"first", "one/first\n"},
                                                        {"FIRST", "one/first\n"},
                                                        {"second", "two/second\n"},
                                                        {"third", "two/third\n"},
                                                        {"fourth", "two/FOURTH\n"}}) {
    SCOPED_TRACE(word);
    EXPECT_EQ(Run("/C " + word), 0);
    EXPECT_EQ(Ran(), ran);
  }
}

TEST_F(ShellExternalTest, PassesRemainingWordsAsTheyAre) {
  struct Case {
    std::string arguments;
    std::string received;
  };
  const std::vector<Case> cases = {
      {"", ""},
      {"a", "[a]\n"},
      {"  a   B  ", "[a]\n[B]\n"},
      {"a >out", "[a]\n[>out]\n"},
      {">out 2>&1", "[>out]\n[2>&1]\n"},
      {"a | tool2", "[a]\n[|]\n[tool2]\n"},
      {"%X% %PATH% $X", "[%X%]\n[%PATH%]\n[$X]\n"},
      {"C:\\AREA\\*.* 'q' \"w\"", "[C:\\AREA\\*.*]\n['q']\n[\"w\"]\n"},
      {"a\tb", "[a\tb]\n"},
      {"; rm x && y", "[;]\n[rm]\n[x]\n[&&]\n[y]\n"},
  };
  WriteFile(dir_ / "cwd/x", "keep");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(Run("/C tool " + c.arguments), 0);
    EXPECT_EQ(Ran(), "bin/tool\n" + c.received);
    EXPECT_FALSE(Exists(dir_ / "cwd/out"));
    EXPECT_TRUE(Exists(dir_ / "cwd/x"));
  }
}

TEST_F(ShellExternalTest, ResultFollowsProgramExitCode) {
  for (const int code : {0, 1, 3, 255}) {
    SCOPED_TRACE(code);
    WriteMarkerScript(dir_ / "bin/ends", Marker(), "ends", code);
    EXPECT_EQ(Run("/C ends") == 0, code == 0);
    EXPECT_EQ(Ran(), "ends\n");
  }
}

TEST_F(ShellExternalTest, RunsInCurrentDirectoryAfterCd) {
  WriteScript(dir_ / "bin/where", "pwd > '" + Marker() + "'\n");
  EXPECT_EQ(Run("/C CD sub"), 0);
  EXPECT_EQ(Run("/C WHERE"), 0);
  std::string where = Ran();
  if (!where.empty() && where.back() == '\n') where.pop_back();
  EXPECT_EQ(Identity(where), Identity(dir_ / "cwd/sub"));
}

TEST_F(ShellExternalTest, RunsRealArjNamedInUpperCase) {
  if (access("/usr/bin/arj", X_OK) != 0) GTEST_SKIP() << "no /usr/bin/arj";
  environment_.Set("PATH", "/usr/bin");
  WriteFile(dir_ / "cwd/f.txt", "hello");
  EXPECT_EQ(Run("/C ARJ a -y out.arj f.txt"), 0) << output_;
  EXPECT_TRUE(Exists(dir_ / "cwd/out.arj"));
  EXPECT_NE(output_.find("f.txt"), std::string::npos) << output_;
}

}  // namespace
}  // namespace shell
