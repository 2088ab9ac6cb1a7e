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

struct Stamp {
  dev_t device;
  ino_t inode;
  struct timespec modified;
  struct timespec changed;
};

bool SameTime(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

bool Before(const struct timespec& a, const struct timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

struct CachedTable {
  Stamp stamp;
  struct timespec read_at;
  std::shared_ptr<const DirTable> table;
};

using Key = std::pair<dev_t, ino_t>;
std::list<Key> g_recent;  // most recently used first
std::map<Key, std::pair<CachedTable, std::list<Key>::iterator>> g_cache;

bool StillValid(const CachedTable& cached, const Stamp& now) {
  return SameTime(cached.stamp.modified, now.modified) &&
         SameTime(cached.stamp.changed, now.changed) &&
         Before(cached.stamp.modified, cached.read_at) &&
         Before(cached.stamp.changed, cached.read_at);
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

}  // namespace

DirTable::DirTable(std::vector<std::string> sorted_host_names) {
  std::vector<std::string> dos_names = AssignDosNames(sorted_host_names);
  entries_.reserve(sorted_host_names.size());
  for (std::size_t i = 0; i < sorted_host_names.size(); ++i) {
    entries_.push_back({std::move(sorted_host_names[i]), std::move(dos_names[i])});
  }
  by_host_name_.reserve(entries_.size());
  by_dos_name_.reserve(entries_.size());
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    by_host_name_.emplace(entries_[i].host_name, i);
    by_dos_name_.emplace(entries_[i].dos_name, i);
  }
}

std::optional<std::size_t> DirTable::Find(std::string_view name) const {
  if (auto found = by_host_name_.find(name); found != by_host_name_.end()) return found->second;
  return FindDosName(name);
}

std::optional<std::size_t> DirTable::FindDosName(std::string_view name) const {
  const std::string upper = UpperAscii(name);
  if (auto found = by_dos_name_.find(upper); found != by_dos_name_.end()) return found->second;
  return std::nullopt;
}

DirTableResult ReadDirTable(const std::string& host_dir) {
  struct stat info {};
  if (stat(host_dir.empty() ? "." : host_dir.c_str(), &info) != 0) {
    return {nullptr, ErrorFromErrno(errno == ENOENT ? ENOTDIR : errno)};
  }
  if (!S_ISDIR(info.st_mode)) return {nullptr, kPathNotFound};
  const Key key{info.st_dev, info.st_ino};
  const Stamp stamp{info.st_dev, info.st_ino, info.st_mtim, info.st_ctim};

  if (auto found = g_cache.find(key); found != g_cache.end()) {
    if (StillValid(found->second.first, stamp)) {
      g_recent.splice(g_recent.begin(), g_recent, found->second.second);
      return {found->second.first.table, kNoError};
    }
  }

  struct timespec read_at {};
  clock_gettime(CLOCK_REALTIME_COARSE, &read_at);
  std::vector<std::string> names;
  if (DirTableResult failed = ListDirectory(host_dir, names); failed.error != kNoError) {
    return failed;
  }
  std::sort(names.begin(), names.end());
  auto table = std::make_shared<const DirTable>(std::move(names));
  Remember(key, CachedTable{stamp, read_at, table});
  return {table, kNoError};
}

}  // namespace dos
