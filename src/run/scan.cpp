#include "run/scan.h"

#include <string>

#include "area/add_dir.h"
#include "rt/run_end.h"
#include "rt/startup.h"
#include "rt/text_file.h"
#include "run/config.h"

namespace run {

rt::FindRecord ScanRecord;

namespace {

constexpr std::uint16_t kPathNotFound = 3;
constexpr std::uint16_t kFirstDeviceError = 150;

// The first step of the scan found no directory to list: stop as a failed open would.
void CheckSourceDirectory(std::source_location site = std::source_location::current()) {
  if (rt::LastDosError == kPathNotFound || rt::LastDosError >= kFirstDeviceError) {
    rt::StopOnError(rt::LastDosError, rt::LocationOf(site));
  }
}

}  // namespace

void Scan() {
  unsigned not_packed = 0;
  rt::FindFirstEntry(SourceDir + "\\*.*", rt::MaskDirectories, ScanRecord);
  CheckSourceDirectory();
  while (rt::LastDosError == 0) {
    const rt::TextString name = ScanRecord.name;
    if (name != rt::TextString("..") && name != rt::TextString(".") &&
        !rt::PlainFileExists(SourceDir + "\\" + name)) {
      if (area::AddDirToArea(name) == area::AddResult::kNotPacked) ++not_packed;
    }
    rt::FindNextEntry(ScanRecord);
  }
  rt::ClearScreen();
  rt::WriteScreenLine("");
  if (not_packed == 0) {
    rt::WriteScreenLine(" Area is succesfully created with FILES.BBS");
    rt::EndRun(0);
  }
  rt::WriteScreenLine(" Area is created with FILES.BBS; subdirectories not packed: " +
                      std::to_string(not_packed));
  rt::EndRun(kSomeNotPacked);
}

}  // namespace run
