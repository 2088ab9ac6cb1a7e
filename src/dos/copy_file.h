// The copy of one plain file, as COPY makes each of its copies.
//
// OpenCopyDestination opens the directory that the copies go into once; every copy is then
// created, renamed into place and tidied up through that open directory, so a link put in the
// place of the directory meanwhile never leads a copy elsewhere. CopyFile opens its source as
// the directory search saw it (host_entry.h): a plain file, or a link that is followed to one;
// an entry replaced by another user's link since the search is not copied. The copy is written
// under a hidden temporary name, created new (never through an existing entry), and renamed to
// its name when complete: rename replaces an entry of that name itself, a link included, and
// never writes to what a link points to. An entry that the copy would replace and that is a
// link not followed is a system entry, and is never replaced.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "dos/copy_result.h"
#include "dos/unique_fd.h"

namespace dos {

// The directory the copies go into: its host path ("" is the current directory), for its table
// of names, and the directory itself, open.
struct CopyDestination {
  std::string dir;
  UniqueFd dir_fd;
  struct stat opened {};  // the directory as it was opened
};

// Fails (an invalid dir_fd) for what is no directory, or a link that is not followed.
CopyDestination OpenCopyDestination(const std::string& host_dir);

// Where the copies of one COPY go, for the DOS path it names as its destination: a directory
// (or a link followed to one), into which each copy goes under a name of its own, or else one
// file's name in the directory that holds it. A directory that the host layer keeps from an
// earlier lookup is opened at once (OpenKeptDirectory); any other destination is looked up.
struct CopyTarget {
  ErrorCode error = kNoError;  // the destination's path cannot be looked up
  bool into_directory = false;
  // Where not into a directory: the name the one copy arrives under. An existing entry of that
  // name, letters without regard to case, keeps its host name; otherwise it is the name as
  // written, also when it is another entry's alias.
  std::string file_name;
  CopyDestination dir;  // the directory, open; an invalid dir_fd where it is none
};
CopyTarget OpenCopyTarget(std::string_view dos_path);

// Copies the plain file at `source_path` into `destination` under `name`, reading no further
// than its size as the opened file shows it; a file of the pinned subdirectory (an upload's)
// only when it is still the file the survey before the commands saw, of that size. A source
// that shrinks, grows or is written while it is copied is not copied (kChanged). An entry whose
// host name is `name`, or else the first in byte order with the same letters in any case, is
// replaced; never a directory, never the source itself. An entry there that may not be
// replaced, or a source that is no plain file, is kAccessDenied.
CopyResult CopyFile(const std::string& source_path, const CopyDestination& destination,
                    const std::string& name);

}  // namespace dos
