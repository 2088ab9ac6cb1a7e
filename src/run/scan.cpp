#include "run/scan.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "area/add_dir.h"
#include "area/outcome.h"
#include "dos/dir_identity.h"
#include "dos/plain_file_survey.h"
#include "rt/error_text.h"
#include "rt/run_end.h"
#include "rt/screen_file.h"
#include "rt/text_file.h"
#include "run/config.h"
#include "run/jobs.h"
#include "run/params.h"

namespace run {

rt::FindRecord ScanRecord;

namespace {

// What the first step of the scan left in LastDosError, which other steps change meanwhile.
std::uint16_t g_first_step_error = 0;

// The area and the work directory, and every directory above each: a subdirectory of the
// source whose key is among them is, or holds, one of the two.
struct ProtectedPlaces {
  std::vector<dos::DirectoryKey> area;
  std::vector<dos::DirectoryKey> work;
};

// The subdirectories that were not packed, with their reasons, for the final lines. A run
// over many subdirectories keeps each reason's words once, and the names one after the other
// in one string.
class NotPackedList {
 public:
  void Add(const std::string& name, const std::string& reason) {
    const auto [known, added] =
        reasons_.try_emplace(reason, static_cast<std::uint32_t>(reason_texts_.size()));
    if (added) reason_texts_.push_back(&known->first);
    entries_.push_back({static_cast<std::uint32_t>(name.size()), known->second});
    names_ += name;
  }
  bool empty() const { return entries_.empty(); }
  std::size_t size() const { return entries_.size(); }
  void Write() const {
    std::size_t at = 0;
    for (const Entry& entry : entries_) {
      rt::WriteScreenLine("  " + names_.substr(at, entry.length) + ": " +
                          *reason_texts_[entry.reason]);
      at += entry.length;
    }
  }

 private:
  struct Entry {
    std::uint32_t length = 0;
    std::uint32_t reason = 0;
  };
  std::deque<Entry> entries_;
  std::string names_;
  std::map<std::string, std::uint32_t> reasons_;
  std::vector<const std::string*> reason_texts_;
};

bool Holds(const std::vector<dos::DirectoryKey>& place, const dos::DirectoryKey& key) {
  return std::find(place.begin(), place.end(), key) != place.end();
}

// The search step that found the subdirectory has looked at it already (through a link
// followed, at what it points to).
std::optional<area::PassedOver> WhyPassOver(const ProtectedPlaces& places,
                                            const dos::FoundEntry& found) {
  if ((found.attributes & dos::attribute::kDirectory) == 0) return std::nullopt;
  if (Holds(places.area, found.key)) return area::PassedOver::kHoldsAreaDirectory;
  if (Holds(places.work, found.key)) return area::PassedOver::kHoldsWorkDirectory;
  return std::nullopt;
}

// The keys of the place a directory string names; none for a string cut at 255 characters,
// which names no directory of the run.
std::vector<dos::DirectoryKey> PlaceOf(const rt::TextString& dir) {
  return dir.cut() ? std::vector<dos::DirectoryKey>{} : dos::KeysOfPlace(dir.view());
}

// How many subdirectories are packed at once.
unsigned JobCount() {
  // A dry run makes no job's work directory: it writes nothing.
  if (Directories.dry_run) return 1;
  const unsigned asked = ThisCommandLine().jobs;
  return asked != 0 ? asked : std::min(dos::ProcessorCount(), kMostJobs);
}

void StartScan() {
  rt::FindFirstEntry(SourceDir + "\\*.*", rt::MaskDirectories, ScanRecord);
  g_first_step_error = rt::LastDosError;
  const std::uint16_t error = g_first_step_error;
  if (error == dos::kPathNotFound || error == dos::kAccessDenied ||
      error >= dos::kFirstDeviceError) {
    // A first parameter such as "-v" names no directory: say that it is taken as one.
    const std::string hint = error == dos::kPathNotFound ? OptionHint() : std::string();
    rt::StopWithLine("Cannot search " + ShownWithOrigin(DirString::kSource) + ": " +
                         rt::ErrorMeaning(error) + hint,
                     error, rt::LocationOf(rt::CheckSite::Here()));
  }
}

}  // namespace

void Scan() {
  StartScan();
  PrepareArea();
  rt::LastDosError = g_first_step_error;
  const ProtectedPlaces places{PlaceOf(AreaDir), PlaceOf(WorkDir)};
  NotPackedList not_packed;
  Jobs jobs(JobCount());
  while (rt::LastDosError == 0) {
    const rt::TextString name = ScanRecord.name;
    // What the search step found to be a directory is no plain file; only another entry is
    // looked up again as one.
    const bool directory = (ScanRecord.found.attributes & dos::attribute::kDirectory) != 0;
    if (name != rt::TextString("..") && name != rt::TextString(".") &&
        (directory || !rt::PlainFileExists(SourceDir + "\\" + name))) {
      const dos::FoundEntry found = ScanRecord.found;
      const std::string shown = area::NameWithHost(name.view(), found.host_name);
      if (const std::optional<area::PassedOver> why = WhyPassOver(places, found)) {
        jobs.InOrder([&not_packed, shown, why] {
          rt::WriteScreenLine("Passing over " + shown + ": " + area::PassedOverText(*why));
          not_packed.Add(shown, "passed over, " + area::PassedOverText(*why));
        });
      } else {
        jobs.Pack(name, found.host_name, found.key,
                  [&not_packed, shown](const area::PackResult& result) {
                    if (!result.packed()) not_packed.Add(shown, area::ReasonText(result));
                  });
      }
    }
    rt::FindNextEntry(ScanRecord);
  }
  jobs.Finish();
  // A subdirectory that no DOS search shows is neither listed nor packed, and is said so.
  for (const std::string& host_name : dos::NamelessSubdirectories(SourceDir.view())) {
    not_packed.Add(rt::Shown(host_name), "it has no DOS name");
  }
  rt::ClearScreen();
  rt::WriteScreenLine("");
  // A dry run ends as the run would, its exit code included, in words that say what it is.
  const bool dry_run = Directories.dry_run;
  if (not_packed.empty()) {
    rt::WriteScreenLine(dry_run ? " Dry run: nothing was written; every subdirectory would be "
                                  "packed or is packed already"
                                : " Area is succesfully created with FILES.BBS");
    rt::EndRun(0);
  }
  rt::WriteScreenLine((dry_run ? " Dry run: nothing was written; subdirectories that would not "
                                 "be packed: "
                               : " Area is created with FILES.BBS; subdirectories not packed: ") +
                      std::to_string(not_packed.size()));
  not_packed.Write();
  rt::EndRun(kSomeNotPacked);
}

}  // namespace run
