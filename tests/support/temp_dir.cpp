/*
 * Gives a test its own directory and the means to fill, read and compare what lies in it. TempDir
 * makes the directory and hands it to RemoveAll at its end. The writing and reading helpers throw
 * when they fail, while the clean-up ignores file-system errors, as it runs from a destructor.
 * Snapshot and Names sort what they find, because directories are listed in no fixed order.
 */
#include "support/temp_dir.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cctype>

#include <climits>
#include <cstdio>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

void WaitForTheClockToPass(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) throw std::runtime_error("cannot look at " + path);
  // Nanoseconds count only when the seconds are equal: 6 s 100 ns is after 5 s 900 ns.
  const auto after = [](const struct timespec& a, const struct timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
  };
  for (;;) {
    struct timespec now {};
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
    // Strictly after, because the coarse clock moves in ticks and a further change within the same
    // tick could carry an equal time. The change time is checked as well, since the modification
    // time can be set by hand.
    if (after(now, info.st_mtim) && after(now, info.st_ctim)) return;
    usleep(1000);
  }
}

// An unset TMPDIR and an empty one both lead to /tmp.
TempDir::TempDir() : TempDir(std::string(getenv("TMPDIR") != nullptr ? getenv("TMPDIR") : "")) {}

TempDir::TempDir(const std::string& base) {
  // Eight characters that are their own DOS name: the DOS form of a path below the directory
  // then never depends on the other entries of /tmp, which tests running beside this one
  // keep changing.
  std::string templ = (base.empty() ? std::string("/tmp") : base) + "/kt" + "XXXXXX";
  // mkdtemp replaces the six X in place, so `templ` then holds the real name.
  if (mkdtemp(templ.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = templ;
}

TempDir::~TempDir() {
  RemoveAll(path_);
}

std::string TempDir::operator/(std::string_view relative) const {
  return path_ + "/" + std::string(relative);
}

CurrentDirectoryGuard::CurrentDirectoryGuard() {
  char buffer[PATH_MAX];
  // When getcwd fails, `saved_` stays empty and the destructor leaves the directory as it is.
  if (getcwd(buffer, sizeof buffer) != nullptr) saved_ = buffer;
}

CurrentDirectoryGuard::~CurrentDirectoryGuard() {
  // Reported rather than thrown, since an exception leaving a destructor ends the program.
  if (!saved_.empty() && chdir(saved_.c_str()) != 0) std::perror("chdir back");
}

std::string WholeDosPath(std::string_view host_path) {
  std::string dos = DosPath(host_path);
  // The cast matters for bytes above 127: toupper is undefined for negative values other than EOF.
  for (char& c : dos) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return dos;
}

std::string DosPath(std::string_view host_path) {
  std::string dos = "C:";
  // "/tmp/a" becomes "C:\tmp\a"; the case stays as it is.
  for (const char c : host_path) dos += c == '/' ? '\\' : c;
  return dos;
}

void WriteFile(const std::string& path, std::string_view bytes) {
  const std::filesystem::path target(path);
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // A failed open also leaves the stream in a failed state, so this one check covers it.
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  // An empty file sets the fail bit of `bytes`, yet str() still returns the empty string.
  return bytes.str();
}

bool Exists(const std::string& path) {
  std::error_code error;
  // Looks at the link itself, so a dangling symbolic link exists too.
  return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

void MakeDirs(const std::string& path) {
  std::filesystem::create_directories(path);
}

void RemoveAll(const std::string& path) {
  std::error_code error;
  // Directories a test made read-only must become writable again to be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path, error);
       !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    // is_directory and permissions follow links, so links are left out; otherwise a directory
    // outside the tree could have its mode changed. The mode is widened before the increment that
    // enters the directory.
    if (it->is_directory(error) && !it->is_symlink(error)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, error);
    }
  }
  // The iterator does not visit `path` itself, and its entries can be removed only while it is
  // writable.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, error);
  std::filesystem::remove_all(path, error);
}

std::string Snapshot(const std::string& path) {
  std::vector<std::string> lines;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
    struct stat info {};
    lstat(entry.path().c_str(), &info);
    // The prefix is cut off, so "/tmp/kt1/a" under "/tmp/kt1" is listed as "/a". The nanoseconds
    // are not padded: 7 s and 5 ns reads 7.5, good for comparing but not as a decimal number.
    std::string line =
        entry.path().string().substr(path.size()) + " mode=" + std::to_string(info.st_mode) +
        " size=" + std::to_string(info.st_size) + " mtime=" + std::to_string(info.st_mtim.tv_sec) +
        "." + std::to_string(info.st_mtim.tv_nsec);
    if (S_ISREG(info.st_mode)) line += " data=" + ReadFile(entry.path().string());
    lines.push_back(line);
  }
  std::sort(lines.begin(), lines.end());
  std::string snapshot;
  for (const std::string& line : lines) snapshot += line + "\n";
  return snapshot;
}

std::vector<std::string> Names(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

void MakeExecutable(const std::string& path, std::string_view script) {
  WriteFile(path, script);
  // Replaces the mode with 0750, so users outside the owner and group cannot run the script.
  std::filesystem::permissions(path, std::filesystem::perms::owner_all |
                                         std::filesystem::perms::group_read |
                                         std::filesystem::perms::group_exec);
}

void MakeLink(const std::string& target, const std::string& link, unsigned owner) {
  // lchown changes the link, where chown would follow it to the target. The target need not exist,
  // but a name already taken at `link` makes symlink fail.
  if (symlink(target.c_str(), link.c_str()) != 0 || lchown(link.c_str(), owner, owner) != 0) {
    throw std::runtime_error("cannot make the link " + link);
  }
}

}  // namespace testing_support
