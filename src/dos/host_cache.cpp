#include "dos/host_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <list>
#include <map>
#include <optional>
#include <utility>

#include "dos/command_scope.h"
#include "dos/dir_entries.h"
#include "dos/unique_fd.h"

namespace dos {
namespace {

// Tables of recently used directories; the least recently used one goes first. A run keeps
// only a few directories in use at once (source, area, work and one subdirectory).
constexpr std::size_t kCachedTables = 64;

// The one comparison of stamps: the same directory, changed at the same moments.
bool SameStamp(const DirStamp& a, const DirStamp& b) {
  const auto same = [](const struct timespec& x, const struct timespec& y) {
    return x.tv_sec == y.tv_sec && x.tv_nsec == y.tv_nsec;
  };
  return a.valid && b.valid && a.device == b.device && a.inode == b.inode &&
         same(a.modified, b.modified) && same(a.changed, b.changed);
}

// Whether the directory's last change, as the stamp shows it, came before `moment`: then no
// change in the clock tick of `moment` can hide behind the stamp.
bool SettledBefore(const DirStamp& stamp, const struct timespec& moment) {
  const auto before = [](const struct timespec& a, const struct timespec& b) {
    return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
  };
  return before(stamp.modified, moment) && before(stamp.changed, moment);
}

struct CachedTable {
  DirStamp stamp;
  bool trusted = false;  // read after the tick of the directory's last change, or owned
  std::shared_ptr<DirTable> table;
};

using Key = std::pair<dev_t, ino_t>;
std::list<Key> g_recent;  // most recently used first
std::map<Key, std::pair<CachedTable, std::list<Key>::iterator>> g_cache;
std::optional<Key> g_owned;         // the directory only this run changes, while it holds it
std::optional<Key> g_kept_as_seen;  // a job's area, taken as the run saw it

DirStamp StampOf(const struct stat& info) {
  return {true, info.st_dev, info.st_ino, info.st_mtim, info.st_ctim};
}

DirTableResult ListDirectory(const std::string& host_dir, DirTable& table) {
  const UniqueFd dir(open(host_dir.empty() ? "." : host_dir.c_str(),
                          O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
  if (!dir) return {nullptr, ErrorFromErrno(errno, Access::kDirectory), {}};
  const int read_errno = ForEachName(dir.get(), [&](const char* name) {
    table.Insert(name);
    return true;
  });
  if (read_errno != 0) return {nullptr, ErrorFromErrno(read_errno, Access::kRead), {}};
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

using CacheEntry = decltype(g_cache)::iterator;

// A kept table given out: it becomes the most recently used.
DirTableResult GiveKept(CacheEntry found, const DirStamp& stamp) {
  g_recent.splice(g_recent.begin(), g_recent, found->second.second);
  return {found->second.first.table, kNoError, stamp};
}

// The table of the directory that `info` describes, kept or listed through `dir_fd` (a
// descriptor of it read from its start), else by `host_dir`.
DirTableResult TableOf(const struct stat& info, const std::string& host_dir, int dir_fd) {
  if (!S_ISDIR(info.st_mode)) return {nullptr, kPathNotFound, {}};
  const Key key{info.st_dev, info.st_ino};
  const DirStamp stamp = StampOf(info);

  if (auto found = g_cache.find(key); found != g_cache.end()) {
    const CachedTable& cached = found->second.first;
    // The owned directory changes only by this process's own changes, which its table has
    // followed: its stamp need not agree.
    if (cached.trusted &&
        (g_owned == key || g_kept_as_seen == key || SameStamp(cached.stamp, stamp))) {
      return GiveKept(found, stamp);
    }
  }

  struct timespec read_at {};
  clock_gettime(CLOCK_REALTIME_COARSE, &read_at);
  // The names go straight into the table: a large directory is never held twice meanwhile.
  auto table = std::make_shared<DirTable>(DirTable::BeingRead{});
  if (dir_fd >= 0) {
    const int read_errno = ForEachName(dir_fd, [&](const char* name) {
      table->Insert(name);
      return true;
    });
    if (read_errno != 0) return {nullptr, ErrorFromErrno(read_errno, Access::kRead), {}};
  } else if (DirTableResult failed = ListDirectory(host_dir, *table); failed.error != kNoError) {
    return failed;
  }
  const bool trusted = g_owned == key || SettledBefore(stamp, read_at);
  Remember(key, CachedTable{stamp, trusted, table});
  return {table, kNoError, stamp};
}

}  // namespace

DirTableResult ReadDirTable(const std::string& host_dir) {
  struct stat info {};
  if (stat(host_dir.empty() ? "." : host_dir.c_str(), &info) != 0) {
    return {nullptr, ErrorFromErrno(errno, Access::kDirectory), {}};
  }
  return TableOf(info, host_dir, -1);
}

DirTableResult ReadOpenDirTable(int dir_fd) {
  struct stat info {};
  if (fstat(dir_fd, &info) != 0) return {nullptr, ErrorFromErrno(errno), {}};
  return TableOf(info, std::string(), dir_fd);
}

DirTableResult ReadDirTable(const std::string& host_dir, dev_t device, ino_t inode) {
  const Key key{device, inode};
  if (g_owned == key) {
    if (auto found = g_cache.find(key); found != g_cache.end() && found->second.first.trusted) {
      return GiveKept(found, DirStamp{true, device, inode, {}, {}});
    }
  }
  return ReadDirTable(host_dir);
}

DirStamp StampDirectory(const std::string& host_dir) {
  struct stat info {};
  if (stat(host_dir.empty() ? "." : host_dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    return {};
  }
  return StampOf(info);
}

void OwnDirectory(dev_t device, ino_t inode) {
  g_owned = Key{device, inode};
}

void DisownDirectory() {
  DistrustOwnedDirectory();
  g_owned.reset();
}

bool IsOwnedDirectory(dev_t device, ino_t inode) {
  return g_owned == Key{device, inode};
}

void NoteOwnedDirectoryListed(dev_t device, ino_t inode, const std::vector<std::string>& names) {
  const Key key{device, inode};
  if (g_owned != key) return;
  Remember(key, CachedTable{DirStamp{true, device, inode, {}, {}}, true,
                            std::make_shared<DirTable>(names)});
}

void KeepTableAsSeen(dev_t device, ino_t inode) {
  g_kept_as_seen = Key{device, inode};
}

void DistrustOwnedDirectory() {
  if (!g_owned) return;
  if (const auto found = g_cache.find(*g_owned); found != g_cache.end()) {
    found->second.first.trusted = false;
  }
}

namespace {

// This process has added and removed these entries in `host_dir`, which looked like `before`
// right before. A kept table that was right at `before` is brought up to date.
void FollowOwnChange(const std::string& host_dir, const DirStamp& before,
                     const std::vector<std::string>& added,
                     const std::vector<std::string>& removed) {
  if (!before.valid) return;
  const auto found = g_cache.find(Key{before.device, before.inode});
  if (found == g_cache.end()) return;
  CachedTable& cached = found->second.first;
  if (g_owned == found->first) {
    // Only this process changes it: the change is all there is to follow.
    if (!cached.trusted) return;
    for (const std::string& name : removed) cached.table->Remove(name);
    for (const std::string& name : added) cached.table->Add(name);
    return;
  }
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

// The resolved directories: a run forms its paths from a few directory strings, so a handful
// of places is enough, the most recently used first.
constexpr std::size_t kResolvedDirs = 16;
std::vector<ResolvedDir> g_resolved;

// Confirmations are reused only within the current round, which a command opens (CommandScope),
// or the steps over one subdirectory (SubdirectoryScope), and which ends with the outermost of
// them or with a program started.
std::uint64_t g_round = 1;
bool g_in_command = false;
int g_scopes = 0;  // the scopes open, one within the other

void OpenRound() {
  if (g_scopes++ != 0) return;  // within an outer scope: its round goes on
  ++g_round;
  g_in_command = true;
}

void CloseRound() {
  if (--g_scopes != 0) return;
  g_in_command = false;
  ++g_round;
}

// Forgets every kept directory found through `host_dir`.
void ForgetResolvedBelow(const std::string& host_dir) {
  if (host_dir.empty() || host_dir.front() != '/') {
    g_resolved.clear();  // a change through a relative path: where it is, is not known here
    return;
  }
  const std::string_view dir = host_dir.size() > 1 && host_dir.back() == '/'
                                   ? std::string_view(host_dir).substr(0, host_dir.size() - 1)
                                   : std::string_view(host_dir);
  g_resolved.erase(std::remove_if(g_resolved.begin(), g_resolved.end(),
                                  [&](const ResolvedDir& kept) {
                                    const std::string_view path = kept.host_dir;
                                    return dir == "/" || (path.size() > dir.size() &&
                                                          path.substr(0, dir.size()) == dir &&
                                                          path[dir.size()] == '/');
                                  }),
                   g_resolved.end());
}

}  // namespace

bool AnyResolved() {
  return !g_resolved.empty();
}

ResolvedDir* FindResolved(std::string_view dos_dir) {
  for (std::size_t i = 0; i < g_resolved.size(); ++i) {
    if (g_resolved[i].dos_dir != dos_dir) continue;
    if (i != 0)
      std::rotate(g_resolved.begin(), g_resolved.begin() + static_cast<std::ptrdiff_t>(i),
                  g_resolved.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return &g_resolved.front();
  }
  return nullptr;
}

void DropResolved(std::string_view dos_dir) {
  g_resolved.erase(std::remove_if(g_resolved.begin(), g_resolved.end(),
                                  [&](const ResolvedDir& dir) { return dir.dos_dir == dos_dir; }),
                   g_resolved.end());
}

void KeepResolved(std::string dos_dir, std::string host_dir, DirStamp parent) {
  DropResolved(dos_dir);
  if (g_resolved.size() == kResolvedDirs) g_resolved.pop_back();
  g_resolved.insert(g_resolved.begin(),
                    ResolvedDir{std::move(dos_dir), std::move(host_dir), parent});
}

void ForgetResolvedDirs() {
  g_resolved.clear();
}

DirStamp StampSettledBefore(const std::string& host_dir, const struct timespec& moment) {
  const DirStamp stamp = StampDirectory(host_dir);
  return SettledBefore(stamp, moment) ? stamp : DirStamp{};
}

bool StillAsStamped(const std::string& host_dir, const DirStamp& stamp) {
  return SameStamp(StampDirectory(host_dir), stamp);
}

bool ConfirmedInCommand(const ResolvedDir& dir) {
  return g_in_command && dir.confirmed == g_round;
}

void NoteConfirmed(ResolvedDir& dir) {
  if (g_in_command) dir.confirmed = g_round;
}

bool HolderSeenInCommand(const ResolvedDir& dir) {
  return g_in_command && dir.holder_seen == g_round;
}

void NoteHolderSeen(ResolvedDir& dir) {
  if (g_in_command) dir.holder_seen = g_round;
}

DirectoryChange::DirectoryChange(std::string host_dir)
    : host_dir_(std::move(host_dir)), before_(StampDirectory(host_dir_)) {}

DirectoryChange::DirectoryChange(std::string host_dir, const DirStamp& before)
    : host_dir_(std::move(host_dir)), before_(before) {}

DirectoryChange::~DirectoryChange() {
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

namespace {

// What each open handle of OpenFile and CreateFile was opened on, by descriptor.
std::vector<HandleIdentity> g_identities;

}  // namespace

void NoteHandleOpened(int fd, const HandleIdentity& identity) {
  const auto at = static_cast<std::size_t>(fd);
  if (at >= g_identities.size()) g_identities.resize(at + 1);
  g_identities[at] = identity;
}

void NoteHandleClosed(int fd) {
  if (fd >= 0 && static_cast<std::size_t>(fd) < g_identities.size()) {
    g_identities[static_cast<std::size_t>(fd)] = {};
  }
}

HandleIdentity KeptHandleIdentity(int fd) {
  if (fd < 0 || static_cast<std::size_t>(fd) >= g_identities.size()) return {};
  return g_identities[static_cast<std::size_t>(fd)];
}

void NoteProgramRan() {
  DistrustOwnedDirectory();
  ++g_round;
}

CommandScope::CommandScope() {
  OpenRound();
}

CommandScope::~CommandScope() {
  CloseRound();
}

SubdirectoryScope::SubdirectoryScope() {
  OpenRound();
}

SubdirectoryScope::~SubdirectoryScope() {
  CloseRound();
}

}  // namespace dos
