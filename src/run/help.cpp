/*
 * Answers a request for the help or the version from texts fixed at compile time. InfoRequestOf
 * only decides, from the parsed command line, and writes nothing; ShowHelpOrVersion acts on its
 * answer. A mistaken command line passes through here, and StopOnCommandLineMistake reports it
 * afterwards.
 */
#include "run/help.h"

#include "dos/dos_process.h"
#include "rt/run_end.h"
#include "run/exit_status_help.h"
#include "run/params.h"
#include "run/version.h"

namespace run {
namespace {

// The help is this text, the exit codes as the manual lists them, and the manual's name.
constexpr std::string_view kHelp =
    "Usage: korvina [--jobs N] SOURCE [AREA]\n"
    "       korvina --dry-run SOURCE [AREA]\n"
    "       korvina --check [AREA]\n"
    "       korvina --help | -h | /?\n"
    "       korvina --version\n"
    "\n"
    "Builds a file area of a bulletin-board system from a directory tree. For each\n"
    "subdirectory of SOURCE, korvina packs the plain files directly in it into one\n"
    "ARJ archive in AREA, then appends an entry to the listing FILES.BBS in AREA,\n"
    "with the subdirectory's FILE_ID.DIZ as the description. AREA is SOURCE when\n"
    "omitted. Nothing in SOURCE is changed, but for the listing and the archives\n"
    "that are written there when AREA is omitted.\n"
    "\n"
    "KORVINA.INI in the current directory names the work directory on its first\n"
    "line: an empty directory through which the files pass into the archive.\n"
    "\n"
    "Options come before the parameters; a directory named like one is given as\n"
    "./--x. --dry-run makes every check and decision of the run and writes\n"
    "nothing anywhere: no command runs, no entry is written, nothing is created;\n"
    "it says what each subdirectory would become and exits as the run would.\n"
    "--check [AREA] writes nothing: it prints a line for each name that FILES.BBS\n"
    "in AREA (the current directory when omitted) lists whose file is missing\n"
    "and for each *.ARJ archive that it does not list, and exits with 0 when\n"
    "they agree and 1 otherwise. It needs no KORVINA.INI.\n"
    "--jobs N packs up to N subdirectories at once (0: one per processor), each\n"
    "in a work directory of its own inside the work directory; the screen, the\n"
    "listing and the exit code are those of the run without it.\n"
    "\n"
    "Exit status:\n";

constexpr std::string_view kHelpEnd =
    "\n"
    "The full manual: man korvina\n";

// KORVINA_VERSION has to be a string literal, since adjacent literals are joined at compile time.
constexpr std::string_view kVersion = "korvina " KORVINA_VERSION "\n";

}  // namespace

InfoRequest InfoRequestOf(const CommandLine& line) {
  // The parser may have set help before it met the mistake, so this test comes first: "--help --x"
  // gives kNone.
  if (!line.mistake.empty()) return InfoRequest::kNone;
  // Help wins when both options are given.
  if (line.help) return InfoRequest::kHelp;
  if (line.version) return InfoRequest::kVersion;
  // Only parameters count here, and a word with a single "-" is one: "--jobs 4 -h" leaves just
  // "-h" and still gets the help.
  if (line.parameters.size() != 1) return InfoRequest::kNone;
  // The short forms stand as the only word; with another word they name a source directory.
  const std::string_view word = line.parameters.front();
  if (word == "-h" || word == "/?") return InfoRequest::kHelp;
  return InfoRequest::kNone;
}

void ShowHelpOrVersion() {
  switch (InfoRequestOf(ThisCommandLine())) {
    case InfoRequest::kNone:
      // This must return, not break: a break would reach EndRun and end an ordinary run with code
      // 0.
      return;
    case InfoRequest::kHelp:
      // kHelp ends with the heading "Exit status:", so the list of codes has to follow it
      // directly.
      dos::ConsoleOutput(kHelp);
      dos::ConsoleOutput(kExitStatusHelp);
      dos::ConsoleOutput(kHelpEnd);
      break;
    case InfoRequest::kVersion:
      dos::ConsoleOutput(kVersion);
      break;
  }
  rt::EndRun(0);
}

}  // namespace run
