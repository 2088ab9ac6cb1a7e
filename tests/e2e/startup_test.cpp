#include <gtest/gtest.h>

#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {
TEST(Placeholder, Builds) {}
}  // namespace
