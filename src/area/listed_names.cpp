/*
 * Reads a listing block by block, hands the first words of its lines to a callback, and keeps sets
 * of such names. ForEachListedName feeds each byte to a LineWalk, whose state outlasts the block;
 * ListedAmong calls it with a callback that copies the names found in one NameSet into another. A
 * NameSet sorts itself at the first lookup after an insertion.
 */
#include "area/listed_names.h"

#include <algorithm>
#include <vector>

#include "dos/dos_file.h"
#include "guard/limits.h"
#include "rt/text_file.h"

namespace area {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
constexpr std::size_t kLongestName = guard::kLongestDosPath;
// An append cuts the listing at the first ^Z among its last 128 bytes (a text buffer).
constexpr std::size_t kTailSize = rt::kTextBufferSize;

bool EndsWord(char c) {
  return static_cast<unsigned char>(c) <= ' ';
}

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Where the reading stands between two blocks: a name may begin in one and end in the next.
class LineWalk {
 public:
  explicit LineWalk(const ListedNameFn& each) : each_(each) {}

  void Take(char c) {
    // The LF of a CR LF was counted with its CR; after_cr_ keeps this right even when a block ends
    // between the two.
    const bool lf_of_cr_lf = c == '\n' && after_cr_;
    after_cr_ = c == '\r';
    if (lf_of_cr_lf) return;
    if (c == '\r' || c == '\n') {
      EndName();
      ++line_;
      at_line_start_ = true;
      return;
    }
    // A line's first character alone decides whether the line has a name; after a blank or "+" the
    // rest of it is passed over.
    if (at_line_start_) {
      at_line_start_ = false;
      in_name_ = !EndsWord(c) && c != '+';
    }
    if (!in_name_) return;
    if (EndsWord(c)) {
      EndName();
    } else if (name_.size() == kLongestName) {
      too_long_ = true;
    } else {
      name_.push_back(Upper(c));
    }
  }

  // The last line, when the listing does not end in a line end.
  void End() { EndName(); }

 private:
  void EndName() {
    if (in_name_ && !too_long_) each_(name_, line_);
    in_name_ = false;
    too_long_ = false;
    name_.clear();
  }

  // Held by reference: the callback must outlive the walk.
  const ListedNameFn& each_;
  std::string name_;
  std::uint64_t line_ = 1;
  bool at_line_start_ = true;
  bool in_name_ = false;
  bool too_long_ = false;
  bool after_cr_ = false;
};

}  // namespace

dos::ErrorCode ForEachListedName(std::string_view dos_path, const ListedNameFn& each,
                                 ListingLength* length) {
  const dos::OpenResult opened = dos::OpenFile(dos_path, dos::OpenAccess::kRead);
  if (opened.error != dos::kNoError) return opened.error;
  std::vector<char> block(kBlockSize);
  LineWalk walk(each);
  dos::ErrorCode error = dos::kNoError;
  std::uint64_t size = 0;
  std::string tail;  // the last kTailSize bytes read
  for (;;) {
    const dos::TransferResult read = dos::ReadFile(opened.handle, block.data(), block.size());
    if (read.error != dos::kNoError) {
      error = read.error;
      break;
    }
    if (read.count == 0) break;
    for (std::size_t i = 0; i < read.count; ++i) walk.Take(block[i]);
    size += read.count;
    // A read may return fewer bytes than the tail holds, so the tail is joined from several reads
    // and then cut to its last kTailSize.
    const std::size_t kept = std::min(read.count, kTailSize);
    tail.append(block.data() + read.count - kept, kept);
    if (tail.size() > kTailSize) tail.erase(0, tail.size() - kTailSize);
  }
  dos::CloseHandle(opened.handle);
  // After a failed read the name in hand may be cut short, so it is not reported; the names before
  // it already were.
  if (error == dos::kNoError) walk.End();
  if (length != nullptr) {
    length->size = size;
    // With 1000 bytes read and a ^Z at index 100 of a 128-byte tail, the append begins at 1000 -
    // 128 + 100 = 972.
    const std::size_t end_of_file = tail.find('\x1A');
    length->append_at = end_of_file == std::string::npos ? size : size - tail.size() + end_of_file;
  }
  return error;
}

NameSet::NameSet(std::initializer_list<std::string_view> names) {
  for (const std::string_view name : names) Insert(name);
}

void NameSet::Insert(std::string_view name) {
  sorted_ = false;
  // Without the NUL test, "AB" and "AB" followed by a NUL would pad to the same 16 bytes and count
  // as one name.
  if (name.size() <= kInside && name.find('\0') == std::string_view::npos) {
    Inside& kept = inside_.emplace_back();
    name.copy(kept.data(), name.size());
  } else {
    longer_.emplace_back(name);
  }
}

// Runs inside const lookups and changes the mutable containers, so threads must not share a set
// that is still unsorted. Insertions mixed with lookups would cost a sort each time.
void NameSet::Sort() const {
  if (sorted_) return;
  std::sort(inside_.begin(), inside_.end());
  inside_.erase(std::unique(inside_.begin(), inside_.end()), inside_.end());
  std::sort(longer_.begin(), longer_.end());
  longer_.erase(std::unique(longer_.begin(), longer_.end()), longer_.end());
  sorted_ = true;
}

bool NameSet::Contains(std::string_view name) const {
  Sort();
  if (name.size() <= kInside && name.find('\0') == std::string_view::npos) {
    Inside wanted{};
    name.copy(wanted.data(), name.size());
    return std::binary_search(inside_.begin(), inside_.end(), wanted);
  }
  return std::binary_search(longer_.begin(), longer_.end(), name);
}

bool NameSet::operator==(const NameSet& other) const {
  Sort();
  other.Sort();
  return inside_ == other.inside_ && longer_ == other.longer_;
}

ListedNames ListedAmong(std::string_view dos_path, const NameSet& wanted) {
  ListedNames listed;
  listed.error = ForEachListedName(
      dos_path,
      [&](std::string_view name, std::uint64_t) {
        if (wanted.Contains(name)) listed.names.Insert(name);
      },
      &listed.length);
  return listed;
}

}  // namespace area
