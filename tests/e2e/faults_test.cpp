// Real faults on real trees with the real archiver: breaks and kills at random moments, runs
// as a user who may not read or write what they meet, full and read-only file systems. After
// each, whatever the run did or could not do: the source is unchanged, every file the area
// held is still there byte for byte, every archive under its final name passes `arj t`, and
// the listing is its earlier bytes and then whole entries.
//
// The random moments come from a fixed seed, printed with every failure; set
// KORVINA_FAULT_SEED to another number to try other moments, or to the printed one to replay.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/expected.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Exists;
using testing_support::KorvinaBinary;
using testing_support::MakeDirs;
using testing_support::Names;
using testing_support::ReadFile;
using testing_support::RemoveAll;
using testing_support::RunCommand;
using testing_support::RunKorvina;
using testing_support::RunResult;
using testing_support::Snapshot;
using testing_support::TempDir;
using testing_support::WriteFile;

const std::string kEarlierListing = "EARLIER.ARJ  [00] +an entry of an earlier run\r\n";
const std::string kNoDescription = " [00] " + testing_support::kNoDescription;

// A descriptor of one process, and a signal sent through it: it can never reach another
// process that took the number after the run ended.
int OpenProcess(int pid) {
  return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}
void SignalProcess(int pidfd, int signal_number) {
  syscall(SYS_pidfd_send_signal, pidfd, signal_number, nullptr, 0);
}

unsigned BaseSeed() {
  const char* given = std::getenv("KORVINA_FAULT_SEED");
  return given != nullptr ? static_cast<unsigned>(std::strtoul(given, nullptr, 10)) : 20261222u;
}

std::string Letters(std::mt19937& random, std::size_t count) {
  static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 ";
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += kLetters[random() % (sizeof kLetters - 1)];
  return text;
}

// One subdirectory of the source: its name and the entry its description gives.
struct Upload {
  std::string name;
  std::string entry;          // with the description
  std::string entry_without;  // as when the description cannot be read
};

// A source tree of uploads, an area that already holds an earlier run's work, an empty work
// directory, and what every fault must leave as it was.
class FaultTree {
 public:
  FaultTree(const std::string& root, int count, std::mt19937& random) : root_(root) {
    for (int i = 0; i < count; ++i) {
      char name[8];
      std::snprintf(name, sizeof name, "S%03d", i);
      Upload upload{name, "", ""};
      const std::string column = upload.name + ".ARJ" + std::string(8 - upload.name.size(), ' ');
      upload.entry_without = column + kNoDescription;
      const std::string dir = Source() + "/" + upload.name;
      switch (random() % 4) {
        case 0:  // no description
          MakeDirs(dir);
          upload.entry = upload.entry_without;
          break;
        case 1: {  // one short line, ended as on Linux
          const std::string line = Letters(random, 1 + random() % 40);
          WriteFile(dir + "/FILE_ID.DIZ", line + "\n");
          upload.entry = column + " [00] +" + line + "\r\n";
          break;
        }
        default: {  // several lines, longer than one block of the listing's buffer
          std::string description;
          upload.entry = column + " [00] ";
          for (int line_count = 2 + static_cast<int>(random() % 4); line_count > 0; --line_count) {
            const std::string line = Letters(random, 20 + random() % 60);
            description += line + "\r\n";
            upload.entry += "+" + line + "\r\n";
          }
          WriteFile(dir + "/FILE_ID.DIZ", description);
          break;
        }
      }
      for (int files = 1 + static_cast<int>(random() % 2); files > 0; --files) {
        WriteFile(dir + "/DATA" + std::to_string(files) + ".BIN", Letters(random, random() % 3000));
      }
      uploads_.push_back(upload);
    }
    MakeDirs(Area());
    MakeDirs(Work());
    WriteFile(root_ + "/KORVINA.INI", Work() + "\r\n");
  }

