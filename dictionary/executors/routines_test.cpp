/*
 * Runs the catalog executors for modules, routines, triggers, object uses, sequences and
 * definition text, then reads the catalog rows back and compares them with what the call should
 * have left. A test calls a small wrapper, which starts a new statement, makes a fresh status
 * record and hands back the executor's result, often with the new id; seen() and object() then
 * look the rows up by key. The session's SQL path and the work-area words grantable_uses and
 * registered_routine are shared state, so tests set them before a call whose effect on them
 * matters. end_work(false) keeps the work done so far and end_work(true) undoes it, with work_as()
 * choosing the user who goes on.
 */
#include "dictionary/executors/routines.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/create_view.h"
#include "dictionary/executors/definition_test_support.h"
#include "dictionary/primitives/domains.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/routines.h"
#include "services/sessions/sessions.h"

namespace tavik::testing::routines_test {
namespace {

namespace ex = dictionary::executors;
namespace pr = dictionary::primitives;
namespace wa = dictionary::ddwork::work_area;
namespace sp = dictionary::compreaders::sql_path;
using executor_texts::bytes_of;
using executor_texts::length_of;
using executor_texts::national;

// Fixture that adds to DefinitionTest the path set-up, one wrapper per executor and short readers
// for the rows the tests check most. The wrappers work in ADAM's schema unless a schema is passed,
// and the lookups by name are fixed to ADAM.
class RoutineRegistration : public DefinitionTest {
 protected:
  // Extends the base fixture's list instead of replacing it: the tests here still need the base
  // structures, and also the four named below, which hold modules, specific names, syntax trees
  // and synonyms.
  std::vector<std::int32_t> structures() const override {
    std::vector<std::int32_t> ids = DefinitionTest::structures();
    for (const std::string_view name : {"MODULES", "SPECIFIC_NAMES", "AST_SOURCES", "SYNONYMS"})
      ids.push_back(sysid_of(name));
    return ids;
  }
  // A fatal assertion in the base SetUp returns from that function alone, so the check keeps this
  // one from going on with a half-built fixture. The path is then set to ADAM, the default schema,
  // alone; under it no PATH row is expected until a test sets another path.
  void SetUp() override {
    DefinitionTest::SetUp();
    if (HasFatalFailure()) return;
    set_path({"ADAM"});
  }

  // The session's SQL path as SET PATH stores it: each schema present, then an absent entry
  // when there are fewer than three, blanks after it.
  void set_path(const std::vector<std::string>& schemas) {
    // The buffer holds three entries of 129 bytes, 387 in all: one indicator byte and 128 bytes of
    // blank-padded name. Callers pass at most three schemas with names of at most 128 bytes, as
    // nothing here checks either limit.
    std::array<std::uint8_t, sp::bytes> path{};
    path.fill(' ');
    std::size_t at = 0;
    for (const std::string& schema : schemas) {
      path[at] = sp::present;
      std::copy(schema.begin(), schema.end(), path.begin() + static_cast<std::ptrdiff_t>(at) + 1);
      at += sp::entry_bytes;
    }
    // With {"EVE", "ADAM"} the entries start at 0 and 129 and the end indicator goes to 258. Three
    // schemas bring the position to 387, the size of the buffer, so no indicator is written and
    // the path simply fills it.
    if (at < path.size()) path[at] = sp::end;
    auto s = status();
    dssph2(s.data(), path.data());
    // A failure here leaves only this helper, so a test that calls it wraps the call in
    // ASSERT_NO_FATAL_FAILURE to stop as well.
    ASSERT_EQ(s[0], 0);
  }

  // A routine description: its stretch of the text, its position in its module, no
  // parameters, CONTAINS SQL.
  static std::array<std::int32_t, pr::routine_description::words> routine_record(std::int32_t offset,
                                                                                 std::int32_t length,
                                                                                 std::int32_t position = 0) {
    namespace rd = pr::routine_description;
    // Value-initialised, so the words not set below are 0, which is what describes a routine
    // without parameters.
    std::array<std::int32_t, rd::words> record{};
    // The stretch is stored through the executor's word indices and again through those of the
    // primitives' description, so both sets of names lead to the same offset and length. Both
    // count characters of the text, not bytes of its stored form.
    record[ex::routine_record::text_offset] = offset;
    record[ex::routine_record::text_length] = length;
    record[ex::routine_record::module_position] = position;
    record[rd::data_access] = 2;
    record[rd::text_offset] = offset;
    record[rd::text_length] = length;
    return record;
  }

