// Storage of interval literals and of row-typed variables, over routines parsed and checked
// as the compiler does before code generation.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "psm/ccb_layout.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spass3.h"
#include "psm/spatt3.h"
#include "psm/spgci3.h"
#include "psm/spgcs3.h"
#include "psm/spsem3.h"
#include "psm/spsym3.h"
#include "runtime/pool/sql_pool.h"
#include "types/datetime/datetime_format.h"

namespace tavik::psm {
namespace {

// Runs whole routines through parse and check, so that symbols carry the types the compiler gives
// them, and only then assigns storage. A test calls prepare first, picks symbols with symbols_of,
// passes them to store, and reads the outcome from the symbols' storage words and the data area.
class TypedStorage : public testing::TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    fake_.install();
  }
  void TearDown() override {
    pool_free(get(ccb_, emit::program));
    pool_free(get(ccb_, emit::data));
    // Records a test has registered are released here, which also covers a test that a failed
    // ASSERT ended early.
    for (const std::int32_t r : sql_records_) pool_free(r);
    TreeTest::TearDown();
  }
  // Parses and checks the routine, then gives the compile empty areas to store into.
  void prepare(const std::string& text) {
    ASSERT_EQ(parse(text), 0) << text;
    std::int32_t status = -1;
    spsem3_c(&status, &pool_, ccb_);
    ASSERT_EQ(status, 0) << text;
    // A status of 0 does not rule out recorded diagnostics, so each one is reported as a failure;
    // ADD_FAILURE does not return, so the whole list is shown.
    for (const auto& [code, parameter] : diagnostic_entries()) ADD_FAILURE() << text << ": " << code << " " << parameter;
    program_ = pool_allocate_bytes(400);
    set(ccb_, emit::program, program_);
    set(ccb_, emit::program_capacity, 400);
    set(ccb_, emit::data, pool_allocate_bytes(200));
    set(ccb_, emit::data_capacity, 200);
  }
  // The symbols of the compile of the type, in walk order.
  std::vector<std::int32_t> symbols_of(std::int32_t type) {
    std::vector<std::int32_t> out;
    std::int32_t item = get(ccb_, ccb::root_symbol);
    std::int32_t kind = item_symbol;
    std::int32_t stamp = 0;
    for (;;) {
      std::int32_t status = 0;
      // Item, kind and stamp carry the state of the walk from one call to the next, so they live
      // outside the loop and are not reset. An item of 0 ends the walk.
      sptra3_c(&status, &pool_, ccb_, &item, &kind, 1, &stamp);
      if (status != 0 || item == 0) break;
      // A symbol met again, for instance through a second reference, is kept once, at its first
      // place.
      if (kind == item_symbol && get(item, symbol::type) == type && std::ranges::find(out, item) == out.end()) {
        out.push_back(item);
      }
    }
    return out;
  }
  std::int32_t store(std::int32_t s) {
    // A starting value other than 0 makes a status that is never written show up as a failure.
    std::int32_t status = 99;
    spass3_c(&status, &pool_, ccb_, &program_, s, 0);
    return status;
  }
  std::string name_of(std::int32_t s) {
    // The name's bytes lie inside the symbol record, and the length word, not a terminator, says
    // where they end.
    return std::string(reinterpret_cast<const char*>(address(&pool_, s, symbol::name)),
                       static_cast<std::size_t>(get(s, symbol::name_length)));
  }
  // The fields of a row-typed symbol, as references of its type's field chain.
  std::vector<std::int32_t> fields_of(std::int32_t s) {
    std::int32_t type = 0;
    spgsa3_c(&pool_, s, attribute::data_type, &type);
    std::vector<std::int32_t> out;
    // Goes one level deep: a nested row comes back as a single field, and calling this again on
    // that field gives its own fields.
    for (std::int32_t r = get(type, attribute::type_fields); r != 0; r = get(r, attribute::next)) {
      out.push_back(get(r, attribute::symbol));
    }
    return out;
  }

