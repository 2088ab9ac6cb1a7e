// What a subdirectory holds, before anything is done with it.
//
// SurveyPlainFiles walks every entry of a directory that DOS's search shows and tells how many
// plain files there are (the files that COPY would copy), whether one of them is 4 GiB or
// larger (ARJ keeps sizes in 32 bits and would store such a file damaged), how many plain files
// have no DOS name (past 46,656 aliases of one stem: no DOS search shows them, so COPY would
// leave them out unseen), and which entries are not plain files directly in it (directories,
// hidden files, links that are not followed and other system entries), so that what is left
// out can be said.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_error.h"
#include "guard/limits.h"

namespace dos {

inline constexpr std::uint64_t kLargestArjFile = guard::kLargestArjFile;

struct LeftOutEntry {
  enum class Kind { kDirectory, kHidden, kSystem, kNoDosName };
  std::string host_name;
  Kind kind = Kind::kSystem;
};

struct PlainFileSurvey {
  ErrorCode error = kNoError;  // the directory could not be searched
  std::size_t count = 0;
  bool too_large = false;           // one of them holds more than kLargestArjFile bytes
  std::string too_large_dos_name;   // the first such, by its DOS name
  std::string too_large_host_name;  // ... and its host name
  std::size_t without_dos_name = 0;
  std::string nameless_host_name;      // the host name of the first plain file without one
  std::vector<LeftOutEntry> left_out;  // in byte order of host names, by kind
};

// `dos_dir` names the directory; its entries are searched with "*.*".
PlainFileSurvey SurveyPlainFiles(std::string_view dos_dir);

// The host names of the subdirectories of `dos_dir` that have no DOS name, which no DOS search
// shows (hidden ones and links that are not followed aside).
std::vector<std::string> NamelessSubdirectories(std::string_view dos_dir);

}  // namespace dos