  // Creates a module in the default schema, which a null schema of length 0 selects. `ids` counts
  // the module itself as well as its routines, so a module of two routines passes 3. The text goes
  // over in stored form, three bytes a character, while its length stays in characters.
  std::pair<std::int32_t, std::int32_t> create_module(std::string_view name, std::string_view text,
                                                      std::int32_t ids) {
    next_statement();
    auto s = status();
    const std::string stored = national(text);
    std::int32_t id = 0;
    ddcmo3_c(s.data(), nullptr, 0, bytes_of(name), length_of(name), &id, bytes_of(stored), length_of(text),
             ids);
    return {s[0], id};
  }
  // A routine of the module (0: at schema level) whose text is the stretch of `text`.
  std::pair<std::int32_t, std::int32_t> create_routine(std::int32_t module, std::string_view name,
                                                       std::string_view text, std::int32_t offset,
                                                       std::int32_t length, std::int32_t kind,
                                                       std::int32_t position = 0,
                                                       std::string_view schema = "") {
    // The whole text is passed even for a routine of a module, and the record's offset and length
    // pick out its part. An empty schema has length 0 and so means the default schema. For a
    // module's routine the position decides the id; at schema level it stays 0.
    next_statement();
    auto s = status();
    const std::string stored = national(text);
    const auto record = routine_record(offset, length, position);
    std::int32_t id = 0;
    ddcrr3_c(s.data(), module, bytes_of(schema), length_of(schema), bytes_of(name), length_of(name), &id,
             bytes_of(stored), record.data(), kind);
    return {s[0], id};
  }
  // Records that one object uses another and returns just the result. The user is named as a whole
  // object, with a null column of length 0, so a use made through a column needs a direct call of
  // ddior3.
  std::int32_t reference(std::int32_t user, std::int32_t user_kind, std::int32_t used, std::int32_t used_kind,
                         std::string_view used_column = "", std::int32_t privilege = 0) {
    next_statement();
    auto s = status();
    const std::int32_t none = 0;
    const std::int32_t column_length = length_of(used_column);
    ddior3(s.data(), &user, &user_kind, nullptr, &none, &used, &used_kind, bytes_of(used_column),
           &column_length, &privilege);
    return s[0];
  }
  // v82_ddcse3 gives no id back, so the sequence is looked up by name in a second statement with
  // its own status, and the result of the creation is kept apart from that of the lookup. The id
  // is 0 when the lookup finds nothing.
  std::pair<std::int32_t, std::int32_t> create_sequence(std::string_view name, std::int32_t start) {
    next_statement();
    auto s = status();
    // The first word comes back as START_VALUE and the second as MAX_VALUE, so a start of 5 is
    // read back as 5 and 1000.
    const std::array<std::int32_t, pr::records::sequence_definition::words> sequence{start, 1000, 1, 0, 0};
    const std::int32_t none = 0;
    const std::int32_t length = length_of(name);
    v82_ddcse3(s.data(), nullptr, &none, bytes_of(name), &length, sequence.data());
    std::int32_t id = 0;
    next_statement();
    auto f = status();
    ddgse1_c(f.data(), bytes_of("ADAM"), 4, bytes_of(name), length, &id);
    return {s[0], f[0] == 0 ? id : 0};
  }
  // The system databank's row, of the option `type`.
  void system_databank(std::string_view type) {
    // The trigger tests call this before creating a trigger because the databank's option decides
    // the outcome: NULL leads to the null_databank refusal, while TRANS lets the other checks be
    // reached.
    next_statement();
    write("DATABANKS", {{"DATABANK_SYSID", sysdb}, {"DATABANK_SEQNO", 0}, {"DATABANK_FILENO", 0}}, true);
    next_statement();
    databank_row({.sysid = sysdb, .name = "SYSDB", .file = "sysdb.dbf", .type = std::string(type)});
  }
  // The id of ADAM's object of a kind, 0 when there is none.
  std::int32_t object_named(std::string_view name, std::int32_t kind) {
    next_statement();
    auto s = status();
    std::int32_t id = 0;
    ddgob1_c(s.data(), &id, bytes_of("ADAM"), 4, bytes_of(name), length_of(name), kind);
    // Any nonzero result of the lookup counts as no object, which lets a test compare with 0 to
    // show that a name is still free.
    return s[0] == 0 ? id : 0;
  }
  // The length stored in the first piece of the object's PATH row, in bytes, or no value when
  // there is no such row. The blank COLUMN_NAME is part of the key and marks a row of the object
  // itself.
  std::optional<std::vector<Value>> path_row(std::int32_t object) {
    return seen("SOURCE_DEFINITION",
                {{"SOURCE_SYSID", object}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "PATH"}, {"SEQUENCE_NO", 1}},
                {{"SOURCE_LENGTH", 0}});
  }
  // Reads the same table as path_row but the ROUTINE type, where the length is in characters. No
  // value means that the object keeps no text of its own.
  std::optional<std::vector<Value>> routine_text(std::int32_t object) {
    return seen(
        "SOURCE_DEFINITION",
        {{"SOURCE_SYSID", object}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "ROUTINE"}, {"SEQUENCE_NO", 1}},
        {{"SOURCE_LENGTH", 0}});
  }
  std::optional<std::vector<Value>> specific(std::int32_t routine) {
    return seen("SPECIFIC_NAMES", {{"ROUTINE_SYSID", routine}},
                {{"SPECIFIC_SCHEMA", ""}, {"SPECIFIC_NAME", ""}});
  }
};

