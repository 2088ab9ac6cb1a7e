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

std::size_t DirTable::UpperHash::operator()(std::string_view text) const {
  std::size_t hash = 14695981039346656037u;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    hash *= 1099511628211u;
  }
  return hash;
}

bool DirTable::SameLetters::operator()(std::string_view a, std::string_view b) const {
  return a.size() == b.size() && UpperAscii(a) == UpperAscii(b);
}

DirTable::DirTable(std::vector<std::string> host_names) {
  for (std::string& name : host_names) {
    const auto [node, added] = dos_by_host_.emplace(std::move(name), std::string());
    if (added) by_letters_.insert(node->first);
  }
}

void DirTable::ForgetNames() const {
  names_valid_ = false;
  host_by_dos_.clear();
}

void DirTable::AssignNames() const {
  if (names_valid_) return;
  std::vector<std::string> hosts;
  hosts.reserve(dos_by_host_.size());
  for (const auto& [host, dos] : dos_by_host_) hosts.push_back(host);
  std::vector<std::string> dos_names = AssignDosNames(hosts);
  host_by_dos_.clear();
  host_by_dos_.reserve(hosts.size());
  std::size_t i = 0;
  for (auto& [host, dos] : dos_by_host_) {
    dos = std::move(dos_names[i++]);
    host_by_dos_.emplace(dos, host);
  }
  names_valid_ = true;
}

std::shared_ptr<const std::vector<DirEntry>> DirTable::SharedEntries() const {
  if (entries_ == nullptr) {
    AssignNames();
    auto entries = std::make_shared<std::vector<DirEntry>>();
    entries->reserve(dos_by_host_.size());
    for (const auto& [host, dos] : dos_by_host_) entries->push_back({host, dos});
    entries_ = std::move(entries);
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
    return DirEntry{std::string(found->second), std::string(found->first)};
  }
  return std::nullopt;
}

std::vector<std::string> DirTable::FindHostNamesIgnoringCase(std::string_view name) const {
  std::vector<std::string> names;
  const auto [first, last] = by_letters_.equal_range(name);
  for (auto it = first; it != last; ++it) names.emplace_back(*it);
  std::sort(names.begin(), names.end());
  return names;
}

void DirTable::Add(const std::string& host_name) {
  if (dos_by_host_.count(host_name) != 0) return;
  entries_.reset();
  const std::string upper = UpperAscii(host_name);
  // A valid name of its own that no other entry has the letters of takes no alias's number
  // and no other entry's claim: every other DOS name stays as it is.
  const bool alone = names_valid_ && IsPlainShortName(upper) && by_letters_.count(upper) == 0;
  const auto node = dos_by_host_.emplace(host_name, alone ? upper : std::string()).first;
  by_letters_.insert(node->first);
  if (alone) {
    host_by_dos_.emplace(node->second, node->first);
  } else {
    ForgetNames();
  }
}

void DirTable::Remove(const std::string& host_name) {
  const auto node = dos_by_host_.find(host_name);
  if (node == dos_by_host_.end()) return;
  entries_.reset();
  const std::string upper = UpperAscii(host_name);
  const bool alone = names_valid_ && node->second == upper && IsPlainShortName(upper) &&
                     by_letters_.count(upper) == 1;
  if (alone) {
    host_by_dos_.erase(node->second);
  } else {
    ForgetNames();
  }
  const auto [first, last] = by_letters_.equal_range(host_name);
  for (auto it = first; it != last; ++it) {
    if (it->data() == node->first.data()) {
      by_letters_.erase(it);
      break;
    }
  }
  dos_by_host_.erase(node);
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
