// The limits that keep a run within what the area's readers and the archiver can take.
//
// Each limit is a number that something outside the program fixes, named once here so that the
// code that keeps it and the tests that watch it say the same number:
// - ARJ keeps a file's size in 32 bits: it cannot store a file of 4 GiB or more whole, so a
//   subdirectory that holds one is never packed.
// - A description is read from at most the first 64 KiB of FILE_ID.DIZ: an upload of a huge
//   FILE_ID.DIZ (a gigabyte of it) would otherwise fill the listing and the memory.
// - A DOS path, and a name in a listing, holds at most 255 characters, the length of the
//   program's counted strings: a longer one would be cut, and then name another file.
#pragma once

#include <cstddef>
#include <cstdint>

namespace guard {

// The largest file ARJ can store (S16, S17).
inline constexpr std::uint64_t kLargestArjFile = (std::uint64_t{1} << 32) - 1;

// How much of FILE_ID.DIZ a description is taken from (S18).
inline constexpr std::uint64_t kDescriptionLimit = 64 * 1024;

// The longest DOS path, and the longest name a listing's line is read for (S19).
inline constexpr std::size_t kLongestDosPath = 255;

}  // namespace guard
