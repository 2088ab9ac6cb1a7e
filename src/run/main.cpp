/*
 * Starts the run, answers requests for information, refuses a mistaken command line, then reads
 * the configuration and scans.
 */
#include "dos/dos_process.h"
#include "rt/run_end.h"
#include "rt/startup.h"
#include "run/check.h"
#include "run/config.h"
#include "run/help.h"
#include "run/params.h"
#include "run/scan.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  rt::StartRun(argc, argv);
  dos::InstallCommandInterpreter(shell::Interpret);
  run::ShowHelpOrVersion();
  run::ShowBanner();
  run::StopOnCommandLineMistake();
  // Comes before the parameter count, because --check may stand without an area directory.
  if (run::ThisCommandLine().check) run::CheckArea();
  if (run::ParamCount(dos::CommandTail()) == 0) run::ShowUsage();
  run::Directories.dry_run = run::ThisCommandLine().dry_run;
  run::ReadConfig();
  run::Scan();
}
