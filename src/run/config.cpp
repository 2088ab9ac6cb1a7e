#include "run/config.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "area/listing_name.h"
#include "area/pack.h"
#include "dos/copy_leftovers.h"
#include "dos/dir_identity.h"
#include "dos/dos_file.h"
#include "dos/dos_process.h"
#include "dos/listing_look.h"
#include "dos/true_name.h"
#include "dos/write_access.h"
#include "guard/listing_rule.h"
#include "rt/error_text.h"
#include "rt/find.h"
#include "rt/run_end.h"
#include "rt/screen_file.h"
#include "rt/text_file.h"
#include "run/params.h"
#include "run/version.h"
#include "shell/shell.h"

namespace run {

area::AreaDirs Directories;

namespace {

constexpr const char* kUsage[] = {
    "KORVINA.INI musi obsahovat meno prazdneho adresara bez podadresarov! ",
    "Prvy parameter je adresar, ktoreho podadresare sa maju spakovat ako",
    "samostatne subory s meno prislusneho adresara. Druhy parameter je meno",
    "adresara, kam sa maju tieto baliky umiestnovat. To tohoto adresara sa",
    "zaroven umiestnuje aj subor FILES.BBS a prevadza sa do neho zapis.",
    "Pokial program najde DIZ subor, tak ho prida ako komentar do FILES.BBS",
    "",
};

[[noreturn]] void Stop(const std::string& screen_line, std::uint16_t error_number,
                       rt::CheckSite site = rt::CheckSite::Here()) {
  rt::StopWithLine(screen_line, error_number, rt::LocationOf(site));
}

// Each directory string as the operator gave it, kept before it is made whole, and where it
// came from.
struct GivenDir {
  rt::TextString text;
  const char* where = "";
};
GivenDir g_given[3];

const GivenDir& Given(DirString which) {
  return g_given[static_cast<int>(which)];
}

const rt::TextString& DosForm(DirString which) {
  switch (which) {
    case DirString::kWork:
      return WorkDir;
    case DirString::kSource:
      return SourceDir;
    case DirString::kArea:
      break;
  }
  return AreaDir;
}

void KeepGiven() {
  g_given[static_cast<int>(DirString::kWork)] = {WorkDir, "the first line of KORVINA.INI"};
  g_given[static_cast<int>(DirString::kSource)] = {SourceDir, "the first parameter"};
  const bool second = !ParamStr(dos::CommandTail(), 2).empty();
  g_given[static_cast<int>(DirString::kArea)] = {
      AreaDir, second ? "the second parameter" : "the first parameter"};
}

// The start-up directory in its full DOS form, named once; one that cannot be named stops
// the run rather than be guessed.
const rt::TextString& StartupDirectory() {
  static const rt::TextString named = [] {
    const dos::TrueNameResult current = dos::TrueName(".");
    if (current.error != dos::kNoError) {
      Stop("Cannot name the current directory: " + rt::ErrorMeaning(dos::kPathNotFound),
           dos::kPathNotFound);
    }
    return rt::TextString(current.dos_path);
  }();
  return named;
}

// A directory string made whole: the full DOS form of the directory it names, so that it
// means the same for the whole run whatever the commands make current. Of a string that names
// no directory, the part that does is made whole and the rest keeps its words, joined by "\"
// and without blanks at its end, so that a screen line names it as DOS would; a relative one
// is put below the start-up directory.
rt::TextString MadeWhole(const rt::TextString& dir) {
  std::string_view text = dir.view();
  const std::size_t last = text.find_last_not_of(' ');
  // Blanks alone name nothing, and a cut string is never used.
  if (last == std::string_view::npos || dir.cut()) return dir;
  text = text.substr(0, last + 1);
  // The start-up directory is named only for a string that needs it.
  const dos::TrueNameResult whole = dos::OperatorTrueName(text);
  if (whole.error == dos::kNoError) return rt::TextString(whole.dos_path);
  const bool relative = dos::IsRelativeDosPath(text);
  return rt::TextString(dos::WholeDosPath(text, relative ? StartupDirectory().str() : "C:\\"));
}

// The listing as a stop line names it: its DOS form, and the area directory as the operator
// gave it and where it came from.
std::string ListingWithOrigin(const rt::TextString& listing) {
  const GivenDir& given = Given(DirString::kArea);
  return rt::Shown(listing.view()) + " (in " + rt::Shown(given.text.view()) + ", " + given.where +
         ")";
}

std::string CannotUseTheWorkDirectory() {
  return "Cannot use the work directory " + ShownWithOrigin(DirString::kWork) + ": ";
}

// The work directory is opened once and must be an empty directory before anything is
// written. The check takes the lock, so a run that shares it waits for the other run's
// subdirectory instead of finding it not empty.
void OpenWorkDirectory() {
  const std::string named = CannotUseTheWorkDirectory();
  // A name cut at 255 characters would open some other directory (S19).
  if (WorkDir.cut()) Stop(named + "its name is longer than 255 characters", dos::kPathNotFound);
  // A dry run makes nothing in it, not even the lock's directory.
  switch (Directories.work_dir.Open(WorkDir.view(), !Directories.dry_run)) {
    case dos::WorkDirectory::Opened::kOpen:
      break;
    case dos::WorkDirectory::Opened::kMissing:
      Stop(named + "it does not exist", dos::kPathNotFound);
    case dos::WorkDirectory::Opened::kNotADirectory:
      Stop(named + "it is not a directory", dos::kPathNotFound);
    case dos::WorkDirectory::Opened::kNotOwn:
      Stop(named + "it belongs to another user", dos::kAccessDenied);
    case dos::WorkDirectory::Opened::kOthersMayWrite:
      Stop(named + "users other than its owner may write it", dos::kAccessDenied);
    case dos::WorkDirectory::Opened::kCannotOpen:
      Stop(named + rt::ErrorMeaning(Directories.work_dir.error()), Directories.work_dir.error());
  }
  rt::LockWorkDirectory(Directories.work_dir, WorkDir.view());
  const dos::WorkDirectory::State state = Directories.work_dir.Check(WorkDir.view());
  Directories.work_dir.Unlock();
  if (state == dos::WorkDirectory::State::kMissing) {
    Stop(named + "it does not exist", dos::kPathNotFound);
  }
  if (state == dos::WorkDirectory::State::kCannotRead) {
    Stop(named + rt::ErrorMeaning(Directories.work_dir.error()), Directories.work_dir.error());
  }
  if (state == dos::WorkDirectory::State::kNotEmpty) {
    Stop(named + "it is not empty", dos::kAccessDenied);
  }
}

// What the listing's rule (guard/listing_rule.h) refuses, or what could not be looked at,
// stops the run: `look` is what the host told of the listing as `doing` it.
void StopOnRefusedListing(const dos::ListingLook& look, const rt::TextString& listing,
                          const char* doing) {
  const std::string named = std::string(doing) + " " + ListingWithOrigin(listing) + ": ";
  if (look.error != dos::kNoError && look.facts.found) {
    Stop(named + rt::ErrorMeaning(look.error), look.error);
  }
  if (const std::optional<guard::ListingRefusal> refused = guard::JudgeListing(look.facts)) {
    Stop(named + std::string(guard::RefusalText(*refused)), dos::kAccessDenied);
  }
}

// The listing as the entry is about to be written: held open and locked, the file at its name
// then, judged before anything of it is read or changed.
void JudgeHeldListing(const rt::TextFile& file) {
  StopOnRefusedListing(dos::LookAtOpenListing(file.handle, file.name.view()), file.name,
                       "Cannot write");
}

// An existing listing that its rule refuses, or that does not open for appending, and an area
// that cannot take a new one, each stop the run. The listing is judged by its name and again as
// opened, for what the handle is open on.
void CheckListing(const rt::TextString& listing) {
  const dos::ListingLook look = dos::LookAtListing(listing.view());
  StopOnRefusedListing(look, listing, "Cannot open");
  if (!look.facts.found) {
    if (const dos::ErrorCode error = dos::CanCreateIn(AreaDir.view()); error != dos::kNoError) {
      Stop("Cannot create " + ListingWithOrigin(listing) + ": " + rt::ErrorMeaning(error), error);
    }
    return;
  }
  if (Directories.dry_run) {
    // A dry run opens nothing for writing: it asks the host what a write would meet.
    if (const dos::ErrorCode error = dos::MayWriteFile(listing.view()); error != dos::kNoError) {
      Stop("Cannot open " + ListingWithOrigin(listing) + ": " + rt::ErrorMeaning(error), error);
    }
    return;
  }
  const dos::OpenResult opened = dos::OpenFile(listing.view(), dos::OpenAccess::kAppend);
  if (opened.error != dos::kNoError) {
    Stop("Cannot open " + ListingWithOrigin(listing) + ": " + rt::ErrorMeaning(opened.error),
         opened.error);
  }
  const dos::ListingLook held = dos::LookAtOpenListing(opened.handle, listing.view());
  dos::CloseHandle(opened.handle);
  StopOnRefusedListing(held, listing, "Cannot open");
}

// Only the built-in interpreter can pack on this host: an external one runs CD in a process
// of its own, so the commands after it are rightly not run. A COMSPEC that names such a
// program is a mistake of the operator's; an empty one (the scan and the descriptions alone),
// a relative one and one that names no program stay as they are.
// S28: only the built-in interpreter packs.
void CheckInterpreter(const rt::TextString& interpreter) {
  if (interpreter.cut()) return;
  if (const std::optional<std::string> program = dos::HostProgramOf(interpreter.view())) {
    Stop("COMSPEC names " + rt::Shown(*program) +
             ": only the built-in interpreter can pack on this host",
         dos::kAccessDenied);
  }
}

// The mistakes that would show only once the listing is touched: a listing that cannot be
// written, a work directory that is the area or the source, no archiver for the built-in
// interpreter. Each stops the run before anything is written.
void CheckBeforeListing() {
  const std::optional<dos::DirectoryKey> work = dos::KeyOf(WorkDir.view());
  const std::string named = CannotUseTheWorkDirectory();
  // S22: the work directory is neither the area nor the source.
  if (work && work == dos::KeyOf(AreaDir.view())) {
    Stop(named + "it is the area directory", dos::kAccessDenied);
  }
  if (work && work == dos::KeyOf(SourceDir.view())) {
    Stop(named + "it is the source directory", dos::kAccessDenied);
  }

  CheckListing(area::ListingIn(AreaDir));

  // The area takes every archive as a new file.
  if (const dos::ErrorCode error = dos::CanCreateIn(AreaDir.view());
      error != dos::kNoError && error != dos::kPathNotFound) {
    Stop("Cannot write into the area directory " + ShownWithOrigin(DirString::kArea) + ": " +
             rt::ErrorMeaning(error),
         error);
  }

  const rt::TextString interpreter = area::EnvironmentValue("COMSPEC");
  CheckInterpreter(interpreter);
  if (!interpreter.empty() && dos::IsBuiltInInterpreter(interpreter.view()) &&
      !shell::FindsProgram("ARJ")) {
    Stop("Cannot find ARJ on PATH: " + rt::ErrorMeaning(dos::kFileNotFound), dos::kFileNotFound);
  }
}

// What a dry run says once the checks before the listing have passed: that it writes nothing,
// and what the checks of the listing and the area could not prove.
void ShowDryRun(bool listing_exists) {
  rt::WriteScreenLine("Dry run: nothing is written, no command is run");
  rt::WriteScreenLine(
      std::string(listing_exists ? "FILES.BBS may be written" : "FILES.BBS would be created") +
      " and the area may take new files as far as the permissions and the file system's "
      "read-only flag tell; a create is not proven");
}

}  // namespace

std::string ShownWithOrigin(DirString which) {
  const rt::TextString& dos_form = DosForm(which);
  const GivenDir& given = Given(which);
  std::string text = rt::Shown(dos_form.view()) + " (";
  if (given.text != dos_form) text += rt::Shown(given.text.view()) + ", ";
  return text + given.where + ")";
}

std::string OptionHint() {
  const rt::TextString first = ParamStr(dos::CommandTail(), 1);
  if (!first.view().starts_with('-')) return {};
  return "; options begin with --, see korvina --help";
}

void ShowBanner() {
  rt::WriteScreenLine("Create Area from subdirectories   * * *   korvina " KORVINA_VERSION);
  rt::WriteScreenLine("");
}

void ShowUsage() {
  for (const char* line : kUsage) rt::WriteScreenLine(line);
  rt::EndRun(0);
}

void ReadConfig() {
  // Words after the two parameters are ignored, as designed, and the screen says so.
  if (const std::string line = IgnoredParametersLine(ThisCommandLine().parameters); !line.empty()) {
    rt::WriteScreenLine(line);
  }
  rt::TextFile file;
  rt::SetFileName(file, "KORVINA.INI");
  rt::OpenForRead(file);
  if (rt::PendingIoError != 0 && !OptionHint().empty() &&
      dos::TrueName(ParamStr(dos::CommandTail(), 1).view()).error != dos::kNoError) {
    // Before the configuration is read: say at once that the parameter is no option.
    Stop(rt::FailureLine(rt::LastIoFailure) + "; " +
             rt::Shown(ParamStr(dos::CommandTail(), 1).view()) +
             " (the first parameter) names no directory" + OptionHint(),
         rt::PendingIoError);
  }
  rt::CheckIo();
  rt::ReadLine(file, WorkDir);
  rt::CheckIo();
  rt::CloseFile(file);
  rt::CheckIo();

  SourceDir = ParamStr(dos::CommandTail(), 1);
  AreaDir = ParamStr(dos::CommandTail(), 2);
  if (AreaDir.empty()) AreaDir = SourceDir;
  if (WorkDir.empty()) {
    Stop("KORVINA.INI names no work directory: its first line is empty", kNoWorkDirectory);
  }
  KeepGiven();
  WorkDir = MadeWhole(WorkDir);
  SourceDir = MadeWhole(SourceDir);
  AreaDir = MadeWhole(AreaDir);
  OpenWorkDirectory();
}

void PrepareArea() {
  dos::SetDirectoriesNoProgramIsTaken({SourceDir.view(), WorkDir.view()});
  CheckBeforeListing();
  if (const std::optional<dos::DirectoryKey> area = dos::KeyOf(AreaDir.view())) {
    Directories.area_key = *area;
  }
  const rt::TextString listing = area::ListingIn(AreaDir);
  if (Directories.dry_run) {
    ShowDryRun(dos::LookAtListing(listing.view()).facts.found);
    return;
  }
  // What a killed run's copy left in the area; a live run's copy is held locked and stays.
  dos::RemoveCopyLeftovers(AreaDir.view());

  // Each entry is written into the listing only once its rule is kept by the file held.
  rt::JudgeHeldForAppend = JudgeHeldListing;  // S27
  // A new listing is created only where no entry has the name: one that another program made
  // meanwhile is never emptied, and is judged as the entry is written.
  if (dos::LookAtListing(listing.view()).facts.found) return;
  const dos::OpenResult created = dos::CreateNewFile(listing.view());
  if (created.error == dos::kFileExists) return;
  if (created.error != dos::kNoError) {
    Stop("Cannot create " + ListingWithOrigin(listing) + ": " + rt::ErrorMeaning(created.error),
         created.error);
  }
  if (const dos::ErrorCode closed = dos::CloseHandle(created.handle); closed != dos::kNoError) {
    Stop("Cannot create " + ListingWithOrigin(listing) + ": " + rt::ErrorMeaning(closed), closed);
  }
}

}  // namespace run