  std::string Source() const { return root_ + "/src"; }
  std::string Area() const { return root_ + "/area"; }
  std::string Work() const { return root_ + "/work"; }
  std::string Listing() const { return Area() + "/FILES.BBS"; }
  const std::vector<Upload>& uploads() const { return uploads_; }

  // Gives an upload a description of one line.
  void Describe(std::size_t index, const std::string& line) {
    Upload& upload = uploads_.at(index);
    WriteFile(Source() + "/" + upload.name + "/FILE_ID.DIZ", line + "\r\n");
    upload.entry = upload.entry_without.substr(0, 12) + " [00] +" + line + "\r\n";
  }

  // Puts the earlier run's listing, archive and an unrelated file into the area.
  void FillArea() const {
    WriteFile(Listing(), kEarlierListing);
    WriteFile(Area() + "/NOTE.TXT", "an unrelated file of the area\r\n");
    const RunResult made = RunCommand(Area(), {"arj", "a", "EARLIER.ARJ", "NOTE.TXT"});
    ASSERT_EQ(made.exit_code, 0) << made.out;
  }

  // Notes what must survive: the source, the area's files, the listing.
  void NoteBefore() {
    source_before_ = Snapshot(Source());
    area_before_.clear();
    for (const std::string& name : Names(Area())) {
      if (name != "FILES.BBS") area_before_[name] = ReadFile(Area() + "/" + name);
    }
    listing_before_ = ReadFile(Listing());
  }

  const std::string& listing_before() const { return listing_before_; }

  // The listing's bytes after the earlier ones, taken apart into whole entries; with
  // `cut_allowed`, the last may be the first whole 128-byte blocks of an entry, as a killed
  // run leaves it. Gives what is wrong, or nothing.
  std::optional<std::string> ListingProblem(const std::string& listing, bool cut_allowed,
                                            std::vector<std::string>* names = nullptr) const {
    if (listing.rfind(listing_before_, 0) != 0) return "the earlier bytes changed";
    std::size_t at = listing_before_.size();
    while (at < listing.size()) {
      const Upload* found = nullptr;
      for (const Upload& upload : uploads_) {
        if (listing.compare(at, 12, upload.entry.substr(0, 12)) == 0) found = &upload;
      }
      if (found == nullptr) return "no entry begins at byte " + std::to_string(at);
      const std::string_view rest = std::string_view(listing).substr(at);
      std::size_t length = 0;
      for (const std::string* whole : {&found->entry, &found->entry_without}) {
        if (rest.starts_with(*whole)) length = whole->size();
      }
      if (length == 0 && cut_allowed && rest.size() % 128 == 0 && found->entry.starts_with(rest)) {
        length = rest.size();
      }
      if (length == 0) return "the entry at byte " + std::to_string(at) + " is not whole";
      if (names != nullptr) names->push_back(found->name);
      at += length;
    }
    return std::nullopt;
  }

  // Everything that must hold after any fault; the listing as ListingProblem takes it apart,
  // unless the caller checks it itself.
  enum class ListingCheck { kWholeEntries, kLastEntryMayBeCut, kCheckedByCaller };
  void ExpectNothingLost(ListingCheck listing_check = ListingCheck::kWholeEntries) const {
    EXPECT_EQ(Snapshot(Source()), source_before_) << "the source changed";
    for (const auto& [name, bytes] : area_before_) {
      EXPECT_TRUE(Exists(Area() + "/" + name)) << name << " is gone from the area";
      if (Exists(Area() + "/" + name)) {
        EXPECT_EQ(ReadFile(Area() + "/" + name), bytes) << name << " changed";
      }
    }
    for (const std::string& name : Names(Area())) {
      if (name.size() < 4 || name.substr(name.size() - 4) != ".ARJ") continue;
      const RunResult tested = RunCommand(Area(), {"arj", "t", name});
      EXPECT_EQ(tested.exit_code, 0) << name << " does not pass arj t:\n" << tested.out;
    }
    if (listing_check == ListingCheck::kCheckedByCaller) return;
    const std::string listing = ReadFile(Listing());
    const std::optional<std::string> problem =
        ListingProblem(listing, listing_check == ListingCheck::kLastEntryMayBeCut);
    EXPECT_FALSE(problem) << *problem << "\n" << listing.substr(listing_before_.size());
  }

