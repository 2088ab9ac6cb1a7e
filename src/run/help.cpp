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
    "subdirectory of SOURCE, korvina appends an entry to AREA\\FILES.BBS (the description\n"
    "taken from the subdirectory's FILE_ID.DIZ) and packs the plain files directly in the\n"
    "subdirectory into one ARJ archive in AREA. AREA is SOURCE when omitted. Nothing in\n"
    "SOURCE is changed.\n"
    "\n"
    "KORVINA.INI in the current directory names, on its first line, the work directory: an\n"
    "empty directory through which the files pass on their way into the archive.\n"
    "\n"
    "Exit status:\n"
    "  0        every subdirectory was listed and packed\n"
    "  1        some subdirectories were not packed or were passed over\n"
    "  2-5      a file operation failed with this DOS error (2 file not found, 3 path not\n"
    "           found, 4 no handle left, 5 access denied), and so do other DOS codes\n"
    "  8        the first line of KORVINA.INI is empty\n"
    "  101      the disk is full\n"
    "  150-162  a device error\n"
    "  255      broken off by Ctrl-C, SIGTERM or SIGHUP\n"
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
