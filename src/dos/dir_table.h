// The table of DOS names of one host directory, kept between lookups.
//
// ReadDirTable gives the names of every entry of a directory (without "." and ".."), in byte
// order of their host names, each with its DOS name. A table is read once and kept; it is read
// again only when the directory has changed since (its inode, modification or change time
// differ), so a run over N subdirectories lists each directory once, not once per lookup. A
// table that was read within the same tick of the file-system clock as the directory's last
// change is not trusted again, since a second change in that tick would not show.
//
// The program's own changes to a directory (a file created, copied in, renamed or deleted by
// this process) are applied to its kept table instead of making it stale: StampDirectory (or
// the stamp that ReadDirTable gives with the table) before the change, NoteDirectoryChanged
// (host_cache.h) after it, by the service that made the change. Since an alias is made from the
// entry's own host name, adding or removing an entry leaves every other DOS name as it was, and
// such a change costs O(log N); only when another entry's name really moves (a new entry takes the
// claim to a real name, or the number that another alias holds or had to pass over) are the names
// worked out afresh, at the next lookup.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dos/dos_error.h"

namespace dos {

struct DirEntry {
  std::string host_name;
  std::string dos_name;
};

class DirTable {
 public:
  explicit DirTable(const std::vector<std::string>& host_names);
  // An empty table, for a directory that is being read: each name read goes in with Insert.
  struct BeingRead {};
  explicit DirTable(BeingRead /*unused*/) {}
  void Insert(std::string_view host_name);

  // Every entry that has a DOS name, in byte order of host names.
  std::vector<DirEntry> entries() const;

  // The first entry that has a DOS name and whose host name sorts after `after` (from the
  // first entry when null): a search steps through the table so, without a copy of it.
  std::optional<DirEntry> EntryAfter(const std::string* after) const;

  // Changes with every entry added or removed.
  std::uint64_t version() const { return version_; }

  // The entry that a name given in a path means: first the entry whose host name is exactly
  // that name, then the one whose DOS name equals it, letters without regard to case.
  std::optional<DirEntry> Find(std::string_view name) const;

  // The entry whose DOS name equals `name`, letters without regard to case.
  std::optional<DirEntry> FindDosName(std::string_view name) const;

  // The host names that equal `name` without regard to case, in byte order.
  std::vector<std::string> FindHostNamesIgnoringCase(std::string_view name) const;

  // The host names of the entries that found no DOS name (past 46,656 aliases of one stem),
  // which DOS searches do not show.
  std::vector<std::string> NamelessHostNames() const;

  // True when an entry has exactly this host name.
  bool HasHostName(std::string_view host_name) const { return nodes_.contains(host_name); }

  void Add(const std::string& host_name);
  void Remove(const std::string& host_name);

 private:
  // A DOS name in the table's own 12 characters: a directory of many entries keeps no string
  // of its own for each.
  class ShortName {
   public:
    ShortName& operator=(std::string_view name) {
      length_ = static_cast<std::uint8_t>(std::min(name.size(), chars_.size()));
      name.copy(chars_.data(), length_);
      return *this;
    }
    bool empty() const { return length_ == 0; }
    std::string_view view() const { return {chars_.data(), length_}; }
    operator std::string_view() const { return view(); }

   private:
    std::array<char, 12> chars_{};
    std::uint8_t length_ = 0;
  };
  // A host name in 16 bytes: a short one (most names in a large directory of uploads) inside
  // them, a longer one in a block of its own. It stays where it was made, so views of it hold
  // as long as its entry is in the table.
  class HostName {
   public:
    explicit HostName(std::string_view name);
    ~HostName();
    HostName(const HostName&) = delete;
    HostName& operator=(const HostName&) = delete;
    std::string_view view() const;
    operator std::string_view() const { return view(); }
    operator std::string() const { return std::string(view()); }

   private:
    static constexpr std::size_t kInside = 15;
    static constexpr std::uint8_t kOutside = 0xFF;
    // The name and its length in the last byte, or the block's address and the name's length
    // with kOutside in the last byte.
    std::array<char, 16> bytes_{};
  };
  struct Node {
    ShortName dos_name;  // empty when none is left for it, or while the names are not known
    bool real = false;   // the DOS name is the host name in upper case
  };
  struct HostOrder {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return a < b; }
  };
  using Nodes = std::map<HostName, Node, HostOrder>;
  using NodePtr = const Nodes::value_type*;

  // The entries by DOS name: open addressing over the entries themselves, so that an entry
  // costs a slot of one address in it (a node of its own in a standard hash map costs eight
  // times that).
  class DosNameIndex {
   public:
    void Clear();
    void Reserve(std::size_t count);
    std::size_t size() const { return count_; }
    NodePtr Find(std::string_view dos_name) const;
    // Only for an entry whose DOS name no other entry holds.
    void Insert(NodePtr node);
    void Erase(std::string_view dos_name);

