#include "dictionary/primitives/frame.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "dictionary/images/thread_images_fixture.h"
#include "dictionary/primitives/primitives.h"
#include "rows_images.h"

namespace tavik::testing {
namespace {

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

// --- The frame of the catalog row primitives, on the synonym insertion (slot 12) ----------------

// A normal start with SYNONYMS described by its structure rows; the primitive's calls in and
// outside a dictionary bracket of the thread's session.
class PrimitiveFrame : public DictionaryWorkTest {
 protected:
  std::vector<std::int32_t> structures() const override { return {synonyms}; }
  // The synonym insertion as a primitive: SYNONYM_SYSID a, ORDINARY_SYSID b.
  std::int32_t insert_synonym(std::int32_t a, std::int32_t b) {
    std::array<std::int32_t, 2> s{0, usr_};
    pr::Call call(s.data(), synonym_slot, synonym_image);
    return call.integer(1, a).integer(2, b).run();
  }
  static constexpr std::int32_t synonyms = 12;
  static constexpr std::int32_t synonym_slot = 12;
  const pr::Image synonym_image{img::rows::isysct, img::rows::isy_n, img::rows::isystg, img::rows::isy_m};
};

TEST_F(PrimitiveFrame, OutsideDictionaryWorkNothingRuns) {
  const std::int32_t loaded = statements();
  EXPECT_EQ(insert_synonym(1, 2), pr::code::no_work_area);
  EXPECT_EQ(statements(), loaded);
}

// The image is loaded at the first call of a dictionary work and stays for the later ones;
// a new work loads it again. An insertion of an existing key answers 2.
TEST_F(PrimitiveFrame, TheImageLoadsOncePerDictionaryWork) {
  begin();
  const std::int32_t before = statements();
  EXPECT_EQ(insert_synonym(1, 2), 0);
  const std::int32_t loaded = slot_statement(synonym_slot);
  ASSERT_NE(loaded, 0);
  EXPECT_EQ(statements(), before + 1);
  EXPECT_EQ(insert_synonym(3, 4), 0);
  EXPECT_EQ(insert_synonym(1, 5), 2) << "the key exists";
  const auto row = read("SYNONYMS", {{"SYNONYM_SYSID", 1}}, {{"ORDINARY_SYSID", 0}});
  ASSERT_TRUE(row);
  EXPECT_EQ(*row, std::vector<Value>{2}) << "the existing row unchanged";
  EXPECT_FALSE(read("SYNONYMS", {{"SYNONYM_SYSID", 9}}, {{"ORDINARY_SYSID", 0}}));
  EXPECT_EQ(slot_statement(synonym_slot), loaded);
  EXPECT_EQ(statements(), before + 1);
  end();
  begin();
  EXPECT_EQ(slot_statement(synonym_slot), 0);
  EXPECT_EQ(insert_synonym(6, 7), 0);
  EXPECT_NE(slot_statement(synonym_slot), 0);
}

// What a primitive writes in a dictionary work is committed with it: a later work reads it.
TEST_F(PrimitiveFrame, TheRowsOfADictionaryWorkAreCommittedWithIt) {
  begin();
  EXPECT_EQ(insert_synonym(21, 22), 0);
  end();
  begin();
  const auto row = read("SYNONYMS", {{"SYNONYM_SYSID", 21}}, {{"ORDINARY_SYSID", 0}});
  ASSERT_TRUE(row);
  EXPECT_EQ(*row, std::vector<Value>{22});
}

// A cursor's next call before any first call has nothing to continue: -19089, nothing runs.
TEST_F(PrimitiveFrame, ACursorContinuedBeforeItsFirstCallIsRefused) {
  begin();
  std::array<std::int32_t, 2> s{0, usr_};
  pr::Call call(s.data(), synonym_slot, synonym_image, pr::Start::cursor);
  EXPECT_FALSE(call.ok());
  EXPECT_EQ(call.run(), pr::code::invalid_parameter);
  EXPECT_EQ(slot_statement(synonym_slot), 0);
}

}  // namespace
}  // namespace tavik::testing
