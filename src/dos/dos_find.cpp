#include "dos/dos_find.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "dos/dir_table.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "dos/host_cache.h"
#include "dos/host_entry.h"
#include "dos/unique_fd.h"

namespace dos {

struct SearchState {
  UniqueFd dir;
  // The directory's table as it was at the first step, stepped through by host name; the
  // program's own changes to it meanwhile are followed, as DOS follows them.
  std::shared_ptr<const DirTable> table;
  std::optional<std::string> last_host;  // the host name of the last entry stepped over
  std::uint8_t mask = 0;
  bool dot_entries = false;  // "." and ".." still to come
  std::string pattern;
  std::size_t next_dot = 0;
  bool pinned = false;  // the directory is the pinned subdirectory
  std::string host_dir;
};

namespace {

bool Admits(std::uint8_t mask, std::uint8_t attributes) {
  constexpr std::uint8_t kSpecial = attribute::kHidden | attribute::kSystem | attribute::kDirectory;
  if (attributes & attribute::kVolumeLabel) return (mask & attribute::kVolumeLabel) != 0;
  return (attributes & kSpecial & ~mask) == 0;
}

// Fills in what the program reads of an entry: its kind, the hidden and system bits and the
// size of a plain file. `info` describes the entry, or what it points to for a link followed.
void Classify(const struct stat& info, bool system, const std::string& host_name,
              FoundEntry& found) {
  found.size = 0;
  found.host_size = 0;
  found.key = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
  // A link not followed, and anything neither a directory nor a plain file, is a system entry.
  if (!system && S_ISDIR(info.st_mode)) {
    found.attributes = attribute::kDirectory;
  } else if (!system && S_ISREG(info.st_mode)) {
    found.attributes = attribute::kArchive;
    found.size = info.st_size > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<std::uint32_t>(info.st_size);
    found.host_size = static_cast<std::uint64_t>(info.st_size);
  } else {
    found.attributes = attribute::kSystem;
  }
  if (host_name.size() > 1 && host_name[0] == '.' && host_name != "..") {
    found.attributes |= attribute::kHidden;
  }
}

// Fills in the attributes of the host entry `host_name` at `path` (relative to `dir_fd`),
// which `info` describes as it is, not following a link. A link that is not followed, or
// leads nowhere, is a system entry.
void DescribeAs(int dir_fd, const std::string& path, const std::string& host_name, struct stat info,
                FoundEntry& found) {
  bool system = false;
  if (S_ISLNK(info.st_mode)) {
    struct stat target {};
    if (ExamineLink(dir_fd, path.c_str(), info, target) == LinkUse::kFollowed) {
      info = target;
    } else {
      system = true;
    }
  } else if (IsForeignHardLink(dir_fd, path, info)) {
    system = true;
  }
  Classify(info, system, host_name, found);
}

// A plain file of the pinned subdirectory as the survey before the commands has just seen it,
// which need not be looked at again: a copy opens it and reads only what is still that file
// (dos_path.h). False for any other entry.
bool DescribeAsSurveyed(const SearchState& state, const std::string& host_name, FoundEntry& found) {
  if (!state.pinned) return false;
  const std::optional<SurveyedFile> seen = SurveyedFileAt(HostJoin(state.host_dir, host_name));
  if (!seen) return false;
  found.key = {seen->device, seen->inode};
  found.attributes = attribute::kArchive;
  found.size = seen->size > 0xFFFFFFFF ? 0xFFFFFFFF : static_cast<std::uint32_t>(seen->size);
  found.host_size = seen->size;
  return true;
}

// The same for an entry not yet looked at; false when it is gone.
bool Describe(int dir_fd, const std::string& path, const std::string& host_name,
              FoundEntry& found) {
  struct stat info {};
  if (fstatat(dir_fd, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return false;
  DescribeAs(dir_fd, path, host_name, info, found);
  return true;
}

bool Describe(int dir_fd, const std::string& host_name, FoundEntry& found) {
  return Describe(dir_fd, host_name, host_name, found);
}

bool IsAllWildcards(std::string_view pattern) {
  return pattern.find_first_not_of("*?.") == std::string_view::npos;
}

bool IsRoot(int dir_fd) {
  static struct stat root {};
  static const bool root_known = stat("/", &root) == 0;
  struct stat here {};
  return root_known && fstat(dir_fd, &here) == 0 && SameEntry(here, root);
}

ErrorCode Step(SearchState& state, FoundEntry& found) {
  while (state.dot_entries && state.next_dot < 2) {
    const char* name = state.next_dot++ == 0 ? "." : "..";
    if (Describe(state.dir.get(), name, found) && Admits(state.mask, found.attributes)) {
      found.name = found.host_name = name;
      return kNoError;
    }
  }
  while (const std::optional<DirEntry> next =
             state.table->EntryAfter(state.last_host ? &*state.last_host : nullptr)) {
    const DirEntry& entry = *next;
    state.last_host = entry.host_name;
    if (!MatchesWildcard(state.pattern, entry.dos_name)) continue;
    if (!DescribeAsSurveyed(state, entry.host_name, found) &&
        !Describe(state.dir.get(), entry.host_name, found)) {
      continue;
    }
    if (!Admits(state.mask, found.attributes)) continue;
    found.name = entry.dos_name;
    found.host_name = entry.host_name;
    return kNoError;
  }
  return kNoMoreFiles;
}

// A name without wildcards: the one entry that the path lookup finds, under its DOS name.
// `absent` is a host path just found not to exist, or "".
ErrorCode FindSingle(const ResolvedParent& parent, std::uint8_t mask, FoundEntry& found,
                     const std::string& absent) {
  const std::string& name = parent.last;
  const auto path_of = [&](const std::string& host_name) {
    return HostJoin(parent.host_dir, host_name);
  };
  if (name == "." || name == "..") {
    const UniqueFd dir(open(path_of(".").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) return ErrorFromErrno(errno, Access::kDirectory);
    if (IsRoot(dir.get()) || !Describe(dir.get(), name, found)) return kFileNotFound;
    found.name = found.host_name = name;
    return Admits(mask, found.attributes) ? kNoError : kFileNotFound;
  }
  // A host name that is already a valid upper-case 8.3 name has the best claim to it, so its
  // DOS name is known without listing the directory.
  struct stat exact {};
  if (IsValidShortName(name) && (absent.empty() || path_of(name) != absent) && [&] {
        const std::string path = path_of(name);
        const AtPath at = AtHostPath(path);
        return fstatat(at.dir, at.path, &exact, AT_SYMLINK_NOFOLLOW) == 0;
      }()) {
    DescribeAs(AT_FDCWD, path_of(name), name, exact, found);
    if (!Admits(mask, found.attributes)) return kFileNotFound;
    found.name = found.host_name = name;
    return kNoError;
  }
  const DirTableResult listed = ReadDirTable(parent.host_dir);
  if (listed.table == nullptr) return listed.error;
  const std::optional<DirEntry> entry = listed.table->Find(name);
  if (!entry) return kFileNotFound;
  if (!Describe(AT_FDCWD, path_of(entry->host_name), entry->host_name, found) ||
      !Admits(mask, found.attributes)) {
    return kFileNotFound;
  }
  found.name = entry->dos_name;
  found.host_name = entry->host_name;
  return kNoError;
}

// A path without wildcards whose names are all exact host names, without a link on the way,
// and whose last name is a valid 8.3 name (its own DOS name): the host answers at once.
// Nothing when the path needs the full lookup.
std::optional<ErrorCode> FindExact(std::string_view dos_path, std::uint8_t mask, FoundEntry& found,
                                   std::string& absent) {
  ExactOpen exact = OpenExactPath(dos_path, O_PATH | O_CLOEXEC, IsValidShortName);
  if (!exact.fd) {
    if (exact.error == ENOENT) absent = std::move(exact.tried);
    return std::nullopt;
  }
  struct stat info {};
  if (fstat(exact.fd.get(), &info) != 0) return std::nullopt;
  found.host_name = exact.last;
  Classify(info, IsForeignHardLink(AT_FDCWD, exact.tried, info), found.host_name, found);
  if (S_ISDIR(info.st_mode)) KeepOpenedDirectory(dos_path);
  if (!Admits(mask, found.attributes)) return kFileNotFound;
  found.name = found.host_name;
  return kNoError;
}

}  // namespace

ErrorCode FindFirst(std::string_view dos_pattern, std::uint8_t mask, Search& search,
                    FoundEntry& found, DotEntries dots) {
  search.state.reset();
  std::string absent;  // the exact host path, when it was just found not to exist
  if (!HasWildcards(dos_pattern)) {
    if (const std::optional<ErrorCode> exact = FindExact(dos_pattern, mask, found, absent)) {
      return *exact;
    }
  }
  const ResolvedParent parent = ResolveParent(dos_pattern);
  if (parent.error != kNoError) return parent.error;
  if (!parent.has_last) return kPathNotFound;

  if (!HasWildcards(parent.last)) return FindSingle(parent, mask, found, absent);

  const bool dot_entries = dots == DotEntries::kShown && (mask & attribute::kDirectory) != 0 &&
                           IsAllWildcards(parent.last);

  auto state = std::make_shared<SearchState>();
  const std::string dir_path = parent.host_dir.empty() ? "." : parent.host_dir;
  const AtPath at = AtHostPath(dir_path);
  state->dir.reset(openat(at.dir, at.path, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!state->dir) return ErrorFromErrno(errno, Access::kDirectory);

  const DirTableResult listed = ReadOpenDirTable(state->dir.get());
  if (listed.table == nullptr) return listed.error;
  state->table = listed.table;
  state->mask = mask;
  state->pattern = parent.last;
  state->host_dir = dir_path;
  state->pinned = InPinnedDirectory(HostJoin(dir_path, parent.last));
  // "." and ".." are directories: a search for anything else never reports them.
  state->dot_entries = dot_entries && !IsRoot(state->dir.get());
  const ErrorCode error = Step(*state, found);
  if (error != kNoError) return error == kNoMoreFiles ? kFileNotFound : error;
  search.state = std::move(state);
  return kNoError;
}

ErrorCode FindNext(Search& search, FoundEntry& found) {
  if (search.state == nullptr) return kNoMoreFiles;
  return Step(*search.state, found);
}

std::optional<std::vector<std::string>> NamelessHostNames(const Search& search) {
  if (search.state == nullptr || search.state->table == nullptr) return std::nullopt;
  return search.state->table->NamelessHostNames();
}

}  // namespace dos
