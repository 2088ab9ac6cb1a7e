// The signals that would end a program outright, SIGQUIT (Ctrl-\), SIGUSR1 and SIGUSR2, sent to
// the run while it works on its own, with no program of its own running: each is a break, as
// SIGTERM is.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "support/expected.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Exists;
using testing_support::MakeDirs;
using testing_support::Names;
using testing_support::ReadFile;
using testing_support::RunKorvina;
using testing_support::RunOptions;
using testing_support::RunResult;
using testing_support::TempDir;
using testing_support::WriteFile;

// Whether the process has its own handler for the signal, from the SigCgt line of its status.
bool Catches(int pid, int signal_number) {
  const std::string status_file = "/proc/" + std::to_string(pid) + "/status";
  if (!Exists(status_file)) return false;
  const std::string status = ReadFile(status_file);
  const std::size_t at = status.find("\nSigCgt:");
  if (at == std::string::npos) return false;
  const unsigned long long caught = std::stoull(status.substr(at + 8), nullptr, 16);
  return (caught >> (signal_number - 1) & 1) != 0;
}

// Whether the listing is whole entries of subdirectories without a description, one after
// another.
bool WholeEntries(const std::string& listing) {
  const std::string tail = " [00] " + testing_support::kNoDescription;
  std::size_t at = 0;
  while (at < listing.size()) {
    const std::size_t end = listing.find("\r\n", at);
    if (end == std::string::npos || listing[at] != 'D') return false;
    if (listing.compare(end + 2 - tail.size(), tail.size(), tail) != 0) return false;
    at = end + 2;
  }
  return true;
}

TEST(BreakSignalTest, SignalsThatWouldEndTheRunOutrightAreABreak) {
  TempDir dir;
  // Subdirectories with nothing to pack: the run starts no program for them.
  for (int i = 0; i < 5000; ++i) MakeDirs(dir / ("src/D" + std::to_string(i)));
  MakeDirs(dir / "area");
  MakeDirs(dir / "work");
  WriteFile(dir / "KORVINA.INI", dir / "work\r\n");
  for (const int signal_number : {SIGQUIT, SIGUSR1, SIGUSR2}) {
    SCOPED_TRACE(signal_number);
    testing_support::RemoveAll(dir / "area/FILES.BBS");
    std::atomic<bool> ended{false};
    bool sent = false;
    std::thread watch;
    RunOptions options{dir.path(), {dir / "src", dir / "area"}, {}};
    options.on_started = [&](int run) {
      watch = std::thread([&, run] {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline && !ended &&
               !Catches(run, signal_number)) {
          std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!ended) {
          sent = true;
          kill(run, signal_number);
        }
      });
    };
    const RunResult result = RunKorvina(options);
    ended = true;
    watch.join();
    ASSERT_TRUE(sent) << "the run ended before its handlers were seen\n" << result.err;
    EXPECT_EQ(result.signal, 0);
    EXPECT_EQ(result.exit_code, 255) << result.err.substr(result.err.size() - 200);
    EXPECT_TRUE(result.err.ends_with("^C\n")) << result.err.substr(result.err.size() - 200);
    EXPECT_EQ(result.out.find("Runtime error"), std::string::npos) << result.out;
    const std::string listing =
        Exists(dir / "area/FILES.BBS") ? ReadFile(dir / "area/FILES.BBS") : "";
    EXPECT_TRUE(WholeEntries(listing))
        << listing.substr(listing.size() > 200 ? listing.size() - 200 : 0);
    EXPECT_TRUE(Names(dir / "work").empty());
  }
}

}  // namespace
