#include "area/add_dir.h"

#include "area/pack.h"
#include "rt/find.h"
#include "rt/run_end.h"
#include "rt/startup.h"
#include "rt/text_file.h"

namespace area {
namespace {

// The entry's extension is the archive's, so that the listing names the file the area gets.
constexpr const char* kEntryExtension = ".ARJ                    ";
constexpr const char* kArchiveExtension = ".ARJ";
constexpr std::size_t kNameColumnWidth = 12;
constexpr const char* kFixedField = " [00] ";
constexpr const char* kNoDescription = " \xF0 bez komentara";

rt::TextString DescriptionPath(const AreaDirs& dirs, const rt::TextString& name) {
  return dirs.source + "\\" + name + "\\FILE_ID.DIZ";
}

void ImportDescription(const AreaDirs& dirs, const rt::TextString& name, rt::TextFile& listing) {
  rt::TextFile description;
  rt::SetFileName(description, DescriptionPath(dirs, name));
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
  const rt::TextString archive = name + kArchiveExtension;
  if (archive.size() > kNameColumnWidth) return archive;
  return (name + kEntryExtension).Left(20).Left(kNameColumnWidth);
}

PackResult AddDirToArea(AreaDirs& dirs, const rt::TextString& name) {
  rt::WriteScreen((rt::TextString("Add dir to area ") + name + " ").view());

  rt::TextFile listing;
  rt::SetFileName(listing, dirs.area + "\\FILES.BBS");
  rt::OpenForAppend(listing);
  rt::CheckIo();

  rt::WriteText(listing, NameColumn(name) + kFixedField);
  rt::CheckIo();

  if (rt::PlainFileExists(DescriptionPath(dirs, name))) {
    ImportDescription(dirs, name, listing);
  } else {
    rt::WriteScreenLine("no diz");
    rt::WriteText(listing, kNoDescription);
    rt::WriteLineEnd(listing);
    rt::CheckIo();
  }
  rt::ClearScreen();

  const PackResult packed = RunPackCommands(dirs, name);

  rt::CloseFile(listing);
  rt::CheckIo();
  rt::ClearScreen();

  if (packed.packed) {
    rt::WriteScreenLine("Adding " + name.str() + " ok!");
  } else {
    rt::WriteScreenLine("Adding " + name.str() + " failed: " + ReasonText(packed));
  }
  return packed;
}

}  // namespace area
