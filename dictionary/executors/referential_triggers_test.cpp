/*
 * Checks the trigger generator at two levels. The text tests hand plain values to trigger_text,
 * row_variable, ddquo2_c and ddgpc2_c and compare strings, with no session behind them. The
 * fixture tests run ddond2_c inside open dictionary work and read the catalog rows back. Their
 * expected text comes from trigger_text itself, so they prove that the text is stored whole, while
 * its full wording is pinned by the cascade text test. The trigger's id is part of both its text
 * and its name, so a stored test has to work out the id before it generates.
 */
#include "dictionary/executors/referential_triggers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/executors/executor_test_texts.h"
#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/privilege_work_test_support.h"
#include "services/sequences/sequences.h"

namespace tavik::testing::referential_triggers_test {
namespace {

namespace rt = dictionary::executors::referential;
namespace rule = rt::delete_rule;

using executor_texts::bytes_of;
using executor_texts::length_of;
using executor_texts::national;

// A national text as the fixture reads it back: without its trailing blank bytes.
std::string as_read(std::string stored) {
  // For an empty or all-blank string find_last_not_of gives npos, and npos + 1 wraps to 0, so
  // everything is erased and the result is empty.
  stored.erase(stored.find_last_not_of(' ') + 1);
  return stored;
}

// The foreign key from S.EMP (DEPT) to DEPT (ID), constraint FK.
rt::Action emp_to_dept(std::int32_t rule_code, const std::vector<std::string>& key,
                       const std::vector<std::string>& referenced) {
  // Action holds views and spans, not copies: key and referenced must outlive the result, which is
  // why the callers pass named vectors and not temporaries.
  return {.rule = rule_code,
          .trigger_id = 1234,
          .schema = "S",
          .table = "EMP",
          .referenced_schema = "",
          .referenced_table = "DEPT",
          .constraint = "FK",
          .columns = key,
          .referenced_columns = referenced};
}

// The one comparison of a whole text, so a change to any blank, quote or semicolon in trigger_text
// shows here. The row variable is EMP without its last character, and the constraint's name serves
// as the index name.
TEST(ReferentialTriggerText, CascadeDeletesTheReferencingRowsOfEachOldRow) {
  const std::vector<std::string> key{"DEPT"}, referenced{"ID"};
  EXPECT_EQ(rt::trigger_text(emp_to_dept(rule::cascade, key, referenced)),
            "create trigger SQL_SYSTEM_GENERATED_TRIGGER_1234 after delete on \"DEPT\" referencing old table as "
            "old_table  begin atomic declare cnt integer default 0;  declare a cursor for select \"ID\" from "
            "old_table; declare \"EM\" row as (\"DEPT\"(\"ID\"));open a;l1: loop fetch a into \"EM\"; get "
            "diagnostics cnt = row_count;if cnt = 0 then leave l1; end if; delete from "
            "\"S\".\"EMP\"{index \"FK\"} where \"DEPT\" = \"EM\".\"ID\";end loop;close a;end ");
}

TEST(ReferentialTriggerText, SetRulesUpdateEveryKeyColumnAndASchemaQualifiesTheReferencedTable) {
  struct Case {
    std::int32_t rule;
    std::vector<std::string> key, referenced;
    std::string_view referenced_schema;
    std::string statement;
  };
  // Each assigned value carries a blank on both sides. That gives two blanks before "where" and
  // one before the comma between two assignments.
  const std::vector<Case> cases{
      {rule::set_null, {"DEPT"}, {"ID"}, "",
       "update \"S\".\"EMP\"{index \"FK\"} set \"DEPT\" = null  where \"DEPT\" = \"EM\".\"ID\";end loop;"},
      {rule::set_default, {"A", "B"}, {"X", "Y"}, "R",
       "update \"S\".\"EMP\"{index \"FK\"} set \"A\" = default ,\"B\" = default  where \"A\" = \"EM\".\"X\" and "
       "\"B\" = \"EM\".\"Y\";end loop;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rule);
    rt::Action action = emp_to_dept(c.rule, c.key, c.referenced);
    action.referenced_schema = c.referenced_schema;
    const std::string text = rt::trigger_text(action);
    EXPECT_NE(text.find(c.statement), std::string::npos) << text;
    // The referenced table is written twice, in the "after delete on" clause and in the row type.
    // Both places must carry the schema, or neither when it is empty.
    const std::string table = c.referenced_schema.empty() ? "\"DEPT\"" : "\"R\".\"DEPT\"";
    EXPECT_NE(text.find(" after delete on " + table + " referencing"), std::string::npos) << text;
    EXPECT_NE(text.find(" row as (" + table + "("), std::string::npos) << text;
  }
}

// The row variable names each old row; whatever the referencing table is called, it must be
// an identifier of its own that the text can declare.
TEST(ReferentialTriggerText, RowVariableIsAlwaysAnIdentifierOfItsOwn) {
  // The one-character names take the "_1" path, since cutting their last character would leave
  // nothing. The cut comes before the quoting: A"B is first cut to A" and its quote is then
  // doubled, so a doubled quote is never split.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"EMP", "\"EM\""},
      {"T", "T_1"},
      {"t", "t_1"},
      {"1", "\"1_1\""},
      {" ", "\" _1\""},
      {"\"", "\"\"\"_1\""},
      {"A\"B", "\"A\"\"\""},
      {"CNTS", "\"CNTS_1\""},   // not the text's counter cnt
      {"cnts", "\"cnt\""},      // a quoted lower-case name is another identifier
      {"CNTRY", "\"CNTR\""},
  };
  for (const auto& [table, variable] : cases) {
    EXPECT_EQ(rt::row_variable(table), variable) << table;
  }
  const std::vector<std::string> key{"C"}, referenced{"ID"};
  rt::Action action = emp_to_dept(rule::cascade, key, referenced);
  action.table = "CNTS";
  const std::string text = rt::trigger_text(action);
  // The variable is declared in one place and used in another, so both must show the replacement
  // name. A mismatch would leave the where clause naming an undeclared variable.
  EXPECT_NE(text.find("declare \"CNTS_1\" row as"), std::string::npos) << text;
  EXPECT_NE(text.find("where \"C\" = \"CNTS_1\".\"ID\";"), std::string::npos) << text;
}

TEST(ReferentialTriggerText, QuotedNamesDoubleTheirQuotes) {
  struct Case {
    std::string name;
    std::int32_t n;
    std::string quoted;
  };
  // The count n decides how much is quoted, not the string: "ABC  " with n = 3 loses its blanks,
  // and n = 0 gives just the two quotes. The two-quote name grows to six characters, two for each
  // quote and the enclosing pair.
  for (const Case& c : std::vector<Case>{{"AB", 2, "\"AB\""},
                                         {"A\"B", 3, "\"A\"\"B\""},
                                         {"\"\"", 2, "\"\"\"\"\"\""},
                                         {"ABC  ", 3, "\"ABC\""},
                                         {"", 0, "\"\""}}) {
    std::array<std::uint8_t, 16> buffer{};
    // Starting from -1 shows a call that never set the length; the max below then keeps the range
    // from running backwards.
    std::int32_t length = -1;
    ddquo2_c(buffer.data(), &length, bytes_of(c.name), c.n);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + std::max(length, 0)), c.quoted) << c.name;
  }
  const std::vector<std::string> key{"DE\"PT"}, referenced{"ID"};
  rt::Action action = emp_to_dept(rule::cascade, key, referenced);
  action.constraint = "F\"K";
  const std::string text = rt::trigger_text(action);
  EXPECT_NE(text.find("{index \"F\"\"K\"} where \"DE\"\"PT\" = "), std::string::npos) << text;
}

