#include "shell/plain_files.h"

#include "dos/dos_find.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"

namespace shell {

PlainFiles FindPlainFiles(std::string_view dos_pattern) {
  PlainFiles result;
  const dos::ResolvedParent parent = dos::ResolveParent(dos_pattern);
  if (parent.error != dos::kNoError || !parent.has_last) {
    result.error = parent.error != dos::kNoError ? parent.error : dos::kFileNotFound;
    return result;
  }
  result.wildcards = dos::HasWildcards(parent.last);
  constexpr std::uint8_t kPlainFilesOnly = 0;
  dos::Search search;
  dos::FoundEntry found;
  dos::ErrorCode step = dos::FindFirst(dos_pattern, kPlainFilesOnly, search, found);
  for (; step == dos::kNoError; step = dos::FindNext(search, found)) {
    result.files.push_back({dos::HostJoin(parent.host_dir, found.host_name), parent.host_dir,
                            found.host_name, found.name, parent.last});
  }
  // A search that failed (too many open files) is no search that found nothing.
  if (step != dos::kFileNotFound && step != dos::kNoMoreFiles) {
    result.error = step;
  } else if (result.files.empty()) {
    result.error = dos::kFileNotFound;
  }
  return result;
}

}  // namespace shell
