/*
 * Drives the entry points of ALTER TABLE directly and checks what they leave in the work area, the
 * catalog, the stored rows and the index directory. A test creates and commits its tables, starts
 * work as a user, and then runs a begin (ddatb3), its actions and mostly an end (ddatx3). The
 * begin fills the work area and an ALTER record in the pool; the actions and the end build on both
 * and are refused for a table other than the begun one. end_work(false) commits and end_work(true)
 * rolls back. Catalog rows are checked before the commit as well as after it, while stored rows
 * and index trees are read only after end_work. The fixture's helpers call next_statement
 * themselves; the free helpers such as column_key leave that to the test.
 */
#include "dictionary/executors/alter_table.h"
#include "dictionary/executors/alter_table_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/ddwork/alter_record_layout.h"
#include "dictionary/ddwork/dd_work.h"
#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/definition_test_support.h"
#include "dictionary/executors/key_building.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/term/statement_clock.h"
#include "server/requests/statement_close.h"
#include "types/datetime/datetime_form.h"
#include "types/datetime/datetime_parse.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::testing::alter_table_test {
namespace {

namespace ex = dictionary::executors;
namespace wa = dictionary::ddwork::work_area;
namespace aw = dictionary::ddwork::alter_work;
namespace tc = dictionary::typecodes;
using executor_texts::bytes_of;
using executor_texts::length_of;
using executor_texts::national;
using Bytes = std::vector<std::uint8_t>;
namespace acs = ex::added_column;
namespace acr = ex::alter_add_column;

// One lead byte and four characters, the form that text_value builds. The record lengths and
// offsets in the tests are sums of it, so a row of two such columns has 10 bytes.
constexpr std::int32_t char4 = 5;  // CHARACTER(4)'s storage length

// Asks ddtps2, the executors' own mapping from a type specification to a descriptor, for the
// storage length, so that expected record lengths follow the type mapping instead of repeating its
// numbers. A length of -1 stands for a type that states none, such as INTEGER.
std::int32_t alter_storage_of(std::int32_t type, std::int32_t length = -1) {
  const std::array<std::int32_t, tc::type_spec::words> spec{type, length, -1};
  std::array<std::int32_t, tc::desc::words> desc{};
  std::int32_t level2 = 0;
  std::array<std::int32_t, 2> s{0, 0};
  ddtps2(s.data(), spec.data(), desc.data(), &level2);
  return desc[tc::desc::storage];
}

// Wraps the calls of a begin, an end and the actions on defaults, columns and types, and builds
// the byte images that stored values are compared with. The wrappers return the executor's result
// word, so a test can expect a refusal as easily as a success.
class AlterTable : public DefinitionTest {
 protected:
  // Extends the base fixture's list instead of replacing it: the structures that DefinitionTest
  // asks for are still needed by create_table and the catalog queries.
  std::vector<std::int32_t> structures() const override {
    std::vector<std::int32_t> ids = DefinitionTest::structures();
    ids.push_back(sysid_of("DOMAINS"));
    ids.push_back(sysid_of("AST_SOURCES"));
    ids.push_back(sysid_of("LEVEL2_VIEWRES"));
    return ids;
  }
  // `table` stays 0 unless the begin writes the id it found, so a test can compare it with the id
  // that create_table returned.
  struct Begun {
    std::int32_t result = 0;
    std::int32_t table = 0;
  };
  // An empty schema goes over with length 0 and leaves the name unqualified. `announced` counts
  // the constraints that the statement will add, by position: in these tests word 1 stands for a
  // primary key, word 2 for foreign keys, word 3 for unique constraints and word 4 for checks;
  // words 0 and 5 stay 0. A test that adds a constraint without announcing one has no reserved id
  // for it.
  Begun begin_alter(std::string_view name, std::string_view schema = {},
                    std::array<std::int32_t, ex::alter_announcement::words> announced = {}) {
    next_statement();
    auto s = status();
    Begun b;
    const std::int32_t schema_length = length_of(schema);
    const std::int32_t name_length = length_of(name);
    ddatb3(s.data(), &b.table, bytes_of(schema), &schema_length, bytes_of(name), &name_length, announced.data());
    b.result = s[0];
    return b;
  }
  // The table is handed over again although the begin knows it, because the end compares the two
  // and answers invalid_parameter when they differ.
  std::int32_t end_alter(std::int32_t table) {
    next_statement();
    auto s = status();
    ddatx3(s.data(), &table);
    return s[0];
  }
  // The words are zero until the executor fills them with type code, length and scale, in that
  // order; they mean something only when `result` is 0.
  struct DefaultAnswer {
    std::int32_t result = 0;
    std::array<std::int32_t, ex::default_result::words> words{};
  };
  // SET DEFAULT with a text, DROP DEFAULT without one.
  DefaultAnswer alter_default(std::int32_t table, std::string_view column, std::optional<std::string> text) {
    // One entry point serves both statements, and a text length of 0 is what makes it a DROP
    // DEFAULT. An empty string passed as text would therefore drop the default too, so SET DEFAULT
    // needs at least one character; a NULL default is the text "NULL".
    next_statement();
    auto s = status();
    // The text is stored in national form, but its length is counted in characters of the plain
    // text. For 'X' with its quotes that is 3, whatever number of bytes the national form takes.
    const std::string stored = text ? national(*text) : std::string();
    const std::int32_t characters = text ? length_of(*text) : 0;
    const std::int32_t column_length = length_of(column);
    DefaultAnswer a;
    ddatald3(s.data(), &table, bytes_of(column), &column_length, bytes_of(stored), &characters, a.words.data());
    a.result = s[0];
    return a;
  }
  // The work area holds a reference into the pool, not an address, so the record is looked up anew
  // on each call. It needs a begun ALTER: after a refused begin the word is 0 and there is no
  // record to find.
  std::int32_t* alter_record() const { return pool_record(area_word(wa::alter_record)); }
  // Reads the default through the catalog, so that a test sees what the action wrote and not what
  // it was given. A missing COLUMNS row comes back as the text "no row", which makes a comparison
  // fail with a readable message instead of reading an absent result.
  Value column_default(std::int32_t table, std::string_view column) {
    const auto row = seen("COLUMNS", {{"TABLE_SYSID", table}, {"COLUMN_NAME", std::string(column)}},
                          {{"COLUMN_DEFAULT", std::string()}});
    return row ? row->front() : Value{std::string("no row")};
  }
  // ADD COLUMN of a column of its own type (nullable unless `not_null`), with a default text
  // or none, or of a domain.
  struct Added {
    // With designated initialisers a test names only what matters to it; the remaining members
    // describe a nullable INTEGER column without default, domain, sequence or collation.
    std::string name;
    std::int32_t type = tc::integer;
    // -1 in the length or the scale says that the type specification states none. It differs from
    // 0, which is a stated length and is refused for CHARACTER.
    std::int32_t length = -1;
    std::int32_t scale = -1;
    // Absent means that the statement has no DEFAULT clause, while the text "NULL" is an explicit
    // default. For a NOT NULL column both are refused with no_default, since neither gives the
    // existing rows a value.
    std::optional<std::string> default_text{};
    bool not_null = false;
    // The id of the sequence that the default draws on, 0 for none. The kind beside it is
    // acs::current_value or acs::next_values and has a meaning only together with an id.
    std::int32_t sequence = 0;
    std::int32_t sequence_kind = 0;
    std::string domain{};
    std::string collation{};
  };
  // Turns the description into the flat argument list of the executor. The table must be the begun
  // one. On success the column's default value already stands in the default image, but the stored
  // rows get it only in end_alter.
  std::int32_t add_column(std::int32_t table, const Added& c) {
    next_statement();
    auto s = status();
    // The fourth word says whether the column is nullable, so it is the reverse of `not_null`: a
    // NOT NULL column passes 0.
    const std::array<std::int32_t, acs::words> spec{c.type, c.length, c.scale, c.not_null ? 0 : 1, c.sequence,
                                                    c.sequence_kind};
    const std::string stored = c.default_text ? national(*c.default_text) : std::string();
    const std::int32_t characters = c.default_text ? length_of(*c.default_text) : 0;
    const std::int32_t name_length = length_of(c.name);
    // A schema goes over only together with a domain, and the domains are looked for in ADAM, the
    // user that the tests work as. With an empty domain both lengths are 0 and the type comes from
    // `spec`.
    const std::string_view domain_schema = c.domain.empty() ? "" : "ADAM";
    const std::int32_t domain_schema_length = length_of(domain_schema);
    const std::int32_t domain_length = length_of(c.domain);
    const std::int32_t collation_length = length_of(c.collation);
    const std::int32_t none = 0;
    v83_ddatacc3(s.data(), &table, bytes_of(c.name), &name_length, spec.data(), bytes_of(domain_schema),
                 &domain_schema_length, bytes_of(c.domain),
                 &domain_length, bytes_of(stored), &characters, nullptr, &none, bytes_of(c.collation),
                 &collation_length);
    return s[0];
  }
  // ALTER COLUMN to a new type: the result.
  std::int32_t alter_type(std::int32_t table, std::string_view column, std::array<std::int32_t, 3> spec,
                          std::string_view collation = {}, bool domain = false) {
    // The specification has only type, length and scale; unlike an added column's it carries no
    // nullable word, as the column keeps what it has.
    next_statement();
    auto s = status();
    const std::int32_t column_length = length_of(column);
    // A length of 1 without a name is enough to say that the new type is a domain, because the one
    // case that uses it expects the refusal act::domain. A test that needs the domain's name to be
    // read would have to pass a real one here.
    const std::int32_t domain_length = domain ? 1 : 0;
    const std::int32_t collation_length = length_of(collation);
    const std::int32_t none = 0;
    v83_ddatact3(s.data(), &table, bytes_of(column), &column_length, spec.data(), nullptr, &none, nullptr,
                 &domain_length, nullptr, &none, bytes_of(collation), &collation_length);
    return s[0];
  }
  // Copies a slice of the default image out of the ALTER record. `from` counts bytes from the
  // start of the image, hence the cast from the record's words to bytes; the slice must lie within
  // default_image_length, which the caller compares separately.
  Bytes image(std::int32_t from, std::int32_t length) const {
    const auto* at = reinterpret_cast<const std::uint8_t*>(alter_record()) + aw::default_image_byte + from;
    return Bytes(at, at + length);
  }
  // Builds a character value as it is stored: a lead byte of 0, the text, and padding up to the
  // column's length. "ab" in a CHARACTER(3) gives the four bytes 0, 'a', 'b', blank. The text must
  // not be longer than `size`, since the copy does not cut it.
  static Bytes text_value(std::string_view text, std::int32_t size, char pad = ' ') {
    Bytes b(static_cast<std::size_t>(size) + 1, static_cast<std::uint8_t>(pad));
    b[0] = 0;
    std::copy(text.begin(), text.end(), b.begin() + 1);
    return b;
  }
  // Builds a number in its stored decimal form with scale 0. The size follows from the precision
  // as (precision + 4) / 2 in whole bytes: 10 digits, the precision used for INTEGER, take 14 / 2
  // = 7 bytes.
  static Bytes number_value(std::int32_t n, std::int32_t precision) {
    Bytes b(static_cast<std::size_t>((precision + 4) / 2));
    const std::array<std::int32_t, 3> desc{0, precision, 0};
    std::int32_t st = 0;
    mdrcxi_c(&st, b.data(), desc.data(), n);
    return b;
  }

