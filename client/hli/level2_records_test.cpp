#include "client/hli/level2_records.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <utility>
#include <vector>

#include "client/hli/connections.h"
#include "client/hli/statement_test_support.h"
#include "runtime/platform/word_space_layout.h"

namespace tavik::hli::level2 {
namespace {

using hli::testing::scripted_session;
using hli::testing::ScriptedConnection;

// Words of the state area's blocks in use.
std::int32_t level2_words_in_use() {
  std::int32_t n = 0;
  const std::int32_t* w = dynde3();
  word_space::for_each_block(w, [&](std::int32_t h) {
    if (w[h] < 0) n -= w[h];
  });
  return n;
}

std::int32_t level2_record(std::int32_t words,
                           std::initializer_list<std::pair<std::int32_t, std::int32_t>> set = {}) {
  const std::int32_t index = allocate(4 * words);
  EXPECT_NE(index, 0);
  for (const auto& [at, value] : set) record(index)[at] = value;
  return index;
}

// A chain of `n` records of `words` words, linked through word `next_at`.
std::int32_t level2_chain(std::int32_t n, std::int32_t words, std::int32_t next_at = 0) {
  std::int32_t first = 0;
  for (std::int32_t k = 0; k < n; ++k) first = level2_record(words, {{next_at, first}});
  return first;
}

// A table description of engine table `number` with `columns` columns, at the head of the
// connection's chain, used by `cursors` cursors.
std::int32_t level2_table(std::int32_t connection, std::int32_t number, std::int32_t columns,
                          std::int32_t cursors) {
  const std::int32_t t =
      level2_record(table::words, {{table::link, record(connection)[conn::table_descriptions]},
                                   {table::table_number, number},
                                   {table::first_column, level2_chain(columns, column::words)},
                                   {table::cursor_count, cursors}});
  record(connection)[conn::table_descriptions] = t;
  return t;
}

// A cursor on table description `t` at the head of the context's cursor chain.
std::int32_t level2_cursor(std::int32_t context, std::int32_t t) {
  const std::int32_t k = level2_record(cursor::words, {{cursor::link, record(context)[ident::cursors]},
                                                       {cursor::table, t},
                                                       {cursor::context, context},
                                                       {cursor::session, scripted_session}});
  record(k)[cursor::self] = k;
  record(context)[ident::cursors] = k;
  return k;
}

std::vector<std::int32_t> level2_handles(std::int32_t context) {
  std::vector<std::int32_t> out;
  for (std::int32_t k = record(context)[ident::cursors]; k != 0; k = record(k)[cursor::link]) {
    out.push_back(record(k)[cursor::self]);
  }
  return out;
}

bool level2_on_chain(std::int32_t connection, std::int32_t t) {
  for (std::int32_t k = record(connection)[conn::table_descriptions]; k != 0; k = record(k)[table::link]) {
    if (k == t) return true;
  }
  return false;
}

// The end of an ident context takes its cursors with every list, the descriptions no other
// cursor uses with their columns, and the databanks opened under it, each closed in the
// engine with code 41 {0, session, databank, -1}. A description another context still uses
// stays with one cursor less; what is left in the area is exactly what was there before.
TEST(Level2Records, TheEndOfAContextFreesItsCursorsAndClosesItsDatabanks) {
  ScriptedConnection c(36);
  const std::int32_t connection = interface_record()[iface::current_connection];
  record(connection)[conn::session] = scripted_session;
  const std::int32_t shared = level2_table(connection, 8, 2, 2);  // a cursor of another context too
  const std::int32_t before = level2_words_in_use();

  const std::int32_t context =
      level2_record(ident::bytes / 4, {{ident::link, record(connection)[conn::context_chain]}});
  record(connection)[conn::context_chain] = context;
  const std::int32_t own = level2_table(connection, 7, 3, 2);
  const std::int32_t first = level2_cursor(context, own);
  std::int32_t* k = record(first);
  k[cursor::read_list] = level2_chain(2, element::words);
  k[cursor::insert_list] = level2_chain(1, element::words + 2);  // a constant's element is longer
  k[cursor::update_list] = level2_chain(1, element::words);
  k[cursor::condition_values] = level2_chain(2, element::words);
  // Two groups: the first with three conditions, the second with one.
  const std::int32_t second_group = level2_record(condition::words);
  const std::int32_t first_group = level2_record(
      condition::words,
      {{condition::link, second_group},
       {condition::next_in_group, level2_chain(2, condition::words, condition::next_in_group)}});
  k[cursor::condition_groups] = first_group;
  k[cursor::prepared_block] = level2_record(8);
  level2_cursor(context, own);
  level2_cursor(context, shared);
  for (const std::int32_t bank : {3, 5}) {
    record(context)[ident::databanks] = level2_record(
        open_databank::words,
        {{open_databank::link, record(context)[ident::databanks]}, {open_databank::databank, bank}});
    c.reply(41, {0, 0, 0, 0});
  }

  std::int32_t status = -1;
  derla3_c(&status, &record(connection)[conn::context_chain], connection);
  EXPECT_EQ(status, 0);
  EXPECT_NE(record(connection)[conn::context_chain], context) << "the slot holds the next context";
  EXPECT_FALSE(level2_on_chain(connection, own));
  ASSERT_TRUE(level2_on_chain(connection, shared));
  EXPECT_EQ(record(shared)[table::cursor_count], 1);
  ASSERT_EQ(c.codes(), (std::vector<std::int32_t>{41, 41}));
  for (const auto& [n, bank] : {std::pair<std::size_t, std::int32_t>{0, 5}, {1, 3}}) {
    const std::vector<std::int32_t> sent = c.sent(n);
    ASSERT_GE(sent.size(), 6U);
    EXPECT_EQ((std::array{sent[2], sent[3], sent[4], sent[5]}), (std::array{0, scripted_session, bank, -1}));
  }
  EXPECT_EQ(level2_words_in_use(), before);

  std::int32_t t = shared;
  record(connection)[conn::table_descriptions] = 0;
  std::int32_t columns = record(t)[table::first_column];
  while (columns != 0) {
    const std::int32_t next = record(columns)[column::link];
    release(columns);
    columns = next;
  }
  release(t);
}

// A cursor whose description is not on its connection's chain is freed all the same; the
// end of the context answers -19005 and records it as the client's error.
TEST(Level2Records, ACursorOfAnUnknownDescriptionIsReported) {
  const ScriptedConnection c(36);
  const std::int32_t connection = interface_record()[iface::current_connection];
  const std::int32_t before = level2_words_in_use();
  const std::int32_t stray = level2_record(table::words, {{table::cursor_count, 1}});
  const std::int32_t context =
      level2_record(ident::bytes / 4, {{ident::link, record(connection)[conn::context_chain]}});
  record(connection)[conn::context_chain] = context;
  level2_cursor(context, stray);
  std::int32_t status = 0;
  derla3_c(&status, &record(connection)[conn::context_chain], connection);
  EXPECT_EQ(status, -19005);
  EXPECT_EQ(interface_record()[iface::client_error], -19005);
  interface_record()[iface::client_error] = 0;
  std::int32_t t = stray;
  release(t);
  EXPECT_EQ(level2_words_in_use(), before);
  EXPECT_TRUE(c.codes().empty()) << "no databank to close";
}

// LEAVE RETAIN makes the left context's cursor handles fail their check; ENTER of the same
// ident (answer 91) makes them valid again.
TEST(Level2Records, LeaveRetainAndEnterAgainInvalidateAndRestoreTheHandles) {
  ScriptedConnection c(36);
  const std::int32_t connection = interface_record()[iface::current_connection];
  const std::int32_t own = record(connection)[conn::current_context];
  record(own)[ident::server_context] = 66;
  c.enter_other_ident();
  const std::int32_t entered = record(connection)[conn::current_context];
  record(entered)[ident::server_context] = 77;
  const std::int32_t t = level2_table(connection, 9, 1, 2);
  const std::int32_t a = level2_cursor(entered, t);
  const std::int32_t b = level2_cursor(entered, t);

  c.reply(51, {0, scripted_session, 66});
  std::int32_t retain = 1;
  delea4(&retain);
  ASSERT_EQ(retain, 0);
  EXPECT_EQ(record(connection)[conn::current_context], own);
  EXPECT_EQ(level2_handles(entered), (std::vector<std::int32_t>{0, 0}));

  c.reply(99, {hli_code::retained, scripted_session, 77});
  std::array<char, name_bytes> name{};
  name.fill(' ');
  std::memcpy(name.data(), "EVE", 3);
  std::array<char, 18> password{};
  password.fill(' ');
  std::array<std::int32_t, 2> s{0, 1};
  deent4(s.data(), name.data(), password.data());
  ASSERT_EQ(s[0], 0);
  EXPECT_EQ(s[1], hli_code::retained);
  EXPECT_EQ(record(connection)[conn::current_context], entered);
  EXPECT_EQ(level2_handles(entered), (std::vector<std::int32_t>{b, a}));

  record(entered)[ident::cursors] = 0;
  for (const std::int32_t k : {a, b}) {
    std::int32_t freed = k;
    release(freed);
  }
  record(connection)[conn::table_descriptions] = 0;
  std::int32_t columns = record(t)[table::first_column];
  release(columns);
  std::int32_t freed = t;
  release(freed);
}

// The NULL values of the caller's fields are what the internal NULL converts to: the
// integer's marker cut to the field's smallest value, the same real in every length that
// holds one, and one packed pattern for every precision.
TEST(Level2Records, NullValuesOfTheCallersFields) {
  deini3_c(0, 0);
  const auto& block = state();
  namespace sb = state_block;
  const auto bytes = [&block](std::int32_t word, std::size_t n) {
    std::vector<std::uint8_t> out(n);
    std::memcpy(out.data(), &block[static_cast<std::size_t>(word)], n);
    return out;
  };
  EXPECT_EQ(bytes(sb::null_integers, 1), (std::vector<std::uint8_t>{0x80}));
  std::int16_t two = 0;
  std::memcpy(&two, &block[sb::null_integers + 1], sizeof two);
  EXPECT_EQ(two, std::numeric_limits<std::int16_t>::min());
  std::int32_t four = 0;
  std::memcpy(&four, &block[sb::null_integers + 3], sizeof four);
  EXPECT_EQ(four, std::numeric_limits<std::int32_t>::min());
  float real_4 = 0;
  std::memcpy(&real_4, &block[sb::null_reals + 3 * sb::real_slot_words], sizeof real_4);
  EXPECT_EQ(real_4, -std::numeric_limits<float>::max());
  double real_8 = 0;
  std::memcpy(&real_8, &block[sb::null_reals + 7 * sb::real_slot_words], sizeof real_8);
  EXPECT_EQ(real_8, -std::numeric_limits<double>::max());
  for (std::int32_t p = 1; p <= sb::packed_precisions; ++p) {
    const std::int32_t at = sb::null_packed + (p - 1) * sb::packed_slot_words;
    EXPECT_NE(bytes(at, static_cast<std::size_t>(p / 2 + 1)),
              std::vector<std::uint8_t>(static_cast<std::size_t>(p / 2 + 1), 0))
        << "precision " << p;
  }
}

}  // namespace
}  // namespace tavik::hli::level2
