/*
 * Compares a directory before and after a run. NoteArea takes the bytes of the area's files into
 * memory, the listing apart from the rest because it may grow. CheckArea then reads the area
 * again, cuts out foreign lines, parses what follows the old listing into entries and matches
 * these both ways against the new files. Findings gather as text in `problems`, so one call can
 * report several; ExpectWholeSubdirectories turns each into a test failure. NoteArea must run
 * before the program under test does.
 */
#include "support/area_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace testing_support {
namespace {

constexpr const char* kListing = "FILES.BBS";

// The files of the area: its subdirectories (where the area is the source) are no part of it.
std::vector<std::string> AreaFiles(const std::string& area) {
  std::vector<std::string> files;
  for (const std::string& name : Names(area)) {
    std::error_code error;
    // symlink_status looks at the link itself, so a link to a directory counts as a file here and
    // only a real directory is left out.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(area + "/" + name, error))) {
      files.push_back(name);
    }
  }
  return files;
}

}  // namespace

AreaBefore NoteArea(const std::string& area) {
  AreaBefore before;
  for (const std::string& name : AreaFiles(area)) {
    if (name == kListing) {
      before.listing = ReadFile(area + "/" + name);
    } else {
      before.files[name] = ReadFile(area + "/" + name);
    }
  }
  return before;
}

AreaChange CheckArea(const AreaBefore& before, const std::string& area,
                     const std::vector<std::string>& foreign_lines) {
  AreaChange change;
  for (const auto& [name, bytes] : before.files) {
    if (!Exists(area + "/" + name)) {
      change.problems.push_back(name + " is gone from the area");
    } else if (ReadFile(area + "/" + name) != bytes) {
      change.problems.push_back(name + " changed");
    }
  }
  for (const std::string& name : AreaFiles(area)) {
    // Names gives sorted names, so new_archives comes out sorted too; the binary searches further
    // down depend on that.
    if (name != kListing && before.files.count(name) == 0) change.new_archives.push_back(name);
  }

  // A missing listing is read as an empty one. If there was text before, the prefix test below
  // then reports the loss.
  std::string listing = Exists(area + "/" + kListing) ? ReadFile(area + "/" + kListing) : "";
  for (const std::string& line : foreign_lines) {
    const std::size_t at = listing.find(line);
    if (at == std::string::npos) {
      change.problems.push_back("the line of another program is lost: " + line);
    } else {
      // Each foreign line takes out one occurrence, so a line written twice must be passed twice.
      // They go before the prefix test, since what is left must be the old listing followed by
      // this run's entries alone.
      listing.erase(at, line.size());
    }
  }
  // rfind from position 0 can match only at the start, which makes this a prefix test. On a
  // mismatch there is no telling where the added part begins, so the check ends here.
  if (listing.rfind(before.listing, 0) != 0) {
    change.problems.push_back("the listing's earlier bytes changed");
    return change;
  }
  const std::string added = listing.substr(before.listing.size());
  for (std::size_t at = 0; at < added.size();) {
    const std::size_t end = added.find("\r\n", at);
    if (end == std::string::npos) {
      change.problems.push_back("the listing ends inside a line: " + added.substr(at));
      break;
    }
    const std::string line = added.substr(at, end - at);
    at = end + 2;
    if (line.starts_with("+")) {
      if (change.entries.empty()) change.problems.push_back("a description line without entry");
      continue;
    }
    const std::size_t blank = line.find(' ');
    // In "SUB.ARJ" padded to 12 characters and followed by " [00] ", the first blank is at 7 and
    // the marker is found at 12. A name of the full 12 characters has both at 12, which is why the
    // search starts on the blank and not after it.
    if (blank == std::string::npos || line.find(" [00] ", blank) == std::string::npos) {
      change.problems.push_back("no entry: " + line);
      continue;
    }
    change.entries.push_back(line.substr(0, blank));
  }

  // A sorted copy serves the duplicate test and the searches; `entries` itself keeps the order of
  // the listing.
  std::vector<std::string> listed = change.entries;
  std::sort(listed.begin(), listed.end());
  if (std::adjacent_find(listed.begin(), listed.end()) != listed.end()) {
    change.problems.push_back("an archive has two entries");
  }
  for (const std::string& name : listed) {
    if (!std::binary_search(change.new_archives.begin(), change.new_archives.end(), name)) {
      change.problems.push_back("the entry of " + name + " names no archive this run put there");
    }
  }
  for (const std::string& name : change.new_archives) {
    if (!std::binary_search(listed.begin(), listed.end(), name)) {
      change.problems.push_back(name + " is new in the area without an entry");
      continue;
    }
    const RunResult tested = RunCommand(area, {"arj", "t", name});
    if (tested.exit_code != 0) change.problems.push_back(name + " does not pass arj t");
  }
  return change;
}

std::vector<std::string> ExpectWholeSubdirectories(const AreaBefore& before,
                                                   const std::string& area,
                                                   const std::vector<std::string>& foreign_lines) {
  const AreaChange change = CheckArea(before, area, foreign_lines);
  for (const std::string& problem : change.problems) ADD_FAILURE() << problem;
  return change.entries;
}

}  // namespace testing_support
