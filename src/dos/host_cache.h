// What the host layer keeps of the host between calls, and the one way in for notices of
// change: every cache of dos/ keeps its state here, and its rule is told here once.
//
// Three caches spare the host a look it has had before:
//  - The table of DOS names of each directory (dir_table.h), read once and kept (64 of them,
//    the least recently used going first) while the directory's stamp, its device, inode,
//    modification and change time, is as it was when the table was read. A table read within
//    the tick of the file-system clock of the directory's last change is not trusted again,
//    since a second change in that tick would not show. The directory that the run holds
//    locked (OwnDirectory: the work directory) changes only by what the run does: its table is
//    trusted whatever its stamp says. A job's worker takes the area's table as the run saw it
//    when the worker started (KeepTableAsSeen). Without the tables every lookup by DOS name
//    would list its directory, and a run over N subdirectories would cost O(N^2).
//  - The directories of absolute DOS paths already resolved (16 of them, the most recently used
//    first; dos_path.cpp decides which are kept), each used only once the host has resolved
//    its host path again with no link allowed; within one command, or the steps over one
//    subdirectory (command_scope.h), a directory confirmed once, and a holder found as stamped,
//    are not looked at again, until a program that a command starts has run. A
//    kept directory stands for a whole path, not only for the way to a name in it, only while
//    the directory that holds it is as its stamp showed at the lookup.
//  - What each open handle was opened on (dos_file.h), noted at the open and forgotten at the
//    close.
//
// The rule that keeps them right: the call of this layer that changes what a cache holds
// tells it, never a caller above. A service that changes the entries of a directory opens a
// DirectoryChange on it before the change and tells it each entry added or removed; when the
// scope ends, on every way out of the service, the directory's table follows the change without
// a look at the directory (where the table was right before the change, and the directory is
// still the one stamped; else it is read afresh at the next lookup), and every resolved
// directory found through it is forgotten, since a name added or removed there can change what
// a name given in a path means. The end of a program that the run started (NoteProgramRan)
// leaves unknown what it did: the run's own directory is read afresh at the next lookup, and
// every confirmation ends. A lookup that follows links no other lookup may follow, and the
// emptying of the work directory, forget the resolved directories (ForgetResolvedDirs). Nothing
// above dos/ sees a cache: the shell only marks where a command begins and ends.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dir_table.h"
#include "dos/dos_error.h"
#include "dos/handle_identity.h"

namespace dos {

// What a directory looked like at one moment.
struct DirStamp {
  bool valid = false;
  dev_t device = 0;
  ino_t inode = 0;
  struct timespec modified {};
  struct timespec changed {};
};

DirStamp StampDirectory(const std::string& host_dir);

// The tables of names.

struct DirTableResult {
  std::shared_ptr<const DirTable> table;  // null on failure
  ErrorCode error = kNoError;
  DirStamp stamp;  // the directory as the table was looked up, to open a DirectoryChange with
};

// The table of the host directory `host_dir` (a host path, absolute or relative to the
// current directory).
DirTableResult ReadDirTable(const std::string& host_dir);

// The same for the directory open at `dir_fd`, which has not been read from yet: a table
// that must be read is read through it.
DirTableResult ReadOpenDirTable(int dir_fd);

// The same for `host_dir` that was found to be the directory `device`/`inode` (opened, and
// held open since): the owned directory's table is given without looking at it again.
DirTableResult ReadDirTable(const std::string& host_dir, dev_t device, ino_t inode);

// The directory `device`/`inode` is this run's own until DisownDirectory: nothing but this
// process changes it, save the programs the run starts. A table of it read while it is owned
// is trusted whatever its stamp says, and follows the process's own changes without looking at
// the directory again; DistrustOwnedDirectory, called once a started program has ended or once
// the directory was changed past a DirectoryChange, has it read afresh at the next lookup.
void OwnDirectory(dev_t device, ino_t inode);
// The owned directory `device`/`inode` holds these entries, as a whole listing of it through
// its open descriptor has just found them.
void NoteOwnedDirectoryListed(dev_t device, ino_t inode, const std::vector<std::string>& names);
void DisownDirectory();
void DistrustOwnedDirectory();
// Whether the directory `device`/`inode` is the run's own now.
bool IsOwnedDirectory(dev_t device, ino_t inode);

// For a job's worker (job_process.h), which never changes the area: the kept table of the
// directory `device`/`inode` is taken as it is, whatever its stamp says, as the run saw it when
// the worker started. The run changes the area meanwhile by its steps into it, each of which
// adds only a name that no other subdirectory of the run can have; without this each worker
// would read the whole area again, and a run over N subdirectories would cost O(N^2).
void KeepTableAsSeen(dev_t device, ino_t inode);

// The resolved directories (dos_path.cpp resolves, and decides what is kept).

// A directory part of an absolute DOS path as given (its components joined by "\\"), the host
// path it was found at with no link on the way, and the stamp of the directory that holds it
// at the lookup, valid only where no change of the same clock tick could hide behind it.
struct ResolvedDir {
  std::string dos_dir;
  std::string host_dir;
  DirStamp parent;
  std::uint64_t confirmed = 0;    // the round of confirmations it was last confirmed in
  std::uint64_t holder_seen = 0;  // the round its holder was last found as stamped in
};

// Whether any directory is kept.
bool AnyResolved();
// The kept directory of the DOS directory `dos_dir`, made the most recently used; null when
// none is kept.
ResolvedDir* FindResolved(std::string_view dos_dir);
void KeepResolved(std::string dos_dir, std::string host_dir, DirStamp parent = {});
void DropResolved(std::string_view dos_dir);
// Forgets every kept directory.
void ForgetResolvedDirs();
// The stamp of `host_dir` when no change in the clock tick of `moment` can hide behind it (its
// last change came in an earlier tick); else an invalid one.
DirStamp StampSettledBefore(const std::string& host_dir, const struct timespec& moment);
// Whether the directory `host_dir` is as the valid stamp `stamp` shows it.
bool StillAsStamped(const std::string& host_dir, const DirStamp& stamp);
// Whether the host has confirmed the kept directory already in the present command.
bool ConfirmedInCommand(const ResolvedDir& dir);
// The host has confirmed it now: within the present command it need not be again.
void NoteConfirmed(ResolvedDir& dir);
// The same for the directory that holds it, found as its stamp shows it.
bool HolderSeenInCommand(const ResolvedDir& dir);
void NoteHolderSeen(ResolvedDir& dir);

// The notices of change.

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

// The handles.

// The handle `fd` of OpenFile or CreateFile (dos_file.h) is open on `identity`; it is closed.
void NoteHandleOpened(int fd, const HandleIdentity& identity);
void NoteHandleClosed(int fd);
// What the open handle `fd` was opened on; nothing known for any other.
HandleIdentity KeptHandleIdentity(int fd);

// A program that the run started has ended: what it did to the directories the run holds as
// its own, and on the way to the resolved directories, is not known.
void NoteProgramRan();

}  // namespace dos
