/*
 * Sorts what one directory holds into plain files and entries left out, in two passes. The first
 * follows the DOS search from FindFirst through FindNext; the second takes the host names that
 * have no DOS name, from the table behind that search or, failing that, from the directory's table
 * looked up again. Both passes fill the same survey. The subdirectories among such names are
 * gathered separately, straight from the table without a search.
 */
#include "dos/plain_file_survey.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "dos/dir_table.h"
#include "dos/dos_find.h"
#include "dos/dos_path.h"
#include "dos/host_cache.h"
#include "dos/host_entry.h"

namespace dos {

PlainFileSurvey SurveyPlainFiles(std::string_view dos_dir) {
  PlainFileSurvey survey;
  const std::string pattern = std::string(dos_dir) + "\\*.*";
  constexpr std::uint8_t kEverything =
      attribute::kHidden | attribute::kSystem | attribute::kDirectory;
  Search search;
  FoundEntry found;
  ErrorCode error = FindFirst(pattern, kEverything, search, found, DotEntries::kLeftOut);
  // Finding nothing is no failure here: on kFileNotFound the loop is skipped, and the names
  // without a DOS form are still looked at.
  if (error != kNoError && error != kFileNotFound) {
    survey.error = error;
    return survey;
  }
  // The order of the tests settles the kind: a hidden directory is noted as hidden, and a
  // directory with the system bit as a directory.
  for (; error == kNoError; error = FindNext(search, found)) {
    // The search has looked at each entry (through a link followed, at what it points to).
    if (found.attributes & attribute::kHidden) {
      survey.left_out.push_back({found.host_name, LeftOutEntry::Kind::kHidden});
    } else if (found.attributes & attribute::kDirectory) {
      survey.left_out.push_back({found.host_name, LeftOutEntry::Kind::kDirectory});
    } else if (found.attributes & attribute::kSystem) {
      survey.left_out.push_back({found.host_name, LeftOutEntry::Kind::kSystem});
    } else {
      ++survey.count;
      // A file of exactly kLargestArjFile bytes still passes. The first larger one gives both
      // names; later ones are counted but change neither.
      if (found.host_size > kLargestArjFile && !survey.too_large) {  // S16
        survey.too_large = true;
        survey.too_large_dos_name = found.name;
        survey.too_large_host_name = found.host_name;
      }
      NoteSurveyed(found.host_name, {found.key.device, found.key.inode, found.host_size});
    }
  }
  // The table the search was made from tells what has no DOS name (a search that found
  // nothing is over: the table is looked up again).
  const ResolvedParent parent = ResolveParent(pattern);
  if (parent.error != kNoError) return survey;
  std::optional<std::vector<std::string>> nameless = NamelessHostNames(search);
  if (!nameless) {
    const DirTableResult listed = ReadDirTable(parent.host_dir);
    if (listed.table == nullptr) return survey;
    nameless = listed.table->NamelessHostNames();
  }
  for (const std::string& host_name : *nameless) {
    const std::string path = HostJoin(parent.host_dir, host_name);
    struct stat info {};
    // The entry itself is examined, so a link is not plain here, even one that points to a plain
    // file.
    const bool plain = fstatat(AT_FDCWD, path.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISREG(info.st_mode) && host_name.front() != '.' &&
                       !IsForeignHardLink(AT_FDCWD, path, info);
    if (plain) {
      // The count is tested before it grows: of three such files the first gives the name, and the
      // count ends at 3.
      if (survey.without_dos_name++ == 0) survey.nameless_host_name = host_name;
    } else {
      survey.left_out.push_back({host_name, LeftOutEntry::Kind::kNoDosName});
    }
  }
  return survey;
}

std::vector<std::string> NamelessSubdirectories(std::string_view dos_dir) {
  std::vector<std::string> nameless;
  const ResolvedPath dir = ResolvePath(dos_dir);
  if (dir.error != kNoError || !dir.found) return nameless;
  const DirTableResult listed = ReadDirTable(dir.host_path);
  if (listed.table == nullptr) return nameless;
  for (std::string& host_name : listed.table->NamelessHostNames()) {
    if (host_name.front() == '.') continue;
    const std::optional<struct stat> info = StatHostEntry(HostJoin(dir.host_path, host_name));
    if (info && S_ISDIR(info->st_mode)) nameless.push_back(std::move(host_name));
  }
  return nameless;
}

}  // namespace dos
