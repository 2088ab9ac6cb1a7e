/*
 * Table-driven checks of the three decisions that limit where a program may come from: which PATH
 * entries are searched, which command words are looked up there, and which places a found program
 * may lie in. The rows are plain strings and made-up device and inode pairs, so no directory or
 * file has to exist.
 */
#include "guard/program_rule.h"

#include <gtest/gtest.h>

#include <vector>

namespace guard {
namespace {

// S7
TEST(ProgramRuleTest, OnlyADirectoryOfPathThatBeginsAtTheRootIsSearched) {
  struct Case {
    const char* dir;
    bool expected;
  };
  // Only a leading slash counts. The empty entry is refused like ".", and "~/bin" is taken
  // literally, with no home directory put in.
  const Case cases[] = {
      {"/usr/bin", true}, {"/", true},      {"", false},      {".", false},
      {"bin", false},     {"./bin", false}, {"~/bin", false}, {"..", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MaySearchPathEntry(c.dir), c.expected) << '"' << c.dir << '"';
  }
}

// S8
TEST(ProgramRuleTest, AWordWithADirectoryInItIsNeverLookedUpOnPath) {
  struct Case {
    const char* word;
    bool expected;
  };
  // A backslash or a drive colon rules a word out just as a slash does, while a leading dot alone
  // does not: ".hidden" passes.
  const Case cases[] = {
      {"arj", true},    {"ARJ", true},      {"arj.exe", true},   {".hidden", true},
      {"./arj", false}, {"bin/arj", false}, {"/bin/arj", false}, {"..\\ARJ", false},
      {"C:ARJ", false}, {"C:\\ARJ", false}, {".", false},        {"..", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MayLookUpOnPath(c.word), c.expected) << c.word;
  }
}

// S9
TEST(ProgramRuleTest, NoProgramIsTakenFromInsideTheSourceOrTheWorkDirectory) {
  const Identity root{1, 2};
  const Identity srv{1, 10};
  const Identity source{1, 11};
  const Identity upload{1, 12};
  const Identity work{2, 11};  // the source's inode number on another device
  const Identity usr_bin{1, 20};
  const std::vector<Identity> no_program_dirs{source, work};
  struct Case {
    const char* what;
    std::vector<Identity> place;
    bool expected;
  };
  // Each place runs from the entry itself up through its parents to the root, and one match on the
  // way refuses it: {1, 30} in the upload reaches the source {1, 11} at the third step. Sharing
  // only the parent srv is no match. An empty place matches nothing but is still refused.
  const Case cases[] = {
      {"a program of /usr/bin", {{1, 21}, usr_bin, root}, true},
      {"a program in an upload", {{1, 30}, upload, source, srv, root}, false},
      {"a program directly in the source", {{1, 31}, source, srv, root}, false},
      {"the source itself", {source, srv, root}, false},
      {"a program in the work directory", {{2, 40}, work, root}, false},
      {"a directory beside the source", {{1, 13}, srv, root}, true},
      {"a place that cannot be known", {}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MayTakeProgramFrom(c.place, no_program_dirs), c.expected) << c.what;
  }
  // Index 1 must stay the upload row: refused above, it is allowed once the list is empty.
  EXPECT_TRUE(MayTakeProgramFrom(cases[1].place, {})) << "no directory is closed to programs";
}

}  // namespace
}  // namespace guard
