#include "run/config.h"

#include "dos/dos_path.h"
#include "dos/dos_process.h"
#include "rt/find.h"
#include "rt/run_end.h"
#include "rt/startup.h"
#include "rt/text_file.h"
#include "run/params.h"

#ifndef KORVINA_VERSION
#define KORVINA_VERSION "0"
#endif

namespace run {

rt::TextString WorkDir;
rt::TextString SourceDir;
rt::TextString AreaDir;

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

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

bool IsDriveLetter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// A directory string that does not begin at a root names, from the start on, the directory
// it names in the start-up directory: the packing commands change the current directory, and
// a relative string would name another directory after the first subdirectory. A string
// that begins with "\", "/" or a drive and one of them is kept as it is.
rt::TextString Completed(const rt::TextString& dir) {
  const std::string_view text = dir.view();
  if (!text.empty() && IsSeparator(text[0])) return dir;
  std::string_view rest = text;
  if (text.size() >= 2 && IsDriveLetter(text[0]) && text[1] == ':') {
    if (text.size() >= 3 && IsSeparator(text[2])) return dir;
    // Only C: has a current directory here; another drive fails at its first use.
    if (text[0] != 'C' && text[0] != 'c') return dir;
    rest = text.substr(2);
  }
  return rt::TextString(dos::CurrentDirectory()) + "\\" + rest;
}

}  // namespace

void ShowBanner() {
  rt::WriteScreenLine("Create Area from subdirectories   * * *   korvina " KORVINA_VERSION);
  rt::WriteScreenLine("");
}

void ShowUsage() {
  for (const char* line : kUsage) rt::WriteScreenLine(line);
  rt::EndRun(0);
}

void ReadConfig() {
  rt::TextFile file;
  rt::SetFileName(file, "KORVINA.INI");
  rt::OpenForRead(file);
  rt::CheckIo();
  rt::ReadLine(file, WorkDir);
  rt::CheckIo();
  rt::CloseFile(file);
  rt::CheckIo();

  SourceDir = ParamStr(dos::CommandTail(), 1);
  AreaDir = ParamStr(dos::CommandTail(), 2);
  if (AreaDir.empty()) AreaDir = SourceDir;
  if (WorkDir.empty()) rt::EndRun(kNoWorkDirectory);
  WorkDir = Completed(WorkDir);
  SourceDir = Completed(SourceDir);
  AreaDir = Completed(AreaDir);

  const rt::TextString listing = AreaDir + "\\FILES.BBS";
  if (rt::PlainFileExists(listing)) return;
  rt::SetFileName(file, listing);
  rt::OpenForWrite(file);
  rt::CheckIo();
  rt::CloseFile(file);
  rt::CheckIo();
}

}  // namespace run
