// The work directory's lock (work_dir.h), held by runs that share the work directory: here
// each run is a WorkDirectory of its own in one process, which flock(2) tells apart as it
// tells processes apart (each opens the directories itself).
#include "dos/work_dir.h"

#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace dos {
namespace {

using testing_support::DosPath;
using testing_support::MakeDirs;
using testing_support::Names;
using testing_support::TempDir;

std::unique_ptr<WorkDirectory> OpenRun(const std::string& work) {
  auto run = std::make_unique<WorkDirectory>();
  EXPECT_EQ(run->Open(DosPath(work)), WorkDirectory::Opened::kOpen);
  return run;
}

// The lock is a directory of mode 0700 that only the operator may open; a run that waited
// for one that its holder removed at its end holds nothing, and a run that came meanwhile
// holds the new one alone.
// S4
TEST(WorkDirLockTest, ARunThatWaitedForALockItsHolderRemovedHoldsNothing) {
  TempDir dir;
  const std::string work = dir / "work";
  MakeDirs(work);
  std::unique_ptr<WorkDirectory> first = OpenRun(work);
  ASSERT_TRUE(first->TryLock());
  struct stat lock {};
  ASSERT_EQ(stat((work + "/.korvina-lock").c_str(), &lock), 0);
  EXPECT_TRUE(S_ISDIR(lock.st_mode));
  EXPECT_EQ(lock.st_mode & 07777, 0700u);
  EXPECT_EQ(first->Check(DosPath(work)), WorkDirectory::State::kEmpty);

  std::unique_ptr<WorkDirectory> waiting = OpenRun(work);
  EXPECT_FALSE(waiting->TryLock());
  first.reset();  // its end: the lock goes with it
  EXPECT_TRUE(Names(work).empty());
  std::unique_ptr<WorkDirectory> third = OpenRun(work);
  ASSERT_TRUE(third->TryLock());
  EXPECT_FALSE(waiting->TryLock());
  third->Unlock();
  EXPECT_TRUE(waiting->TryLock());
  waiting->Unlock();
  third.reset();
  waiting.reset();
  EXPECT_TRUE(Names(work).empty());
}

}  // namespace
}  // namespace dos
