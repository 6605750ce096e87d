#include "dictionary/primitives/frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "dictionary/primitives/primitives.h"

namespace tavik::testing {
namespace {

namespace pr = dictionary::primitives;

TEST(CodeTables, TextsAndGaps) {
  EXPECT_EQ(pr::object_kind(6), "BASE TABLE");
  EXPECT_EQ(pr::object_kind(22), "STATEMENT");
  for (const std::int32_t gap : {0, 17, 19, 21, 23}) EXPECT_FALSE(pr::object_kind(gap)) << gap;
  EXPECT_EQ(pr::usage_kind(15), "COLLATION");
  EXPECT_FALSE(pr::usage_kind(14));
  EXPECT_FALSE(pr::usage_kind(16));
  EXPECT_EQ(pr::privilege_kind(7), "TRIGGER");
  EXPECT_EQ(pr::constraint_kind(4), "INDEX UNIQUE");
  EXPECT_EQ(pr::ident_kind(4), "OS_USER");
}

// A catalog type as the engine's type triple.
TEST(TypeTriple, ByTypeName) {
  struct Case {
    std::string name, qualifier;
    std::array<std::int32_t, 6> values;  // length high, low, precision, scale, datetime, interval
    std::array<std::int32_t, 3> triple;
  };
  const Case cases[] = {
      {"TIMESTAMP", "", {0, 0, 0, 0, 2, 0}, {14, 16, 2}},
      {"DATE", "", {0, 0, 0, 0, 3, 0}, {12, 8, 3}},
      {"TIME", "", {0, 0, 0, 0, 0, 0}, {13, 6, 0}},
      {"CHARACTER VARYING", "", {0, 40, 0, 0, 0, 0}, {5, 40, 0}},
      {"BINARY LARGE OBJECT", "", {1, 5, 0, 0, 0, 0}, {31, 5, 1}},
      {"DECIMAL", "", {0, 0, 12, 3, 0, 0}, {2, 12, 3}},
      {"INTEGER", "", {0, 0, 10, 0, 0, 0}, {7, 10, 0}},
      {"DOUBLE PRECISION", "", {0, 0, 15, 0, 0, 0}, {10, 15, -1}},
      {"NO SUCH TYPE", "", {0, 7, 7, 7, 7, 7}, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name, qualifier = c.qualifier;
    name.resize(30, ' ');
    qualifier.resize(30, ' ');
    std::array<std::int32_t, 3> triple{-9, -9, -9};
    ddeps1(reinterpret_cast<const std::uint8_t*>(name.data()), reinterpret_cast<const std::uint8_t*>(qualifier.data()),
           c.values.data(), triple.data());
    EXPECT_EQ(triple, c.triple);
  }
}

}  // namespace
}  // namespace tavik::testing
