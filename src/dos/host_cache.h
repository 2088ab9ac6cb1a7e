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
#include <vector>

#include "dos/dir_table.h"
#include "dos/dos_path.h"

namespace dos {

// This process has added and removed these entries in `host_dir`, which looked like `before`
// (StampDirectory) right before: its table follows, and every resolved directory found through
// it is forgotten.
void NoteDirectoryChanged(const std::string& host_dir, const DirStamp& before,
                          const std::vector<std::string>& added,
                          const std::vector<std::string>& removed);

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
