// Runs with --jobs: several subdirectories packed at once, yet the screen, the listing, the
// exit code and what the area and the work directory hold afterwards are those of the run
// without the option; two runs with jobs share a work directory; what a killed run's jobs
// left in it goes at the next start, and what a live run holds stays.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Exists;
using testing_support::MakeDirs;
using testing_support::Names;
using testing_support::ReadFile;
using testing_support::RemoveAll;
using testing_support::RunKorvina;
using testing_support::RunResult;
using testing_support::Snapshot;
using testing_support::TempDir;
using testing_support::WriteFile;

// A source of uploads of every kind: packed ones with and without descriptions, one that has
// nothing to pack, one with only a deeper directory, one with a hidden file left out, one whose
// name needs an alias, and one whose archive name the area holds already with other bytes; an
// area with an earlier entry; an empty work directory.
// A screen without the line that says a run waits for the work directory: which of two runs
// that share it waits, if either does, is the machine's to decide.
std::string WithoutWaiting(const std::string& screen) {
  std::string kept;
  for (std::size_t at = 0; at < screen.size();) {
    const std::size_t end = std::min(screen.find('\n', at), screen.size() - 1) + 1;
    const std::string line = screen.substr(at, end - at);
    if (line.rfind("Waiting for ", 0) != 0) kept += line;
    at = end;
  }
  return kept;
}

void LaySite(const std::string& root) {
  for (int i = 0; i < 24; ++i) {
    const std::string name = root + "/src/D" + std::to_string(100 + i);
    if (i % 3 != 0) {
      std::string description;
      for (int line = 0; line <= i % 4; ++line) {
        description += "upload " + std::to_string(i) + " line " + std::to_string(line) + "\r\n";
      }
      WriteFile(name + "/FILE_ID.DIZ", description);
    }
    for (int file = 0; file <= i % 3; ++file) {
      WriteFile(name + "/FILE" + std::to_string(file) + ".DAT",
                std::string(static_cast<std::size_t>(200 + 97 * i * (file + 1)),
                            static_cast<char>('a' + i % 26)));
    }
  }
  MakeDirs(root + "/src/EMPTY");
  WriteFile(root + "/src/DEEP/INNER/FILE.TXT", "below: never packed");
  WriteFile(root + "/src/HIDDEN/SHOWN.TXT", "shown");
  WriteFile(root + "/src/HIDDEN/.secret", "left out");
  WriteFile(root + "/src/Long Upload Name/readme.txt", "a long name");
  WriteFile(root + "/src/TAKEN/FILE.TXT", "taken");
  WriteFile(root + "/area/TAKEN.ARJ", "not this upload's archive");
  WriteFile(root + "/area/FILES.BBS", "EARLIER.ARJ  [00] +an earlier entry\r\n");
  MakeDirs(root + "/work");
  WriteFile(root + "/KORVINA.INI", root + "/work\r\n");
}

RunResult RunSite(const std::string& root, const std::vector<std::string>& options) {
  std::vector<std::string> args = options;
  args.push_back(root + "/src");
  args.push_back(root + "/area");
  return RunKorvina({root, args, {}});
}

