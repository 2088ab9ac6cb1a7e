// The program's command line: its options, then its parameters.
//
// A word is a run of characters with codes 33 to 255; every character with a code from 0 to
// 32 separates words. There is no quoting and no escape, as on DOS: `korvina "a b"` has the
// two parameters `"a` and `b"`.
//
// Options are the words that begin with "--" before the first parameter; every other word is
// a parameter, as the DOS program took it. An option that takes a value takes the next word,
// or what follows "=" in the same word ("--jobs 4", "--jobs=4"). A word that begins with "--"
// and is no option, and one among the parameters (where it would name a directory or stand
// ignored), is a mistake of the command line: a directory of such a name is given as "./--x".
// ParamCount and ParamStr count the parameters alone.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_error.h"
#include "rt/text_string.h"

namespace run {

// What a command line asks for.
struct CommandLine {
  bool help = false;
  bool version = false;
  bool check = false;    // --check [AREA]
  bool dry_run = false;  // --dry-run SOURCE [AREA]
  // How many subdirectories are packed at once (--jobs N); 0 for one per processor.
  unsigned jobs = 1;
  // The words after the options, views of the tail.
  std::vector<std::string_view> parameters;
  // The words that say what is wrong with the command line; empty when nothing is.
  std::string mistake;
};

// The most subdirectories packed at once.
inline constexpr unsigned kMostJobs = 256;

CommandLine ParseCommandLine(std::string_view command_tail);

// The command line of this run, parsed once.
const CommandLine& ThisCommandLine();

// The exit code of a mistake of the command line: that of a source directory that is not
// there, which is what a mistaken word was taken for before options were known.
inline constexpr dos::ErrorCode kCommandLineMistake = dos::kPathNotFound;

// A mistake of this run's command line stops the run with its words and kCommandLineMistake.
void StopOnCommandLineMistake();

std::size_t ParamCount(std::string_view command_tail);
// Parameter n, from 1; the empty string when there are fewer than n.
rt::TextString ParamStr(std::string_view command_tail, std::size_t n);

// The parameters a run takes: the source and the area directory. Words after them are ignored,
// as designed; this is the screen line that says so for the run's `parameters`, empty when
// there are no more than two: "the third parameter, AREA, is ignored", or for more "the third
// and later parameters, X Y Z, are ignored" (at most 10 named, then "and N more"), each word
// shown as the screen may show it.
inline constexpr std::size_t kParametersTaken = 2;
std::string IgnoredParametersLine(const std::vector<std::string_view>& parameters);

}  // namespace run
