# The exit codes from their one home, man/exit_status.txt, made into the two texts that show
# them: KORVINA_EXIT_STATUS_ROFF, the manual's EXIT STATUS section (korvina.1.in takes it
# through configure_file), and generated/run/exit_status_help.h, the list that --help
# prints. A change of the file configures the build again.
set(exit_status_source "${PROJECT_SOURCE_DIR}/man/exit_status.txt")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${exit_status_source}")
file(READ "${exit_status_source}" exit_status_text)

# CMake lists split at ";" and keep "[...]" together; both stand in for themselves here.
string(ASCII 1 semicolon)
string(ASCII 2 open_bracket)
string(ASCII 3 close_bracket)
string(REPLACE ";" "${semicolon}" exit_status_text "${exit_status_text}")
string(REPLACE "[" "${open_bracket}" exit_status_text "${exit_status_text}")
string(REPLACE "]" "${close_bracket}" exit_status_text "${exit_status_text}")
string(REPLACE "\n" ";" exit_status_lines "${exit_status_text}")

# The help's lines are at most 80 characters; a meaning starts in column 11.
set(help_column 11)
set(help_room 69)
set(roff "")
set(help "")
foreach(line IN LISTS exit_status_lines)
  if(line STREQUAL "" OR line MATCHES "^#")
    continue()
  endif()
  if(line MATCHES "^ +(.*)$")
    if(roff STREQUAL "")
      message(FATAL_ERROR "${exit_status_source}: text before the first code: ${line}")
    endif()
    string(APPEND roff "${CMAKE_MATCH_1}\n")
    continue()
  endif()
  if(NOT line MATCHES "^([0-9][-0-9]*) \\| ([^ ].*[^.])$")
    message(FATAL_ERROR "${exit_status_source}: not \"CODE | meaning\": ${line}")
  endif()
  set(code "${CMAKE_MATCH_1}")
  set(meaning "${CMAKE_MATCH_2}")
  string(LENGTH "${meaning}" length)
  if(length GREATER help_room)
    message(FATAL_ERROR "${exit_status_source}: the meaning of ${code} is longer than "
      "${help_room} characters")
  endif()
  if(meaning MATCHES "[\\\"]")
    message(FATAL_ERROR "${exit_status_source}: the meaning of ${code} holds \\ or \"")
  endif()

  # --help: the code in a column of its own, the meaning after it.
  string(LENGTH "${code}" code_length)
  math(EXPR pad "${help_column} - 2 - ${code_length}")
  string(REPEAT " " ${pad} padding)
  string(APPEND help "    \"  ${code}${padding}${meaning}\\n\"\n")

  # The manual: the code, then the meaning as a sentence.
  string(SUBSTRING "${meaning}" 0 1 first)
  string(SUBSTRING "${meaning}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  string(REPLACE "-" "\\-" roff_code "${code}")
  string(APPEND roff ".TP\n.B ${roff_code}\n${first}${rest}.\n")
endforeach()
if(help STREQUAL "")
  message(FATAL_ERROR "${exit_status_source}: no exit code")
endif()

foreach(text roff help)
  string(REPLACE "${semicolon}" ";" ${text} "${${text}}")
  string(REPLACE "${open_bracket}" "[" ${text} "${${text}}")
  string(REPLACE "${close_bracket}" "]" ${text} "${${text}}")
endforeach()
string(REGEX REPLACE "\n$" "" KORVINA_EXIT_STATUS_ROFF "${roff}")
string(REGEX REPLACE "\n$" "" KORVINA_EXIT_STATUS_HELP "${help}")

file(CONFIGURE OUTPUT "${PROJECT_BINARY_DIR}/generated/run/exit_status_help.h" CONTENT
"// The exit codes as `korvina --help` lists them, made by CMake from man/exit_status.txt,
// which also gives the manual's EXIT STATUS section: edit that file, never this one.
#pragma once

#include <string_view>

namespace run {

inline constexpr std::string_view kExitStatusHelp =
@KORVINA_EXIT_STATUS_HELP@;

}  // namespace run
" @ONLY)
