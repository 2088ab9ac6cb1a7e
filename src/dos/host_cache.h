// What the host layer keeps of the host between calls, and the one way in for notices of
// change.
//
// Three caches spare the host a look it has had before:
//  - the tables of DOS names of directories (dir_table.h), each read once and kept while the
//    directory's stamp (inode, modification and change time) is unchanged; the work directory
//    that the run holds locked is its own, and its table follows the run's own changes
//    without a look at the directory;
//  - the directories of absolute DOS paths already resolved (dos_path.h), each used only once
//    the host has resolved it again with no link on the way, within a command once;
//  - what each open handle was opened on (dos_file.h).
// Each is kept right here, by the calls of this layer that change what it caches, never by a
// caller above: a service that changes a directory's entries calls NoteDirectoryChanged, and
// the end of a program that the run started NoteProgramRan. Nothing above dos/ calls them.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "dos/dir_table.h"
#include "dos/dos_path.h"

namespace dos {

// One change of the entries of the host directory `host_dir` by a service of this layer: opened
// before the first step that may change the directory, told each entry it adds or removes, and
// ending with the notice, on every way out of the service, its failures included. Told nothing,
// it says that the directory holds the entries it held before.
class DirectoryChange {
 public:
  // The directory as it is now.
  explicit DirectoryChange(std::string host_dir);
  // The directory as `before` shows it, the stamp of the table just read of it (ReadDirTable).
  DirectoryChange(std::string host_dir, const DirStamp& before);
  ~DirectoryChange();
  DirectoryChange(const DirectoryChange&) = delete;
  DirectoryChange& operator=(const DirectoryChange&) = delete;

  void Added(const std::string& host_name);
  void Removed(const std::string& host_name);

 private:
  std::string host_dir_;
  DirStamp before_;
  std::vector<std::string> added_;
  std::vector<std::string> removed_;
};

// A program that the run started has ended: what it did to the directories the run holds as
// its own, and on the way to the resolved directories, is not known.
void NoteProgramRan();

// One command of the interpreter, from its start to its end: within it, a resolved directory
// that the host has confirmed once is not confirmed again, until a program that the command
// starts has run.
class CommandScope {
 public:
  CommandScope() = default;
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;

 private:
  CommandConfirmations confirmations_;
};

}  // namespace dos
