#include "run/help.h"

#include "dos/dos_process.h"
#include "rt/run_end.h"
#include "run/params.h"

#ifndef KORVINA_VERSION
#define KORVINA_VERSION "0"
#endif

namespace run {
namespace {

constexpr std::string_view kHelp =
    "Usage: korvina SOURCE [AREA]\n"
    "       korvina --help | -h | /?\n"
    "       korvina --version\n"
    "\n"
    "Builds a file area of a bulletin-board system from a directory tree. For each\n"
    "subdirectory of SOURCE, korvina appends an entry to the listing FILES.BBS in\n"
    "AREA, with the subdirectory's FILE_ID.DIZ as the description, and packs the\n"
    "plain files directly in the subdirectory into one ARJ archive in AREA. AREA is\n"
    "SOURCE when omitted. Nothing in SOURCE is changed.\n"
    "\n"
    "KORVINA.INI in the current directory names the work directory on its first\n"
    "line: an empty directory through which the files pass into the archive.\n"
    "\n"
    "Exit status:\n"
    "  0        every subdirectory was listed and packed\n"
    "  1        some subdirectories were not packed or were passed over\n"
    "  2, 3, 4, 5, ...\n"
    "           a file operation failed with this DOS error code: 2 file not found,\n"
    "           3 path not found, 4 no handle left, 5 access denied\n"
    "  8        the first line of KORVINA.INI is empty\n"
    "  101      the disk is full\n"
    "  150-162  a device error\n"
    "  203      out of memory\n"
    "  255      broken off by Ctrl-C, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1 or SIGUSR2\n"
    "\n"
    "The full manual: man korvina\n";

constexpr std::string_view kVersion = "korvina " KORVINA_VERSION "\n";

}  // namespace

InfoRequest InfoRequestOf(std::string_view command_tail) {
  if (ParamCount(command_tail) != 1) return InfoRequest::kNone;
  const rt::TextString word = ParamStr(command_tail, 1);
  const std::string_view text = word.view();
  if (text == "--help" || text == "-h" || text == "/?") return InfoRequest::kHelp;
  if (text == "--version") return InfoRequest::kVersion;
  return InfoRequest::kNone;
}

void ShowHelpOrVersion() {
  switch (InfoRequestOf(dos::CommandTail())) {
    case InfoRequest::kNone:
      return;
    case InfoRequest::kHelp:
      dos::ConsoleOutput(kHelp);
      break;
    case InfoRequest::kVersion:
      dos::ConsoleOutput(kVersion);
      break;
  }
  rt::EndRun(0);
}

}  // namespace run
