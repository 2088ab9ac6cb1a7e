#include "run/jobs.h"

#include <utility>

#include "area/add_dir.h"
#include "area/job_result.h"
#include "area/pack.h"
#include "dos/dos_process.h"
#include "dos/pinned_dir.h"
#include "rt/error_text.h"
#include "rt/run_end.h"
#include "rt/screen_file.h"
#include "run/config.h"

namespace run {
namespace {

// A worker that ended without its result, killed outright: the run cannot know how far it got.
constexpr std::uint16_t kJobLost = dos::kFirstDeviceError + 12;  // general failure

[[noreturn]] void Stop(const std::string& line, std::uint16_t error_number,
                       rt::CheckSite site = rt::CheckSite::Here()) {
  rt::StopWithLine(line, error_number, rt::LocationOf(site));
}

// In a worker: the subdirectory up to the step into the area, handed to the run.
[[noreturn]] void RunJob(area::AreaDirs& dirs, const rt::TextString& name,
                         const dos::DirectoryKey& key, bool listed) {
  dos::KeepAreaAsSeen(dirs.area_key);
  const area::PreparedDir prepared = area::PrepareDir(dirs, name, key, listed);
  dos::UnpinDirectory();
  dos::EndWorker(area::EncodePrepared(prepared));
}

}  // namespace

Jobs::Jobs(unsigned count) : count_(count == 0 ? 1 : count) {}

void Jobs::MakeSlots() {
  // Made under the work directory's lock, so that a run starting meanwhile, which removes the
  // job directories that no live run holds, never meets one before it is held.
  rt::LockWorkDirectory(Directories.work_dir, WorkDir.view());
  for (unsigned i = 0; i < count_; ++i) {
    dos::JobDirectory job = dos::MakeJobDirectory(WorkDir.view());
    if (job.error != dos::kNoError) {
      Directories.work_dir.Unlock();
      Stop("Cannot make a job's work directory in " + ShownWithOrigin(DirString::kWork) + ": " +
               rt::ErrorMeaning(job.error),
           job.error);
    }
    Slot& slot = slots_.emplace_back();
    slot.dirs.source = Directories.source;
    slot.dirs.area = Directories.area;
    slot.dirs.work = rt::TextString(job.dos_path);
    slot.dirs.work_dir = std::move(job.dir);
    slot.dirs.area_key = Directories.area_key;
    slot.dirs.job = true;
  }
  Directories.work_dir.Unlock();
}

bool Jobs::FitsJob(const rt::TextString& name) const {
  // A job's work directory has a longer name than the run's: a command line that only it would
  // cut goes the run's way.
  for (const rt::TextString& line : area::PackCommandLines(slots_.front().dirs, name)) {
    if (line.cut()) return false;
  }
  return true;
}

std::size_t Jobs::FreeSlot() {
  for (;;) {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (!slots_[i].busy) return i;
    }
    FinishFirst();
  }
}

void Jobs::Pack(const rt::TextString& name, const std::string& host_name,
                const dos::DirectoryKey& key, bool listed, Done done) {
  if (count_ > 1 && slots_.empty()) MakeSlots();
  if (count_ > 1 && FitsJob(name)) {
    const std::size_t slot = FreeSlot();
    dos::WorkerStart start = dos::StartWorker();
    if (start.in_worker) RunJob(slots_[slot].dirs, name, key, listed);
    if (start.error == dos::kNoError) {
      slots_[slot].busy = true;
      Pending& job = pending_.emplace_back();
      job.slot = slot;
      job.worker = start.worker;
      job.name = name;
      job.host_name = host_name;
      job.listed = listed;
      job.done = std::move(done);
      return;
    }
  }
  // One job, or none that can start: in this process, after the ones before.
  Finish();
  done(area::AddDirToArea(Directories, name, host_name, key, listed));
}

void Jobs::InOrder(std::function<void()> step) {
  if (pending_.empty()) {
    step();
    return;
  }
  pending_.emplace_back().step = std::move(step);
}

void Jobs::Finish() {
  while (!pending_.empty()) FinishFirst();
}

void Jobs::FinishFirst() {
  Pending first = std::move(pending_.front());
  pending_.pop_front();
  if (first.step) {
    first.step();
    return;
  }
  const dos::WorkerEnd end = dos::WaitForWorker(first.worker);
  if (end.killed_by != 0) {
    Stop("The job packing " + area::NameWithHost(first.name.view(), first.host_name) +
             " was ended by " + dos::SignalName(end.killed_by),
         kJobLost);
  }
  // A job that stopped has said why: the run ends as it did.
  if (!end.result) rt::EndRun(end.exit_code);
  std::optional<area::PreparedDir> prepared = area::DecodePrepared(*end.result);
  if (!prepared) {
    Stop("The job packing " + area::NameWithHost(first.name.view(), first.host_name) +
             " gave no result",
         kJobLost);
  }
  Slot& slot = slots_[first.slot];
  if (prepared->packed.staged) {
    prepared->packed = area::PlaceStagedArchive(slot.dirs, first.name, std::move(prepared->packed));
  }
  const area::PackResult result =
      area::FinishDir(Directories, first.name, first.host_name, *prepared, first.listed);
  slot.busy = false;
  first.done(result);
}

}  // namespace run
