#include "server/requests/internal_statements.h"
#include "services/stmtobj/statement_objects.h"
#include "server/requests/statement_close.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <vector>

#include "exec/dt2/dump_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "services/messages/messages.h"
#include "services/databanks/databanks_test_support.h"
#include "services/messages/services_test_support.h"
#include "types/decimal/decimal_binary.h"
#include "services/transactions/transactions.h"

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
    entry_stand_in_ = alloc(exec::shp::words);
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
  // lengths of its output and input lists, its program type, the storage word offsets of
  // its per-statement list and the storage words of the called statements of its compound
  // statements (its CSD list).
  struct Spec {
    std::vector<Table> tables = {};
    std::vector<std::int32_t> outputs = {}, inputs = {};
    std::int32_t type = 1;
    std::vector<std::int32_t> per_statement = {};
    std::vector<std::int32_t> calls = {};
    bool shared = false;  // from the shared pool, whose entry opened its tables
  };
  static constexpr std::int32_t slot_words = 64;  // storage behind the TDAs: slots and values
  std::int32_t statement(const Spec& spec) {
    constexpr std::int32_t lists = sd::image_words;
    const auto n = static_cast<std::int32_t>(spec.tables.size());
    const auto np = static_cast<std::int32_t>(spec.per_statement.size());
    const auto pairs = static_cast<std::int32_t>(spec.outputs.size() + spec.inputs.size());
    const auto nc = static_cast<std::int32_t>(spec.calls.size());
    const std::int32_t d = alloc(lists + n + 1 + 2 * pairs + np + exec::csd::words * nc + 1);
    word(d, sd::program_type) = spec.type;
    const std::int32_t storage_words = exec::tda::header_words * n + slot_words;
    word(d, sd::storage_size) = storage_words;
    const std::int32_t stg = alloc(storage_words);
    std::int32_t at = lists;
    auto start_list = [&](std::int32_t start_word, std::size_t count) {
      word(d, start_word) = count > 0 ? at : 0;
      word(d, start_word + 1) = static_cast<std::int32_t>(count);
    };
    start_list(sd::permanent_start, spec.tables.size());
    for (std::int32_t i = 0; i < n; ++i) {
      const std::int32_t offset = exec::tda::header_words * i;
      word(d, at++) = offset;
      const std::int32_t tda = stg + offset;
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
    word(d, sd::call_status) = at;
    for (const std::int32_t slot : spec.calls) {
      word(d, at + exec::csd::type) = 3;
      word(d, at + exec::csd::csdstg) = slot;
      at += exec::csd::words;
    }
    word(d, at + exec::csd::type) = exec::csd::end;
    const std::int32_t s = alloc(stm::words);
    word(s, stm::status) = stm::status_loaded;
    word(s, stm::sd) = d;
    word(s, stm::stg) = stg;
    word(s, stm::pgm) = stg;
    const std::int32_t level = word(usr_, ub::lvl);
    word(s, stm::lvl) = level;
    word(s, stm::next) = word(level, exec::lvl::stm);
    word(level, exec::lvl::stm) = s;
    if (spec.shared) word(s, stm::com + exec::com::shp) = entry_stand_in_;
    sys(exec::sys::st_statements) += 1;
    return s;
  }
  // The statement's storage word k.
  static std::int32_t& storage(std::int32_t s, std::int32_t k) { return word(word(s, stm::stg), k); }
  // A transaction of the session: state and scope.
  void transaction(std::int32_t state, std::int32_t scope) {
    if (word(usr_, ub::tp) == 0) word(usr_, ub::tp) = alloc(exec::tp::words);
    word(word(usr_, ub::tp), exec::tp::transaction_state) = state;
    word(word(usr_, ub::tp), exec::tp::transaction_scope) = scope;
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
  // Stands in for the shared-pool entry of statements that open and close only.
  std::int32_t entry_stand_in_ = 0;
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
    const std::int32_t s = statement({.tables = c.tables, .shared = true});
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
  const std::int32_t s = statement({.tables = {{table_on(databank(2)), 3}}, .shared = true});
  ASSERT_EQ(run(dsost3, s, -1), 0);
  EXPECT_EQ(word(s, stm::ltrs), 0);
  EXPECT_EQ(word(usr_, ub::trs), 0);
}

TEST_F(StatementObjectTest, HundredDatabanksFitAndTheNextIsRefused) {
  std::vector<Table> tables;
  for (std::int32_t i = 0; i < max_databanks; ++i) tables.push_back({table_on(databank(2, i + 1)), 4});
  const std::int32_t full = statement({.tables = tables, .shared = true});
  ASSERT_EQ(run(dsost3, full), 0);
  EXPECT_EQ(databanks(full).size(), static_cast<std::size_t>(max_databanks));
  EXPECT_EQ(uses().size(), static_cast<std::size_t>(max_databanks));
  ASSERT_EQ(run(dscst3, full), 0);
  EXPECT_EQ(word(usr_, ub::trs), 0);

  tables.push_back({table_on(databank(3, 999)), 4});
  const std::int32_t over = statement({.tables = tables, .shared = true});
  EXPECT_EQ(run(dsost3, over), too_many_databanks);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), too_many_databanks);
  EXPECT_EQ(word(over, stm::ltrs), 0);
  EXPECT_EQ(word(usr_, ub::trs), 0);
}

