// The fixture of the CREATE INDEX and CREATE VIEW tests: dictionary works of the thread's
// session as an ident in its own schema, with tables made by the CREATE TABLE executors,
// rows put into them through the row layer, and the descriptor cache's packages.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/executors/create_table.h"
#include "dictionary/executors/executor_test_texts.h"
#include "dictionary/executors/executor_work_test_support.h"
#include "dictionary/executors/kernel_directory_test_support.h"
#include "dictionary/executors/stored_rows_test_support.h"
#include "dictionary/executors/routines.h"
#include "dictionary/images/package_cache_test_support.h"
#include "dictionary/primitives/routines.h"
#include "dictionary/typecodes/type_codes.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"
#include "kernel/dkbtrs/table_handle.h"
#include "server/requests/statement_close.h"
#include "services/databanks/databanks.h"
#include "services/sequences/sequences.h"

namespace tavik::testing {

class DefinitionTest : public WithStoredRows<ExecutorWorkTest> {
 protected:
  // A column of a table made by the executors: name, type code, length, scale.
  struct Column {
    std::string name;
    std::int32_t type = dictionary::typecodes::integer;
    std::int32_t length = -1;
    std::int32_t scale = -1;
  };

  std::vector<std::int32_t> structures() const override {
    std::vector<std::int32_t> ids;
    for (const std::string_view name :
         {"TABLE_PRIVILEGES", "COLUMN_PRIVILEGES", "SOURCE_DEFINITION", "OBJECT_OBJECT_USE",
          "COLUMN_OBJECT_USE", "OBJECT_COLUMN_USE", "CHECK_CONSTRAINTS", "TRIGGERS", "TRIGGERED_COLUMNS",
          "REFER_CONSTRAINTS", "VIEWS", "AST_CODES", "LEVEL2_VIEWCOL", "ROUTINES"})
      ids.push_back(sysid_of(name));
    return ids;
  }

  void SetUp() override {
    ExecutorWorkTest::SetUp();
    if (HasFatalFailure()) return;
    next_statement();
    sequence_rows(services::sequences::sysid_sequence);
    for (const std::string_view ident : {"ADAM", "EVE"}) {
      const std::int32_t id = ident == "ADAM" ? 5001 : 5002;
      put("OBJECTS", {{"OBJECT_SYSID", id},
                      {"OBJECT_TYPE", "SCHEMA"},
                      {"OBJECT_SCHEMA", std::string(ident)},
                      {"OBJECT_NAME", std::string(ident)}});
      put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", sysdb},
                               {"OBJECT_PRIVILEGE", "TABLE"},
                               {"GRANTEE", std::string(ident)},
                               {"GRANTOR", "_SYSTEM"},
                               {"IS_GRANTABLE", "NO"}});
    }
    end();
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  }

  std::int32_t& area_word(std::int32_t k) const { return pw(pw(usr_, usr_block::dducom), k); }

  // Takes the new ids up to the highest the catalog gives its own tables and their primary
  // keys, unique constraints and indexes (one id space): a table or view made with one of
  // those ids would meet the catalog table's TABLES row, or the COLUMNS rows of the
  // constraint's index table in the bootstrap tables, as a duplicate.
  void skip_catalog_ids() {
    std::int32_t highest = 0;
    for (const cat::TableLayout& t : cat::kTables) highest = std::max({highest, t.sysid, t.primary_key});
    for (const cat::IndexTableLayout& x : cat::kIndexTables) highest = std::max(highest, x.sysid);
    while (next_id() <= highest) {
    }
  }

  // CREATE TABLE in the default schema with the first `key_columns` columns as its primary
  // key: the table's id.
  std::int32_t create_table(std::string_view name, const std::vector<Column>& columns, std::int32_t key_columns) {
    namespace ex = dictionary::executors;
    using executor_texts::bytes_of;
    using executor_texts::length_of;
    next_statement();
    auto s = status();
    const std::array<std::int32_t, ex::table_counts::words> counts{static_cast<std::int32_t>(columns.size()),
                                                                   key_columns, 0, 0, 0, 1};
    const std::int32_t none = 0;
    const std::int32_t name_length = length_of(name);
    std::int32_t table = 0;
    v82_ddctb3(s.data(), &table, nullptr, &none, bytes_of(name), &name_length, nullptr, &none, nullptr, &none,
               counts.data());
    EXPECT_EQ(s[0], 0) << name;
    std::int32_t ordinal = 0;
    for (const Column& c : columns) {
      next_statement();
      s = status();
      const std::array<std::int32_t, ex::column_description::words> description{++ordinal, c.type, c.length,
                                                                                c.scale, 1};
      const std::int32_t length = length_of(c.name);
      ddctc3(s.data(), &table, bytes_of(c.name), &length, description.data(), nullptr, &none, nullptr, &none,
             nullptr, &none, nullptr, &none, nullptr, &none);
      EXPECT_EQ(s[0], 0) << c.name;
    }
    next_statement();
    s = status();
    v82_ddcte3(s.data(), &table);
    EXPECT_EQ(s[0], 0) << name;
    return table;
  }

  // CREATE TRIGGER name ON table, for INSERT, FOR EACH ROW, with the timing: status and id.
  std::pair<std::int32_t, std::int32_t> create_trigger(std::string_view name, std::string_view table,
                                                       std::int32_t timing,
                                                       std::string_view text = "BEGIN END") {
    namespace td = dictionary::primitives::trigger_description;
    namespace ex = dictionary::executors;
    next_statement();
    auto s = status();
    const std::string stored = executor_texts::national(text);
    std::array<std::int32_t, td::words> d{};
    d[td::event] = 1;
    d[td::timing] = timing;
    d[td::orientation] = 2;
    d[ex::trigger_record::text_length] = executor_texts::length_of(text);
    d[td::action_length] = executor_texts::length_of(text);
    std::int32_t id = 0;
    ddcrt3_c(s.data(), nullptr, 0, executor_texts::bytes_of(name), executor_texts::length_of(name), executor_texts::bytes_of(table), executor_texts::length_of(table), &id,
             executor_texts::bytes_of(stored), d.data(), executor_texts::bytes_of("O"), 1, executor_texts::bytes_of("N"), 1);
    return {s[0], id};
  }
  // Whether the kernel's directory of databank `lid` holds the tree of table or index `id`.
  bool in_directory(std::int32_t lid, std::int32_t id) const { return directory_entry(usr_, lid, id).has_value(); }
};

}  // namespace tavik::testing
