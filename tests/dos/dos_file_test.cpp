// Files by handle (dos_file.h) on real files, directories, FIFOs, sockets and devices.
#include "dos/dos_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <future>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "dos/pinned_dir.h"
#include "support/temp_dir.h"

namespace dos {
namespace {

using testing_support::DosPath;
using testing_support::MakeDirs;
using testing_support::TempDir;
using testing_support::WriteFile;

// Every entry below `root`, as paths relative to it.
std::set<std::string> Tree(const std::string& root) {
  std::set<std::string> entries;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // lexically_relative works on the text of the path alone. std::filesystem::relative would
    // resolve links first and list "linkdir" under the name of its target.
    entries.insert(entry.path().lexically_relative(root).string());
  }
  return entries;
}

// Reads through the support helper by host path, so what a handle wrote is checked without the
// calls under test. The qualification is needed because a plain ReadFile here would mean the one
// that takes a handle.
std::string Contents(const std::string& path) {
  return testing_support::ReadFile(path);
}

// Runs an open on a thread of its own. Should it block (on a FIFO with nobody at the other
// end), the FIFO is opened at both ends here so that it returns, and the test fails.
OpenResult OpenWithoutBlocking(const std::string& fifo, const std::function<OpenResult()>& open) {
  // The async policy must be given: a deferred call would never report a timeout, and get() would
  // then run the open on this thread, where a block could not be broken.
  std::future<OpenResult> result = std::async(std::launch::async, open);
  if (result.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
    ADD_FAILURE() << "the open blocked";
    // On Linux an O_RDWR open of a FIFO succeeds with nobody at the other end and counts as reader
    // and writer at once, so it releases an open that waits for either.
    const int both_ends = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    // The result is collected before both_ends is closed. Closing first could take the other end
    // away before the waiting open has returned.
    const OpenResult opened = result.get();
    if (both_ends >= 0) close(both_ends);
    return opened;
  }
  return result.get();
}

// The ways of opening a path that the case tables choose between; Perform turns each into its call
// and CallName into the text of a failure trace.
enum class Call { kOpenRead, kOpenReadWrite, kCreate };

OpenResult Perform(Call call, const std::string& path) {
  switch (call) {
    case Call::kOpenRead:
      return OpenFile(path, OpenAccess::kRead);
    case Call::kOpenReadWrite:
      return OpenFile(path, OpenAccess::kReadWrite);
    case Call::kCreate:
      return CreateFile(path);
  }
  // Reached only with a value outside the enumerators.
  return {};
}

const char* CallName(Call call) {
  switch (call) {
    case Call::kOpenRead:
      return "OpenFile read";
    case Call::kOpenReadWrite:
      return "OpenFile read/write";
    case Call::kCreate:
      return "CreateFile";
  }
  return "";
}

// Gives each test a fresh directory with one entry of each kind: a plain file, a directory, a
// FIFO, a link to the directory and a bound socket. Tests compare the whole tree against these
// five names, so an entry added here must be added there too.
class DosFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_ / "file.txt", "contents");
    MakeDirs(dir_ / "sub");
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0644), 0);
    // The target is relative and is resolved from the directory that holds the link, so it leads
    // to the "sub" made just before.
    ASSERT_EQ(symlink("sub", (dir_ / "linkdir").c_str()), 0);
    socket_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socket_, 0);
    struct sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const std::string socket_path = dir_ / "socket";
    // sun_path is an array of fixed size. The strict comparison leaves room for the terminating
    // zero that the copy of size() + 1 bytes takes along.
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    // It is bind that makes the "socket" entry in the directory; nothing needs to listen or
    // connect for an open to meet it.
    ASSERT_EQ(bind(socket_, reinterpret_cast<const struct sockaddr*>(&address), sizeof address), 0);
  }
  // Runs also when an assertion in SetUp failed, perhaps before the socket was made, hence the
  // test for -1.
  void TearDown() override {
    if (socket_ >= 0) close(socket_);
  }

  // The relative part must bring its own leading backslash, as in Dos("\\sub"); none is put in
  // between.
  std::string Dos(std::string_view relative) const {
    return DosPath(dir_.path()) + std::string(relative);
  }

  TempDir dir_;
  int socket_ = -1;
};