TEST_F(StatementObjectTest, StatementsShareTheSessionsDatabankUse) {
  const std::int32_t a = databank(2);
  const std::int32_t first = statement({.tables = {{table_on(a), 4}}, .shared = true});
  const std::int32_t second = statement({.tables = {{table_on(a), 3}}, .shared = true});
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
  const std::int32_t dcb = databank(2, 17);
  const std::int32_t first = statement({.tables = {{table_on(dcb), 4}}, .shared = true});
  const std::int32_t second = statement({.tables = {{table_on(dcb), 4}}, .shared = true});
  ASSERT_EQ(run(dsost3, first), 0);
  ASSERT_EQ(run(dsost3, second), 0);
  const std::int32_t lost = word(usr_, ub::trs);
  word(usr_, ub::trs) = 0;
  // While another statement still holds the databank its use is not looked for.
  EXPECT_EQ(run(dscst3, first), 0);
  EXPECT_EQ(word(lost, exec::trs::stm_count), 1);
  EXPECT_EQ(run(dscst3, second), trs_chain_corrupt);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), trs_chain_corrupt);
  EXPECT_EQ(word(usr_, ub::rvec_lid), 17);
  EXPECT_EQ(word(usr_, ub::rvec_seqno), -1);
  EXPECT_EQ(word(second, stm::status), 6);
  EXPECT_EQ(word(second, stm::ltrs), 0);
  EXPECT_EQ(word(lost, exec::trs::stm_count), 0);
}