  // The area changes only by whole subdirectories: every subdirectory the screen calls packed
  // has its archive in the area, every entry added names an archive that the run put there,
  // and every archive it put there has its entry, save `unlisted_allowed` of them (what a run
  // killed outright between the two leaves behind).
  void ExpectEntriesBesideArchives(const std::string& screen,
                                   std::size_t unlisted_allowed = 0) const {
    for (const Upload& upload : uploads_) {
      if (screen.find("Adding " + upload.name + " ok!\n") != std::string::npos) {
        EXPECT_TRUE(Exists(Area() + "/" + upload.name + ".ARJ")) << upload.name;
      }
    }
    std::vector<std::string> listed;
    ListingProblem(ReadFile(Listing()), true, &listed);
    std::vector<std::string> put;
    for (const std::string& name : Names(Area())) {
      if (name.ends_with(".ARJ") && area_before_.count(name) == 0) {
        put.push_back(name.substr(0, name.size() - 4));
      }
    }
    for (const std::string& name : listed) {
      EXPECT_NE(std::find(put.begin(), put.end(), name), put.end())
          << name << " is listed without an archive the run put into the area";
    }
    std::size_t unlisted = 0;
    for (const std::string& name : put) {
      if (std::find(listed.begin(), listed.end(), name) == listed.end()) ++unlisted;
    }
    EXPECT_LE(unlisted, unlisted_allowed) << "archives put into the area without their entry";
  }

  // The listing's length once the first `count` entries are in it.
  std::size_t LengthAfter(std::size_t count) const {
    std::size_t length = listing_before_.size();
    for (std::size_t i = 0; i < count && i < uploads_.size(); ++i)
      length += uploads_[i].entry.size();
    return length;
  }

 private:
  std::string root_;
  std::vector<Upload> uploads_;
  std::string source_before_;
  std::map<std::string, std::string> area_before_;
  std::string listing_before_;
};

// Sends one signal to the run it is given, by a descriptor of that process, so that it can
// never reach another process once the run has ended: when the listing has reached `length`
// bytes and then `delay_us` more have passed, or at once with a length of 0. A run that does
// not end within a minute is killed, so that no trial can hang.
class Breaker {
 public:
  Breaker(std::string listing, std::size_t length, int delay_us, int signal_number)
      : listing_(std::move(listing)),
        length_(length),
        delay_us_(delay_us),
        signal_(signal_number) {}
  ~Breaker() { Finish(); }

  std::function<void(int)> OnStarted() {
    return [this](int pid) {
      pidfd_ = OpenProcess(pid);
      if (pidfd_ >= 0) thread_ = std::thread([this] { Watch(); });
    };
  }

  void Finish() {
    if (thread_.joinable()) thread_.join();
    if (pidfd_ >= 0) close(pidfd_);
    pidfd_ = -1;
  }

 private:
  bool Ended(int wait_ms) const {
    pollfd ended{pidfd_, POLLIN, 0};
    return poll(&ended, 1, wait_ms) > 0;
  }