constexpr std::int32_t procedure = ex::routine_kind::procedure;
constexpr std::int32_t function = ex::routine_kind::function;

// A module of two routines takes a run of ids: the routines' ids follow the module's by
// their positions; each routine gets its ROUTINES, OBJECTS and SPECIFIC_NAMES rows, the
// module its MODULES row and its whole text.
TEST_F(RoutineRegistration, AModuleAndItsRoutines) {
  // The text has 59 characters. P takes the 24 from offset 0 up to its semicolon, one blank
  // follows at offset 24, and F takes the 34 from offset 25 to the end; the cases below use these
  // numbers.
  const std::string text = "PROCEDURE P() BEGIN END; FUNCTION F() RETURNS INT RETURN 1;";
  // Three ids: one for the module and one for each of the two routines.
  const auto [r, module] = create_module("M", text, 3);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(object(module), (std::vector<Value>{"MODULE", "ADAM", "M"}));
  EXPECT_EQ(seen("MODULES", {{"MODULE_SYSID", module}}, {{"DEF_SCHEMA_SYSID", 0}, {"MODULE_LENGTH", 0}}),
            (std::vector<Value>{5001, length_of(text)}));
  EXPECT_EQ(routine_text(module), (std::vector<Value>{length_of(text)}));
  // Asking for an id uses up module + 3. That does not disturb the routines created below, since
  // they take module + 1 and module + 2 from the run already set aside.
  EXPECT_EQ(next_id(), module + 3) << "the module's run of ids";
  EXPECT_FALSE(path_row(module).has_value()) << "compiled under the default path";

  struct Case {
    std::string_view name;
    std::int32_t offset, length, kind, position;
    std::string_view object_type, prefix;
  };
  for (const Case& c : {Case{"P", 0, 24, procedure, 1, "PROCEDURE", "SQL_PROCEDURE_SPECIFIC_P_"},
                        Case{"F", 25, 34, function, 2, "FUNCTION", "SQL_FUNCTION_SPECIFIC_F_"}}) {
    SCOPED_TRACE(c.name);
    // Cleared for each case so that the 1 expected after the call must come from registering this
    // routine and not from the one before.
    area_word(wa::grantable_uses) = 0;
    const auto [result, id] = create_routine(module, c.name, text, c.offset, c.length, c.kind, c.position);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(id, module + c.position);
    EXPECT_EQ(area_word(wa::grantable_uses), 1);
    EXPECT_EQ(area_word(wa::registered_routine), id);
    EXPECT_EQ(object(id), (std::vector<Value>{std::string(c.object_type), "ADAM", std::string(c.name)}));
    EXPECT_EQ(seen("ROUTINES", {{"ROUTINE_SYSID", id}}, {{"MODULE_SYSID", 0}}), (std::vector<Value>{module}));
    // The prefix ends with the routine's short name and an underscore, and the id follows in
    // decimal: were the module 100, P would be 101 and its specific name
    // SQL_PROCEDURE_SPECIFIC_P_101.
    EXPECT_EQ(specific(id), (std::vector<Value>{"ADAM", std::string(c.prefix) + std::to_string(id)}));
    EXPECT_FALSE(routine_text(id).has_value()) << "a module's routine keeps its text in the module's";
  }
  end_work(false);
}

// The specific name takes the first 20 characters of the routine's name and its id in
// decimal; a schema-level routine takes an id of its own and keeps its own text.
TEST_F(RoutineRegistration, TheSpecificNameOfASchemaLevelFunction) {
  area_word(wa::grantable_uses) = 0;
  // The id sequence hands out 4711 next.
  for (std::int32_t id = next_id(); id < 4710; id = next_id()) {
  }
  // The name has 32 characters, and the cut at 20 falls inside CUSTOMER, leaving
  // ORDER_TOTAL_FOR_CUST before the underscore and the id. The object keeps the full name; only
  // the specific name is shortened.
  const std::string_view name = "ORDER_TOTAL_FOR_CUSTOMER_ACCOUNT";
  const std::string text = "FUNCTION ORDER_TOTAL_FOR_CUSTOMER_ACCOUNT() RETURNS INT RETURN 1";
  const auto [r, id] = create_routine(0, name, text, 0, length_of(text), function);
  ASSERT_EQ(r, 0);
  // Holds only if the sequence had not yet passed 4710 when the loop above began, so this stops
  // the test before the fixed number is used in the expected name.
  ASSERT_EQ(id, 4711);
  EXPECT_EQ(specific(id), (std::vector<Value>{"ADAM", "SQL_FUNCTION_SPECIFIC_ORDER_TOTAL_FOR_CUST_4711"}));
  EXPECT_EQ(object(id), (std::vector<Value>{"FUNCTION", "ADAM", std::string(name)}));
  EXPECT_EQ(routine_text(id), (std::vector<Value>{length_of(text)}));
  EXPECT_EQ(area_word(wa::grantable_uses), 1);
  EXPECT_EQ(area_word(wa::registered_routine), 4711);
  end_work(false);
}

