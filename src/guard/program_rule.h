// Where a program may be taken from, decided over plain facts of it.
//
// The rule: a program is never taken from where an upload's files can be. The source tree and
// the work directory hold files that uploaders chose, and the run (often root, or the BBS's
// user) would run one named like the archiver if it looked there. So
// - a directory of PATH is searched only when it begins at the root: an empty or relative one
//   would be the directory the run stands in, which is an upload's while it is packed;
// - a command word with a directory in it (a slash, a backslash, a drive) or that is "." or
//   ".." is never looked up on PATH: it would name a file where the run stands;
// - no program is taken from a directory that is, or lies below, one that no program is taken
//   from (the source tree, the work directory), judged by the identities of the program's
//   place and of every directory above it, so that neither a link nor a bind mount spells its
//   way around it; a place that cannot be known is no program's.
//
// The host layer (dos/dos_process.h, shell/external_command.cpp) gathers the identities and
// asks; nothing here looks at the disk.
#pragma once

#include <span>
#include <string_view>

#include "guard/identity.h"

namespace guard {

// Whether a directory of PATH, as the host names it, is ever searched.
bool MaySearchPathEntry(std::string_view dir);

// Whether a command word is ever looked up on PATH.
bool MayLookUpOnPath(std::string_view word);

// Whether a program may be taken from the place whose identities are `place` (the entry
// itself, then every directory above it to the root), given the directories no program is
// taken from.
bool MayTakeProgramFrom(std::span<const Identity> place, std::span<const Identity> no_program_dirs);

}  // namespace guard
