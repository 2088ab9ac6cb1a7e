#include "run/check.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "area/listed_names.h"
#include "area/listing_name.h"
#include "dos/dos_find.h"
#include "dos/dos_process.h"
#include "dos/listing_look.h"
#include "dos/true_name.h"
#include "guard/listing_rule.h"
#include "rt/error_text.h"
#include "rt/find.h"
#include "rt/run_end.h"
#include "run/params.h"

namespace run {
namespace {

constexpr std::string_view kArchiveExtension = ".ARJ";

// An archive of the area: its DOS name and its host name.
struct AreaArchive {
  std::string dos_name;
  std::string host_name;
};

// A name that the listing lists and the area does not hold, with the line that lists it first.
struct MissingName {
  std::string name;  // in upper case
  std::uint64_t line = 0;
};
constexpr unsigned kDisagree = 1;

// Every entry of a directory, whatever it is: plain files, directories, hidden and system ones.
constexpr std::uint16_t kEveryEntry =
    dos::attribute::kHidden | dos::attribute::kSystem | dos::attribute::kDirectory;

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string Counted(std::uint64_t count, const char* one, const char* more) {
  return std::to_string(count) + " " + (count == 1 ? one : more);
}

[[noreturn]] void Stop(const std::string& line, std::uint16_t error,
                       rt::CheckSite site = rt::CheckSite::Here()) {
  rt::StopWithLine(line, error, rt::LocationOf(site));
}

// The area's entries: the names by which the listing may name each, and its archives.
struct AreaEntries {
  std::unordered_set<std::string> names;  // host names in upper case, and DOS names
  std::vector<AreaArchive> archives;
};

AreaEntries ReadArea(const rt::TextString& area) {
  AreaEntries entries;
  rt::FindRecord record;
  for (rt::FindFirstEntry(area + "\\*.*", kEveryEntry, record); rt::LastDosError == 0;
       rt::FindNextEntry(record)) {
    const dos::FoundEntry& found = record.found;
    if (found.name == "." || found.name == "..") continue;
    entries.names.insert(Upper(found.host_name));
    entries.names.insert(found.name);
    constexpr std::uint8_t kNoPlainFile =
        dos::attribute::kDirectory | dos::attribute::kSystem | dos::attribute::kHidden;
    if ((found.attributes & kNoPlainFile) == 0 && found.name.ends_with(kArchiveExtension)) {
      entries.archives.push_back({found.name, found.host_name});
    }
  }
  if (rt::LastDosError != dos::kNoMoreFiles && rt::LastDosError != dos::kFileNotFound) {
    Stop("Cannot search " + rt::Shown(area.view()) + ": " + rt::ErrorMeaning(rt::LastDosError),
         rt::LastDosError);
  }
  return entries;
}

// The area that the check looks at: the first parameter, or the current directory, as a
// whole DOS path. One that names no directory stops the check.
rt::TextString AreaToCheck() {
  const std::vector<std::string_view>& parameters = ThisCommandLine().parameters;
  const rt::TextString given = parameters.empty() ? std::string_view() : parameters.front();
  const std::string where = given.empty() ? "the current directory" : "the parameter";
  const dos::TrueNameResult whole = dos::OperatorTrueName(given.empty() ? "." : given.view());
  const std::string shown_given = given.empty() ? "." : rt::Shown(given.view());
  if (given.cut() || whole.error != dos::kNoError) {
    Stop("Cannot check the area " + shown_given + " (" + where +
             "): " + rt::ErrorMeaning(dos::kPathNotFound),
         dos::kPathNotFound);
  }
  return rt::TextString(whole.dos_path);
}

// What the listing lists, held against the area's entries.
struct ListingAgainstArea {
  std::uint64_t listed = 0;             // entries
  std::vector<MissingName> missing;     // listed, not in the area
  std::vector<AreaArchive> not_listed;  // archives of the area that it does not list
};

// Only what disagrees is kept of the listing's names, so a listing of any size costs its
// disagreements alone.
ListingAgainstArea CompareListing(const rt::TextString& listing, const std::string& listing_shown,
                                  const AreaEntries& entries) {
  std::unordered_set<std::string> archive_names;
  for (const AreaArchive& archive : entries.archives) {
    archive_names.insert(archive.dos_name);
    archive_names.insert(Upper(archive.host_name));
  }
  ListingAgainstArea compared;
  std::unordered_set<std::string> missing_names;
  std::unordered_set<std::string> listed_archives;
  const dos::ErrorCode error =
      area::ForEachListedName(listing.view(), [&](std::string_view name, std::uint64_t line) {
        ++compared.listed;
        const std::string upper(name);
        if (archive_names.contains(upper)) listed_archives.insert(upper);
        if (!entries.names.contains(upper) && missing_names.insert(upper).second) {
          compared.missing.push_back({upper, line});
        }
      });
  if (error != dos::kNoError) {
    Stop("Cannot read " + listing_shown + ": " + rt::ErrorMeaning(error), error);
  }
  for (const AreaArchive& archive : entries.archives) {
    if (!listed_archives.contains(archive.dos_name) &&
        !listed_archives.contains(Upper(archive.host_name))) {
      compared.not_listed.push_back(archive);
    }
  }
  return compared;
}

}  // namespace

void CheckArea() {
  const rt::TextString area = AreaToCheck();
  const std::string area_host = dos::HostPathOf(area.view());
  const rt::TextString listing = area::ListingIn(area);
  // The listing is named by its own host name, which may differ in case.
  const std::string listing_host = dos::HostPathOf(listing.view());
  const std::string listing_shown = rt::Shown(
      listing_host.empty() ? area_host + "/" + std::string(area::kListingName) : listing_host);
  const std::string area_shown = rt::Shown(area_host);

  // What is no listing at all (a directory, a device or FIFO, a link that is not followed) is
  // said as the run says it, and never read: a device could be read without end. Another
  // user's listing, or one of other names, is only read.
  const dos::ListingLook look = dos::LookAtListing(listing.view());
  if (const std::optional<guard::ListingRefusal> refused = guard::JudgeListing(look.facts);
      look.error == dos::kNoError && (refused == guard::ListingRefusal::kDirectory ||
                                      refused == guard::ListingRefusal::kNoRegularFile ||
                                      refused == guard::ListingRefusal::kLinkNotFollowed)) {
    Stop("Cannot read " + listing_shown + ": " + std::string(guard::RefusalText(*refused)),
         dos::kAccessDenied);
  }

  const AreaEntries entries = ReadArea(area);
  const ListingAgainstArea compared = CompareListing(listing, listing_shown, entries);
  for (const MissingName& name : compared.missing) {
    dos::ConsoleOutput(rt::Shown(name.name) + " is listed in " + listing_shown + " (line " +
                       std::to_string(name.line) + ") but is not in " + area_shown + "\n");
  }
  for (const AreaArchive& archive : compared.not_listed) {
    dos::ConsoleOutput(archive.dos_name + " (" + rt::Shown(area_host + "/" + archive.host_name) +
                       ") is in the area but " + listing_shown + " does not list it\n");
  }
  const std::string counts = Counted(compared.listed, "entry", "entries") + ", " +
                             Counted(entries.archives.size(), "archive", "archives");
  if (compared.missing.empty() && compared.not_listed.empty()) {
    dos::ConsoleOutput("The listing and the area agree: " + counts + "\n");
    rt::EndRun(0);
  }
  dos::ConsoleOutput(
      "The listing and the area disagree: " + std::to_string(compared.missing.size()) +
      " listed but not in the area, " + std::to_string(compared.not_listed.size()) +
      " in the area but not listed (" + counts + ")\n");
  rt::EndRun(kDisagree);
}

}  // namespace run
