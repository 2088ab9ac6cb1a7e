// Packing several subdirectories at once (korvina --jobs N).
//
// Without the option, or with one job, each subdirectory is packed in this process as the scan
// reaches it (AddDirToArea), and every step waits for the one before. With more, up to that
// many subdirectories are packed at the same time, each by a worker (job_process.h) in a work
// directory of its own that the run makes inside the work directory of KORVINA.INI and removes
// again: the worker shows the subdirectory's first lines, makes its entry, copies its files and
// runs the archiver. The run itself then takes each subdirectory in the scan's order, one after
// the other, once every one before it is done: it shows what the worker wrote, puts the archive
// into the area, writes the entry and says how the subdirectory ended, exactly as without the
// option. So the screen and the listing are those of the run without the option, and a kill
// leaves at most one archive without its entry. A worker that stops (a failure stop, a break)
// ends the run with its words and exit code once the subdirectories before it are done.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "area/area_dirs.h"
#include "area/outcome.h"
#include "dos/dir_identity.h"
#include "dos/job_process.h"
#include "rt/text_string.h"

namespace run {

class Jobs {
 public:
  // Up to `count` subdirectories at once; 1 packs each in this process.
  explicit Jobs(unsigned count);
  Jobs(const Jobs&) = delete;
  Jobs& operator=(const Jobs&) = delete;

  using Done = std::function<void(const area::PackResult&)>;

  // Packs the subdirectory (AddDirToArea); `done` gets how it ended, in the scan's order.
  // `listed`: whether the listing lists its archive's name.
  void Pack(const rt::TextString& name, const std::string& host_name, const dos::DirectoryKey& key,
            bool listed, Done done);

  // Runs `step` once every subdirectory handed over before it is done.
  void InOrder(std::function<void()> step);

  // Waits until every subdirectory handed over is done.
  void Finish();

 private:
  struct Slot {
    area::AreaDirs dirs;
    bool busy = false;
  };
  struct Pending {
    std::function<void()> step;  // a step in order, or a subdirectory's job:
    std::size_t slot = 0;
    dos::Worker worker;
    rt::TextString name;
    std::string host_name;
    bool listed = false;
    Done done;
  };

  void MakeSlots();
  std::size_t FreeSlot();
  void FinishFirst();
  bool FitsJob(const rt::TextString& name) const;

  unsigned count_;
  std::vector<Slot> slots_;
  std::deque<Pending> pending_;
};

}  // namespace run
