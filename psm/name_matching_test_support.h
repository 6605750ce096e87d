// Test-only: the name matching of a routine's embedded statements, checked the same way on
// the fake dictionary and on a booted catalog's real readers. The cases name tables T (A, C,
// K), U (B, K) and TAB (C) of the routine's schema; each statement stands in a procedure
// that declares x, v, w, a ROW variable r (f), a cursor over T and the label lbl.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "psm/ccb_layout.h"
#include "psm/diagnostics_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/spmtc3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"

namespace tavik::psm::testing {

inline std::string symbol_name(const MemPool* pool, std::int32_t s) {
  if (s == 0) return "?";
  const auto* p = reinterpret_cast<const char*>(pool->space_base + (s - 1 + symbol::name));
  return {p, static_cast<std::size_t>(rd(pool, s, symbol::name_length))};
}

// The attribute records reachable from the compile's root symbol, in walk order.
inline std::vector<std::int32_t> attributes_from_root(MemPool* pool, std::int32_t ccb) {
  std::vector<std::int32_t> out;
  std::int32_t item = rd(pool, ccb, ccb::root_symbol);
  std::int32_t kind = item_symbol;
  std::int32_t stamp = 0;
  for (;;) {
    std::int32_t status = 0;
    sptra3_c(&status, pool, ccb, &item, &kind, 1, &stamp);
    if (status != 0 || item == 0) break;
    if (kind == item_attribute) out.push_back(item);
  }
  return out;
}

// The compile's diagnostics in the order reported: code and parameter text.
inline std::vector<std::pair<std::int32_t, std::string>> diagnostic_entries(MemPool* pool, std::int32_t ccb) {
  namespace dl = diagnostic_list;
  std::vector<std::pair<std::int32_t, std::string>> out;
  const std::int32_t list = rd(pool, ccb, ccb::diagnostics);
  if (list == 0) return out;
  const auto* area = reinterpret_cast<const char*>(address(pool, list, rd(pool, list, dl::text_word)));
  for (std::int32_t e = dl::first_entry; rd(pool, list, e) != dl::end_mark; e += dl::entry_words) {
    out.emplace_back(rd(pool, list, e + dl::code),
                     std::string(area + rd(pool, list, e + dl::text_offset),
                                 static_cast<std::size_t>(rd(pool, list, e + dl::text_length))));
  }
  return out;
}

struct NameMatchingCase {
  std::string statement;
  std::string prefix;               // of the matched statement's text
  std::vector<std::string> after;   // references filed after the statement
  std::vector<std::string> usages;  // the routine's table and column usages
  std::vector<std::pair<std::int32_t, std::string>> diagnostics;
};

// The cases, with `schema` the routine's own schema.
inline std::vector<NameMatchingCase> name_matching_cases(std::string_view schema) {
  const std::string s(schema);
  return {
      // A column entry stands for its table too; INTO targets are the statement's (role 2).
      {"SELECT a INTO v FROM t;", "SELECT", {"V/2"}, {"T.A/3"}, {}},
      {"SELECT a, a INTO v, x FROM t WHERE c = x;", "SELECT", {"X/1", "V/2", "X/2"}, {"T.A/3", "T.C/3"}, {}},
      // A correlation name and a schema-qualified table stand for the table.
      {"SELECT s.a INTO v FROM t s;", "SELECT", {"V/2"}, {"T.A/3"}, {}},
      {"SELECT a INTO v FROM " + s + ".t WHERE " + s + ".t.c = 1;",
       "SELECT",
       {"V/2"},
       {"T.A/3", "T.C/3"},
       {}},
      // A positioned UPDATE: the SET column and its table are also the statement's targets.
      {"UPDATE t SET c = x WHERE CURRENT OF cur;",
       "UPDATE",
       {"T.C/13", "T/12", "X/1", "CUR/15"},
       {"T.C/6"},
       {}},
      {"DELETE FROM t WHERE a = x;", "DELETE", {"X/1"}, {"T.A/4"}, {}},
      {"DELETE FROM t;", "DELETE", {}, {"T/4"}, {}},
      {"INSERT INTO t (a) VALUES (x);", "INSERT", {"X/1"}, {"T.A/5"}, {}},
      // A subquery of a change statement only reads.
      {"DELETE FROM t WHERE a IN (SELECT b FROM u);", "DELETE", {}, {"T.A/4", "U.B/3"}, {}},
      // A `*` widens the column entry to the whole table.
      {"SELECT a INTO v FROM t; SELECT * INTO v, x FROM t;", "SELECT *", {"V/2", "X/2"}, {"T/3"}, {}},
      // ORDER BY a select-list alias adds nothing; the cursor's table is its target.
      {"DECLARE k CURSOR FOR SELECT a AS z FROM t ORDER BY z;", "SELECT", {"T/12"}, {"T.A/3"}, {}},
      // Qualified PSM names: through a compound's label, and a ROW variable's field.
      {"SELECT a INTO v FROM t WHERE c = lbl.w;", "SELECT", {"W/1", "V/2"}, {"T.A/3", "T.C/3"}, {}},
      {"SELECT a INTO v FROM t WHERE c = r.f;", "SELECT", {"F/1", "V/2"}, {"T.A/3", "T.C/3"}, {}},
      {"SELECT zz INTO v FROM t;", "SELECT", {"ZZ/1", "V/2"}, {}, {{status_not_a_name, "ZZ"}}},
      {"INSERT INTO t (x) VALUES (1);", "INSERT", {}, {"T/5"}, {{status_not_a_column, "X"}}},
  };
}

inline std::string name_matching_routine(const NameMatchingCase& c) {
  return "CREATE PROCEDURE p(x INT) lbl: BEGIN DECLARE v, w INT; DECLARE r ROW (f INT); "
         "DECLARE cur CURSOR FOR SELECT a FROM t; " +
         c.statement + " END";
}

// A trigger whose statement's subquery reads the trigger's OLD TABLE.
inline constexpr std::string_view name_matching_trigger =
    "CREATE TRIGGER tr AFTER UPDATE ON tab REFERENCING OLD TABLE AS o NEW TABLE AS n FOR EACH STATEMENT "
    "UPDATE u SET b = 1 WHERE EXISTS (SELECT c FROM o)";

// A reference as "NAME/role", a column as "TABLE.NAME/role".
inline std::string name_matching_entry(MemPool* pool, std::int32_t r) {
  const std::int32_t s = rd(pool, r, attribute::symbol);
  std::string name = symbol_name(pool, s);
  if (rd(pool, s, symbol::type) == symbol_type::column)
    name = symbol_name(pool, symbol_qualifier(pool, s)) + "." + name;
  return name + "/" + std::to_string(rd(pool, r, attribute::role));
}

// The statement attribute of the parsed text that begins with the prefix at or after `at`,
// the last one when several do; 0 when none.
inline std::int32_t name_matching_statement(MemPool* pool, std::int32_t ccb, const std::string& text,
                                            std::size_t at, const std::string& prefix) {
  std::int32_t matched = 0;
  for (const std::int32_t a : attributes_from_root(pool, ccb)) {
    const std::int32_t start = rd(pool, a, 2);
    if (rd(pool, a, attribute::kind) == attribute::sql_statement && start >= static_cast<std::int32_t>(at) &&
        text.compare(static_cast<std::size_t>(start), prefix.size(), prefix) == 0 &&
        (matched == 0 || start > rd(pool, matched, 2))) {
      matched = a;
    }
  }
  return matched;
}

// Checks a parsed routine of the case: the references filed after its statement, the
// statement's count of variables, and the routine's usages (the cursor's query reads T.A).
inline void expect_name_matching(MemPool* pool, std::int32_t ccb, const NameMatchingCase& c) {
  const std::string text = name_matching_routine(c);
  const std::int32_t matched = name_matching_statement(pool, ccb, text, text.find(c.statement), c.prefix);
  ASSERT_NE(matched, 0);
  std::vector<std::string> after;
  for (std::int32_t r = rd(pool, matched, attribute::next); r != 0; r = rd(pool, r, attribute::next)) {
    if (rd(pool, r, attribute::kind) == attribute::reference) after.push_back(name_matching_entry(pool, r));
  }
  EXPECT_EQ(after, c.after);
  // Every variable filed counts as a reference of the statement; the targets do not.
  const auto variables =
      std::count_if(c.after.begin(), c.after.end(), [](const std::string& e) { return e.ends_with("/1"); });
  EXPECT_EQ(rd(pool, matched, 15), static_cast<std::int32_t>(variables));
  std::vector<std::string> usages;
  for (std::int32_t r = rd(pool, rd(pool, ccb, ccb::routine_symbol), symbol::attributes); r != 0;
       r = rd(pool, r, attribute::next)) {
    if (rd(pool, r, attribute::kind) != attribute::reference) continue;
    const std::int32_t type = rd(pool, rd(pool, r, attribute::symbol), symbol::type);
    if (type == symbol_type::table || type == symbol_type::column)
      usages.push_back(name_matching_entry(pool, r));
  }
  std::sort(usages.begin(), usages.end());
  std::vector<std::string> expected = c.usages;
  if (std::find(expected.begin(), expected.end(), "T/3") == expected.end() &&
      std::find(expected.begin(), expected.end(), "T.A/3") == expected.end()) {
    expected.push_back("T.A/3");
  }
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(usages, expected);
  EXPECT_EQ(rd(pool, ccb, ccb::table_references), 0);
  EXPECT_EQ(rd(pool, ccb, ccb::name_references), 0);
}

// Checks the parsed trigger: its UPDATE reads the OLD TABLE, and so does the compile.
inline void expect_name_matching_trigger(MemPool* pool, std::int32_t ccb) {
  const std::string text(name_matching_trigger);
  const std::int32_t q = name_matching_statement(pool, ccb, text, 0, "UPDATE");
  ASSERT_NE(q, 0);
  EXPECT_EQ(rd(pool, q, 21), 1);
  EXPECT_EQ(rd(pool, q, 22), 0);
  EXPECT_EQ(rd(pool, ccb, ccb::old_table_used), 1);
  EXPECT_EQ(rd(pool, ccb, ccb::new_table_used), 0);
}

}  // namespace tavik::psm::testing
