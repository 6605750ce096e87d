#include "services/stmtobj/statement_objects.h"
#include "services/stmtobj/request_stubs.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "services/messages/messages.h"
#include "services/messages/services_test_support.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::services::stmtobj {
namespace {

namespace ub = exec::usr_block;
namespace stm = exec::stm;
namespace sd = exec::section_descriptor;

// A table of a hand-made statement: its TCB (0: not open), its access mode and TNAME.
struct Table {
  std::int32_t tcb = 0;
  std::int32_t mode = 4;
  std::int32_t tname = 0;
};

class StatementObjectTest : public testing::ServicesTest {
 protected:
  void SetUp() override {
    ServicesTest::SetUp();
    usr_ = new_session();
  }

  // A databank with its DCB and a TCB of a table on it.
  std::int32_t databank(std::int32_t trans_mode, std::int32_t lid = 5) {
    const std::int32_t dcb = alloc(exec::dcb::words);
    word(dcb, exec::dcb::trans_mode) = trans_mode;
    word(dcb, exec::dcb::lid) = lid;
    return dcb;
  }
  std::int32_t table_on(std::int32_t dcb) {
    const std::int32_t tcb = alloc(exec::tcb::words);
    word(tcb, exec::tcb::dcb) = dcb;
    return tcb;
  }

  // A loaded statement of the session's first level: its first table list, the byte
  // lengths of its output and input lists, its program type and the storage byte offsets
  // of its per-statement list.
  struct Spec {
    std::vector<Table> tables = {};
    std::vector<std::int32_t> outputs = {}, inputs = {};
    std::int32_t type = 1;
    std::vector<std::int32_t> per_statement = {};
  };
  std::int32_t statement(const Spec& spec) {
    constexpr std::int32_t lists = sd::image_words;
    const auto n = static_cast<std::int32_t>(spec.tables.size());
    const auto np = static_cast<std::int32_t>(spec.per_statement.size());
    const auto pairs = static_cast<std::int32_t>(spec.outputs.size() + spec.inputs.size());
    const std::int32_t d = alloc(lists + n + 1 + 2 * pairs + np);
    word(d, sd::program_type) = spec.type;
    const std::int32_t stg = alloc(exec::tda::header_words * (n + 1));
    std::int32_t at = lists;
    auto start_list = [&](std::int32_t start_word, std::size_t count) {
      word(d, start_word) = count > 0 ? at : 0;
      word(d, start_word + 1) = static_cast<std::int32_t>(count);
    };
    start_list(sd::permanent_start, spec.tables.size());
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t offset = 4 * exec::tda::header_words * i;
      word(d, at++) = offset;
      const std::int32_t tda = stg + offset / 4;
      word(tda, exec::tda::control_record) = spec.tables[i].tcb;
      word(tda, exec::tda::access_mode) = spec.tables[i].mode;
      word(tda, exec::tda::handle_second) = spec.tables[i].tname;
    }
    word(d, at++) = -1;
    for (const auto& [start_word, lengths] : {std::pair{sd::output_start, &spec.outputs}, {sd::input_start, &spec.inputs}}) {
      start_list(start_word, lengths->size());
      for (const std::int32_t length : *lengths) {
        word(d, at++) = 0;
        word(d, at++) = length;
      }
    }
    start_list(sd::dynamic_start, spec.per_statement.size());
    for (const std::int32_t offset : spec.per_statement) word(d, at++) = offset;
    const std::int32_t s = alloc(stm::words);
    word(s, stm::status) = stm::status_loaded;
    word(s, stm::sd) = d;
    word(s, stm::stg) = stg;
    word(s, stm::pgm) = stg;
    const std::int32_t level = word(usr_, ub::lvl);
    word(s, stm::lvl) = level;
    word(s, stm::next) = word(level, exec::lvl::stm);
    word(level, exec::lvl::stm) = s;
    return s;
  }

  std::int32_t run(void (*routine)(std::int32_t*), std::int32_t s, std::int32_t w0 = 0) {
    std::int32_t block[3] = {w0, usr_, s};
    routine(block);
    return block[0];
  }

