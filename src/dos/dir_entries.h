// The names in an open directory, read straight from the host in large blocks.
//
// ForEachName calls `each` with every name of the directory open at `dir_fd` but "." and "..",
// from where its reading position stands, until `each` returns false or the names run out. It
// gives 0, or the errno of a failed read.
#pragma once

#include <functional>

namespace dos {

int ForEachName(int dir_fd, const std::function<bool(const char*)>& each);

}  // namespace dos