// The path record: none under the default path, the session's path and the byte 255 once
// SET PATH changed it.
TEST_F(RoutineRegistration, APathOtherThanTheDefaultOneIsKept) {
  // The same text is registered twice, as P1 and P2, with nothing changed but the name and the
  // path between them, so the PATH row of the second comes from the path.
  const std::string text = "PROCEDURE P() BEGIN END";
  const auto [r1, plain] = create_routine(0, "P1", text, 0, length_of(text), procedure);
  ASSERT_EQ(r1, 0);
  EXPECT_FALSE(path_row(plain).has_value());
  ASSERT_NO_FATAL_FAILURE(set_path({"EVE", "ADAM"}));
  const auto [r2, pathed] = create_routine(0, "P2", text, 0, length_of(text), procedure);
  ASSERT_EQ(r2, 0);
  // 388 bytes: three entries of 129 and the end mark.
  EXPECT_EQ(path_row(pathed), (std::vector<Value>{ex::path_record::bytes}));
  // The row holds the path's bytes as they are, blanks and the absent entry's 255 too, and
  // the byte 255 after them.
  std::string expected(sp::bytes, ' ');
  // 129 is the start of the second entry, one indicator and 128 bytes of name after the first. The
  // indicator of a schema that is present is a zero byte.
  for (const auto& [at, schema] : {std::pair<std::size_t, std::string_view>{0, "EVE"}, {129, "ADAM"}}) {
    expected[at] = '\0';
    expected.replace(at + 1, schema.size(), schema);
  }
  // This 255 at offset 258 belongs to the path and says that no third schema follows. The one
  // appended next, at offset 387, closes the record and would be there even for a path of three
  // schemas.
  expected[2 * sp::entry_bytes] = '\xff';
  expected += '\xff';
  const auto stored =
      seen("SOURCE_DEFINITION",
           {{"SOURCE_SYSID", pathed}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "PATH"}, {"SEQUENCE_NO", 1}},
           {{"SOURCE_DEFINITION", ""}});
  ASSERT_TRUE(stored.has_value());
  // Just the first 388 bytes are compared, so whatever the value read back holds beyond the record
  // plays no part.
  EXPECT_EQ(std::get<std::string>(stored->front()).substr(0, ex::path_record::bytes), expected);
  // The session still has the changed path, so a module must get the same record as a schema-level
  // routine.
  const auto [r3, module] = create_module("M", text, 2);
  ASSERT_EQ(r3, 0);
  EXPECT_EQ(path_row(module), (std::vector<Value>{ex::path_record::bytes}));
  end_work(false);
}

// Three units of work: the first keeps module M with its procedure P, the second creates module N,
// meets three refusals and is undone, and the third finds N gone and M and P untouched. The
// refusals therefore must not have harmed rows kept earlier.
TEST_F(RoutineRegistration, RoutineRefusalsAndTheirRollback) {
  const std::string text = "PROCEDURE P() BEGIN END";
  const auto [r, module] = create_module("M", text, 2);
  ASSERT_EQ(r, 0);
  ASSERT_EQ(create_routine(module, "P", text, 0, length_of(text), procedure, 1).first, 0);
  end_work(false);

  work_as("ADAM");
  // Taken before N so that it can be compared with M's run: M used module and module + 1, so the
  // next free id is at least module + 2.
  const std::int32_t first_free = next_id();
  const auto [again, other] = create_module("N", text, 2);
  ASSERT_EQ(again, 0);
  EXPECT_EQ(create_module("M", text, 2).first, ex::create_module::exists);
  // N is a different module, yet P is refused, because ADAM already has a procedure P through
  // module M. Being in another module does not make the name free.
  EXPECT_EQ(create_routine(other, "P", text, 0, length_of(text), procedure, 1).first,
            ex::create_routine::exists);
  // A schema-level routine in a schema ADAM does not own.
  EXPECT_EQ(create_routine(0, "Q", text, 0, length_of(text), procedure, 0, "EVE").first,
            ex::create_routine::name_taken);
  end_work(true);

  work_as("ADAM");
  EXPECT_FALSE(object(other).has_value());
  EXPECT_FALSE(seen("MODULES", {{"MODULE_SYSID", other}}, {{"MODULE_LENGTH", 0}}).has_value());
  EXPECT_FALSE(routine_text(other).has_value());
  // other + 1 is the id that P would have taken at position 1 of module N, so no ROUTINES row may
  // stand under it.
  EXPECT_FALSE(seen("ROUTINES", {{"ROUTINE_SYSID", other + 1}}, {{"MODULE_SYSID", 0}}).has_value());
  EXPECT_EQ(object(module), (std::vector<Value>{"MODULE", "ADAM", "M"}));
  EXPECT_EQ(object(module + 1), (std::vector<Value>{"PROCEDURE", "ADAM", "P"}));
  EXPECT_GE(first_free, module + 2);
  end_work(true);
}

