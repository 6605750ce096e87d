// Search conditions and key bounds: conditions compared, branched on and recorded as key
// bounds; SKP repositioning from the recorded bound through the kernel's key fill; ISN and
// ISP starting a scan. The key fills work on a real table of 8-byte keys.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "exec/da2/function_handlers.h"
#include "exec/da2/function_test_support.h"
#include "exec/da2/key_bound_layout.h"
#include "exec/da2/mae_codes.h"
#include "exec/da2/mae_test_support.h"
#include "exec/records/row_access_layout.h"
#include "kernel/dkbtrs/btree_test_support.h"

namespace tavik::exec {
namespace {

using testing::Assembler;
using testing::Decimal;
using testing::MaeRun;
using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t t = 100;                                  // the TDA's word index
constexpr std::int32_t key_start = 4 * tda::word_of(t, tda::key_area);  // its key buffer
constexpr std::int32_t column = key_start;                      // a DECIMAL(7) key column
constexpr std::int32_t p = 7, column_bytes = 5;
constexpr std::int32_t first_search = 1200, second_search = 1240;
constexpr std::int32_t b = 400;  // the bound record's word index
constexpr std::int32_t ge = 2, eq = 1;

std::int32_t& bound(MaeRun& run, std::int32_t k) { return run.data()[key_bound::word_of(b, k)]; }
std::int32_t& tda_word(MaeRun& run, std::int32_t k) { return run.data()[tda::word_of(t, k)]; }

// SNF column relation search-value, twice; each failure branches to the next instruction
// (so both always run), and the last one's failure ends with END 1.
Assembler two_conditions(std::int32_t first_relation, std::int32_t second_relation) {
  Assembler a;
  const std::int32_t one = testing::add_instruction(a, "SNF", {first_relation, column, p, first_search, p, 0, b});
  const std::int32_t two = testing::add_instruction(a, "SNF", {second_relation, column, p, second_search, p, 0, b});
  a.branch(one, 6, two);
  a.add("END", {0});
  a.branch(two, 6, a.add("END", {1}));
  return a;
}

TEST(SearchConditions, FailingConditionsRecordTheStrongestBound) {
  struct Case {
    std::string_view name;
    Decimal key, first, second;
    std::int32_t first_relation, second_relation;
    std::int32_t ended_with;  // 1: the second condition failed
    std::int32_t state, search;
  };
  const Decimal null = Decimal::null();
  const Case cases[] = {
      // An equal bound from a later condition takes the place of the first.
      {"key = 5 meets 3: reposition to 5", {"3"}, {"5"}, {"5"}, eq, eq, 1, 8, second_search},
      {"key = 5 meets 7: the end of the range", {"7"}, {"5"}, {"5"}, eq, eq, 1, 12, second_search},
      {"key >= 5 and key >= 8 meet 3: reposition to 8", {"3"}, {"5"}, {"8"}, ge, ge, 1, 8, second_search},
      {"key >= 8 and key >= 5 meet 3: reposition to 8", {"3"}, {"8"}, {"5"}, ge, ge, 1, 8, first_search},
      {"key >= 5 and key >= 8 meet 9: both hold", {"9"}, {"5"}, {"8"}, ge, ge, 0, 0, 0},
      {"a NULL search value: no row", {"3"}, null, null, eq, eq, 1, key_bound::no_row, second_search},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaeRun run;
    run.load(two_conditions(c.first_relation, c.second_relation));
    c.key.put(run.bytes(), column, p);
    c.first.put(run.bytes(), first_search, p);
    c.second.put(run.bytes(), second_search, p);
    run.run();
    ASSERT_EQ(run.status(rvec::action), action::end);
    EXPECT_EQ(run.status(rvec::rcode), c.ended_with);
    EXPECT_EQ(bound(run, key_bound::state), c.state);
    if (c.state != 0) {
      EXPECT_EQ(bound(run, key_bound::search), c.search);
      EXPECT_EQ(bound(run, key_bound::column), column);
      EXPECT_EQ(bound(run, key_bound::column_bytes), column_bytes);
    }
  }
}

// Byte keys keep the stronger of two repositions on one column the same way: key >= 5 and
// key >= 8 reposition to 8 in either order.
TEST(SearchConditions, ByteKeysKeepTheStrongerReposition) {
  for (const bool eight_first : {false, true}) {
    SCOPED_TRACE(eight_first ? "8 first" : "5 first");
    Assembler a;
    const std::int32_t one = testing::add_instruction(a, "SBF", {ge, column, first_search, 1, 0, b});
    const std::int32_t two = testing::add_instruction(a, "SBF", {ge, column, second_search, 1, 0, b});
    a.branch(one, 5, two);
    a.branch(two, 5, a.add("END", {1}));
    MaeRun run;
    run.load(a);
    run.bytes()[column] = 3;
    run.bytes()[first_search] = eight_first ? 8 : 5;
    run.bytes()[second_search] = eight_first ? 5 : 8;
    run.run();
    ASSERT_EQ(run.status(rvec::rcode), 1);
    EXPECT_EQ(bound(run, key_bound::state), key_bound::reposition_char);
    EXPECT_EQ(bound(run, key_bound::search), eight_first ? first_search : second_search);
  }
}

// A descending column is stored complemented: it is read back for the compare and left as
// it was.
TEST(SearchConditions, DescendingColumnsCompareTheirValue) {
  MaeRun run;
  run.load(two_conditions(-ge, -ge));
  Decimal("3").put(run.bytes(), column, p);
  for (std::int32_t i = 0; i < column_bytes; ++i) run.bytes()[column + i] ^= 0xFF;
  const Bytes stored(run.bytes() + column, run.bytes() + column + column_bytes);
  Decimal("5").put(run.bytes(), first_search, p);
  Decimal("2").put(run.bytes(), second_search, p);
  run.run();
  EXPECT_EQ(run.status(rvec::rcode), 0);  // 3 >= 2 holds
  EXPECT_EQ(Bytes(run.bytes() + column, run.bytes() + column + column_bytes), stored);
  // Descending, the keys after 3 are smaller still: 3 >= 5 ends the range.
  EXPECT_EQ(bound(run, key_bound::state), 12);
}

class KeyBounds : public kernel::testing::TableTest {
 protected:
  void SetUp() override {
    TableTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(make_table({.key_length = 8, .record_length = 16, .pages = 40}));
    tda_word(run_, tda::handle) = entry_;
    tda_word(run_, tda::handle_second) = check_;
    tda_word(run_, tda::key_length) = 8;
    tda_word(run_, tda::record_length) = 16;
  }
  Bytes key() { return Bytes(run_.bytes() + key_start, run_.bytes() + key_start + 8); }

