#include "dictionary/executors/alter_table.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/ddwork/alter_record_layout.h"
#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/definition_test_support.h"
#include "dictionary/executors/key_building.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::testing::alter_table_test {
namespace {

namespace ex = dictionary::executors;
namespace wa = dictionary::ddwork::work_area;
namespace aw = dictionary::ddwork::alter_work;
namespace tc = dictionary::typecodes;
using executor_texts::bytes_of;
using executor_texts::length_of;
using executor_texts::national;

constexpr std::int32_t char4 = 5;  // CHARACTER(4)'s storage length

std::int32_t alter_storage_of(std::int32_t type, std::int32_t length = -1) {
  const std::array<std::int32_t, tc::type_spec::words> spec{type, length, -1};
  std::array<std::int32_t, tc::desc::words> desc{};
  std::int32_t level2 = 0;
  std::array<std::int32_t, 2> s{0, 0};
  ddtps2(s.data(), spec.data(), desc.data(), &level2);
  return desc[tc::desc::storage];
}

class AlterTable : public DefinitionTest {
 protected:
  struct Begun {
    std::int32_t result = 0;
    std::int32_t table = 0;
  };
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
  std::int32_t end_alter(std::int32_t table) {
    next_statement();
    auto s = status();
    ddatx3(s.data(), &table);
    return s[0];
  }
  struct DefaultAnswer {
    std::int32_t result = 0;
    std::array<std::int32_t, ex::default_result::words> words{};
  };
  // SET DEFAULT with a text, DROP DEFAULT without one.
  DefaultAnswer alter_default(std::int32_t table, std::string_view column, std::optional<std::string> text) {
    next_statement();
    auto s = status();
    const std::string stored = text ? national(*text) : std::string();
    const std::int32_t characters = text ? length_of(*text) : 0;
    const std::int32_t column_length = length_of(column);
    DefaultAnswer a;
    ddatald3(s.data(), &table, bytes_of(column), &column_length, bytes_of(stored), &characters, a.words.data());
    a.result = s[0];
    return a;
  }
  std::int32_t* alter_record() const { return pool_record(area_word(wa::alter_record)); }
  Value column_default(std::int32_t table, std::string_view column) {
    const auto row = seen("COLUMNS", {{"TABLE_SYSID", table}, {"COLUMN_NAME", std::string(column)}},
                          {{"COLUMN_DEFAULT", std::string()}});
    return row ? row->front() : Value{std::string("no row")};
  }
};

// The begin keeps the table's figures, reserves one id per announced object (one for a key
// alone), opens the table for the transaction, and hands its block to the compile request.
TEST_F(AlterTable, BeginKeepsTheTableAndReservesTheAnnouncedIds) {
  const std::int32_t t = create_table(
      "T", {{"K", tc::character, 4}, {"V", tc::character_varying, 30}, {"N", tc::integer}}, 1);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  EXPECT_EQ(ddgetxdesc3_c(usr_), 0) << "no ALTER TABLE yet";
  const Begun b = begin_alter("T", "", {1, 2, 0, 1, 0, 0});
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(b.table, t);
  EXPECT_EQ(area_word(wa::object_id), t);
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
  ASSERT_GT(varying, 20);
  EXPECT_EQ(area_word(wa::record_length), char4 + varying + prefix + integer_storage);
  EXPECT_EQ(area_word(wa::average_record_length), char4 + varying / 2 + integer_storage);
  EXPECT_EQ(area_word(wa::average_key_length), char4);
  const std::int32_t* work = alter_record();
  ASSERT_NE(work, nullptr);
  EXPECT_EQ(work[aw::reserved_count], 4);
  EXPECT_EQ(work[aw::reserved_used], 0);
  EXPECT_EQ(work[aw::bare_record_length], char4 + varying + integer_storage);
  EXPECT_NE(area_word(wa::alter_table_block), 0);
  EXPECT_EQ(ddgetxdesc3_c(usr_), area_word(wa::alter_table_block));
  EXPECT_EQ(ddgetcheckrows3_c(usr_), 0);
  EXPECT_EQ(end_alter(t), 0);
  end_work(false);
  EXPECT_EQ(ddgetxdesc3_c(usr_), 0) << "no work area";
  EXPECT_EQ(ddgetcheckrows3_c(usr_), 0);
}

// A table without a key of its own carries the internal key; inside CREATE SCHEMA the table
// is not opened.
TEST_F(AlterTable, TableWithTheInternalKeyInsideCreateSchema) {
  const std::int32_t t = create_table("H", {{"A", tc::character, 4}}, 0);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  area_word(wa::schema_definition) = 1;
  const Begun b = begin_alter("H");
  ASSERT_EQ(b.result, 0);
  EXPECT_EQ(area_word(wa::internal_key), 1);
  EXPECT_EQ(area_word(wa::key_column_list), 0);
  EXPECT_EQ(area_word(wa::column_count), 2);
  EXPECT_EQ(area_word(wa::alter_table_block), 0);
  EXPECT_EQ(ddgetxdesc3_c(usr_), 0);
  EXPECT_EQ(alter_record()[aw::reserved_count], 0);
  EXPECT_EQ(end_alter(t), 0);
  area_word(wa::schema_definition) = 0;
  end_work(false);
}

// A refused begin leaves no ALTER work record, so no action can run on it; an action or an
// end for another table than the begun one is refused.
TEST_F(AlterTable, RefusalsOfTheBegin) {
  const std::int32_t t = create_table("T", {{"K", tc::character, 4}, {"A", tc::character, 4}}, 1);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("EVE"));
  const std::int32_t e = create_table("E", {{"K", tc::character, 4}}, 1);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  struct Case {
    std::string_view schema;
    std::string_view name;
    std::int32_t result;
  };
  for (const Case& c : {Case{"", "NOPE", ex::alter_begin::no_table}, Case{"EVE", "E", ex::alter_begin::not_owner},
                        Case{"ADAM", "E", ex::alter_begin::no_table}}) {
    EXPECT_EQ(begin_alter(c.name, c.schema).result, c.result) << c.schema << "." << c.name;
    EXPECT_EQ(area_word(wa::alter_record), 0);
    EXPECT_EQ(alter_default(t, "A", "'X'").result, ex::code::invalid_parameter);
  }
  ASSERT_EQ(begin_alter("T", "ADAM").result, 0);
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
  EXPECT_EQ(alter_default(t, "A", std::nullopt).result, ex::alter_default::no_default);
  EXPECT_EQ(alter_default(t, "B", "'X'").result, ex::alter_default::no_column);
  EXPECT_EQ(alter_default(t, "B", std::nullopt).result, ex::alter_default::no_column);
  EXPECT_EQ(alter_default(t, "A", "'X'").result, 0);
  EXPECT_EQ(alter_record()[aw::action_kind], aw::action::set_default);
  EXPECT_EQ(column_default(t, "A"), Value{national("'X'")});
  EXPECT_EQ(alter_default(t, "A", "'YZ'").result, 0) << "replacing a default";
  EXPECT_EQ(column_default(t, "A"), Value{national("'YZ'")});
  EXPECT_EQ(end_alter(t), 0);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T").result, 0);
  EXPECT_EQ(column_default(t, "A"), Value{national("'YZ'")}) << "committed";
  EXPECT_EQ(alter_default(t, "A", std::nullopt).result, 0);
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
  const std::vector<Case> cases = {{tc::character, 10, 0},
                                   {tc::decimal, 9, 2},
                                   {tc::interval_year, 5, 0},
                                   {tc::interval_month, 3, 0},
                                   {tc::interval_day_to_hour, 8, 0},
                                   {tc::interval_second, 6, 3},
                                   {tc::interval_day_to_second, 11, 2}};
  std::vector<Column> columns = {{"K", tc::character, 4}};
  for (std::size_t k = 0; k < cases.size(); ++k)
    columns.push_back({"C" + std::to_string(k), cases[k].code, cases[k].length, cases[k].scale});
  const std::int32_t t = create_table("T", columns, 1);
  end_work(false);
  ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  ASSERT_EQ(begin_alter("T").result, 0);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const DefaultAnswer a = alter_default(t, "C" + std::to_string(k), "NULL");
    ASSERT_EQ(a.result, 0) << k;
    EXPECT_EQ(a.words, (std::array<std::int32_t, 3>{cases[k].code, cases[k].length, cases[k].scale})) << k;
  }
  EXPECT_EQ(end_alter(t), 0);
  end_work(false);
}

}  // namespace
}  // namespace tavik::testing::alter_table_test
