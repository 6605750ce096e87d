/*
 * Appends called-object records with spcal3_c and reads them back word by word. The fixture builds
 * the symbols and embedded statements in the compile pool, while the records under test lie in the
 * SQL pool and are reached through the list words of the control block. One test covers statements
 * outside and inside a trigger, the other a routine.
 */
#include "psm/spcal3.h"

#include <cstdint>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "exec/records/called_object_layout.h"
#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/psm_test_support.h"
#include "psm/spatt3.h"
#include "psm/sprsr3.h"
#include "psm/spsym3.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::psm {
namespace {

namespace cal_co = exec::called_object;

class CalledObjects : public testing::CompilePoolTest {
 protected:
  void TearDown() override {
    for (std::int32_t r = get(ccb_, called::head); r != 0;) {
      // The link is read before the record is freed, because it lies inside that record.
      const std::int32_t next = pool_record(r)[cal_co::next];
      pool_free(r);
      r = next;
    }
    // The base class goes last: the loop above still reads the list head from the control block.
    CompilePoolTest::TearDown();
  }
  std::int32_t symbol(std::string_view name, std::int32_t type) {
    std::int32_t status = 0;
    std::int32_t s = 0;
    make_stored_symbol(&status, &pool_, &s, testing::text_bytes(name), testing::text_size(name), 0, 0, type);
    EXPECT_EQ(status, 0);
    return s;
  }
  // An embedded statement whose text went to the front end as `text`.
  std::int32_t statement(std::string_view text) {
    const std::int32_t q = record(attribute_words(attribute::sql_statement));
    set(q, attribute::kind, attribute::sql_statement);
    const std::int32_t block = record(static_cast<std::int32_t>(text.size()));
    auto* bytes = reinterpret_cast<std::uint8_t*>(address(&pool_, block, 0));
    // A character takes three bytes with its code in the last one: character k goes to byte 3k +
    // 2, so the D of DELETE is in byte 2 and the E in byte 5.
    for (std::size_t k = 0; k < text.size(); ++k) bytes[3 * k + 2] = static_cast<std::uint8_t>(text[k]);
    set(q, embedded::text_block, block);
    set(q, embedded::text_length, static_cast<std::int32_t>(text.size()));
    return q;
  }
  // Undoes that widening. `offset` counts bytes from the start of the text, while `characters`
  // counts characters.
  static std::string narrow(const std::int32_t* w, std::int32_t offset, std::int32_t characters) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(w + cal_co::text) + offset;
    std::string out;
    for (std::int32_t k = 0; k < characters; ++k) out.push_back(static_cast<char>(bytes[3 * k + 2]));
    return out;
  }
};

TEST_F(CalledObjects, StatementsCarryTheirTextAndTheTriggerNamesTheyUse) {
  set(ccb_, called::call_status_area, 140);
  // A statement outside a trigger carries its text alone.
  std::int32_t status = 99;
  // The flag 1 must come back as the scrollable word; the text is 13 characters long.
  spcal3_c(&status, &pool_, ccb_, statement("DELETE FROM t"), 0, 1, 142);
  ASSERT_EQ(status, 0);
  const std::int32_t first = get(ccb_, called::head);
  const std::int32_t* w = pool_record(first);
  EXPECT_EQ(w[cal_co::kind], cal_co::kind_statement);
  EXPECT_EQ(w[cal_co::call_status_area], 140);
  EXPECT_EQ(w[cal_co::scrollable], 1);
  EXPECT_EQ(w[cal_co::text_length], 13);
  EXPECT_EQ(narrow(w, 0, 13), "DELETE FROM t");
  EXPECT_EQ(w[cal_co::subject_offset], -1);
  EXPECT_EQ(w[cal_co::old_table_offset], -1);

  // In a trigger on an unqualified table, the qualifier is the trigger's schema.
  const std::int32_t trigger = record(20);
  set(trigger, 13, symbol("OLDIES", symbol_type::transition_table));
  set(ccb_, ccb::trigger, trigger);
  set(ccb_, ccb::subject_table, symbol("TAB", symbol_type::table));
  set(ccb_, ccb::default_schema, symbol("APP", symbol_type::schema));
  const std::int32_t q = statement("SELECT * FROM oldies");
  set(q, embedded::old_table, 1);
  // Node kind 137 is not the searched delete's 142, so the request word must be 0. The NEW table
  // is not used and keeps the offset -1.
  spcal3_c(&status, &pool_, ccb_, q, 0, 0, 137);
  ASSERT_EQ(status, 0);
  const std::int32_t second = get(ccb_, called::tail);
  EXPECT_EQ(pool_record(first)[cal_co::next], second) << "appended at the tail";
  const std::int32_t* t = pool_record(second);
  const auto* names = reinterpret_cast<const char*>(t + cal_co::text);
  // Unlike the text, the names take one byte for each character, so offset and length can be used
  // directly as byte counts.
  const auto name_at = [&](std::int32_t o, std::int32_t l) { return std::string(names + t[o], static_cast<std::size_t>(t[l])); };
  EXPECT_EQ(name_at(cal_co::qualifier_offset, cal_co::qualifier_length), "APP");
  EXPECT_EQ(name_at(cal_co::subject_offset, cal_co::subject_length), "TAB");
  EXPECT_EQ(name_at(cal_co::old_table_offset, cal_co::old_table_length), "OLDIES");
  // The text has 20 characters of three bytes, so the first name starts at byte 60.
  EXPECT_EQ(t[cal_co::qualifier_offset], 3 * 20);
  EXPECT_EQ(t[cal_co::new_table_offset], -1);
  EXPECT_EQ(t[cal_co::request_word], 0);
}

TEST_F(CalledObjects, RoutinesCarryTheirIdentity) {
  const std::int32_t routine = symbol("Q", symbol_type::procedure);
  set(routine, symbol::identifier, 4711);
  set(routine, symbol::block, 2);
  // Words 10 and 11 of this record come back as routine_word_9 and routine_word_10.
  const std::int32_t attribute = record(30);
  set(attribute, 10, 8);
  set(attribute, 11, 9);
  std::int32_t status = 99;
  spcal3_c(&status, &pool_, ccb_, routine, attribute, 0, 145);
  ASSERT_EQ(status, 0);
  const std::int32_t* w = pool_record(get(ccb_, called::head));
  EXPECT_EQ(w[cal_co::kind], cal_co::kind_routine);
  EXPECT_EQ(w[cal_co::routine_id], 4711);
  // The symbol's block is copied because routine_word_9 is 8; with 0 there, this word would stay
  // 0.
  EXPECT_EQ(w[cal_co::routine_second], 2);
  EXPECT_EQ(w[cal_co::routine_word_9], 8);
  EXPECT_EQ(w[cal_co::routine_word_10], 9);
}

}  // namespace
}  // namespace tavik::psm
