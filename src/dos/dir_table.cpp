#include "dos/dir_table.h"

#include <dirent.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <map>
#include <utility>

#include "dos/dos_names.h"

namespace dos {
namespace {

// Tables of recently used directories; the least recently used one goes first. A run keeps
// only a few directories in use at once (source, area, work and one subdirectory).
constexpr std::size_t kCachedTables = 64;

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

bool SameStamp(const DirStamp& a, const DirStamp& b) {
  return a.valid && b.valid && a.device == b.device && a.inode == b.inode &&
         SameTime(a.modified, b.modified) && SameTime(a.changed, b.changed);
}

struct CachedTable {
  DirStamp stamp;
  bool trusted = false;  // read after the tick of the directory's last change
  std::shared_ptr<DirTable> table;
};

using Key = std::pair<dev_t, ino_t>;
std::list<Key> g_recent;  // most recently used first
std::map<Key, std::pair<CachedTable, std::list<Key>::iterator>> g_cache;

DirStamp StampOf(const struct stat& info) {
  return {true, info.st_dev, info.st_ino, info.st_mtim, info.st_ctim};
}

DirTableResult ListDirectory(const std::string& host_dir, std::vector<std::string>& names) {
  DIR* dir = opendir(host_dir.empty() ? "." : host_dir.c_str());
  if (dir == nullptr) return {nullptr, ErrorFromErrno(errno == ENOENT ? ENOTDIR : errno)};
  errno = 0;
  while (const struct dirent* entry = readdir(dir)) {
    if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
      names.emplace_back(entry->d_name);
    }
  }
  const int read_errno = errno;
  closedir(dir);
  if (read_errno != 0) return {nullptr, ErrorFromErrno(read_errno, Access::kRead)};
  return {};
}

void Remember(const Key& key, CachedTable cached) {
  if (auto found = g_cache.find(key); found != g_cache.end()) {
    g_recent.erase(found->second.second);
    g_cache.erase(found);
  }
  if (g_cache.size() >= kCachedTables) {
    g_cache.erase(g_recent.back());
    g_recent.pop_back();
  }
  g_recent.push_front(key);
  g_cache.emplace(key, std::make_pair(std::move(cached), g_recent.begin()));
}

bool IsPlainShortName(const std::string& upper) {
  return IsValidShortName(upper) && upper.find('~') == std::string::npos;
}

}  // namespace

DirTable::DirTable(std::vector<std::string> host_names) {
  std::sort(host_names.begin(), host_names.end());
  for (std::string& name : host_names) {
    hosts_by_upper_[UpperAscii(name)].push_back(name);
    dos_by_host_.emplace(std::move(name), std::string());
  }
}

void DirTable::AssignNames() const {
  if (names_valid_) return;
  std::vector<std::string> hosts;
  hosts.reserve(dos_by_host_.size());
  for (const auto& [host, dos] : dos_by_host_) hosts.push_back(host);
  const std::vector<std::string> dos_names = AssignDosNames(hosts);
  host_by_dos_.clear();
  host_by_dos_.reserve(hosts.size());
  std::size_t i = 0;
  for (auto& [host, dos] : dos_by_host_) {
    dos = dos_names[i++];
    host_by_dos_.emplace(dos, host);
  }
  names_valid_ = true;
}

const std::vector<DirEntry>& DirTable::entries() const {
  if (!entries_valid_) {
    AssignNames();
    entries_.clear();
    entries_.reserve(dos_by_host_.size());
    for (const auto& [host, dos] : dos_by_host_) entries_.push_back({host, dos});
    entries_valid_ = true;
  }
  return entries_;
}

std::optional<DirEntry> DirTable::Find(std::string_view name) const {
  if (auto found = dos_by_host_.find(name); found != dos_by_host_.end()) {
    AssignNames();
    return DirEntry{found->first, found->second};
  }
  return FindDosName(name);
}

