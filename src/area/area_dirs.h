// The directories of a run, as the configuration made them: handed down to each subdirectory.
//
// The three directory strings are whole DOS paths (drive, DOS names, no "." or "..") wherever
// the directory exists, so they name the same directories for the whole run. The work
// directory is also held open (work_dir.h): everything the run itself does to it goes through
// that open directory. A dry run goes the same way as far as the first write step of each
// part, and stops short of it.
#pragma once

#include "dos/dir_identity.h"
#include "dos/work_dir.h"
#include "rt/text_string.h"

namespace area {

struct AreaDirs {
  rt::TextString source;
  rt::TextString area;
  rt::TextString work;
  dos::WorkDirectory work_dir;
  dos::DirectoryKey area_key;  // what the area directory is
  // A dry run makes every check and decision of a run and takes none of its write steps:
  // no command runs, no entry is written, nothing is created or removed.
  bool dry_run = false;
  // A job's own work directory (job_process.h): the packing stops before the step into the
  // area, which the run takes in its order.
  bool job = false;
};

}  // namespace area