// The same site run without the option and with each number of jobs: the same screen, the same
// output of the commands, the same listing byte for byte, the same exit code (1: some were not
// packed), the same archives, and nothing left in the work directory.
TEST(JobsTest, TheRunWithJobsIsTheRunWithout) {
  TempDir dir;
  const std::string root = dir / "site";
  LaySite(root);
  const RunResult alone = RunSite(root, {});
  ASSERT_EQ(alone.exit_code, 1) << alone.err;
  const std::string listing = ReadFile(root + "/area/FILES.BBS");
  const std::vector<std::string> archives = Names(root + "/area");
  ASSERT_NE(alone.err.find("Adding TAKEN failed"), std::string::npos) << alone.err;
  ASSERT_NE(alone.err.find("Left out of HIDDEN: .secret"), std::string::npos) << alone.err;

  for (const char* jobs : {"2", "4", "0", "64"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    RemoveAll(root);
    LaySite(root);
    const RunResult together = RunSite(root, {"--jobs", jobs});
    EXPECT_EQ(together.exit_code, alone.exit_code);
    EXPECT_EQ(together.err, alone.err);
    EXPECT_EQ(together.out, alone.out);
    EXPECT_EQ(ReadFile(root + "/area/FILES.BBS"), listing);
    EXPECT_EQ(Names(root + "/area"), archives);
    EXPECT_TRUE(Names(root + "/work").empty()) << "the jobs' work directories were not removed";
  }
}

// Two runs with jobs over two sources into two areas, sharing one work directory, at the same
// time: neither waits for the other's subdirectories or takes them for its own, both pack
// everything, and the shared work directory is empty when both are done.
TEST(JobsTest, TwoRunsWithJobsShareAWorkDirectory) {
  TempDir dir;
  LaySite(dir / "one");
  LaySite(dir / "two");
  RemoveAll(dir / "two/work");
  WriteFile(dir / "two/KORVINA.INI", dir / "one/work\r\n");
  RunResult first;
  std::thread other([&] { first = RunSite(dir / "one", {"--jobs", "4"}); });
  const RunResult second = RunSite(dir / "two", {"--jobs", "4"});
  other.join();
  for (const RunResult* run : {static_cast<const RunResult*>(&first), &second}) {
    EXPECT_EQ(run->exit_code, 1) << run->err;
    EXPECT_EQ(run->err.find("not empty"), std::string::npos) << run->err;
  }
  EXPECT_EQ(WithoutWaiting(first.err), WithoutWaiting(second.err));
  EXPECT_EQ(ReadFile(dir / "one/area/FILES.BBS"), ReadFile(dir / "two/area/FILES.BBS"));
  EXPECT_EQ(Names(dir / "one/area"), Names(dir / "two/area"));
  EXPECT_TRUE(Names(dir / "one/work").empty());
}

// What the jobs of a killed run left in the work directory is korvina's own: at the next start
// a job directory that no live run holds goes with what it holds; one that a live run holds is
// neither taken for the operator's nor touched.
TEST(JobsTest, AKilledRunsJobDirectoriesGoAndALiveRunsStay) {
  TempDir dir;
  const std::string root = dir / "site";
  for (const char* jobs : {"1", "4"}) {
    SCOPED_TRACE(std::string("--jobs ") + jobs);
    RemoveAll(root);
    LaySite(root);
    WriteFile(root + "/work/.korvina-job-Ab12Cd/D100.ARJ", "a killed run's archive");
    WriteFile(root + "/work/.korvina-job-Ab12Cd/INNER/FILE0.DAT", "a killed run's copy");
    MakeDirs(root + "/work/.korvina-job-Zz99zz");
    const int held = open((root + "/work/.korvina-job-Zz99zz").c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
    const RunResult run = RunSite(root, {"--jobs", jobs});
    close(held);
    EXPECT_EQ(run.exit_code, 1) << run.err;
    EXPECT_EQ(run.err.find("not empty"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Adding D100 ok!"), std::string::npos) << run.err;
    EXPECT_EQ(Names(root + "/work"), std::vector<std::string>{".korvina-job-Zz99zz"});
  }
}

// A value of --jobs that is no number is a mistake of the command line: the run stops before
// anything is written, with words that name the value.
TEST(JobsTest, AJobsValueThatIsNoNumberStopsTheRun) {
  TempDir dir;
  const std::string root = dir / "site";
  LaySite(root);
  const std::string before = Snapshot(root);
  for (const char* value : {"four", "-1", "2.5", "1000"}) {
    SCOPED_TRACE(value);
    const RunResult run = RunSite(root, {"--jobs", value});
    EXPECT_EQ(run.exit_code, 3);
    EXPECT_NE(run.err.find("The option --jobs takes a number from 0 to 256 (0: one per "
                           "processor): " +
                           std::string(value)),
              std::string::npos)
        << run.err;
    EXPECT_EQ(Snapshot(root), before);
  }
}

}  // namespace
