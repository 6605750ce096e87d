// Stored routines and triggers registered on a booted SYSDB: the compile of CREATE
// PROCEDURE, FUNCTION and TRIGGER checks the text and stores it through the dictionary's
// creators, and the catalog rows are read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dictionary/executors/routines.h"
#include "dictionary/executors/sql_end_to_end_fixture.h"
#include "dictionary/primitives/routines.h"
#include "exec/records/request_layout.h"
#include "psm/spcom3.h"
#include "psm/spmemc.h"

namespace tavik::testing::ddl_end_to_end_test {
namespace {

class RoutineRegistrationOnCatalog : public DdlEndToEnd {
 protected:
  std::vector<std::int32_t> structures() const override {
    std::vector<std::int32_t> ids = DdlEndToEnd::structures();
    for (const std::string_view name : {"MODULES", "SPECIFIC_NAMES", "ROUTINES", "PARAMETERS", "TRIGGERS",
                                        "TRIGGERED_COLUMNS", "OBJECT_OBJECT_USE", "OBJECT_COLUMN_USE"}) {
      const std::int32_t id = sysid_of(name);
      if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
    }
    return ids;
  }

  // spdis5 checking and storing the text for the session: its status and reported codes.
  struct Registered {
    std::int32_t status = 0;
    std::vector<std::int32_t> codes;
    std::vector<std::string> texts;  // the message parameters, in the same order
  };
  Registered create(std::string_view sql) {
    ct::clear_reported(usr_);
    std::vector<std::uint8_t> text;
    for (const char ch : sql) text.insert(text.end(), {0, 0, static_cast<std::uint8_t>(ch)});
    std::array<std::int32_t, psm::request::words> request{};
    request[psm::request::kind] = psm::request::kind_execute;
    request[psm::request::session] = usr_;
    std::array<std::int32_t, psm::result::words> result{};
    std::int32_t position = 0;
    const std::int32_t length = text_length(sql);
    const std::int32_t no_name = 0;
    ::spdis5(result.data(), text.data(), &position, &length, nullptr, request.data(), nullptr, &no_name);
    Registered out{result[psm::result::status], {}, {}};
    for (const ct::Condition& k : ct::reported(usr_)) {
      out.codes.push_back(k.code);
      out.texts.push_back(k.text);
    }
    return out;
  }
  // The id of the owner's object of the kind and name; 0 when there is none.
  std::int32_t registered_id(std::string_view name, std::int32_t kind) {
    begin();
    next_statement();
    auto s = status();
    std::int32_t id = 0;
    ::ddgqo1_c(s.data(), text_bytes(owner), text_length(owner), text_bytes(name),
                                     text_length(name), &id, kind);
    end();
    return s[0] == 0 ? id : 0;
  }
  // Another user, EVE, with a table ET of her own schema; the session works as the owner
  // again afterwards.
  void eves_table() {
    as_ident(administrator);
    ASSERT_EQ(create_user("EVE"), 0);
    ASSERT_EQ(statement([&] {
                next_statement();
                grant("TABLE", "EVE", sysdb);
                return 0;
              }),
              0);
    as_ident("EVE");
    cr::set_ident(usr_, "EVE");
    ASSERT_EQ(cr::set_path(usr_, {"EVE"}), 0);
    const Compiled made = compile("CREATE TABLE ET (X INTEGER)", compiler::mode_normal);
    ASSERT_EQ(made.code, compiler::result_done) << made.conditions;
    ASSERT_NO_FATAL_FAILURE(session_of_the_owner());
  }
  std::optional<std::vector<Value>> row(std::string_view table, std::initializer_list<Named> key,
                                        std::initializer_list<Named> like) {
    begin();
    next_statement();
    auto out = read(table, key, like);
    end();
    return out;
  }
};

TEST_F(RoutineRegistrationOnCatalog, ProceduresAndFunctionsLeaveTheirRowsAndTheirNamesOnce) {
  struct Case {
    std::string_view sql, name;
    std::int32_t kind, parameters, again;
  };
  for (const Case& c : {Case{"CREATE PROCEDURE P1(IN A INTEGER, OUT B INTEGER) BEGIN SET B = A; END", "P1",
                             ex::routine_kind::procedure, 2, -12750},
                        Case{"CREATE FUNCTION F1(X INTEGER) RETURNS INTEGER RETURN X + 1", "F1",
                             ex::routine_kind::function, 1, -12830}}) {
    const Registered first = create(c.sql);
    ASSERT_EQ(first.status, 0) << c.sql;
    EXPECT_TRUE(first.codes.empty()) << c.sql;
    const std::int32_t id = registered_id(c.name, c.kind);
    ASSERT_NE(id, 0) << c.sql;
    EXPECT_EQ(row("ROUTINES", {{"ROUTINE_SYSID", id}}, {{"TOTAL_PARAMS", 0}}),
              (std::vector<Value>{c.parameters}))
        << c.sql;
    for (std::int32_t k = 1; k <= c.parameters; ++k) {
      EXPECT_TRUE(row("PARAMETERS", {{"ROUTINE_SYSID", id}, {"ORDINAL_POSITION", k}, {"IS_RESULT", "NO"}},
                      {{"PARAMETER_NAME", ""}})
                      .has_value())
          << c.sql << " parameter " << k;
    }
    const Registered again = create(c.sql);
    EXPECT_EQ(again.codes, (std::vector<std::int32_t>{c.again})) << c.sql;
    EXPECT_NE(again.status, 0) << c.sql;
  }
}

// The WHEN condition is stored from just after its "(", also when the table's delimited
// name holds a "(" before it.
TEST_F(RoutineRegistrationOnCatalog, TriggerKeepsItsWhenText) {
  for (const std::string_view table : {"CREATE TABLE W (X INTEGER, Y INTEGER)", "CREATE TABLE \"t(1)\" (X INTEGER)"}) {
    const Compiled made = compile(table, compiler::mode_normal);
    ASSERT_EQ(made.code, compiler::result_done) << made.conditions;
  }
  struct Case {
    std::string_view sql, name;
  };
  for (const Case& c :
       {Case{"CREATE TRIGGER TW AFTER UPDATE OF (X, Y) ON W FOR EACH STATEMENT WHEN (1 > 0) BEGIN ATOMIC END", "TW"},
        Case{"CREATE TRIGGER TQ AFTER UPDATE ON \"t(1)\" FOR EACH STATEMENT WHEN (1 > 0) BEGIN ATOMIC END", "TQ"}}) {
    const Registered made = create(c.sql);
    ASSERT_EQ(made.status, 0) << c.sql << " " << ::testing::PrintToString(made.codes);
    EXPECT_TRUE(made.codes.empty()) << c.sql;
    const std::int32_t id = registered_id(c.name, ex::routine_kind::trigger);
    ASSERT_NE(id, 0) << c.sql;
    EXPECT_EQ(row("TRIGGERS", {{"TRIGGER_SYSID", id}}, {{"ACTION_CONDITION", ""}}),
              (std::vector<Value>{national("1 > 0")}))
        << c.sql;
  }
}

// A refused definition is reported once and leaves no object behind.
TEST_F(RoutineRegistrationOnCatalog, RefusalsNameWhatFailedAndStoreNothing) {
  struct Case {
    std::string_view sql, left_out;
    std::int32_t kind, code;
  };
  for (const Case& c :
       {Case{"CREATE TRIGGER TN AFTER UPDATE ON NOSUCH BEGIN ATOMIC END", "TN", ex::routine_kind::trigger, -12200},
        Case{"CREATE FUNCTION NOSUCH.F9() RETURNS INTEGER RETURN 1", "F9", ex::routine_kind::function, -12844}}) {
    const Registered refused = create(c.sql);
    EXPECT_NE(refused.status, 0) << c.sql;
    EXPECT_EQ(refused.codes, (std::vector<std::int32_t>{c.code})) << c.sql;
    EXPECT_EQ(registered_id(c.left_out, c.kind), 0) << c.sql;
  }
}


// The INTO lists, fetch orientations and positioned statements of a routine are checked
// against what the front end made of its statements, and a routine failing them is not
// stored.
TEST_F(RoutineRegistrationOnCatalog, EmbeddedStatementsThatDoNotFitTheirQueriesAreRefused) {
  for (const std::string_view table : {"CREATE TABLE EA (X INTEGER, Y INTEGER)", "CREATE TABLE EB (Z INTEGER)"}) {
    const Compiled made = compile(table, compiler::mode_normal);
    ASSERT_EQ(made.code, compiler::result_done) << made.conditions;
  }
  struct Case {
    std::string_view sql, name;
    std::vector<std::int32_t> codes;
  };
  const std::vector<Case> cases = {
      {"CREATE PROCEDURE PE1() MODIFIES SQL DATA BEGIN DECLARE a, b, c INTEGER; "
       "SELECT X, Y INTO a, b, c FROM EA; END",
       "PE1", {-12758}},
      {"CREATE PROCEDURE PE2() MODIFIES SQL DATA BEGIN DECLARE a INTEGER; DECLARE k CURSOR FOR SELECT X FROM EA; "
       "OPEN k; FETCH PRIOR FROM k INTO a; CLOSE k; END",
       "PE2", {-12761}},
      {"CREATE PROCEDURE PE3() MODIFIES SQL DATA BEGIN DECLARE k CURSOR FOR SELECT X FROM EA FOR UPDATE; "
       "OPEN k; DELETE FROM EB WHERE CURRENT OF k; CLOSE k; END",
       "PE3", {-12766}},
      // The same statements where they fit.
      {"CREATE PROCEDURE PE4() MODIFIES SQL DATA BEGIN DECLARE a, b INTEGER; DECLARE k CURSOR FOR SELECT X FROM EA "
       "FOR UPDATE; SELECT X, Y INTO a, b FROM EA; OPEN k; FETCH k INTO a; DELETE FROM EA WHERE CURRENT OF k; "
       "CLOSE k; END",
       "PE4", {}},
  };
  for (const Case& c : cases) {
    const Registered outcome = create(c.sql);
    EXPECT_EQ(outcome.codes, c.codes) << c.sql;
    if (c.codes.empty()) {
      EXPECT_EQ(outcome.status, 0) << c.sql;
      EXPECT_NE(registered_id(c.name, ex::routine_kind::procedure), 0) << c.sql;
    } else {
      EXPECT_NE(outcome.status, 0) << c.sql;
      EXPECT_EQ(registered_id(c.name, ex::routine_kind::procedure), 0) << c.sql;
    }
  }
}


// Message texts carry the name they are about; the tests look for it in the text.
bool names(const std::string& text, std::string_view name) { return text.find(name) != std::string::npos; }
std::string trimmed(const Value& v) {
  const std::string* s = std::get_if<std::string>(&v);
  if (s == nullptr) return "<not text>";
  return s->substr(0, s->find_last_not_of(' ') + 1);
}

// A module's routines take the ids after the module's, their ordinals and their own spans of
// the module's text; a routine of another schema than the module's leaves nothing behind.
TEST_F(RoutineRegistrationOnCatalog, ModuleRoutinesTakeTheIdsAfterTheModuleAndTheirOwnTexts) {
  const std::string text = "CREATE MODULE MM  PROCEDURE MP1() BEGIN END;   PROCEDURE MP2() BEGIN END; END MODULE";
  const Registered made = create(text);
  ASSERT_EQ(made.status, 0) << ::testing::PrintToString(made.codes);
  const std::int32_t first = registered_id("MP1", ex::routine_kind::procedure);
  const std::int32_t second = registered_id("MP2", ex::routine_kind::procedure);
  ASSERT_NE(first, 0);
  EXPECT_EQ(second, first + 1);
  EXPECT_TRUE(row("MODULES", {{"MODULE_SYSID", first - 1}}, {{"MODULE_LENGTH", 0}}).has_value())
      << "the module took the id before its routines'";
  for (const auto& [id, name] : {std::pair{first, "PROCEDURE MP1() BEGIN END"}, std::pair{second, "PROCEDURE MP2() BEGIN END"}}) {
    const auto span = row("ROUTINES", {{"ROUTINE_SYSID", id}}, {{"MODULE_SYSID", 0}, {"ROUTINE_OFFSET", 0}, {"ROUTINE_LENGTH", 0}});
    ASSERT_TRUE(span.has_value()) << name;
    EXPECT_EQ((*span)[0], Value{first - 1}) << name;
    const auto offset = static_cast<std::size_t>(std::get<std::int32_t>((*span)[1]));
    const auto length = static_cast<std::size_t>(std::get<std::int32_t>((*span)[2]));
    ASSERT_LE(offset + length, text.size()) << name;
    EXPECT_EQ(text.substr(offset, std::string_view(name).size()), name) << "no leading blanks";
  }

  const Registered other = create("CREATE MODULE MO PROCEDURE OTHER.MQ() BEGIN END; END MODULE");
  EXPECT_NE(other.status, 0);
  EXPECT_EQ(other.codes, (std::vector<std::int32_t>{-12845}));
  EXPECT_EQ(registered_id("MQ", ex::routine_kind::procedure), 0);
}

// A function's result is one column numbered 0 and named with blanks; the creator holds
// EXECUTE on what he made; a long name is cut in the specific name, which ends in the id.
TEST_F(RoutineRegistrationOnCatalog, FunctionsKeepOneResultColumnAndTheirCreatorsExecuteRight) {
  const Registered made = create("CREATE FUNCTION ORDER_TOTAL_FOR_CUSTOMER_ACCOUNT(X INTEGER) RETURNS INTEGER RETURN X");
  ASSERT_EQ(made.status, 0) << ::testing::PrintToString(made.codes);
  const std::int32_t id = registered_id("ORDER_TOTAL_FOR_CUSTOMER_ACCOUNT", ex::routine_kind::function);
  ASSERT_NE(id, 0);
  const auto result = row("PARAMETERS", {{"ROUTINE_SYSID", id}, {"ORDINAL_POSITION", 0}, {"IS_RESULT", "YES"}},
                          {{"PARAMETER_NAME", ""}});
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(trimmed((*result)[0]), "");
  EXPECT_FALSE(row("PARAMETERS", {{"ROUTINE_SYSID", id}, {"ORDINAL_POSITION", 1}, {"IS_RESULT", "YES"}},
                   {{"PARAMETER_NAME", ""}})
                   .has_value())
      << "one result column only";
  const auto specific = row("SPECIFIC_NAMES", {{"ROUTINE_SYSID", id}}, {{"SPECIFIC_NAME", ""}});
  ASSERT_TRUE(specific.has_value());
  EXPECT_EQ(trimmed((*specific)[0]), "SQL_FUNCTION_SPECIFIC_ORDER_TOTAL_FOR_CUST_" + std::to_string(id));
  // The right to execute a function is kept as a usage of kind FUNCTION.
  EXPECT_TRUE(row("USAGE_PRIVILEGES",
                  {{"OBJECT_SYSID", id}, {"OBJECT_PRIVILEGE", "FUNCTION"}, {"GRANTEE", std::string(owner)},
                   {"GRANTOR", "_SYSTEM"}},
                  {{"IS_GRANTABLE", ""}})
                  .has_value());
}

// The parse finds a parameter declared twice before the store could.
TEST_F(RoutineRegistrationOnCatalog, ADuplicateParameterNamesTheSecondAndStoresNothing) {
  const Registered refused = create("CREATE PROCEDURE PD(IN A INTEGER, IN B INTEGER, OUT A INTEGER) BEGIN END");
  EXPECT_NE(refused.status, 0);
  ASSERT_EQ(refused.codes, (std::vector<std::int32_t>{-12738}));
  EXPECT_TRUE(names(refused.texts[0], "A")) << refused.texts[0];
  EXPECT_EQ(registered_id("PD", ex::routine_kind::procedure), 0);
}

// A table use is recorded against the table, a column use under the column's name.
TEST_F(RoutineRegistrationOnCatalog, UsesOfTablesAndColumnsAreRecorded) {
  const Compiled table = compile("CREATE TABLE U (X INTEGER, Y INTEGER)", compiler::mode_normal);
  ASSERT_EQ(table.code, compiler::result_done) << table.conditions;
  const Registered made =
      create("CREATE PROCEDURE PU() MODIFIES SQL DATA BEGIN DECLARE V INTEGER; "
             "SELECT Y INTO V FROM U; DELETE FROM U; END");
  ASSERT_EQ(made.status, 0) << ::testing::PrintToString(made.codes);
  const std::int32_t id = registered_id("PU", ex::routine_kind::procedure);
  const std::int32_t table_id = registered_id("U", 6);  // a base table
  ASSERT_NE(id, 0);
  ASSERT_NE(table_id, 0);
  EXPECT_TRUE(row("OBJECT_OBJECT_USE",
                  {{"OBJECT_SYSID", table_id}, {"OBJECT_TYPE", "BASE TABLE"}, {"USED_BY_SYSID", id},
                   {"USED_BY_TYPE", "PROCEDURE"}},
                  {{"USED_BY_SYSID", 0}})
                  .has_value());
  EXPECT_TRUE(row("OBJECT_COLUMN_USE",
                  {{"TABLE_SYSID", table_id}, {"COLUMN_NAME", "Y"}, {"USED_BY_SYSID", id},
                   {"USED_BY_TYPE", "PROCEDURE"}, {"PRIVILEGE_TYPE", "SELECT"}},
                  {{"USED_BY_SYSID", 0}})
                  .has_value());
}

// What the user may not touch, or what is not where the trigger is: each refusal names its
// object and leaves nothing behind.
TEST_F(RoutineRegistrationOnCatalog, ObjectsOfAnotherUserAreRefused) {
  ASSERT_NO_FATAL_FAILURE(eves_table());
  const Compiled synonym = compile("CREATE SYNONYM SE FOR EVE.ET", compiler::mode_normal);
  ASSERT_EQ(synonym.code, compiler::result_done) << synonym.conditions;
  struct Case {
    std::string_view sql, left_out;
    std::int32_t kind, code;
    std::string_view named;
    bool whole = false;  // the text is the name alone
  };
  for (const Case& c :
       // An embedded statement is refused by the SQL compiler, which names the table alone;
       // its parameter reaches the routine's diagnostics as the bare value.
       {Case{"CREATE PROCEDURE PE() MODIFIES SQL DATA DELETE FROM EVE.ET", "PE", ex::routine_kind::procedure, -12200,
             "ET", true},
        Case{"CREATE PROCEDURE PS() READS SQL DATA BEGIN DECLARE V INTEGER; SELECT X INTO V FROM EVE.ET; END", "PS",
             ex::routine_kind::procedure, -12200, "ET", true},
        Case{"CREATE TRIGGER TU AFTER UPDATE ON ADAM.NOSUCH BEGIN ATOMIC END", "TU", ex::routine_kind::trigger, -12200,
             "ADAM.NOSUCH"},
        Case{"CREATE TRIGGER EVE.TE AFTER UPDATE ON EVE.ET BEGIN ATOMIC END", "TE", ex::routine_kind::trigger, -12844,
             "EVE"},
        Case{"CREATE TRIGGER TY AFTER UPDATE ON SE BEGIN ATOMIC END", "TY", ex::routine_kind::trigger, -12810, ""}}) {
    const Registered refused = create(c.sql);
    EXPECT_NE(refused.status, 0) << c.sql;
    ASSERT_EQ(refused.codes, (std::vector<std::int32_t>{c.code})) << c.sql << " " << ::testing::PrintToString(refused.texts);
    EXPECT_TRUE(c.whole ? refused.texts[0] == c.named : names(refused.texts[0], c.named))
        << c.sql << ": " << refused.texts[0];
    EXPECT_EQ(registered_id(c.left_out, c.kind), 0) << c.sql;
  }
}

// With a dictionary handle the uses of the first routine alone are recorded, for the handle,
// inside the caller's dictionary work; nothing of the module is created.
TEST_F(RoutineRegistrationOnCatalog, AHandleRecordsTheFirstRoutinesUsesInTheCallersWork) {
  for (const std::string_view table : {"CREATE TABLE HU (X INTEGER)", "CREATE TABLE HV (X INTEGER)"}) {
    const Compiled made = compile(table, compiler::mode_normal);
    ASSERT_EQ(made.code, compiler::result_done) << made.conditions;
  }
  constexpr std::int32_t handle = 9901;
  const std::string_view sql =
      "CREATE MODULE MH PROCEDURE H1() MODIFIES SQL DATA DELETE FROM HU; "
      "PROCEDURE H2() MODIFIES SQL DATA DELETE FROM HV; END MODULE";
  begin();
  next_statement();
  ct::clear_reported(usr_);
  std::vector<std::uint8_t> text;
  for (const char ch : sql) text.insert(text.end(), {0, 0, static_cast<std::uint8_t>(ch)});
  std::array<std::int32_t, psm::request::words> request{};
  request[psm::request::kind] = psm::request::kind_generate;
  request[psm::request::session] = usr_;
  request[psm::request::dictionary_handle] = handle;
  std::array<std::int32_t, psm::result::words> result{};
  std::int32_t position = 0;
  const std::int32_t length = text_length(sql);
  const std::int32_t no_name = 0;
  ::spdis5(result.data(), text.data(), &position, &length, nullptr, request.data(), nullptr, &no_name);
  EXPECT_EQ(result[psm::result::status], 0);
  EXPECT_TRUE(ct::reported(usr_).empty());
  end();  // the caller's work was neither ended nor replaced
  const auto use = [&](std::string_view name) {
    return row("OBJECT_OBJECT_USE",
               {{"OBJECT_SYSID", registered_id(name, 6)}, {"OBJECT_TYPE", "BASE TABLE"}, {"USED_BY_SYSID", handle},
                {"USED_BY_TYPE", "STATEMENT"}},
               {{"USED_BY_SYSID", 0}})
        .has_value();
  };
  EXPECT_TRUE(use("HU"));
  EXPECT_FALSE(use("HV")) << "only the first routine's uses";
  EXPECT_EQ(registered_id("H1", ex::routine_kind::procedure), 0);
  EXPECT_EQ(registered_id("H2", ex::routine_kind::procedure), 0);
}

}  // namespace
}  // namespace tavik::testing::ddl_end_to_end_test
