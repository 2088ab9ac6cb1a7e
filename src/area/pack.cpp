#include "area/pack.h"

namespace area {

PackResult RunPackCommands(const rt::TextString&) { return {true, ""}; }

}  // namespace area
