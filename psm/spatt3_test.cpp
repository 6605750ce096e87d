/*
 * Exercises the attribute routines on a compile pool: creation by kind, lookup with and without
 * detaching, use counts, lookup of references, and deep copies of ROW types. The fixture builds
 * records and chains through the same routines the compiler calls, then reads raw words back to
 * compare. Internal errors are checked through the logged lines, so a test that expects a message
 * depends on what was logged before it.
 */
#include "psm/spatt3.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "psm/forward_stubs.h"
#include "psm/psm_test_support.h"
#include "psm/spgen3.h"
#include "psm/spsym3.h"

namespace tavik::psm {
namespace {

// Adds builders for records, chains and symbols to the pool fixture, which supplies the pool, the
// control block and the word access.
class Attributes : public testing::CompilePoolTest {
 protected:
  std::int32_t make(std::int32_t kind, std::int32_t value = 0) {
    // Starts at a failing value, so the check also catches a routine that returns without setting
    // the status.
    std::int32_t status = -1;
    std::int32_t a = 0;
    spbat3_c(&status, &pool_, 0, kind, &a, value);
    EXPECT_EQ(status, 0);
    return a;
  }
  // A chain of new attributes of the kinds under the head word h.
  std::vector<std::int32_t> chain(std::int32_t h, const std::vector<std::int32_t>& kinds) {
    // The head word is zeroed before appending, which drops records of an earlier call from the
    // chain without deleting them.
    std::vector<std::int32_t> records;
    set(h, 0, 0);
    for (std::int32_t k : kinds) {
      records.push_back(make(k));
      spale3_c(&pool_, h, records.back());
    }
    return records;
  }
  std::vector<std::int32_t> walk(std::int32_t first) {
    std::vector<std::int32_t> seen;
    for (std::int32_t a = first; a != 0; a = get(a, attribute::next)) seen.push_back(a);
    return seen;
  }
  std::int32_t named_symbol(const std::string& name, std::int32_t type) {
    std::int32_t status = 0;
    std::int32_t s = 0;
    // The 1 and 2 after the name length are the routine and block numbers; no test here reads them
    // back.
    spcsy2_c(&status, &pool_, &s, reinterpret_cast<const std::uint8_t*>(name.data()), 0,
             static_cast<std::int32_t>(name.size()), 1, 2, type, 1);
    EXPECT_EQ(status, 0);
    return s;
  }
  std::string name_of(std::int32_t s) {
    // Word 10 holds the length in bytes and the name itself begins at word 11, with no reliance on
    // a terminator.
    return {reinterpret_cast<const char*>(address(&pool_, s, 11)), static_cast<std::size_t>(get(s, 10))};
  }
};

TEST_F(Attributes, AreMadeWithTheirKindsSizeAndCreationValue) {
  const std::int32_t type = make(attribute::data_type, 5);
  EXPECT_EQ(get(type, attribute::kind), 1);
  EXPECT_EQ(get(type, attribute::type_code), 5);
  EXPECT_EQ(get(type, attribute::type_length), -1);
  EXPECT_EQ(get(type, attribute::type_scale), 0);
  EXPECT_EQ(get(make(attribute::parameter_mode, 2), attribute::value), 2);
  EXPECT_EQ(get(make(attribute::reference), attribute::role), 1);
  EXPECT_EQ(get(make(13, 9), attribute::value), 0) << "a routine descriptor takes no creation value";

  // Kinds 20 and 21 lie inside the size table but have 0 words; 0, 23 and -1 fall outside the
  // accepted range. The log is cleared each time so that every kind must produce its own message.
  for (std::int32_t kind : {0, 20, 21, 23, -1}) {
    lines().clear();
    std::int32_t status = 0;
    std::int32_t a = 0;
    spbat3_c(&status, &pool_, 0, kind, &a, 0);
    EXPECT_EQ(status, status_internal) << kind;
    EXPECT_TRUE(logged("SPBAT3: Invalid attribute type")) << kind;
  }
}

TEST_F(Attributes, FindFirstOrLastOfAKindAndDetachOutsideMode2) {
  // Borrows a control-block word as the chain head, since spgat3_c wants the position of the word
  // that holds the first link.
  const std::int32_t h = ccb_ + ccb::object_attributes;
  struct Case {
    std::vector<std::int32_t> kinds;
    std::int32_t which;
    std::int32_t mode;
    std::size_t expected;  // index in the chain
  };
  // With two records of kind 1, which = 3 expects index 0 and the values 0 and 1 expect index 2.
  // With a single one the answer is index 0 whichever end is asked for.
  const std::vector<Case> cases = {
      {{1, 2, 1, 5}, 3, 2, 0}, {{1, 2, 1, 5}, 0, 2, 2}, {{1, 2, 1, 5}, 3, 1, 0},
      {{1, 2, 1, 5}, 1, 1, 2}, {{1, 2}, 0, 2, 0},       {{1, 2}, 0, 1, 0},
  };
  for (const auto& c : cases) {
    const std::vector<std::int32_t> records = chain(h, c.kinds);
    std::int32_t found = 0;
    spgat3_c(&pool_, h, 1, &found, c.mode, c.which);
    ASSERT_EQ(found, records[c.expected]) << "which " << c.which << " mode " << c.mode;
    std::vector<std::int32_t> rest = records;
    if (c.mode != 2) {
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(c.expected));
      EXPECT_EQ(get(found, attribute::next), 0);
    }
    EXPECT_EQ(walk(get(h, 0)), rest) << "which " << c.which << " mode " << c.mode;
  }
  // The -1 shows that the routine itself writes the 0. The last case has left one record of kind 2
  // on the chain, so this is the quiet "not found" and not the empty-chain error tested next.
  std::int32_t none = -1;
  spgat3_c(&pool_, h, 9, &none, 1, 3);
  EXPECT_EQ(none, 0);
  set(h, 0, 0);
  spgat3_c(&pool_, h, 1, &none, 2, 3);
  EXPECT_EQ(none, 0);
  EXPECT_TRUE(logged("SPGAT3: Invalid attribute"));
}

TEST_F(Attributes, ReferencesCountAsUsesOfTheirSymbol) {
  // The count goes 0, 1, 2 with the two references and back to 1 when one of them is deleted.
  const std::int32_t s = named_symbol("V", 3);
  std::int32_t first = make(attribute::reference, s);
  make(attribute::reference, s);
  EXPECT_EQ(get(s, symbol::uses), 2);
  spdat3_c(&pool_, ccb_, &first);
  EXPECT_EQ(get(s, symbol::uses), 1);
  EXPECT_EQ(first, 0) << "the variable holds the follower";
  std::int32_t nothing = 0;
  spdat3_c(&pool_, ccb_, &nothing);
  EXPECT_TRUE(logged("SPDAT3: Invalid attribute"));
}

TEST_F(Attributes, FindReferencesByRoleAndBySymbolType) {
  const std::int32_t table = named_symbol("T", 31);
  const std::int32_t column = named_symbol("C", 32);
  const std::int32_t h = ccb_ + ccb::object_attributes;
  // The references are made without symbols and get them by direct writes, so the use counts of
  // the two symbols stay untouched. The second record keeps the default role 1, which makes role
  // 14 unique to the third.
  const auto records = chain(h, {1, 2, 2});
  set(records[1], attribute::symbol, table);
  set(records[2], attribute::symbol, column);
  set(records[2], attribute::role, 14);
  std::int32_t found = 0;
  spsymbolref3_c(&pool_, get(h, 0), 14, &found);
  EXPECT_EQ(found, records[2]);
  spsymbolref3_c(&pool_, get(h, 0), 8, &found);
  EXPECT_EQ(found, 0);
  spsymboltype3_c(&pool_, get(h, 0), 31, &found);
  EXPECT_EQ(found, records[1]);
}

TEST_F(Attributes, CopiesGiveRowTypesFieldsOfTheirOwn) {
  // A ROW type of two INTEGER fields, then a parameter mode.
  const std::int32_t row = make(attribute::data_type, attribute::row_type_code);
  for (const char* name : {"F1", "F2"}) {
    const std::int32_t field = named_symbol(name, 36);
    set(field, symbol::attributes, make(attribute::data_type, 4));
    const std::int32_t ref = make(attribute::reference, field);
    if (get(row, attribute::type_fields) == 0) {
      set(row, attribute::type_fields, ref);
    } else {
      // The first reference's own position serves as the head word, because its word 0 is its
      // link; F2 therefore lands behind F1.
      spale3_c(&pool_, get(row, attribute::type_fields), ref);
    }
  }
  const std::int32_t mode = make(attribute::parameter_mode, 1);
  set(row, attribute::next, mode);

  std::int32_t status = -1;
  std::int32_t copy = 0;
  spcoa3_c(&status, &pool_, ccb_, row, &copy);
  ASSERT_EQ(status, 0);
  ASSERT_NE(copy, 0);
  EXPECT_EQ(get(copy, attribute::type_code), attribute::row_type_code);
  const std::int32_t copied_mode = get(copy, attribute::next);
  EXPECT_EQ(get(copied_mode, attribute::kind), attribute::parameter_mode);
  // The source mode is 1: only the record's kind survives the copy, not its value.
  EXPECT_EQ(get(copied_mode, attribute::value), 0);
  const std::vector<std::int32_t> source_fields = walk(get(row, attribute::type_fields));
  const std::vector<std::int32_t> copied_fields = walk(get(copy, attribute::type_fields));
  ASSERT_EQ(copied_fields.size(), 2U);
  for (std::size_t i = 0; i < 2; ++i) {
    const std::int32_t from = get(source_fields[i], attribute::symbol);
    const std::int32_t to = get(copied_fields[i], attribute::symbol);
    // Each copied field must be a new symbol that agrees in name and type and has a data type
    // record of its own.
    EXPECT_NE(to, from);
    EXPECT_EQ(name_of(to), name_of(from));
    EXPECT_EQ(get(to, symbol::type), 36);
    EXPECT_NE(get(to, symbol::attributes), get(from, symbol::attributes));
    EXPECT_EQ(get(get(to, symbol::attributes), attribute::type_code), 4);
  }

  // Deleting the copy must leave the source whole: the same field chain, one use per field symbol,
  // and readable data types. Shared fields would show up here as changed counts or lost records.
  spdal3_c(&status, &pool_, ccb_, copy, item_attribute, 1);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(walk(get(row, attribute::type_fields)), source_fields);
  for (std::int32_t ref : source_fields) {
    const std::int32_t field = get(ref, attribute::symbol);
    EXPECT_EQ(get(field, symbol::uses), 1);
    EXPECT_EQ(get(get(field, symbol::attributes), attribute::type_code), 4);
  }
}

}  // namespace
}  // namespace tavik::psm