  // The old rows of CHARACTER(4) columns as stored.
  static std::vector<Bytes> char4_rows(const std::vector<std::vector<std::string>>& rows) {
    // The values of a row are laid behind one another without a gap or a length field: {"k1",
    // "a1"} becomes 2 * 5 = 10 bytes. The layout holds only for tables whose columns are
    // CHARACTER(4) throughout.
    std::vector<Bytes> out;
    for (const auto& row : rows) {
      Bytes r;
      for (const std::string& v : row) {
        const Bytes c = text_value(v, 4);
        r.insert(r.end(), c.begin(), c.end());
      }
      out.push_back(r);
    }
    return out;
  }
};

// The begin keeps the table's figures, reserves one id per announced object (one for a key
// alone), opens the table for the transaction, and hands its block to the compile request.
TEST_F(AlterTable, BeginKeepsTheTableAndReservesTheAnnouncedIds) {
  // The last argument of create_table is the number of leading columns that form the key: 1 here,
  // 2 for a key over two columns, and 0 for a table that gets the internal key.
  const std::int32_t t = create_table(
      "T", {{"K", tc::character, 4}, {"V", tc::character_varying, 30}, {"N", tc::integer}}, 1);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  EXPECT_EQ(ddgetxdesc3_c(usr_), 0) << "no ALTER TABLE yet";
  // The announcement counts one primary key, two foreign keys and one check, which makes the 1 + 2
  // + 1 = 4 reserved ids expected below. A table that already has a key may still announce
  // another; the begin only reserves.
  const Begun b = begin_alter("T", "", {0, 1, 2, 0, 1, 0});
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(b.table, t);
  EXPECT_EQ(area_word(wa::object_id), t);
  // The key constraint of a table created with a key has the id behind the table's own. Other
  // tests rely on this when they name the constraint by its id.
  EXPECT_EQ(area_word(wa::key_constraint), t + 1);
  EXPECT_EQ(area_word(wa::column_count), 3);
  EXPECT_EQ(area_word(wa::key_columns_added), 1);
  EXPECT_EQ(area_word(wa::key_length), char4);
  EXPECT_EQ(area_word(wa::internal_key), 0);
  EXPECT_EQ(area_word(wa::level2_approved), 1);
  // The varying column carries a length prefix; its storage length counts half.
  const std::int32_t integer_storage = alter_storage_of(tc::integer);
  const std::int32_t varying = alter_storage_of(tc::character_varying, 30);
  const std::int32_t prefix = ex::length_prefix(tc::character_varying, 30);
  // With a storage length near 0 the sums below could not tell the full length from the half, so
  // the test stops here first.
  ASSERT_GT(varying, 20);
  // Three lengths describe the same record. The record length counts the varying column in full
  // and its length prefix with it, the average length counts half the column and no prefix, and
  // the bare length further down counts the column in full without the prefix. The bare length is
  // where the values of added columns begin.
  EXPECT_EQ(area_word(wa::record_length), char4 + varying + prefix + integer_storage);
  EXPECT_EQ(area_word(wa::average_record_length), char4 + varying / 2 + integer_storage);
  EXPECT_EQ(area_word(wa::average_key_length), char4);
  const std::int32_t* work = alter_record();
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(work[aw::reserved_count], 4);
  EXPECT_EQ(work[aw::reserved_used], 0);
  EXPECT_EQ(work[aw::bare_record_length], char4 + varying + integer_storage);
  EXPECT_NE(area_word(wa::alter_table_block), 0);
  // The compile request reads the same block that the work area holds, so a later change of the
  // value returned here shows that the rows have moved to another table. Several tests use it that
  // way.
  EXPECT_EQ(ddgetxdesc3_c(usr_), area_word(wa::alter_table_block));
  // No check has been added yet, so the stored rows need no checking. ColumnCheck shows the value
  // turning to 1.
  EXPECT_EQ(ddgetcheckrows3_c(usr_), 0);
  EXPECT_EQ(end_alter(t), 0);
  end_work(false);
  // After the commit the work area is gone, and both queries must answer 0 in that state rather
  // than fail.
  EXPECT_EQ(ddgetxdesc3_c(usr_), 0) << "no work area";
  EXPECT_EQ(ddgetcheckrows3_c(usr_), 0);
}

// A table without a key of its own carries the internal key; inside CREATE SCHEMA the table
// is not opened.
TEST_F(AlterTable, TableWithTheInternalKeyInsideCreateSchema) {
  const std::int32_t t = create_table("H", {{"A", tc::character, 4}}, 0);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  // Set by hand before the begin, which reads it to decide whether to open the table. It stands
  // for a CREATE SCHEMA that is still running, so no such statement is needed here.
  area_word(wa::schema_definition) = 1;
  const Begun b = begin_alter("H");
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(area_word(wa::internal_key), 1);
  EXPECT_EQ(area_word(wa::key_column_list), 0);
  // Column A and the internal key column: the work area counts both, although the user declared
  // only one. The column limit has to allow for this.
  EXPECT_EQ(area_word(wa::column_count), 2);
  EXPECT_EQ(area_word(wa::alter_table_block), 0);
  EXPECT_EQ(ddgetxdesc3_c(usr_), 0);
  // Nothing was announced, so no id is reserved and an action that adds a constraint would find
  // none.
  EXPECT_EQ(alter_record()[aw::reserved_count], 0);
  EXPECT_EQ(end_alter(t), 0);
  // Put back before the commit so that the end of the work does not take place inside a schema
  // definition.
  area_word(wa::schema_definition) = 0;
  end_work(false);
}

// A refused begin leaves no ALTER work record, so no action can run on it; an action or an
// end for another table than the begun one is refused.
TEST_F(AlterTable, RefusalsOfTheBegin) {
  const std::int32_t t = create_table("T", {{"K", tc::character, 4}, {"A", tc::character, 4}}, 1);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("EVE"));
  // E is created while working as EVE and so belongs to her schema. ADAM finds it only under the
  // qualified name EVE.E, and then as a table that is not his.
  const std::int32_t e = create_table("E", {{"K", tc::character, 4}}, 1);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  struct Case {
    std::string_view schema;
    std::string_view name;
    std::int32_t result;
  };
  // ADAM.E gives no_table and not not_owner: the name is looked up in the named schema alone, and
  // the table E of another user does not count.
  for (const Case& c : {Case{"", "NOPE", ex::alter_begin::no_table}, Case{"EVE", "E", ex::alter_begin::not_owner},
                        Case{"ADAM", "E", ex::alter_begin::no_table}}) {
    EXPECT_EQ(begin_alter(c.name, c.schema).result, c.result) << c.schema << "." << c.name;
    EXPECT_EQ(area_word(wa::alter_record), 0);
    // The table and the column both exist, so the refusal can come only from the missing ALTER
    // record.
    EXPECT_EQ(alter_default(t, "A", "'X'").result, ex::code::invalid_parameter);
  }
  ASSERT_EQ(begin_alter("T", "ADAM").result, 0);
  // E exists and has a column K, but the begun table is T. The refused action and the refused end
  // leave the ALTER as it was, and the end for T still succeeds.
  EXPECT_EQ(alter_default(e, "K", "'X'").result, ex::code::invalid_parameter);
  EXPECT_EQ(end_alter(e), ex::code::invalid_parameter);
  EXPECT_EQ(end_alter(t), 0);
  end_work(false);
}

// SET DEFAULT writes the column's default whether or not it had one; DROP DEFAULT removes
// it, and is refused on a column without one. The stored rows are not touched.
TEST_F(AlterTable, SetAndDropDefault) {
  const std::int32_t t = create_table("T", {{"K", tc::character, 4}, {"A", tc::character, 4}}, 1);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T").result, 0);
  // The two refusals are kept apart: a column that exists without a default gives no_default,
  // while a missing column gives no_column for SET and DROP alike.
  EXPECT_EQ(alter_default(t, "A", std::nullopt).result, ex::alter_default::no_default);
  EXPECT_EQ(alter_default(t, "B", "'X'").result, ex::alter_default::no_column);
  EXPECT_EQ(alter_default(t, "B", std::nullopt).result, ex::alter_default::no_column);
  EXPECT_EQ(alter_default(t, "A", "'X'").result, 0);
  EXPECT_EQ(alter_record()[aw::action_kind], aw::action::set_default);
  // Read before the end and the commit: the action itself writes the catalog row, and the session
  // sees its own change. A default is pure catalog data, so there is nothing to convert later.
  EXPECT_EQ(column_default(t, "A"), Value{national("'X'")});
  EXPECT_EQ(alter_default(t, "A", "'YZ'").result, 0) << "replacing a default";
  EXPECT_EQ(column_default(t, "A"), Value{national("'YZ'")});
  EXPECT_EQ(end_alter(t), 0);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T").result, 0);
  // A new piece of work reads the row again, which separates a default that was committed from one
  // that was only visible inside its own transaction.
  EXPECT_EQ(column_default(t, "A"), Value{national("'YZ'")}) << "committed";
  EXPECT_EQ(alter_default(t, "A", std::nullopt).result, 0);
  // The first drop took effect at once, so the second one, in the same ALTER, finds a column
  // without a default.
  EXPECT_EQ(alter_default(t, "A", std::nullopt).result, ex::alter_default::no_default);
  EXPECT_EQ(end_alter(t), 0);
  end_work(false);
}

// The result words give the column's type as its type specification stated it, an
// interval's length with its fields and fraction.
TEST_F(AlterTable, DefaultResultGivesTheTypeSpecification) {
  struct Case {
    std::int32_t code;
    std::int32_t length;
    std::int32_t scale;
  };
  // The interval cases hold what could get lost on the way through the catalog: an INTERVAL SECOND
  // of length 6 and fraction 3 must come back as 6 and 3, not as its storage length.
  const std::vector<Case> cases = {{tc::character, 10, 0},
                                   {tc::decimal, 9, 2},
                                   {tc::interval_year, 5, 0},
                                   {tc::interval_month, 3, 0},
                                   {tc::interval_day_to_hour, 8, 0},
                                   {tc::interval_second, 6, 3},
                                   {tc::interval_day_to_second, 11, 2}};
  // The key column stands in front so that the columns C0, C1 and so on lie outside the key; their
  // number is the index of their case.
  std::vector<Column> columns = {{"K", tc::character, 4}};
  for (std::size_t k = 0; k < cases.size(); ++k)
    columns.push_back({"C" + std::to_string(k), cases[k].code, cases[k].length, cases[k].scale});
  const std::int32_t t = create_table("T", columns, 1);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T").result, 0);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    // NULL is a default that fits each of these types, so one text serves the whole table of cases
    // and the answer depends on the type alone.
    const DefaultAnswer a = alter_default(t, "C" + std::to_string(k), "NULL");
    ASSERT_EQ(a.result, 0) << k;
    EXPECT_EQ(a.words, (std::array<std::int32_t, 3>{cases[k].code, cases[k].length, cases[k].scale})) << k;
  }
  EXPECT_EQ(end_alter(t), 0);
  end_work(false);
}

}  // namespace
}  // namespace tavik::testing::alter_table_test

