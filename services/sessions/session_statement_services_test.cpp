// The session's SQL path, command records, table descriptors, the scroll position, the
// positioned statements' checks and row, pool records for the compilers, the exclusive
// mode and the thread's record.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/queues.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/row_test_support.h"
#include "exec/rowlayer/write_sets.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "runtime/platform/thread_vars.h"
#include "services/messages/services_test_support.h"
#include "services/sessions/sessions.h"
#include "types/decimal/decimal_binary.h"

namespace {

namespace ub = tavik::exec::usr_block;
namespace stm = tavik::exec::stm;
namespace sd = tavik::exec::section_descriptor;
namespace tda = tavik::exec::tda;
namespace code = tavik::services::sessions::code;
using tavik::testing::ServicesTest;

constexpr std::int32_t invalid_parameter = -19078;
constexpr std::int32_t tda_words = 40;  // a TDA with a row of up to 44 bytes

// A table of a statement: its TNAME, access mode and base TNAME (an index access).
struct Table {
  std::int32_t tname = 0;
  std::int32_t mode = 4;
  std::int32_t base = 0;
};

class StatementServices : public ServicesTest {
 protected:
  // A statement of program type `type` whose data area holds the TDAs of `tables` (each
  // tda_words long, from word offset 20 on) and `storage` more bytes.
  std::int32_t statement(std::int32_t type, std::initializer_list<Table> tables = {}) {
    const auto n = static_cast<std::int32_t>(tables.size());
    const std::int32_t s = alloc(stm::words);
    const std::int32_t d = alloc(sd::image_words + 2 + n + 1);
    const std::int32_t stg = alloc(20 + tda_words * n);
    word(d, sd::program_type) = type;
    word(d, sd::storage_size) = 20 + tda_words * n;
    word(d, sd::permanent_start) = sd::image_words + 2;
    word(d, sd::permanent_size) = n + 1;
    std::int32_t i = 0;
    for (const Table& t : tables) {
      const std::int32_t offset = 20 + tda_words * i;
      word(d, sd::image_words + 2 + i++) = offset;
      word(stg + offset, tda::handle_second) = t.tname;
      word(stg + offset, tda::access_mode) = t.mode;
      word(stg + offset, tda::base_tname) = t.base;
      word(stg + offset, tda::record_length) = 8;
    }
    word(d, sd::image_words + 2 + n) = -1;
    word(s, stm::sd) = d;
    word(s, stm::pgm) = d;
    word(s, stm::stg) = stg;
    word(s, stm::active_com) = s + stm::com;
    return s;
  }
  // The TDA (SQL-pool index) of table i of statement s.
  std::int32_t table(std::int32_t s, std::int32_t i) { return word(s, stm::stg) + 20 + tda_words * i; }
  // Gives statement s the input parameter list {offset 0, length}.
  void scroll_parameter(std::int32_t s, std::int32_t length) {
    const std::int32_t d = word(s, stm::sd);
    word(d, sd::input_start) = sd::image_words;
    word(d, sd::input_size) = 1;
    word(d, sd::image_words) = 0;
    word(d, sd::image_words + 1) = length;
  }
  std::uint8_t* data(std::int32_t s) { return reinterpret_cast<std::uint8_t*>(&word(word(s, stm::stg), 0)); }
};

TEST_F(StatementServices, SqlPathOfTheCurrentLevel) {
  const std::int32_t session = new_session();
  const std::int32_t outer = word(session, ub::lvl);
  const std::int32_t inner = alloc(tavik::exec::lvl::words);
  word(inner, tavik::exec::lvl::next) = outer;
  word(session, ub::lvl) = inner;
  std::array<std::uint8_t, tavik::exec::lvl::path_bytes> path{};
  for (std::size_t i = 0; i < path.size(); ++i) path[i] = static_cast<std::uint8_t>(i * 7 + 1);
  std::array<std::int32_t, 2> status{99, session};
  dssph2(status.data(), path.data());
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(word(outer, tavik::exec::lvl::path), 0) << "only the current level";
  std::array<std::uint8_t, tavik::exec::lvl::path_bytes + 1> back{};
  back.back() = 0xAB;
  status[0] = 99;
  dsgph2(status.data(), back.data());
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(std::memcmp(back.data(), path.data(), path.size()), 0);
  EXPECT_EQ(back.back(), 0xAB) << "387 bytes, not a byte more";
}

TEST_F(StatementServices, ActiveCommandRecordWrapsAroundTheChain) {
  const std::int32_t s = statement(2);
  const std::int32_t second = alloc(tavik::exec::com::words), third = alloc(tavik::exec::com::words);
  word(s, stm::com + tavik::exec::com::next_com) = second;
  word(second, tavik::exec::com::next_com) = third;
  const struct {
    std::int32_t n, command;
  } cases[] = {{1, s + stm::com}, {2, second}, {3, third}, {4, s + stm::com}, {5, second}};
  for (const auto& c : cases) {
    std::array<std::int32_t, 3> status{c.n, 0, s};
    dsenc2(status.data());
    EXPECT_EQ(status[0], 0);
    EXPECT_EQ(word(s, stm::active_com), c.command) << c.n;
  }
}

TEST_F(StatementServices, ScrollRowNumber) {
  const std::int32_t session = new_session();
  const auto row_number = [&](std::int32_t s) {
    std::array<std::int32_t, 5> status{99, session, s, 0, 77};
    dssrn2(status.data());
    return std::array<std::int32_t, 2>{status[0], status[4]};
  };
  const std::int32_t desc[3] = {0, 10, 0};
  const std::int32_t s = statement(58);
  scroll_parameter(s, 7);
  std::int32_t converted = 0;
  mdrcxi_c(&converted, data(s), desc, 4711);
  ASSERT_EQ(converted, 0);
  EXPECT_EQ(row_number(s), (std::array<std::int32_t, 2>{0, 4711}));

  // Ten digits do not fit a row number: the conversion's overflow, re-based.
  mdrsbiginttointernal_c(&converted, data(s), desc, std::array<std::int32_t, 1>{2}.data(),
                         std::array<std::int32_t, 1>{1410065407}.data());  // 9,999,999,999
  ASSERT_EQ(converted, 0);
  word(session, ub::rvec_bitvec) = 5;
  EXPECT_EQ(row_number(s), (std::array<std::int32_t, 2>{-2 - 10300, -1}));
  EXPECT_EQ(word(session, ub::rvec_rcode), -10302);
  EXPECT_EQ(word(session, ub::rvec_bitvec), 0);

  const std::int32_t short_slot = statement(58);
  scroll_parameter(short_slot, 6);
  const std::int32_t no_slot = statement(58);
  for (const std::int32_t corrupt : {short_slot, no_slot}) {
    word(session, ub::rvec_rcode) = 0;
    EXPECT_EQ(row_number(corrupt), (std::array<std::int32_t, 2>{code::scroll_corrupt, -1}));
    EXPECT_EQ(word(session, ub::rvec_rcode), code::scroll_corrupt);
  }

  // Without a session only the status record is written: no word of the pool's own head.
  const std::vector<std::int32_t> head(dbdyn2, dbdyn2 + 8);
  std::array<std::int32_t, 5> status{99, 0, no_slot, 0, 77};
  dssrn2(status.data());
  EXPECT_EQ(status[0], code::scroll_corrupt);
  EXPECT_EQ(status[4], -1);
  EXPECT_EQ(std::vector<std::int32_t>(dbdyn2, dbdyn2 + 8), head);
}

TEST_F(StatementServices, TableDescriptorsByAccessModeAndName) {
  const std::int32_t s = statement(2, {{500, 4}, {600, 3}, {700, 1}, {600, 1}});
  const auto find_lob = [](std::int32_t statement) {
    std::array<std::int32_t, 2> status{99, 0};
    std::int32_t t = -1;
    dsfindlobtda2_c(status.data(), &t, statement);
    return std::array<std::int32_t, 2>{status[0], t};
  };
  EXPECT_EQ(find_lob(s), (std::array<std::int32_t, 2>{0, table(s, 1)}));
  EXPECT_EQ(find_lob(statement(2, {{500, 4}})), (std::array<std::int32_t, 2>{invalid_parameter, 0}));
  EXPECT_EQ(find_lob(statement(2)), (std::array<std::int32_t, 2>{invalid_parameter, 0}));
  const struct {
    std::int32_t tname, status, tda;
  } cases[] = {
      {500, 0, table(s, 0)}, {600, 0, table(s, 1)}, {700, 0, table(s, 2)}, {800, invalid_parameter, 0}};
  for (const auto& c : cases) {
    std::array<std::int32_t, 2> status{99, 0};
    std::int32_t t = -1;
    const std::int32_t tname = c.tname;
    dsfindtnametda2(status.data(), &t, &s, &tname);
    EXPECT_EQ(status[0], c.status) << c.tname;
    EXPECT_EQ(t, c.tda) << c.tname;
  }
}

TEST_F(StatementServices, PositionedStatementMustFitItsCursor) {
  const std::int32_t session = new_session();
  const auto prepare = [&](std::int32_t cursor_type, std::int32_t type, std::int32_t other_tname = 500) {
    const std::int32_t c = statement(cursor_type, {{500}});
    const std::int32_t p = statement(type, {{other_tname}});
    std::array<std::int32_t, 2> status{1, session};
    dspru2_c(status.data(), c, p);
    return status[0];
  };
  const struct {
    std::int32_t cursor, positioned, result;
  } cases[] = {
      {1, 5, code::update_read_only},
      {16, 5, code::update_read_only},
      {57, 5, code::update_read_only},
      {59, 5, code::update_read_only},
      {1, 8, code::delete_read_only},
      {57, 8, code::delete_read_only},
      {3, 8, code::unexpected_type},
      {2, 6, code::unexpected_type},
      {58, 3, code::unexpected_type},
      {2, 5, 0},
      {16, 8, 0},
      {58, 5, 0},
      {59, 8, 0},
  };
  // A read-only refusal names the statement's table in its message; no other refusal leaves
  // a part of an earlier error behind.
  const std::int32_t table_part = tavik::exec::dscsu2[tavik::exec::su::class_duplicate];
  for (const auto& c : cases) {
    word(session, ub::rvec_bitvec) = tavik::exec::dscsu2[tavik::exec::su::class_table];
    word(session, ub::rvec_tname) = 0;
    EXPECT_EQ(prepare(c.cursor, c.positioned), c.result) << c.cursor << " " << c.positioned;
    if (c.result == code::update_read_only || c.result == code::delete_read_only) {
      EXPECT_EQ(word(session, ub::rvec_bitvec), table_part) << c.cursor << " " << c.positioned;
      EXPECT_EQ(word(session, ub::rvec_tname), 500) << c.cursor << " " << c.positioned;
    } else if (c.result != 0) {
      EXPECT_EQ(word(session, ub::rvec_bitvec), 0) << c.cursor << " " << c.positioned;
    }
  }
  EXPECT_EQ(prepare(2, 8, 501), code::other_table);
  EXPECT_EQ(word(session, ub::rvec_rcode), code::other_table);
  EXPECT_EQ(word(session, ub::rvec_bitvec), 0);
  const std::int32_t context = alloc(tavik::exec::tp::words);
  word(session, ub::tp) = context;
  word(context, tavik::exec::tp::read_write_mode) = 31;
  EXPECT_EQ(prepare(2, 5), code::read_only);
}

TEST_F(StatementServices, PositionedStatementTakesTheCursorsRow) {
  const std::int32_t session = new_session();
  const std::int32_t c = statement(2, {{500}});
  const std::int32_t p = statement(5, {{500}});
  const std::int32_t dc = table(c, 0), dp = table(p, 0);
  word(dc, tda::key_area) = 0x11223344;
  word(dc, tda::key_area + 1) = 0x55667788;
  word(dc, tda::key_area + 2) = 0x0BAD;  // beyond the record length
  const auto prepare = [&](std::int32_t row) {
    std::array<std::int32_t, 2> status{row, session};
    dspru2_c(status.data(), c, p);
    return status[0];
  };
  EXPECT_EQ(prepare(2), code::bad_record_number);
  EXPECT_EQ(word(dp, tda::key_area), 0);
  EXPECT_EQ(prepare(1), 0);
  EXPECT_EQ(word(dp, tda::key_area), 0x11223344);
  EXPECT_EQ(word(dp, tda::key_area + 1), 0x55667788);
  EXPECT_EQ(word(dp, tda::key_area + 2), 0);

  // A row-id list of two rows, the second empty: rows out of range and the empty entry are
  // refused before anything is read.
  const std::int32_t list = alloc(4);
  word(list, 0) = 3, word(list, 1) = 9;
  word(c, stm::lrid) = list;
  word(c, stm::lridsz) = 2;
  for (const auto& [row, result] : {std::array<std::int32_t, 2>{0, code::bad_record_number},
                                    {3, code::bad_record_number},
                                    {2, code::no_matching_record}}) {
    EXPECT_EQ(prepare(row), result) << row;
  }
}

TEST_F(StatementServices, PoolRecordsForTheCompilers) {
  std::int32_t r = 99;
  for (const std::int32_t size : {0, -4}) {
    dsaps2(&r, &size);
    EXPECT_EQ(r, 0) << size;
  }
  constexpr std::int32_t offset = 4;
  constexpr std::int32_t length = 70000;  // three pieces: 32,764, 32,764 and 4,472 bytes
  const std::int32_t size = offset + length + 4;
  dsaps2(&r, &size);
  ASSERT_NE(r, 0);
  auto* bytes = reinterpret_cast<std::uint8_t*>(&word(r, 0));
  std::memset(bytes, 0xEE, static_cast<std::size_t>(size));
  std::vector<std::uint8_t> source(length);
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<std::uint8_t>(i * 7 % 251);
  dscop2(&r, &offset, source.data(), &length);
  EXPECT_EQ(std::memcmp(bytes + offset, source.data(), source.size()), 0);
  for (const std::int32_t k : {0, offset - 1, offset + length, size - 1}) EXPECT_EQ(bytes[k], 0xEE) << k;
  std::int32_t freed = r;
  dgspc2_c(dbdyn2, &freed, 0);
}

TEST_F(StatementServices, ExclusiveModeBelongsToItsHolder) {
  namespace sy = tavik::exec::sys;
  const std::int32_t holder = new_session(), other = new_session();
  const auto switch_mode = [](std::int32_t session, std::int32_t mode) {
    std::array<std::int32_t, 2> status{mode, session};
    dsslm2(status.data());
    return status[0];
  };
  sys(sy::usecount) = 2;
  EXPECT_EQ(switch_mode(holder, 1), code::not_exclusive);
  EXPECT_EQ(sys(sy::system_exclusive), 0);
  sys(sy::usecount) = 1;
  EXPECT_EQ(switch_mode(holder, 1), 0);
  EXPECT_EQ(sys(sy::system_exclusive), holder);
  EXPECT_EQ(switch_mode(other, 3), invalid_parameter);
  EXPECT_EQ(sys(sy::system_exclusive), holder);
  EXPECT_EQ(switch_mode(holder, 3), 0);
  EXPECT_EQ(sys(sy::system_exclusive), 0);
  EXPECT_EQ(switch_mode(other, 0), 0) << "switching off what nobody holds";
  tavik::set_sql_pool_system_record(dbdyn2, 0);
  EXPECT_EQ(switch_mode(holder, 1), -19040);
  tavik::set_sql_pool_system_record(dbdyn2, system_);
}

TEST_F(StatementServices, ThreadRecordTakesTheSessionsConnection) {
  std::array<std::int32_t, 2> status{1, 0};
  dsith2(status.data());
  ASSERT_EQ(status[0], 0);
  status[0] = 0;
  dsith2(status.data());
  EXPECT_EQ(status[0], 0) << "later calls answer at once";

  const std::int32_t session = new_session();
  std::int32_t thr = -1;
  std::int32_t set[2] = {};
  mdrths_c(set, 0, 1);
  dsthg2_c(status.data(), &thr, session);
  EXPECT_EQ(status[0], code::no_thread_variable);
  EXPECT_EQ(thr, 0);

  const std::int32_t own = alloc(tavik::exec::thr::words);
  mdrths_c(set, own, 1);
  ASSERT_EQ(set[0], 0);
  dsthg2(status.data(), &thr, &session);
  EXPECT_EQ(status[0], 0);
  EXPECT_EQ(thr, own);
  EXPECT_EQ(word(own, tavik::exec::thr::usr_start + ub::cha), word(session, ub::cha));
  mdrths_c(set, 0, 1);
}

// A cursor reading through an index: the positioned statement gets the base row read again
// by the key of the cursor's row, as the transaction sees it.
class PositionedRow : public tavik::testing::RowTest {
 protected:
  // A statement of program type `type` whose data area holds one TDA, a copy of `t`.
  std::int32_t program(std::int32_t type, const std::vector<std::int32_t>& t) {
    const auto n = static_cast<std::int32_t>(t.size());
    const std::int32_t s = alloc(stm::words);
    const std::int32_t d = alloc(sd::image_words + 2);
    const std::int32_t stg = alloc(4 + n);
    word(d, sd::program_type) = type;
    word(d, sd::storage_size) = 4 + n;
    word(d, sd::permanent_start) = sd::image_words;
    word(d, sd::permanent_size) = 2;
    word(d, sd::image_words) = 4;
    word(d, sd::image_words + 1) = -1;
    std::copy(t.begin(), t.end(), &word(stg + 4, 0));
    word(s, stm::sd) = d;
    word(s, stm::pgm) = d;
    word(s, stm::stg) = stg;
    return s;
  }
  static std::int32_t* tda_of(std::int32_t s) { return &word(word(s, stm::stg) + 4, 0); }
  // Rows 10 and 20 committed in the table of `a` and a transaction begun whose read set holds
  // row 20 as a cursor of type 2 fetched it: the cursor, with a row-id list of `list_rows`
  // rows whose first is row 20, and a positioned statement of type `type` on the table.
  std::pair<std::int32_t, std::int32_t> fetched_row(tavik::testing::TableAccess& a, std::int32_t type,
                                                    std::int32_t list_rows) {
    begin();
    for (const std::int32_t k : {10, 20}) EXPECT_EQ(insert(a, {k, k + 1}), 0);
    EXPECT_EQ(end(), 0);
    begin();
    a.tda[tda::transaction_flag] = 2;
    set_row(a, {20, 0});
    a.tda[tda::get_function] = 11;
    duwrr1_c(a.t(), s_, entry(1));
    EXPECT_EQ(a.tda[tda::status], 0);
    const std::int32_t list = alloc(2 * list_rows);
    word(list, 0) = tp()[tavik::exec::tp::rs_queue + tavik::exec::tp::queue_page];
    word(list, 1) = tp()[tavik::exec::tp::rs_queue + tavik::exec::tp::queue_pos];
    const std::int32_t c = program(2, a.tda);
    const std::int32_t p = program(type, a.tda);
    word(c, stm::lrid) = list;
    word(c, stm::lridsz) = list_rows;
    set_row(a, {0, 0});
    std::copy(a.tda.begin() + tda::key_area, a.tda.end(), tda_of(p) + tda::key_area);
    return {c, p};
  }
  std::int32_t prepare(std::int32_t row, std::int32_t c, std::int32_t p) {
    std::array<std::int32_t, 2> status{row, usr_};
    dspru2_c(status.data(), c, p);
    return status[0];
  }
};

TEST_F(PositionedRow, IndexCursorRereadsTheBaseRowByKey) {
  constexpr std::int32_t table = 900;
  define_table(tavik::testing::TableSpec(table));
  tavik::testing::TableAccess a = open_table(table);
  begin();
  for (const std::int32_t k : {10, 20}) ASSERT_EQ(insert(a, {k, k + 1}), 0);
  ASSERT_EQ(end(), 0);
  begin();
  ASSERT_EQ(insert(a, {30, 31}), 0);  // the transaction's own row is seen too
  statement();

  // The cursor's row buffer carries the key only, as an index record rebuilt gives it.
  std::vector<std::int32_t> cursor_tda = a.tda;
  cursor_tda[tda::base_tname] = table;
  cursor_tda[tda::cursor_order_limit] = s_[tavik::exec::usr::cursor_order_number];
  const std::int32_t c = program(2, cursor_tda);
  const std::int32_t p = program(5, a.tda);
  const std::int32_t view = s_[tavik::exec::usr::transaction_view];
  const std::int32_t number = s_[tavik::exec::usr::cursor_order_number];
  for (const std::int32_t key : {20, 30}) {
    std::int32_t* dc = tda_of(c);
    put_key(tavik::exec::rowlayer::row_of(dc), key);
    put_key(tavik::exec::rowlayer::row_of(dc) + 4, 0);
    std::array<std::int32_t, 2> status{1, usr_};
    dspru2_c(status.data(), c, p);
    EXPECT_EQ(status[0], 0) << key;
    EXPECT_EQ(row(tda_of(p)), (tavik::testing::Row{key, key + 1}));
  }
  EXPECT_EQ(s_[tavik::exec::usr::transaction_view], view) << "restored";
  EXPECT_EQ(s_[tavik::exec::usr::cursor_order_number], number) << "restored";
  ASSERT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

TEST_F(PositionedRow, ListedRowIsReadAgainByItsReadSetPosition) {
  constexpr std::int32_t table = 901;
  define_table(tavik::testing::TableSpec(table));
  tavik::testing::TableAccess a = open_table(table);
  // The cursor fetched row 20: its read-set record, and the position after it is the row's
  // entry in the cursor's row-id list.
  const auto [c, p] = fetched_row(a, 8, 1);
  EXPECT_EQ(prepare(1, c, p), 0);
  EXPECT_EQ(row(tda_of(p)), (tavik::testing::Row{20, 21}));
  ASSERT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

}  // namespace

namespace {

// A row-id entry whose read-set record is not there leaves the positioned statement's row
// as it was: it must not go on with the row of an earlier call.
TEST_F(PositionedRow, ListedRowWithoutItsReadSetRecordIsNoMatch) {
  constexpr std::int32_t table = 902;
  define_table(tavik::testing::TableSpec(table));
  tavik::testing::TableAccess a = open_table(table);
  const auto [c, p] = fetched_row(a, 5, 2);
  const std::int32_t list = word(c, stm::lrid);
  // Row 2: the start of the read set's page, before which no record lies.
  word(list, 2) = word(list, 0);
  word(list, 3) = tavik::kernel::seq::data_page::first_record;
  ASSERT_EQ(prepare(1, c, p), 0);
  EXPECT_EQ(row(tda_of(p)), (tavik::testing::Row{20, 21}));
  EXPECT_EQ(prepare(2, c, p), code::no_matching_record);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), code::no_matching_record);
  ASSERT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

// A cursor with a transaction context of its own (a held one): the row is read again under
// that context and its image kept in that context's read set; a context that names another
// statement is not the cursor's.
TEST_F(PositionedRow, CursorsOwnContextReadsAndKeepsTheRow) {
  namespace tp = tavik::exec::tp;
  constexpr std::int32_t table = 903;
  define_table(tavik::testing::TableSpec(table));
  tavik::testing::TableAccess a = open_table(table);
  const auto [c, p] = fetched_row(a, 8, 1);
  const std::int32_t own = s_[tavik::exec::usr::tp];
  const std::int32_t outer = alloc(tp::words);
  word(c, stm::tp) = own;
  s_[tavik::exec::usr::tp] = outer;

  word(own, tp::owner_stm) = p;
  EXPECT_EQ(prepare(1, c, p), tavik::exec::rowlayer::code::transaction_required);
  EXPECT_EQ(s_[tavik::exec::usr::tp], outer);

  word(own, tp::owner_stm) = c;
  const std::int32_t end_before = word(own, tp::rs_queue + tp::queue_pos);
  EXPECT_EQ(prepare(1, c, p), 0);
  EXPECT_EQ(s_[tavik::exec::usr::tp], outer) << "taken off again";
  const std::int32_t* dp = tda_of(p);
  EXPECT_EQ(row(tda_of(p)), (tavik::testing::Row{20, 21}));
  EXPECT_NE(word(own, tp::rs_queue + tp::queue_pos), end_before);
  tavik::exec::rowlayer::QueueBlock last(&word(own, 0), tp::rs_queue, tavik::exec::rowlayer::largest_record_words());
  dkgps1(last.data());
  ASSERT_EQ(last[tavik::kernel::seq::block::mode], 0);
  ASSERT_EQ(last[tavik::kernel::seq::block::length], dp[tda::row_buffer_words]);
  EXPECT_TRUE(std::equal(last.record(), last.record() + dp[tda::row_buffer_words], dp + tda::status))
      << "the positioned statement's record image";

  s_[tavik::exec::usr::tp] = own;
  ASSERT_EQ(end(1), 0);
  EXPECT_EQ(close(a), 0);
}

}  // namespace
