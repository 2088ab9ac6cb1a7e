#include "dos/dos_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <optional>
#include <vector>

#include "dos/dir_table.h"

namespace dos {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

struct Components {
  ErrorCode error = kNoError;
  bool absolute = false;
  std::vector<std::string_view> names;
};

Components Split(std::string_view path) {
  Components parts;
  if (path.size() >= 2 && path[1] == ':' && std::isalpha(static_cast<unsigned char>(path[0]))) {
    if (std::toupper(static_cast<unsigned char>(path[0])) != 'C') {
      parts.error = kPathNotFound;
      return parts;
    }
    path.remove_prefix(2);
  }
  parts.absolute = !path.empty() && IsSeparator(path.front());
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    std::string_view name = path.substr(start, end - start);
    if (!name.empty()) {
      const std::size_t kept = name.find_last_not_of(' ');
      if (kept == std::string_view::npos || name.find('\0') != std::string_view::npos) {
        parts.error = kPathNotFound;
        return parts;
      }
      parts.names.push_back(name.substr(0, kept + 1));
    }
    start = end + 1;
  }
  return parts;
}

bool EntryExists(const std::string& host_path) {
  struct stat info {};
  return fstatat(AT_FDCWD, host_path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

// The host name of `name` in `host_dir`, or nothing when no entry answers to it.
std::optional<std::string> Lookup(const std::string& host_dir, std::string_view name) {
  if (name == "." || name == "..") {
    // Only a directory has them.
    struct stat info {};
    if (stat(HostJoin(host_dir.empty() ? "." : host_dir, ".").c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
      return std::nullopt;
    }
    return std::string(name);
  }
  if (EntryExists(HostJoin(host_dir, name))) return std::string(name);
  const DirTableResult listed = ReadDirTable(host_dir);
  if (listed.table == nullptr) return std::nullopt;
  if (const auto entry = listed.table->FindDosName(name)) {
    return entry->host_name;
  }
  return std::nullopt;
}

}  // namespace

std::string HostJoin(const std::string& host_dir, std::string_view name) {
  if (host_dir.empty()) return std::string(name);
  std::string joined = host_dir;
  if (joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

ResolvedParent ResolveParent(std::string_view dos_path) {
  ResolvedParent resolved;
  Components parts = Split(dos_path);
  if (parts.error != kNoError) {
    resolved.error = parts.error;
    return resolved;
  }
  if (parts.absolute) resolved.host_dir.push_back('/');
  if (parts.names.empty()) return resolved;
  const std::string_view last = parts.names.back();
  parts.names.pop_back();
  // Most paths name every directory by its exact host name: then the host resolves the
  // whole way at once, with the same result as looking up each name in turn.
  if (!parts.names.empty()) {
    std::string literal = resolved.host_dir;
    for (const std::string_view name : parts.names) literal = HostJoin(literal, name);
    struct stat info {};
    if (stat(literal.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
      resolved.host_dir = std::move(literal);
      parts.names.clear();
    }
  }
  for (const std::string_view name : parts.names) {
    const std::optional<std::string> host_name = Lookup(resolved.host_dir, name);
    if (!host_name) {
      resolved.error = kPathNotFound;
      return resolved;
    }
    resolved.host_dir = HostJoin(resolved.host_dir, *host_name);
  }
  resolved.last = std::string(last);
  resolved.has_last = true;
  return resolved;
}

ResolvedPath ResolvePath(std::string_view dos_path) {
  ResolvedPath resolved;
  ResolvedParent parent = ResolveParent(dos_path);
  resolved.error = parent.error;
  if (parent.error != kNoError) return resolved;
  resolved.host_dir = parent.host_dir;
  if (!parent.has_last) {
    resolved.host_path = parent.host_dir.empty() ? "." : parent.host_dir;
    resolved.found = true;
    return resolved;
  }
  if (std::optional<std::string> host_name = Lookup(parent.host_dir, parent.last)) {
    resolved.host_name = std::move(*host_name);
    resolved.found = true;
  } else {
    // A missing name in a directory that is not one: the path itself is not found.
    struct stat info {};
    if (stat(parent.host_dir.empty() ? "." : parent.host_dir.c_str(), &info) != 0 ||
        !S_ISDIR(info.st_mode)) {
      resolved.error = kPathNotFound;
      return resolved;
    }
    resolved.host_name = parent.last;
  }
  resolved.host_path = HostJoin(parent.host_dir, resolved.host_name);
  return resolved;
}

std::optional<std::string> CurrentDirectory() {
  char buffer[PATH_MAX];
  if (getcwd(buffer, sizeof buffer) == nullptr) return std::nullopt;
  std::string dos_path = "C:";
  for (const char* c = buffer; *c != '\0'; ++c) dos_path += (*c == '/') ? '\\' : *c;
  return dos_path;
}

}  // namespace dos