TEST_F(StatementObjectTest, OpenSizesTheParameterAreas) {
  struct Case {
    std::vector<std::int32_t> outputs = {}, inputs = {};
    std::int32_t type, oparsz, iparsz;
  };
  const Case cases[] = {
      {{5, 3}, {}, 1, 2, -7},  // a list without entries keeps its size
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
    // Per-statement records at storage words 2 and 4, a slot of -1 at word 6.
    const std::int32_t s = statement({.per_statement = {2, 4, 6, -1}});
    sys(exec::sys::st_statements) = 5;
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

TEST_F(StatementObjectTest, ReleaseInsideADmlTransactionWaitsForItsEnd) {
  struct Case {
    const char* name;
    std::int32_t state, scope, status;
    bool other_uses_every_table;
    std::int32_t marked;  // 0: released at once
  };
  const Case cases[] = {
      {"open cursor whose table no other statement uses", 1, 1, 5, false, 8},
      {"closed cursor", 1, 1, 6, false, 9},
      {"doomed transaction", 2, 1, 5, false, 8},
      {"another open statement uses every table", 1, 1, 5, true, 0},
      {"loaded and never opened", 1, 1, 1, false, 0},
      {"DDL scope", 1, 3, 5, false, 0},
      {"no active transaction", 0, 1, 5, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    transaction(c.state, c.scope);
    word(usr_, ub::stm_pending_close) = 0;
    const std::int32_t other = statement({.tables = {{0, 4, 12}, {0, 4, c.other_uses_every_table ? 11 : 14}}});
    word(other, stm::status) = 5;
    const std::int32_t cursor = statement({.tables = {{0, 4, 11}, {0, 4, 12}}});
    word(cursor, stm::status) = c.status;
    const std::int32_t statements = sys(exec::sys::st_statements);
    std::int32_t block[3] = {7, usr_, cursor};
    dsrst3(block);
    EXPECT_EQ(block[0], 0);
    if (c.marked != 0) {
      EXPECT_EQ(word(cursor, stm::status), c.marked);
      EXPECT_EQ(word(usr_, ub::stm_pending_close), 1);
      EXPECT_EQ(sys(exec::sys::st_statements), statements);
      word(cursor, stm::status) = 1;  // let the next case's release pass
    } else {
      EXPECT_EQ(word(usr_, ub::stm_pending_close), 0);
      EXPECT_EQ(sys(exec::sys::st_statements), statements - 1);
      EXPECT_EQ(word(word(usr_, ub::lvl), exec::lvl::stm), other) << "taken off the level's chain";
    }
    word(other, stm::status) = 1;
  }
}

TEST_F(StatementObjectTest, ReleaseRefusesAStatementTheSessionDoesNotHold) {
  const std::int32_t stranger = new_session();
  const std::int32_t s = statement(Spec{});
  for (const auto& [usr, statement_index] : {std::pair{stranger, s}, {usr_, 0}, {usr_, usr_}}) {
    std::int32_t block[3] = {0, usr, statement_index};
    dsrst3(block);
    EXPECT_EQ(block[0], code::invalid_statement);
  }
  EXPECT_EQ(word(s, stm::status), stm::status_loaded);
}

// A routine that called itself through two compound statements: the top statement holds
// the first call in storage word 40, which holds the second in its word 40. A recursive
// invocation (the word seven behind its slot set) is taken out of its slot but left to
// its own release.
TEST_F(StatementObjectTest, NestedStatementsAreReleasedDepthFirstWithTheirCaller) {
  const std::int32_t recursive = statement(Spec{});
  const std::int64_t before = records_in_use();
  const std::int32_t statements = sys(exec::sys::st_statements);
  const std::int32_t top = statement({.per_statement = {2}, .calls = {40, 50}});
  const std::int32_t first = statement({.per_statement = {2}, .calls = {40}});
  const std::int32_t second = statement({.per_statement = {2}});
  for (const std::int32_t s : {top, first, second}) storage(s, 2) = alloc(3);
  storage(top, 40) = first;
  storage(first, 40) = second;
  word(first, stm::calling_stm) = top;
  word(second, stm::calling_stm) = first;
  word(first, stm::status) = 5;
  storage(top, 50) = recursive;
  storage(top, 50 + exec::csd::csdstg_recursive) = 1;
  word(recursive, stm::active_com) = 0;
  // The called statements hang on no level: the level holds the top statement only.
  word(word(usr_, ub::lvl), exec::lvl::stm) = top;
  word(top, stm::next) = recursive;
  for (const std::int32_t s : {first, second}) word(s, stm::lvl) = word(s, stm::next) = 0;
  std::vector<std::int32_t> storages;
  for (const std::int32_t s : {top, first, second}) storages.push_back(word(s, stm::stg));

  std::int32_t block[3] = {0, usr_, top};
  dsrst3(block);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(sys(exec::sys::st_statements), statements) << "all three released";
  EXPECT_EQ(word(word(usr_, ub::lvl), exec::lvl::stm), recursive);
  // The data areas stay: they belong to the sections' images or their owners.
  for (std::int32_t p : storages) dgspc2_c(dbdyn2, &p, 0);
  EXPECT_EQ(records_in_use(), before) << "nothing else of the three is left";
  EXPECT_EQ(word(recursive, stm::active_com), recursive + stm::com);
  EXPECT_EQ(word(recursive, stm::status), stm::status_loaded);
}

TEST_F(StatementObjectTest, TakeoverOpenNeedsOnePrivateTable) {
  struct Case {
    const char* name;
    Spec spec;
    std::int32_t expected;
  };
  const std::int32_t source[exec::tda::header_words] = {};
  const Case cases[] = {
      {"two tables", {.tables = {{0, 4, 11}, {0, 4, 12}}}, code::invalid_parameter},
      {"no table", {}, code::invalid_parameter},
      {"from the shared pool", {.tables = {{0, 4, 11}}, .shared = true}, code::invalid_parameter},
      {"a program of type 15", {.tables = {{0, 4, 11}}, .type = 15}, code::invalid_parameter},
      // The row layer's takeover answers in the TDA; without its TCB table it refuses.
      {"one table", {.tables = {{0, 4, 11}}}, code::invalid_system},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::int32_t s = statement(c.spec);
    std::int32_t block[3] = {4, usr_, s};
    dsostx3(block, source);
    EXPECT_EQ(block[0], c.expected);
    EXPECT_EQ(word(usr_, ub::rvec_rcode), c.expected);
    EXPECT_EQ(word(s, stm::status), stm::status_loaded);
  }
}

TEST_F(StatementObjectTest, TableOpenAnswersWithTheTable) {
  // Without the TCB table both the user count of an exclusive open and the open refuse.
  for (const std::int32_t mode : {1, 4}) {
    SCOPED_TRACE(mode);
    const std::int32_t s = statement({.tables = {{0, mode, 31}}});
    std::int32_t* tda = &storage(s, 0);
    std::array<std::int32_t, exec::ocr::words> control{};
    word(usr_, ub::rvec_bitvec) = -5;
    std::int32_t block[3] = {0, usr_, s};
    dsopt3(block, tda, control.data());
    EXPECT_EQ(block[0], code::invalid_system);
    EXPECT_EQ(word(usr_, ub::rvec_tname), 31);
    EXPECT_EQ(word(usr_, ub::rvec_bitvec), mode == 1 ? -5 : exec::dscsu2[exec::su::class_duplicate]);
  }
}

// Level-2 cursors on one view descriptor: each release frees the cursor's own records; the
// last one also unlinks and frees the descriptor.
TEST_F(StatementObjectTest, CursorAreaReleaseDropsTheViewDescriptorWithItsLastUse) {
  namespace cb = exec::cursor_block;
  namespace vd = exec::view_descriptor;
  namespace hl = exec::hash_list;
  const std::int32_t list = alloc(hl::words_one_lock(vd::buckets));
  word(list, hl::bucket_count) = vd::buckets;
  word(list, hl::head_stride) = 1;
  word(list, hl::first_lock) = 1;
  sys(exec::sys::lvl2_otcb) = list;
  constexpr std::int32_t table = 877;
  std::int32_t& head = word(list, hl::head_of(1, hl::bucket_of(table, vd::buckets)));
  const std::int64_t before = records_in_use();

  const std::int32_t view = alloc(vd::words);
  word(view, vd::table) = table;
  word(view, vd::usecount) = 2;
  word(view, vd::indexes) = alloc(7);
  word(word(view, vd::indexes), 0) = alloc(7);
  word(view, vd::primary_index) = word(view, vd::indexes);
  word(view, vd::restrictions) = alloc(8);
  word(word(view, vd::restrictions), vd::restriction_alternative) = alloc(8);
  for (const std::int32_t own : {vd::columns, vd::restriction_program, vd::constants, vd::values}) {
    word(view, own) = alloc(4);
  }
  word(view, vd::next) = head;
  head = view;
  auto cursor = [&] {
    const std::int32_t c = alloc(cb::words);
    word(c, cb::self) = c;
    word(c, cb::view) = view;
    const std::int32_t values = alloc(6);
    word(c, cb::search_values) = values;
    word(values, 2) = alloc(5);  // a compiled pattern behind byte 8
    word(c, cb::patterns) = alloc(2);
    word(word(c, cb::patterns), 0) = 8;
    word(word(c, cb::patterns), 1) = -1;
    for (const std::int32_t own : {cb::update_map, cb::key_offsets, cb::fetch_list, cb::set_list}) {
      word(c, own) = alloc(3);
    }
    word(c, stm::stg) = alloc(10);
    word(c, stm::pgm) = alloc(10);
    const std::int32_t push = alloc(cb::push_words);
    word(push, cb::push_row_copy) = alloc(10);
    word(push, 0) = alloc(cb::push_words);
    word(c, cb::push) = push;
    return c;
  };
  const std::int32_t a = cursor();
  const std::int32_t b = cursor();
  std::int32_t block[3] = {0, usr_, a};
  dsrcu2(block);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(word(view, vd::usecount), 1);
  EXPECT_EQ(head, view);
  block[2] = b;
  dsrcu2(block);
  EXPECT_EQ(block[0], 0);
  EXPECT_EQ(head, 0);
  for (std::int32_t c : {a, b}) dgspc2_c(dbdyn2, &c, 0);
  EXPECT_EQ(records_in_use(), before);

  // A statement without a cursor area, a broken self index, a descriptor not in its bucket.
  const std::int32_t plain = statement(Spec{});
  const std::int32_t stray = alloc(cb::words);
  const std::int32_t lost = alloc(cb::words);
  word(stray, cb::self) = stray + 1;
  word(lost, cb::self) = lost;
  word(lost, cb::view) = alloc(vd::words);
  word(word(lost, cb::view), vd::table) = -1;
  word(word(lost, cb::view), vd::usecount) = 1;
  struct Case {
    std::int32_t statement, expected;
  };
  for (const Case c :
       {Case{plain, code::invalid_statement}, {stray, code::invalid_statement}, {lost, no_table_control_block}}) {
    std::int32_t refused[3] = {0, usr_, c.statement};
    dsrcu2(refused);
    EXPECT_EQ(refused[0], c.expected);
    EXPECT_EQ(word(usr_, ub::rvec_rcode), c.expected);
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

  // A data area inside the record of its program, as a loaded image has it: the section
  // gives its size.
  const std::int32_t image = alloc(80);
  const std::int32_t inner = image + 16;
  word(word(s, stm::sd), sd::storage_size) = 64;
  word(s, stm::stg) = inner;
  area = reinterpret_cast<std::uint8_t*>(&word(inner, 0));
  mdrcxi_c(&st, area, desc, 5);
  EXPECT_EQ(run([](std::int32_t* b) { dsops2(b, nullptr); }, s, 2), 0);
  EXPECT_EQ(position(), 7);
}

TEST_F(StatementObjectTest, RequestLayerStubs) {
  const std::int32_t s = statement(Spec{});
  std::int32_t request[3] = {9, usr_, s};
  dsopi3_c(request, usr_);
  EXPECT_EQ(request[0], 0);
  EXPECT_EQ(word(s, stm::status), 2);
  EXPECT_EQ(word(s, stm::cursor_order_number), 1);  // no transaction yet
  const std::int32_t tp = alloc(exec::tp::words);
  word(usr_, ub::tp) = tp;
  word(tp, exec::tp::cursor_order_counter) = 41;
  dsopi3_c(request, usr_);
  EXPECT_EQ(word(s, stm::cursor_order_number), 41) << "the number the counter holds";
  EXPECT_EQ(word(tp, exec::tp::cursor_order_counter), 42);
  // The next statement, whichever way it is opened, takes the following number.
  EXPECT_EQ(dstpinccon2_c(usr_), 42);
  dsopi3_c(request, usr_);
  EXPECT_EQ(word(s, stm::cursor_order_number), 43);
  request[0] = 9;
  dscls3(request);
  EXPECT_EQ(request[0], 0);
  EXPECT_EQ(word(s, stm::status), 5);
}

// Statements whose tables live on a real databank: permanent tables 101 and 102 are
// defined, 777 is not.
class StatementTablesTest : public testing::DatabanksTest {
 protected:
  void SetUp() override {
    DatabanksTest::SetUp();
    if (HasFatalFailure()) return;
    // The test's own use keeps the databank open in the kernel while the tables are made.
    ASSERT_EQ(open(services::databanks::open_mode::shared)[testing::ob::mode], 0);
    for (const std::int32_t t : {101, 102}) define(t);
    usr_ = new_session();
  }
  void TearDown() override {
    if (system_ != 0) close();
    DatabanksTest::TearDown();
  }
  std::int32_t usr_ = 0;
};

// An open that fails gives back what it opened: the statement stays loaded (STATUS 1), and
// neither a close nor a release would close its tables later. Cases: the storage of the
// only command fails; the section of a later command fails after the first opened; the
// tenth command fails after nine opened (more commands than the open keeps on the stack).
TEST_F(StatementTablesTest, FailedOpenClosesWhatItOpened) {
  namespace db = services::databanks;
  for (const int later_commands : {0, 1, 9}) {
    SCOPED_TRACE(later_commands);
    const std::int32_t databank_uses = uses();
    const std::int32_t s =
        later_commands > 0 ? statement(usr_, {{101, 4}}) : statement(usr_, {{101, 4}}, {{777, 4}});
    std::int32_t last = s + stm::com;
    for (int k = 1; k <= later_commands; ++k) {
      const std::int32_t from =
          k < later_commands ? statement(usr_, {{102, 4}}) : statement(usr_, {{102, 4}, {777, 4}});
      const std::int32_t c = alloc(exec::com::words);
      word(c, exec::com::sd) = word(from, stm::sd);
      word(c, exec::com::stg) = word(from, stm::stg);
      word(last, exec::com::next_com) = c;
      last = c;
    }
    std::int32_t block[3] = {4, usr_, s};
    dsost3(block);
    EXPECT_EQ(block[0], db::code::dictionary_inconsistent);
    EXPECT_EQ(word(usr_, ub::rvec_rcode), db::code::dictionary_inconsistent);
    EXPECT_EQ(word(s, stm::status), stm::status_loaded);
    EXPECT_EQ(word(s, stm::ltrs), 0);
    EXPECT_EQ(tda_of(s, 0)[exec::tda::control_record], 0);
    EXPECT_EQ(tcb_of(101), 0);
    EXPECT_EQ(tcb_of(102), 0);
    EXPECT_EQ(uses(), databank_uses);
  }
}

// The open of a table goes in steps (TDA status 1: continue); only an error is the
// session's to see.
TEST_F(StatementTablesTest, ExclusiveOpenLeavesTheErrorWordsAlone) {
  const std::int32_t s = statement(usr_, {{101, 1}});
  word(usr_, ub::rvec_tname) = -5;
  word(usr_, ub::rvec_bitvec) = -6;
  std::int32_t handler[2] = {0, usr_};
  dsosd2_c(handler, s + stm::com);
  ASSERT_EQ(handler[0], 0);
  EXPECT_NE(tda_of(s, 0)[exec::tda::control_record], 0);
  EXPECT_EQ(word(usr_, ub::rvec_tname), -5);
  EXPECT_EQ(word(usr_, ub::rvec_bitvec), -6);
  dscsd2_c(handler, s + stm::com, 0, 0);
  EXPECT_EQ(handler[0], 0);
  EXPECT_EQ(tcb_of(101), 0);
}

}  // namespace
}  // namespace tavik::services::stmtobj