namespace tavik::testing::alter_table_test {
namespace {

// A refused ADD COLUMN changes neither the table's figures nor its default image.
TEST_F(AlterTable, AddColumnRefusals) {
  const std::int32_t t = create_table("T", {{"K", tc::character, 4}, {"A", tc::character, 4}}, 1);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T").result, 0);
  struct Case {
    Added column;
    std::int32_t result;
  };
  // The bad defaults fail in three ways: 'abc' is no number, three characters do not fit into
  // CHARACTER(2), and February has no 30th day. The two no_default cases are NOT NULL columns for
  // which the stored rows would have no value. The cases run under one begin, so a refusal must
  // also leave the ALTER fit for the next action.
  const std::vector<Case> cases = {
      {{.name = "A", .type = tc::character, .length = 4}, acr::name_taken},
      {{.name = "B", .type = 99}, acr::bad_type},
      {{.name = "B", .type = tc::character, .length = 0}, acr::bad_type},
      {{.name = "B", .type = tc::integer, .default_text = "'abc'"}, acr::bad_default},
      {{.name = "B", .type = tc::character, .length = 2, .default_text = "'abc'"}, acr::bad_default},
      {{.name = "B", .type = tc::date, .length = 8, .scale = 0, .default_text = "'2001-02-30'"}, acr::bad_default},
      {{.name = "B", .domain = "NO_DOMAIN"}, acr::no_domain},
      {{.name = "B", .type = tc::integer, .not_null = true}, acr::no_default},
      {{.name = "B", .type = tc::integer, .default_text = "NULL", .not_null = true}, acr::no_default},
      {{.name = "B", .type = tc::integer, .collation = "UCS_BASIC"}, acr::collation_not_allowed},
      {{.name = "B", .type = tc::character, .length = 4, .collation = "NO_COLLATION"}, acr::no_collation},
  };
  // Taken once before the loop: as no case may succeed, the figures must still be those of the
  // begin after the last one. A change made before a late refusal, such as that of the collation,
  // would show here.
  const std::int32_t record = area_word(wa::record_length);
  for (const Case& c : cases) {
    EXPECT_EQ(add_column(t, c.column), c.result) << c.column.name << " " << c.column.type;
    EXPECT_EQ(area_word(wa::record_length), record);
    EXPECT_EQ(area_word(wa::column_count), 2);
    EXPECT_EQ(alter_record()[aw::default_image_length], 0);
  }
  // Name and type are acceptable, so only the table differs from the begun one.
  EXPECT_EQ(add_column(t + 100, {.name = "B"}), ex::code::invalid_parameter) << "another table than the begun one";
  end_work(true);
}

// A table takes 252 columns of its own, the internal key not counted.
TEST_F(AlterTable, AddColumnStopsAtTheColumnLimit) {
  create_table("P", {{"K", tc::character, 4}}, 1);
  create_table("H", {{"A", tc::character, 4}}, 0);
  end_work(false);
  struct Case {
    std::string_view table;
    std::int32_t columns;  // the work area's count, the internal key included
    std::int32_t result;
  };
  // P has a key of its own, so a count of 251 leaves room for one more and 252 does not. The count
  // of H includes the internal key, which moves its limit by one: 252 means 251 real columns and
  // is accepted, 253 is refused.
  for (const Case& c : {Case{"P", 251, 0}, Case{"P", 252, acr::too_many_columns}, Case{"H", 252, 0},
                        Case{"H", 253, acr::too_many_columns}}) {
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    const Begun b = begin_alter(c.table);
    ASSERT_EQ(b.result, 0);
    // Setting the count in the work area spares the test a table with some 250 columns; the
    // executor compares this word and does not count the catalog rows. The rollback below drops
    // the falsified figure, and the next case begins afresh.
    area_word(wa::column_count) = c.columns;
    EXPECT_EQ(add_column(b.table, {.name = "N"}), c.result) << c.table << " " << c.columns;
    end_work(true);
  }
}

// The default image holds every added column's value in its stored form, behind one another,
// and then the length fields of the varying ones, the one added last first; the COLUMNS rows
// place the columns behind the table's own.
TEST_F(AlterTable, AddColumnBuildsTheDefaultImage) {
  const std::int32_t t = create_table("T", {{"K", tc::character, 4}, {"V", tc::character_varying, 6}}, 1);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T").result, 0);
  const std::int32_t record = area_word(wa::record_length);
  const std::int32_t bare = alter_record()[aw::bare_record_length];
  // K takes 5 bytes and V, a CHARACTER VARYING(6), takes 7, so the bare length is 12. V's length
  // field is not part of it, and the offsets of the added columns are counted from here.
  ASSERT_EQ(bare, char4 + 7);
  // A date is stored as a number made from 14 digits, the year, month and day followed by a time
  // of zeros. The conversion is done here with the runtime's own function, so the expected bytes
  // do not depend on a hand-written constant.
  Bytes date(6);
  {
    std::int32_t st = 0;
    const std::array<std::int32_t, 4> desc{0, 8, 0, mdrdtm_c(&st, 1)};
    const std::string digits = "20010203000000";
    mdrdtc_c(&st, date.data(), desc.data(), reinterpret_cast<const std::uint8_t*>(digits.data()), 0, 14);
    ASSERT_EQ(st, 0);
  }
  // The inverse of the size rule in number_value: a field of 2 bytes holds 2 * 2 - 3 = 1 digit and
  // one of 3 bytes holds 3. A length up to 5 needs one digit and 20 needs two, so the columns X
  // and U get fields of 2 and 3 bytes.
  const auto length_field = [](std::int32_t bytes, std::int32_t n) {
    Bytes b(static_cast<std::size_t>(bytes));
    const std::array<std::int32_t, 3> desc{0, 2 * bytes - 3, 0};
    std::int32_t st = 0;
    mdrcxi_c(&st, b.data(), desc.data(), n);
    return b;
  };
  struct Case {
    Added column;
    Bytes value;
    Bytes field;  // a varying column's length field
  };
  // Column N has no default and becomes NULL, which is stored as 0xFF in all of its 7 bytes. USER
  // is evaluated when the column is added and gives ADAM with a length of 4. For Z, a varying
  // column with default NULL, the value and the length field both consist of 0xFF.
  const std::vector<Case> cases = {
      {{.name = "C", .type = tc::character, .length = 3, .default_text = "'ab'"}, text_value("ab", 3), {}},
      {{.name = "I", .type = tc::integer, .default_text = "42", .not_null = true}, number_value(42, 10), {}},
      {{.name = "N", .type = tc::integer}, Bytes(7, 0xFF), {}},
      {{.name = "X", .type = tc::character_varying, .length = 5, .default_text = "'xy'"},
       text_value("xy", 5),
       length_field(2, 2)},
      {{.name = "U", .type = tc::character_varying, .length = 20, .default_text = "USER"},
       text_value("ADAM", 20),
       length_field(3, 4)},
      {{.name = "D", .type = tc::date, .length = 8, .scale = 0, .default_text = "DATE '2001-02-03'"}, date, {}},
      {{.name = "Z", .type = tc::character_varying, .length = 5, .default_text = "NULL"},
       Bytes(6, 0xFF),
       Bytes(2, 0xFF)},
  };
  Bytes values;
  Bytes fields;
  for (const Case& c : cases) {
    ASSERT_EQ(add_column(t, c.column), 0) << c.column.name;
    values.insert(values.end(), c.value.begin(), c.value.end());
    // Values are appended but length fields go to the front, since the column added last has its
    // field first. After X, U and Z the fields stand in the order Z, U, X.
    fields.insert(fields.begin(), c.field.begin(), c.field.end());
  }
  Bytes expected = values;
  expected.insert(expected.end(), fields.begin(), fields.end());
  // The values take 4 + 7 + 7 + 6 + 21 + 6 + 6 = 57 bytes and the length fields 2 + 3 + 2 = 7, so
  // the image has 64 bytes and the record grows by the same amount.
  const auto added = static_cast<std::int32_t>(expected.size());
  EXPECT_EQ(image(0, added), expected);
  EXPECT_EQ(alter_record()[aw::default_image_length], added);
  EXPECT_EQ(area_word(wa::record_length), record + added);
  EXPECT_EQ(area_word(wa::column_count), 2 + static_cast<std::int32_t>(cases.size()));
  EXPECT_EQ(alter_record()[aw::added_type], tc::character_varying) << "the column added last";
  // Returns ordinal position and offset of a column as the catalog has them, to be compared with
  // the place of its value in the image.
  const auto facts = [&](std::string_view column) {
    return seen("COLUMNS", {{"TABLE_SYSID", t}, {"COLUMN_NAME", std::string(column)}},
                {{"ORDINAL_POSITION", 0}, {"INTERNAL_OFFSET", 0}});
  };
  EXPECT_EQ(facts("C"), (std::vector<Value>{Value{3}, Value{bare}}));
  EXPECT_EQ(facts("I"), (std::vector<Value>{Value{4}, Value{bare + 4}}));
  end_work(true);
}

// The end gives every stored row the added columns' defaults in a new table that takes the
// table's place at the commit; a rollback leaves the rows as they were.
TEST_F(AlterTable, AddColumnConvertsTheStoredRows) {
  const std::int32_t t = create_table("T", {{"K", tc::character, 4}, {"A", tc::character, 4}}, 1);
  end_work(false);
  const std::vector<std::vector<std::string>> rows = {{"k1", "a1"}, {"k2", "a2"}, {"k3", "a3"}};
  // The rows are inserted and committed before the ALTER, so there is something to convert. The
  // expected vector has one result per row, 0 for inserted.
  ASSERT_EQ(insert_rows(t, rows), (std::vector<std::int32_t>{0, 0, 0}));
  const std::vector<Bytes> old = char4_rows(rows);
  // The rollback comes first because it must leave table and rows as they were for the second
  // pass; after the commit the table has two more columns and the same statement would fail with
  // name_taken.
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "committed" : "rolled back");
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    ASSERT_EQ(begin_alter("T").result, 0);
    // Remembered before the end. Adding a column collects only the default image; the end then
    // copies the rows into a new table, and the block that the session reports changes with it.
    const std::int32_t old_block = ddgetxdesc3_c(usr_);
    ASSERT_EQ(add_column(t, {.name = "C", .type = tc::character, .length = 3, .default_text = "'xy'"}), 0);
    ASSERT_EQ(add_column(t, {.name = "I", .type = tc::integer, .default_text = "7"}), 0);
    ASSERT_EQ(end_alter(t), 0);
    EXPECT_NE(ddgetxdesc3_c(usr_), old_block) << "the rows are in the new table";
    end_work(!commit);
    if (!commit) {
      // Read with the old record length of 10 bytes: the copy made by the end is dropped with the
      // rollback.
      EXPECT_EQ(read_rows(t, char4, 2 * char4), old);
      continue;
    }
    std::vector<Bytes> expected = old;
    for (Bytes& r : expected) {
      const Bytes c = text_value("xy", 3);
      const Bytes i = number_value(7, 10);
      // The added values are appended in the order of the ADD COLUMN actions, so a row grows from
      // 10 to 10 + 4 + 7 = 21 bytes. With no varying column there is no length field behind them.
      r.insert(r.end(), c.begin(), c.end());
      r.insert(r.end(), i.begin(), i.end());
    }
    EXPECT_EQ(read_rows(t, char4, 2 * char4 + 4 + 7), expected);
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    ASSERT_EQ(begin_alter("T").result, 0);
    // A new begin rebuilds the figures from the catalog, which shows that the committed rows of
    // the catalog agree with the record length of the converted table.
    EXPECT_EQ(area_word(wa::record_length), 2 * char4 + 4 + 7) << "the catalog's record";
    EXPECT_EQ(area_word(wa::column_count), 4);
    end_work(true);
  }
}

// A record above 75 bytes of which at most 74 % count in the estimate is stored compressed.
TEST_F(AlterTable, TheNewTableTakesTheFormOfItsRecord) {
  const std::int32_t t = create_table("T", {{"K", tc::character, 4}, {"A", tc::character, 4}}, 1);
  end_work(false);
  ASSERT_EQ(insert_rows(t, {{"k1", "a1"}}), (std::vector<std::int32_t>{0}));
  struct Case {
    std::int32_t length;  // of the added column
    std::int32_t record;
    std::int32_t kind;  // of the new table: its form's digits and 3
  };
  // The two cases lie on either side of the limit. T's own columns take 10 bytes and the added one
  // its length plus 1: 65 gives 10 + 66 = 76, which is above 75, and 64 gives exactly 75, which is
  // not.
  for (const Case& c : {Case{65, 76, 113}, Case{64, 75, 13}}) {
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    ASSERT_EQ(begin_alter("T").result, 0);
    ASSERT_EQ(add_column(t, {.name = "C", .type = tc::character, .length = c.length}), 0);
    EXPECT_EQ(area_word(wa::record_length), c.record);
    ASSERT_EQ(end_alter(t), 0);
    // Read between the end and the rollback, while the block returned belongs to the new table.
    // Before the end it would still describe the old one.
    EXPECT_EQ(pw(ddgetxdesc3_c(usr_), exec::tda::table_kind), c.kind) << c.record;
    // Rolled back so that the second case starts from the same record of 10 bytes and not from the
    // one just widened.
    end_work(true);
  }
}

