#include "dos/host_cache.h"

#include "dos/dos_path.h"

namespace dos {

void NoteDirectoryChanged(const std::string& host_dir, const DirStamp& before,
                          const std::vector<std::string>& added,
                          const std::vector<std::string>& removed) {
  ForgetResolvedBelow(host_dir);
  FollowOwnChange(host_dir, before, added, removed);
}

void NoteProgramRan() {
  DistrustOwnedDirectory();
  EndConfirmations();
}

}  // namespace dos
