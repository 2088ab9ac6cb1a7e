// A fresh temporary directory for one test, removed with everything in it afterwards, and
// small helpers to lay out and read back files in it byte for byte.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  // Below `base` instead of $TMPDIR or /tmp: another file system, say.
  explicit TempDir(const std::string& base);
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // The path of `relative` below the directory.
  std::string operator/(std::string_view relative) const;

 private:
  std::string path_;
};

// The current directory when it was made, put back when it goes.
class CurrentDirectoryGuard {
 public:
  CurrentDirectoryGuard();
  ~CurrentDirectoryGuard();
  CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
  CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;

 private:
  std::string saved_;
};

// "C:" and the host path with "\" separators.
std::string DosPath(std::string_view host_path);

// The full DOS form of a host path whose names are all valid 8.3 names once in upper case (as
// the temporary directories of the tests are): DosPath in capitals.
std::string WholeDosPath(std::string_view host_path);

// Writes a file, creating the directories on the way.
void WriteFile(const std::string& path, std::string_view bytes);
std::string ReadFile(const std::string& path);
bool Exists(const std::string& path);
void MakeDirs(const std::string& path);
void RemoveAll(const std::string& path);
// Every entry below `path` with its kind, size, modification time and contents, in name
// order: two equal snapshots mean nothing in the tree changed.
std::string Snapshot(const std::string& path);
// The names of the entries directly in `path`, hidden ones included, in byte order.
std::vector<std::string> Names(const std::string& path);
void MakeExecutable(const std::string& path, std::string_view script);
// Waits until the file-system clock has passed the last change of the directory at `path`, so
// that a table of its names read next is trusted.
void WaitForTheClockToPass(const std::string& path);
// A symbolic link at `link` to `target`, belonging to the user and group `owner` (lchown: root
// only).
void MakeLink(const std::string& target, const std::string& link, unsigned owner);

}  // namespace testing_support