// A sequence default: next values give every stored row its own value, and the sequence is
// free again after the statement; the current value needs one taken before.
TEST_F(AlterTable, SequenceDefaults) {
  const std::int32_t t = create_table("T", {{"K", tc::character, 4}}, 1);
  end_work(false);
  // An id chosen by the test; sequence_rows writes what the catalog needs for it, in a transaction
  // of its own that ends before the ALTER starts.
  constexpr std::int32_t q = 7001;
  begin();
  next_statement();
  sequence_rows(q);
  end();
  ASSERT_EQ(insert_rows(t, {{"k1"}, {"k2"}, {"k3"}}), (std::vector<std::int32_t>{0, 0, 0}));
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T").result, 0);
  // The session has not taken a next value of this sequence, so it has no current value and the
  // column is refused when it is added, not when the rows are filled.
  EXPECT_EQ(add_column(t, {.name = "C", .type = tc::integer, .sequence = q, .sequence_kind = acs::current_value}),
            -14721);
  end_work(true);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T").result, 0);
  // NOT NULL is allowed here, although the default is no constant, because each stored row will
  // receive a number. The values are not drawn by this call: it only notes the sequence in the
  // ALTER record, and the end takes one value per row.
  ASSERT_EQ(add_column(t, {.name = "S",
                           .type = tc::integer,
                           .default_text = "NEXT_VALUE FOR Q",
                           .not_null = true,
                           .sequence = q,
                           .sequence_kind = acs::next_values}),
            0);
  EXPECT_EQ(alter_record()[aw::fill_sequence], q);
  ASSERT_EQ(end_alter(t), 0);
  end_work(false);
  const std::vector<Bytes> rows = read_rows(t, char4, char4 + 7);
  ASSERT_EQ(rows.size(), 3U);
  // The rows come back in key order, so k1, k2 and k3 must hold 1, 2 and 3 behind their key. A
  // single default image copied into the rows would give the same value three times.
  for (std::int32_t n = 0; n < 3; ++n)
    EXPECT_EQ(Bytes(rows[static_cast<std::size_t>(n)].begin() + char4, rows[static_cast<std::size_t>(n)].end()),
              number_value(n + 1, 10))
        << n;
  // The first word receives the result and the second names the session, the same shape that the
  // executors' status arrays have.
  std::array<std::int32_t, 2> record{0, usr_};
  std::int32_t next = 0;
  dssequencevalue3_c(record.data(), q, 1, &next);
  EXPECT_EQ(record[0], 0) << "unlocked";
  // Three values went to the three rows, so the next one is 4. That the call succeeds at all shows
  // that the ALTER no longer holds the sequence.
  EXPECT_EQ(next, 4);
}

}  // namespace
}  // namespace tavik::testing::alter_table_test

namespace tavik::testing::alter_table_test {
namespace {

namespace act = ex::alter_column_type;

// Refusals of a change of type. They leave the ALTER usable, as the cases run one after another
// under a single begin and two accepted changes follow them.
TEST_F(AlterTable, AlterColumnTypeRefusals) {
  const std::int32_t t =
      create_table("T", {{"K", tc::character, 4}, {"A", tc::character, 4}, {"N", tc::integer}}, 1);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T").result, 0);
  struct Case {
    std::string_view column;
    std::array<std::int32_t, 3> spec;
    std::string_view collation;
    bool domain;
    std::int32_t result;
  };
  // The cases change one thing at a time: the type asked for on key column K is the same one that
  // is refused on A only when it comes from a domain. Between characters and numbers, or
  // characters and dates, there is no conversion in either direction, which gives `incompatible`
  // whatever the lengths are.
  const std::vector<Case> cases = {
      {"B", {tc::character, 6, -1}, "", false, act::no_column},
      {"A", {99, -1, -1}, "", false, act::bad_type},
      {"K", {tc::character, 6, -1}, "", false, act::in_key},
      {"A", {tc::character, 6, -1}, "", true, act::domain},
      {"N", {tc::character, 10, -1}, "", false, act::incompatible},
      {"A", {tc::integer, -1, -1}, "", false, act::incompatible},
      {"A", {tc::date, 8, 0}, "", false, act::incompatible},
      {"N", {tc::integer, -1, -1}, "UCS_BASIC", false, act::collation_not_allowed},
      {"A", {tc::character, 4, -1}, "NO_COLLATION", false, act::no_collation},
  };
  // Kept to show at the end of the test that an accepted change moves the rows to another table.
  const std::int32_t block = ddgetxdesc3_c(usr_);
  for (const Case& c : cases) {
    EXPECT_EQ(alter_type(t, c.column, c.spec, c.collation, c.domain), c.result) << c.column << " " << c.spec[0];
    // The action is entered in the ALTER record before the checks are made, so it is set after a
    // refusal too and does not say that the change succeeded.
    EXPECT_EQ(alter_record()[aw::action_kind], aw::action::alter_column_type);
  }
  // Stating the type the column already has is accepted and is not an error. The BIGINT after it
  // is the change that needs a conversion, and the block is compared only after both.
  EXPECT_EQ(alter_type(t, "A", {tc::character, 4, -1}), 0) << "no change";
  EXPECT_EQ(alter_type(t, "N", {tc::bigint, -1, -1}, "", false), 0) << "a wider number";
  EXPECT_NE(ddgetxdesc3_c(usr_), block);
  end_work(true);
}

// A change of type converts the stored rows at once; the COLUMNS row and the table's record
// take the new length.
TEST_F(AlterTable, AlterColumnTypeConvertsTheStoredRows) {
  const std::int32_t t = create_table("T", {{"K", tc::character, 4}, {"A", tc::character, 4}}, 1);
  end_work(false);
  const std::vector<std::vector<std::string>> rows = {{"k1", "a1"}, {"k2", "a2"}};
  ASSERT_EQ(insert_rows(t, rows), (std::vector<std::int32_t>{0, 0}));
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T").result, 0);
  const std::int32_t block = ddgetxdesc3_c(usr_);
  ASSERT_EQ(alter_type(t, "A", {tc::character, 6, -1}), 0);
  // Unlike the plain ADD COLUMN, which leaves the copying to the end, this action has moved the
  // rows when it returns. The end that follows has only to close the statement.
  EXPECT_NE(ddgetxdesc3_c(usr_), block) << "converted at once";
  ASSERT_EQ(end_alter(t), 0);
  end_work(false);
  std::vector<Bytes> expected;
  for (const auto& r : rows) {
    // The key keeps its 5 bytes and A is padded to the new length, 7 bytes with the lead byte, so
    // a row has 12 bytes instead of 10. Old padding must not be mistaken for the new one: the two
    // extra bytes are blanks as well.
    Bytes b = text_value(r[0], 4);
    const Bytes a = text_value(r[1], 6);
    b.insert(b.end(), a.begin(), a.end());
    expected.push_back(b);
  }
  EXPECT_EQ(read_rows(t, char4, char4 + 7), expected);
  // To a varying type: the record gains the column's length field.
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  EXPECT_EQ(seen("COLUMNS", {{"TABLE_SYSID", t}, {"COLUMN_NAME", std::string("A")}}, {{"INTERNAL_LENGTH", 0}}),
            (std::vector<Value>{Value{7}}));
  EXPECT_EQ(seen("TABLES", {{"TABLE_SYSID", t}}, {{"TABLE_RECLEN", 0}}), (std::vector<Value>{Value{char4 + 7}}));
  ASSERT_EQ(begin_alter("T").result, 0);
  ASSERT_EQ(alter_type(t, "A", {tc::character_varying, 6, -1}), 0);
  // CHARACTER VARYING(6) takes the same 7 bytes as CHARACTER(6), so the record grows by the length
  // prefix alone.
  const std::int32_t record = char4 + 7 + ex::length_prefix(tc::character_varying, 6);
  EXPECT_EQ(area_word(wa::record_length), record);
  ASSERT_EQ(end_alter(t), 0);
  end_work(false);
  const std::vector<Bytes> varying = read_rows(t, char4, record);
  // Only the first 5 + 3 bytes of a row are compared: the key, the lead byte of A and the two
  // characters of its value. The bytes behind them, the padding and the length field, are left out
  // of the comparison.
  ASSERT_EQ(varying.size(), rows.size());
  for (std::size_t k = 0; k < rows.size(); ++k)
    EXPECT_EQ(Bytes(varying[k].begin(), varying[k].begin() + char4 + 3),
              Bytes(expected[k].begin(), expected[k].begin() + char4 + 3))
        << k;
}

}  // namespace
}  // namespace tavik::testing::alter_table_test

namespace tavik::testing::alter_table_test {
namespace {

// An added column's CHECK takes the next reserved id, keeps the column's action, and marks
// the stored rows for checking; a second constraint of the same name is refused.
TEST_F(AlterTable, ColumnCheck) {
  const std::int32_t t = create_table("T", {{"K", tc::character, 4}}, 1);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  // Two checks are announced and so two ids are reserved. The first check takes one and the
  // refused second one the other, which is why the third attempt below finds no id left.
  ASSERT_EQ(begin_alter("T", "", {0, 0, 0, 0, 2, 0}).result, 0);
  ASSERT_EQ(add_column(t, {.name = "C", .type = tc::integer}), 0);
  // Adds the same condition under the given name; an empty name asks the system for one. The
  // length of the text, 5, counts the characters of "C > 0" and not the bytes of its national
  // form.
  const auto check = [&](std::string_view name, std::int32_t* id) {
    next_statement();
    auto s = status();
    const std::string text = national("C > 0");
    const std::int32_t characters = 5;
    const std::int32_t name_length = length_of(name);
    std::array<std::int32_t, 2> deferral{0, 0};
    ddatach3(s.data(), &t, nullptr, nullptr, bytes_of(name), &name_length, bytes_of(text), &characters,
             deferral.data(), id);
    return s[0];
  };
  EXPECT_EQ(ddgetcheckrows3_c(usr_), 0);
  std::int32_t id = 0;
  ASSERT_EQ(check("", &id), 0);
  // reserved_before is the number in front of the first reserved id, so the first constraint of a
  // statement gets that number plus 1. The tests use this rule to know an id before the call.
  EXPECT_EQ(id, alter_record()[aw::reserved_before] + 1);
  EXPECT_EQ(ddgetcheckrows3_c(usr_), 1);
  // The check belongs to the added column, so the statement is still an ADD COLUMN. A key on an
  // added column, in contrast, changes the action kind.
  EXPECT_EQ(alter_record()[aw::action_kind], aw::action::add_column);
  EXPECT_EQ(seen("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_NAME", std::string()}}),
            (std::vector<Value>{Value{"SQL_TABLE_CHECK_" + std::to_string(id)}}));
  std::int32_t again = 0;
  // The name was generated from the id, yet it occupies the name space like one that a user chose.
  EXPECT_EQ(check("SQL_TABLE_CHECK_" + std::to_string(id), &again), ex::add_table_check::name_taken);
  EXPECT_EQ(check("THIRD", &again), ex::code::invalid_parameter) << "past the reserved ids";
  end_work(true);
}

// The key of an added column: the column's constraint under the ADD COLUMN's action.
std::int32_t column_key(std::int32_t usr, std::int32_t table, std::string_view column, std::string_view name,
                        std::int32_t kind) {
  // The status array is set up by hand, the result in the first word and the session in the
  // second, since a free function cannot reach the fixture's status(). It does not start a
  // statement either, so the test calls next_statement first. An empty name has length 0 and asks
  // for a name made by the system.
  std::array<std::int32_t, 2> s{0, usr};
  const std::int32_t column_length = length_of(column);
  const std::int32_t name_length = length_of(name);
  std::array<std::int32_t, 2> scratch{};
  ddatacu3(s.data(), &table, bytes_of(column), &column_length, bytes_of(name), &name_length, &kind, scratch.data());
  return s[0];
}

