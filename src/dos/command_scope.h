// Where one command of the interpreter begins and ends, for the host layer: what it keeps for
// the length of a command (host_cache.h) ends with the command.
#pragma once

namespace dos {

// One command, from its start to its end: within it, a resolved directory that the host has
// confirmed once is not confirmed again, until a program that the command starts has run.
class CommandScope {
 public:
  CommandScope();
  ~CommandScope();
  CommandScope(const CommandScope&) = delete;
  CommandScope& operator=(const CommandScope&) = delete;
};

}  // namespace dos
