/*
 * Directories are reduced to device and inode, so different spellings compare equal. DOS paths are
 * resolved to host paths first; a place is then followed upwards, one key per directory.
 */
#include "dos/dir_identity.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>

#include "dos/dos_path.h"

namespace dos {
namespace {

std::optional<DirectoryKey> KeyOfHost(const std::string& host_path) {
  struct stat info {};
  if (stat(host_path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return std::nullopt;
  return DirectoryKey{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

}  // namespace

std::optional<DirectoryKey> KeyOf(std::string_view dos_path) {
  const ResolvedPath path = ResolvePath(dos_path);
  if (path.error != kNoError || !path.found) return std::nullopt;
  return KeyOfHost(path.host_path);
}

std::vector<DirectoryKey> KeysOfPlace(std::string_view dos_path) {
  const ResolvedPath path = ResolvePath(dos_path);
  if (path.error != kNoError || !path.found) return {};
  return KeysOfHostPlace(path.host_path);
}

std::vector<DirectoryKey> KeysOfHostPlace(const std::string& host_path) {
  std::vector<DirectoryKey> keys;
  // With links resolved first, cutting off the last component gives the true parent. The string
  // from realpath is freed on return.
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(host_path.c_str(), nullptr),
                                                         &std::free);
  if (real == nullptr) return keys;
  std::string host = real.get();
  for (;;) {
    // A plain file yields no key, so its list starts with the directory holding it.
    if (const std::optional<DirectoryKey> key = KeyOfHost(host)) keys.push_back(*key);
    if (host == "/") break;
    const std::size_t slash = host.find_last_of('/');
    // From /a/b the steps are /a, then /; an empty string here would never end the loop.
    host = slash == 0 ? "/" : host.substr(0, slash);
  }
  return keys;
}

}  // namespace dos
