/*
 * Keeps one marked directory and the last file noted as created, both for the whole process, and
 * answers questions about them. It refuses no copy itself: IsNoReplace and HoldsNameIgnoringCase
 * only tell. Marking another directory replaces the first mark.
 */
#include "dos/no_replace.h"

#include <sys/stat.h>

#include <optional>
#include <string>
#include <utility>

#include "dos/dir_identity.h"
#include "dos/dir_table.h"
#include "dos/dos_path.h"
#include "dos/host_cache.h"

namespace dos {
namespace {

std::optional<DirectoryKey> g_marked;
CreatedFile g_created;

}  // namespace

void MarkNoReplace(std::uint64_t device, std::uint64_t inode) {
  g_marked = DirectoryKey{device, inode};
  // Forgets the file noted under an earlier mark, so LastCreated cannot report it for this one.
  g_created = {};
}

void NoteCreated(std::string host_dir, std::string host_name, std::uint64_t device,
                 std::uint64_t inode) {
  g_created = {true, std::move(host_dir), std::move(host_name), device, inode};
}

bool StillInPlace(const CreatedFile& created) {
  struct stat info {};
  // lstat keeps a link put under the name from passing as the file. Device and inode are both
  // compared, since inode numbers repeat across file systems.
  return created.made && lstat(HostJoin(created.host_dir, created.host_name).c_str(), &info) == 0 &&
         S_ISREG(info.st_mode) && static_cast<std::uint64_t>(info.st_dev) == created.device &&
         static_cast<std::uint64_t>(info.st_ino) == created.inode;
}

CreatedFile LastCreated() {
  return g_created;
}

void UnmarkNoReplace() {
  // The created file's note stays, so LastCreated still answers after unmarking.
  g_marked.reset();
}

bool IsNoReplace(std::uint64_t device, std::uint64_t inode) {
  return g_marked && g_marked->device == device && g_marked->inode == inode;
}

bool HoldsNameIgnoringCase(std::string_view dos_dir, std::string_view name) {
  const ResolvedPath dir = ResolvePath(dos_dir);
  if (dir.error != kNoError || !dir.found) return false;
  const DirTableResult listed = ReadDirTable(dir.host_path);
  if (listed.table == nullptr) return false;
  return listed.table->HasHostName(name) || !listed.table->FindHostNamesIgnoringCase(name).empty();
}

}  // namespace dos
