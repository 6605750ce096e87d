/*
 * Checks how literal texts become constants in a compile's data area and how a call's output
 * arguments enter its parameter list, by calling the storage routines directly on a small control
 * block. The fixture supplies an empty program area and data area, and the tests compare the
 * returned offsets with the bytes stored and the words emitted. The emit position separates the
 * two outcomes of a literal: it stays put when the value converts and advances when the error is
 * left to run time.
 */
#include "psm/spass3.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spgci3.h"
#include "psm/spsym3.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/sqlstate_soundex.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::psm {
namespace {

// Literals given their constants over a compile with a symbol table and empty areas.
class LiteralStorage : public testing::TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    program_ = pool_allocate_bytes(400);
    set(ccb_, emit::program, program_);
    set(ccb_, emit::program_capacity, 400);
    set(ccb_, emit::data, pool_allocate_bytes(60));
    set(ccb_, emit::data_capacity, 60);
    set(ccb_, emit::data_used, 0);
  }
  void TearDown() override {
    // Both handles are read from the control block, so they are freed before the base class tears
    // its part down.
    pool_free(get(ccb_, emit::program));
    pool_free(get(ccb_, emit::data));
    TreeTest::TearDown();
  }
  // Starting at -1 keeps an output the call never wrote from passing for status 0 or for a real
  // offset.
  struct StoredConstant {
    std::int32_t status = -1, offset = -1, length = -1;
  };
  StoredConstant constant(std::string_view text, std::int32_t type) {
    StoredConstant c;
    spasy3_c(&c.status, &pool_, ccb_, &program_, testing::text_bytes(text), 0, testing::text_size(text), type, &c.offset, &c.length);
    return c;
  }
  const std::uint8_t* data() {
    return reinterpret_cast<const std::uint8_t*>(address(&pool_, get(ccb_, emit::data), 0));
  }
  // A variable with a declared type.
  std::int32_t typed_variable(std::string_view name, std::int32_t code, std::int32_t length, std::int32_t scale) {
    const std::int32_t s = variable(name);
    std::int32_t status = 0;
    std::int32_t type = 0;
    // The new type attribute goes to the head of the symbol's chain: its next word takes the old
    // head before the symbol is pointed at it, or the attributes already there would be lost.
    spbat3_c(&status, &pool_, 0, attribute::data_type, &type, code);
    EXPECT_EQ(status, 0);
    set(type, attribute::type_length, length);
    set(type, attribute::type_scale, scale);
    set(type, attribute::next, get(s, symbol::attributes));
    set(s, symbol::attributes, type);
    return s;
  }
  std::int32_t program_ = 0;
};

TEST_F(LiteralStorage, EqualLiteralsShareOneConstant) {
  const StoredConstant first = constant("5", symbol_type::integer_literal);
  ASSERT_EQ(first.status, 0);
  const std::int32_t used = get(ccb_, emit::data_used);
  const StoredConstant second = constant("5", symbol_type::integer_literal);
  ASSERT_EQ(second.status, 0);
  EXPECT_EQ(second.offset, first.offset);
  EXPECT_EQ(get(ccb_, emit::data_used), used) << "no second reservation";
  // The descriptor is byte offset, length and scale 0; reading the number back through it proves
  // that the stored bytes hold 5, not just that both calls agree.
  const std::array<std::int32_t, 3> desc = {first.offset, first.length, 0};
  std::array<std::int32_t, 2> st{};
  std::int32_t back = 0;
  mdrcix(st.data(), &back, data(), desc.data());
  EXPECT_EQ(st[0], 0);
  EXPECT_EQ(back, 5);
}

TEST_F(LiteralStorage, SqlstatesTakeOneWordAndABadOneRaisesAtRunTime) {
  const StoredConstant good = constant("'45000'", symbol_type::constant);
  ASSERT_EQ(good.status, 0);
  EXPECT_EQ(good.offset % 4, 0);
  std::array<std::int32_t, 2> st{};
  std::int32_t packed = 0;
  lrsqlstateint2_c(st.data(), &packed, "45000", 0);
  // The data area is read here by word, so the byte offset is divided by 4; that is exact only
  // because of the alignment checked above.
  EXPECT_EQ(get(get(ccb_, emit::data), good.offset / 4), packed);
  EXPECT_EQ(get(ccb_, emit::next_position), 0) << "nothing emitted for a value that converts";

  // Four characters instead of the five of an SQLSTATE, so the text cannot be packed.
  const StoredConstant bad = constant("'4500'", symbol_type::constant);
  ASSERT_EQ(bad.status, 0) << "not a compile error";
  EXPECT_GT(get(ccb_, emit::next_position), 0) << "the statement raises the error when it runs";
}

