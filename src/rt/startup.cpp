/*
 * Takes the process from main's arguments to a run with its stop handlers set and its standard
 * files on the screen.
 */
#include "rt/startup.h"

#include <string>
#include <string_view>

#include "dos/dos_process.h"
#include "dos/dos_vectors.h"
#include "rt/run_end.h"
#include "rt/screen_file.h"
#include "rt/text_file.h"
#include "screen/screen.h"

namespace rt {

void StartRun(int argc, char** argv) {
  dos::OpenMissingStandardHandles();
  dos::CaptureStartupSignals();
  // Before anything is allocated: no allocation of the run may end it by an exception.
  InstallHeapErrorHandler();
  dos::StartProcess(argc, argv);
  for (std::size_t i = 0; i < kSavedVectorNumbers.size(); ++i) {
    SavedVectors[i] = dos::GetVector(kSavedVectorNumbers[i]);
  }
  // Only after the loop above: SavedVectors must hold the handlers found at the start, not these,
  // for EndOfRun to put back.
  dos::SetVector(dos::kCtrlCVector, BreakVector);
  dos::SetVector(dos::kCriticalErrorVector, CriticalErrorHandler);
  dos::SetVector(dos::kDivideErrorVector, DivideErrorVector);
  dos::SetVector(kOverlayManagerVector, OverlayVector);

  // An empty name opens the process's own standard handles; BindScreenFiles below replaces them
  // with the screen.
  SetFileName(StandardInput, TextString());
  OpenForRead(StandardInput);
  SetFileName(StandardOutput, TextString());
  OpenForWrite(StandardOutput);

  screen::Startup();
  BindScreenFiles();
}

}  // namespace rt