// A missing last part gives "file not found" when opened, while a missing or non-directory part
// before it gives "path not found": "\\missing.txt" against "\\missing\\x.txt". Names in the other
// case, such as "\\SUB", must be refused just like the exact ones.
TEST_F(DosFileTest, WhatCannotBeOpenedGivesItsDosCode) {
  struct Case {
    std::string path;
    Call call;
    ErrorCode error;
  };
  const Case cases[] = {
      {"\\missing.txt", Call::kOpenRead, kFileNotFound},
      {"\\missing.txt", Call::kOpenReadWrite, kFileNotFound},
      {"\\missing\\x.txt", Call::kOpenRead, kPathNotFound},
      {"\\missing\\x.txt", Call::kCreate, kPathNotFound},
      {"\\   \\x.txt", Call::kCreate, kPathNotFound},
      {"\\file.txt\\x", Call::kCreate, kPathNotFound},
      {"\\file.txt\\x", Call::kOpenRead, kPathNotFound},
      // Directories, FIFOs and sockets are never opened as files.
      {"\\sub", Call::kOpenRead, kAccessDenied},
      {"\\SUB", Call::kOpenReadWrite, kAccessDenied},
      {"\\SUB", Call::kCreate, kAccessDenied},
      {"\\linkdir", Call::kOpenRead, kAccessDenied},
      {"\\fifo", Call::kOpenRead, kAccessDenied},
      {"\\FIFO", Call::kOpenReadWrite, kAccessDenied},
      {"\\fifo", Call::kCreate, kAccessDenied},
      {"\\socket", Call::kOpenRead, kAccessDenied},
      {"\\socket", Call::kCreate, kAccessDenied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(CallName(c.call)) + " " + c.path);
    const std::string path = Dos(c.path);
    // Each case goes through the helper, though only the FIFO rows could wait for another end; a
    // plain blocking open there would hang the whole test run.
    const OpenResult result =
        OpenWithoutBlocking(dir_ / "fifo", [&] { return Perform(c.call, path); });
    EXPECT_EQ(result.error, c.error);
    EXPECT_EQ(result.handle, -1);
    // Closes a handle that should not have been given, so that one failing case does not leave a
    // descriptor open for the next ones.
    if (result.handle >= 0) close(result.handle);
  }
  EXPECT_EQ(OpenFile("D:\\x", OpenAccess::kRead).error, kPathNotFound);
  // Nothing was made on the way.
  EXPECT_EQ(Tree(dir_.path()),
            (std::set<std::string>{"fifo", "file.txt", "linkdir", "socket", "sub"}));
}

// In the pinned subdirectory (an upload's), only a plain file is opened: a device that a link
// leads to (the uploader's own terminal, which a read would wait on for ever), a FIFO or a
// socket is refused, without blocking. Outside it, the same link opens the device.
// S31
TEST_F(DosFileTest, InThePinnedSubdirectoryOnlyAPlainFileIsOpened) {
  // O_NOCTTY keeps this terminal from becoming the controlling terminal of the test process. The
  // descriptor stays open until the end of the test, since the terminal that the links lead to
  // exists only as long as this side of it.
  const int terminal = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(terminal, 0);
  // The other side can be opened only after grantpt and unlockpt; without them the last open below
  // would fail for a reason unrelated to pinning.
  ASSERT_EQ(grantpt(terminal), 0);
  ASSERT_EQ(unlockpt(terminal), 0);
  ASSERT_EQ(symlink(ptsname(terminal), (dir_ / "sub/tty").c_str()), 0);
  ASSERT_EQ(symlink(ptsname(terminal), (dir_ / "tty").c_str()), 0);
  ASSERT_EQ(mkfifo((dir_ / "sub/fifo").c_str(), 0644), 0);
  // Leads to the FIFO beside it, so the one path handed to OpenWithoutBlocking can release an open
  // through either name.
  ASSERT_EQ(symlink("fifo", (dir_ / "sub/tofifo").c_str()), 0);
  WriteFile(dir_ / "sub/plain.txt", "plain");
  // The pin is asked for with the device and inode numbers of the directory as well as its path,
  // so they are read from the real entry first.
  struct stat sub {};
  ASSERT_EQ(stat((dir_ / "sub").c_str(), &sub), 0);
  ASSERT_EQ(PinDirectory(Dos("\\sub"), sub.st_dev, sub.st_ino).outcome, PinOutcome::kPinned);
  // From the pin to UnpinDirectory the checks are EXPECT, not ASSERT: the pin belongs to no
  // object, and leaving the test early would keep it in force for the tests that follow.
  for (const char* name : {"tty", "fifo", "tofifo"}) {
    SCOPED_TRACE(name);
    const OpenResult result = OpenWithoutBlocking(
        dir_ / "sub/fifo", [&] { return OpenFile(Dos("\\sub\\") + name, OpenAccess::kRead); });
    EXPECT_EQ(result.error, kAccessDenied);
    if (result.handle >= 0) close(result.handle);
  }
  // Shows that the refusals above come from the kind of entry and not from the pinned directory as
  // such.
  const OpenResult plain = OpenFile(Dos("\\sub\\plain.txt"), OpenAccess::kRead);
  EXPECT_EQ(plain.error, kNoError);
  if (plain.handle >= 0) CloseHandle(plain.handle);
  UnpinDirectory();
  const OpenResult device = OpenFile(Dos("\\tty"), OpenAccess::kRead);
  EXPECT_EQ(device.error, kNoError);
  EXPECT_TRUE(device.character_device);
  if (device.handle >= 0) CloseHandle(device.handle);
  close(terminal);
}