  compiler::fake::FakeDictionary fake_{testing::routine_catalog()};
  std::int32_t program_ = 0;
  std::vector<std::int32_t> sql_records_;
};

TEST_F(TypedStorage, IntervalLiteralsStoreTheValueTheyRead) {
  prepare(
      "CREATE PROCEDURE p() BEGIN DECLARE i INTERVAL YEAR TO MONTH; DECLARE j INTERVAL DAY TO SECOND; "
      "SET i = INTERVAL '1-06' YEAR TO MONTH; SET j = INTERVAL '3 04:05:06' DAY TO SECOND; END");
  const auto literals = symbols_of(symbol_type::interval_literal);
  ASSERT_EQ(literals.size(), 2U);
  std::vector<std::string> read_back;
  for (const std::int32_t s : literals) {
    ASSERT_EQ(store(s), 0) << name_of(s);
    EXPECT_GT(get(s, storage_word::size), 0);
    std::int32_t type = 0;
    spgsa3_c(&pool_, s, attribute::data_type, &type);
    const std::int32_t code = get(type, attribute::type_code);
    // Code 21 selects the year-month form: the descriptor then ends in 4 instead of 5, and the
    // last argument of the conversion is 21 - 15 + 4 = 10.
    const bool year_month = code == 21;
    const std::array<std::int32_t, 4> desc = {get(s, storage_word::offset), get(type, attribute::type_length),
                                              get(type, attribute::type_scale), year_month ? 4 : 5};
    std::array<std::uint8_t, 80> text{};
    std::int32_t status = 0;
    std::int32_t length = 0;
    mdrtcd2_c(&status, &length, text.data(), 0, static_cast<std::int32_t>(text.size()),
              reinterpret_cast<const std::uint8_t*>(address(&pool_, get(ccb_, emit::data), 0)), desc.data(),
              code - 15 + 4);
    // Positive statuses are accepted along with 0; only a negative one fails.
    ASSERT_GE(status, 0);
    read_back.emplace_back(reinterpret_cast<const char*>(text.data()), static_cast<std::size_t>(length));
  }
  // Sorting makes the checks independent of walk order: the text with 1-06 comes before the one
  // with 3 04:05:06.
  std::sort(read_back.begin(), read_back.end());
  ASSERT_EQ(read_back.size(), 2U);
  EXPECT_NE(read_back[0].find("1-06"), std::string::npos) << read_back[0];
  EXPECT_NE(read_back[1].find("3 04:05:06"), std::string::npos) << read_back[1];
  EXPECT_EQ(get(ccb_, emit::next_position), 0) << "no run-time error raised";
}