  // The statement databank list as {TRS DCB, level} pairs; checks its end word.
  std::vector<std::pair<std::int32_t, std::int32_t>> databanks(std::int32_t s) {
    std::vector<std::pair<std::int32_t, std::int32_t>> pairs;
    const std::int32_t list = word(s, stm::ltrs);
    if (list == 0) return pairs;
    std::int32_t k = 0;
    for (; word(list, k) != -1; k += 2) pairs.emplace_back(word(word(list, k), exec::trs::dcb), word(list, k + 1));
    EXPECT_LE(k + 1, sql_pool_record_words(dbdyn2, list));
    return pairs;
  }
  std::vector<std::int32_t> uses() {
    std::vector<std::int32_t> counts;
    for (std::int32_t t = word(usr_, ub::trs); t != 0; t = word(t, exec::trs::next)) {
      counts.push_back(word(t, exec::trs::stm_count));
    }
    return counts;
  }

  std::int32_t usr_ = 0;
};

TEST_F(StatementObjectTest, OpenCollectsTheDatabanksOfTransactionalTables) {
  const std::int32_t plain = databank(1);
  const std::int32_t a = databank(2);
  const std::int32_t b = databank(3);
  struct Case {
    const char* name;
    std::vector<Table> tables = {};
    std::vector<std::pair<std::int32_t, std::int32_t>> expected;
  };
  const Case cases[] = {
      {"no transactional databank", {{table_on(plain), 1}, {table_on(plain), 4}}, {}},
      {"two tables on one databank, one written", {{table_on(a), 4}, {table_on(a), 3}}, {{a, 3}}},
      {"two databanks, read only", {{table_on(a), 4}, {table_on(b), 4}, {table_on(plain), 1}}, {{a, 1}, {b, 1}}},
      {"a table not open is passed over", {{0, 1}, {table_on(b), 1}}, {{b, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t s = statement({.tables = c.tables});
    ASSERT_EQ(run(dsost3, s), 0);
    EXPECT_EQ(word(s, stm::status), 5);
    EXPECT_EQ(word(s, stm::active_com), s + stm::com);
    EXPECT_EQ(databanks(s), c.expected);
    ASSERT_EQ(run(dscst3, s), 0);
    EXPECT_EQ(word(s, stm::status), 6);
    EXPECT_EQ(word(s, stm::ltrs), 0);
    EXPECT_EQ(word(usr_, ub::trs), 0);
  }
}

TEST_F(StatementObjectTest, NegativeModeSkipsTheDatabanks) {
  const std::int32_t s = statement({.tables = {{table_on(databank(2)), 3}}});
  ASSERT_EQ(run(dsost3, s, -1), 0);
  EXPECT_EQ(word(s, stm::ltrs), 0);
  EXPECT_EQ(word(usr_, ub::trs), 0);
}

TEST_F(StatementObjectTest, HundredDatabanksFitAndTheNextIsRefused) {
  std::vector<Table> tables;
  for (std::int32_t i = 0; i < max_databanks; ++i) tables.push_back({table_on(databank(2, i + 1)), 4});
  const std::int32_t full = statement({.tables = tables});
  ASSERT_EQ(run(dsost3, full), 0);
  EXPECT_EQ(databanks(full).size(), static_cast<std::size_t>(max_databanks));
  EXPECT_EQ(uses().size(), static_cast<std::size_t>(max_databanks));
  ASSERT_EQ(run(dscst3, full), 0);
  EXPECT_EQ(word(usr_, ub::trs), 0);

  tables.push_back({table_on(databank(3, 999)), 4});
  const std::int32_t over = statement({.tables = tables});
  EXPECT_EQ(run(dsost3, over), too_many_databanks);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), too_many_databanks);
  EXPECT_EQ(word(over, stm::ltrs), 0);
  EXPECT_EQ(word(usr_, ub::trs), 0);
}

TEST_F(StatementObjectTest, StatementsShareTheSessionsDatabankUse) {
  const std::int32_t a = databank(2);
  const std::int32_t first = statement({.tables = {{table_on(a), 4}}});
  const std::int32_t second = statement({.tables = {{table_on(a), 3}}});
  ASSERT_EQ(run(dsost3, first), 0);
  ASSERT_EQ(run(dsost3, second), 0);
  EXPECT_EQ(uses(), std::vector<std::int32_t>{2});
  ASSERT_EQ(run(dscst3, first), 0);
  EXPECT_EQ(uses(), std::vector<std::int32_t>{1});
  ASSERT_EQ(run(dscst3, second), 0);
  EXPECT_TRUE(uses().empty());

  // A use the transaction changed (STATUS not 0) stays on the chain for the transaction's end.
  ASSERT_EQ(run(dsost3, first), 0);
  word(word(usr_, ub::trs), exec::trs::status) = 3;
  ASSERT_EQ(run(dscst3, first), 0);
  EXPECT_EQ(uses(), std::vector<std::int32_t>{0});
}

TEST_F(StatementObjectTest, CloseReportsAUseMissingFromTheChain) {
  const std::int32_t s = statement({.tables = {{table_on(databank(2, 17)), 4}}});
  ASSERT_EQ(run(dsost3, s), 0);
  const std::int32_t lost = word(usr_, ub::trs);
  word(usr_, ub::trs) = 0;
  EXPECT_EQ(run(dscst3, s), trs_chain_corrupt);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), trs_chain_corrupt);
  EXPECT_EQ(word(usr_, ub::rvec_lid), 17);
  EXPECT_EQ(word(usr_, ub::rvec_seqno), -1);
  EXPECT_EQ(word(s, stm::status), 6);
  EXPECT_EQ(word(s, stm::ltrs), 0);
  EXPECT_EQ(word(lost, exec::trs::stm_count), 1);
}