TEST(ReferentialTriggerText, ColumnListEntriesByName) {
  namespace cl = rt::column_list;
  // The four characters are cut 2 and 2 by the lengths into AB and "C, so the second entry also
  // has a quote to double.
  const std::string names = "AB\"C";
  const std::array<std::int32_t, 2> lengths{2, 2};
  struct Case {
    std::int32_t mode, i, count;
    std::int32_t status;
    std::string entry;
  };
  // In names mode i must lie within count, so 3 of 2 is refused. Variables mode ignores count,
  // which is 0 here, and stops at 999. Mode 3 does not exist.
  for (const Case& c : std::vector<Case>{{cl::names, 1, 2, 0, "\"AB\""},
                                         {cl::names, 2, 2, 0, "\"\"\"C\""},
                                         {cl::names, 3, 2, -19089, ""},
                                         {cl::variables, 7, 0, 0, "V7"},
                                         {cl::variables, 123, 0, 0, "V123"},
                                         {cl::variables, 1000, 0, -19089, ""},
                                         {3, 1, 2, -19089, ""}}) {
    SCOPED_TRACE(c.mode * 10000 + c.i);
    std::array<std::uint8_t, 258> buffer{};
    std::int32_t length = 0;
    std::int32_t offset = 0;
    // Session 0 and table id 0 will do because none of these cases combines names mode with count
    // 0, the one combination that reads the dictionary.
    std::array<std::int32_t, 2> s{0, 0};
    ddgpc2_c(s.data(), buffer.data(), &length, c.mode, c.i, c.count, bytes_of(names), lengths.data(), 0, &offset);
    EXPECT_EQ(s[0], c.status);
    // A refused call returns before it writes the buffer or the length, so there is an entry to
    // compare on success only.
    if (c.status == 0) {
      EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), c.entry);
    }
  }
}