// UNIQUE on an added column of an empty table: the constraint takes the statement's next
// reserved id and a name of the system's, its index key the column and the primary key, and
// its index stands in storage after the commit.
TEST_F(AlterTable, UniqueAddedColumnOfAnEmptyTable) {
  const std::int32_t t = create_table("T", {{"K", tc::character, 4}}, 1);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T", "", {0, 0, 0, 1, 0, 0}).result, 0);
  ASSERT_EQ(add_column(t, {.name = "U", .type = tc::integer}), 0);
  next_statement();
  // The column must already have been added by the same ALTER or exist in the table. The work is
  // then rolled back and begun again, so that the accepted call starts with its one reserved id
  // unused.
  EXPECT_EQ(column_key(usr_, t, "NOPE", "", ex::column_key::unique), ex::code::invalid_parameter)
      << "not a column of the table";
  end_work(true);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T", "", {0, 0, 0, 1, 0, 0}).result, 0);
  ASSERT_EQ(add_column(t, {.name = "U", .type = tc::integer}), 0);
  // Computed before the call, as the executor does not hand the id back; the catalog and directory
  // checks below look the constraint up by it.
  const std::int32_t id = alter_record()[aw::reserved_before] + 1;
  next_statement();
  ASSERT_EQ(column_key(usr_, t, "U", "", ex::column_key::unique), 0);
  EXPECT_EQ(alter_record()[aw::action_kind], aw::action::add_unique_column);
  next_statement();
  // One unique constraint was announced and the first call used its id. The refusal does not spoil
  // the ALTER: the end succeeds and the first constraint stays.
  EXPECT_EQ(column_key(usr_, t, "U", "SECOND", ex::column_key::unique), ex::code::invalid_parameter)
      << "past the reserved ids";
  ASSERT_EQ(end_alter(t), 0);
  EXPECT_EQ(seen("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_NAME", std::string()}}),
            (std::vector<Value>{Value{"SQL_UNIQUE_" + std::to_string(id)}}));
  const std::int32_t integer_storage = alter_storage_of(tc::integer);
  // The constraint has one key column of its own, but its index key continues with the table's
  // primary key: 7 bytes for U and 5 for K make 12. Both columns together are the whole index
  // record, hence two record columns and the same 12 bytes again.
  EXPECT_EQ(seen("TABLE_CONSTRAINTS", {{"TABLE_SYSID", t}, {"CONSTRAINT_TYPE", std::string("UNIQUE")},
                                       {"CONSTRAINT_SYSID", id}},
                 {{"CONSTRAINT_KEYCOLS", 0}, {"CONSTRAINT_KEYLEN", 0}, {"CONSTRAINT_RECCOLS", 0},
                  {"CONSTRAINT_RECLEN", 0}}),
            (std::vector<Value>{Value{1}, Value{integer_storage + char4}, Value{2}, Value{integer_storage + char4}}));
  EXPECT_EQ(seen("KEY_COLUMN_USAGE", {{"TABLE_SYSID", t}, {"CONSTRAINT_SYSID", id}, {"ORDINAL_POSITION", 1}},
                 {{"COLUMN_NAME", std::string()}}),
            (std::vector<Value>{Value{std::string("U")}}));
  end_work(false);
  // Checked after the commit because that is when the index tree has to stand in storage; the tree
  // is registered under the constraint's id.
  EXPECT_TRUE(in_directory(sysdb, id));
}

// PRIMARY KEY on an added column of an empty table with the internal key: the key column
// takes the front of a record 12 bytes shorter, the internal key's rows go, and the index of
// an earlier UNIQUE, whose key ended with the internal key, is rebuilt over the new key.
TEST_F(AlterTable, PrimaryKeyAddedColumnReplacesTheInternalKey) {
  namespace nt = kernel::next_table_block;
  const std::int32_t t = create_table("T", {{"A", tc::character, 4}}, 0);
  end_work(false);
  // The stored width of the internal key column, which stands at the front of a table without a
  // key of its own.
  constexpr std::int32_t internal = 12;
  const std::int32_t integer_storage = alter_storage_of(tc::integer);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T", "", {0, 0, 0, 1, 0, 0}).result, 0);
  ASSERT_EQ(add_column(t, {.name = "U", .type = tc::integer}), 0);
  const std::int32_t unique = alter_record()[aw::reserved_before] + 1;
  next_statement();
  ASSERT_EQ(column_key(usr_, t, "U", "", ex::column_key::unique), 0);
  ASSERT_EQ(end_alter(t), 0);
  end_work(false);
  // Internal key, A and U: 12 + 5 + 7 = 24 bytes. The first ALTER only prepares the unique index,
  // whose key at this point is U followed by the internal key, 7 + 12 = 19 bytes.
  const std::int32_t record = internal + char4 + integer_storage;
  ASSERT_EQ(directory_entry(usr_, sysdb, unique).value()[nt::key_length], integer_storage + internal);

  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T", "", {0, 1, 0, 0, 0, 0}).result, 0);
  ASSERT_EQ(add_column(t, {.name = "C", .type = tc::integer}), 0);
  const std::int32_t key = alter_record()[aw::reserved_before] + 1;
  next_statement();
  ASSERT_EQ(column_key(usr_, t, "C", "", ex::column_key::primary_key), 0);
  EXPECT_EQ(alter_record()[aw::action_kind], aw::action::add_primary_key_column);
  // The new column adds 7 bytes and the internal key takes its 12 away, so the record shrinks from
  // 24 to 19. The figure is already right after the action, before the end converts anything.
  EXPECT_EQ(area_word(wa::record_length), record + integer_storage - internal);
  ASSERT_EQ(end_alter(t), 0);
  EXPECT_EQ(seen("OBJECTS", {{"OBJECT_SYSID", key}}, {{"OBJECT_NAME", std::string()}}),
            (std::vector<Value>{Value{"SQL_PRIMARY_KEY_" + std::to_string(key)}}));
  // The key is column C alone, 7 bytes, while the record length of a primary key is that of the
  // whole row, because the table itself is stored by this key.
  EXPECT_EQ(seen("TABLE_CONSTRAINTS", {{"TABLE_SYSID", t}, {"CONSTRAINT_TYPE", std::string("PRIMARY KEY")},
                                       {"CONSTRAINT_SYSID", key}},
                 {{"CONSTRAINT_KEYLEN", 0}, {"CONSTRAINT_RECLEN", 0}}),
            (std::vector<Value>{Value{integer_storage}, Value{record + integer_storage - internal}}));
  EXPECT_FALSE(seen("COLUMNS", {{"TABLE_SYSID", t}, {"COLUMN_NAME", std::string("TAVIK_ROWID")}},
                    {{"ORDINAL_POSITION", 0}}))
      << "the internal key column is gone";
  // C was added last but is now the key, and the key must stand at offset 0 of the record. A and U
  // move behind it.
  EXPECT_EQ(seen("COLUMNS", {{"TABLE_SYSID", t}, {"COLUMN_NAME", std::string("C")}}, {{"INTERNAL_OFFSET", 0}}),
            (std::vector<Value>{Value{0}}));
  // The index key was U and the internal key, 19 bytes; it is now U and C, 2 * 7 = 14. Without the
  // rebuild its entries would end with a key that no longer leads to a row.
  EXPECT_EQ(seen("TABLE_CONSTRAINTS", {{"TABLE_SYSID", t}, {"CONSTRAINT_TYPE", std::string("UNIQUE")},
                                       {"CONSTRAINT_SYSID", unique}},
                 {{"CONSTRAINT_KEYLEN", 0}, {"CONSTRAINT_RECCOLS", 0}}),
            (std::vector<Value>{Value{2 * integer_storage}, Value{2}}))
      << "the unique index's key ends with the new key";
  end_work(false);
  EXPECT_EQ(directory_entry(usr_, sysdb, unique).value()[nt::key_length], 2 * integer_storage);
  // The table has no rows, so what is checked is that it can be opened with the new key length and
  // record length.
  EXPECT_EQ(read_rows(t, integer_storage, record + integer_storage - internal), std::vector<Bytes>{});
}

// The FOREIGN KEY of an added column, referencing the primary key of `referenced` with the
// delete rule.
std::int32_t column_reference(std::int32_t usr, std::int32_t table, std::string_view column,
                              std::string_view referenced, std::int32_t delete_rule) {
  // The constraint name, the schema and the referenced columns are left out by a length or count
  // of 0, which makes the key refer to the primary key of a table in the user's own schema. The
  // second rule stays at 4, the value that the tests use for NO ACTION.
  std::array<std::int32_t, 2> s{0, usr};
  const std::int32_t column_length = length_of(column);
  const std::int32_t none = 0;
  const std::int32_t referenced_length = length_of(referenced);
  const std::array<std::int32_t, 2> rules{delete_rule, 4};
  std::array<std::int32_t, 2> scratch{};
  ddatacf3(s.data(), &table, bytes_of(column), &column_length, nullptr, &none, nullptr, &none, bytes_of(referenced),
           &referenced_length, nullptr, &none, scratch.data(), rules.data());
  return s[0];
}

// A foreign key on an added column of a table with rows: the default that every row takes
// must be a key of the referenced table, unless it is NULL; the rows take the column at once
// and the key's index is built from them. ON DELETE CASCADE generates the trigger that
// carries it out, NO ACTION none.
TEST_F(AlterTable, ReferencingAddedColumnChecksItsDefault) {
  namespace ref = ex::column_reference;
  const std::int32_t p = create_table("P", {{"K", tc::character, 4}}, 1);
  const std::int32_t c = create_table("C", {{"K", tc::character, 4}}, 1);
  end_work(false);
  ASSERT_EQ(insert_rows(p, {{"k7"}}), (std::vector<std::int32_t>{0}));
  ASSERT_EQ(insert_rows(c, {{"c1"}, {"c2"}}), (std::vector<std::int32_t>{0, 0}));
  // The codes that the executor takes for the delete rule. The catalog shows them as the texts
  // CASCADE and NO ACTION, which are compared further down.
  constexpr std::int32_t cascade = 1;
  constexpr std::int32_t no_action = 4;
  struct Case {
    std::string default_text;
    std::int32_t rule;
    std::int32_t result;
  };
  // P holds only k7. The default 'k8' would give both rows of C a value without a referenced row
  // and is refused; NULL refers to nothing and passes. The accepted cases differ in their ending:
  // the NULL case is rolled back so that the last one can add column R again and commit it.
  for (const Case& k : {Case{"'k8'", no_action, ref::no_unique_key}, Case{"NULL", no_action, 0},
                        Case{"'k7'", cascade, 0}}) {
    SCOPED_TRACE(k.default_text);
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    ASSERT_EQ(begin_alter("C", "", {0, 0, 1, 0, 0, 0}).result, 0);
    ASSERT_EQ(add_column(c, {.name = "R", .type = tc::character, .length = 4, .default_text = k.default_text}), 0);
    // Read after the column has been added and before the key is: the column itself takes no
    // reserved id.
    const std::int32_t key = alter_record()[aw::reserved_before] + 1;
    next_statement();
    ASSERT_EQ(column_reference(usr_, c, "R", "P", k.rule), k.result);
    if (k.result != 0) {
      end_work(true);
      continue;
    }
    EXPECT_EQ(alter_record()[aw::action_kind], aw::action::add_referencing_column);
    ASSERT_EQ(end_alter(c), 0);
    EXPECT_EQ(seen("REFER_CONSTRAINTS", {{"TABLE_SYSID", c}, {"CONSTRAINT_SYSID", key}},
                   {{"UNIQUE_TABLE_SYSID", 0}, {"DELETE_RULE", std::string()}}),
              (std::vector<Value>{Value{p}, Value{std::string(k.rule == cascade ? "CASCADE" : "NO ACTION")}}));
    // The generated trigger is looked up under the id directly behind the key's own. For NO ACTION
    // no object may stand there.
    const auto trigger = seen("OBJECTS", {{"OBJECT_SYSID", key + 1}}, {{"OBJECT_TYPE", std::string()}});
    if (k.rule != cascade) {
      EXPECT_FALSE(trigger.has_value());
      end_work(true);
      continue;
    }
    EXPECT_EQ(trigger, (std::vector<Value>{Value{std::string("GENERATED")}}));
    end_work(false);
    EXPECT_TRUE(in_directory(sysdb, key)) << "the key's index";
    // Both rows took the same default, k7, and they were not removed or altered by the check
    // against P. The record has 10 bytes, 5 for the key and 5 for R.
    EXPECT_EQ(read_rows(c, char4, 2 * char4), char4_rows({{"c1", "k7"}, {"c2", "k7"}}));
  }
}

