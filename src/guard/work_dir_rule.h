// Whether a directory may be the run's work directory, decided over plain facts of it.
//
// The rule: the work directory belongs to the user the program runs as, and no other user may
// write it. The archiver runs inside it and follows whatever it finds there: a user who could
// write it could drop `ZZ.TXT -> /etc/shadow` among the copies, and the archive published in
// the area would hold the file the run can read and they cannot. Its group may write it only
// when that group is its owner's private group (Debian makes one for every user, of the user's
// name, with no other member), whose write bit is then the owner's alone. Root runs are judged
// the same: root's work directory is root's own.
//
// The facts are gathered by the host layer (dos/work_dir.h) from the directory it holds open;
// nothing here looks at the disk or at the user database.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace guard {

// The write bits of a mode, as POSIX numbers them.
inline constexpr std::uint32_t kGroupMayWrite = 0020;
inline constexpr std::uint32_t kOthersMayWrite = 0002;

// What the user database says of a directory's owner and group; unknown ones stay false.
struct OwnerAndGroup {
  bool owner_known = false;
  std::string owner_name;
  std::uint32_t owner_primary_group = 0;
  bool group_known = false;
  std::uint32_t group = 0;
  std::string group_name;
  std::vector<std::string> group_members;
};

// Whether the group is its owner's private group: the owner's primary group, of the owner's
// name, with no member but the owner.
bool IsPrivateGroup(const OwnerAndGroup& facts);

struct WorkDirFacts {
  std::uint32_t owner = 0;         // the directory's owner
  std::uint32_t running_user = 0;  // the user the program runs as
  std::uint32_t mode = 0;          // its permission bits
  bool private_group = false;      // its group is its owner's private group
};

enum class WorkDirVerdict {
  kUsable,
  kNotOwn,          // it belongs to another user
  kOthersMayWrite,  // a user other than its owner may write it
};

WorkDirVerdict JudgeWorkDir(const WorkDirFacts& facts);

}  // namespace guard
