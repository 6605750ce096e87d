#include "psm/spdum3.h"

#include <gtest/gtest.h>

namespace {

// The hooks exist to be found and called; calling each must do nothing at all.
TEST(EmptyHooks, TakeNoArgumentsAndReturn) {
  for (auto hook : {spdms3_c, spdua3_c, spdum3_c, spdum2_c, spdus3_c, spdut3_c}) hook();
  SUCCEED();
}

}  // namespace
