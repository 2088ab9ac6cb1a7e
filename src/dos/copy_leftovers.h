// The temporary copies that a killed run left behind.
//
// COPY writes each file under a hidden temporary name, ".korvina-copy-" and six characters,
// in the destination directory and renames it into place when complete. A run that is killed
// outright meanwhile leaves that file behind. RemoveCopyLeftovers removes every such file
// directly in a directory: plain files of exactly that form that belong to the user the
// program runs as (guard/leftover_rule.h), never a link, a directory or any other entry, and never
// one that a live COPY is writing: COPY holds each temporary file it writes into the area (the
// directory marked no-replace, no_replace.h) locked until it has its name.
#pragma once

#include <string>
#include <string_view>

#include "dos/dos_error.h"

namespace dos {

ErrorCode RemoveCopyLeftovers(std::string_view dos_dir);

// A new name of the form COPY gives its temporary files: the prefix and six letters or digits
// drawn at random (unlikely to be taken, not secret: the file is created with O_EXCL).
std::string NewCopyName();

}  // namespace dos
