// Packing one subdirectory into NAME.ARJ in the area directory.
//
// RunPackCommands hands seven command lines, one after the other, to the command interpreter
// that COMSPEC names: copy the subdirectory's files into the work directory, enter it, run
// "d" there, move the files into the archive with ARJ, copy the archive into the area,
// delete it from the work directory, and enter the area directory. Around them the program's
// interrupt handlers are set aside (ExchangeVectors), so that the children run as the
// program was started.
#pragma once

#include "rt/text_string.h"

namespace area {

struct PackResult {
  bool packed = false;
  const char* reason = "";  // why not, when not packed
};

PackResult RunPackCommands(const rt::TextString& name);

}  // namespace area