// A plain file reads and writes the same with or without O_NONBLOCK; a device must block.
TEST_F(DosFileTest, HandlesAreCloseOnExecAndDevicesBlocking) {
  struct Case {
    std::string path;
    Call call;
    int access_mode;
    bool device;
  };
  const Case cases[] = {
      {Dos("\\FILE.TXT"), Call::kOpenRead, O_RDONLY, false},
      {Dos("\\file.txt"), Call::kOpenReadWrite, O_RDWR, false},
      {Dos("\\file.txt"), Call::kCreate, O_WRONLY, false},
      {Dos("\\NEW.TXT"), Call::kCreate, O_WRONLY, false},
      {"C:\\dev\\null", Call::kOpenRead, O_RDONLY, true},
      {"C:\\DEV\\NULL", Call::kOpenReadWrite, O_RDWR, true},
      {"C:\\dev\\null", Call::kCreate, O_WRONLY, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(CallName(c.call)) + " " + c.path);
    const OpenResult result = Perform(c.call, c.path);
    ASSERT_EQ(result.error, kNoError);
    ASSERT_GE(result.handle, 0);
    // Without this flag a program started later would inherit the open file.
    EXPECT_NE(fcntl(result.handle, F_GETFD) & FD_CLOEXEC, 0);
    const int flags = fcntl(result.handle, F_GETFL);
    if (c.device) {
      EXPECT_EQ(flags & O_NONBLOCK, 0);
    }
    EXPECT_EQ(result.character_device, c.device);
    // The access mode is a field to be masked and compared, not a set of bits to be tested:
    // O_RDONLY is 0. CreateFile gives a handle for writing only.
    EXPECT_EQ(flags & O_ACCMODE, c.access_mode);
    EXPECT_EQ(CloseHandle(result.handle), kNoError);
  }
}

