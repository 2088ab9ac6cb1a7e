// Where one command of the interpreter begins and ends, for the host layer: what it keeps for
// the length of a command (host_cache.h) ends with the command.
#pragma once

namespace dos {

// One command, from its start to its end: within it, a resolved directory that the host has
// confirmed once is not confirmed again, until a program that the command starts has run.
// Within a SubdirectoryScope it is part of that scope's round.
class CommandScope {
 public:
  CommandScope();
  ~CommandScope();
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;
};

// The steps of the run over one subdirectory, its commands among them, from the pin to the
// entry: one round, as one command is alone. A resolved directory that the host has confirmed,
// and a holder found as stamped, in one step are not looked at again in the next, until a
// program that a command starts has run.
class SubdirectoryScope {
 public:
  SubdirectoryScope();
  ~SubdirectoryScope();
  SubdirectoryScope(const SubdirectoryScope&) = delete;
  SubdirectoryScope& operator=(const SubdirectoryScope&) = delete;
};

}  // namespace dos