TEST_F(LiteralStorage, StringConstantsFollowAZeroByte) {
  const StoredConstant text = constant("'it''s'", symbol_type::character_literal);
  ASSERT_EQ(text.status, 0);
  // The zero byte plus the four characters of it's make 5: the outer quotes are dropped and the
  // doubled quote becomes one. The explicit length is needed because the leading zero would
  // otherwise end the expected string at once.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data()) + text.offset, 5), std::string("\0it's", 5));

  const StoredConstant hex = constant("X'AB01'", symbol_type::hex_literal);
  ASSERT_EQ(hex.status, 0);
  EXPECT_EQ(data()[hex.offset + 1], 0xAB);
  EXPECT_EQ(data()[hex.offset + 2], 0x01);
  EXPECT_EQ(get(ccb_, emit::next_position), 0) << "both convert";

  // Three hex digits do not fill whole bytes, unlike the four of X'AB01', which give AB and 01
  // behind the zero byte.
  const StoredConstant bad = constant("X'ABC'", symbol_type::hex_literal);
  ASSERT_EQ(bad.status, 0) << "not a compile error";
  // Equal literals share one constant, so asking for the error number afterwards yields the offset
  // of the one the emitted statement already refers to. The last program word holds it as a word
  // index, hence the division by 4.
  const StoredConstant raised = constant("-10201", symbol_type::boolean_literal);
  const auto* words = reinterpret_cast<const std::int32_t*>(address(&pool_, program_, 0));
  EXPECT_EQ(words[get(ccb_, emit::next_position) - 1], raised.offset / 4);
}

// Two consecutive entries of a call's parameter list at program words 40 and 43, the
// second the last.
TEST_F(LiteralStorage, OutputArgumentsOfAnotherSizeGoThroughANulledTemporary) {
  const std::int32_t x = typed_variable("x", 7, 10, 0);  // INTEGER
  set(program_, 43, -1);
  std::int32_t status = -1;
  // Type, length and scale equal those of x, so no temporary is needed. Entry 40 must link to 43,
  // the next three-word entry.
  spitm3_c(&status, &pool_, ccb_, &program_, x, 7, 10, 0, 40);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(get(program_, 40), 43);
  EXPECT_EQ(get(program_, 41), get(x, storage_word::offset));
  EXPECT_EQ(get(program_, 42), get(x, storage_word::size));
  EXPECT_EQ(get(ccb_, pending_move::list), 0) << "the argument itself is passed";
  EXPECT_EQ(get(ccb_, emit::next_position), 0);

  spitm3_c(&status, &pool_, ccb_, &program_, x, 2, 20, 2, 43);  // into a DECIMAL(20,2) parameter
  ASSERT_EQ(status, 0);
  // The list was empty before this call, so its head is the cell just added.
  const std::int32_t move = get(ccb_, pending_move::list);
  ASSERT_NE(move, 0);
  EXPECT_EQ(get(move, pending_move::target), x);
  const std::int32_t temporary = get(move, pending_move::temporary);
  ASSERT_NE(temporary, 0);
  EXPECT_NE(get(temporary, storage_word::size), get(x, storage_word::size));
  EXPECT_EQ(get(program_, 43), -1) << "the last entry stays the last";
  EXPECT_EQ(get(program_, 44), get(temporary, storage_word::offset));
  EXPECT_EQ(get(program_, 45), get(temporary, storage_word::size));
  EXPECT_GT(get(ccb_, emit::next_position), 0) << "the numeric temporary is set to null first";
}

// An impossible date is not a compile error: the statement raises the conversion's error,
// a whole-word integer constant, when it runs.
TEST_F(LiteralStorage, ImpossibleDatesRaiseTheirConversionErrorAtRunTime) {
  const struct {
    std::string_view text;
    std::int32_t raised;
  } cases[] = {{"'2023-02-30'", -10327}, {"'2023-0x-01'", -10329}};
  for (const auto& c : cases) {
    // The position carries over from one case to the next, so growth is measured per case and not
    // against 0.
    const std::int32_t before = get(ccb_, emit::next_position);
    const StoredConstant date = constant(c.text, symbol_type::date_literal);
    ASSERT_EQ(date.status, 0) << c.text;
    ASSERT_GT(get(ccb_, emit::next_position), before) << c.text;
    const StoredConstant error = constant(std::to_string(c.raised), symbol_type::boolean_literal);
    ASSERT_EQ(error.status, 0) << c.text;
    EXPECT_EQ(get(get(ccb_, emit::data), error.offset / 4), c.raised) << c.text;
    // The SEE's last operand names that constant's word.
    const auto* words = reinterpret_cast<const std::int32_t*>(address(&pool_, program_, 0));
    EXPECT_EQ(words[get(ccb_, emit::next_position) - 1], error.offset / 4) << c.text;
  }
  // The last real day of that February, as a counter-check that the day itself and not the
  // literal's form caused the first error.
  EXPECT_EQ(constant("'2023-02-28'", symbol_type::date_literal).status, 0);
}

}  // namespace
}  // namespace tavik::psm