TEST_F(StatementObjectTest, OpenSizesTheParameterAreas) {
  struct Case {
    std::vector<std::int32_t> outputs = {}, inputs = {};
    std::int32_t type, oparsz, iparsz;
  };
  const Case cases[] = {
      {{5, 3}, {}, 1, 2, 0},
      {{4}, {1, 1, 1, 1, 1}, 1, 1, 2},
      {{4}, {9}, 15, -7, -7},  // a program of type 15 keeps the sizes it came with
  };
  for (const Case& c : cases) {
    const std::int32_t s = statement({.outputs = c.outputs, .inputs = c.inputs, .type = c.type});
    word(s, stm::com + exec::com::oparsz_w) = -7;
    word(s, stm::com + exec::com::iparsz_w) = -7;
    ASSERT_EQ(run(dsost3, s), 0);
    EXPECT_EQ(word(s, stm::com + exec::com::oparsz_w), c.oparsz);
    EXPECT_EQ(word(s, stm::com + exec::com::iparsz_w), c.iparsz);
  }
}

TEST_F(StatementObjectTest, ReleaseWaitsWhileATableIsUsedByNoOtherStatement) {
  const std::int32_t cursor = statement({.tables = {{0, 4, 11}, {0, 4, 12}}});
  EXPECT_EQ(run(dsctu2, cursor), 1);  // loaded, never opened
  word(cursor, stm::status) = 5;
  EXPECT_EQ(run(dsctu2, cursor), 0);

  const std::int32_t other = statement({.tables = {{0, 4, 12}, {0, 4, 11}}});
  word(other, stm::status) = 5;
  EXPECT_EQ(run(dsctu2, cursor), 1);
  for (const std::int32_t idle : {1, 6, 9}) {
    word(other, stm::status) = idle;
    EXPECT_EQ(run(dsctu2, cursor), 0) << idle;
  }
  word(other, stm::status) = 5;
  const std::int32_t partial = statement({.tables = {{0, 4, 11}, {0, 4, 13}}});
  word(partial, stm::status) = 5;
  EXPECT_EQ(run(dsctu2, partial), 0);
  EXPECT_EQ(run(dsctu2, statement(Spec{})), 1);

  EXPECT_EQ(run(dsctu2, 0), code::invalid_statement);
}

TEST_F(StatementObjectTest, FreeingAPrivateStatementLeavesNoRecord) {
  for (const bool on_cursor_chain : {false, true}) {
    SCOPED_TRACE(on_cursor_chain);
    const std::int64_t before = records_in_use();
    sys(exec::sys::st_statements) = 5;
    // Per-statement records at bytes 8 and 16 of the storage, a slot of -1 at byte 24.
    const std::int32_t s = statement({.per_statement = {8, 16, 24, -1}});
    const std::int32_t stg = word(s, stm::stg);
    word(stg, 2) = alloc(3);
    word(stg, 4) = alloc(5);
    word(stg, 6) = -1;
    word(s, stm::com + exec::com::snd) = alloc(33);
    word(s, stm::push) = alloc(2);
    word(word(s, stm::push), 0) = alloc(2);
    word(s, stm::lrid) = alloc(4);
    const std::int32_t chained = alloc(exec::com::words);
    word(s, stm::com + exec::com::next_com) = chained;
    if (on_cursor_chain) {
      const std::int32_t level = word(usr_, ub::lvl);
      word(level, exec::lvl::stm) = word(s, stm::next);
      word(s, stm::next) = 0;
      word(level, exec::lvl::cucb) = s;
    }
    std::int32_t flag = 1;
    std::int32_t block[3] = {7, usr_, s};
    dsrsa3(block, &flag);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[2], 0);
    EXPECT_EQ(sys(exec::sys::st_statements), on_cursor_chain ? 5 : 4);
    EXPECT_EQ(word(word(usr_, ub::lvl), exec::lvl::stm), 0);
    EXPECT_EQ(word(word(usr_, ub::lvl), exec::lvl::cucb), 0);
    // The storage stays: it belongs to the section's image or its owner.
    std::int32_t p = stg;
    dgspc2_c(dbdyn2, &p, 0);
    EXPECT_EQ(records_in_use(), before);
  }
}

