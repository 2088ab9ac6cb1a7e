// A directory whose entries are created, never replaced.
//
// The area receives each archive as a new file: an earlier upload's archive, or this upload's
// from an earlier run, is never replaced. While a directory is marked (MarkNoReplace), a copy
// into it that would replace an entry (its host name is the copy's name, letters without
// regard to case) fails, and the copy is put in place by a rename that fails when another
// program has made that name meanwhile. HoldsNameIgnoringCase tells beforehand whether the
// directory holds such an entry.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace dos {

void MarkNoReplace(std::uint64_t device, std::uint64_t inode);
void UnmarkNoReplace();
bool IsNoReplace(std::uint64_t device, std::uint64_t inode);

// What a copy created in the marked directory since it was marked: its host name and what the
// new file is. A copy into it notes what it put in place (NoteCreated), so that the caller can
// tell its own file from one that another program made under the same name.
struct CreatedFile {
  bool made = false;
  std::string host_dir;
  std::string host_name;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
};
void NoteCreated(std::string host_dir, std::string host_name, std::uint64_t device,
                 std::uint64_t inode);
CreatedFile LastCreated();

// Whether the file created is still a plain file under its name, the same file.
bool StillInPlace(const CreatedFile& created);

// Whether the directory that `dos_dir` names holds an entry whose host name is `name`, letters
// without regard to case. A directory that cannot be listed holds nothing that can be told.
bool HoldsNameIgnoringCase(std::string_view dos_dir, std::string_view name);

}  // namespace dos
