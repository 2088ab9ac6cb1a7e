#include "area/listed_names.h"

#include <vector>

#include "dos/dos_file.h"
#include "guard/limits.h"

namespace area {
namespace {

constexpr std::size_t kBlockSize = 64 * 1024;
constexpr std::size_t kLongestName = guard::kLongestDosPath;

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
    const bool lf_of_cr_lf = c == '\n' && after_cr_;
    after_cr_ = c == '\r';
    if (lf_of_cr_lf) return;
    if (c == '\r' || c == '\n') {
      EndName();
      ++line_;
      at_line_start_ = true;
      return;
    }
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

  const ListedNameFn& each_;
  std::string name_;
  std::uint64_t line_ = 1;
  bool at_line_start_ = true;
  bool in_name_ = false;
  bool too_long_ = false;
  bool after_cr_ = false;
};

}  // namespace

dos::ErrorCode ForEachListedName(std::string_view dos_path, const ListedNameFn& each) {
  const dos::OpenResult opened = dos::OpenFile(dos_path, dos::OpenAccess::kRead);
  if (opened.error != dos::kNoError) return opened.error;
  std::vector<char> block(kBlockSize);
  LineWalk walk(each);
  dos::ErrorCode error = dos::kNoError;
  for (;;) {
    const dos::TransferResult read = dos::ReadFile(opened.handle, block.data(), block.size());
    if (read.error != dos::kNoError) {
      error = read.error;
      break;
    }
    if (read.count == 0) break;
    for (std::size_t i = 0; i < read.count; ++i) walk.Take(block[i]);
  }
  dos::CloseHandle(opened.handle);
  if (error == dos::kNoError) walk.End();
  return error;
}

ListedNames ListedAmong(std::string_view dos_path, const std::unordered_set<std::string>& wanted) {
  ListedNames listed;
  listed.error = ForEachListedName(dos_path, [&](std::string_view name, std::uint64_t) {
    if (const auto found = wanted.find(std::string(name)); found != wanted.end()) {
      listed.names.insert(*found);
    }
  });
  return listed;
}

}  // namespace area