// The trigger stored through the catalog row primitives in the dictionary work of the
// thread's session; rows read back as the session's next statement.
class ReferentialTriggers : public PrivilegeWorkTest {
 protected:
  // The two ids differ so that a swap of the event table and the constraint in the TRIGGERS row
  // would show.
  static constexpr std::int32_t dept_id = 2001;
  static constexpr std::int32_t constraint_id = 2003;

  std::vector<std::int32_t> structures() const override {
    return {sysid_of("SOURCE_DEFINITION"), sysid_of("TRIGGERS"), sysid_of("COLUMN_OBJECT_USE")};
  }
  // New ids come from the internal id sequence, which needs its rows.
  void SetUp() override {
    PrivilegeWorkTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be asked
    // for here before going on.
    if (HasFatalFailure()) return;
    next_statement();
    sequence_rows(services::sequences::sysid_sequence);
    // Closes the work in which the sequence rows were written and opens another, so that each test
    // starts in work begun after those rows exist.
    end();
    begin();
  }
  // The id the next new object takes.
  std::int32_t next_id() {
    // This takes an id itself and foretells the following one: if it gets 41 it returns 42.
    // Nothing else may reserve an id between this call and generate.
    std::int32_t id = 0;
    auto s = status();
    ddsid1_c(s.data(), 1, &id);
    EXPECT_EQ(s[0], 0);
    return id + 1;
  }
  // A column of DEPT at a record offset, inserted as CREATE TABLE inserts it.
  void dept_column(std::string_view name, std::int32_t ordinal, std::int32_t offset, std::int32_t length) {
    namespace nc = dictionary::primitives::new_column;
    constexpr std::int32_t integer = 7;
    std::array<std::int32_t, nc::words> column{};
    column[nc::ordinal] = ordinal;
    column[nc::name_length] = length_of(name);
    column[nc::type] = integer;
    column[nc::length] = 10;
    column[nc::updatable] = 1;
    // The primary-key walk finds a column by its record offset and steps on by its internal
    // length. The columns must therefore adjoin, starting at offset 0; the ordinal plays no part
    // in it.
    column[nc::internal_length] = length;
    column[nc::internal_offset] = offset;
    auto s = status();
    ddico1_c(s.data(), dept_id, column.data(), bytes_of(name), nullptr, 0);
    ASSERT_EQ(s[0], 0) << name;
  }
  // ddond2_c for EMP of schema S and DEPT, the names of the lists given one after the other.
  std::int32_t generate(std::int32_t rule_code, const std::vector<std::string>& key,
                        const std::vector<std::string>& referenced, std::string_view referenced_schema = "") {
    std::string keys, referenced_names;
    std::vector<std::int32_t> key_lengths, referenced_lengths;
    for (const std::string& k : key) {
      keys += k;
      key_lengths.push_back(length_of(k));
    }
    for (const std::string& r : referenced) {
      referenced_names += r;
      referenced_lengths.push_back(length_of(r));
    }
    // Word 0 carries the delete rule in and the result out. An empty referenced list passes count
    // 0, which makes ddond2_c read DEPT's primary key.
    auto s = status(rule_code);
    ddond2_c(s.data(), bytes_of("S"), 1, bytes_of("EMP"), 3, static_cast<std::int32_t>(key.size()), bytes_of(keys),
             key_lengths.data(), bytes_of(referenced_schema), length_of(referenced_schema), bytes_of("DEPT"), 4,
             dept_id, static_cast<std::int32_t>(referenced.size()), bytes_of(referenced_names),
             referenced_lengths.data(), bytes_of("FK"), 2, constraint_id);
    return s[0];
  }
  std::string default_schema() const {
    namespace wa = dictionary::ddwork::work_area;
    const std::int32_t area = pw(usr_, usr_block::dducom);
    return {reinterpret_cast<const char*>(&pw(area, wa::default_schema)),
            static_cast<std::size_t>(pw(area, wa::default_schema_length))};
  }
  // Gives the length first and the text second, or no value when there is no such row, which
  // callers use to find the end of the text.
  std::optional<std::vector<Value>> source_row(std::int32_t id, std::int32_t sequence) {
    return seen("SOURCE_DEFINITION",
                {{"SOURCE_SYSID", id}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "ROUTINE"}, {"SEQUENCE_NO", sequence}},
                {{"SOURCE_LENGTH", 0}, {"SOURCE_DEFINITION", ""}});
  }
};

