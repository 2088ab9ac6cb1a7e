// What a job hands to the run: the subdirectory's entry and how its packing went, as bytes.
//
// A job runs in a worker process of its own (job_process.h) up to the step into the area; the
// run takes the rest in its order. EncodePrepared gives everything of a PreparedDir (add_dir.h)
// as bytes, DecodePrepared gives it back; bytes that are not such an encoding give nothing.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "area/add_dir.h"

namespace area {

std::string EncodePrepared(const PreparedDir& prepared);
std::optional<PreparedDir> DecodePrepared(std::string_view bytes);

}  // namespace area
