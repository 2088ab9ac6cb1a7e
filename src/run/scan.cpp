#include "run/scan.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "area/add_dir.h"
#include "area/listed_names.h"
#include "area/listing_name.h"
#include "area/outcome.h"
#include "area/pack.h"
#include "dos/dir_identity.h"
#include "dos/dos_names.h"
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
// followed, at what it points to). S21: what holds the area or the work directory is passed over.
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

// The archive names that the subdirectories of this run could have, in upper case: one for
// each entry of the source directory that a search with MaskDirectories shows.
area::NameSet ArchiveNamesOfSource() {
  area::NameSet names;
  rt::FindRecord record;
  for (rt::FindFirstEntry(SourceDir + "\\*.*", rt::MaskDirectories, record); rt::LastDosError == 0;
       rt::FindNextEntry(record)) {
    names.Insert(dos::UpperAscii(area::ArchiveName(record.name).view()));
  }
  return names;
}

// The listing, read once before any subdirectory: which of this run's archive names it lists,
// and how long it is. A listing that cannot be read stops the run before anything is written.
area::ListedNames ReadListing() {
  const rt::TextString listing = area::ListingIn(AreaDir);
  area::ListedNames listed = area::ListedAmong(listing.view(), ArchiveNamesOfSource());
  // A dry run does not create the listing that a run would create empty.
  if (Directories.dry_run &&
      (listed.error == dos::kFileNotFound || listed.error == dos::kPathNotFound)) {
    return {};
  }
  if (listed.error != dos::kNoError) {
    rt::StopWithLine(
        "Cannot read " + rt::Shown(listing.view()) + ": " + rt::ErrorMeaning(listed.error),
        listed.error, rt::LocationOf(rt::CheckSite::Here()));
  }
  return listed;
}

// The archives that this run put into the area, one after the other in one string.
class AddedList {
 public:
  void Add(std::string_view archive) {
    names_ += archive;
    names_ += '\n';
    ++count_;
  }
  std::size_t size() const { return count_; }
  void Write() const {
    for (std::size_t at = 0; at < names_.size();) {
      const std::size_t end = names_.find('\n', at);
      rt::WriteScreenLine("  " + names_.substr(at, end - at));
      at = end + 1;
    }
  }

 private:
  std::string names_;
  std::size_t count_ = 0;
};

// What the scan counted and kept for the final lines.
struct ScanTally {
  NotPackedList not_packed;
  AddedList added;
  std::size_t packed = 0;
  std::size_t already_packed = 0;
  std::size_t listed_again = 0;
};

// Hands the entry that the scan stands at to the jobs when it is a subdirectory to pack, or
// passes it over; how it ended is counted once it is done, in the scan's order.
void TakeEntry(const ProtectedPlaces& places, const area::ListedNames& listing, Jobs& jobs,
               ScanTally& tally) {
  const rt::TextString name = ScanRecord.name;
  // What the search step found to be a directory is no plain file; only another entry is
  // looked up again as one.
  const bool directory = (ScanRecord.found.attributes & dos::attribute::kDirectory) != 0;
  if (name == rt::TextString("..") || name == rt::TextString(".") ||
      (!directory && rt::PlainFileExists(SourceDir + "\\" + name))) {
    return;
  }
  const dos::FoundEntry found = ScanRecord.found;
  const std::string shown = area::NameWithHost(name.view(), found.host_name);
  if (const std::optional<area::PassedOver> why = WhyPassOver(places, found)) {
    jobs.InOrder([&tally, shown, why] {
      rt::WriteScreenLine("Passing over " + shown + ": " + area::PassedOverText(*why));
      tally.not_packed.Add(shown, "passed over, " + area::PassedOverText(*why));
    });
    return;
  }
  const std::string archive = dos::UpperAscii(area::ArchiveName(name).view());
  jobs.Pack(name, found.host_name, found.key, listing.names.Contains(archive),
            [&tally, shown, name](const area::PackResult& result) {
              if (!result.packed()) {
                tally.not_packed.Add(shown, area::ReasonText(result));
              } else if (result.already_packed) {
                ++tally.already_packed;
                if (result.listed_again) ++tally.listed_again;
              } else {
                ++tally.packed;
                if (!Directories.dry_run) tally.added.Add(area::ArchiveName(name).view());
              }
            });
}

// The final lines, on the cleared screen: what it held, counted, how to take this run's
// entries out again, and which subdirectories were not packed and why.
void WriteFinalLines(const area::ListedNames& listing, const ScanTally& tally) {
  rt::ClearScreen();
  // A dry run ends as the run would, its exit code included, in words that say what it is.
  const bool dry_run = Directories.dry_run;
  const NotPackedList& not_packed = tally.not_packed;
  rt::WriteScreenLine(
      (dry_run ? " Would pack: " : " Packed: ") + std::to_string(tally.packed) +
      ", already packed: " + std::to_string(tally.already_packed) +
      (tally.listed_again != 0 ? " (listed again: " + std::to_string(tally.listed_again) + ")"
                               : std::string()) +
      (dry_run ? ", would not pack: " : ", not packed: ") + std::to_string(not_packed.size()));
  if (!dry_run) {
    // The first append cuts a ^Z at the listing's end; what was before it is what stays.
    const std::string undo = std::to_string(listing.length.append_at);
    const std::string before_end_of_file =
        listing.length.append_at != listing.length.size ? ", " + undo + " before its ^Z" : "";
    rt::WriteScreenLine(" FILES.BBS held " + std::to_string(listing.length.size) +
                        " bytes before this run" + before_end_of_file + " (undo: truncate -s " +
                        undo + " FILES.BBS)");
  }
  // Said at the start too, where a terminal's clears take it away.
  if (const std::string ignored = IgnoredParametersLine(ThisCommandLine().parameters);
      !ignored.empty()) {
    rt::WriteScreenLine(" " + ignored);
  }
  rt::WriteScreenLine("");
  if (not_packed.empty()) {
    rt::WriteScreenLine(dry_run ? " Dry run: nothing was written; every subdirectory would be "
                                  "packed or is packed already"
                                : " Area is succesfully created with FILES.BBS");
  } else {
    rt::WriteScreenLine((dry_run ? " Dry run: nothing was written; subdirectories that would "
                                   "not be packed: "
                                 : " Area is created with FILES.BBS; subdirectories not packed: ") +
                        std::to_string(not_packed.size()));
    not_packed.Write();
  }
  if (tally.added.size() != 0) {
    rt::WriteScreenLine(" Archives this run added to the area: " +
                        std::to_string(tally.added.size()));
    tally.added.Write();
  }
}

}  // namespace

void Scan() {
  StartScan();
  PrepareArea();
  const area::ListedNames listing = ReadListing();
  rt::LastDosError = g_first_step_error;
  const ProtectedPlaces places{PlaceOf(AreaDir), PlaceOf(WorkDir)};
  ScanTally tally;
  Jobs jobs(JobCount());
  while (rt::LastDosError == 0) {
    TakeEntry(places, listing, jobs, tally);
    rt::FindNextEntry(ScanRecord);
  }
  jobs.Finish();
  // A subdirectory that no DOS search shows is neither listed nor packed, and is said so.
  for (const std::string& host_name : dos::NamelessSubdirectories(SourceDir.view())) {
    tally.not_packed.Add(rt::Shown(host_name), "it has no DOS name");
  }
  WriteFinalLines(listing, tally);
  rt::EndRun(tally.not_packed.empty() ? 0 : kSomeNotPacked);
}

}  // namespace run