// ADD PRIMARY KEY or UNIQUE over existing columns.
std::int32_t table_key(std::int32_t usr, std::int32_t table, std::string_view name, std::int32_t kind,
                       const std::vector<std::string>& columns) {
  // The column names go over as one string without separators, and the array of lengths says where
  // to cut: {"A", "NOPE"} becomes "ANOPE" with the lengths 1 and 4. Their order is the order of
  // the key columns.
  std::array<std::int32_t, 2> s{0, usr};
  const std::int32_t name_length = length_of(name);
  std::string names;
  std::vector<std::int32_t> lengths;
  for (const std::string& c : columns) {
    names += c;
    lengths.push_back(length_of(c));
  }
  const auto count = static_cast<std::int32_t>(columns.size());
  ddatatu3(s.data(), &table, bytes_of(name), &name_length, &kind, &count, bytes_of(names), lengths.data());
  return s[0];
}

// UNIQUE over existing columns builds its index from the stored rows, which must not hold
// equal keys; PRIMARY KEY then converts the rows of a table with the internal key (its 12
// bytes stand as the first CHARACTER(11) column to the row layer) into rows whose key is the
// column, and rebuilds the UNIQUE index over the new key.
TEST_F(AlterTable, TableKeysOverExistingColumns) {
  namespace nt = kernel::next_table_block;
  namespace tk = ex::table_key;
  const std::int32_t h = create_table("H", {{"A", tc::character, 11}, {"B", tc::character, 11}}, 0);
  end_work(false);
  // The third argument gives the row layer the column length of 11 in place of 4. The values r1
  // and r2 fill the place of the internal key, so three values are given for a table with two
  // declared columns.
  ASSERT_EQ(insert_rows(h, {{"r1", "a1", "b"}, {"r2", "a2", "b"}}, 11), (std::vector<std::int32_t>{0, 0}));
  constexpr std::int32_t width = 12;
  struct Case {
    std::vector<std::string> columns;
    std::int32_t result;
  };
  std::int32_t unique = 0;
  std::int32_t refused = 0;
  // B holds "b" in both rows and cannot be unique; A can. The refused case is rolled back, so the
  // second one starts from the same table without a constraint.
  for (const Case& c : {Case{{"B"}, tk::duplicate_keys}, Case{{"A"}, 0}}) {
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    ASSERT_EQ(begin_alter("H", "", {0, 0, 0, 1, 0, 0}).result, 0);
    // The id is noted before the call. After the loop `unique` is that of the accepted constraint
    // and `refused` that of the one rolled back.
    unique = alter_record()[aw::reserved_before] + 1;
    next_statement();
    EXPECT_EQ(table_key(usr_, h, "", ex::column_key::unique, c.columns), c.result) << c.columns.front();
    if (c.result == 0) {
      EXPECT_EQ(alter_record()[aw::action_kind], aw::action::add_table_constraint);
      ASSERT_EQ(end_alter(h), 0);
    } else {
      refused = unique;
    }
    end_work(c.result != 0);
  }
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  // This relies on the ids being different: the rolled back id must not be handed out again, or
  // the constraint added afterwards would be found under it.
  EXPECT_FALSE(seen("OBJECTS", {{"OBJECT_SYSID", refused}}, {{"OBJECT_NAME", std::string()}}))
      << "the refused constraint's rows went with the rollback";
  end_work(true);
  // The index key is A and the internal key, 12 bytes each.
  ASSERT_EQ(directory_entry(usr_, sysdb, unique).value()[nt::key_length], 2 * width);

  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("H", "", {0, 1, 0, 0, 0, 0}).result, 0);
  next_statement();
  // A becomes the key, and as the rows hold a1 and a2 there it can be one. The rows lose the 12
  // bytes of the internal key in front and keep A and B.
  ASSERT_EQ(table_key(usr_, h, "HK", ex::column_key::primary_key, {"A"}), 0);
  ASSERT_EQ(end_alter(h), 0);
  end_work(false);
  const Bytes b = text_value("b", 11);
  std::vector<Bytes> expected;
  for (const char* a : {"a1", "a2"}) {
    Bytes row = text_value(a, 11);
    row.insert(row.end(), b.begin(), b.end());
    expected.push_back(row);
  }
  EXPECT_EQ(read_rows(h, width, 2 * width), expected);
  // The key of the index is now A followed by the primary key, which is A too. Because the new key
  // is as wide as the internal key was, the length is again 24.
  EXPECT_EQ(directory_entry(usr_, sysdb, unique).value()[nt::key_length], 2 * width) << "the column and the key";
  EXPECT_EQ(directory_entry(usr_, sysdb, unique).value()[nt::record_length], 2 * width);
}

// Refusals of ADD PRIMARY KEY and UNIQUE over existing columns.
TEST_F(AlterTable, TableKeyRefusals) {
  namespace tk = ex::table_key;
  const std::int32_t t = create_table("T", {{"K", tc::character, 4}, {"A", tc::integer}}, 1);
  end_work(false);
  struct Case {
    std::string_view name;
    std::int32_t kind;
    std::vector<std::string> columns;
    std::int32_t result;
  };
  // The table has a key already, which refuses a second one whatever its columns are. In the other
  // case the first column exists and the second does not, so the list has to be checked to its
  // end.
  const Case cases[] = {
      {"", ex::column_key::primary_key, {"A"}, tk::has_key},
      {"", ex::column_key::unique, {"A", "NOPE"}, tk::no_column},
  };
  for (const Case& c : cases) {
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    ASSERT_EQ(begin_alter("T", "", {0, 0, 0, 1, 0, 0}).result, 0);
    next_statement();
    EXPECT_EQ(table_key(usr_, t, c.name, c.kind, c.columns), c.result) << c.columns.back();
    end_work(true);
  }
  // A name in use by another constraint of the schema.
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T", "", {0, 0, 0, 1, 0, 0}).result, 0);
  next_statement();
  // This constraint is committed first, so the clash comes from a name in the catalog and not from
  // the running statement. The second attempt takes another column, K, to make the name the only
  // thing that is in the way.
  ASSERT_EQ(table_key(usr_, t, "U1", ex::column_key::unique, {"A"}), 0);
  ASSERT_EQ(end_alter(t), 0);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T", "", {0, 0, 0, 1, 0, 0}).result, 0);
  next_statement();
  EXPECT_EQ(table_key(usr_, t, "U1", ex::column_key::unique, {"K"}), tk::name_taken);
  end_work(true);
}

// ADD FOREIGN KEY over existing columns referencing the primary key of `referenced` (or its
// named column), NO ACTION.
std::int32_t table_reference(std::int32_t usr, std::int32_t table, const std::vector<std::string>& columns,
                             std::string_view referenced, std::string_view referenced_column = {}) {
  // Names of the key's columns are joined without separators and cut by their lengths. A count of
  // 0 referenced columns means the primary key of the referenced table; naming one column lets the
  // key refer to a unique constraint instead.
  std::array<std::int32_t, 2> s{0, usr};
  std::string names;
  std::vector<std::int32_t> lengths;
  for (const std::string& c : columns) {
    names += c;
    lengths.push_back(length_of(c));
  }
  const auto count = static_cast<std::int32_t>(columns.size());
  const std::int32_t none = 0;
  const std::int32_t referenced_length = length_of(referenced);
  const std::array<std::int32_t, 2> rules{4, 4};
  std::array<std::int32_t, 2> unused{};
  const std::int32_t referenced_count = referenced_column.empty() ? 0 : 1;
  const std::int32_t referenced_column_length = length_of(referenced_column);
  ddatatf3(s.data(), &table, nullptr, &none, &count, bytes_of(names), lengths.data(), nullptr, &none,
           bytes_of(referenced), &referenced_length, &referenced_count, bytes_of(referenced_column),
           &referenced_column_length, unused.data(), rules.data());
  return s[0];
}

// A foreign key over existing columns: the key must match the referenced key column for
// column, every stored row must have its referenced row, and the key's index is built from
// the rows.
TEST_F(AlterTable, ForeignKeyOverExistingColumns) {
  namespace tr = ex::table_reference;
  // P has the keys k1 and k2. C refers to both with its column R, and D holds k9, which P does not
  // have.
  const std::int32_t p = create_table("P", {{"K", tc::character, 4}}, 1);
  const std::int32_t c =
      create_table("C", {{"K", tc::character, 4}, {"R", tc::character, 4}, {"S", tc::character, 4}}, 1);
  const std::int32_t d = create_table("D", {{"K", tc::character, 4}, {"R", tc::character, 4}}, 1);
  end_work(false);
  ASSERT_EQ(insert_rows(p, {{"k1"}, {"k2"}}), (std::vector<std::int32_t>{0, 0}));
  ASSERT_EQ(insert_rows(c, {{"c1", "k1", "x"}, {"c2", "k2", "y"}}), (std::vector<std::int32_t>{0, 0}));
  ASSERT_EQ(insert_rows(d, {{"d1", "k9"}}), (std::vector<std::int32_t>{0}));
  struct Case {
    std::string_view table;
    std::int32_t id;
    std::vector<std::string> columns;
    std::int32_t result;
  };
  // The first case gives two columns for a key of one and is refused before any row matters, the
  // second fails on the row with k9, and the third is the same statement with rows that fit. C can
  // be used twice because the first attempt is rolled back.
  const Case cases[] = {
      {"C", c, {"R", "S"}, tr::not_matching},
      {"D", d, {"R"}, tr::rows_violate},
      {"C", c, {"R"}, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.table) + " " + k.columns.back());
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    ASSERT_EQ(begin_alter(k.table, "", {0, 0, 1, 0, 0, 0}).result, 0);
    const std::int32_t key = alter_record()[aw::reserved_before] + 1;
    next_statement();
    EXPECT_EQ(table_reference(usr_, k.id, k.columns, "P"), k.result);
    if (k.result != 0) {
      end_work(true);
      continue;
    }
    ASSERT_EQ(end_alter(k.id), 0);
    // The row names P by its id although the statement gave its name, so it shows which table the
    // name was resolved to.
    EXPECT_EQ(seen("REFER_CONSTRAINTS", {{"TABLE_SYSID", k.id}, {"CONSTRAINT_SYSID", key}},
                   {{"UNIQUE_TABLE_SYSID", 0}}),
              (std::vector<Value>{Value{p}}));
    end_work(false);
    EXPECT_TRUE(in_directory(sysdb, key)) << "the key's index";
  }
}