TEST_F(TypedStorage, ARowVariableGivesEachFieldItsOwnStorage) {
  prepare(
      "CREATE PROCEDURE p() BEGIN DECLARE r ROW(a INTEGER, n ROW(x CHAR(2), y INTEGER), b CHAR(3)); "
      "DECLARE s ROW(a INTEGER); SET s.a = 1; SET r.a = s.a; END");
  std::int32_t r = 0;
  std::int32_t s = 0;
  // The routine text declares r and s, but the symbols hold the names in upper case.
  for (const std::int32_t v : symbols_of(symbol_type::variable)) {
    if (name_of(v) == "R") r = v;
    if (name_of(v) == "S") s = v;
  }
  ASSERT_NE(r, 0);
  ASSERT_NE(s, 0);
  // The debugger's list with an entry for the variables' compound statement.
  const std::int32_t list = pool_allocate(5);
  // Registered right after allocation, so that TearDown frees the list even if a later ASSERT
  // leaves the test.
  sql_records_.push_back(list);
  pool_record(list)[0] = 0;
  // The block must be copied before r is stored: describing the variable overwrites that word with
  // -1, as checked further down.
  pool_record(list)[2] = get(r, symbol::block);
  pool_record(list)[4] = -1;
  set(ccb_, ccb::debugger_variables, list);
  set(ccb_, ccb::debugging, 1);
  ASSERT_EQ(store(r), 0);
  ASSERT_EQ(store(s), 0);
  EXPECT_EQ(get(r, storage_word::size), 0) << "a row's value is its fields'";
  const auto fields = fields_of(r);
  ASSERT_EQ(fields.size(), 3U);
  const auto nested = fields_of(fields[1]);
  ASSERT_EQ(nested.size(), 2U);
  // Every leaf has storage of its type's size, and no two leaves share a byte.
  std::vector<std::pair<std::int32_t, std::int32_t>> leaves;
  // The order is A, X, Y, B of r, then A of s, so index 1 is the CHAR(2) and index 3 the CHAR(3).
  // The size checks that use these indexes must come before the sort.
  for (const std::int32_t f : {fields[0], nested[0], nested[1], fields[2], fields_of(s)[0]}) {
    EXPECT_GT(get(f, storage_word::size), 0) << name_of(f);
    leaves.emplace_back(get(f, storage_word::offset), get(f, storage_word::size));
  }
  EXPECT_EQ(leaves[1].second, 3) << "CHAR(2) with its null byte";
  EXPECT_EQ(leaves[3].second, 4);
  // Pairs sort by offset first, so comparing neighbours is enough: a leaf of 3 bytes at offset 8
  // requires the next one to start at 11 or later.
  std::sort(leaves.begin(), leaves.end());
  for (std::size_t k = 1; k < leaves.size(); ++k) {
    EXPECT_GE(leaves[k].first, leaves[k - 1].first + leaves[k - 1].second) << ::testing::PrintToString(leaves);
  }
  // A second call stores nothing more.
  const std::int32_t used = get(ccb_, emit::data_used);
  // The row's own size word is 0 even after storing, so the used size of the data area is what
  // shows that the repeat reserved nothing.
  ASSERT_EQ(store(r), 0);
  EXPECT_EQ(get(ccb_, emit::data_used), used);
  // Descriptions: S (described last) first in its compound's chain, then R, whose
  // description heads its fields', a nested row's heading its own.
  namespace vd = frame::variable_description;
  const auto w = [](std::int32_t d, std::int32_t k) { return pool_record(d)[k]; };
  const auto named = [&](std::int32_t d) {
    return std::string(reinterpret_cast<const char*>(pool_record(d) + vd::name), static_cast<std::size_t>(w(d, vd::name_length)));
  };
  // Word 3 of the list heads the chain. New descriptions go in front, so S, stored after R, is
  // found first.
  const std::int32_t first = w(list, 3);
  ASSERT_NE(first, 0);
  EXPECT_EQ(named(first), "S");
  const std::int32_t row = w(first, vd::next);
  ASSERT_NE(row, 0);
  EXPECT_EQ(named(row), "R");
  std::vector<std::string> top;
  std::int32_t n_description = 0;
  // Unlike the variables' chain, the fields' chain keeps declaration order: A, N, B.
  for (std::int32_t d = w(row, vd::sub_chain); d != 0; d = w(d, vd::next)) {
    top.push_back(named(d));
    if (named(d) == "N") n_description = d;
  }
  EXPECT_EQ(top, (std::vector<std::string>{"A", "N", "B"}));
  ASSERT_NE(n_description, 0);
  std::vector<std::string> inner;
  for (std::int32_t d = w(n_description, vd::sub_chain); d != 0; d = w(d, vd::next)) inner.push_back(named(d));
  EXPECT_EQ(inner, (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(get(r, symbol::block), -1) << "described once";
  // Frees the descriptions with the list.
  for (std::int32_t d = first; d != 0;) {
    // Sub-chains go before the record that heads them, since their first link is read from it.
    // pool_free returns the next record of the chain, which drives each loop. Three levels match
    // the deepest nesting here, R to N to X; a deeper row would need another loop.
    for (std::int32_t f = w(d, vd::sub_chain); f != 0;) {
      for (std::int32_t g = w(f, vd::sub_chain); g != 0;) g = pool_free(g);
      f = pool_free(f);
    }
    d = pool_free(d);
  }
}

}  // namespace
}  // namespace tavik::psm
