// DOS paths on the host.
//
// A DOS path is an optional drive, then components separated by "\" or "/". The one drive is
// C:, whose root is the host root; a relative path starts from the current directory. Runs of
// separators count as one, "." and ".." are themselves, and blanks at the end of a component
// are passed over, as DOS keeps names in blank-padded fields. Each component is looked up in
// its directory: first an entry whose host name is exactly that name, then the entry whose DOS
// name equals it without regard to case (see dir_table.h). A name that is not found is kept as
// given, so that a new file is created under it.
//
// A symbolic link is followed only when it belongs to root or to the owner of what it points
// to; any other link is a system entry, never followed: a path through one is not found. So a
// link that an uploader puts into a tree cannot make another user's file or directory appear
// in it, while the operator's own links work.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_error.h"
#include "dos/pinned_dir.h"
#include "dos/unique_fd.h"

namespace dos {

// The one parser of DOS paths: the components of a path, whether it begins at the root, or
// kPathNotFound for a path on another drive or with a blank component. Blanks at the end of a
// component are not part of it.
struct DosPathParts {
  ErrorCode error = kNoError;
  bool absolute = false;
  std::vector<std::string_view> names;
};
DosPathParts ParseDosPath(std::string_view dos_path);

struct ResolvedParent {
  ErrorCode error = kNoError;
  std::string host_dir;   // host path of the directory; "" is the current directory
  std::string last;       // the last component as given, blanks at its end passed over
  bool has_last = false;  // false for a path that names a root or nothing ("C:\\", "")
};

// Resolves every component but the last; a directory on the way that does not exist gives
// kPathNotFound, as does a drive other than C: or a component that is blank or holds a NUL.
ResolvedParent ResolveParent(std::string_view dos_path);

struct ResolvedPath {
  ErrorCode error = kNoError;
  std::string host_path;  // the whole path on the host
  std::string host_dir;
  std::string host_name;  // the entry's host name, or the name as given when not found
  bool found = false;     // the last component names an existing entry
  // That entry is a link: one that is followed, or a system entry (not followed, dangling or
  // looping) that is never opened, entered or written through.
  enum class Link { kNone, kFollowed, kSystem } link = Link::kNone;
  bool directory = false;  // known to be a directory itself (when false, it may still be one)
  // The device and inode of an entry that is no link, as the lookup saw it; unknown (false)
  // where the lookup did not look at the entry itself.
  bool identified = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};

ResolvedPath ResolvePath(std::string_view dos_path);

// The directory that a whole absolute path names, opened (O_PATH) at once when it is a kept
// directory (see below) that the host resolves with no link on the way and whose parent is
// unchanged since it was found: the open is its confirmation. Nothing when it is not; the
// caller then resolves the path (ResolvePath).
struct OpenedKeptDirectory {
  UniqueFd fd;
  std::string host_path;
};
std::optional<OpenedKeptDirectory> OpenKeptDirectory(std::string_view dos_path);

// What a symbolic link is to the search and the path lookup.
enum class LinkUse {
  kFollowed,     // `target` describes what it points to
  kNotFollowed,  // another user's link to something not theirs: a system entry
  kBroken,       // dangling or looping: a system entry
};

// The link at `path` (relative to `dir_fd`), whose own description is `link`.
LinkUse ExamineLink(int dir_fd, const char* path, const struct stat& link, struct stat& target);

// Opens the existing entry that a DOS path names when every component is its exact host name
// and no component is a symbolic link: one call, as the host resolves it. Gives no descriptor
// (with `error`, an errno) when it cannot, also for a path that needs the lookup by DOS names,
// passes a link, ends in "." or "..", holds a name of an alias's shape or passes through the
// pinned directory; the caller then resolves the path step by step. `flags` are open(2) flags
// without O_CREAT. A path whose last name `last_wanted` refuses is not opened.
struct ExactOpen {
  UniqueFd fd;
  int error = 0;
  std::string_view last;  // the last component as given (a part of the path), blanks passed over
  std::string tried;      // the host path that was tried, if one was
};
ExactOpen OpenExactPath(std::string_view dos_path, int flags,
                        bool (*last_wanted)(std::string_view) = nullptr);

// Absolute paths keep the directories they were resolved to (host_cache.h). The directory that
// OpenExactPath has just opened for `dos_path` is kept as resolved.
void KeepOpenedDirectory(std::string_view dos_path);

// The host names in the host directory `host_dir` that equal `name` without regard to case, in
// byte order (from the directory's table of names; none when it cannot be listed).
std::vector<std::string> HostNamesIgnoringCase(const std::string& host_dir, std::string_view name);

// Whether the host path names an entry inside the pinned subdirectory (an upload's file).
bool InPinnedDirectory(const std::string& host_path);

// What the survey before the commands saw of a plain file of the pinned subdirectory: the
// identity of what it is (through a link followed, of what that points to) and its size. The
// pin keeps it, noted in byte order of host names, until it is given up. A copy of an upload's
// file reads only what is still that file, and no further than that size.
struct SurveyedFile {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
};
void NoteSurveyed(std::string host_name, const SurveyedFile& seen);
// What the last survey of the pin saw of the file at `host_path` (in the pinned directory);
// nothing when it saw no plain file of that name.
std::optional<SurveyedFile> SurveyedFileAt(const std::string& host_path);
// A copy met an upload's file that changed since the survey, or while it was copied.
void NoteCopiedFileChanged();

// Joins a host directory as ResolveParent gives it and a host name.
std::string HostJoin(const std::string& host_dir, std::string_view name);

}  // namespace dos
