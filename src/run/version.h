// The program's version, as the build gives it (CMake's project version); "0" in a build that
// gives none.
#pragma once

#ifndef KORVINA_VERSION
#define KORVINA_VERSION "0"
#endif
