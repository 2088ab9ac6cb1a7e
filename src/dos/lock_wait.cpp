/*
 * Finds which other processes hold a lock on an open file by reading Linux's /proc/locks, and
 * polls for a lock until it is had or the wait ends. HolderOfLock and OnlyReadersHold take device
 * and inode from the open handle and pass them with the table's text to LocksHeld, which does the
 * matching. The table is read anew for each question, so an answer is a snapshot that may be stale
 * once it is used. WaitForLock takes no lock itself: its callback does.
 */
#include "dos/lock_wait.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "dos/dos_vectors.h"
#include "guard/lock_rule.h"

namespace dos {
namespace {

// The words are views into `line`, so the text behind it must outlive them.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  while (!line.empty()) {
    const std::size_t start = line.find_first_not_of(" \t");
    if (start == std::string_view::npos) break;
    line.remove_prefix(start);
    // The last word has no blank after it: find_first_of then gives npos, which min turns into the
    // length left.
    const std::size_t end = std::min(line.find_first_of(" \t"), line.size());
    words.push_back(line.substr(0, end));
    line.remove_prefix(end);
  }
  return words;
}

// The whole text must be the number: "12x" gives false although `value` is already 12, so `value`
// counts only after true. Empty text and a number too large for the type fail too.
template <typename Number>
bool ParseNumber(std::string_view text, Number& value, int base = 10) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return error == std::errc() && end == text.data() + text.size();
}

// "fe:00:10952770": the device's major and minor number in hexadecimal, the inode in decimal.
bool IsEntry(std::string_view text, std::uint32_t major, std::uint32_t minor, std::uint64_t inode) {
  const std::size_t first = text.find(':');
  // Without a first colon this is npos as well, so one test covers both. In "fe:00:10952770" the
  // colons stand at 2 and 5, which leaves "00" as the minor number.
  const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
  if (second == std::string_view::npos) return false;
  std::uint32_t line_major = 0;
  std::uint32_t line_minor = 0;
  std::uint64_t line_inode = 0;
  return ParseNumber(text.substr(0, first), line_major, 16) &&
         ParseNumber(text.substr(first + 1, second - first - 1), line_minor, 16) &&
         ParseNumber(text.substr(second + 1), line_inode) && line_major == major &&
         line_minor == minor && line_inode == inode;
}

// Gives empty text when the table cannot be opened, which callers see as no locks.
std::string ProcLocks() {
  std::ifstream file("/proc/locks");
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The user and groups of a process as /proc/PID/status gives them: the file-system user
// (the one file access is judged by), the file-system group and the supplementary groups.
bool ReadHolder(std::int64_t process, guard::HeldLockFacts& facts) {
  std::ifstream status("/proc/" + std::to_string(process) + "/status");
  bool user = false;
  bool group = false;
  for (std::string line; std::getline(status, line);) {
    const std::vector<std::string_view> words = Words(line);
    if (words.empty()) continue;
    std::uint32_t id = 0;
    // The line holds the real, effective, saved and file-system ids in that order, so the fourth
    // number, words[4], is the one wanted.
    if (words[0] == "Uid:" && words.size() == 5 && ParseNumber(words[4], id)) {
      facts.holder_user = id;
      user = true;
    } else if (words[0] == "Gid:" && words.size() == 5 && ParseNumber(words[4], id)) {
      facts.holder_groups.push_back(id);
      group = true;
    } else if (words[0] == "Groups:") {
      for (std::size_t i = 1; i < words.size(); ++i) {
        if (ParseNumber(words[i], id)) facts.holder_groups.push_back(id);
      }
    }
  }
  // False when the process has ended or its status cannot be read; `facts` may then be partly
  // filled.
  return user && group;
}

// Monotonic, so setting the system's clock neither shortens nor lengthens a wait.
double Now() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

}  // namespace

