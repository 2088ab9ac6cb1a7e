// An entry's identity: the device and inode that tell a file or directory apart from every
// other, however a path spells it. The rules compare identities, never paths.
#pragma once

#include <cstdint>

namespace guard {

struct Identity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend bool operator==(const Identity&, const Identity&) = default;
};

}  // namespace guard
