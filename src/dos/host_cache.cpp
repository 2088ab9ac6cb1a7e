#include "dos/host_cache.h"

#include <algorithm>

#include "dos/dos_path.h"

namespace dos {

DirectoryChange::DirectoryChange(std::string host_dir)
    : host_dir_(std::move(host_dir)), before_(StampDirectory(host_dir_)) {}

DirectoryChange::DirectoryChange(std::string host_dir, const DirStamp& before)
    : host_dir_(std::move(host_dir)), before_(before) {}

DirectoryChange::~DirectoryChange() {
  // A name added or removed can change what a name given in a path means.
  if (!added_.empty() || !removed_.empty()) ForgetResolvedBelow(host_dir_);
  FollowOwnChange(host_dir_, before_, added_, removed_);
}

// The removals are followed first: an entry removed and made again is there.
void DirectoryChange::Added(const std::string& host_name) {
  added_.push_back(host_name);
}

// An entry added and removed again is not there.
void DirectoryChange::Removed(const std::string& host_name) {
  std::erase(added_, host_name);
  removed_.push_back(host_name);
}

void NoteProgramRan() {
  DistrustOwnedDirectory();
  EndConfirmations();
}

}  // namespace dos
