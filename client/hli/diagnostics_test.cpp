/*
 * Checks GET DIAGNOSTICS from the outside. A PreviousStatement writes an outcome straight into the
 * shared interface record, then a DiagnosticsCall builds the parameter list, sends statement code
 * 75 through dbapi4 and keeps what came back in its slots. The tests cover success, refused items,
 * a client error, warning bits and an engine error, the last with replies scripted on a test
 * connection. The previous outcome must be in place before the call runs, because the call reads
 * it and the list for code 75 clears nothing first.
 */
#include "client/hli/diagnostics.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "client/hli/dispatcher.h"
#include "client/hli/messages.h"
#include "client/hli/state.h"
#include "client/hli/statement_test_support.h"

namespace tavik::hli {
namespace {

// The outcome of the previous statement as the dispatcher leaves it; cleared at the end.
class PreviousStatement {
 public:
  // deini3_c comes first because the record is dereferenced here without a null check. The class
  // writes the words directly instead of running a statement, so each test picks its own mix of
  // client error, server error and warning bits.
  PreviousStatement(std::int32_t sqlcode, std::int32_t client, std::uint32_t warnings = 0, std::int32_t server = 0) {
    deini3_c(0, 0);
    std::int32_t* r = interface_record();
    r[iface::sqlcode] = sqlcode;
    r[iface::client_error] = client;
    r[iface::server_error] = server;
    // Only a client error names its statement here; the engine-error test passes client 0 and so
    // leaves this word 0.
    r[iface::error_statement] = client == 0 ? 0 : 14;
    r[iface::last_statement_code] = 14;
    r[iface::condition_count] = 0;
    r[iface::warning_bits] = static_cast<std::int32_t>(warnings);
    // An arbitrary count that ROW_COUNT must hand back. It survives because the action that zeroes
    // the row count, number 72, is not in the list for code 75.
    r[iface::row_count] = 7;
  }
  // The record outlives the test, so the eight words set above go back to 0 and the next test does
  // not inherit an error.
  ~PreviousStatement() {
    std::int32_t* r = interface_record();
    for (const std::int32_t w : {iface::sqlcode, iface::client_error, iface::server_error, iface::error_statement,
                                 iface::last_statement_code, iface::condition_count, iface::warning_bits,
                                 iface::row_count}) {
      r[w] = 0;
    }
  }
  // A copy's destructor would clear the record while the first object still stands for the
  // outcome.
  PreviousStatement(const PreviousStatement&) = delete;
  PreviousStatement& operator=(const PreviousStatement&) = delete;
};

// One GET DIAGNOSTICS statement: items with integer or text host variables, and a condition
// number when one is given.
class DiagnosticsCall {
 public:
  void number_item(std::int32_t item) { add(item, 4, 4); }
  void text_item(std::int32_t item, std::int32_t room = 200) { add(item, -1, room); }
  // The condition number takes a slot like any item, so after condition() the first item asked for
  // is slot 1, not slot 0.
  void condition(std::int32_t n) {
    add(diagnostics_item::condition, 4, 4);
    slots_.back().number = n;
  }

  // The parameter list is the item count followed by four words for each item: kind, type, length
  // and 0. Addresses point into slots_, so they are collected here, after the last add; adding a
  // slot later could move the vector's elements and leave them dangling.
  std::int32_t run() {
    std::vector<std::int32_t> params{static_cast<std::int32_t>(slots_.size())};
    std::vector<void*> addresses;
    for (Slot& s : slots_) {
      params.insert(params.end(), {s.item, s.type, s.length, 0});
      addresses.push_back(s.type == 4 ? static_cast<void*>(&s.number) : static_cast<void*>(s.text.data()));
    }
    std::array<std::int32_t, 4> area{};
    dbapi4(control.data(), sqlstate.data(), area.data(), params.data(), addresses.data());
    return control[1];
  }
  std::int32_t number(std::size_t k) const { return slots_.at(k).number; }
  // The text without the blanks that pad it to its host variable's length.
  std::string text(std::size_t k) const {
    std::string t = slots_.at(k).text.data();
    // For a text of blanks alone find_last_not_of gives npos, and npos + 1 wraps to 0, so the
    // whole string is erased.
    t.erase(t.find_last_not_of(' ') + 1);
    return t;
  }
  // The state is five characters with no terminator, so the string is built from the size.
  std::string state() const { return {sqlstate.data(), sqlstate.size()}; }