std::vector<HeldLock> LocksHeld(std::string_view locks, LockKind kind, std::uint32_t major,
                                std::uint32_t minor, std::uint64_t inode, std::int64_t self) {
  std::vector<HeldLock> held;
  while (!locks.empty()) {
    const std::size_t end = std::min(locks.find('\n'), locks.size());
    const std::vector<std::string_view> words = Words(locks.substr(0, end));
    // The last line may lack its newline; min keeps the cut within the text.
    locks.remove_prefix(std::min(end + 1, locks.size()));
    // "1: FLOCK  ADVISORY  WRITE 15634 fe:00:10952770 0 EOF"
    if (words.size() < 6 || words[1] == "->") continue;
    const bool kind_matches = kind == LockKind::kFlock
                                  ? words[1] == "FLOCK"
                                  : words[1] == "POSIX" || words[1] == "OFDLCK";
    if (!kind_matches || !IsEntry(words[5], major, minor, inode)) continue;
    std::int64_t process = 0;
    // An owner shown as -1 becomes 0, the one value for a holder not named. Such a lock stays in
    // the result, since nothing tells whose it is.
    if (!ParseNumber(words[4], process) || process < 0) process = 0;
    if (process != 0 && process == self) continue;
    // Only plain values are kept, so the result may outlive `locks`, which callers here pass as a
    // temporary.
    held.push_back({words[3] == "READ", process});
  }
  return held;
}

std::int64_t ProcessHoldingLock(std::string_view locks, LockKind kind, std::uint32_t major,
                                std::uint32_t minor, std::uint64_t inode, std::int64_t self) {
  for (const HeldLock& lock : LocksHeld(locks, kind, major, minor, inode, self)) {
    if (lock.process != 0) return lock.process;
  }
  return 0;
}

LockHolder HolderOfLock(int handle, LockKind kind) {
  struct stat held {};
  if (fstat(handle, &held) != 0) return {};
  const std::int64_t process =
      ProcessHoldingLock(ProcLocks(), kind, major(held.st_dev), minor(held.st_dev),
                         static_cast<std::uint64_t>(held.st_ino), getpid());
  if (process == 0) return {};
  LockHolder holder{true, process, {}};
  std::ifstream comm("/proc/" + std::to_string(process) + "/comm");
  // If the process has ended meanwhile, the name stays empty while the holder still counts as
  // known.
  std::getline(comm, holder.program);
  return holder;
}

bool OnlyReadersHold(int handle, LockKind kind) {
  struct stat held {};
  if (fstat(handle, &held) != 0) return false;
  const std::vector<HeldLock> locks =
      LocksHeld(ProcLocks(), kind, major(held.st_dev), minor(held.st_dev),
                static_cast<std::uint64_t>(held.st_ino), getpid());
  // The mask drops the file type and keeps the permission bits: 0100640 becomes 0640.
  const guard::LockedFileFacts file{held.st_uid, held.st_gid,
                                    static_cast<std::uint32_t>(held.st_mode & 07777), geteuid()};
  for (const HeldLock& lock : locks) {
    guard::HeldLockFacts facts;
    facts.shared = lock.shared;
    // An unnamed holder has no status to read, so it goes to the rule as unknown.
    facts.holder_known = lock.process != 0 && ReadHolder(lock.process, facts);
    if (!guard::IsReadersLock(facts, file)) return false;
  }
  return !locks.empty();
}

std::uint32_t ReaderWaitSeconds() {
  const char* set = std::getenv("KORVINA_TEST_READER_WAIT_SECONDS");
  std::uint32_t seconds = 0;
  // Zero is accepted here, unlike in LockWaitLimitSeconds, where it would mean a wait without
  // limit.
  if (set != nullptr && ParseNumber(std::string_view(set), seconds)) return seconds;
  return guard::kReaderWaitSeconds;
}

std::uint32_t LockWaitLimitSeconds() {
  // Tested first, so on a terminal the environment variable has no effect.
  if (isatty(STDIN_FILENO) == 1) return 0;
  constexpr std::uint32_t kTenMinutes = 600;
  const char* set = std::getenv("KORVINA_TEST_LOCK_WAIT_SECONDS");
  std::uint32_t seconds = 0;
  if (set != nullptr && ParseNumber(std::string_view(set), seconds) && seconds != 0) {
    return seconds;
  }
  return kTenMinutes;
}

WaitEnd WaitForLock(const std::function<bool(double waited)>& try_lock) {
  const std::uint32_t limit = LockWaitLimitSeconds();
  const double since = Now();
  for (;;) {
    // The lock is tried before the break and the limit are looked at, so a free lock is taken even
    // when either already applies.
    if (try_lock(Now() - since)) return WaitEnd::kHeld;
    if (BreakPending()) return WaitEnd::kBroken;
    if (limit != 0 && Now() - since >= limit) return WaitEnd::kTimedOut;
    // 20 milliseconds, so at most about 50 tries a second; a handled signal cuts the pause short.
    const struct timespec pause { 0, 20'000'000 };
    nanosleep(&pause, nullptr);
  }
}

}  // namespace dos
