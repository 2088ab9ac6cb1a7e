// The help and version texts that a Linux user asks for.
//
// ShowHelpOrVersion looks at the command tail: when its only parameter is "--help", "-h" or
// "/?", it writes the English help to standard output and ends the run with exit code 0;
// when it is "--version", it writes "korvina" and the version the same way. Any other
// command tail returns at once and the run goes on. It is called before the banner, so
// that the text stands alone and can be read by other programs.
#pragma once

#include <string_view>

namespace run {

enum class InfoRequest { kNone, kHelp, kVersion };

InfoRequest InfoRequestOf(std::string_view command_tail);

void ShowHelpOrVersion();

}  // namespace run