// DROP CONSTRAINT: a CHECK's rows go and no stored row is touched; a UNIQUE constraint's index
// tree goes, and RESTRICT refuses it while a foreign key refers to it, which CASCADE takes
// with it, index tree and all.
TEST_F(AlterTable, DropConstraint) {
  namespace dr = ex::drop_constraint;
  const std::int32_t t = create_table("T", {{"K", tc::character, 4}, {"A", tc::integer}}, 1);
  const std::int32_t f = create_table("F", {{"K", tc::character, 4}, {"R", tc::integer}}, 1);
  end_work(false);
  // Starts a new ALTER and returns the first id reserved for it. With an empty announcement
  // nothing is reserved, and the callers ignore the value then. The checks inside are EXPECT_
  // macros, as a fatal one cannot leave a lambda that returns a value.
  const auto alter = [&](std::string_view table, std::array<std::int32_t, ex::alter_announcement::words> announced) {
    EXPECT_NO_FATAL_FAILURE(work_as("ADAM"));
    EXPECT_EQ(begin_alter(table, "", announced).result, 0);
    next_statement();
    return alter_record()[aw::reserved_before] + 1;
  };
  const auto drop = [&](std::int32_t table, std::string_view name, std::int32_t behaviour) {
    next_statement();
    auto s = status();
    const std::int32_t name_length = length_of(name);
    ddatdrt3(s.data(), &table, bytes_of(name), &name_length, &behaviour);
    return s[0];
  };
  // The drop behaviour as the executor takes it: 0 is CASCADE, so a test must pass RESTRICT
  // explicitly to have dependants refuse the drop.
  constexpr std::int32_t cascade = 0;
  constexpr std::int32_t restrict = 1;
  // Three committed statements prepare the dependants: U1 is unique over T.A, C1 is a check on the
  // same column, and the foreign key of F refers to T.A.
  const std::int32_t unique = alter("T", {0, 0, 0, 1, 0, 0});
  ASSERT_EQ(table_key(usr_, t, "U1", ex::column_key::unique, {"A"}), 0);
  ASSERT_EQ(end_alter(t), 0);
  end_work(false);
  const std::int32_t check = alter("T", {0, 0, 0, 0, 1, 0});
  {
    auto s = status();
    const std::string text = national("A > 0");
    const std::int32_t characters = length_of("A > 0");
    const std::int32_t name_length = length_of("C1");
    const std::array<std::int32_t, 2> deferral{0, 0};
    std::int32_t id = 0;
    ddatath3(s.data(), &t, bytes_of("C1"), &name_length, bytes_of(text), &characters, deferral.data(), &id);
    ASSERT_EQ(s[0], 0);
  }
  ASSERT_EQ(end_alter(t), 0);
  end_work(false);
  const std::int32_t foreign = alter("F", {0, 0, 1, 0, 0, 0});
  // The column is named because A is not T's primary key. The reference therefore rests on U1, and
  // that is what makes U1 hard to drop later.
  ASSERT_EQ(table_reference(usr_, f, {"R"}, "T", "A"), 0);
  ASSERT_EQ(end_alter(f), 0);
  end_work(false);
  ASSERT_TRUE(in_directory(sysdb, foreign));

  alter("T", {});
  // Kept to show that the drop of a check leaves the rows in the table they are in: a conversion
  // would change the block.
  const std::int32_t rows = ddgetxdesc3_c(usr_);
  EXPECT_EQ(drop(t, "C1", restrict), 0);
  EXPECT_EQ(ddgetxdesc3_c(usr_), rows) << "no conversion";
  EXPECT_FALSE(seen("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", check}}, {{"CONSTRAINT_SYSID", 0}}));
  EXPECT_EQ(drop(t, "NOPE", restrict), dr::no_constraint);
  // The check comes back with this rollback, and the drops of U1 that follow start from the full
  // set of constraints.
  end_work(true);

  alter("T", {});
  // The refusal has to come before anything is removed; the index of U1 is still in the directory
  // after the rollback.
  EXPECT_EQ(drop(t, "U1", restrict), dr::referred_to);
  end_work(true);
  ASSERT_TRUE(in_directory(sysdb, unique));

  alter("T", {});
  ASSERT_EQ(drop(t, "U1", cascade), 0);
  ASSERT_EQ(end_alter(t), 0);
  // The ALTER was begun for T, yet the cascade removes catalog rows that belong to F. Here they
  // are already gone before the commit, while the index trees are checked after it.
  EXPECT_FALSE(seen("REFER_CONSTRAINTS", {{"TABLE_SYSID", f}, {"CONSTRAINT_SYSID", foreign}}, {{"TABLE_SYSID", 0}}));
  end_work(false);
  EXPECT_FALSE(in_directory(sysdb, unique));
  EXPECT_FALSE(in_directory(sysdb, foreign)) << "the referring foreign key's index";
}

// DROP COLUMN or DROP CONSTRAINT with a name and a drop behaviour (0 CASCADE, else RESTRICT).
std::int32_t drop_in_table(std::int32_t usr, bool column, std::int32_t table, std::string_view name,
                           std::int32_t behaviour) {
  // Both executors take the same arguments, so the tests can treat the loss of a key by its
  // constraint and by its column as two cases of one table. The name is a column's or a
  // constraint's accordingly.
  std::array<std::int32_t, 2> s{0, usr};
  const std::int32_t name_length = length_of(name);
  if (column) {
    ddatdrc3(s.data(), &table, bytes_of(name), &name_length, &behaviour);
  } else {
    ddatdrt3(s.data(), &table, bytes_of(name), &name_length, &behaviour);
  }
  return s[0];
}

// Refusals of DROP COLUMN: no such column, the internal key's, the last real column, and
// under RESTRICT a column of a key over more than one column.
TEST_F(AlterTable, DropColumnRefusals) {
  namespace dcr = ex::drop_column;
  // The three tables differ in their keys: K has a single column that is also its key, H has the
  // internal key, and M has a key over K and L.
  const std::int32_t k = create_table("K", {{"K", tc::character, 4}}, 1);
  const std::int32_t h = create_table("H", {{"A", tc::character, 4}}, 0);
  const std::int32_t m = create_table("M", {{"K", tc::character, 4}, {"L", tc::character, 4}, {"A", tc::integer}}, 2);
  end_work(false);
  struct Case {
    std::string_view table;
    std::int32_t id;
    std::string_view column;
    std::int32_t behaviour;
    std::int32_t result;
  };
  // The internal key column is answered like a name that does not exist. H still has that column
  // besides A, but it does not count, so A is the last one. The first four cases use CASCADE to
  // show that it does not help; only L depends on the behaviour.
  const Case cases[] = {
      {"M", m, "NOPE", 0, dcr::no_column},  {"H", h, "TAVIK_ROWID", 0, dcr::no_column},
      {"H", h, "A", 0, dcr::last_column},    {"K", k, "K", 0, dcr::last_column},
      {"M", m, "L", 1, dcr::in_use},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + "." + std::string(c.column));
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    ASSERT_EQ(begin_alter(c.table).result, 0);
    next_statement();
    EXPECT_EQ(drop_in_table(usr_, true, c.id, c.column, c.behaviour), c.result);
    end_work(true);
  }
}

// DROP COLUMN of a column outside the key: the rows lose its bytes, the key stays.
TEST_F(AlterTable, DropColumnConvertsTheStoredRows) {
  const std::int32_t t = create_table("T", {{"K", tc::character, 4}, {"A", tc::character, 4},
                                            {"B", tc::character, 4}}, 1);
  end_work(false);
  ASSERT_EQ(insert_rows(t, {{"k1", "a1", "b1"}, {"k2", "a2", "b2"}}), (std::vector<std::int32_t>{0, 0}));
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T").result, 0);
  next_statement();
  // RESTRICT is enough here, since no constraint uses A.
  ASSERT_EQ(drop_in_table(usr_, true, t, "A", 1), 0);
  EXPECT_EQ(alter_record()[aw::action_kind], aw::action::drop_column);
  // Three columns of 5 bytes made 15; without A there are 10, and the work area has the new length
  // before the end.
  EXPECT_EQ(area_word(wa::record_length), 2 * char4);
  ASSERT_EQ(end_alter(t), 0);
  // B closes the gap: from the third position at offset 10 it moves to the second at offset 5.
  // Rows and catalog must move together, or B would be read from the wrong bytes.
  EXPECT_EQ(seen("COLUMNS", {{"TABLE_SYSID", t}, {"COLUMN_NAME", std::string("B")}},
                 {{"ORDINAL_POSITION", 0}, {"INTERNAL_OFFSET", 0}}),
            (std::vector<Value>{Value{2}, Value{char4}}));
  end_work(false);
  EXPECT_EQ(read_rows(t, char4, 2 * char4), char4_rows({{"k1", "b1"}, {"k2", "b2"}}));
}

// The primary key goes, by DROP CONSTRAINT or with its column: the table gets the internal
// key back under the old key's id, the rows keep their bytes behind a generated key of 12
// bytes, and the UNIQUE index is rebuilt over the new key.
TEST_F(AlterTable, WithoutItsPrimaryKeyTheTableGetsTheInternalKeyBack) {
  namespace nt = kernel::next_table_block;
  constexpr std::int32_t internal = 12;
  struct Case {
    std::string table;
    bool column;  // DROP COLUMN K, else DROP CONSTRAINT of the key
    std::vector<std::vector<std::string>> kept;  // what the rows keep behind the new key
    std::int32_t id = 0;
  };
  // TK loses only the constraint, so K stays as an ordinary column and two values remain in a row.
  // TC loses the column itself and keeps A alone.
  std::vector<Case> cases = {{"TK", false, {{"k1", "a1"}, {"k2", "a2"}}}, {"TC", true, {{"a1"}, {"a2"}}}};
  for (Case& c : cases) c.id = create_table(c.table, {{"K", tc::character, 4}, {"A", tc::character, 4}}, 1);
  end_work(false);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.table);
    const std::int32_t t = c.id;
    // The key constraint's id follows the table's. It is needed twice: for the generated name of
    // the constraint to drop, and to find the internal key that takes over the same id.
    const std::int32_t key = t + 1;
    ASSERT_EQ(insert_rows(t, {{"k1", "a1"}, {"k2", "a2"}}), (std::vector<std::int32_t>{0, 0}));
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    ASSERT_EQ(begin_alter(c.table, "", {0, 0, 0, 1, 0, 0}).result, 0);
    const std::int32_t unique = alter_record()[aw::reserved_before] + 1;
    next_statement();
    // The unique constraint is added and committed before the key goes, so that there is an index
    // whose entries end with the old key.
    ASSERT_EQ(table_key(usr_, t, "", ex::column_key::unique, {"A"}), 0);
    ASSERT_EQ(end_alter(t), 0);
    end_work(false);

    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    ASSERT_EQ(begin_alter(c.table).result, 0);
    next_statement();
    const std::string dropped = c.column ? "K" : "SQL_PRIMARY_KEY_" + std::to_string(key);
    // Dropped with CASCADE in both cases.
    ASSERT_EQ(drop_in_table(usr_, c.column, t, dropped, 0), 0);
    const auto kept = static_cast<std::int32_t>(c.kept.front().size());
    // For TK this is 12 + 2 * 5 = 22 bytes, for TC 12 + 5 = 17.
    const std::int32_t record = internal + kept * char4;
    EXPECT_EQ(area_word(wa::record_length), record);
    ASSERT_EQ(end_alter(t), 0);
    EXPECT_EQ(seen("OBJECTS", {{"OBJECT_SYSID", key}}, {{"OBJECT_NAME", std::string()}}),
              (std::vector<Value>{Value{"SQL_INTERNAL_KEY_" + std::to_string(key)}}));
    // The internal key column has position 0 and offset 0, in front of the declared columns, whose
    // positions therefore still begin with 1.
    EXPECT_EQ(seen("COLUMNS", {{"TABLE_SYSID", t}, {"COLUMN_NAME", std::string("TAVIK_ROWID")}},
                   {{"ORDINAL_POSITION", 0}, {"INTERNAL_OFFSET", 0}}),
              (std::vector<Value>{Value{0}, Value{0}}));
    // A is the last column in both tables: at 22 - 5 = 17 behind the internal key and K, or at 17
    // - 5 = 12 directly behind the internal key.
    EXPECT_EQ(seen("COLUMNS", {{"TABLE_SYSID", t}, {"COLUMN_NAME", std::string("A")}}, {{"INTERNAL_OFFSET", 0}}),
              (std::vector<Value>{Value{record - char4}}));
    end_work(false);
    EXPECT_EQ(directory_entry(usr_, sysdb, unique).value()[nt::key_length], char4 + internal)
        << "the unique index's key ends with the internal key";
    // The rows come back in the order of their generated keys, which the test does not know. The
    // key is cut off and the remainders are sorted before they are compared.
    const std::vector<Bytes> rows = read_rows(t, internal, record);
    ASSERT_EQ(rows.size(), 2U);
    std::vector<Bytes> tails;
    for (const Bytes& r : rows) tails.emplace_back(r.begin() + internal, r.end());
    std::sort(tails.begin(), tails.end());
    EXPECT_EQ(tails, char4_rows(c.kept));
    EXPECT_NE(rows[0], rows[1]) << "each row its own generated key";
  }
}

