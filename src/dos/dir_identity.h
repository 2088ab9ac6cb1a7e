// Telling directories apart by what they are, not by how they are spelled.
//
// A DirectoryKey is a directory's device and inode. KeyOf follows links as the directory
// search does; KeysOfPlace gives the key of a directory and of every directory above it up
// to the root, so that "this directory is, or holds, that one" is a lookup in that list.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "guard/identity.h"

namespace dos {

using DirectoryKey = guard::Identity;

std::optional<DirectoryKey> KeyOf(std::string_view dos_path);

// The directory itself first, then each one above it; empty when the path names nothing.
std::vector<DirectoryKey> KeysOfPlace(std::string_view dos_path);

// For a host path (of any entry): the keys of every directory from it up to the root, links
// resolved; empty when the path leads nowhere.
std::vector<DirectoryKey> KeysOfHostPlace(const std::string& host_path);

}  // namespace dos
