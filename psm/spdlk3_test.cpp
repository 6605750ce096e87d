/*
 * Checks how names are resolved in the catalog and among the built-in functions, against a fake
 * catalog whose contents lookup_catalog lays out. The fixture installs the fake's readers before a
 * test, makes symbols in the compile pool and passes them to the lookups. The tests then compare
 * the returned status, the words written on the symbols and the number of reader calls, which
 * shows whether an answer came from the catalog or was already at hand. Failures are staged by
 * replacing one reader in the installed table and leaving the rest to the fake.
 */
#include "psm/spdlk3.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "exec/records/request_layout.h"
#include "psm/ccb_layout.h"
#include "psm/psm_test_support.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/spsym3.h"

namespace tavik::psm {
namespace {

namespace fake = compiler::fake;

// APP and SALES on the path; a function F of two parameters with a named result, a
// procedure P in SALES, a function named like a built-in with two parameters, a table, a
// sequence and a collation.
fake::Catalog lookup_catalog() {
  // The order of the path counts: an unqualified name is expected to be found in SALES or HR too,
  // though APP comes first.
  fake::Catalog k;
  k.path = {"APP", "SALES", "HR"};
  k.ident = "ALICE";
  fake::Table t;
  t.schema = "SALES";
  t.name = "ORDERS";
  t.id = 300;
  // One Column object is filled and pushed three times, so a setting carries over to the next
  // column: CITY keeps the varchar type given to NOTE and changes only the name, the collation and
  // the null option.
  fake::Column c;
  c.name = "AMOUNT";
  t.columns.push_back(c);
  c.name = "NOTE";
  c.type = dict_type::varchar;
  // No collation of this catalog has the id 136, while 137 is the id of GERMAN below. The trigger
  // test relies on the difference: NOTE must come out without a collation and CITY with
  // APP.GERMAN.
  c.collation_id = 136;
  t.columns.push_back(c);
  c.name = "CITY";
  c.collation_id = 137;
  c.null_option = 0;
  t.columns.push_back(c);
  k.tables.push_back(t);
  fake::Sequence s;
  s.schema = "HR";
  s.name = "NEXT_ID";
  // The first fact is the sequence's id, which a lookup must leave on the symbol.
  s.facts[0] = 900;
  k.sequences.push_back(s);
  fake::Routine f;
  f.schema = "APP";
  f.name = "F";
  f.id = 500;
  // The first detail, 7, is the word that must turn up as symbol::block of the resolved function.
  f.details = {7, 8, 9};
  f.parameters = {{"A", 1}, {"B", 1}};
  f.results = {{"TOTAL", dict_type::decimal, 9, 2}};
  k.routines.push_back(f);
  fake::Routine p;
  p.schema = "SALES";
  p.name = "P";
  p.id = 600;
  p.procedure = true;
  p.parameters = {{"X", 1}, {"Y", 2}, {"Z", 3}};
  k.routines.push_back(p);
  // ABS is stored with three parameters, yet the arity test asks for it with two arguments and
  // expects id 700, so the stored parameter count does not decide that answer.
  fake::Routine abs;
  abs.schema = "APP";
  abs.name = "ABS";
  abs.id = 700;
  abs.parameters = {{"A", 1}, {"B", 1}, {"C", 1}};
  k.routines.push_back(abs);
  fake::Collation col;
  col.schema = "APP";
  col.name = "GERMAN";
  col.id = 137;
  k.collations.push_back(col);
  return k;
}

class DictionaryLookups : public testing::CompilePoolTest {
 protected:
  // The fake is installed again for each test, so a test may swap a reader and leave it swapped.
  void SetUp() override {
    CompilePoolTest::SetUp();
    fake_.install();
  }
  // A symbol of the name and type, qualified by a schema symbol when one is given.
  std::int32_t named(std::string_view name, std::int32_t type, std::string_view schema = {}) {
    // The qualifier is made by the same function without a schema of its own, so the recursion
    // ends after one step.
    std::int32_t status = 0;
    std::int32_t s = 0;
    make_stored_symbol(&status, &pool_, &s, testing::text_bytes(name), testing::text_size(name), 0, 0, type);
    if (!schema.empty()) qualify(s, named(schema, symbol_type::schema));
    return s;
  }
  // Puts a reference to q, marked as the qualifier, at the head of the attribute list of s. The
  // old head goes into the new reference before the symbol is changed; the other way round the
  // rest of the list would be lost.
  void qualify(std::int32_t s, std::int32_t q) {
    std::int32_t status = 0;
    std::int32_t reference = 0;
    spbat3_c(&status, &pool_, 0, attribute::reference, &reference, q);
    set(reference, attribute::role, role::qualifier);
    set(reference, attribute::next, get(s, symbol::attributes));
    set(s, symbol::attributes, reference);
  }
  // The status starts as neither 0 nor 1, so a lookup that left it unwritten could not pass for
  // found or not found.
  std::int32_t resolve(std::int32_t s, std::int32_t arguments = 0) {
    std::int32_t status = -9;
    spbdo3_c(&status, &pool_, ccb_, s, arguments);
    return status;
  }
  std::string name_of(std::int32_t s) {
    return {reinterpret_cast<const char*>(address(&pool_, s, symbol::name)),
            static_cast<std::size_t>(get(s, symbol::name_length))};
  }