// A trigger on a base table: the TRIGGERS row with the aliases, the OBJECTS row, its text.
TEST_F(RoutineRegistration, ATriggerOnABaseTable) {
  // The table is kept in its own unit of work first, and the trigger is created in the next one.
  const std::int32_t t = create_table("T", {{"K"}, {"A"}}, 1);
  end_work(false);
  work_as("ADAM");
  system_databank("TRANS");
  const auto [r, id] = create_trigger("TR", "T", 3);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(object(id), (std::vector<Value>{"TRIGGER", "ADAM", "TR"}));
  EXPECT_EQ(seen("TRIGGERS", {{"TRIGGER_SYSID", id}},
                 {{"EVENT_TABLE_SYSID", 0},
                  {"EVENT_MANIPULATION", ""},
                  {"COND_REF_OLD_TABLE", ""},
                  {"COND_REF_NEW_TABLE", ""}}),
            (std::vector<Value>{t, "INSERT", "O", "N"}));
  // The text length comes from the description passed to ddcrt3_c and is counted in characters,
  // here 9.
  EXPECT_EQ(routine_text(id), (std::vector<Value>{9}));
  EXPECT_FALSE(path_row(id).has_value());
  // The word is shared by routines and triggers: a trigger's id is put in it just as a procedure's
  // or function's is.
  EXPECT_EQ(area_word(wa::registered_routine), id);
  EXPECT_EQ(area_word(wa::grantable_uses), 1);
  end_work(false);
}

// An INSTEAD OF INSERT trigger on a read-only view makes the view take inserts: its creator
// receives INSERT on it.
TEST_F(RoutineRegistration, AnInsteadOfTriggerOnAView) {
  const std::int32_t t = create_table("T", {{"K"}, {"A"}}, 1);
  std::int32_t view = 0;
  {
    // The view is put together over several statements. ddcvb3 must come first, as it yields the
    // id that the calls for the column, the underlying table and the text all take; an assertion
    // after each step stops the test at the first one that fails.
    next_statement();
    auto s = status();
    const std::array<std::int32_t, ex::view_flags::words> flags{0, 0, 1};
    const std::int32_t none = 0, one = 1, first = 1;
    ddcvb3(s.data(), &view, nullptr, &none, bytes_of("V"), &one, flags.data());
    ASSERT_EQ(s[0], 0);
    next_statement();
    const std::array<std::int32_t, ex::view_column::words> column{
        1, dictionary::typecodes::integer, -1, -1, 1, 0, 0};
    v82_ddcvc3(s.data(), &view, bytes_of("K"), &one, column.data());
    ASSERT_EQ(s[0], 0);
    next_statement();
    ddvwc3(s.data(), &view, &first, &t, &first);
    ASSERT_EQ(s[0], 0);
    next_statement();
    const std::string text = national("SELECT K FROM T");
    // SELECT K FROM T has 15 characters, although its stored form takes 45 bytes.
    const std::int32_t characters = 15;
    ddcve3(s.data(), &view, bytes_of(text), &characters);
    ASSERT_EQ(s[0], 0);
  }
  // Reads the catalog anew at each call, so the same question can be put before and after the
  // trigger is created.
  const auto insert_grant = [&] {
    return seen(
        "TABLE_PRIVILEGES",
        {{"TABLE_SYSID", view}, {"PRIVILEGE_TYPE", "INSERT"}, {"GRANTEE", "ADAM"}, {"GRANTOR", "_SYSTEM"}},
        {{"IS_GRANTABLE", ""}});
  };
  // Without this check the grant found later could have come from creating the view and would say
  // nothing about the trigger.
  EXPECT_FALSE(insert_grant().has_value());
  // Timing 2 is INSTEAD OF, as the CONDITION_TIMING read back below shows.
  const auto [r, id] = create_trigger("TV", "V", 2);
  ASSERT_EQ(r, 0);
  EXPECT_EQ(seen("TRIGGERS", {{"TRIGGER_SYSID", id}}, {{"EVENT_TABLE_SYSID", 0}, {"CONDITION_TIMING", ""}}),
            (std::vector<Value>{view, "INSTEAD OF"}));
  EXPECT_TRUE(insert_grant().has_value());
  end_work(false);
}

