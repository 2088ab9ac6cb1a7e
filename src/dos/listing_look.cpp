#include "dos/listing_look.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "dos/dos_path.h"
#include "dos/host_entry.h"

namespace dos {
namespace {

void TakeEntry(const struct stat& info, guard::ListingFacts& facts) {
  facts.found = true;
  facts.directory = S_ISDIR(info.st_mode);
  facts.regular = S_ISREG(info.st_mode);
  facts.links = static_cast<std::uint64_t>(info.st_nlink);
  facts.owner = static_cast<std::uint32_t>(info.st_uid);
}

// The directory that holds the name. One that cannot be looked at vouches for nothing: it is
// taken as one that anybody may write, owned by nobody the listing can belong to.
void TakeArea(const std::string* host_dir, guard::ListingFacts& facts) {
  facts.running_user = static_cast<std::uint32_t>(geteuid());
  struct stat area {};
  if (host_dir == nullptr || stat(host_dir->empty() ? "." : host_dir->c_str(), &area) != 0) {
    facts.others_may_write_area = true;
    facts.area_owner = static_cast<std::uint32_t>(-1);
    return;
  }
  facts.area_owner = static_cast<std::uint32_t>(area.st_uid);
  facts.others_may_write_area = (area.st_mode & S_IWOTH) != 0;
}

}  // namespace

ListingLook LookAtListing(std::string_view dos_path) {
  ListingLook look;
  const ResolvedPath path = ResolvePath(dos_path);
  if (path.error != kNoError) {
    look.error = path.error;
    return look;
  }
  TakeArea(&path.host_dir, look.facts);
  if (!path.found) return look;
  look.facts.found = true;
  if (path.link == ResolvedPath::Link::kSystem) {
    look.facts.link_not_followed = true;
    return look;
  }
  // A link is followed here only as the lookup follows it.
  const std::optional<struct stat> entry = StatHostEntry(path.host_path);
  if (!entry) {
    if (errno == ELOOP) {
      look.facts.link_not_followed = true;
    } else {
      look.error = ErrorFromErrno(errno);
    }
    return look;
  }
  TakeEntry(*entry, look.facts);
  return look;
}

ListingLook LookAtOpenListing(Handle handle, std::string_view dos_path) {
  ListingLook look;
  const ResolvedParent parent = ResolveParent(dos_path);
  TakeArea(parent.error == kNoError ? &parent.host_dir : nullptr, look.facts);
  struct stat info {};
  if (fstat(handle, &info) != 0) {
    look.error = kInvalidHandle;
    look.facts.found = true;
    return look;
  }
  TakeEntry(info, look.facts);
  return look;
}

}  // namespace dos