  MaeRun run_;  // made before the kernel fixture sets up: its pool is the process's
};

TEST_F(KeyBounds, SkpRepositionsFromTheRecordedBound) {
  Assembler a;
  a.add("SKP", {t, b});
  a.add("END", {0});
  run_.load(a);
  std::array<std::uint8_t, 5> eight{};
  Decimal("8").put(eight.data(), 0, p);

  struct Case {
    std::string_view name;
    std::int32_t state;
    Bytes key;
    std::int32_t tda_status;
  };
  const Case cases[] = {
      {"no bound: nothing", 0, Bytes(8, 0x5A), 77},
      {"reposition to the decimal 8, the rest low", 8, {eight[0], eight[1], eight[2], eight[3], eight[4], 0, 0, 0}, 1},
      {"the end of the range: past every key", 12, Bytes(8, 0xFF), -2},
      {"past the current column value", 1, {0x5A, 0x5A, 0x5A, 0x5A, 0x5A, 0xFF, 0xFF, 0xFF}, -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(run_.bytes() + key_start, 0x5A, 8);
    Decimal("8").put(run_.bytes(), second_search, p);
    tda_word(run_, tda::status) = 77;
    tda_word(run_, tda::block_word_1) = 3;
    bound(run_, key_bound::state) = c.state;
    bound(run_, key_bound::side) = 0;
    bound(run_, key_bound::column) = column;
    bound(run_, key_bound::column_maximum) = p;
    bound(run_, key_bound::column_length_field) = -1;
    bound(run_, key_bound::search) = second_search;
    bound(run_, key_bound::search_maximum) = p;
    bound(run_, key_bound::search_length_field) = -1;
    bound(run_, key_bound::column_bytes) = column_bytes;
    bound(run_, key_bound::relation) = ge;
    run_.run();
    ASSERT_EQ(run_.status(rvec::rcode), 0);
    EXPECT_EQ(key(), c.key);
    EXPECT_EQ(tda_word(run_, tda::status), c.tda_status);
    EXPECT_EQ(bound(run_, key_bound::state), 0);
    EXPECT_EQ(tda_word(run_, tda::block_word_1), 3);  // restored after the fill
  }
}

TEST_F(KeyBounds, IsnAndIspStartAScan) {
  constexpr std::int32_t position = 450;
  for (const bool last : {false, true}) {
    SCOPED_TRACE(last ? "ISP" : "ISN");
    Assembler a;
    a.add(last ? "ISP" : "ISN", {t, position});
    a.add("END", {0});
    run_.load(a);
    std::memset(run_.bytes() + key_start, 0x5A, 8);
    run_.data()[position - 1] = 9;
    run_.data()[position] = 9;
    run_.run();
    ASSERT_EQ(run_.status(rvec::rcode), 0);
    EXPECT_EQ(key(), Bytes(8, last ? 0xFF : 0x00));
    EXPECT_EQ(tda_word(run_, tda::scan_start), last ? tda::scan_backward : tda::scan_forward);
    EXPECT_EQ(run_.data()[position - 1], 0);
    EXPECT_EQ(run_.data()[position], last ? 4 : 0);
    EXPECT_EQ(tda_word(run_, tda::status), 1);
  }
}

// The TDA's key length and the bound record are words the program may have written since
// the load-time check: a key buffer or a search value reaching past the data area stops the
// run instead of being filled or read.
TEST_F(KeyBounds, KeyPlacesPastTheDataAreaAreRefused) {
  constexpr std::int32_t last_tda = MaeRun::data_words - tda::header_words + 1;  // its key buffer at the end
  constexpr std::int32_t data_end = 4 * MaeRun::data_words;
  run_.data()[tda::word_of(last_tda, tda::handle)] = entry_;
  run_.data()[tda::word_of(last_tda, tda::handle_second)] = check_;
  run_.data()[tda::word_of(last_tda, tda::key_length)] = 8;
  struct Case {
    std::string_view name;
    std::string_view mnemonic;
    std::int32_t tda, state, column, search;
  };
  const Case cases[] = {
      {"ISN", "ISN", last_tda, 0, column, second_search},
      {"ISP", "ISP", last_tda, 0, column, second_search},
      {"SKP past the current prefix", "SKP", last_tda, 12, data_end, second_search},
      {"SKP to a search value past the end", "SKP", t, 8, column, data_end - 2},
      {"SKP of a column past the end", "SKP", t, 8, data_end - 2, second_search},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Assembler a;
    a.add(c.mnemonic, {c.tda, c.mnemonic == "SKP" ? b : 450});
    a.add("END", {0});
    run_.load(a);
    bound(run_, key_bound::state) = c.state;
    bound(run_, key_bound::side) = 0;
    bound(run_, key_bound::column) = c.column;
    bound(run_, key_bound::column_maximum) = p;
    bound(run_, key_bound::column_length_field) = -1;
    bound(run_, key_bound::search) = c.search;
    bound(run_, key_bound::search_maximum) = p;
    bound(run_, key_bound::search_length_field) = -1;
    bound(run_, key_bound::column_bytes) = column_bytes;
    bound(run_, key_bound::relation) = ge;
    run_.run();
    EXPECT_EQ(run_.status(rvec::rcode), err::invalid_program);
  }
}

// CC2 and CN2 against the constant area: the outcome table's word for the relation code
// and the compare (or the NULL case) steers to END 0 (outcome 0) or END 1.
TEST(KeyRangeCompares, OutcomesByRelationAndNullCase) {
  constexpr std::int32_t constant_word = 900, value_at = 1200, constant_at = 8;
  constexpr std::int32_t constant_byte = 4 * (constant_word - 1) + constant_at;
  struct Case {
    std::string_view name;
    std::string_view mnemonic;
    std::int32_t relation;
    const char* value;     // nullptr NULL
    const char* constant;  // nullptr NULL
    std::int32_t rcode;
  };
  const Case cases[] = {
      {"= less", "CC2", 1, "abc", "abd", 1},       {"= equal", "CC2", 1, "abc", "abc", 0},
      {"= greater", "CC2", 1, "abd", "abc", 1},    {"value NULL", "CC2", 1, nullptr, "abc", 1},
      {"constant NULL", "CC2", 1, "abc", nullptr, 1}, {"both NULL", "CC2", 1, nullptr, nullptr, 0},
      {"descending equal", "CC2", -1, "abc", "abc", 0},
      {"numbers equal", "CN2", 1, "5", "5", 0},    {"numbers less", "CN2", 1, "4", "5", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool numeric = c.mnemonic == "CN2";
    const std::int32_t n = numeric ? p : 3;
    Assembler a;
    const std::int32_t at = testing::add_instruction(a, c.mnemonic, {c.relation, value_at, constant_at, n, n, 0, 0, 0});
    a.branch(at, 6, a.add("END", {0}));
    a.branch(at, 7, a.add("END", {1}));
    MaeRun run;
    run.load(a, constant_word);
    auto put = [&](std::int32_t offset, const char* text) {
      if (numeric) {
        (text == nullptr ? Decimal::null() : Decimal(text)).put(run.bytes(), offset, p);
        return;
      }
      run.bytes()[offset] = indicator_null;
      if (text != nullptr) run.put_text(offset, text);
      if (c.relation < 0) run.bytes()[offset] ^= 0xFF;  // a stored descending key
    };
    put(value_at, c.value);
    put(constant_byte, c.constant);
    run.run();
    ASSERT_EQ(run.status(rvec::action), action::end);
    EXPECT_EQ(run.status(rvec::rcode), c.rcode);
  }

  // CN2 needs equal precisions.
  Assembler a;
  testing::add_instruction(a, "CN2", {1, value_at, constant_at, 5, 7, 0, 0, 0});
  MaeRun run;
  run.load(a, constant_word);
  run.run();
  EXPECT_EQ(run.status(rvec::rcode), -10305);
}

// Codes 13 and 14 match a compiled national pattern whose pool index is the constant: -1,
// a NULL pattern, keeps its value for a descending key (only indicator bytes are
// complemented), and a constant too short to hold an index is refused.
TEST(KeyRangeCompares, PatternConstants) {
  constexpr std::int32_t constant_word = 1000, value_at = 1200;
  constexpr std::int32_t last_byte = 4 * MaeRun::data_words - 1 - 4 * (constant_word - 1);
  struct Case {
    std::string_view name;
    std::int32_t relation, constant_at, constant_length;
    std::int32_t rcode;
  };
  const Case cases[] = {
      {"descending, NULL pattern: the NULL case's word", -13, 8, 3, 1},
      {"a one-byte constant at the end of the data area", 13, last_byte, 0, -10305},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Assembler a;
    const std::int32_t at = testing::add_instruction(a, "CC2", {c.relation, value_at, c.constant_at, c.constant_length, 3, 0, 0, 0});
    a.branch(at, 6, a.add("END", {0}));
    a.branch(at, 7, a.add("END", {1}));
    MaeRun run;
    run.load(a, constant_word);
    run.put_text(value_at, "abc");
    if (c.relation < 0) run.bytes()[value_at] ^= 0xFF;  // a stored descending key
    if (c.constant_length >= 3) {
      const std::int32_t null_pattern = -1;
      std::memcpy(run.bytes() + 4 * (constant_word - 1) + c.constant_at, &null_pattern, sizeof null_pattern);
    }
    run.run();
    EXPECT_EQ(run.status(rvec::rcode), c.rcode);
  }
}

// RP2 over hand-made chains of CC2 and CN2 entries with their outcomes already stored. The
// target is the first entry's value: a CHAR(3) column (4 bytes with its indicator).
struct Entry {
  std::string_view mnemonic;
  std::int32_t code, outcome;
  Bytes constant;               // the constant with its indicator
  std::int32_t value_length = 3;
  Bytes value = {};             // the entry's own value when it is not the first; empty: none
};

constexpr std::int32_t rp2_constant_word = 600, rp2_target = 1200, rp2_tda = 100;
constexpr std::int32_t rp2_target_bytes = 4, entry_words = 9, rp2_words = 8;
constexpr std::uint8_t present = indicator_present, ff = 0xFF;

struct Rp2Result {
  Bytes target;
  std::int32_t tda_status, pc;
};

Rp2Result run_rp2(const std::vector<Entry>& chain, Bytes first_value = {present, 'a', 'a', 'a'}) {
  std::vector<std::int32_t> data(1024, 0);
  auto* bytes = reinterpret_cast<std::uint8_t*>(data.data());
  data[constant_area_word] = rp2_constant_word;
  const std::int32_t constants = 4 * (rp2_constant_word - 1);
  const auto entries = static_cast<std::int32_t>(chain.size());
  std::vector<std::int32_t> code = {known_opcode("RP2"), rp2_words, rp2_tda, 0, 0, rp2_target_bytes, 0,
                                    rp2_words + entries * entry_words};
  std::memcpy(bytes + rp2_target, first_value.data(), first_value.size());
  std::int32_t constant_at = 0;
  for (std::int32_t i = 0; i < entries; ++i) {
    const Entry& e = chain[static_cast<std::size_t>(i)];
    const std::int32_t value_at = i == 0 ? rp2_target : rp2_target + 16 * i;
    if (i > 0 && !e.value.empty()) std::memcpy(bytes + value_at, e.value.data(), e.value.size());
    std::memcpy(bytes + constants + constant_at, e.constant.data(), e.constant.size());
    const bool numeric = e.mnemonic == "CN2";
    const auto constant_length = static_cast<std::int32_t>(e.constant.size()) - 1;
    const std::int32_t length = numeric ? p : constant_length;
    const std::int32_t next = i + 1 < entries ? entry_words : 0;
    code.insert(code.end(), {opcode_of(e.mnemonic), e.code, value_at, constant_at, length,
                             numeric ? p : e.value_length, 0, next, e.outcome});
    constant_at += 16;
  }
  std::int32_t pc = 40;
  darp22(code.data(), data.data(), &pc);
  return {Bytes(bytes + rp2_target, bytes + rp2_target + rp2_target_bytes),
          data[tda::word_of(rp2_tda, tda::status)], pc - 40};
}

TEST(KeyStartChain, BuildsTheStartKeyFromFailedCompares) {
  struct Case {
    std::string_view name;
    std::vector<Entry> chain;
    Bytes target;
    std::int32_t tda_status;
  };
  const Bytes a = {present, 'a'}, b = {present, 'b'}, c = {present, 'c'};
  const Case cases[] = {
      {"no failed compare: no bound", {{"CC2", 1, 0, b}, {"CC2", 6, 1, c}}, {ff, ff, ff, ff}, -2},
      {"the first failed constant starts the key", {{"CC2", 1, 0, c}, {"CC2", 1, -1, b}}, {present, 'b', 0, 0}, 1},
      {"a greater constant wins, a lesser one not",
       {{"CC2", 1, -1, b}, {"CC2", 4, -1, c}, {"CC2", 1, -1, a}}, {present, 'c', 0, 0}, 1},
      {"codes from 5 start past the constant", {{"CC2", 6, -1, b}}, {present, 'b', ff, ff}, -2},
      {"the winning entry sets the result", {{"CC2", 6, -1, b}, {"CC2", 1, -1, c}}, {present, 'c', 0, 0}, 1},
      {"a losing entry leaves the result", {{"CC2", 1, -1, c}, {"CC2", 6, -1, b}}, {present, 'c', 0, 0}, 1},
      {"code 2 with a present value", {{"CC2", 2, -1, b}}, {present, 'b', 0, 0}, 1},
      {"code 2 with a NULL value", {{"CC2", 1, 0, a}, {"CC2", 2, -1, b, 3, {ff, 'x', 'x', 'x'}}}, {ff, ff, ff, ff}, -2},
      {"code 2, descending, present", {{"CC2", 1, 0, a}, {"CC2", -2, -1, b, 3, {ff, 'x', 'x', 'x'}}},
       {present, 'b', 0, 0}, 1},
      {"code 3 with a constant longer than its value", {{"CC2", 3, -1, {present, 'b', 'b', 'b'}, 2}}, {ff, ff, ff, ff}, -2},
      {"code 3 with a constant that fits", {{"CC2", 3, -1, {present, 'b', 'b'}, 2}}, {present, 'b', 'b', 0}, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Rp2Result r = run_rp2(k.chain);
    EXPECT_EQ(r.target, k.target);
    EXPECT_EQ(r.tda_status, k.tda_status);
    EXPECT_EQ(r.pc, rp2_words + static_cast<std::int32_t>(k.chain.size()) * entry_words);
  }
}

// The first entry's value lies under the target: its NULL state is the one before the fill.
TEST(KeyStartChain, FirstValueNullStateReadBeforeTheFill) {
  const Bytes b = {present, 'b'};
  EXPECT_EQ(run_rp2({{"CC2", 2, -1, b}}, {present, 'a', 'a', 'a'}).target, (Bytes{present, 'b', 0, 0}));
  EXPECT_EQ(run_rp2({{"CC2", 2, -1, b}}, {ff, 0, 0, 0}).target, (Bytes{ff, ff, ff, ff}));
}

// CN2 constants take the number's stored length; the greater number wins.
TEST(KeyStartChain, NumberConstants) {
  auto number = [](const char* text) {
    Bytes v(16);
    Decimal(text).put(v.data(), 0, p);
    v.resize(static_cast<std::size_t>(column_bytes));
    return v;
  };
  const Bytes seven = number("7");
  const Rp2Result r = run_rp2({{"CN2", 1, -1, number("3")}, {"CN2", 4, -1, seven}, {"CN2", 1, 0, number("9")}});
  EXPECT_EQ(r.target, Bytes(seven.begin(), seven.begin() + rp2_target_bytes));
  EXPECT_EQ(r.tda_status, 1);
}

// In a run the entries' outcomes are the run's own: the entries run first (the first fails,
// the second holds and returns to RP2), and RP2 reads what they left.
TEST(KeyStartChain, ReadsTheOutcomesOfTheRun) {
  constexpr std::int32_t second_value = 1300, constant_word = 900;
  constexpr std::int32_t constant_byte = 4 * (constant_word - 1);
  Assembler a;
  const std::int32_t jump = a.add("JMP", {0});
  const std::int32_t rp2 = a.add("RP2", {rp2_words, rp2_tda, 0, 0, rp2_target_bytes, 0, 0});
  const std::int32_t one = a.add("CC2", {1, rp2_target, 0, 1, 3, 0, 0, 0});
  const std::int32_t two = a.add("CC2", {1, second_value, 8, 3, 3, 0, 0, 0});
  const std::int32_t end = a.add("END", {0});
  a.branch(jump, 1, one);
  a.branch(rp2, 7, end);
  a.branch(one, 6, two);
  a.branch(one, 7, two);
  a.branch(two, 6, rp2);
  MaeRun run;
  run.load(a, constant_word);
  run.put_text(rp2_target, "aaa");
  run.put_text(second_value, "ccc");
  run.put_text(constant_byte, "b");
  run.put_text(constant_byte + 8, "ccc");
  run.run();
  ASSERT_EQ(run.status(rvec::action), action::end);
  EXPECT_EQ(Bytes(run.bytes() + rp2_target, run.bytes() + rp2_target + rp2_target_bytes), (Bytes{present, 'b', 0, 0}));
  EXPECT_EQ(run.data()[tda::word_of(rp2_tda, tda::status)], 1);
}

}  // namespace
}  // namespace tavik::exec
