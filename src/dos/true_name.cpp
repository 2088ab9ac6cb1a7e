/*
 * Turns DOS paths of directories into one full form by going through the host: the path is
 * resolved, made canonical there, and translated back component by component through the directory
 * tables. The operator's variant wraps the same walk in a wider rule for links. WholeDosPath
 * builds on that variant, trying ever shorter leading parts of a string until one names a
 * directory, then adding the remaining words unchanged.
 */
#include "dos/true_name.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "dos/dir_table.h"
#include "dos/dos_names.h"
#include "dos/dos_path.h"
#include "dos/host_cache.h"
#include "dos/host_entry.h"
#include "guard/limits.h"

namespace dos {

TrueNameResult TrueName(std::string_view dos_path) {
  const ResolvedPath path = ResolvePath(dos_path);
  if (path.error != kNoError) return {path.error, {}};
  // Another user's link is no directory: its target is never named through it.
  if (!path.found || path.link == ResolvedPath::Link::kSystem) return {kPathNotFound, {}};
  // The host's own canonical form: absolute, no "." or "..", every link resolved. It needs
  // the current directory's name for a relative path, and fails when that cannot be named.
  const std::unique_ptr<char, decltype(&std::free)> real(realpath(path.host_path.c_str(), nullptr),
                                                         &std::free);
  if (real == nullptr) return {kPathNotFound, {}};
  struct stat info {};
  if (stat(real.get(), &info) != 0 || !S_ISDIR(info.st_mode)) return {kPathNotFound, {}};

  TrueNameResult result{kNoError, "C:"};
  const std::string host = real.get();
  std::string parent = "/";
  // For "/srv/My BBS" the first round takes "srv" (1 to 4) and looks it up in "/", the second "My
  // BBS" (5 to 11) in "/srv"; start is then 12, past the size of 11, and the loop ends.
  std::size_t start = 1;
  while (start < host.size()) {
    std::size_t end = host.find('/', start);
    if (end == std::string::npos) end = host.size();
    const std::string component = host.substr(start, end - start);
    const DirTableResult listed = ReadDirTable(parent);
    if (listed.table == nullptr) return {kPathNotFound, {}};
    const std::optional<DirEntry> entry = listed.table->Find(component);
    // The entry found must bear exactly this host name; otherwise the DOS name added would be that
    // of another entry.
    if (!entry || entry->host_name != component) return {kPathNotFound, {}};
    result.dos_path += '\\';
    result.dos_path += entry->dos_name;
    parent = HostJoin(parent, component);
    start = end + 1;
  }
  // For the host's root "/" the loop never runs, and the bare drive needs its backslash to mean
  // the root.
  if (result.dos_path == "C:") result.dos_path += '\\';
  return result;
}

TrueNameResult OperatorTrueName(std::string_view dos_path) {
  // In force until the function returns, so it covers the whole lookup below.
  const FollowOperatorLinks operator_links;
  // What was resolved while such links were followed is not kept for later lookups.
  ForgetResolvedDirs();
  TrueNameResult result = TrueName(dos_path);
  ForgetResolvedDirs();
  return result;
}

namespace {

constexpr std::size_t kLongestPath = guard::kLongestDosPath;

std::string Joined(std::string base, const std::vector<std::string_view>& names,
                   std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    // A base such as "C:\\" already ends in the separator, so adding SRV gives "C:\\SRV" with no
    // doubled backslash.
    if (base.empty() || base.back() != '\\') base += '\\';
    base.append(names[i]);
  }
  return base;
}

}  // namespace

std::string HostPathOf(std::string_view dos_path) {
  const ResolvedPath path = ResolvePath(dos_path);
  return path.error == kNoError ? path.host_path : std::string();
}

bool IsRelativeDosPath(std::string_view dos_path) {
  return !ParseDosPath(dos_path).absolute;
}

std::string WholeDosPath(std::string_view dos_path, const std::string& startup_dir) {
  const TrueNameResult whole = OperatorTrueName(dos_path);
  if (whole.error == kNoError) return whole.dos_path;
  const DosPathParts parts = ParseDosPath(dos_path);
  if (parts.error != kNoError) return std::string(dos_path);
  const std::string base = parts.absolute ? std::string("C:\\") : startup_dir;
  // The whole string has just failed, so the search starts one name shorter. For
  // "C:\\SRV\\NEW\\SUB" it tries "C:\\SRV\\NEW", then "C:\\SRV"; if the latter exists, NEW and SUB
  // are added to its true name. With one name or none the loop does not run.
  for (std::size_t existing = parts.names.size(); existing-- > 1;) {
    const std::string part = Joined(base, parts.names, existing);
    if (part.size() > kLongestPath) continue;
    const TrueNameResult known = OperatorTrueName(part);
    if (known.error != kNoError) continue;
    const std::vector<std::string_view> rest(
        parts.names.begin() + static_cast<std::ptrdiff_t>(existing), parts.names.end());
    return Joined(known.dos_path, rest, rest.size());
  }
  // No leading part names a directory, so the words are joined to the base as given.
  return Joined(base, parts.names, parts.names.size());
}

}  // namespace dos
