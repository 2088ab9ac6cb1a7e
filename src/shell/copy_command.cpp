// COPY source destination: copies plain files, each written under a hidden temporary name in
// the destination directory and renamed into place when complete, so that no failure or
// break ever leaves a partial file under the final name. Into a directory, a file arrives
// under the name as written when the source has no wildcards (GAMES.ARJ for a host file
// GAMES.arj), else under its DOS name. An entry whose host name is that name, letters without
// regard to case, is replaced; an entry that has the name only as its alias is never touched:
// the copy arrives beside it, and the other entry's alias moves on. Contents and modification
// time are copied; the new file gets the mode of any file the program creates.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "dos/dir_table.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "dos/dos_vectors.h"
#include "dos/unique_fd.h"
#include "shell/commands.h"
#include "shell/plain_files.h"

namespace shell {
namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr int kTemporaryNameTries = 100;

enum class CopyOutcome { kCopied, kOntoItself, kFailed, kBroken };

// Where a copy goes, once checked: the directory (and how it looked, for its table of names),
// the name it arrives under, and the entry it replaces, if any.
struct Target {
  std::string dir;
  std::string name;
  std::optional<std::string> replaced;  // host name of the entry that the copy replaces
  dos::DirStamp before;
};

// The open source file and what it was when opened.
struct Source {
  dos::UniqueFd fd;
  struct stat info {};
};

// A copy being written under its temporary name; the file goes again unless Keep() is called.
class TemporaryCopy {
 public:
  TemporaryCopy() = default;
  TemporaryCopy(const TemporaryCopy&) = delete;
  TemporaryCopy& operator=(const TemporaryCopy&) = delete;
  ~TemporaryCopy() { Discard(); }

  // Creates a new hidden file in `dir`. Its mode is that of a normal new file (0666 less the
  // umask, or what the directory's default ACL gives), as the system applies it on creation.
  bool Create(const std::string& dir) {
    // The name needs to be unlikely to be taken, not secret: O_EXCL makes the creation safe.
    static std::mt19937 random(
        static_cast<unsigned>(getpid()) ^
        static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < kTemporaryNameTries; ++attempt) {
      std::string name = ".korvina-copy-";
      for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
      std::string path = dos::HostJoin(dir.empty() ? "." : dir, name);
      const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd >= 0) {
        fd_.reset(fd);
        path_ = std::move(path);
        return true;
      }
      if (errno != EEXIST) return false;
    }
    return false;
  }

  int fd() const { return fd_.get(); }
  const std::string& path() const { return path_; }
  bool Close() { return fd_.Close(); }
  // The file is in place under its final name: it stays.
  void Keep() { path_.clear(); }
  // Closes and removes the file, unless it was kept.
  void Discard() {
    fd_.reset();
    if (!path_.empty()) unlink(path_.c_str());
    path_.clear();
  }

 private:
  dos::UniqueFd fd_;
  std::string path_;
};

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Checks where the copy of `source` goes: the entry of `name` in `dir` that it replaces (the
// exact host name, else the first in byte order of the same letters), never a directory and
// never the source itself, whether by that entry or by the entry that has `name` as its DOS
// name.
std::optional<CopyOutcome> CheckTarget(const Source& source, Target& target) {
  const dos::DirTableResult listed = dos::ReadDirTable(target.dir);
  std::optional<std::string> named;  // the entry that the name means there
  if (listed.table != nullptr) {
    target.before = listed.stamp;
    if (listed.table->HasHostName(target.name)) {
      target.replaced = target.name;
    } else if (const std::vector<std::string> same_letters =
                   listed.table->FindHostNamesIgnoringCase(target.name);
               !same_letters.empty()) {
      target.replaced = same_letters.front();
    }
    named = target.replaced;
    if (!named) {
      if (const auto entry = listed.table->FindDosName(target.name)) named = entry->host_name;
    }
  } else {
    // A directory that may be written but not listed: only the name itself can be looked at.
    named = target.name;
  }
  if (!named) return std::nullopt;
  struct stat info {};
  if (stat(dos::HostJoin(target.dir, *named).c_str(), &info) != 0) return std::nullopt;
  if (listed.table == nullptr) target.replaced = target.name;
  if (SameFile(info, source.info)) return CopyOutcome::kOntoItself;
  if (target.replaced && S_ISDIR(info.st_mode)) return CopyOutcome::kFailed;
  return std::nullopt;
}

bool WriteAll(int fd, const char* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t put = write(fd, bytes, size);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    size -= static_cast<std::size_t>(put);
  }
  return true;
}