// A constraint name in use is refused; so is a table that holds rows, which would all have
// the same default in the new key, and a PRIMARY KEY on a table that has a key of its own.
TEST_F(AlterTable, UniqueAddedColumnRefusals) {
  const std::int32_t t = create_table("T", {{"K", tc::character, 4}}, 1);
  // T stays empty, while O and H get a row each. O has a key of its own and H the internal key, so
  // has_rows is tested for both UNIQUE and PRIMARY KEY.
  const std::int32_t o = create_table("O", {{"K", tc::character, 4}}, 1);
  // The internal key's 12 bytes stand as a first CHARACTER(11) column to the row layer.
  const std::int32_t h = create_table("H", {{"A", tc::character, 11}}, 0);
  end_work(false);
  ASSERT_EQ(insert_rows(o, {{"k1"}}), (std::vector<std::int32_t>{0}));
  ASSERT_EQ(insert_rows(h, {{"r1", "a1"}}, 11), (std::vector<std::int32_t>{0}));
  struct Case {
    std::string_view table;
    std::int32_t id;
    std::string column;
    std::string_view name;
    std::int32_t result;
    // Only the first case commits. The second depends on it, as it needs the name DUP in the
    // catalog, so the order of the cases matters.
    bool commit;
    std::int32_t kind = ex::column_key::unique;
  };
  const Case cases[] = {
      {"T", t, "U", "DUP", 0, true},
      {"T", t, "V", "DUP", ex::column_key::name_taken, false},
      {"O", o, "V", "", ex::column_key::has_rows, false},
      {"H", h, "V", "", ex::column_key::has_rows, false, ex::column_key::primary_key},
      {"T", t, "V", "", ex::column_key::has_key, false, ex::column_key::primary_key},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.table) + "." + c.column);
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
    ASSERT_EQ(begin_alter(c.table, "", {0, 0, 0, 1, 0, 0}).result, 0);
    // Adding the column is accepted in each case; the refusal comes from the key put on it. The
    // rollback then removes the column too, which lets several cases use the name V on the same
    // table.
    ASSERT_EQ(add_column(c.id, {.name = c.column, .type = tc::integer}), 0);
    next_statement();
    EXPECT_EQ(column_key(usr_, c.id, c.column, c.name, c.kind), c.result);
    if (c.commit) {
      EXPECT_EQ(end_alter(c.id), 0);
    }
    end_work(!c.commit);
  }
}

// A statement of the session's current level that reads table `table`, as an open cursor
// of the session does (its TDA in the statement's data area); taken off the level again when
// it goes.
class SessionStatementOn {
 public:
  // Builds the little that a search through the session's statements needs: a statement marked
  // open, a descriptor that tells where the TDA lies in the data area, and the data area with a
  // TDA that names the table. The new statement becomes the head of the level's list. It opens no
  // table itself; the test does that with open_rows.
  SessionStatementOn(std::int32_t usr, std::int32_t table) : level_(pw(usr, usr_block::lvl)) {
    namespace sd = exec::section_descriptor;
    namespace stm = exec::stm;
    // The TDA does not start at word 0 of the data area, so a search has to use the offset from
    // the descriptor to find it.
    constexpr std::int32_t tda_at = 2;
    statement_ = take(stm::words);
    descriptor_ = take(sd::image_words + 2);
    data_ = take(tda_at + exec::tda::key_area);
    // The permanent part lies directly behind the descriptor's image and has two words, the offset
    // of the TDA and a -1; that is why the descriptor was taken two words larger than its image.
    pw(descriptor_, sd::permanent_start) = sd::image_words;
    pw(descriptor_, sd::permanent_size) = 2;
    pw(descriptor_, sd::image_words) = tda_at;
    pw(descriptor_, sd::image_words + 1) = -1;
    pw(data_ + tda_at, exec::tda::handle_second) = table;
    constexpr std::int32_t open = 5;
    pw(statement_, stm::status) = open;
    pw(statement_, stm::sd) = descriptor_;
    pw(statement_, stm::pgm) = descriptor_;
    pw(statement_, stm::stg) = data_;
    // The old head is saved in the new statement before the list is pointed at it; the other way
    // round the statements already on the level would be lost.
    pw(statement_, stm::next) = pw(level_, exec::lvl::stm);
    pw(level_, exec::lvl::stm) = statement_;
  }
  // Puts the old head back, which is right only while this statement is still the first on its
  // level, so such objects must go in the reverse order of their making. The link is read before
  // the blocks are freed, since it lies in one of them.
  ~SessionStatementOn() {
    pw(level_, exec::lvl::stm) = pw(statement_, exec::stm::next);
    for (std::int32_t* p : {&statement_, &descriptor_, &data_}) dgspc2_c(dbdyn2, p, 0);
  }
  // The object owns three blocks and a place in the list. A copy would unlink and free them a
  // second time.
  SessionStatementOn(const SessionStatementOn&) = delete;
  SessionStatementOn& operator=(const SessionStatementOn&) = delete;

 private:
  // Sizes are given in words of 4 bytes. The block is cleared, so that the fields which the
  // constructor does not set read as 0. The same pool call with a size of 0 gives a block back, as
  // the destructor does.
  static std::int32_t take(std::int32_t words) {
    std::int32_t p = 0;
    dgspc2_c(dbdyn2, &p, 4 * words);
    EXPECT_NE(p, 0);
    std::fill_n(&pw(p, 0), words, 0);
    return p;
  }
  std::int32_t level_;
  std::int32_t statement_ = 0;
  std::int32_t descriptor_ = 0;
  std::int32_t data_ = 0;
};

// A foreign key's other table is taken exclusively for the transaction when the key is added
// and when it is dropped. While a cursor holds it open, ADD FOREIGN KEY is refused, and the
// session's error word keeps the refusal too: -16004 when a statement of the session reads
// the table (the session's own cursor), else -16003 (another user's). Once the key exists,
// opening the altered table takes the table it refers to with it, so the drop finds it held
// by its own transaction.
TEST_F(AlterTable, AForeignKeysOtherTableIsTakenForTheTransaction) {
  constexpr std::int32_t locked_by_another_user = -16003;
  constexpr std::int32_t locked_by_another_cursor = -16004;
  const std::int32_t p = create_table("P", {{"K", tc::character, 4}}, 1);
  const std::int32_t c = create_table("C", {{"K", tc::character, 4}, {"R", tc::character, 4}}, 1);
  end_work(false);
  std::int32_t fk = 0;
  // Begins an ALTER of C, with one foreign key announced when a key is to be added. `fk` is set
  // only then and so keeps the id of the committed key when the later drop needs it.
  const auto alter_c = [&](bool adding) {
    EXPECT_NO_FATAL_FAILURE(work_as("ADAM"));
    EXPECT_EQ(begin_alter("C", "", {0, 0, adding ? 1 : 0, 0, 0, 0}).result, 0);
    if (adding) fk = alter_record()[aw::reserved_before] + 1;
    next_statement();
  };
  // The cursor on P is opened the same way in both passes. The only difference is the statement
  // that claims the table for the session, and it decides which of the two codes comes back.
  for (const bool owned : {false, true}) {
    SCOPED_TRACE(owned ? "the session's cursor" : "a cursor of no statement");
    alter_c(true);
    std::int32_t opened = 0;
    std::vector<std::int32_t> cursor = open_rows(p, char4, char4, write_access, &opened);
    ASSERT_EQ(opened, 0);
    {
      std::optional<SessionStatementOn> statement;
      if (owned) statement.emplace(usr_, p);
      // Cleared first, so that the code found afterwards was set by this call and not left over
      // from the pass before.
      pw(usr_, usr_block::rvec_rcode) = 0;
      const std::int32_t expected = owned ? locked_by_another_cursor : locked_by_another_user;
      EXPECT_EQ(table_reference(usr_, c, {"R"}, "P"), expected);
      EXPECT_EQ(pw(usr_, usr_block::rvec_rcode), expected);
    }
    // The made-up statement has left the level at the end of the block above; only then is the
    // cursor closed and the work rolled back, so neither meets a statement that was never
    // compiled.
    EXPECT_EQ(close_rows(cursor), 0);
    end_work(true);
  }

  alter_c(true);
  // The same call as in the loop now succeeds, as no cursor holds P any more.
  ASSERT_EQ(table_reference(usr_, c, {"R"}, "P"), 0);
  ASSERT_EQ(end_alter(c), 0);
  end_work(false);
  ASSERT_TRUE(in_directory(sysdb, fk));

  alter_c(false);
  // The key was added without a name, so it is dropped by the one generated from its id. RESTRICT
  // suffices, since nothing refers to a foreign key.
  ASSERT_EQ(drop_in_table(usr_, false, c, "SQL_FOREIGN_KEY_" + std::to_string(fk), 1), 0);
  ASSERT_EQ(end_alter(c), 0);
  EXPECT_FALSE(seen("REFER_CONSTRAINTS", {{"TABLE_SYSID", c}, {"CONSTRAINT_SYSID", fk}}, {{"TABLE_SYSID", 0}}));
  end_work(false);
  EXPECT_FALSE(in_directory(sysdb, fk)) << "the key's index";
}

// Every stored row takes the date of the ALTER for CURRENT_DATE, and NULL indicators for a
// default of NULL.
TEST_F(AlterTable, ClockAndNullDefaultsFillEveryRow) {
  const std::int32_t t = create_table("T", {{"K", tc::character, 4}}, 1);
  end_work(false);
  ASSERT_EQ(insert_rows(t, {{"k1"}, {"k2"}}), (std::vector<std::int32_t>{0, 0}));
  // The first 8 characters of the runtime's clock are the date, in the digits that the conversion
  // below expects.
  const auto today = [] {
    std::array<char, 16> c{};
    dgtdc0(c.data());
    return std::string(c.data(), 8);
  };
  // Taken before the ALTER and compared afterwards. If midnight passes in between, the stored date
  // cannot be predicted and the test is skipped instead of failing.
  const std::string before = today();
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T").result, 0);
  ASSERT_EQ(add_column(t, {.name = "D", .type = tc::date, .length = 8, .scale = 0, .default_text = "CURRENT_DATE"}), 0);
  ASSERT_EQ(add_column(t, {.name = "N", .type = tc::integer, .default_text = "NULL"}), 0);
  ASSERT_EQ(end_alter(t), 0);
  end_work(false);
  if (today() != before) GTEST_SKIP() << "the date changed while the statement ran";
  Bytes date(6);
  std::int32_t st = 0;
  const std::array<std::int32_t, 4> desc{0, 8, 0, mdrdtm_c(&st, 1)};
  // The conversion takes 14 digits, so the 8 of the date are filled up with a time of zeros.
  const std::string digits = before + "000000";
  mdrdtc_c(&st, date.data(), desc.data(), reinterpret_cast<const std::uint8_t*>(digits.data()), 0, 14);
  ASSERT_EQ(st, 0);
  std::vector<Bytes> expected = char4_rows({{"k1"}, {"k2"}});
  for (Bytes& r : expected) {
    // Behind the key come the 6 bytes of the date and 7 bytes of 0xFF for the INTEGER that is
    // NULL, so a row has 5 + 6 + 7 = 18 bytes. Both rows get the same date, since the default is
    // evaluated for the statement and not for the row.
    r.insert(r.end(), date.begin(), date.end());
    r.insert(r.end(), 7, 0xFF);
  }
  EXPECT_EQ(read_rows(t, char4, char4 + 6 + 7), expected);
}

}  // namespace
}  // namespace tavik::testing::alter_table_test
