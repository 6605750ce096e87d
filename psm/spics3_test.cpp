#include "psm/spics3.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "exec/records/call_status_layout.h"
#include "exec/records/called_object_layout.h"
#include "psm/ccb_layout.h"
#include "psm/codegen_test_support.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spcal3.h"
#include "psm/sprsr3.h"
#include "psm/spsem3.h"
#include "psm/spsym3.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::psm {
namespace {

// A call descriptor's place in the test's program, past the code the tests emit.
constexpr std::int32_t ics_test_descriptor = 250;

class CursorSetUp : public testing::CodeGenTest {
 protected:
  void TearDown() override {
    for (std::int32_t r = get(ccb_, called::head); r != 0;) {
      const std::int32_t next = pool_record(r)[exec::called_object::next];
      pool_free(r);
      r = next;
    }
    CodeGenTest::TearDown();
  }
  std::int32_t attribute_of(std::int32_t kind, std::int32_t value = 0) {
    std::int32_t status = 0;
    std::int32_t a = 0;
    spbat3_c(&status, &pool_, 0, kind, &a, value);
    EXPECT_EQ(status, 0);
    return a;
  }
  // The current cursor with its access description, invoked by `invoker`.
  std::int32_t current_cursor(std::int32_t invoker, std::int32_t scroll = 0) {
    const std::int32_t cursor = variable("c" + std::to_string(++cursors_), symbol_type::cursor);
    const std::int32_t access = attribute_of(access_word::kind);
    set(access, access_word::scroll, scroll);
    set(ccb_, cursor_code::current_cursor, cursor);
    set(ccb_, ccb::latest_cursor, access);
    set(ccb_, ccb::cursor_statement, invoker);
    return access;
  }
  void refer(std::int32_t node, std::int32_t symbol, std::int32_t role) {
    std::int32_t status = 0;
    sppta3_c(&status, &pool_, 0, node, attribute::reference, symbol);
    ASSERT_EQ(status, 0);
    std::int32_t a = get(node, node::attributes);
    while (get(a, attribute::next) != 0) a = get(a, attribute::next);
    set(a, attribute::role, role);
  }
  std::int32_t called_records() {
    std::int32_t count = 0;
    for (std::int32_t r = get(ccb_, called::head); r != 0; r = pool_record(r)[exec::called_object::next]) ++count;
    return count;
  }
  std::int32_t cursors_ = 0;
};

TEST_F(CursorSetUp, AQueryCursorNeedsACurrentCursor) {
  std::int32_t status = 0;
  spics3_c(&status, &pool_, ccb_, &program_, op(139));
  EXPECT_EQ(status, status_internal);
  EXPECT_TRUE(logged("SPICS3: No current cursor"));
}

// The first FETCH registers the cursor's statement; OPEN copies the inputs into the
// parameter area one after the other.
TEST_F(CursorSetUp, QueryCursorsRegisterOnceAndCopyTheirInputsAtOpen) {
  const std::int32_t a = typed("a", psm_type::integer, 10);
  const std::int32_t b = typed("b", psm_type::smallint, 5);
  const std::int32_t access = current_cursor(148, 1);
  const std::int32_t query = op(139);
  std::int32_t status = 0;
  sppta3_c(&status, &pool_, 0, query, attribute::sql_statement, 0);
  std::int32_t statement = 0;
  spgpa3_c(&pool_, query, attribute::sql_statement, &statement);
  set(statement, embedded::inputs, 2);
  refer(query, a, reference_value);
  refer(query, b, reference_value);
  for (int fetch = 0; fetch < 2; ++fetch) {
    spics3_c(&status, &pool_, ccb_, &program_, query);
    ASSERT_EQ(status, 0);
  }
  EXPECT_EQ(called_records(), 1) << "one record for two FETCHes";
  EXPECT_EQ(get(access, access_word::statement), statement);
  EXPECT_EQ(pool_record(get(ccb_, called::head))[exec::called_object::scrollable], 1);
  const std::int32_t area = get(access, access_word::parameters);
  EXPECT_GT(area, 0);
  EXPECT_EQ(mnemonics(), "") << "FETCH copies nothing";

  set(ccb_, ccb::cursor_statement, 147);
  set(ccb_, called::call_status_area, ics_test_descriptor);
  spics3_c(&status, &pool_, ccb_, &program_, query);
  ASSERT_EQ(status, 0);
  const auto ins = code();
  ASSERT_EQ(mnemonics(), "MVB MVB");
  EXPECT_EQ(ins[0].operands, (std::vector<std::int32_t>{area, get(a, 8), get(a, 9)}));
  EXPECT_EQ(ins[1].operands, (std::vector<std::int32_t>{area + get(a, 9), get(b, 8), get(b, 9)}));
  EXPECT_EQ(called_records(), 1);
}

// A cursor opened before any FETCH is generated registers its statement at the OPEN, at the
// call descriptor the OPEN takes (of the kind a fetch of the cursor has, without lists): the
// run-time attaches the statement there when it opens the cursor, also when no FETCH
// follows. A later FETCH adds no record.
TEST_F(CursorSetUp, AnOpenBeforeAnyFetchRegistersTheStatementAtItsDescriptor) {
  const std::int32_t access = current_cursor(147, 1);
  const std::int32_t cursor = get(ccb_, cursor_code::current_cursor);
  set(cursor, storage_word::offset, 64);
  set(cursor, symbol::block, 3);
  const std::int32_t query = op(139);
  std::int32_t status = 0;
  sppta3_c(&status, &pool_, 0, query, attribute::sql_statement, 0);
  std::int32_t statement = 0;
  spgpa3_c(&pool_, query, attribute::sql_statement, &statement);
  set(ccb_, called::call_status_area, ics_test_descriptor);
  spics3_c(&status, &pool_, ccb_, &program_, query);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(called_records(), 1);
  EXPECT_EQ(pool_record(get(ccb_, called::head))[exec::called_object::call_status_area], ics_test_descriptor);
  EXPECT_EQ(get(access, access_word::statement), statement);
  std::vector<std::int32_t> descriptor;
  for (std::int32_t k = 0; k < 6; ++k) descriptor.push_back(get(program_, ics_test_descriptor + k));
  EXPECT_EQ(descriptor, (std::vector<std::int32_t>{exec::csd::type_cursor_2, 16, -1, -1, 3, -1}));
  EXPECT_EQ(get(ccb_, called::call_status_area), ics_test_descriptor + exec::csd::words);

  set(ccb_, ccb::cursor_statement, 148);
  spics3_c(&status, &pool_, ccb_, &program_, query);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(called_records(), 1);
  EXPECT_EQ(get(ccb_, called::call_status_area), ics_test_descriptor + exec::csd::words)
      << "a FETCH's is its own";
  EXPECT_EQ(mnemonics(), "") << "no inputs to copy";
}

TEST_F(CursorSetUp, AResultProcedureWithAnOutParameterIsRefused) {
  current_cursor(148);
  const std::int32_t routine = variable("rp", symbol_type::procedure);
  const std::int32_t description = attribute_of(attribute::routine);
  set(description, 6, 1);
  const std::int32_t parameter = typed("rp_out", psm_type::integer, 10);
  set(parameter, symbol::type, symbol_type::parameter);
  const std::int32_t mode = attribute_of(attribute::parameter_mode, 3);
  set(mode, attribute::next, get(parameter, symbol::attributes));
  set(parameter, symbol::attributes, mode);
  const std::int32_t reference = attribute_of(attribute::reference, parameter);
  set(reference, attribute::next, description);
  set(routine, symbol::attributes, reference);
  const std::int32_t node = op(146);
  refer(node, routine, 1);
  std::int32_t status = 0;
  spicr3_c(&status, &pool_, ccb_, &program_, node);
  EXPECT_EQ(status, status_internal);
  EXPECT_TRUE(logged("SPICR3: Unexpected out paramaters"));
}

// A routine stored without the check may hold a SCROLL cursor over a result procedure's
// CALL, whose rows come once each: its OPEN and its FETCH end with the check's status, not an
// internal error, and register and emit nothing.
TEST_F(CursorSetUp, AScrollCursorOverAResultProcedureEndsWithTheChecksStatus) {
  const std::int32_t routine = variable("rp", symbol_type::procedure);
  set(routine, symbol::attributes, attribute_of(attribute::routine));
  const std::int32_t node = op(146);
  refer(node, routine, 1);
  for (const std::int32_t invoker : {147, 148}) {
    current_cursor(invoker, 1);
    std::int32_t status = 0;
    spicr3_c(&status, &pool_, ccb_, &program_, node);
    EXPECT_EQ(status, status_not_scrollable) << invoker;
  }
  EXPECT_EQ(called_records(), 0);
  EXPECT_EQ(mnemonics(), "");
  EXPECT_FALSE(logged("SPICR3"));
}

// The row number of a scrollable FETCH by orientation, then its check; LAST before the end
// of the data leaves it null.
TEST_F(CursorSetUp, RowNumbersOfAScrollableFetch) {
  constexpr std::string_view check = " TVT CNT SEE JMP CBT CIN CNT SEE JMP";
  struct Case {
    std::int32_t orientation;  // 0: no orientation attribute
    std::string_view code;
  };
  const Case cases[] = {
      {0, "CIN SIV"},
      {2, "CIN SDV"},
      {3, "SZV SIV"},
      {4, "CBT CIN JMP SNV"},
      {5, "CNT MVN JMP CBT CIN ADD SIV CNT MVB JMP SNV MVB"},
      {6, "CIN ADD"},
  };
  const std::int32_t v = typed("v", psm_type::integer, 10);
  std::int32_t w = 0;
  std::int32_t status = 0;
  spall3_c(&status, &pool_, ccb_, &program_, &w, 32, emit::data_area, emit::words_mode);
  for (const Case& c : cases) {
    const std::int32_t from = get(ccb_, emit::next_position);
    const std::int32_t fetch = op(148);
    if (c.orientation != 0) sppta3_c(&status, &pool_, 0, fetch, 8, c.orientation);
    refer(fetch, v, 17);
    std::int32_t offset = 0, length = 0;
    spspp3_c(&status, &pool_, ccb_, &program_, fetch, w, &offset, &length);
    ASSERT_EQ(status, 0) << c.orientation;
    EXPECT_EQ(mnemonics(from), std::string(c.code) + std::string(check)) << c.orientation;
    EXPECT_EQ(length, 7);
    EXPECT_EQ(get(ccb_, cursor_code::orientation), c.orientation == 0 ? 1 : c.orientation);
    const auto ins = code(from);
    if (c.orientation == 4) {
      EXPECT_EQ(ins[3].operands, (std::vector<std::int32_t>{offset, 7}));
    }
    // The check's two exits are left open for the fetch, at the recorded operands.
    const std::int32_t first = get(ccb_, cursor_code::first_open_jump);
    const std::int32_t second = get(ccb_, cursor_code::second_open_jump);
    EXPECT_EQ(get(program_, first - 1), exec::opcode_of("JMP"));
    EXPECT_EQ(get(program_, second - 1), exec::opcode_of("JMP"));
    EXPECT_EQ(second, ins.back().position + 1);
  }
  EXPECT_EQ(load_check().code, 0) << load_check().position;

  const std::int32_t odd = op(148);
  sppta3_c(&status, &pool_, 0, odd, 8, 7);
  std::int32_t offset = 0, length = 0;
  spspp3_c(&status, &pool_, ccb_, &program_, odd, w, &offset, &length);
  EXPECT_EQ(status, status_internal);
  EXPECT_TRUE(logged("SPSPP3: Unexpected scroll type"));
}

}  // namespace
}  // namespace tavik::psm