   private:
    std::size_t HomeOf(std::string_view dos_name) const;
    std::size_t Next(std::size_t slot) const { return slot + 1 == slots_.size() ? 0 : slot + 1; }
    std::size_t SlotOf(std::string_view dos_name) const;
    void Grow(std::size_t wanted);
    std::vector<NodePtr> slots_;  // at most three quarters of them taken
    std::size_t count_ = 0;
  };

  struct UpperHash {
    std::size_t operator()(std::string_view text) const;
  };
  struct SameLetters {
    bool operator()(std::string_view a, std::string_view b) const;
  };

  void AssignNames() const;
  void ForgetNames() const;
  // Each gives the names that follow from one change, or false when another entry's DOS name
  // moves with it and the names are to be worked out afresh.
  bool NameNewEntry(Nodes::iterator node);
  bool PlaceAlias(Nodes::iterator node);
  bool RemovalMovesOthers(const Nodes::value_type& node) const;
  bool MayHaveProbedPast(const std::string& family, unsigned number,
                         std::optional<std::string_view> after) const;
  void Unname(const Nodes::value_type& node);

  // host name -> DOS name; the DOS names hold only while names_valid_. The indexes below
  // refer to the entries and strings held here.
  mutable Nodes nodes_;
  mutable DosNameIndex host_by_dos_;
  // The aliased entries of each family that hold a number after their own first one, or none:
  // the only ones whose names a freed number can change.
  mutable std::unordered_map<std::string, std::vector<std::string_view>> displaced_;
  using Letters = std::unordered_multiset<std::string_view, UpperHash, SameLetters>;
  const Letters& ByLetters() const;
  mutable std::optional<Letters> by_letters_;  // the host names by their letters in any case
  mutable bool names_valid_ = false;
  std::uint64_t version_ = 0;
};

// What a directory looked like at one moment, for NoteDirectoryChanged (host_cache.h).
struct DirStamp {
  bool valid = false;
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified {};
  struct timespec changed {};
};

struct DirTableResult {
  std::shared_ptr<const DirTable> table;  // null on failure
  ErrorCode error = kNoError;
  DirStamp stamp;  // the directory as the table was looked up, to hand to NoteDirectoryChanged
};

// The table of the host directory `host_dir` (a host path, absolute or relative to the
// current directory).
DirTableResult ReadDirTable(const std::string& host_dir);

// The same for the directory open at `dir_fd`, which has not been read from yet: a table
// that must be read is read through it.
DirTableResult ReadOpenDirTable(int dir_fd);

// The same for `host_dir` that was found to be the directory `device`/`inode` (opened, and
// held open since): the owned directory's table is given without looking at it again.
DirTableResult ReadDirTable(const std::string& host_dir, dev_t device, ino_t inode);

DirStamp StampDirectory(const std::string& host_dir);

// This process has added and removed these entries in `host_dir`, which looked like `before`
// right before. A kept table that was right at `before` is brought up to date. Called through
// NoteDirectoryChanged (host_cache.h), which keeps the other caches right too.
void FollowOwnChange(const std::string& host_dir, const DirStamp& before,
                     const std::vector<std::string>& added,
                     const std::vector<std::string>& removed);

// The directory `device`/`inode` is this run's own until DisownDirectory: nothing but this
// process changes it, save the programs the run starts. A table of it read while it is owned
// is trusted whatever its stamp says, and is kept up to date by the program's own changes
// without looking at the directory again; DistrustOwnedDirectory, called once a started
// program has ended or once the directory was changed past NoteDirectoryChanged, has it read afresh
// at the next lookup.
void OwnDirectory(dev_t device, ino_t inode);
// The owned directory `device`/`inode` holds these entries, as a whole listing of it through
// its open descriptor has just found them.
void NoteOwnedDirectoryListed(dev_t device, ino_t inode, const std::vector<std::string>& names);
void DisownDirectory();
void DistrustOwnedDirectory();
// Whether the directory `device`/`inode` is the run's own now.
bool IsOwnedDirectory(dev_t device, ino_t inode);

// For a job's worker (job_process.h), which never changes the area: the kept table of the
// directory `device`/`inode` is taken as it is, whatever its stamp says, as the run saw it when
// the worker started. The run changes the area meanwhile by its steps into it, each of which
// adds only a name that no other subdirectory of the run can have; without this each worker
// would read the whole area again, and a run over N subdirectories would cost O(N^2).
void KeepTableAsSeen(dev_t device, ino_t inode);

}  // namespace dos