  fake::FakeDictionary fake_{lookup_catalog()};
};

TEST_F(DictionaryLookups, BuiltInFunctionsNeedTheirArityAndNoSchema) {
  // The expected reads tell the sources apart: 0 means that the built-in functions alone gave the
  // answer, 1 that the catalog was asked as well.
  struct Case {
    std::string_view schema;
    std::string_view name;
    std::int32_t arguments;
    std::int32_t code;
    std::int32_t reads;
  };
  // UPPER shows the effect of a schema: alone it is code 43 without a read, under APP the built-in
  // is passed over and the result is 0. COALESCE accepts two arguments or five without a read, but
  // with one it asks the catalog first and then falls back to its code 8.
  for (const Case& c : std::vector<Case>{
           {"", "ABS", 1, 1, 0},
           {"", "ABS", 2, 700, 1},  // another count: the stored function of that name
           {"", "ROUND", 1, 36, 1},  // another count, nothing stored: still the built-in
           {"APP", "UPPER", 1, 0, 1},
           {"", "UPPER", 1, 43, 0},
           {"", "COALESCE", 2, 8, 0},
           {"", "COALESCE", 5, 8, 0},
           {"", "COALESCE", 1, 8, 1},
           {"", "CURRENT_PROGRAM", 0, 9, 0},
           {"", "CURRENT_PROGRAM", 1, 9, 1},
           {"", "IRAND", 0, 28, 0},
           {"", "F", 2, 500, 1},
       }) {
    fake_.clear_calls();
    std::array<std::uint8_t, name_bytes> schema{};
    std::array<std::uint8_t, name_bytes> name{};
    std::copy(c.schema.begin(), c.schema.end(), schema.begin());
    std::copy(c.name.begin(), c.name.end(), name.begin());
    std::array<std::int32_t, 10> description{};
    // Word 4 carries the argument count into the call and has to be set before it.
    description[4] = c.arguments;
    std::array<std::int32_t, 2> status{1, 0};
    splpr3_c(status.data(), symbol_type::function, schema.data(), testing::text_size(c.schema), name.data(),
             testing::text_size(c.name), description.data());
    // The code also names the source: 500 and 700 lie at or above first_stored_routine and are
    // catalog ids, the smaller numbers are built-in codes.
    EXPECT_EQ(description[0], c.code) << c.schema << "." << c.name << "/" << c.arguments;
    EXPECT_EQ(fake_.total_calls(), c.reads) << c.schema << "." << c.name << "/" << c.arguments;
  }
  // By the cases above 1 is the code of ABS, which has a node kind, and 8 that of COALESCE, which
  // has none here.
  EXPECT_EQ(spmap3_c(1), 37);
  EXPECT_EQ(spmap3_c(8), 0);
  EXPECT_EQ(spmap3_c(45), 0);
}

TEST_F(DictionaryLookups, AStoredFunctionBringsItsParametersAndNamedResult) {
  const std::int32_t f = named("F", symbol_type::function);
  ASSERT_EQ(resolve(f, 2), 0);
  EXPECT_EQ(get(f, symbol::identifier), 500);
  EXPECT_EQ(get(f, symbol::block), 7) << "the property word";
  std::vector<std::string> chain;
  std::int32_t description = 0;
  // The list is walked in its own order, because the order is part of the result: parameters
  // first, then the result's type, then the reference that names the result.
  for (std::int32_t a = get(f, symbol::attributes); a != 0; a = get(a, attribute::next)) {
    const std::int32_t kind = get(a, attribute::kind);
    if (kind == attribute::routine) description = a;
    if (kind == attribute::reference) chain.push_back("ref " + name_of(get(a, attribute::symbol)));
    if (kind == attribute::data_type) chain.push_back("type " + std::to_string(get(a, attribute::type_code)));
  }
  ASSERT_NE(description, 0);
  EXPECT_EQ(get(description, 4), 2);
  EXPECT_EQ(get(description, 8), 1);
  EXPECT_EQ(get(description, 9), 1);
  EXPECT_EQ(get(description, 3), 3) << "the first result item was read";
  EXPECT_EQ(chain, (std::vector<std::string>{"ref A", "ref B", "type 2", "ref TOTAL"}));
  // The attribute right after the description must be the reference to the first parameter, so
  // this also fixes where the description stands in the list.
  const std::int32_t a = get(get(description, attribute::next), attribute::symbol);
  EXPECT_EQ(get(a, symbol::type), symbol_type::parameter);
  EXPECT_EQ(get(get(a, symbol::attributes), attribute::kind), attribute::parameter_mode);
}

TEST_F(DictionaryLookups, SchemaObjectsResolveAlongThePathOrReportNotFound) {
  struct Case {
    std::int32_t symbol;
    std::int32_t status;
    std::int32_t identifier;
    std::string_view reader;
  };
  // The column is qualified by this very symbol, and the table's row comes before the column's in
  // the cases, so the column is looked up when its table already carries id 300.
  const std::int32_t table = named("ORDERS", symbol_type::table);
  const std::int32_t column = named("AMOUNT", symbol_type::column);
  qualify(column, table);
  // P is found in SALES along the path, but not once APP is given, since a schema ends the search
  // along the path. A column takes its table's id, 300. A collation not found leaves 0 on the
  // symbol, where a table or procedure leaves -1.
  for (const Case& c : std::vector<Case>{
           {named("P", symbol_type::procedure), 0, 600, "ddlpr2"},
           {named("P", symbol_type::procedure, "APP"), 1, -1, "ddlpr2"},
           {table, 0, 300, "ddlta2"},
           {column, 0, 300, "ddlca2_c"},
           {named("NOPE", symbol_type::table), 1, -1, "ddlta2"},
           {named("NEXT_ID", symbol_type::sequence), 0, 900, "ddlse2"},
           {named("GERMAN", symbol_type::collation), 0, 137, "ddlcs2"},
           {named("DUTCH", symbol_type::collation), 1, 0, "ddlcs2"},
       }) {
    fake_.clear_calls();
    EXPECT_EQ(resolve(c.symbol), c.status) << name_of(c.symbol);
    EXPECT_EQ(get(c.symbol, symbol::identifier), c.identifier) << name_of(c.symbol);
    EXPECT_EQ(fake_.calls(c.reader), 1) << name_of(c.symbol);
  }
  EXPECT_EQ(get(table, symbol::block), compiler::reader::kind_base_table);
}

// Within a compile's kept answers the catalog is asked once per table and column name,
// found or not, and every symbol asked gets the table's id when found; an inner set of
// answers starts empty, a failed read is not kept, and without answers every lookup reads.
TEST_F(DictionaryLookups, ColumnAnswersAreKeptForTheCompileThatHoldsThem) {
  // A new symbol is made for each question, so an id seen on it can only come from this lookup.
  // When the column is missing the word stays 0, unlike the -1 of spddl3_c.
  const auto ask = [&](std::string_view name, std::int32_t table_id) {
    const std::int32_t s = named(name, symbol_type::column);
    const std::int32_t answer = find_column(&pool_, ccb_, s, table_id);
    return std::pair{answer, get(s, symbol::identifier)};
  };
  fake_.clear_calls();
  EXPECT_EQ(ask("AMOUNT", 300), std::pair(0, 300));
  EXPECT_EQ(ask("AMOUNT", 300), std::pair(0, 300));
  EXPECT_EQ(fake_.calls("ddlca2_c"), 2) << "no answers kept outside a compile";
  {
    CatalogAnswers outer;
    fake_.clear_calls();
    // Two rounds of four questions make eight lookups and four reads. Table 301 shows that the
    // table id is part of what is compared, and AMOUNTS that a kept name must match in its full
    // length.
    for (int round = 0; round < 2; ++round) {
      EXPECT_EQ(ask("AMOUNT", 300), std::pair(0, 300));
      EXPECT_EQ(ask("NOPE", 300), std::pair(1, 0));
      EXPECT_EQ(ask("AMOUNT", 301), std::pair(1, 0));
      EXPECT_EQ(ask("AMOUNTS", 300), std::pair(1, 0));
    }
    EXPECT_EQ(fake_.calls("ddlca2_c"), 4);
    {
      // The inner set does not look into the outer one, so AMOUNT is read again: the count goes
      // from 4 to 5.
      CatalogAnswers inner;
      EXPECT_EQ(CatalogAnswers::current(), &inner);
      EXPECT_EQ(ask("AMOUNT", 300), std::pair(0, 300));
      EXPECT_EQ(fake_.calls("ddlca2_c"), 5);
    }
    EXPECT_EQ(CatalogAnswers::current(), &outer);

    // The installed table is copied and one entry replaced, so the other lookups still reach the
    // fake.
    compiler::DictionaryReaders readers = compiler::dictionary_readers();
    readers.ddlca2_c = [](std::int32_t* status, std::int32_t, std::uint8_t*, std::int32_t*, std::int32_t*,
                          std::int32_t*, std::uint8_t*, std::int32_t*, std::uint8_t*) { status[0] = -19075; };
    compiler::install_readers(readers);
    // NOTE has not been asked before and must go to the failing reader; AMOUNT was kept in the
    // first round.
    EXPECT_EQ(ask("NOTE", 300).first, status_dictionary_read);
    EXPECT_EQ(ask("NOTE", 300).first, status_dictionary_read);
    EXPECT_EQ(ask("AMOUNT", 300), std::pair(0, 300)) << "a kept answer needs no read";
  }
  EXPECT_EQ(CatalogAnswers::current(), nullptr);
}

// A table found is read once within a compile's kept answers, and every symbol of its name
// gets its id and kind; a table not found is asked again, since the compile may create it.
TEST_F(DictionaryLookups, TablesFoundAreReadOncePerCompile) {
  CatalogAnswers answers;
  fake_.clear_calls();
  for (int round = 0; round < 3; ++round) {
    const std::int32_t table = named("ORDERS", symbol_type::table);
    EXPECT_EQ(resolve(table), 0);
    EXPECT_EQ(get(table, symbol::identifier), 300);
    EXPECT_EQ(get(table, symbol::block), compiler::reader::kind_base_table);
    const std::int32_t missing = named("NOPE", symbol_type::table);
    EXPECT_EQ(resolve(missing), 1);
    EXPECT_EQ(get(missing, symbol::identifier), -1);
  }
  // Three rounds read ORDERS once and NOPE three times, which makes 4.
  EXPECT_EQ(fake_.calls("ddlta2"), 4);

  // A compile that moves the session's path to its routine's schema reads again.
  const std::int32_t level = new_record(&pool_, exec::lvl::words * 4);
  auto* path = reinterpret_cast<std::uint8_t*>(address(&pool_, level, exec::lvl::path));
  std::fill_n(path, exec::lvl::path_bytes, 0xFF);
  set(ccb_, ccb::level_record, level);
  for (const std::string_view schema : {"SALES", "SALES", "APP"}) {
    // The name is blanked first; otherwise APP written over SALES would leave APPES.
    std::fill_n(path + 1, 128, ' ');
    std::copy(schema.begin(), schema.end(), path + 1);
    EXPECT_EQ(resolve(named("ORDERS", symbol_type::table)), 0);
  }
  // The path is part of the key: the first SALES and the APP round read, the second SALES round is
  // answered from what was kept, so 4 grows to 6.
  EXPECT_EQ(fake_.calls("ddlta2"), 6);
}

TEST_F(DictionaryLookups, ReaderFailuresBecomeOneStatus) {
  compiler::DictionaryReaders readers = compiler::dictionary_readers();
  readers.ddlta2 = [](std::int32_t* status, std::uint8_t*, std::int32_t*, std::uint8_t*, std::int32_t*, std::int32_t*,
                      std::int32_t*) { status[0] = -19075; };
  compiler::install_readers(readers);
  const std::int32_t table = named("ORDERS", symbol_type::table);
  // The reader's own code, -19075, is not passed on to the caller.
  EXPECT_EQ(resolve(table), status_dictionary_read);

  // A column without its table is the compiler's own fault.
  EXPECT_EQ(resolve(named("LOOSE", symbol_type::column)), status_internal);
}

TEST_F(DictionaryLookups, TriggerTableColumnsBecomeVariablesWithTheirCollation) {
  // The trigger's table must carry its id before spgca3_c can look for a column in it, so it is
  // resolved first and then referenced from the CCB.
  const std::int32_t table = named("ORDERS", symbol_type::table);
  ASSERT_EQ(resolve(table), 0);
  std::int32_t status = 0;
  std::int32_t on_table = 0;
  spbat3_c(&status, &pool_, 0, attribute::reference, &on_table, table);
  set(ccb_, ccb::table_references, on_table);
  const std::int32_t routine = named("T", symbol_type::trigger);
  set(ccb_, ccb::routine_symbol, routine);

  struct Case {
    std::string_view column;
    std::int32_t code;
    std::int32_t nullable;
    std::string collation;  // "" for none
  };
  // The null option 0 of CITY gives 2 in the type attribute, and the option left at its default in
  // the other two columns gives 1.
  for (const Case& c : std::vector<Case>{
           {"AMOUNT", dict_type::integer, 1, ""},
           {"NOTE", dict_type::varchar, 1, ""},  // the default order needs no reference
           {"CITY", dict_type::varchar, 2, "APP.GERMAN"},
       }) {
    std::int32_t reference = 0;
    std::int32_t flag = 0;
    spgca3_c(&status, &reference, &pool_, ccb_, testing::text_bytes(c.column), testing::text_size(c.column), &flag, 5);
    ASSERT_EQ(status, 0) << c.column;
    const std::int32_t variable = get(reference, attribute::symbol);
    EXPECT_EQ(get(variable, symbol::type), symbol_type::variable);
    const std::int32_t type = get(variable, symbol::attributes);
    EXPECT_EQ(get(type, attribute::type_code), c.code) << c.column;
    EXPECT_EQ(get(type, attribute::type_result), c.nullable) << c.column;
    const std::int32_t collation = get(get(type, attribute::next), attribute::symbol);
    std::string seen;
    if (collation != 0) {
      seen = name_of(symbol_qualifier(&pool_, collation)) + "." + name_of(collation);
      EXPECT_EQ(get(collation, symbol::identifier), 137);
    }
    EXPECT_EQ(seen, c.collation) << c.column;
    // The use of the column is recorded first on the routine.
    const std::int32_t use = get(get(routine, symbol::attributes), attribute::symbol);
    EXPECT_EQ(get(use, symbol::type), symbol_type::column);
    EXPECT_EQ(name_of(use), c.column);
    // The qualifier must be the table symbol that the trigger refers to, not a second symbol of
    // the same name.
    EXPECT_EQ(symbol_qualifier(&pool_, use), table);
  }
  std::int32_t reference = 0;
  std::int32_t flag = 0;
  spgca3_c(&status, &reference, &pool_, ccb_, testing::text_bytes("NONE"), 4, &flag, 5);
  EXPECT_EQ(status, 1) << "the reader's not found";
  EXPECT_EQ(reference, 0);
}

}  // namespace
}  // namespace tavik::psm