TEST_F(ReferentialTriggers, StoresTheTextAndTheTriggersAndObjectsRows) {
  const std::int32_t id = next_id();
  const std::vector<std::string> key{"DEPT"}, referenced{"ID"};
  ASSERT_EQ(generate(rule::cascade, key, referenced), 0);
  rt::Action action = emp_to_dept(rule::cascade, key, referenced);
  action.trigger_id = id;
  const std::string text = rt::trigger_text(action);

  const auto piece = source_row(id, 1);
  ASSERT_TRUE(piece);
  EXPECT_EQ((*piece)[0], Value{length_of(text)});
  EXPECT_EQ((*piece)[1], Value{as_read(national(text))});
  // The text is shorter than 800 characters, so one row holds it all and a second must not exist.
  EXPECT_FALSE(source_row(id, 2));

  const auto trigger = seen("TRIGGERS", {{"TRIGGER_SYSID", id}},
                            {{"EVENT_TABLE_SYSID", 0}, {"EVENT_MANIPULATION", ""}, {"CONDITION_TIMING", ""},
                             {"ACTION_ORIENTATION", ""}, {"REFERENCE_OLD", ""}, {"REFERENCE_NEW", ""},
                             {"REF_SYSID", 0}, {"ACTION_STATEMENT", ""}});
  ASSERT_TRUE(trigger);
  // ACTION_STATEMENT stays null because the text lives in the SOURCE_DEFINITION rows.
  EXPECT_EQ(*trigger, (std::vector<Value>{dept_id, "DELETE", "AFTER", "STATEMENT", "YES", "NO", constraint_id,
                                          Null{}}));

  const auto object = seen("OBJECTS", {{"OBJECT_SYSID", id}},
                           {{"OBJECT_TYPE", ""}, {"OBJECT_SCHEMA", ""}, {"OBJECT_NAME", ""}});
  ASSERT_TRUE(object);
  EXPECT_EQ((*object)[0], Value{"GENERATED"});
  // generate passed an empty referenced schema, so the object goes to the session's default
  // schema.
  EXPECT_EQ((*object)[1], Value{default_schema()});
  EXPECT_EQ((*object)[2], Value{"SQL_SYSTEM_GENERATED_TRIGGER_" + std::to_string(id)});
}