TEST_F(StatementObjectTest, TransactionAccessors) {
  EXPECT_EQ(dstpstate2_c(usr_), 0);
  EXPECT_EQ(dstpscope2_c(usr_), 0);
  const std::int32_t tp = alloc(exec::tp::words);
  word(usr_, ub::tp) = tp;
  word(tp, exec::tp::transaction_scope) = 1;
  EXPECT_EQ(dstpstate2_c(usr_), 0);
  EXPECT_EQ(dstpscope2_c(usr_), 0);
  word(tp, exec::tp::transaction_state) = 2;
  EXPECT_EQ(dstpstate2_c(usr_), 2);
  EXPECT_EQ(dstpscope2_c(usr_), 1);
}

TEST_F(StatementObjectTest, ScrollPosition) {
  // Parameter 1 at byte 8 of the storage, 7 bytes: the target row.
  const std::int32_t s = statement({.inputs = {7}});
  const std::int32_t d = word(s, stm::sd);
  word(d, word(d, sd::input_start)) = 8;
  word(s, stm::active_com) = s + stm::com;
  auto* area = reinterpret_cast<std::uint8_t*>(&word(word(s, stm::stg), 0));
  const std::int32_t desc[3] = {8, 10, 0};
  auto position = [&] {
    std::int32_t st = 0, row = 0;
    mdrcix(&st, &row, area, desc);
    EXPECT_EQ(st, 0);
    return row;
  };
  std::int32_t st = 0;
  mdrcxi_c(&st, area, desc, 5);
  struct Case {
    std::int32_t delta, row;
  };
  for (const Case c : {Case{3, 8}, {-7, 1}, {-1, 1}, {41, 42}}) {
    EXPECT_EQ(run([](std::int32_t* b) { dsops2(b, nullptr); }, s, c.delta), 0);
    EXPECT_EQ(position(), c.row) << c.delta;
  }
  // Delta 0 takes the row the buffer carries in its last two words.
  std::int32_t buffer[5] = {5, -1, -1, 0, 0};
  mdrcxi_c(&st, reinterpret_cast<std::uint8_t*>(buffer), std::array<std::int32_t, 3>{12, 10, 0}.data(), 77);
  std::int32_t block[3] = {0, usr_, s};
  dsops2(block, buffer);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(buffer[0], 3);
  EXPECT_EQ(position(), 77);

  for (const std::vector<std::int32_t>& inputs : {std::vector<std::int32_t>{}, {6}}) {
    const std::int32_t bad = statement({.inputs = inputs});
    word(bad, stm::active_com) = bad + stm::com;
    EXPECT_EQ(run([](std::int32_t* b) { dsops2(b, nullptr); }, bad, 1), scroll_program_corrupt);
    EXPECT_EQ(word(usr_, ub::rvec_rcode), scroll_program_corrupt);
  }
}

TEST_F(StatementObjectTest, RequestLayerStubs) {
  const std::int32_t s = statement(Spec{});
  std::int32_t request[3] = {9, usr_, s};
  dsopi3_c(request, usr_);
  EXPECT_EQ(request[0], 0);
  EXPECT_EQ(word(s, stm::status), 2);
  EXPECT_EQ(word(s, stm::cursor_order_number), 0);  // no transaction yet
  const std::int32_t tp = alloc(exec::tp::words);
  word(usr_, ub::tp) = tp;
  word(tp, exec::tp::cursor_order_counter) = 41;
  dsopi3_c(request, usr_);
  EXPECT_EQ(word(s, stm::cursor_order_number), 42);
  request[0] = 9;
  dscls3(request);
  EXPECT_EQ(request[0], 0);
  EXPECT_EQ(word(s, stm::status), 5);
}

}  // namespace
}  // namespace tavik::services::stmtobj
