// The work directory, opened once and held for the whole run.
//
// Open opens the directory by its DOS path once; from then on everything the run itself does
// to it goes through the open directory, never through the path again: the emptiness check,
// the exclusive lock that keeps any other run out of it, the test that it is the current
// directory, the look at what the archiver left, and the removal of its contents. So a link
// swapped in during the run cannot turn the clean-up onto another directory, and two runs
// that share a work directory take turns: Lock waits while another run holds it (a Ctrl-C
// noticed meanwhile ends the wait), and Unlock lets the next one in.
//
// The runs exclude each other through what only the operator can open: the lock is a flock(2)
// on the directory ".korvina-lock", mode 0700, that the run makes in the work directory as it
// first takes the lock, keeps open, and removes at its end while it holds it (a run that waited
// for that one finds it gone and makes it anew). A lock on the work directory itself could
// be taken by any user who may open it (mode 0755 lets every user read it) and stall every run.
// It is a directory, not a file: arj 3.10, packing the work directory, spins on a hidden plain
// file there and passes over a directory. The emptiness check knows it as korvina's own. Where
// it cannot be made (a dry run writes nothing; a work directory that cannot be written), the
// work directory itself is locked, as nothing is put into it then.
//
// The clean-up never follows a link: a link inside the work directory is removed, never what
// it points to, and a subdirectory is emptied through its own open descriptor.
//
// A run that packs several subdirectories at once gives each job a work directory of its own
// inside the work directory, named as IsJobDirName says, and holds it locked (HoldForRun) from
// its making to its removal. Such a directory is korvina's own: the emptiness check passes
// over one that a live run holds and removes one that none holds (what a killed run left), and
// nothing else looks into or removes it.
#pragma once

#include <cstdint>
#include <string_view>

#include "dos/dir_identity.h"
#include "dos/dos_error.h"
#include "dos/lock_wait.h"
#include "dos/unique_fd.h"

namespace dos {

class WorkDirectory {
 public:
  // kNotOwn: it belongs to another user; kOthersMayWrite: a user other than its owner may
  // write it (an uploader could drop a link among the copies that the archiver follows);
  // kCannotOpen: it is there as far as can be told, but the host did not open it (too many
  // open files, a device fault), as error() says.
  enum class Opened { kOpen, kMissing, kNotADirectory, kNotOwn, kOthersMayWrite, kCannotOpen };
  // kCannotRead: it, or the way to it, could not be looked at (too many open files, a device
  // fault), as error() says.
  enum class State { kEmpty, kNotEmpty, kMissing, kCannotRead };

  // `may_write`: the lock's directory may be made in it (false for a dry run).
  Opened Open(std::string_view dos_path, bool may_write = true);

  WorkDirectory() = default;
  ~WorkDirectory();
  WorkDirectory(WorkDirectory&&) = default;
  WorkDirectory& operator=(WorkDirectory&&) = default;
  // Why the last Open or Check failed as it did.
  ErrorCode error() const { return error_; }
  bool is_open() const { return fd_.valid(); }

  // TryLock takes the lock (flock(2): a directory takes no record lock for writing) when no
  // other run holds it; Lock waits for it, and gives kBroken when a break arrived
  // meanwhile, kTimedOut when the wait's limit passed (the lock is then not held). Holder
  // names who holds it, as far as the host tells.
  bool TryLock();
  WaitEnd Lock();
  LockHolder Holder() const;
  void Unlock();

  // Takes the lock for the rest of the run (false when another program holds it): TryLock and
  // Lock then find it taken, and Unlock leaves it held.
  bool HoldForRun();

  // Missing when the open directory was removed, or `dos_path` no longer leads to it.
  State Check(std::string_view dos_path);

  bool IsCurrent() const;

  // True when every entry is `name` (letters without regard to case); true for no entry.
  bool HoldsNothingBut(std::string_view name) const;

  // True when an entry is a plain file larger than `limit` bytes (or cannot be looked at).
  bool HoldsFileLargerThan(std::uint64_t limit) const;

  ErrorCode RemoveContents() const;

 private:
  UniqueFd fd_;
  UniqueFd lock_;  // the lock's directory, once the lock was first taken
  bool may_write_ = true;
  std::int64_t opener_ = 0;  // the id of the process that opened it
  bool held_for_run_ = false;
  ErrorCode error_ = kNoError;
  DirectoryKey key_;  // the directory as it was opened
};

// Whether a host name is that of the lock's directory in the work directory, ".korvina-lock".
bool IsLockDirName(std::string_view host_name);

// Whether a host name is that of a job's work directory: ".korvina-job-" and six letters or
// digits.
bool IsJobDirName(std::string_view host_name);

}  // namespace dos