// Refusals of CREATE TRIGGER, each before any row is written: no id is taken and no object
// of the trigger's name exists.
TEST_F(RoutineRegistration, TriggerRefusalsWriteNothing) {
  create_table("T", {{"K"}, {"A"}}, 1);
  // B is what sets L apart from T: its large-object type is the ground for the last refusal in the
  // table of cases.
  create_table("L", {{"K"}, {"B", dictionary::typecodes::binary_large_object, 1000}}, 1);
  end_work(false);
  work_as("ADAM");
  // Starting the view is enough here, since its triggers are to be refused by kind and timing. The
  // lambda returns a value, and gtest's ASSERT macros work only in functions returning void, so it
  // uses EXPECT and the assertion on the id after it stops the test.
  const std::int32_t view = [&] {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, ex::view_flags::words> flags{0, 0, 1};
    const std::int32_t none = 0, length = 1;
    std::int32_t id = 0;
    ddcvb3(s.data(), &id, nullptr, &none, bytes_of("V"), &length, flags.data());
    EXPECT_EQ(s[0], 0);
    return id;
  }();
  ASSERT_GT(view, 0);
  next_statement();
  {
    auto s = status();
    const std::int32_t none = 0, one = 1;
    v82_ddcsy3(s.data(), nullptr, &none, bytes_of("S"), &one, nullptr, &none, bytes_of("T"), &one);
    ASSERT_EQ(s[0], 0);
  }
  struct Case {
    std::string_view what, table;
    std::string_view databank;
    std::int32_t timing, result;
  };
  // Each case is meant to fail for one reason. T appears with a NULL databank and with INSTEAD OF,
  // so the table alone is not what is refused; the other cases keep the TRANS option and change
  // the table or the timing.
  for (const Case& c :
       {Case{"a NULL-option databank", "T", "NULL", 1, ex::create_trigger::null_databank},
        Case{"through a synonym", "S", "TRANS", 1, ex::create_trigger::through_synonym},
        Case{"no such table", "X", "TRANS", 1, ex::create_trigger::no_table},
        Case{"BEFORE on a view", "V", "TRANS", 1, ex::create_trigger::view_not_instead_of},
        Case{"INSTEAD OF on a table", "T", "TRANS", 2, ex::create_trigger::instead_of_on_table},
        Case{"a large-object column", "L", "TRANS", 3, ex::create_trigger::large_object_column}}) {
    SCOPED_TRACE(c.what);
    system_databank(c.databank);
    // next_id() uses up an id itself, so the following one is before + 1 exactly when the refused
    // call in between took none. If before is 50, a second answer of 52 would show that the call
    // had taken 51.
    const std::int32_t before = next_id();
    EXPECT_EQ(create_trigger("TR", c.table, c.timing).first, c.result);
    EXPECT_EQ(next_id(), before + 1);
    EXPECT_EQ(object_named("TR", 13), 0);
  }
  end_work(true);
}

// The definer's privilege on a used object: EXECUTE without grant option makes what is
// defined not grantable, none refuses the use; a collation counts as held with grant option.
TEST_F(RoutineRegistration, TheDefinersPrivilegeOnAUsedObject) {
  // Ends the work open for ADAM so that the functions can be created by EVE. ADAM then does not
  // own them, and what he may do depends on the privilege rows added below.
  end_work(false);
  work_as("EVE");
  const std::string text = "FUNCTION F() RETURNS INT RETURN 1";
  std::vector<std::int32_t> functions;
  for (const std::string_view name : {"F1", "F2", "F3"}) {
    const auto [r, id] = create_routine(0, name, text, 0, length_of(text), function);
    ASSERT_EQ(r, 0);
    functions.push_back(id);
  }
  end_work(false);
  work_as("ADAM");
  // The three functions differ only in what ADAM holds: F1 gets a usage row without grant option,
  // F2 one with it, and F3 none.
  usage_row(functions[0], "FUNCTION", "ADAM");
  put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", functions[1]},
                           {"OBJECT_PRIVILEGE", "FUNCTION"},
                           {"GRANTEE", "ADAM"},
                           {"GRANTOR", "EVE"},
                           {"IS_GRANTABLE", "YES"}});
  constexpr std::int32_t view = 7, collation = 18;
  // The test creates no object with this id; it merely has to turn up as the user in the
  // dependency rows.
  constexpr std::int32_t definer = 9001;
  struct Case {
    std::string_view what;
    std::int32_t used, used_kind, result, grantable_after;
  };
  for (const Case& c : {Case{"EXECUTE without grant option", functions[0], function, 0, 0},
                        Case{"EXECUTE with grant option", functions[1], function, 0, 1},
                        Case{"no EXECUTE", functions[2], function, ex::object_reference::not_held, 1},
                        Case{"a collation", 136, collation, 0, 1}}) {
    SCOPED_TRACE(c.what);
    // Set to 1 before each case because a use without grant option lowers it to 0. Left alone, the
    // 0 from the first case would carry over into the second, which expects 1. The refused case
    // also expects 1: a refusal leaves the word as it was.
    area_word(wa::grantable_uses) = 1;
    EXPECT_EQ(reference(definer, view, c.used, c.used_kind), c.result);
    EXPECT_EQ(area_word(wa::grantable_uses), c.grantable_after);
    const auto use = seen("OBJECT_OBJECT_USE",
                          {{"OBJECT_SYSID", c.used},
                           {"OBJECT_TYPE", c.used_kind == function ? "FUNCTION" : "COLLATION"},
                           {"USED_BY_SYSID", definer},
                           {"USED_BY_TYPE", "VIEW"}},
                          {{"USED_BY_SYSID", 0}});
    // The dependency row must be there when the use was accepted and absent when it was refused,
    // so a refusal may not leave part of its work behind.
    EXPECT_EQ(use.has_value(), c.result == 0);
  }
  end_work(true);
}

