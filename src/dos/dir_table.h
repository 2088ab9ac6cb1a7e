// The table of DOS names of one host directory.
//
// A table holds the names of every entry of a directory (without "." and ".."), in byte order
// of their host names, each with its DOS name. Where a table is kept between lookups, and how
// it is kept right, is told in host_cache.h. A table follows single changes (Add, Remove):
// since an alias is made from the entry's own host name, adding or removing an entry leaves
// every other DOS name as it was, and such a change costs O(log N); only when another entry's
// name really moves (a new entry takes the claim to a real name, or the number that another
// alias holds or had to pass over) are the names worked out afresh, at the next lookup.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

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

}  // namespace dos