std::optional<DirEntry> DirTable::FindDosName(std::string_view name) const {
  AssignNames();
  const std::string upper = UpperAscii(name);
  if (auto found = host_by_dos_.find(upper); found != host_by_dos_.end()) {
    return DirEntry{found->second, found->first};
  }
  return std::nullopt;
}

std::vector<std::string> DirTable::FindHostNamesIgnoringCase(std::string_view name) const {
  const auto found = hosts_by_upper_.find(UpperAscii(name));
  if (found == hosts_by_upper_.end()) return {};
  return found->second;
}

void DirTable::Add(const std::string& host_name) {
  if (dos_by_host_.count(host_name) != 0) return;
  entries_valid_ = false;
  const std::string upper = UpperAscii(host_name);
  const bool alone = names_valid_ && IsPlainShortName(upper) && host_by_dos_.count(upper) == 0;
  dos_by_host_.emplace(host_name, alone ? upper : std::string());
  std::vector<std::string>& same = hosts_by_upper_[upper];
  same.insert(std::lower_bound(same.begin(), same.end(), host_name), host_name);
  if (alone) {
    host_by_dos_.emplace(upper, host_name);
  } else {
    names_valid_ = false;
  }
}

void DirTable::Remove(const std::string& host_name) {
  const auto found = dos_by_host_.find(host_name);
  if (found == dos_by_host_.end()) return;
  entries_valid_ = false;
  const std::string upper = UpperAscii(host_name);
  std::vector<std::string>& same = hosts_by_upper_[upper];
  const bool alone =
      names_valid_ && found->second == upper && IsPlainShortName(upper) && same.size() == 1;
  if (alone) {
    host_by_dos_.erase(upper);
  } else {
    names_valid_ = false;
  }
  dos_by_host_.erase(found);
  same.erase(std::find(same.begin(), same.end(), host_name));
  if (same.empty()) hosts_by_upper_.erase(upper);
}

DirTableResult ReadDirTable(const std::string& host_dir) {
  struct stat info {};
  if (stat(host_dir.empty() ? "." : host_dir.c_str(), &info) != 0) {
    return {nullptr, ErrorFromErrno(errno == ENOENT ? ENOTDIR : errno)};
  }
  if (!S_ISDIR(info.st_mode)) return {nullptr, kPathNotFound};
  const Key key{info.st_dev, info.st_ino};
  const DirStamp stamp = StampOf(info);

  if (auto found = g_cache.find(key); found != g_cache.end()) {
    const CachedTable& cached = found->second.first;
    if (cached.trusted && SameStamp(cached.stamp, stamp)) {
      g_recent.splice(g_recent.begin(), g_recent, found->second.second);
      return {cached.table, kNoError};
    }
  }

  struct timespec read_at {};
  clock_gettime(CLOCK_REALTIME_COARSE, &read_at);
  std::vector<std::string> names;
  if (DirTableResult failed = ListDirectory(host_dir, names); failed.error != kNoError) {
    return failed;
  }
  auto table = std::make_shared<DirTable>(std::move(names));
  const bool trusted = Before(stamp.modified, read_at) && Before(stamp.changed, read_at);
  Remember(key, CachedTable{stamp, trusted, table});
  return {table, kNoError};
}

DirStamp StampDirectory(const std::string& host_dir) {
  struct stat info {};
  if (stat(host_dir.empty() ? "." : host_dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return {};
  }
  return StampOf(info);
}

void NoteOwnChange(const std::string& host_dir, const DirStamp& before,
                   const std::vector<std::string>& added, const std::vector<std::string>& removed) {
  if (!before.valid) return;
  const auto found = g_cache.find(Key{before.device, before.inode});
  if (found == g_cache.end()) return;
  CachedTable& cached = found->second.first;
  const DirStamp after = StampDirectory(host_dir);
  if (!cached.trusted || !SameStamp(cached.stamp, before) || !after.valid ||
      after.device != before.device || after.inode != before.inode) {
    cached.trusted = false;
    return;
  }
  for (const std::string& name : removed) cached.table->Remove(name);
  for (const std::string& name : added) cached.table->Add(name);
  cached.stamp = after;
}

}  // namespace dos
