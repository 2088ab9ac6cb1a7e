#include "dos/host_cache.h"

#include "dos/dos_find.h"
#include "dos/dos_path.h"

namespace dos {

void NoteDirectoryChanged(const std::string& host_dir, const DirStamp& before,
                          const std::vector<std::string>& added,
                          const std::vector<std::string>& removed) {
  ForgetResolvedBelow(host_dir);
  // A file replaced under its own name leaves the names as they were, not what a search saw.
  ForgetKeptSearch();
  FollowOwnChange(host_dir, before, added, removed);
}

void NoteFileWritten() {
  ForgetKeptSearch();
}

void NoteProgramRan() {
  DistrustOwnedDirectory();
  EndConfirmations();
  ForgetKeptSearch();
}

}  // namespace dos
