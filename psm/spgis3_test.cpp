/*
 * Checks how spgis3_c turns a symbol into the kind and value of a handler's condition pair. The
 * fixture builds constants and declared conditions in the compile pool, and pair() runs the call
 * on one of them. A SQLSTATE, given directly or through a condition's reference, has to come back
 * packed, while a condition without one gets a key that stays with its symbol. Symbols of other
 * types and malformed states have to end in a logged internal error.
 */
#include "psm/spgis3.h"

#include <array>
#include <cstdint>
#include <string_view>

#include <gtest/gtest.h>

#include "exec/records/handler_tables_layout.h"
#include "psm/psm_records.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spatt3.h"
#include "psm/spsym3.h"
#include "runtime/text/sqlstate_soundex.h"

namespace tavik::psm {
namespace {

// Condition pairs of handler descriptors over symbols of a compile pool.
class HandlerConditionPairs : public testing::TreeTest {
 protected:
  std::int32_t stored(std::string_view text, std::int32_t type) {
    std::int32_t status = 0;
    std::int32_t s = 0;
    make_stored_symbol(&status, &pool_, &s, testing::text_bytes(text), testing::text_size(text), 0, 0, type);
    EXPECT_EQ(status, 0);
    return s;
  }
  // A declared condition, naming the SQLSTATE literal when one is given.
  std::int32_t condition(std::string_view name, std::int32_t sqlstate = 0) {
    const std::int32_t s = stored(name, symbol_type::condition);
    if (sqlstate != 0) {
      std::int32_t status = 0;
      // The literal hangs on the condition through a reference record: the record's symbol word
      // names the literal, and the record becomes the head of the condition's attributes.
      std::int32_t reference = 0;
      spbat3_c(&status, &pool_, 0, attribute::reference, &reference, 0);
      EXPECT_EQ(status, 0);
      set(reference, attribute::symbol, sqlstate);
      set(s, symbol::attributes, reference);
    }
    return s;
  }
  struct Pair {
    // Starting at -1 lets an output the call never wrote stand out from a written 0.
    std::int32_t status = -1, kind = -1, value = -1;
  };
  Pair pair(std::int32_t s) {
    Pair p;
    spgis3_c(&p.status, &pool_, s, &p.kind, &p.value);
    return p;
  }
  // The expected value comes from the runtime's own packing, so the test does not depend on the
  // packed form.
  static std::int32_t packed(const char* state) {
    std::array<std::int32_t, 2> st{};
    std::int32_t value = 0;
    lrsqlstateint2_c(st.data(), &value, state, 0);
    return value;
  }
};

TEST_F(HandlerConditionPairs, SqlstatesPackAndDeclaredConditionsTakeTheirValueOrAKey) {
  const std::int32_t literal = stored("'22012'", symbol_type::constant);
  // Blanks ahead of the state inside the quotes are skipped, so this has to pack exactly like
  // 45000.
  const std::int32_t spaced = stored("'  45000'", symbol_type::constant);
  for (const auto& [s, state] : {std::pair{literal, "22012"}, std::pair{spaced, "45000"},
                                 std::pair{condition("DIV", literal), "22012"}}) {
    const Pair p = pair(s);
    ASSERT_EQ(p.status, 0) << state;
    EXPECT_EQ(p.kind, exec::ehd::pair_sqlstate) << state;
    EXPECT_EQ(p.value, packed(state)) << state;
  }
  const std::int32_t plain = condition("OOPS");
  const Pair first = pair(plain);
  ASSERT_EQ(first.status, 0);
  EXPECT_EQ(first.kind, exec::ehd::pair_condition_key);
  EXPECT_GT(first.value, 0);
  EXPECT_NE(first.value, plain) << "a key, not the symbol's pool index";
  EXPECT_EQ(pair(plain).value, first.value) << "drawn once per symbol";
  EXPECT_EQ(condition_key(&pool_, plain), first.value) << "SIGNAL raises the handler's key";
}

// Symbols of two compiles, one after the other in the same pool places, never share a key.
TEST_F(HandlerConditionPairs, KeysOfLaterCompilesAreNeverReused) {
  const std::int32_t earlier = condition("C1");
  const std::int32_t key = pair(earlier).value;
  set(earlier, symbol::condition_key, 0);  // the same pool words, a new compile's symbol
  // With its key word cleared the symbol counts as new, so a greater key must be drawn although
  // the pool index is the same.
  const std::int32_t again = pair(earlier).value;
  EXPECT_GT(again, key);
  EXPECT_NE(pair(condition("C2")).value, again);
}

TEST_F(HandlerConditionPairs, WrongSymbolsAndBadSqlstatesAreInternalErrors) {
  const std::int32_t variable_symbol = variable("V");
  // A variable fails both as the symbol itself and as what a condition refers to; a state of four
  // characters and one of blanks fail in the conversion.
  struct Case {
    std::int32_t s;
    std::string_view logged;
  } cases[] = {
      {variable_symbol, "SPGIS3: Invalid SQLSTATE type"},
      {condition("CV", variable_symbol), "SPGIS3: Invalid SYMTYP type ="},
      {stored("'2201'", symbol_type::constant), "SPGIS3: SQLSTATE conversion failed"},
      {stored("'   '", symbol_type::constant), "SPGIS3: SQLSTATE conversion failed"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pair(c.s).status, status_internal) << c.logged;
    EXPECT_TRUE(logged(c.logged)) << c.logged;
  }
}

}  // namespace
}  // namespace tavik::psm