// The exact host name wins over a match by DOS name. With README.TXT and readme.txt both there,
// "readme.txt" empties the second, "Readme.txt" the first, which holds the plain DOS name, and
// "READ-BGH.TXT" the second again, by its alias. A new name keeps its case but loses trailing
// spaces.
TEST(DosCreateFileTest, EmptiesTheEntryThePathNamesOrCreatesOneUnderTheNameGiven) {
  struct Case {
    std::set<std::string> existing;  // each holding "old"
    std::string name;                // below the directory
    std::set<std::string> after;
    std::string created;  // the host file the handle writes to
  };
  const Case cases[] = {
      {{}, "new.txt", {"new.txt"}, "new.txt"},
      {{}, "New File.Txt  ", {"New File.Txt"}, "New File.Txt"},
      {{"readme.txt"}, "readme.txt", {"readme.txt"}, "readme.txt"},
      {{"readme.txt"}, "README.TXT", {"readme.txt"}, "readme.txt"},
      {{"readme.txt"}, "Readme.Txt", {"readme.txt"}, "readme.txt"},
      {{"long file name.txt"}, "LONG-M7S.TXT", {"long file name.txt"}, "long file name.txt"},
      {{"games/readme.txt"},
       "GAMES\\README.TXT",
       {"games", "games/readme.txt"},
       "games/readme.txt"},
      {{"games/readme.txt"},
       "Games\\NEW.TXT",
       {"games", "games/readme.txt", "games/NEW.TXT"},
       "games/NEW.TXT"},
      {{"README.TXT", "readme.txt"}, "readme.txt", {"README.TXT", "readme.txt"}, "readme.txt"},
      {{"README.TXT", "readme.txt"}, "Readme.txt", {"README.TXT", "readme.txt"}, "README.TXT"},
      {{"README.TXT", "readme.txt"}, "READ-BGH.TXT", {"README.TXT", "readme.txt"}, "readme.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const std::string& name : c.existing) WriteFile(dir / name, "old");
    const OpenResult created = CreateFile(DosPath(dir.path()) + "\\" + c.name);
    ASSERT_EQ(created.error, kNoError);
    EXPECT_EQ(Tree(dir.path()), c.after);
    // Checked before the write, because the emptying belongs to CreateFile itself and not to the
    // first write.
    EXPECT_EQ(Contents(dir / c.created), "");
    // The using-declaration above makes a plain WriteFile the support helper, so the call on a
    // handle must be qualified.
    EXPECT_EQ(dos::WriteFile(created.handle, "new", 3).count, 3u);
    EXPECT_EQ(CloseHandle(created.handle), kNoError);
    EXPECT_EQ(Contents(dir / c.created), "new");
    // The neighbours must keep their contents: emptying the wrong one of two names that differ
    // only in case would show here.
    for (const std::string& name : c.existing) {
      if (name != c.created) {
        EXPECT_EQ(Contents(dir / name), "old") << name;
      }
    }
  }
}

// A new file is made only where no entry has the name: an existing file, also one found by its
// DOS name, is never opened or emptied, and a link (a dangling one too) is never created
// through.
TEST(DosCreateNewFileTest, MakesAFileOnlyWhereNoEntryHasTheName) {
  TempDir dir;
  WriteFile(dir / "files.bbs", "old");
  // The target does not exist. Creating through the link would make gone.txt in this same
  // directory, where the comparison of the tree below would show it.
  ASSERT_EQ(symlink((dir / "gone.txt").c_str(), (dir / "LINK.TXT").c_str()), 0);
  for (const char* name : {"files.bbs", "FILES.BBS", "LINK.TXT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CreateNewFile(DosPath(dir.path()) + "\\" + name).error, kFileExists);
  }
  EXPECT_EQ(Contents(dir / "files.bbs"), "old");
  EXPECT_EQ(Tree(dir.path()), (std::set<std::string>{"LINK.TXT", "files.bbs"}));
  // A free name in the same directory succeeds, so the refusals above are due to the names being
  // taken.
  const OpenResult created = CreateNewFile(DosPath(dir.path()) + "\\NEW.BBS");
  ASSERT_EQ(created.error, kNoError);
  EXPECT_EQ(CloseHandle(created.handle), kNoError);
  EXPECT_EQ(Tree(dir.path()), (std::set<std::string>{"LINK.TXT", "NEW.BBS", "files.bbs"}));
}

TEST(DosFileIoTest, ReadsWritesAndSeeks) {
  TempDir dir;
  const std::string path = DosPath(dir.path()) + "\\DATA.BIN";
  const OpenResult created = CreateFile(path);
  ASSERT_EQ(created.error, kNoError);
  const TransferResult written = dos::WriteFile(created.handle, "hello world", 11);
  EXPECT_EQ(written.count, 11u);
  EXPECT_EQ(written.error, kNoError);
  ASSERT_EQ(CloseHandle(created.handle), kNoError);

  // Replaces the two characters of the drive by a lower-case "c:", which must name the same drive.
  const OpenResult opened = OpenFile("c:" + path.substr(2), OpenAccess::kRead);
  ASSERT_EQ(opened.error, kNoError);
  EXPECT_EQ(SeekFile(opened.handle, 0, SeekOrigin::kEnd).position, 11u);
  // Counted from the end at 11, five back is 6, the "w" of "world".
  EXPECT_EQ(SeekFile(opened.handle, -5, SeekOrigin::kCurrent).position, 6u);
  char buffer[32] = {};
  // Asks for 32 bytes where 5 are left; the short count is no error.
  TransferResult read = ReadFile(opened.handle, buffer, sizeof buffer);
  EXPECT_EQ(read.error, kNoError);
  EXPECT_EQ(std::string(buffer, read.count), "world");
  // At the end a read gives no bytes and no error.
  read = ReadFile(opened.handle, buffer, sizeof buffer);
  EXPECT_EQ(read.count, 0u);
  EXPECT_EQ(read.error, kNoError);
  EXPECT_EQ(SeekFile(opened.handle, 2, SeekOrigin::kStart).position, 2u);
  read = ReadFile(opened.handle, buffer, 3);
  EXPECT_EQ(std::string(buffer, read.count), "llo");
  EXPECT_EQ(CloseHandle(opened.handle), kNoError);
}

// The file ends up exactly as long as the position, whether that cuts it or extends it. "hello
// world" at 5 becomes "hello"; "abc" at 6 grows by three zero bytes. That expected value is built
// with its length, as a string made from the literal alone would stop at the first zero.
TEST(DosFileIoTest, WritingZeroBytesSetsTheLengthAtThePosition) {
  struct Case {
    std::string before;
    std::int64_t position;
    std::string after;
  };
  const Case cases[] = {
      {"hello world", 5, "hello"},
      {"hello", 0, ""},
      {"hello", 5, "hello"},
      {"abc", 6, std::string("abc\0\0\0", 6)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before + " at " + std::to_string(c.position));
    TempDir dir;
    WriteFile(dir / "f.txt", c.before);
    const OpenResult opened = OpenFile(DosPath(dir / "F.TXT"), OpenAccess::kReadWrite);
    ASSERT_EQ(opened.error, kNoError);
    ASSERT_EQ(SeekFile(opened.handle, c.position, SeekOrigin::kStart).error, kNoError);
    const TransferResult written = dos::WriteFile(opened.handle, nullptr, 0);
    EXPECT_EQ(written.count, 0u);
    EXPECT_EQ(written.error, kNoError);
    // Setting the length must leave the position where the seek put it.
    EXPECT_EQ(SeekFile(opened.handle, 0, SeekOrigin::kCurrent).position,
              static_cast<std::uint64_t>(c.position));
    EXPECT_EQ(CloseHandle(opened.handle), kNoError);
    EXPECT_EQ(Contents(dir / "f.txt"), c.after);
  }
}

// A full disk: the write comes up short, with no error code.
TEST(DosFileIoTest, WriteToAFullDeviceGivesTheShortCountAndNoError) {
  const OpenResult opened = OpenFile("C:\\dev\\full", OpenAccess::kReadWrite);
  if (opened.error != kNoError) GTEST_SKIP() << "no /dev/full here";
  const TransferResult written = dos::WriteFile(opened.handle, "abc", 3);
  EXPECT_EQ(written.count, 0u);
  EXPECT_EQ(written.error, kNoError);
  EXPECT_EQ(CloseHandle(opened.handle), kNoError);
}

// No descriptor may be opened between the first close and the calls below: the host gives out the
// lowest free number, so the stale handle could then name another file.
TEST(DosFileIoTest, ClosedHandleIsInvalid) {
  TempDir dir;
  WriteFile(dir / "f.txt", "x");
  const OpenResult opened = OpenFile(DosPath(dir / "f.txt"), OpenAccess::kReadWrite);
  ASSERT_EQ(opened.error, kNoError);
  ASSERT_EQ(CloseHandle(opened.handle), kNoError);
  char buffer[4];
  EXPECT_EQ(ReadFile(opened.handle, buffer, sizeof buffer).error, kInvalidHandle);
  EXPECT_EQ(dos::WriteFile(opened.handle, "x", 1).error, kInvalidHandle);
  // A write of no bytes sets the length instead of writing, so it is checked apart from the write
  // above.
  EXPECT_EQ(dos::WriteFile(opened.handle, nullptr, 0).error, kInvalidHandle);
  EXPECT_EQ(SeekFile(opened.handle, 0, SeekOrigin::kStart).error, kInvalidHandle);
  EXPECT_EQ(CloseHandle(opened.handle), kInvalidHandle);
  EXPECT_FALSE(IsCharacterDevice(opened.handle));
}

// Asks about the handle itself, where other tests look at the character_device field that the open
// returns.
TEST(DosFileIoTest, CharacterDeviceOnlyForDevices) {
  TempDir dir;
  WriteFile(dir / "f.txt", "x");
  const OpenResult device = OpenFile("C:\\dev\\null", OpenAccess::kReadWrite);
  ASSERT_EQ(device.error, kNoError);
  EXPECT_TRUE(IsCharacterDevice(device.handle));
  EXPECT_EQ(CloseHandle(device.handle), kNoError);
  const OpenResult file = OpenFile(DosPath(dir / "f.txt"), OpenAccess::kRead);
  ASSERT_EQ(file.error, kNoError);
  EXPECT_FALSE(IsCharacterDevice(file.handle));
  EXPECT_EQ(CloseHandle(file.handle), kNoError);
}

}  // namespace
}  // namespace dos
