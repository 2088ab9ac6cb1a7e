#include "dos/plain_file_survey.h"

#include <sys/stat.h>

#include <string>

#include "dos/dos_find.h"
#include "dos/dos_path.h"

namespace dos {

PlainFileSurvey SurveyPlainFiles(std::string_view dos_pattern) {
  PlainFileSurvey survey;
  const ResolvedParent parent = ResolveParent(dos_pattern);
  if (parent.error != kNoError) return survey;
  Search search;
  FoundEntry found;
  for (ErrorCode error = FindFirst(dos_pattern, attribute::kArchive, search, found);
       error == kNoError; error = FindNext(search, found)) {
    ++survey.count;
    struct stat info {};
    if (stat(HostJoin(parent.host_dir, found.host_name).c_str(), &info) == 0 &&
        static_cast<std::uint64_t>(info.st_size) > kLargestArjFile) {
      survey.too_large = true;
    }
  }
  return survey;
}

}  // namespace dos