// A used table's privilege decides grantable_uses: all columns with grant option make it 1,
// a column privilege without grant option 0; the use is recorded per column.
TEST_F(RoutineRegistration, ATableUseFollowsTheTablePrivilege) {
  // T belongs to ADAM, and E below to EVE, so one table is used as its owner and the other through
  // a granted privilege.
  const std::int32_t t = create_table("T", {{"K"}, {"A"}}, 1);
  end_work(false);
  work_as("EVE");
  const std::int32_t e = create_table("E", {{"K"}, {"A"}}, 1);
  end_work(false);
  work_as("ADAM");
  // SELECT is given on column A alone and without grant option. That is enough to use E.A, but it
  // makes grantable_uses 0, while E.K stays without any privilege and is refused.
  put("COLUMN_PRIVILEGES", {{"TABLE_SYSID", e},
                            {"COLUMN_NAME", "A"},
                            {"PRIVILEGE_TYPE", "SELECT"},
                            {"GRANTEE", "ADAM"},
                            {"GRANTOR", "EVE"},
                            {"IS_GRANTABLE", "NO"},
                            {"IS_INSTEAD_OF", "NO"}});
  constexpr std::int32_t view = 7, base_table = 6, select = 1;
  constexpr std::int32_t definer = 9001;
  struct Case {
    std::string_view what;
    std::int32_t table;
    std::string_view column;
    std::int32_t result, grantable_after;
  };
  for (const Case& c :
       {Case{"the owner's table", t, "A", 0, 1}, Case{"a column held without grant option", e, "A", 0, 0},
        Case{"a column not held", e, "K", ex::object_reference::not_held, 1}}) {
    SCOPED_TRACE(c.what);
    // The second case leaves 0 here, and the third expects 1 after its refusal, so the word has to
    // be put back each time.
    area_word(wa::grantable_uses) = 1;
    EXPECT_EQ(reference(definer, view, c.table, base_table, c.column, select), c.result);
    EXPECT_EQ(area_word(wa::grantable_uses), c.grantable_after);
    const auto use = seen("OBJECT_COLUMN_USE",
                          {{"TABLE_SYSID", c.table},
                           {"COLUMN_NAME", std::string(c.column)},
                           {"USED_BY_SYSID", definer},
                           {"USED_BY_TYPE", "VIEW"},
                           {"PRIVILEGE_TYPE", "SELECT"}},
                          {{"USED_BY_SYSID", 0}});
    EXPECT_EQ(use.has_value(), c.result == 0);
  }
  end_work(true);
}

