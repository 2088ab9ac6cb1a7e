// The plain files that a COPY or DEL source names: a name without wildcards finds the one
// file the path lookup finds, a last component with wildcards every plain file of its
// directory that matches. Hidden, system and directory entries never match.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "dos/dos_error.h"

namespace shell {

struct PlainFile {
  std::string host_path;
  std::string host_dir;
  std::string host_name;
  std::string dos_name;    // the name the search reports
  std::string given_name;  // the last component as written, for a source without wildcards
};

struct PlainFiles {
  dos::ErrorCode error = dos::kNoError;
  bool wildcards = false;
  std::vector<PlainFile> files;
};

PlainFiles FindPlainFiles(std::string_view dos_pattern);

}  // namespace shell
