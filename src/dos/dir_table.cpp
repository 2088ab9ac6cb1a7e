#include "dos/dir_table.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "dos/dos_names.h"

namespace dos {
namespace {

// How far `to` lies after `from` in the cyclic order of alias numbers.
unsigned Distance(unsigned from, unsigned to) {
  return (to + kAliasNumbers - from) % kAliasNumbers;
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

DirTable::HostName::HostName(std::string_view name) {
  if (name.size() <= kInside) {
    name.copy(bytes_.data(), name.size());
    bytes_.back() = static_cast<char>(name.size());
    return;
  }
  char* const block = new char[name.size()];
  name.copy(block, name.size());
  const auto size = static_cast<std::uint32_t>(name.size());
  std::memcpy(bytes_.data(), &block, sizeof block);
  std::memcpy(bytes_.data() + sizeof block, &size, sizeof size);
  bytes_.back() = static_cast<char>(kOutside);
}

DirTable::HostName::~HostName() {
  if (static_cast<std::uint8_t>(bytes_.back()) != kOutside) return;
  char* block = nullptr;
  std::memcpy(&block, bytes_.data(), sizeof block);
  delete[] block;
}

std::string_view DirTable::HostName::view() const {
  const auto length = static_cast<std::uint8_t>(bytes_.back());
  if (length != kOutside) return {bytes_.data(), length};
  const char* block = nullptr;
  std::uint32_t size = 0;
  std::memcpy(&block, bytes_.data(), sizeof block);
  std::memcpy(&size, bytes_.data() + sizeof block, sizeof size);
  return {block, size};
}

void DirTable::DosNameIndex::Clear() {
  slots_.clear();
  slots_.shrink_to_fit();
  count_ = 0;
}

std::size_t DirTable::DosNameIndex::HomeOf(std::string_view dos_name) const {
  // The hash's bits mixed, then taken to the number of slots by a multiplication, so that the
  // slots need not be a power of two and a table sized to its entries stays close to them.
  std::uint32_t hash = Fnv1a(dos_name);
  hash ^= hash >> 16;
  hash *= 0x85EBCA6Bu;
  hash ^= hash >> 13;
  hash *= 0xC2B2AE35u;
  hash ^= hash >> 16;
  return static_cast<std::size_t>((static_cast<std::uint64_t>(hash) * slots_.size()) >> 32);
}

void DirTable::DosNameIndex::Reserve(std::size_t count) {
  // At most three quarters of the slots taken, so that a probe stays short.
  const std::size_t wanted = std::max<std::size_t>(8, count + count / 3 + 1);
  if (wanted > slots_.size()) Grow(wanted);
}

void DirTable::DosNameIndex::Grow(std::size_t wanted) {
  std::vector<NodePtr> old(wanted, nullptr);
  old.swap(slots_);
  for (const NodePtr node : old) {
    if (node != nullptr) slots_[SlotOf(node->second.dos_name)] = node;
  }
}

// The slot that holds the entry of this DOS name, or the free one where it would go.
std::size_t DirTable::DosNameIndex::SlotOf(std::string_view dos_name) const {
  std::size_t slot = HomeOf(dos_name);
  while (slots_[slot] != nullptr && slots_[slot]->second.dos_name.view() != dos_name) {
    slot = Next(slot);
  }
  return slot;
}

DirTable::NodePtr DirTable::DosNameIndex::Find(std::string_view dos_name) const {
  if (slots_.empty()) return nullptr;
  return slots_[SlotOf(dos_name)];
}

void DirTable::DosNameIndex::Insert(NodePtr node) {
  // Grown by half at a time: the slots stay within a small share of the entries' own size.
  if ((count_ + 1) * 4 > slots_.size() * 3) Reserve(std::max(count_ + 1, slots_.size() * 3 / 2));
  slots_[SlotOf(node->second.dos_name)] = node;
  ++count_;
}

void DirTable::DosNameIndex::Erase(std::string_view dos_name) {
  if (slots_.empty()) return;
  std::size_t hole = SlotOf(dos_name);
  if (slots_[hole] == nullptr) return;
  slots_[hole] = nullptr;
  --count_;
  // Linear probing finds an entry only through the slots from its home to where it stands:
  // an entry after the hole that the hole would cut off from its home moves into it.
  const std::size_t size = slots_.size();
  for (std::size_t slot = Next(hole); slots_[slot] != nullptr; slot = Next(slot)) {
    const std::size_t home = HomeOf(slots_[slot]->second.dos_name);
    if ((slot + size - home) % size >= (slot + size - hole) % size) {
      slots_[hole] = slots_[slot];
      slots_[slot] = nullptr;
      hole = slot;
    }
  }
}

DirTable::DirTable(const std::vector<std::string>& host_names) {
  for (const std::string& name : host_names) Insert(name);
}

void DirTable::Insert(std::string_view host_name) {
  nodes_.emplace(host_name, Node{});
}

const DirTable::Letters& DirTable::ByLetters() const {
  // Made at the first lookup that needs it: most directories, the source's with every upload
  // among them, are never asked by letters.
  if (!by_letters_) {
    by_letters_.emplace();
    by_letters_->reserve(nodes_.size());
    for (const auto& node : nodes_) by_letters_->insert(node.first.view());
  }
  return *by_letters_;
}

void DirTable::ForgetNames() const {
  names_valid_ = false;
  host_by_dos_.Clear();
  displaced_.clear();
}

void DirTable::AssignNames() const {
  if (names_valid_) return;
  // The names of AssignDosNames, worked out in place: the index of names taken is the one the
  // table keeps, so a directory of many entries holds no second copy of them meanwhile.
  host_by_dos_.Clear();
  host_by_dos_.Reserve(nodes_.size());
  displaced_.clear();
  // Real 8.3 names first, in byte order of host names, since an alias must avoid them
  // wherever they sort; then the aliases in the same order, each taking the first number
  // from its own that is free.
  std::vector<Nodes::iterator> need_alias;
  for (auto node = nodes_.begin(); node != nodes_.end(); ++node) {
    node->second.dos_name = std::string_view();
    node->second.real = false;
    const std::string upper = UpperAscii(node->first);
    if (IsValidShortName(upper) && host_by_dos_.Find(upper) == nullptr) {
      node->second.dos_name = upper;
      node->second.real = true;
      host_by_dos_.Insert(&*node);
    } else {
      need_alias.push_back(node);
    }
  }
  for (const Nodes::iterator node : need_alias) {
    const AliasOrigin origin = AliasOriginOf(node->first);
    unsigned number = origin.first_number;
    for (unsigned tried = 0; tried < kAliasNumbers; ++tried) {
      const std::string alias = MakeAlias(origin.family, number);
      if (host_by_dos_.Find(alias) == nullptr) {
        node->second.dos_name = alias;
        host_by_dos_.Insert(&*node);
        break;
      }
      number = (number + 1) % kAliasNumbers;
    }
    if (node->second.dos_name.empty() || number != origin.first_number) {
      displaced_[origin.family].push_back(node->first.view());
    }
  }
  names_valid_ = true;
}

std::vector<DirEntry> DirTable::entries() const {
  AssignNames();
  std::vector<DirEntry> entries;
  entries.reserve(nodes_.size());
  for (const auto& [host, node] : nodes_) {
    if (!node.dos_name.empty()) entries.push_back({host, std::string(node.dos_name.view())});
  }
  return entries;
}

std::optional<DirEntry> DirTable::EntryAfter(const std::string* after) const {
  AssignNames();
  for (auto node = after == nullptr ? nodes_.begin() : nodes_.upper_bound(*after);
       node != nodes_.end(); ++node) {
    if (!node->second.dos_name.empty()) {
      return DirEntry{node->first, std::string(node->second.dos_name.view())};
    }
  }
  return std::nullopt;
}

std::vector<std::string> DirTable::NamelessHostNames() const {
  AssignNames();
  std::vector<std::string> nameless;
  if (host_by_dos_.size() == nodes_.size()) return nameless;
  for (const auto& [host, node] : nodes_) {
    if (node.dos_name.empty()) nameless.push_back(host);
  }
  return nameless;
}

std::optional<DirEntry> DirTable::Find(std::string_view name) const {
  if (auto found = nodes_.find(name); found != nodes_.end()) {
    AssignNames();
    if (!found->second.dos_name.empty()) {
      return DirEntry{found->first, std::string(found->second.dos_name.view())};
    }
  }
  return FindDosName(name);
}

std::optional<DirEntry> DirTable::FindDosName(std::string_view name) const {
  AssignNames();
  const std::string upper = UpperAscii(name);
  if (const NodePtr found = host_by_dos_.Find(upper)) {
    return DirEntry{found->first, std::string(found->second.dos_name.view())};
  }
  return std::nullopt;
}

std::vector<std::string> DirTable::FindHostNamesIgnoringCase(std::string_view name) const {
  std::vector<std::string> names;
  const auto [first, last] = ByLetters().equal_range(name);
  for (auto it = first; it != last; ++it) names.emplace_back(*it);
  std::sort(names.begin(), names.end());
  return names;
}

bool DirTable::NameNewEntry(Nodes::iterator node) {
  const std::string upper = UpperAscii(node->first);
  if (IsValidShortName(upper)) {
    // The first in byte order of the entries with these letters has the claim to the name.
    const auto [first, last] = ByLetters().equal_range(node->first);
    const std::string_view claimant = *std::min_element(first, last);
    if (claimant == node->first) {
      // Whoever has the name now gives it up: the entry of the same letters that had the
      // claim, or an alias that moves on.
      if (host_by_dos_.Find(upper) != nullptr) return false;
      node->second.dos_name = upper;
      node->second.real = true;
      host_by_dos_.Insert(&*node);
      return true;
    }
  }
  return PlaceAlias(node);
}

bool DirTable::PlaceAlias(Nodes::iterator node) {
  const AliasOrigin origin = AliasOriginOf(node->first);
  unsigned number = origin.first_number;
  for (unsigned tried = 0; tried < kAliasNumbers; ++tried) {
    std::string alias = MakeAlias(origin.family, number);
    const NodePtr held = host_by_dos_.Find(alias);
    if (held == nullptr) {
      node->second.dos_name = alias;
      host_by_dos_.Insert(&*node);
      if (number != origin.first_number) displaced_[origin.family].push_back(node->first.view());
      return true;
    }
    // A real name, or the alias of an entry before this one, keeps its number; the alias of
    // an entry after it gives way, and the ones after that may follow.
    if (!held->second.real && held->first.view() > node->first.view()) return false;
    number = (number + 1) % kAliasNumbers;
  }
  displaced_[origin.family].push_back(node->first.view());
  return true;
}

bool DirTable::MayHaveProbedPast(const std::string& family, unsigned number,
                                 std::optional<std::string_view> after) const {
  const auto found = displaced_.find(family);
  if (found == displaced_.end()) return false;
  for (const std::string_view host : found->second) {
    if (after && host <= *after) continue;
    const std::string_view dos_name = nodes_.find(host)->second.dos_name;
    if (dos_name.empty()) return true;
    const unsigned first_number = AliasOriginOf(host).first_number;
    if (Distance(first_number, number) < Distance(first_number, AliasSlotOf(dos_name)->number)) {
      return true;
    }
  }
  return false;
}

bool DirTable::RemovalMovesOthers(const Nodes::value_type& node) const {
  if (node.second.real) {
    // The next entry of the same letters takes the name.
    if (ByLetters().count(node.first) > 1) return true;
    // A real name is passed over by every alias, wherever its entry sorts.
    const std::optional<AliasSlot> slot = AliasSlotOf(node.second.dos_name);
    return slot && MayHaveProbedPast(slot->family, slot->number, std::nullopt);
  }
  if (node.second.dos_name.empty()) return false;
  const std::optional<AliasSlot> slot = AliasSlotOf(node.second.dos_name);
  return MayHaveProbedPast(slot->family, slot->number, node.first);
}

void DirTable::Unname(const Nodes::value_type& node) {
  if (!node.second.dos_name.empty()) host_by_dos_.Erase(node.second.dos_name);
  if (node.second.real) return;
  const auto found = displaced_.find(AliasOriginOf(node.first).family);
  if (found == displaced_.end()) return;
  std::erase(found->second, node.first.view());
  if (found->second.empty()) displaced_.erase(found);
}

void DirTable::Add(const std::string& host_name) {
  const auto [node, added] = nodes_.emplace(host_name, Node{});
  if (!added) return;
  ++version_;
  if (by_letters_) by_letters_->insert(node->first.view());
  if (names_valid_ && !NameNewEntry(node)) ForgetNames();
}

void DirTable::Remove(const std::string& host_name) {
  const auto node = nodes_.find(host_name);
  if (node == nodes_.end()) return;
  ++version_;
  if (names_valid_) {
    if (RemovalMovesOthers(*node)) {
      ForgetNames();
    } else {
      Unname(*node);
    }
  }
  if (by_letters_) {
    const auto [first, last] = by_letters_->equal_range(host_name);
    for (auto it = first; it != last; ++it) {
      if (it->data() == node->first.view().data()) {
        by_letters_->erase(it);
        break;
      }
    }
  }
  nodes_.erase(node);
}

}  // namespace dos