  void Watch() {
    for (int waited_ms = 0; length_ > 0; ++waited_ms) {
      struct stat info {};
      if (stat(listing_.c_str(), &info) == 0 && static_cast<std::size_t>(info.st_size) >= length_) {
        break;
      }
      if (Ended(1)) return;
      if (waited_ms > 60'000) {
        SignalProcess(pidfd_, SIGKILL);
        return;
      }
    }
    if (delay_us_ > 0) usleep(static_cast<useconds_t>(delay_us_));
    SignalProcess(pidfd_, signal_);
    if (!Ended(60'000)) SignalProcess(pidfd_, SIGKILL);
  }

  std::string listing_;
  std::size_t length_;
  int delay_us_;
  int signal_;
  int pidfd_ = -1;
  std::thread thread_;
};

// A moment of a run: after how many whole entries, and how long after the last of them.
struct Moment {
  std::size_t entries;
  int delay_us;
};

Moment RandomMoment(std::mt19937& random, std::size_t count) {
  // One trial in eight at the very start, before the program may have set up anything.
  if (random() % 8 == 0) return {0, 0};
  return {random() % (count + 1), static_cast<int>(random() % 8000)};
}

// A trial from 100 on runs with --jobs 4: several subdirectories are packed at once.
std::vector<std::string> RunArgs(int trial, const std::string& source, const std::string& area) {
  if (trial >= 100) return {"--jobs", "4", source, area};
  return {source, area};
}

class BreakTest : public ::testing::TestWithParam<int> {
 protected:
  TempDir dir;
};

// SIGINT, SIGTERM or SIGHUP at a random moment of a run over a few hundred subdirectories: the
// run ends (with "^C" and 255 once its handlers are in), and leaves nothing damaged.
TEST_P(BreakTest, ABreakAtARandomMomentLosesNothing) {
  const unsigned seed = BaseSeed() + static_cast<unsigned>(GetParam());
  std::mt19937 random(seed);
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  const int signal_number = signals[GetParam() % 3];
  FaultTree tree(dir.path(), 200, random);
  tree.FillArea();
  tree.NoteBefore();
  const Moment moment = RandomMoment(random, tree.uploads().size());
  SCOPED_TRACE("seed " + std::to_string(seed) + ": signal " + std::to_string(signal_number) +
               " after " + std::to_string(moment.entries) + " entries and " +
               std::to_string(moment.delay_us) + " us");

  Breaker breaker(tree.Listing(), moment.entries == 0 ? 0 : tree.LengthAfter(moment.entries),
                  moment.delay_us, signal_number);
  const RunResult result = RunKorvina(
      {dir.path(), RunArgs(GetParam(), tree.Source(), tree.Area()), {}, breaker.OnStarted()});
  breaker.Finish();

  ASSERT_NE(result.signal, SIGKILL) << "the run did not end after the break";
  if (result.exit_code == 255) {
    EXPECT_TRUE(result.err.ends_with("^C\n")) << result.err.substr(result.err.size() - 200);
    EXPECT_EQ(result.out.find("Runtime error"), std::string::npos) << result.out;
  } else if (result.signal == 0) {
    // The break came after the end: the run finished.
    EXPECT_EQ(result.exit_code, 0) << result.err.substr(result.err.size() - 300);
  } else {
    // Before the program had its handlers, the signal ended it as it ends any program.
    EXPECT_EQ(result.signal, signal_number);
  }
  tree.ExpectNothingLost();
  tree.ExpectEntriesBesideArchives(result.err);
  EXPECT_TRUE(Names(tree.Work()).empty()) << "the work directory was not emptied";
}

INSTANTIATE_TEST_SUITE_P(Trials, BreakTest, ::testing::Range(0, 12));
INSTANTIATE_TEST_SUITE_P(TrialsWithJobs, BreakTest, ::testing::Range(100, 108));

class KillTest : public ::testing::TestWithParam<int> {
 protected:
  TempDir dir;
};

// SIGKILL at a random moment: nothing can be cleaned up, yet nothing is damaged; a clean run
// after it (the operator having emptied the work directory) packs everything, starts its
// entries on a line of their own and leaves no temporary copy in the area.
TEST_P(KillTest, AKillAtARandomMomentThenACleanRunLosesNothing) {
  const unsigned seed = BaseSeed() + 1000u + static_cast<unsigned>(GetParam());
  std::mt19937 random(seed);
  FaultTree tree(dir.path(), 40, random);
  tree.FillArea();
  tree.NoteBefore();
  const Moment moment = RandomMoment(random, tree.uploads().size());
  SCOPED_TRACE("seed " + std::to_string(seed) + ": SIGKILL after " +
               std::to_string(moment.entries) + " entries and " + std::to_string(moment.delay_us) +
               " us");

  Breaker breaker(tree.Listing(), moment.entries == 0 ? 0 : tree.LengthAfter(moment.entries),
                  moment.delay_us, SIGKILL);
  const RunResult killed = RunKorvina(
      {dir.path(), RunArgs(GetParam(), tree.Source(), tree.Area()), {}, breaker.OnStarted()});
  breaker.Finish();
  tree.ExpectNothingLost(FaultTree::ListingCheck::kLastEntryMayBeCut);
  tree.ExpectEntriesBesideArchives(killed.err, 1);

  const std::string after_kill = ReadFile(tree.Listing());
  // What the killed run's jobs left in their work directories goes at the next start; the
  // operator empties the work directory of the run without jobs.
  if (GetParam() < 100) {
    RemoveAll(tree.Work());
    MakeDirs(tree.Work());
  }
  const RunResult clean =
      RunKorvina({dir.path(), RunArgs(GetParam(), tree.Source(), tree.Area()), {}});
  // The clean run packs exactly what the killed one had not: each archive the killed run put
  // into the area is already there. A kill between putting an archive in place and writing
  // its entry leaves that one archive without its entry; the clean run leaves it as it is.
  std::string unlisted;
  for (const Upload& upload : tree.uploads()) {
    const std::string line =
        "\nAdding " + upload.name + " already packed in " + upload.name + ".ARJ\n";
    if (clean.err.find(line) == std::string::npos) continue;
    if (after_kill.find(upload.name + ".ARJ") == std::string::npos) {
      EXPECT_TRUE(unlisted.empty()) << "a second archive without its entry: " << upload.name;
      unlisted = upload.name;
    }
  }
  EXPECT_EQ(clean.exit_code, 0) << clean.err.substr(clean.err.size() - 300);
  tree.ExpectNothingLost(FaultTree::ListingCheck::kCheckedByCaller);
  tree.ExpectEntriesBesideArchives(clean.err, unlisted.empty() ? 0 : 1);
  const std::string listing = ReadFile(tree.Listing());
  ASSERT_EQ(listing.rfind(after_kill, 0), 0u) << "the killed run's bytes changed";
  const std::string line_end = after_kill.ends_with('\n')   ? ""
                               : after_kill.ends_with('\r') ? "\n"
                                                            : "\r\n";
  // Every entry once: those the killed run wrote, then the rest from the clean run.
  std::string all_entries;
  for (const Upload& upload : tree.uploads()) {
    if (upload.name != unlisted) all_entries += upload.entry;
  }
  const std::string added_after = listing.substr(after_kill.size());
  const std::string added_before = after_kill.substr(tree.LengthAfter(0));
  EXPECT_EQ(added_before + (added_after.empty() ? "" : added_after.substr(line_end.size())),
            all_entries);
  for (const Upload& upload : tree.uploads()) {
    EXPECT_TRUE(Exists(tree.Area() + "/" + upload.name + ".ARJ")) << upload.name;
  }
  for (const std::string& name : Names(tree.Area())) {
    EXPECT_EQ(name.rfind(".korvina-copy-", 0), std::string::npos) << name << " left in the area";
  }
  EXPECT_TRUE(Names(tree.Work()).empty()) << "the work directory was not emptied";
}

INSTANTIATE_TEST_SUITE_P(Trials, KillTest, ::testing::Range(0, 10));
INSTANTIATE_TEST_SUITE_P(TrialsWithJobs, KillTest, ::testing::Range(100, 108));

// A small file system mounted for the test, unmounted (and its mount point removed) after it.
class Mount {
 public:
  Mount(std::string path, const std::string& options) : path_(std::move(path)) {
    MakeDirs(path_);
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0;
  }
  ~Mount() {
    if (mounted_) umount(path_.c_str());
  }
  bool mounted() const { return mounted_; }
  bool MakeReadOnly() {
    return mount("tmpfs", path_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

// The area or the work directory on a file system that is too small, whose inodes run out, or
// that is read-only: whatever the run manages before, nothing that was there is damaged.
TEST(FileSystemFaultTest, FullAndReadOnlyFileSystemsLoseNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: mounting a tmpfs needs root";
  struct Case {
    const char* what;
    bool area;  // else the work directory
    std::string options;
    bool read_only;
  };
  const Case cases[] = {
      {"area full at once", true, "size=16k", false},
      {"area full after a few archives", true, "size=40k", false},
      {"area full later", true, "size=100k", false},
      {"area out of inodes", true, "size=1m,nr_inodes=8", false},
      {"area read-only", true, "size=1m", true},
      {"work directory full", false, "size=8k", false},
      {"work directory out of inodes", false, "size=1m,nr_inodes=3", false},
      {"work directory read-only", false, "size=1m", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::mt19937 random(BaseSeed());
    FaultTree tree(dir.path(), 30, random);
    Mount mounted(c.area ? tree.Area() : tree.Work(), c.options);
    if (!mounted.mounted()) GTEST_SKIP() << "skipped: cannot mount a tmpfs here";
    tree.FillArea();
    if (c.read_only) {
      ASSERT_TRUE(mounted.MakeReadOnly());
    }
    tree.NoteBefore();
    const RunResult result = RunKorvina({dir.path(), {tree.Source(), tree.Area()}, {}});
    EXPECT_EQ(result.signal, 0);
    EXPECT_NE(result.exit_code, 0) << "the fault went unnoticed:\n" << result.err;
    tree.ExpectNothingLost();
    tree.ExpectEntriesBesideArchives(result.err);
  }
}

// The run as an unprivileged user who may not read or write one thing it needs.
TEST(PermissionFaultTest, WhatTheUserMayNotReadOrWriteLosesNothing) {
  if (geteuid() != 0) GTEST_SKIP() << "skipped: running as nobody (setpriv, chown) needs root";
  struct Case {
    const char* what;
    std::string path;  // below the tree: made root's own and closed to others
    mode_t mode;
    int exit_code;
  };
  const Case cases[] = {
      // What an upload cannot give fails that subdirectory; what the operator's own files
      // cannot take stops the run before anything is written.
      {"an unreadable FILE_ID.DIZ", "src/S002/FILE_ID.DIZ", 0600, 1},
      {"an unreadable subdirectory", "src/S001", 0700, 1},
      {"an unwritable area", "area", 0755, 5},
      {"an unwritable listing", "area/FILES.BBS", 0644, 5},
      {"a work directory of another user", "work", 0755, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::mt19937 random(BaseSeed());
    FaultTree tree(dir.path(), 6, random);
    tree.Describe(2, "a description");
    tree.FillArea();
    chmod(dir.path().c_str(), 0755);
    // The user may write the area, its listing and the work directory, and read everything.
    for (const char* own : {"area", "area/FILES.BBS", "work"}) {
      ASSERT_EQ(chown((dir / own).c_str(), 65534, 65534), 0);
    }
    ASSERT_EQ(chown((dir / c.path).c_str(), 0, 0), 0);
    ASSERT_EQ(chmod((dir / c.path).c_str(), c.mode), 0);
    tree.NoteBefore();
    const RunResult result =
        RunCommand(dir.path(), {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                KorvinaBinary(), tree.Source(), tree.Area()});
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    tree.ExpectNothingLost();
    tree.ExpectEntriesBesideArchives(result.err);
  }
}

}  // namespace
