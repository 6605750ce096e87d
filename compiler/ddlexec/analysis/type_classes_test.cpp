// Tests of the type classes of declared types and their comparability.
#include "compiler/ddlexec/analysis/type_classes.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// The last row holds codes without a class: gaps between the known codes, the values just outside
// them and a negative one. They must give 0, which qrcoty treats as comparable with everything.
TEST(TypeClasses, DeclaredTypesFallIntoTheirClasses) {
  const std::vector<std::pair<std::vector<std::int32_t>, std::int32_t>> cases = {
      {{1, 2, 3, 5}, 5},
      {{4, 8}, 4},
      {{10}, 10},
      {{11}, 11},
      {{12}, 12},
      {{13, 14, 19, 26}, 26},
      {{15, 16, 17, 18, 20, 21, 22, 23, 24, 25, 27}, 27},
      {{29, 30}, 29},
      {{34, 35}, 34},
      {{0, 6, 7, 9, 28, 31, 36, -1}, 0},
  };
  for (const auto& [codes, expected] : cases)
    for (const std::int32_t code : codes) EXPECT_EQ(qrgbtp(code), expected) << "code " << code;
}

TEST(TypeClasses, ComparableClasses) {
  const struct {
    std::int32_t a, b, comparable;
  } cases[] = {{0, 6, 1},  {12, 0, 1},  {1, 2, 1},   {3, 5, 1},  {1, 4, 0},   {34, 4, 1},
               {34, 34, 1}, {10, 12, 0}, {26, 27, 0}, {29, 4, 0}, {6, 6, 1},   {27, 27, 1}};
  // Each pair is checked in both orders, so a rule that folds or tests only one of its arguments
  // fails here, for example on 34 with 4 or 12 with 0.
  for (const auto& k : cases) {
    EXPECT_EQ(qrcoty(k.a, k.b), k.comparable) << k.a << " " << k.b;
    EXPECT_EQ(qrcoty(k.b, k.a), k.comparable) << k.b << " " << k.a;
  }
}

}  // namespace
