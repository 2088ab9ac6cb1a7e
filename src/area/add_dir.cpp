#include "area/add_dir.h"

#include "area/pack.h"
#include "rt/find.h"
#include "rt/run_end.h"
#include "rt/startup.h"
#include "rt/text_file.h"
#include "run/config.h"

namespace area {
namespace {

// The entry's extension is the archive's, so that the listing names the file the area gets.
constexpr const char* kEntryExtension = ".ARJ                    ";
constexpr const char* kFixedField = " [00] ";
constexpr const char* kNoDescription = " \xF0 bez komentara";

rt::TextString DescriptionPath(const rt::TextString& name) {
  return run::SourceDir + "\\" + name + "\\FILE_ID.DIZ";
}

void ImportDescription(const rt::TextString& name, rt::TextFile& listing) {
  rt::TextFile description;
  rt::SetFileName(description, DescriptionPath(name));
  rt::OpenForRead(description);
  rt::CheckIo();
  rt::TextString line;
  bool at_end = false;
  do {
    rt::ReadLine(description, line);
    rt::CheckIo();
    rt::WriteText(listing, rt::TextString("+") + line);
    rt::WriteLineEnd(listing);
    rt::CheckIo();
    at_end = rt::AtEndOfFile(description);
    rt::CheckIo();
  } while (!at_end);
  rt::CloseFile(description);
  rt::CheckIo();
  rt::WriteScreenLine("DiZ found..");
}

}  // namespace

rt::TextString NameColumn(const rt::TextString& name) {
  return (name + kEntryExtension).Left(20).Left(12);
}

AddResult AddDirToArea(const rt::TextString& name) {
  rt::WriteScreen((rt::TextString("Add dir to area ") + name + " ").view());

  rt::TextFile listing;
  rt::SetFileName(listing, run::AreaDir + "\\FILES.BBS");
  rt::OpenForAppend(listing);
  rt::CheckIo();

  rt::WriteText(listing, NameColumn(name) + kFixedField);
  rt::CheckIo();

  if (rt::PlainFileExists(DescriptionPath(name))) {
    ImportDescription(name, listing);
  } else {
    rt::WriteScreenLine("no diz");
    rt::WriteText(listing, kNoDescription);
    rt::WriteLineEnd(listing);
    rt::CheckIo();
  }
  rt::ClearScreen();

  const PackResult packed = RunPackCommands(name);

  rt::CloseFile(listing);
  rt::CheckIo();
  rt::ClearScreen();

  if (packed.packed) {
    rt::WriteScreenLine((rt::TextString("Adding ") + name + " ok!").view());
  } else {
    rt::WriteScreenLine((rt::TextString("Adding ") + name + " failed: " + packed.reason).view());
  }
  return packed.packed ? AddResult::kPacked : AddResult::kNotPacked;
}

}  // namespace area
