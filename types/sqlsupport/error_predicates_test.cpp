// Predicates on native codes.
#include "types/sqlsupport/error_predicates.h"

#include <gtest/gtest.h>

namespace {

// Checks the three predicates together on a table of codes, so each code is also tested against
// the predicates it must not satisfy.
TEST(ErrorPredicates, Codes) {
  struct Case {
    std::int32_t code, transaction_ending, warning, no_data;
  };
  // -35, -14014 and 102 lie right beside listed codes and must not match them.
  const Case cases[] = {{-18026, 1, 0, 0}, {-10001, 1, 0, 0}, {-34, 1, 0, 0}, {-35, 0, 0, 0}, {-14014, 0, 0, 0},
                        {0, 0, 0, 0},      {1, 0, 1, 0},      {100, 0, 1, 1}, {101, 0, 1, 1}, {102, 0, 1, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(lristranserr1_c(c.code), c.transaction_ending) << c.code;
    EXPECT_EQ(lriswarning1_c(c.code), c.warning) << c.code;
    EXPECT_EQ(lrisnodata1_c(c.code), c.no_data) << c.code;
  }
}

}  // namespace
