#include "dos/plain_file_survey.h"

#include "dos/dos_find.h"

namespace dos {

PlainFileSurvey SurveyPlainFiles(std::string_view dos_pattern) {
  PlainFileSurvey survey;
  Search search;
  FoundEntry found;
  for (ErrorCode error = FindFirst(dos_pattern, attribute::kArchive, search, found);
       error == kNoError; error = FindNext(search, found)) {
    ++survey.count;
    // The search has looked at the file (through a link followed, at what it points to).
    if (found.host_size > kLargestArjFile) survey.too_large = true;
  }
  return survey;
}

}  // namespace dos