// A column default that takes its values from a sequence: the column's use of the sequence
// and the table's; the creator's USAGE is grantable, so grantable_uses stays.
TEST_F(RoutineRegistration, AColumnUsesASequence) {
  const std::int32_t t = create_table("T", {{"K"}, {"A"}}, 1);
  const auto [r, sequence] = create_sequence("Q", 1);
  ASSERT_EQ(r, 0);
  constexpr std::int32_t base_table = 6, sequence_kind = 14;
  area_word(wa::grantable_uses) = 1;
  next_statement();
  auto s = status();
  const std::int32_t column_length = 1, none = 0, no_privilege = 0;
  // Called directly because the use goes through column A of the table, which the reference helper
  // cannot pass. The sequence has no column to name and no table privilege applies, hence the null
  // column and the privilege 0.
  ddior3(s.data(), &t, &base_table, bytes_of("A"), &column_length, &sequence, &sequence_kind, nullptr, &none,
         &no_privilege);
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(area_word(wa::grantable_uses), 1);
  EXPECT_TRUE(
      seen(
          "COLUMN_OBJECT_USE",
          {{"OBJECT_TYPE", "SEQUENCE"}, {"OBJECT_SYSID", sequence}, {"TABLE_SYSID", t}, {"COLUMN_NAME", "A"}},
          {{"TABLE_SYSID", 0}})
          .has_value());
  // One call leaves two rows: the one above ties the sequence to column A, this one to the table
  // as a whole.
  EXPECT_TRUE(seen("OBJECT_OBJECT_USE",
                   {{"OBJECT_SYSID", sequence},
                    {"OBJECT_TYPE", "SEQUENCE"},
                    {"USED_BY_SYSID", t},
                    {"USED_BY_TYPE", "BASE TABLE"}},
                   {{"USED_BY_SYSID", 0}})
                  .has_value());
  end_work(false);
}

// A sequence: its SEQUENCES and OBJECTS rows and the creator's grantable USAGE; a second
// one of the name is refused, another's schema too.
TEST_F(RoutineRegistration, ASequenceAndItsRefusals) {
  const auto [r, id] = create_sequence("Q", 5);
  ASSERT_EQ(r, 0);
  ASSERT_GT(id, 0);
  EXPECT_EQ(object(id), (std::vector<Value>{"SEQUENCE", "ADAM", "Q"}));
  EXPECT_EQ(seen("SEQUENCES", {{"SEQUENCE_SYSID", id}}, {{"START_VALUE", 0}, {"MAX_VALUE", 0}}),
            (std::vector<Value>{5, 1000}));
  EXPECT_EQ(seen("USAGE_PRIVILEGES",
                 {{"OBJECT_SYSID", id},
                  {"OBJECT_PRIVILEGE", "SEQUENCE"},
                  {"GRANTEE", "ADAM"},
                  {"GRANTOR", "_SYSTEM"}},
                 {{"IS_GRANTABLE", ""}}),
            (std::vector<Value>{"YES"}));
  // The start value differs from the first sequence's, but the name alone decides the refusal.
  EXPECT_EQ(create_sequence("Q", 1).first, ex::create_sequence::exists);
  {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, pr::records::sequence_definition::words> sequence{1, 1000, 1, 0, 0};
    const std::int32_t three = 3, one = 1;
    // The helper passes no schema, so the call is made directly to name EVE's while ADAM is at
    // work. R is a new name, which leaves the ownership of the schema as the ground for the
    // refusal.
    v82_ddcse3(s.data(), bytes_of("EVE"), &three, bytes_of("R"), &one, sequence.data());
    EXPECT_EQ(s[0], ex::create_sequence::not_owner);
  }
  end_work(false);
}

// The definition text of an object and its syntax tree; a view under definition keeps a path
// that is not the default one, and a second path record is refused.
TEST_F(RoutineRegistration, DefinitionTextAndTree) {
  // The path must be changed before the definition is stored, as under the default one there would
  // be no path record and the second store could not collide with it.
  ASSERT_NO_FATAL_FAILURE(set_path({"EVE", "ADAM"}));
  next_statement();
  std::int32_t view = 0;
  {
    auto s = status();
    const std::array<std::int32_t, ex::view_flags::words> flags{0, 0, 1};
    const std::int32_t none = 0, length = 1;
    ddcvb3(s.data(), &view, nullptr, &none, bytes_of("V"), &length, flags.data());
    ASSERT_EQ(s[0], 0);
  }
  const std::string text = national("SELECT 1");
  const std::string tree(100, '\x07');
  // Version 3, a text of 8 characters and a tree of 100 bytes. SELECT 1 takes 24 bytes in stored
  // form, but the length counts characters; the tree's length is in bytes.
  const std::array<std::int32_t, ex::code_lengths::words> lengths{3, 8, 100};
  const auto store = [&] {
    next_statement();
    auto s = status();
    ddcod3(s.data(), &view, lengths.data(), bytes_of(text), bytes_of(tree));
    return s[0];
  };
  EXPECT_EQ(store(), 0);
  EXPECT_EQ(path_row(view), (std::vector<Value>{ex::path_record::bytes}));
  EXPECT_TRUE(
      seen("AST_SOURCES", {{"ASTS_SYSID", view}, {"SEQUENCE_NO", 1}}, {{"ASTS_LENGTH", 0}}).has_value());
  // The second call has the same arguments as the first, and the path record the first one left is
  // what it runs into.
  EXPECT_EQ(store(), ex::store_code::path_exists);
  end_work(true);
}

}  // namespace
}  // namespace tavik::testing::routines_test
