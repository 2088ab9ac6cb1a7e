# The system's own code (src/run, src/area, src/rt, src/guard) sees no POSIX: no file of it
# includes a host header or names a host type, directly or through a header of src/ that it
# includes. Only the C++ standard library and zlib are included from outside src/.
# Run as: cmake -DSRC=<the source's src directory> -P posix_layers.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT SRC)
  message(FATAL_ERROR "SRC names no directory")
endif()

set(ALLOWED_HEADERS zlib.h)
set(HOST_TYPES "(^|[^A-Za-z0-9_])(dev_t|ino_t|pid_t|mode_t|uid_t|gid_t|off_t|ssize_t|nlink_t|sigset_t|siginfo_t|struct stat|DIR \\*)([^A-Za-z0-9_]|$)")
set(FAULTS "")

# Follows the quoted includes of `file` (paths below src/) and notes every fault found in it
# and in what it includes; `chain` is how `file` was reached.
function(look_at file chain)
  get_property(seen GLOBAL PROPERTY posix_layers_seen)
  if(file IN_LIST seen)
    return()
  endif()
  set_property(GLOBAL APPEND PROPERTY posix_layers_seen "${file}")
  if(NOT EXISTS "${SRC}/${file}")
    return()
  endif()
  file(STRINGS "${SRC}/${file}" lines)
  foreach(line IN LISTS lines)
    if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*<([^>]+)>")
      set(header "${CMAKE_MATCH_1}")
      # A C++ standard header has no extension.
      if(header MATCHES "\\." AND NOT header IN_LIST ALLOWED_HEADERS)
        set_property(GLOBAL APPEND PROPERTY posix_layers_faults "${chain}${file}: <${header}>")
      endif()
    elseif(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\"")
      look_at("${CMAKE_MATCH_1}" "${chain}${file} -> ")
    else()
      string(REGEX REPLACE "//.*" "" code "${line}")
      if(code MATCHES "${HOST_TYPES}")
        set_property(GLOBAL APPEND PROPERTY posix_layers_faults
                     "${chain}${file}: ${CMAKE_MATCH_2}")
      endif()
    endif()
  endforeach()
endfunction()

foreach(layer run area rt guard)
  file(GLOB files RELATIVE "${SRC}" "${SRC}/${layer}/*.h" "${SRC}/${layer}/*.cpp")
  foreach(file IN LISTS files)
    # Each file is followed afresh, so that every way to a fault is told.
    set_property(GLOBAL PROPERTY posix_layers_seen "")
    look_at("${file}" "")
  endforeach()
endforeach()

get_property(faults GLOBAL PROPERTY posix_layers_faults)
if(faults)
  list(REMOVE_DUPLICATES faults)
  list(JOIN faults "\n  " text)
  message(FATAL_ERROR "POSIX reaches the system's own code:\n  ${text}")
endif()
message(STATUS "no POSIX header or type above dos/")