// A key of long column names gives a text of several rows, each of 800 characters but the
// last; the referenced columns come from DEPT's primary key in storage order.
TEST_F(ReferentialTriggers, LongTextIsStoredInRowsOf800CharactersFromThePrimaryKey) {
  std::vector<std::string> key, referenced;
  // Every name has its own letter and length, so a swapped or shortened column changes the text.
  // Quoted, the key names take 627 characters and stand twice in the text, the referenced ones 567
  // and stand three times: 2955 before any other wording.
  for (std::int32_t i = 0; i < 6; ++i) {
    key.push_back(std::string(100 + i, static_cast<char>('A' + i)));
    referenced.push_back(std::string(90 + i, static_cast<char>('P' + i)));
  }
  // The key's columns in storage order, written in another order.
  for (std::int32_t i = 5; i >= 0; --i) dept_column(referenced[i], 6 - i, 11 * i, 11);
  // ddgpc2_c walks the key from offset 0 as ddond2_c does.
  std::int32_t offset = 0;
  for (std::int32_t i = 1; i <= 2; ++i) {
    std::array<std::uint8_t, 258> buffer{};
    std::int32_t length = 0;
    auto s = status();
    ddgpc2_c(s.data(), buffer.data(), &length, rt::column_list::names, i, 0, nullptr, nullptr, dept_id, &offset);
    ASSERT_EQ(s[0], 0);
    EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + length), rt::quoted(referenced[i - 1]));
  }
  // Two columns of length 11 move the offset from 0 to 11 to 22.
  EXPECT_EQ(offset, 22);

  const std::int32_t id = next_id();
  ASSERT_EQ(generate(rule::set_default, key, {}), 0);
  rt::Action action = emp_to_dept(rule::set_default, key, referenced);
  action.trigger_id = id;
  const std::string text = rt::trigger_text(action);
  ASSERT_GT(text.size(), 2400u);

  std::int32_t sequence = 1;
  for (; const auto row = source_row(id, sequence); ++sequence) {
    // Only the first row records the length, and it is that of the whole text, not of the piece.
    EXPECT_EQ((*row)[0], sequence == 1 ? Value{length_of(text)} : Value{Null{}}) << sequence;
    EXPECT_EQ((*row)[1], Value{as_read(national(text.substr((sequence - 1) * 800, 800)))}) << sequence;
  }
  // The loop stops one past the last row found, so a gap would make this count too small. The
  // division rounds up: 2400 characters need 3 rows, 2401 need 4.
  EXPECT_EQ(sequence - 1, static_cast<std::int32_t>((text.size() + 799) / 800));
}

TEST_F(ReferentialTriggers, RefusesWhatItCannotStore) {
  const std::vector<std::string> key{"DEPT"}, referenced{"ID"};
  struct Case {
    std::string_view what;
    std::int32_t rule;
    std::vector<std::string> referenced;
    std::int32_t result;
  };
  // The first three are refused before an id is reserved; the third gives two referenced columns
  // for a key of one. The last passes those checks, takes an id and then fails on the empty
  // primary key, whose status 1 is handed on unchanged.
  const std::vector<Case> cases{
      {"a rule without an action", 4, referenced, -19089},
      {"restrict", 5, referenced, -19089},
      {"fewer referenced columns", rule::cascade, {"ID", "X"}, -19089},
      {"no primary-key column at offset 0", rule::cascade, {}, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(generate(c.rule, key, c.referenced), c.result) << c.what;
  }
  // With the work closed even a valid request gets -19075, as ddond2_c looks for the work area
  // before it checks its arguments. begin() then restores the open work that SetUp left.
  end();
  EXPECT_EQ(generate(rule::cascade, key, referenced), -19075);
  begin();
}

}  // namespace
}  // namespace tavik::testing::referential_triggers_test
