// The packing's decisions, over what the host told: whether the commands may start, and the
// first reason why a subdirectory that they ran for is not packed.
#include "area/pack_decisions.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace area {
namespace {

// Every slot gets the same short line, so none counts as cut and a case can spoil a single one.
std::array<rt::TextString, kPackCommandCount> Lines() {
  std::array<rt::TextString, kPackCommandCount> lines;
  lines.fill(rt::TextString("/C CD C:\\WORK "));
  return lines;
}

// The hidden entry is there in every survey, so a test can see whether left_out is passed on even
// when the decision is a refusal.
dos::PlainFileSurvey Files(std::size_t count) {
  dos::PlainFileSurvey files;
  files.count = count;
  files.left_out = {{".secret", dos::LeftOutEntry::Kind::kHidden}};
  return files;
}

TEST(CheckBeforeCommandsTest, GivesTheFirstReasonInItsOrder) {
  struct Case {
    const char* what;
    const char* interpreter;
    bool cut_line;
    std::function<void(dos::PlainFileSurvey&)> change;
    std::optional<Reason> reason;
    // Whether the survey has to have been called. The interpreter and the command lines are judged
    // first, and a refusal there must not read the subdirectory at all.
    bool surveyed;
  };
  const auto none = [](dos::PlainFileSurvey&) {};
  const Case cases[] = {
      {"may run", "Z:\\COMMAND.COM", false, none, std::nullopt, true},
      {"no interpreter", "", false, none, Reason::kNoCommandInterpreter, false},
      {"no interpreter and a cut line", "", true, none, Reason::kNoCommandInterpreter, false},
      {"a cut line", "Z:\\COMMAND.COM", true, none, Reason::kCommandLineTooLong, false},
      {"the subdirectory cannot be read", "Z:\\COMMAND.COM", false,
       [](dos::PlainFileSurvey& f) {
         // Two faults at once show which check comes first: the read error has to win over the
         // file without a DOS name, since a survey that failed says nothing reliable about its
         // files.
         f.error = dos::kTooManyOpenFiles;
         f.without_dos_name = 1;
       },
       Reason::kCannotRead, true},
      {"a file without a DOS name", "Z:\\COMMAND.COM", false,
       [](dos::PlainFileSurvey& f) {
         // With a count of 0 as well, this would be kNothingToPack if the order of the two checks
         // were swapped.
         f.without_dos_name = 1;
         f.count = 0;
       },
       Reason::kFileWithoutDosName, true},
      {"no plain file", "Z:\\COMMAND.COM", false,
       [](dos::PlainFileSurvey& f) {
         f.count = 0;
         f.too_large = true;
       },
       Reason::kNothingToPack, true},
      {"a file of 4 GiB", "Z:\\COMMAND.COM", false,
       [](dos::PlainFileSurvey& f) { f.too_large = true; }, Reason::kFileTooLarge, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::array<rt::TextString, kPackCommandCount> lines = Lines();
    // One overlong line among good ones has to be enough for a refusal.
    if (c.cut_line) lines[kCopyOut] = rt::TextString(std::string(256, 'x'));
    bool surveyed = false;
    // Passed as a function so that the check decides if it runs; the flag records that it did.
    // Each call starts from three good files, and the case then changes them.
    const SurveyFn survey = [&] {
      surveyed = true;
      dos::PlainFileSurvey files = Files(3);
      c.change(files);
      return files;
    };
    PackResult result;
    EXPECT_EQ(CheckBeforeCommands(rt::TextString(c.interpreter), lines, survey, result), c.reason);
    EXPECT_EQ(surveyed, c.surveyed);
    // What is left out is said whatever the survey decided; the count only when it may run.
    EXPECT_EQ(result.left_out.size(), c.surveyed ? 1U : 0U);
    // The 4 GiB case shows the difference: its survey counts 3 files, yet the result must stay at
    // 0.
    EXPECT_EQ(result.file_count, c.reason ? 0U : 3U);
    EXPECT_EQ(result.error, c.reason == Reason::kCannotRead ? dos::kTooManyOpenFiles : 0);
  }
}

// Every command did its work and the archive in the area is the copy's: packed.
CommandsRun WholeRun() {
  CommandsRun run;
  run.succeeded.fill(true);
  run.started = true;
  run.entered = true;
  return run;
}

// Device 7 and inode 42 are nonzero so that a kept identity differs from the zeros of a fresh
// PackResult.
SeenAfterCommands ArchivePlaced() {
  SeenAfterCommands seen;
  seen.archive_placed = true;
  seen.archive_in_place = true;
  seen.archive_device = 7;
  seen.archive_inode = 42;
  return seen;
}

// The reading flag tells a failure on the source from one on the copy. The two names differ in
// case, so a test notices if the DOS name and the host name are exchanged.
shell::CopyFailure NotCopied(bool reading, bool past_size_limit) {
  dos::CopyResult copy;
  copy.outcome = dos::CopyOutcome::kFailed;
  copy.error = dos::kAccessDenied;
  copy.reading = reading;
  copy.past_size_limit = past_size_limit;
  return {"BIG.BIN", "big.bin", copy};
}

TEST(ReasonAfterCommandsTest, GivesTheFirstReasonInItsOrder) {
  struct Case {
    const char* what;
    // Spoils a run in which everything succeeded. Many cases set a second, later fault too, so
    // they fail if two checks change places.
    std::function<void(CommandsRun&, SeenAfterCommands&)> change;
    std::optional<Reason> reason;
  };
  const Case cases[] = {
      {"packed", [](CommandsRun&, SeenAfterCommands&) {}, std::nullopt},
      {"a break after the archive reached the area",
       [](CommandsRun& r, SeenAfterCommands& s) {
         // An archive that has reached the area counts as packed, so neither the break nor the
         // failed kEnterArea may turn it into a refusal.
         s.break_pending = true;
         r.succeeded[kEnterArea] = false;
       },
       std::nullopt},
      {"a break before the archive reached the area",
       [](CommandsRun& r, SeenAfterCommands& s) {
         // The break outranks the interpreter that did not start, which would otherwise give
         // kNoCommandInterpreter.
         s.break_pending = true;
         s.archive_placed = false;
         r.started = false;
       },
       Reason::kInterrupted},
      {"the interpreter did not start",
       [](CommandsRun& r, SeenAfterCommands&) {
         r.started = false;
         r.succeeded[kCopyIn] = false;
       },
       Reason::kNoCommandInterpreter},
      {"an upload's file changed",
       [](CommandsRun& r, SeenAfterCommands& s) {
         r.succeeded[kCopyIn] = false;
         r.not_copied = NotCopied(true, false);
         // The failed read alone would give kFileCannotBeRead; the changed pinned file explains it
         // better and goes first.
         s.pinned_file_changed = true;
       },
       Reason::kFileChanged},
      {"the copy-in failed without saying which file",
       [](CommandsRun& r, SeenAfterCommands&) {
         // No not_copied is set here, so only the general reason can be given. It still comes
         // before the work directory that was not entered.
         r.succeeded[kCopyIn] = false;
         r.entered = false;
       },
       Reason::kFilesNotCopied},
      {"a file could not be read",
       [](CommandsRun& r, SeenAfterCommands&) {
         r.succeeded[kCopyIn] = false;
         r.not_copied = NotCopied(true, false);
       },
       Reason::kFileCannotBeRead},
      {"a file could not be written",
       [](CommandsRun& r, SeenAfterCommands&) {
         r.succeeded[kCopyIn] = false;
         r.not_copied = NotCopied(false, false);
       },
       Reason::kFileNotCopied},
      {"a file past the file-size limit",
       [](CommandsRun& r, SeenAfterCommands&) {
         r.succeeded[kCopyIn] = false;
         r.not_copied = NotCopied(false, true);
       },
       Reason::kFileLargerThanSizeLimit},
      {"the pinned file changed, but the copy-in did its work",
       [](CommandsRun& r, SeenAfterCommands& s) {
         // A changed pinned file matters only when the copy-in failed. Here it succeeded, so the
         // reason comes from entered.
         s.pinned_file_changed = true;
         r.entered = false;
       },
       Reason::kCannotEnterWorkDirectory},
      {"a copy grew to 4 GiB",
       [](CommandsRun& r, SeenAfterCommands&) {
         r.copies_too_large = true;
         r.arj_exit_code = dos::kCommandNotFound;
       },
       Reason::kFileTooLarge},
      {"no archiver on PATH",
       [](CommandsRun& r, SeenAfterCommands&) {
         // The exit code for a command not found is looked at before the start error, which alone
         // would give kArjNotStarted.
         r.arj_exit_code = dos::kCommandNotFound;
         r.succeeded[kArchive] = false;
         r.arj_end.start_error = dos::kAccessDenied;
       },
       Reason::kArjNotFound},
      {"the archiver could not be started",
       [](CommandsRun& r, SeenAfterCommands&) {
         r.succeeded[kArchive] = false;
         r.arj_end.start_error = dos::kAccessDenied;
         r.arj_end.killed_by = 9;
       },
       Reason::kArjNotStarted},
      {"the archiver was killed",
       [](CommandsRun& r, SeenAfterCommands&) {
         // A signal goes before the exit code, so 255 is not reported as a failure of the
         // archiver's own.
         r.succeeded[kArchive] = false;
         r.arj_end.killed_by = 9;
         r.arj_exit_code = 255;
       },
       Reason::kArjKilled},
      {"the archiver failed",
       [](CommandsRun& r, SeenAfterCommands&) {
         r.succeeded[kArchive] = false;
         r.arj_exit_code = 11;
         r.left_out = true;
       },
       Reason::kArjFailed},
      {"the archiver left files out",
       [](CommandsRun& r, SeenAfterCommands& s) {
         // Files left out go before the missing archive, which would otherwise give
         // kArchiveNotCopied.
         r.left_out = true;
         s.archive_placed = false;
       },
       Reason::kArchiverLeftFilesOut},
      // S30
      {"the copy out failed", [](CommandsRun&, SeenAfterCommands& s) { s.archive_placed = false; },
       Reason::kArchiveNotCopied},
      // S30
      {"the archive's name was taken by another file since",
       [](CommandsRun&, SeenAfterCommands& s) { s.archive_in_place = false; },
       Reason::kArchiveNotCopied},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CommandsRun run = WholeRun();
    SeenAfterCommands seen = ArchivePlaced();
    // Runs on fresh copies for each case, so no fault carries over into the next one.
    c.change(run, seen);
    PackResult result;
    EXPECT_EQ(ReasonAfterCommands(run, seen, result), c.reason);
    // The archive's identity is kept only for the archive that is packed.
    EXPECT_EQ(result.archive_device, c.reason ? 0U : 7U);
    EXPECT_EQ(result.archive_inode, c.reason ? 0U : 42U);
  }
}

TEST(ReasonAfterCommandsTest, KeepsWhatEachReasonSays) {
  PackResult result;
  CommandsRun run = WholeRun();
  run.succeeded[kCopyIn] = false;
  run.not_copied = NotCopied(false, true);
  ASSERT_EQ(ReasonAfterCommands(run, ArchivePlaced(), result), Reason::kFileLargerThanSizeLimit);
  EXPECT_EQ(result.file.dos_name, "BIG.BIN");
  EXPECT_EQ(result.file.host_name, "big.bin");
  EXPECT_EQ(result.error, dos::kAccessDenied);

  run = WholeRun();
  run.succeeded[kArchive] = false;
  run.arj_exit_code = 11;
  // Cleared before each further call, so a value left by the previous reason cannot satisfy or
  // spoil the next checks.
  result = {};
  ASSERT_EQ(ReasonAfterCommands(run, ArchivePlaced(), result), Reason::kArjFailed);
  EXPECT_EQ(result.arj_exit_code, 11);

  // The run still holds exit code 11, but the result must show 0: once a signal is the reason,
  // only the signal is kept.
  run.arj_end.killed_by = 15;
  result = {};
  ASSERT_EQ(ReasonAfterCommands(run, ArchivePlaced(), result), Reason::kArjKilled);
  EXPECT_EQ(result.arj_signal, 15);
  EXPECT_EQ(result.arj_exit_code, 0);

  // Now the run holds a start error, signal 15 and exit code 11 together. The start error wins,
  // and the signal must not reach the result.
  run.arj_end.start_error = dos::kTooManyOpenFiles;
  result = {};
  ASSERT_EQ(ReasonAfterCommands(run, ArchivePlaced(), result), Reason::kArjNotStarted);
  EXPECT_EQ(result.arj_start_error, dos::kTooManyOpenFiles);
  EXPECT_EQ(result.arj_signal, 0);
}

}  // namespace
}  // namespace area