// Writes the contents of the source into the temporary copy and gives it the source's times.
// A file whose size is known is read up to that size, without a read that only finds its end;
// one that tells no size (as files of /proc) is read to its end.
CopyOutcome WriteTemporaryCopy(const Source& source, TemporaryCopy& copy) {
  static char buffer[kChunk];
  const bool sized = source.info.st_size > 0;
  auto left = static_cast<std::size_t>(source.info.st_size);
  while (!sized || left > 0) {
    if (dos::BreakPending()) return CopyOutcome::kBroken;
    const std::size_t want = sized && left < sizeof buffer ? left : sizeof buffer;
    const ssize_t got = read(source.fd.get(), buffer, want);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return CopyOutcome::kFailed;
    if (got == 0) break;
    if (!WriteAll(copy.fd(), buffer, static_cast<std::size_t>(got))) return CopyOutcome::kFailed;
    if (sized) left -= static_cast<std::size_t>(got);
  }
  const struct timespec times[2] = {source.info.st_atim, source.info.st_mtim};
  if (futimens(copy.fd(), times) != 0) return CopyOutcome::kFailed;
  return copy.Close() ? CopyOutcome::kCopied : CopyOutcome::kFailed;
}

// Renames the finished copy to its name; an entry it replaces that was spelt otherwise
// (games.arj for GAMES.ARJ) goes. The directory's table of names follows.
CopyOutcome PutInPlace(TemporaryCopy& copy, const Target& target) {
  if (rename(copy.path().c_str(), dos::HostJoin(target.dir, target.name).c_str()) != 0) {
    return CopyOutcome::kFailed;
  }
  copy.Keep();
  std::vector<std::string> added, removed;
  if (target.replaced != target.name) added.push_back(target.name);
  if (target.replaced && *target.replaced != target.name &&
      unlink(dos::HostJoin(target.dir, *target.replaced).c_str()) == 0) {
    removed.push_back(*target.replaced);
  }
  dos::NoteOwnChange(target.dir, target.before, added, removed);
  return CopyOutcome::kCopied;
}

CopyOutcome CopyFile(const std::string& source_path, const std::string& target_dir,
                     const std::string& name) {
  Source source{dos::UniqueFd(open(source_path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK))};
  if (!source.fd || fstat(source.fd.get(), &source.info) != 0 || !S_ISREG(source.info.st_mode)) {
    return CopyOutcome::kFailed;
  }
  Target target{target_dir, name, std::nullopt, {}};
  if (const std::optional<CopyOutcome> refused = CheckTarget(source, target)) return *refused;

  TemporaryCopy copy;
  if (!copy.Create(target.dir)) return CopyOutcome::kFailed;
  CopyOutcome outcome = WriteTemporaryCopy(source, copy);
  source.fd.reset();
  if (outcome == CopyOutcome::kCopied) outcome = PutInPlace(copy, target);
  if (outcome != CopyOutcome::kCopied) {
    // The directory is as it was once the temporary file has gone.
    copy.Discard();
    dos::NoteOwnChange(target.dir, target.before, {}, {});
  }
  return outcome;
}

bool IsDirectory(const std::string& host_path) {
  struct stat info {};
  return stat(host_path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The name a single file arrives under when the destination names a file: an existing entry
// of that name, letters without regard to case, keeps its host name; otherwise the name as
// written, also when it is another entry's alias.
std::string DestinationFileName(const std::string& written, const dos::ResolvedPath& resolved) {
  if (resolved.found && dos::UpperAscii(resolved.host_name) == dos::UpperAscii(written)) {
    return resolved.host_name;
  }
  return written;
}

}  // namespace

Result CopyCommand(const Arguments& arguments) {
  if (arguments.size() != 2) {
    Print(arguments.size() < 2 ? "Required parameter missing\n" : "Too many parameters\n");
    return Result::kFailure;
  }
  const PlainFiles sources = FindPlainFiles(arguments[0]);
  if (sources.files.empty()) {
    Print(sources.error == dos::kPathNotFound ? "Path not found\n" : "File not found\n");
    Print("        0 file(s) copied\n");
    return Result::kFailure;
  }
  const dos::ResolvedPath destination = dos::ResolvePath(arguments[1]);
  if (destination.error != dos::kNoError) {
    Print("Path not found\n        0 file(s) copied\n");
    return Result::kFailure;
  }
  const bool into_directory = destination.found && IsDirectory(destination.host_path);
  if (!into_directory && sources.files.size() > 1) {
    Print("Cannot copy several files into one file\n        0 file(s) copied\n");
    return Result::kFailure;
  }
  const std::string file_name =
      into_directory ? std::string()
                     : DestinationFileName(dos::ResolveParent(arguments[1]).last, destination);

  std::size_t copied = 0;
  Result result = Result::kSuccess;
  for (const PlainFile& file : sources.files) {
    const std::string target_dir = into_directory ? destination.host_path : destination.host_dir;
    const std::string name =
        into_directory ? (sources.wildcards ? file.dos_name : file.given_name) : file_name;
    const CopyOutcome outcome = CopyFile(file.host_path, target_dir, name);
    if (outcome == CopyOutcome::kCopied) {
      ++copied;
      continue;
    }
    result = Result::kFailure;
    if (outcome == CopyOutcome::kBroken) break;
    Print(outcome == CopyOutcome::kOntoItself ? "File cannot be copied onto itself\n"
                                              : "Cannot copy " + file.dos_name + "\n");
  }
  Print("        " + std::to_string(copied) + " file(s) copied\n");
  return result;
}

}  // namespace shell