  // Code 75, then status and warning, then module 1. A module other than 0 keeps the dispatcher
  // from drawing a number from its counter.
  std::array<std::int32_t, 5> control{75, 0, 0, 1, 0};
  std::array<char, 5> sqlstate{};

 private:
  struct Slot {
    std::int32_t item;
    std::int32_t type;
    std::int32_t length;
    // A number no test expects, so an item that was not stored shows up.
    std::int32_t number = -99;
    std::vector<char> text;
  };
  void add(std::int32_t item, std::int32_t type, std::int32_t length) {
    // One byte more than the declared length, all zero, keeps a text that fills its host variable
    // terminated for text().
    slots_.push_back({item, type, length, -99, std::vector<char>(static_cast<std::size_t>(length) + 1, '\0')});
  }
  std::vector<Slot> slots_;
};

namespace gd_item = diagnostics_item;

// A success still counts as one condition, with state 00000 and an empty message, so NUMBER is 1.
// Asking for condition 2, 0 or -1 must fail with the bad-condition status and a state other than
// 00000.
TEST(GetDiagnostics, AfterASuccessOneEmptyConditionAndNoSecond) {
  const PreviousStatement previous(0, 0);
  DiagnosticsCall statement_info;
  statement_info.number_item(gd_item::number);
  statement_info.number_item(gd_item::row_count);
  statement_info.text_item(gd_item::more);
  statement_info.text_item(gd_item::command_function);
  ASSERT_EQ(statement_info.run(), 0);
  EXPECT_EQ(statement_info.number(0), 1);
  EXPECT_EQ(statement_info.number(1), 7);
  EXPECT_EQ(statement_info.text(2), "N");
  EXPECT_EQ(statement_info.text(3), "DYNAMIC OPEN") << "the function of the last statement, code 14";

  DiagnosticsCall first;
  first.condition(1);
  first.text_item(gd_item::returned_sqlstate);
  first.text_item(gd_item::class_origin);
  first.text_item(gd_item::subclass_origin);
  first.text_item(gd_item::message_text);
  first.number_item(gd_item::native_error);
  first.number_item(gd_item::condition_number);
  ASSERT_EQ(first.run(), 0);
  EXPECT_EQ(first.text(1), "00000");
  EXPECT_EQ(first.text(2), "ISO 9075");
  EXPECT_EQ(first.text(3), "ISO 9075");
  EXPECT_EQ(first.text(4), "");
  EXPECT_EQ(first.number(5), 0);
  EXPECT_EQ(first.number(6), 1);
  EXPECT_EQ(first.state(), "00000");

  for (const std::int32_t n : {2, 0, -1}) {
    DiagnosticsCall other;
    other.condition(n);
    other.text_item(gd_item::returned_sqlstate);
    EXPECT_EQ(other.run(), -14651) << n;
    EXPECT_NE(other.state(), "00000") << n;
  }
}

// Condition 1 exists after a success, so a refusal in the first case comes from the item and not
// from the condition number.
TEST(GetDiagnostics, ItemsOutsideTheirInformationAreRefused) {
  const PreviousStatement previous(0, 0);
  struct Case {
    const char* what;
    bool condition;
    std::int32_t item;
    std::int32_t status;
  };
  for (const Case& c : {Case{"NUMBER among the condition items", true, gd_item::number, -18019},
                        Case{"a condition item among the statement items", false, gd_item::returned_sqlstate, -18019},
                        Case{"an item the interface does not serve", false, gd_item::not_implemented, -19901},
                        Case{"the unsupported statement item", false, gd_item::unsupported, -19901}}) {
    DiagnosticsCall call;
    if (c.condition) call.condition(1);
    call.number_item(c.item);
    EXPECT_EQ(call.run(), c.status) << c.what;
  }
}

TEST(GetDiagnostics, AClientErrorIsReadFromItsMessageText) {
  const PreviousStatement previous(-18522, -18522);
  DiagnosticsCall count;
  count.number_item(gd_item::number);
  ASSERT_EQ(count.run(), 0);
  EXPECT_EQ(count.number(0), 1);

  DiagnosticsCall condition;
  condition.condition(1);
  condition.number_item(gd_item::native_error);
  condition.text_item(gd_item::message_text);
  condition.number_item(gd_item::message_length);
  condition.text_item(gd_item::returned_sqlstate);
  ASSERT_EQ(condition.run(), 0);
  EXPECT_EQ(condition.number(1), -18522);
  EXPECT_EQ(condition.text(2), "Failed to open /etc/sqlhosts, file not found");
  // The length counts the characters of the text above, 44, without the blanks that pad the host
  // variable.
  EXPECT_EQ(condition.number(3), 44);
  std::array<char, 5> expected{};
  detec3_c(-18522, expected.data());
  EXPECT_EQ(condition.text(4), std::string(expected.data(), 5));

  // A host variable too small for the text takes what fits and the statement warns.
  DiagnosticsCall small;
  small.condition(1);
  // Ten characters of the message are "Failed to " with its blank; text() strips that blank, hence
  // the nine characters expected below.
  small.text_item(gd_item::message_text, 10);
  small.number_item(gd_item::native_error);
  ASSERT_EQ(small.run(), 0);
  EXPECT_EQ(small.text(1), "Failed to");
  EXPECT_EQ(small.number(2), -18522) << "the items after the cut one are still stored";
  EXPECT_EQ(small.control[2], 1);
  EXPECT_EQ(small.control[4], 1);
  EXPECT_EQ(small.state(), "01004");
}

// Conditions are numbered by the bits that are set, from the lowest up: bit 1 is condition 1 and
// bit 3 is condition 2, so condition 3 is out of range.
TEST(GetDiagnostics, WarningBitsAreConditionsOfTheirOwn) {
  // Bits 1 (string data truncated) and 3 (fewer host variables than columns).
  const PreviousStatement previous(0, 0, (1u << 1) | (1u << 3));
  DiagnosticsCall count;
  count.number_item(gd_item::number);
  ASSERT_EQ(count.run(), 0);
  EXPECT_EQ(count.number(0), 2);

  struct Case {
    std::int32_t n;
    std::string state;
    std::string text;
  };
  for (const Case& c : {Case{1, "01004", "String data, right truncation"},
                        Case{2, "01000", "Fewer host variables than columns"}}) {
    DiagnosticsCall condition;
    condition.condition(c.n);
    condition.text_item(gd_item::returned_sqlstate);
    condition.text_item(gd_item::message_text);
    ASSERT_EQ(condition.run(), 0) << c.n;
    EXPECT_EQ(condition.text(1), c.state);
    EXPECT_EQ(condition.text(2), c.text);
  }
  DiagnosticsCall beyond;
  beyond.condition(3);
  beyond.text_item(gd_item::returned_sqlstate);
  EXPECT_EQ(beyond.run(), -14651);
}

// The engine's diagnostics area of request 100 with one condition: its texts one after the
// other behind the records.
std::vector<std::int32_t> engine_diagnostics(std::int32_t code) {
  constexpr std::int32_t record_words = 46;
  // Eight header words come before the record, so the texts begin at word 54. They are 38 bytes,
  // rounded up to 10 words, which makes the area 64 words long.
  constexpr std::int32_t text_at = 8 + record_words;
  const std::string text = "Duplicate key23505ISO 9075ISO 9075PK_T";
  std::vector<std::int32_t> area(static_cast<std::size_t>(text_at) + (text.size() + 3) / 4, 0);
  area[0] = static_cast<std::int32_t>(area.size());
  area[1] = text_at;
  area[2] = 250;
  area[5] = 1;
  area[6] = record_words;
  // The word holds the record's position plus one: 9 means that record 1 begins at word 8.
  area[7] = 9;
  // Each pair is an offset from the start of the text area and a length. The SQLSTATE, for
  // instance, is the 5 bytes after the 13 of the message.
  std::int32_t* c = area.data() + 8;
  c[0] = code;
  c[1] = 0, c[2] = 13;     // message
  c[3] = 13, c[4] = 5;     // SQLSTATE
  c[5] = 18, c[6] = 8;     // class origin
  c[7] = 26, c[8] = 8;     // subclass origin
  c[44] = 34, c[45] = 4;   // object item 85
  std::memcpy(area.data() + text_at, text.data(), text.size());
  return area;
}

// The reply to request 46: eight header words, then text lines that each end in byte FF. The test
// expects only "Duplicate key", so neither the heading line nor the indenting blanks may reach the
// host variable.
std::vector<std::int32_t> engine_message(std::int32_t code) {
  std::string text = "TAVIK/DB error " + std::to_string(code);
  text += '\xFF';
  text += "         Duplicate key";
  text += '\xFF';
  std::vector<std::int32_t> area(8 + (text.size() + 3) / 4, 0);
  area[0] = static_cast<std::int32_t>(area.size());
  area[1] = 8;
  area[2] = 250;
  area[3] = code;
  area[4] = -1;
  area[5] = static_cast<std::int32_t>(text.size());
  area[6] = 3;
  area[7] = -1;
  std::memcpy(area.data() + 8, text.data(), text.size());
  return area;
}

// An engine error: from level 25 on the engine's own diagnostics, below it the message texts,
// which name no objects.
TEST(GetDiagnostics, EngineConditionsComeFromTheDiagnosticsAreaOrTheMessages) {
  struct Case {
    std::int32_t level;
    std::vector<std::int32_t> requests;
    std::string sqlstate;
    std::string object;
  };
  // Below level 25 the conditions are counted from one retrieval and the message text read
  // by another.
  for (const Case& row : {Case{36, {100}, "23505", "PK_T"}, Case{20, {46, 46}, "", ""}}) {
    SCOPED_TRACE(row.level);
    testing::ScriptedConnection c(row.level);
    const PreviousStatement previous(-10101, 0, 0, -10101);
    for (const std::int32_t request : row.requests) {
      if (request == 100) {
        c.reply(100, {0, 0}, engine_diagnostics(-10101));
      } else {
        c.reply(46, {0, 0, 14}, engine_message(-10101));
      }
    }
    DiagnosticsCall condition;
    condition.condition(1);
    condition.number_item(gd_item::native_error);
    condition.text_item(gd_item::message_text);
    condition.text_item(gd_item::returned_sqlstate);
    condition.text_item(85);
    ASSERT_EQ(condition.run(), 0);
    // Comparing the whole request list also catches an extra or a missing retrieval.
    EXPECT_EQ(c.codes(), row.requests);
    EXPECT_EQ(condition.number(1), -10101);
    EXPECT_EQ(condition.text(2), "Duplicate key");
    std::array<char, 5> translated{};
    detec3_c(-10101, translated.data());
    // The messages bring no SQLSTATE, so at level 20 the state must be the one detec3_c derives
    // from the code.
    EXPECT_EQ(condition.text(3), row.sqlstate.empty() ? std::string(translated.data(), 5) : row.sqlstate);
    EXPECT_EQ(condition.text(4), row.object);
  }
}

}  // namespace
}  // namespace tavik::hli
