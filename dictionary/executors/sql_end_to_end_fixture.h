// The fixtures of the SQL end-to-end tests: a booted SYSDB on a normal start, with the
// owner's ident, databank D and the tables P and C made by the DDL executors (DdlEndToEnd),
// and statements compiled from SQL text and run through the stand-in of the request layer,
// their results compared with SQLite where a test asks for it (SqlEndToEnd).
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <random>
#include <optional>
#include <string>
#include <span>
#include <string_view>
#include <tuple>
#include <utility>
#include <variant>
#include <vector>

#include "compiler/front/dictionary/dictionary_readers.h"
#include "compiler/front/driver/compile_driver.h"
#include "compiler/front/driver/compile_records.h"
#include "compiler/front/workspace/session_test_support.h"
#include "dictionary/compreaders/compreaders_test_support.h"
#include "dictionary/executors/create_index.h"
#include "dictionary/executors/create_table.h"
#include "dictionary/executors/create_view.h"
#include "dictionary/executors/databanks.h"
#include "dictionary/executors/domains_comments.h"
#include "dictionary/executors/drop.h"
#include "dictionary/executors/end_to_end_catalog_test_support.h"
#include "dictionary/executors/executor_test_texts.h"
#include "dictionary/executors/grants.h"
#include "dictionary/executors/idents.h"
#include "dictionary/executors/removal_cascade.h"
#include "dictionary/executors/routines.h"
#include "dictionary/images/package_cache_test_support.h"
#include "dictionary/primitives/domains.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/privilege_work_test_support.h"
#include "dictionary/primitives/routines.h"
#include "dictionary/primitives/schemata.h"
#include "dictionary/readers/package_layout.h"
#include "dictionary/storage/lob_directory_test_support.h"
#include "dictionary/tablecache/table_cache.h"
#include "dictionary/typecodes/type_codes.h"
#include "exec/da2/function_handlers.h"
#include "exec/da2/row_access_layer.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/constraint_checks.h"
#include "exec/rowlayer/lob_directory.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"
#include "kernel/dkbtrs/btree_test_support.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dklobs/lob_storage.h"
#include "runtime/text/stored_password.h"
#include "server/requests/compiled_statement_test_support.h"
#include "server/requests/databank_requests.h"
#include "server/requests/statement_close.h"
#include "server/requests/statement_open.h"
#include "services/cacherelease/cache_release.h"
#include "services/databanks/databanks.h"
#include "services/moves/value_moves.h"
#include "services/sequences/sequences.h"
#include "types/cast/type_codes.h"
#include "types/decimal/decimal_text.h"
#include "types/sqlsupport/statement_types.h"

namespace tavik::testing::ddl_end_to_end_test {


namespace ex = dictionary::executors;
namespace tc = dictionary::typecodes;
namespace wa = dictionary::ddwork::work_area;
namespace pk = dictionary;
namespace rl = exec::rowlayer;
namespace le = exec::lob_entry;
namespace tda = exec::tda;
namespace ct = compiler::testing;
namespace cr = compreaders;

constexpr std::string_view owner = "ADAM";
constexpr std::string_view owner_password = "open sesame";
// The installation's administrator, who creates the owner's ident.
constexpr std::string_view administrator = "SYSTEM";
// The owner's databank: a TRANS databank, so that it can keep a unique index.
constexpr std::string_view databank_name = "D";
constexpr std::int32_t trans_databank = 2, databank_pages = 200;
constexpr std::int32_t first_sysid = 1000;  // the first id of a user's object
// The delete rules of a FOREIGN KEY as the executor takes them.
constexpr std::int32_t on_delete_cascade = 1, on_delete_no_action = 4;
// The row layer's refusals of a new row.
constexpr std::int32_t key_present = rl::key_present;  // the PRIMARY KEY's value is in the table
constexpr std::int32_t parent_missing = rl::code::parent_missing;
constexpr std::int32_t unique_violated = rl::code::unique_violation;
// How the tests open tables: shared, their changes under transaction control.
constexpr std::int32_t shared_access = 3, transactional_flag = 2;
// The kind a statement's TDA gives a base table, which the kernel's open looks for.
constexpr std::int32_t base_table_kind = 1;
// A large object longer than a page, stored in runs of at most this many pages.
constexpr std::int32_t value_bytes = 9000;
constexpr std::int32_t page_list_pages = 16;

inline const std::uint8_t* text_bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
inline std::int32_t text_length(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

using executor_texts::joined;
using executor_texts::national;

// CREATE TABLE as its statement gives it to the executors.
struct ColumnDef {
  ColumnDef(std::string n, std::int32_t t = tc::integer, std::int32_t l = -1, std::int32_t s = -1, std::string d = {})
      : name(std::move(n)), type(t), length(l), scale(s), domain(std::move(d)) {}
  std::string name;
  std::int32_t type;
  std::int32_t length;
  std::int32_t scale;
  std::string domain;  // the column's type is the domain's
};
struct ForeignKeyDef {
  std::vector<std::string> columns;
  std::string target;
  std::int32_t delete_rule = on_delete_no_action;
};
struct TableDef {
  std::string name;
  std::vector<ColumnDef> columns;  // the primary key's columns first
  std::int32_t key_columns = 0;
  std::vector<std::vector<std::string>> uniques;
  std::vector<ForeignKeyDef> foreign_keys;
  std::string databank;  // none: SYSDB
};

// The domain COUNTS: INTEGER CHECK (VALUE >= 0).
constexpr std::string_view count_domain = "COUNTS";
constexpr std::string_view count_check = "VALUE >= 0";
// P (K INTEGER PRIMARY KEY, V VARCHAR(20), L BLOB) IN D and C (K INTEGER PRIMARY KEY, U COUNTS
// UNIQUE, PK INTEGER REFERENCES P ON DELETE CASCADE) IN D.
const TableDef parent_table{"P",
                            {{"K"}, {"V", tc::character_varying, 20}, {"L", tc::binary_large_object, 100000, 0}},
                            1,
                            {},
                            {},
                            std::string(databank_name)};
const TableDef child_table{"C",          {{"K"}, {"U", tc::integer, -1, -1, std::string(count_domain)}, {"PK"}},
                           1,            {{"U"}},
                           {{{"PK"}, "P", on_delete_cascade}}, std::string(databank_name)};
// The view PC (K, V, U) AS SELECT P.K, P.V, C.U FROM P JOIN C ON C.PK = P.K: each column and
// the column of P or C it shows.
constexpr std::string_view view_name = "PC";
constexpr std::string_view view_text = "SELECT P.K, P.V, C.U FROM P JOIN C ON C.PK = P.K";
struct ViewColumnDef {
  std::string name;
  std::int32_t type, length;
  const TableDef* under;
  std::int32_t under_column;
};
const std::array<ViewColumnDef, 3> view_columns{{{"K", tc::integer, -1, &parent_table, 1},
                                                 {"V", tc::character_varying, 20, &parent_table, 2},
                                                 {"U", tc::integer, -1, &child_table, 2}}};
// CREATE INDEX CX ON C (PK), over C's rows, and CREATE UNIQUE INDEX PV ON P (V).
struct IndexDef {
  std::string name;
  const TableDef* table;
  std::string column;
  bool unique;
};
const IndexDef child_index{"CX", &child_table, "PK", false};
const IndexDef parent_unique_index{"PV", &parent_table, "V", true};

// A column's place in the stored record, from its COLUMNS row.
struct Stored {
  catgen::Column layout;
  std::int32_t type = 0;
};
// A table as the row layer stores it, from its catalog rows.
struct StoredTable {
  std::int32_t id = 0;
  std::int32_t databank = 0;
  std::int32_t key_length = 0, record_length = 0;
  std::map<std::string, Stored, std::less<>> columns;
};
using LobId = std::array<std::int32_t, le::id_words>;
// A value of a row as the tests give it: a number, a text, a large object or NULL.
using RowValue = std::variant<Null, std::int32_t, std::string, LobId>;
struct RowColumn {
  std::string_view column;
  RowValue value;
};

class DdlEndToEnd : public EndToEndCatalogTest {
 protected:
  void SetUp() override {
    DictionaryWorkTest::SetUp();
    if (HasFatalFailure()) return;
    saved_cost_ = passwords::cost();
    ASSERT_TRUE(passwords::set_cost(password_form::min_cost));
    ASSERT_NO_FATAL_FAILURE(system_objects());
    ASSERT_NO_FATAL_FAILURE(ident_with_schema());
    ASSERT_NO_FATAL_FAILURE(session_of_the_owner());
  }
  void TearDown() override {
    close_all();
    ct::reporting_session = 0;
    passwords::set_cost(saved_cost_);
    DictionaryWorkTest::TearDown();
  }
  void close_all() {
    for (auto& [name, t] : open_) close(t);
    open_.clear();
  }

  // The session works as the owner, along a path of his schema, and keeps every condition.
  void session_of_the_owner() {
    as_ident(owner);
    compiler::reset_readers();
    pw(usr_, usr_block::tran_diag_size) = std::numeric_limits<std::int32_t>::max();
    ct::reporting_session = usr_;
    cr::set_ident(usr_, owner);
    ASSERT_EQ(cr::set_path(usr_, {std::string(owner)}), 0);
  }
  void restart() {
    close_all();
    stop_engine();
    ASSERT_EQ(start(en::start_mode::normal), 0);
    databanks_of_the_session();
    ASSERT_NO_FATAL_FAILURE(session_of_the_owner());
  }

  // --- The statements, each in a dictionary work of its own ---

  // Runs a statement's executors in a dictionary work of its own, committed when they
  // succeed and rolled back otherwise: their result.
  template <class Executors>
  std::int32_t statement(const Executors& executors) {
    begin();
    if (HasFatalFailure()) return -1;
    const std::int32_t result = executors();
    std::array<std::int32_t, 2> s{result == 0 ? 0 : 1, usr_};
    ddetr3(s.data());
    EXPECT_EQ(s[0], 0) << "the end of the dictionary work";
    return result;
  }

  // What a system's catalog holds before any user's object: SYSDB's own OBJECTS row, the
  // sequence of new objects' ids, which starts above the ids the system takes, and the
  // administrator's privileges.
  void system_objects() {
    ASSERT_EQ(statement([&] {
                next_statement();
                rows_before_any_object(first_sysid);
                // The administrator may create idents and databanks.
                for (const std::string_view privilege : {"IDENT", "DATABANK"}) grant(privilege, administrator);
                return 0;
              }),
              0);
  }

  // CREATE IDENT ADAM USER with his password and a schema of his name, by the administrator;
  // then the administrator grants him the right to create databanks and tables in SYSDB.
  // CREATE IDENT name USER with the owner's password and a schema of its name, by the
  // current ident: its result.
  std::int32_t create_user(std::string_view name) {
    return statement([&] {
      next_statement();
      auto s = status();
      const std::array<std::int32_t, 2> n{text_length(name), text_length(owner_password)};
      const std::array<std::int32_t, ex::ident_words::words> words{ex::ident_kind::user, 1};
      v82_ddcid3(s.data(), text_bytes(name), &n[0], text_bytes(owner_password), &n[1], words.data());
      return s[0];
    });
  }
  void ident_with_schema() {
    as_ident(administrator);
    ASSERT_EQ(create_user(owner), 0);
    ASSERT_EQ(statement([&] {
                next_statement();
                grant("DATABANK", owner);
                grant("TABLE", owner, sysdb);
                return 0;
              }),
              0);
  }

  // The owner's stored password as the connect reads it, in a dictionary work of its own.
  std::optional<std::vector<std::uint8_t>> owners_stored_password() {
    begin();
    next_statement();
    auto out = stored_password(owner);
    end();
    return out;
  }
  // The connect rule against the owner's USERS row.
  void owner_connects() {
    const auto stored = owners_stored_password();
    ASSERT_TRUE(stored.has_value());
    ASSERT_EQ(stored->size(), static_cast<std::size_t>(password_form::length));
    EXPECT_TRUE(passwords::matches(owner, owner_password, *stored));
    EXPECT_TRUE(passwords::matches(owner, std::string(owner_password) + "  ", *stored)) << "the field pads";
    EXPECT_FALSE(passwords::matches(owner, "open sesame!", *stored));
    EXPECT_FALSE(passwords::matches(administrator, owner_password, *stored)) << "another ident's value";
  }

  // --- The other statements' executors ---

  // CREATE DATABANK D FILE d.dbf, TRANS: its result.
  std::int32_t create_databank() {
    const std::string file = databank_path();
    return statement([&] {
      next_statement();
      auto s = status();
      const std::array<std::int32_t, 3> n{text_length(databank_name), text_length(file), databank_pages};
      v82_ddcdb3(s.data(), text_bytes(databank_name), &n[0], text_bytes(file), &n[1], &n[2], &trans_databank);
      return s[0];
    });
  }
  // The databank's id as the catalog reader finds it by name; 0 when there is none.
  std::int32_t databank_id(std::string_view name) {
    namespace d = dictionary::primitives::records::databank_description;
    begin();
    next_statement();
    std::array<std::int32_t, d::words> description{};
    std::array<std::uint8_t, 128> out{}, shadow{}, ident{};
    std::array<std::uint8_t, 256> file{};
    std::int32_t none = 0;
    const std::int32_t length = text_length(name);
    auto s = status();
    ddgdm1(s.data(), &none, text_bytes(name), &length, description.data(), out.data(), shadow.data(), file.data(),
           ident.data());
    end();
    return s[0] == 0 ? description[d::id] : 0;
  }
  std::string databank_path() const { return sysdb_->folder() + "/d.dbf"; }

  // CREATE DOMAIN COUNTS INTEGER CHECK (VALUE >= 0): its id.
  std::int32_t create_domain() {
    std::int32_t id = 0;
    const std::int32_t r = statement([&] {
      next_statement();
      auto s = status();
      const std::array<std::int32_t, ex::domain_words::words> words{tc::integer, -1, -1, 1, 1};
      const std::array<std::int32_t, 5> n{0, text_length(count_domain), 0, 0, 0};
      ddcdo3(s.data(), &id, nullptr, &n[0], text_bytes(count_domain), &n[1], words.data(), nullptr, &n[2], nullptr,
             &n[3], nullptr, &n[4]);
      if (s[0] != 0) return s[0];
      next_statement();
      s = status();
      const std::string text = national(count_check);
      const std::array<std::int32_t, 2> c{0, text_length(count_check)};
      const std::int32_t not_deferrable = 0;
      std::int32_t constraint = 0;
      v82_ddcdh3(s.data(), &id, nullptr, &c[0], text_bytes(text), &c[1], &not_deferrable, &not_deferrable,
                 &constraint);
      return s[0];
    });
    EXPECT_EQ(r, 0);
    return id;
  }

  // CREATE [UNIQUE] INDEX as a statement of its own: its result; the index's id in `ids`.
  std::int32_t create_index(const IndexDef& x) {
    std::int32_t id = 0;
    const std::int32_t r = statement([&] {
      next_statement();
      auto s = status();
      const std::int32_t unique = x.unique ? 1 : 0;
      const std::array<std::int32_t, 6> n{0, text_length(x.name), 0, text_length(x.table->name), 1,
                                          text_length(x.column)};
      std::int32_t word = ex::index_word::ascending;
      v82_ddcix3(s.data(), &id, &unique, nullptr, &n[0], text_bytes(x.name), &n[1], nullptr, &n[2],
                 text_bytes(x.table->name), &n[3], &n[4], text_bytes(x.column), &n[5], &word);
      return s[0];
    });
    if (r == 0) ids_[x.name] = id;
    return r;
  }

  // CREATE VIEW PC: the begin, each column and the column under it, the end with its text.
  std::int32_t create_view() {
    std::int32_t id = 0;
    const std::int32_t r = statement([&] {
      next_statement();
      auto s = status();
      const std::array<std::int32_t, ex::view_flags::words> flags{0, 0, 1};
      const std::array<std::int32_t, 2> n{0, text_length(view_name)};
      ddcvb3(s.data(), &id, nullptr, &n[0], text_bytes(view_name), &n[1], flags.data());
      if (s[0] != 0) return s[0];
      std::int32_t ordinal = 0;
      for (const ViewColumnDef& c : view_columns) {
        ++ordinal;
        next_statement();
        s = status();
        const std::array<std::int32_t, ex::view_column::words> d{ordinal, c.type, c.length, -1, 1, 0, 0};
        const std::int32_t length = text_length(c.name);
        v82_ddcvc3(s.data(), &id, text_bytes(c.name), &length, d.data());
        if (s[0] != 0) return s[0];
        next_statement();
        s = status();
        const std::int32_t under = ids_.at(c.under->name);
        ddvwc3(s.data(), &id, &ordinal, &under, &c.under_column);
        if (s[0] != 0) return s[0];
      }
      next_statement();
      s = status();
      const std::string text = national(view_text);
      const std::int32_t length = text_length(view_text);
      ddcve3(s.data(), &id, text_bytes(text), &length);
      return s[0];
    });
    if (r == 0) ids_[std::string(view_name)] = id;
    return r;
  }

  // COMMENT ON TABLE P.
  std::int32_t comment_on_parent(std::string_view remark) {
    return statement([&] {
      next_statement();
      auto s = status();
      constexpr std::int32_t table_kind = 6;
      const std::string text = national(remark);
      const std::array<std::int32_t, 4> n{0, text_length(parent_table.name), 0, text_length(remark)};
      v82_ddcmt3(s.data(), &table_kind, nullptr, &n[0], text_bytes(parent_table.name), &n[1], nullptr, &n[2],
                 text_bytes(text), &n[3]);
      return s[0];
    });
  }

  // CREATE TABLE through its executors: the begin, each column, the UNIQUE constraints, the
  // FOREIGN KEYs and the end, as the statement's compilation calls them. The first result
  // other than 0, and the table's id.
  std::int32_t create_table(const TableDef& t, std::int32_t* id) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, ex::table_counts::words> counts{
        static_cast<std::int32_t>(t.columns.size()), t.key_columns, static_cast<std::int32_t>(t.foreign_keys.size()),
        static_cast<std::int32_t>(t.uniques.size()), 0, 1};
    const std::array<std::int32_t, 4> n{0, text_length(t.name), 0, text_length(t.databank)};
    v82_ddctb3(s.data(), id, nullptr, &n[0], text_bytes(t.name), &n[1], nullptr, &n[2], text_bytes(t.databank), &n[3],
               counts.data());
    if (s[0] != 0) return s[0];
    std::int32_t ordinal = 0;
    for (const ColumnDef& c : t.columns) {
      next_statement();
      s = status();
      const std::array<std::int32_t, ex::column_description::words> description{++ordinal, c.type, c.length, c.scale,
                                                                                1};
      const std::int32_t name_length = text_length(c.name);
      const std::int32_t none = 0;
      const std::int32_t domain_length = text_length(c.domain);
      ddctc3(s.data(), id, text_bytes(c.name), &name_length, description.data(), nullptr, &none, nullptr, &none,
             text_bytes(c.domain), &domain_length, nullptr, &none, nullptr, &none);
      if (s[0] != 0) return s[0];
    }
    for (const std::vector<std::string>& columns : t.uniques) {
      next_statement();
      s = status();
      std::vector<std::int32_t> lengths;
      const std::string names = joined(columns, lengths);
      const std::int32_t no_name = 0;
      const auto count = static_cast<std::int32_t>(columns.size());
      v82_ddctu3(s.data(), id, nullptr, &no_name, &count, text_bytes(names), lengths.data());
      if (s[0] != 0) return s[0];
    }
    for (const ForeignKeyDef& f : t.foreign_keys) {
      next_statement();
      s = status();
      std::vector<std::int32_t> lengths, referenced_lengths;
      const std::string names = joined(f.columns, lengths);
      const std::string referenced = joined({}, referenced_lengths);
      const std::array<std::int32_t, 5> fn{0, static_cast<std::int32_t>(f.columns.size()), 0, text_length(f.target),
                                           0};
      std::vector<std::int32_t> flags(f.columns.size(), 0);
      v82_ddctf3(s.data(), id, nullptr, &fn[0], &fn[1], text_bytes(names), lengths.data(), nullptr, &fn[2],
                 text_bytes(f.target), &fn[3], &fn[4], text_bytes(referenced), referenced_lengths.data(),
                 flags.data(), &f.delete_rule);
      if (s[0] != 0) return s[0];
    }
    next_statement();
    s = status();
    v82_ddcte3(s.data(), id);
    return s[0];
  }
  // CREATE TABLE as a statement of its own: its result; the table's id in `ids`.
  std::int32_t create_table_statement(const TableDef& t) {
    std::int32_t id = 0;
    const std::int32_t r = statement([&] { return create_table(t, &id); });
    if (r == 0) ids_[t.name] = id;
    return r;
  }

  // --- The catalog read back ---

  std::optional<std::vector<Value>> row(std::string_view table, std::initializer_list<Named> key,
                                        std::initializer_list<Named> like) {
    begin();
    next_statement();
    auto values = read(table, key, like);
    end();
    return values;
  }
  // The table as stored: its lengths and its columns' places, from its catalog rows.
  StoredTable stored(const TableDef& t) {
    StoredTable out;
    out.id = ids_.at(t.name);
    const auto lengths = row("TABLES", {{"TABLE_SYSID", out.id}}, {{"TABLE_RECLEN", 0}, {"DATABANK_SYSID", 0}});
    const auto key = row("TABLE_CONSTRAINTS",
                         {{"TABLE_SYSID", out.id}, {"CONSTRAINT_TYPE", "PRIMARY KEY"}, {"CONSTRAINT_SYSID", out.id + 1}},
                         {{"CONSTRAINT_KEYLEN", 0}});
    EXPECT_TRUE(lengths && key) << t.name;
    if (!lengths || !key) return out;
    out.record_length = std::get<std::int32_t>(lengths->at(0));
    out.databank = std::get<std::int32_t>(lengths->at(1));
    out.key_length = std::get<std::int32_t>(key->at(0));
    for (const ColumnDef& c : t.columns) {
      const auto r = row("COLUMNS", {{"TABLE_SYSID", out.id}, {"COLUMN_NAME", c.name}},
                         {{"INTERNAL_OFFSET", 0}, {"INTERNAL_LENGTH", 0}, {"INTERNAL_VC_OFFSET", 0}});
      EXPECT_TRUE(r) << t.name << "." << c.name;
      if (!r) continue;
      Stored s;
      s.type = c.type;
      s.layout.name = c.name;
      s.layout.type = c.type == tc::character_varying ? "CHARACTER VARYING" : "INTEGER";
      s.layout.length = c.type == tc::character_varying ? c.length : 10;
      s.layout.offset = std::get<std::int32_t>(r->at(0));
      s.layout.internal_length = std::get<std::int32_t>(r->at(1));
      if (const auto* vc = std::get_if<std::int32_t>(&r->at(2)); vc != nullptr && c.type == tc::character_varying)
        s.layout.length_field = *vc;
      out.columns.emplace(c.name, s);
    }
    return out;
  }

  // --- Rows through the row layer ---

  // A table opened for the session as a statement's table is opened: its definition from
  // its catalog rows, its changes under transaction control.
  struct Open {
    StoredTable table;
    std::vector<std::int32_t> tda;
    std::array<std::int32_t, exec::ocr::words> control{};
  };
  Open& opened(const TableDef& t) {
    if (const auto o = open_.find(t.name); o != open_.end()) return o->second;
    Open& o = open_[t.name];
    o.table = stored(t);
    o.tda.assign(static_cast<std::size_t>(tda::key_area + o.table.record_length / 4 + 8), 0);
    o.tda[tda::access_mode] = shared_access;
    o.tda[tda::table_kind] = base_table_kind;
    o.tda[tda::lid] = o.table.databank;
    o.tda[tda::handle_second] = o.table.id;
    o.tda[tda::key_length] = o.table.key_length;
    o.tda[tda::record_length] = o.table.record_length;
    o.control[exec::ocr::state] = exec::ocr::stepwise;
    o.control[exec::ocr::tname] = o.table.id;
    std::array<std::int32_t, 2> h{0, usr_};
    dsotd2(h.data(), o.tda.data(), o.control.data());
    EXPECT_EQ(h[0], 0) << t.name;
    o.tda[tda::transaction_flag] = transactional_flag;
    o.tda[tda::row_buffer_words] = tda::row_buffer_size(o.table.record_length);
    return o;
  }
  void close(Open& o) {
    if (o.tda.empty() || o.tda[tda::control_record] == 0) return;
    o.control = {};
    o.tda[tda::status] = 1;
    std::array<std::int32_t, 2> h{0, usr_};
    dsctd2(h.data(), o.tda.data(), o.control.data());
    EXPECT_EQ(h[0], 0);
    o.tda[tda::control_record] = 0;
  }
  std::int32_t* session() const { return &pw(usr_, usr_block::trv_cond); }

  // A dictionary work that changes rows of SYSDB and of D, the tables' databank, and its end:
  // committed, and each databank's use given back.
  void rows_begin() {
    ASSERT_NO_FATAL_FAILURE(begin_rows());
    if (bank_ == 0) return;
    std::array<std::int32_t, exec::databank_request::open_words> bank{3, usr_, bank_, 0, 0};
    dsodb3(bank.data());
    ASSERT_EQ(bank[0], 0);
    std::int32_t use = pw(usr_, usr_block::trs);
    while (use != 0 && pw(use, exec::trs::dcb) != bank[exec::databank_request::dcb]) use = pw(use, exec::trs::next);
    ASSERT_NE(use, 0) << "the session uses D";
    pw(use, exec::trs::status) = 3;  // changed: the commit writes the databank
  }
  void rows_end() {
    end_rows();
    if (bank_ == 0) return;
    std::array<std::int32_t, exec::databank_request::close_words> bank{0, usr_, bank_, -1};
    dscdb3(bank.data());
    EXPECT_EQ(bank[0], 0);
  }

  // A new statement of the session: the thread's touched-table entries are free again.
  void start_statement() {
    next_statement();
    duitc1_c(rl::current_thread_record());
  }

  // A new large object of the table, stored as the interpreter stores one: its id.
  LobId store_value(Open& o, std::uint8_t fill) {
    const exec::RowAccessLayer& du = exec::row_access_layer();
    LobId id{};
    std::array<std::int32_t, 2> s{};
    du.dugetlobid1(s.data(), id.data(), o.tda.data());
    EXPECT_EQ(s[0], 0);
    std::int32_t list = 0;
    dgspa2_c(dbdyn2, &list, 4 * kernel::page_list::words(page_list_pages));
    const std::vector<std::uint8_t> value(value_bytes, fill);
    dailb1_c(s.data(), o.tda.data(), du.lob_databank(o.tda.data(), 0), id.data(), value.data(), value_bytes, list,
             session(), rl::current_thread_record());
    EXPECT_EQ(s[0], 0);
    dgspa2_c(dbdyn2, &list, 0);
    return id;
  }
  // Writes the values into the table's row buffer; the columns not named are NULL.
  static void fill(Open& o, std::initializer_list<RowColumn> values) {
    std::uint8_t* record = rl::row_of(o.tda.data());
    std::memset(record, 0, static_cast<std::size_t>(o.table.record_length));
    for (const auto& [name, c] : o.table.columns) {
      const auto given = std::ranges::find(values, std::string_view(name), &RowColumn::column);
      const RowValue v = given == values.end() ? RowValue{Null{}} : given->value;
      std::uint8_t* at = record + c.layout.offset;
      if (c.type == tc::binary_large_object) {
        // The object's id, then its length, whose first byte is the NULL indicator.
        if (const auto* id = std::get_if<LobId>(&v)) {
          std::memcpy(at, id->data(), le::id_bytes);
        } else {
          at[le::id_bytes] = indicator_null;
        }
        continue;
      }
      if (std::holds_alternative<Null>(v)) {
        put_column(record, c.layout, Null{});
      } else if (const auto* n = std::get_if<std::int32_t>(&v)) {
        put_column(record, c.layout, *n);
      } else {
        put_column(record, c.layout, std::get<std::string>(v));
      }
    }
  }
  // INSERT of one row: the row layer's status.
  // The tables are opened before the dictionary work of the rows begins.
  std::int32_t insert(const TableDef& t, std::initializer_list<RowColumn> values) {
    Open& o = open_.at(t.name);
    start_statement();
    fill(o, values);
    duins1_c(o.tda.data(), session(), 1);
    return o.tda[tda::status];
  }
  // The row under the key's value as the executor's cursor reads it: the named columns'
  // values, or nullopt when there is none.
  std::optional<std::vector<Value>> fetch(const TableDef& t, std::int32_t key,
                                          std::initializer_list<std::string_view> wanted) {
    Open& o = opened(t);
    rows_begin();
    start_statement();
    fill(o, {{t.columns.front().name, key}});
    dugur1(o.tda.data(), session());
    std::optional<std::vector<Value>> out;
    if (o.tda[tda::status] == 0) {
      out.emplace();
      for (const std::string_view name : wanted) {
        const Stored& c = o.table.columns.find(name)->second;
        const Value like = c.layout.type == "INTEGER" ? Value{0} : Value{std::string()};
        out->push_back(get_column(rl::row_of(o.tda.data()), c.layout, like));
      }
    } else {
      EXPECT_EQ(o.tda[tda::status], rl::code::end_of_data) << t.name << " " << key;
    }
    rows_end();
    return out;
  }
  // The id of the large object the row under the key refers to.
  std::optional<LobId> lob_of(const TableDef& t, std::int32_t key) {
    Open& o = opened(t);
    rows_begin();
    start_statement();
    fill(o, {{t.columns.front().name, key}});
    dugur1(o.tda.data(), session());
    std::optional<LobId> out;
    if (o.tda[tda::status] == 0) {
      out.emplace();
      std::memcpy(out->data(), rl::row_of(o.tda.data()) + o.table.columns.find("L")->second.layout.offset,
                  le::id_bytes);
    }
    rows_end();
    return out;
  }

  // The reference count of each object in D's LOB directory, read through the row
  // layer in a transaction of its own.
  std::map<LobId, std::int32_t> lob_counts() {
    std::map<LobId, std::int32_t> out;
    std::array<std::int32_t, exec::databank_request::open_words> bank{5, usr_, bank_, 0, 0};
    dsodb3(bank.data());
    EXPECT_EQ(bank[0], 0);
    const std::int32_t tcb = pw(bank[exec::databank_request::dcb], exec::dcb::lobdir_tcb);
    EXPECT_NE(tcb, 0) << "D's LOB directory is open with it";
    if (tcb == 0) return out;
    rows_begin();
    next_statement();
    scan_lob_directory(tcb, session(), [&](const std::uint8_t* entry) {
      const LobId id{le::key_word(entry, le::id_high), le::key_word(entry, le::id_low),
                     le::key_word(entry, le::id_tname)};
      out[id] = le::field(entry, le::references);
    });
    rows_end();
    return out;
  }

  // --- The table information cache ---

  // The package of the table, of which the test holds a use until it gives it back.
  struct Package {
    std::int32_t p = 0;
    std::int32_t w(std::int32_t k) const { return services::cacherelease::pool_word(p, k); }
    std::string text(std::int32_t byte_offset, std::int32_t length) const {
      const auto* b = reinterpret_cast<const char*>(services::cacherelease::pool_bytes(p, byte_offset));
      return {b, b + length};
    }
    std::vector<std::string> column_names() const {
      std::vector<std::string> out;
      for (std::int32_t k = 0; k < w(pk::tip::tipcol_cnt); ++k) {
        const std::int32_t c = w(pk::tip::tipcol_wo) + k * pk::tipcol::words;
        out.push_back(text(w(c + pk::tipcol::name_bo), w(c + pk::tipcol::name_cc)));
      }
      return out;
    }
    // The kind and id of each index entry.
    std::vector<std::array<std::int32_t, 2>> indexes() const {
      std::vector<std::array<std::int32_t, 2>> out;
      std::int32_t at = w(pk::tip::tipind_wo);
      for (std::int32_t k = 0; k < w(pk::tip::tipind_cnt); ++k) {
        out.push_back({w(at + pk::tipind::index_type), w(at + pk::tipind::index_id)});
        at += pk::tipind::words + w(at + pk::tipind::column_cnt) * pk::tipindcol::words;
      }
      return out;
    }
  };
  template <class Check>
  void with_package(const TableDef& t, const Check& check) {
    auto s = catalog_rows::session_status();
    const Package package{ddtiplookup2_c(s.data(), ids_.at(t.name))};
    ASSERT_EQ(s[0], 0) << t.name;
    ASSERT_NE(package.p, 0) << t.name;
    check(package);
    services::cacherelease::release_use(package.p, pk::tip::read_s);
  }

  // --- The SQL compiler ---

  // dqsqm2 analysing the statement for the session: its result code and type, and the
  // conditions it reported.
  struct Compiled {
    std::int32_t code = 0;
    std::int32_t type = 0;
    std::string conditions;
    std::int32_t handed_back = 0;  // with code 1: the object whose stored tree is to be rebuilt
  };
  // With `kept` the result words go there and their program, descriptor and shared-pool
  // entry stay for the caller.
  using CompileResult = std::array<std::int32_t, compiler::result::words>;
  Compiled compile(std::string_view sql, std::int32_t mode = compiler::mode_analyse_only,
                   CompileResult* kept = nullptr, const std::int32_t* host_variables = nullptr) {
    ct::clear_reported(usr_);
    std::vector<std::uint8_t> text;  // three bytes a character
    for (const char ch : sql) text.insert(text.end(), {0, 0, static_cast<std::uint8_t>(ch)});
    const auto length = text_length(sql);
    std::int32_t offset = 0;
    std::array<std::int32_t, compiler::option::words> options{};
    options[compiler::option::mode] = mode;
    options[compiler::option::session] = usr_;
    options[compiler::option::word6] = output_length_limit_;
    std::array<std::int32_t, compiler::result::words> r{};
    dqsqm2(r.data(), text.data(), &offset, &length, host_variables, options.data(), nullptr, nullptr);
    Compiled out{r[compiler::result::code], r[compiler::result::type], {}, options[compiler::option::value]};
    for (const ct::Condition& k : ct::reported(usr_)) out.conditions += " " + std::to_string(k.code) + " '" + k.text + "'";
    if (kept != nullptr) {
      *kept = r;
      return out;
    }
    if (std::int32_t d = r[compiler::result::descriptor]; d != 0) dgspc2_c(dbdyn2, &d, 0);
    if (std::int32_t e = r[compiler::result::entry]; e != 0) dsdsh2(&e);
    return out;
  }

  // --- What the tables are, checked before and after the restart ---

  void caches_describe_the_tables() {
    const std::int32_t p = ids_.at("P"), c = ids_.at("C");
    namespace tip = pk::tip;
    namespace ti = pk::tipind;
    with_package(parent_table, [&](const Package& k) {
      EXPECT_EQ(k.w(tip::type), tip::type_base);
      EXPECT_EQ(k.text(k.w(tip::name_bo), k.w(tip::schema_cc) + k.w(tip::table_cc)), std::string(owner) + "P");
      EXPECT_EQ(k.column_names(), (std::vector<std::string>{"K", "V", "L"}));
      const std::int32_t l = k.w(tip::tipcol_wo) + 2 * pk::tipcol::words;
      EXPECT_EQ(k.w(l + pk::tipcol::type), tc::binary_large_object);
      const std::int32_t base = k.w(tip::tiptab_wo);
      EXPECT_EQ(k.w(base + pk::tiptab::lid), bank_);
      EXPECT_EQ(k.w(base + pk::tiptab::primary_key_id), p + 1);
      std::vector<std::array<std::int32_t, 2>> indexes = k.indexes();
      std::ranges::sort(indexes);
      EXPECT_EQ(indexes, (std::vector<std::array<std::int32_t, 2>>{{ti::primary_key, p},
                                                                   {ti::unique_index, ids_.at("PV")}}));
    });
    with_package(child_table, [&](const Package& k) {
      EXPECT_EQ(k.w(tip::type), tip::type_base);
      EXPECT_EQ(k.column_names(), (std::vector<std::string>{"K", "U", "PK"}));
      EXPECT_EQ(k.w(k.w(tip::tiptab_wo) + pk::tiptab::lid), bank_);
      EXPECT_EQ(k.w(k.w(tip::tiptab_wo) + pk::tiptab::primary_key_id), c + 1);
      // The key, the UNIQUE constraint, the FOREIGN KEY and the index, each with the id it took.
      std::vector<std::array<std::int32_t, 2>> indexes = k.indexes();
      std::ranges::sort(indexes);
      EXPECT_EQ(indexes, (std::vector<std::array<std::int32_t, 2>>{{ti::primary_key, c},
                                                                   {ti::index, ids_.at("CX")},
                                                                   {ti::foreign_key, c + 3},
                                                                   {ti::unique_constraint, c + 2}}));
    });
    const TableDef view{std::string(view_name), {}, 0, {}, {}, {}};
    with_package(view, [&](const Package& k) {
      EXPECT_EQ(k.w(tip::type), tip::type_view);
      EXPECT_EQ(k.text(k.w(tip::name_bo), k.w(tip::schema_cc) + k.w(tip::table_cc)), std::string(owner) + "PC");
      EXPECT_EQ(k.column_names(), (std::vector<std::string>{"K", "V", "U"}));
    });
  }

  // The statements on P, C and the view compile through the catalog's readers. A statement
  // that needs the stored syntax tree of the view or of the domain's CHECK is handed back
  // with that object's id: the executors store the texts, and the tree is made from the
  // text by the compile request that the hand back asks for.
  void statements_compile() {
    namespace st = statement_type;
    struct Case {
      std::string_view sql;
      std::int32_t type;
      std::int32_t tree_of = 0;  // the object whose tree is asked for
    };
    const std::int32_t view = ids_.at(std::string(view_name));
    for (const Case& k : {Case{"SELECT K, V FROM P WHERE K = 1", st::query_updatable},
                          Case{"SELECT C.K, P.V FROM C JOIN P ON C.PK = P.K WHERE C.U > 0", st::query_read_only},
                          Case{"SELECT K, V, U FROM PC WHERE U > 100", -1, view},
                          Case{"INSERT INTO C (K, U, PK) VALUES (20, 200, 1)", -1, domain_},
                          Case{"INSERT INTO P (K, V) VALUES (9, 'nine')", st::insert_values},
                          Case{"DELETE FROM P WHERE K = 2", st::delete_searched},
                          Case{"DELETE FROM C WHERE U = 100", st::delete_searched}}) {
      SCOPED_TRACE(k.sql);
      const Compiled c = compile(k.sql);
      EXPECT_EQ(c.code, k.tree_of == 0 ? compiler::result_done : compiler::result_hand_back) << c.conditions;
      EXPECT_EQ(c.type, k.type);
      EXPECT_TRUE(c.conditions.empty()) << c.conditions;
      if (k.tree_of != 0) {
        EXPECT_EQ(c.handed_back, k.tree_of);
      }
    }
    // A column the table does not have is reported.
    const Compiled wrong = compile("SELECT W FROM C");
    EXPECT_NE(wrong.code, compiler::result_done);
    EXPECT_NE(wrong.conditions.find("-12202"), std::string::npos) << wrong.conditions;
  }

  // The catalog rows of the statements other than CREATE TABLE: the databank's, the domain's
  // with its CHECK, the view's and the comment.
  void catalog_rows_of_the_script() {
    const std::int32_t domain = domain_;
    EXPECT_EQ(row("DATABANKS", {{"DATABANK_SYSID", bank_}, {"DATABANK_SEQNO", 0}, {"DATABANK_FILENO", 0}},
                  {{"DATABANK_NAME", ""}, {"DATABANK_FILENAME", ""}, {"DATABANK_TYPE", ""}, {"IS_ONLINE", ""}}),
              (std::vector<Value>{"D", databank_path(), "TRANS", "YES"}));
    EXPECT_EQ(row("USERS", {{"USER_NAME", std::string(owner)}}, {{"USER_TYPE", ""}}), std::vector<Value>{"USER"});
    EXPECT_EQ(row("OBJECTS", {{"OBJECT_SYSID", domain}}, {{"OBJECT_TYPE", ""}, {"OBJECT_NAME", ""}}),
              (std::vector<Value>{"DOMAIN", std::string(count_domain)}));
    EXPECT_TRUE(row("DOMAIN_CONSTRAINTS", {{"DOMAIN_SYSID", domain}, {"CONSTRAINT_SYSID", domain + 1}},
                    {{"IS_DEFERRABLE", ""}}));
    EXPECT_EQ(row("OBJECTS", {{"OBJECT_SYSID", ids_.at(std::string(view_name))}}, {{"OBJECT_TYPE", ""}}),
              std::vector<Value>{"VIEW"});
    EXPECT_EQ(row("OBJECTS", {{"OBJECT_SYSID", ids_.at("P")}}, {{"REMARKS", ""}}),
              std::vector<Value>{national("the parents")});
  }

  // --- The steps ---

  // CREATE DATABANK D, whose file is made at once and recorded with the commit, and CREATE
  // DOMAIN COUNTS with its CHECK.
  void databank_and_domain() {
    ASSERT_EQ(create_databank(), 0);
    EXPECT_TRUE(std::filesystem::exists(databank_path()));
    bank_ = databank_id(databank_name);
    ASSERT_NE(bank_, 0);
    // After the commit a transaction of its own finds D's file by its id.
    begin();
    std::array<std::int32_t, exec::databank_request::open_words> open{3, usr_, bank_, 0, 0};
    dsodb3(open.data());
    EXPECT_EQ(open[0], 0);
    end();
    std::array<std::int32_t, exec::databank_request::close_words> close{0, usr_, bank_, -1};
    if (open[0] == 0) dscdb3(close.data());
    EXPECT_EQ(close[0], 0);
    domain_ = create_domain();
    ASSERT_NE(domain_, 0);
  }
  void create_both() {
    ASSERT_EQ(create_table_statement(parent_table), 0);
    ASSERT_EQ(create_table_statement(child_table), 0);
  }
  // The records of the committed index, read from its tree.
  std::size_t index_records(const IndexDef& x) {
    const std::int32_t id = ids_.at(x.name);
    const auto lengths = row("TABLE_CONSTRAINTS",
                             {{"TABLE_SYSID", ids_.at(x.table->name)},
                              {"CONSTRAINT_TYPE", x.unique ? "INDEX UNIQUE" : "INDEX"},
                              {"CONSTRAINT_SYSID", id}},
                             {{"CONSTRAINT_KEYLEN", 0}, {"CONSTRAINT_RECLEN", 0}});
    EXPECT_TRUE(lengths.has_value()) << x.name;
    if (!lengths) return 0;
    constexpr std::int32_t shared_mode = 3, index_type_digit = 2;
    const kernel::testing::TableCall o =
        kernel::testing::open_table(shared_mode, bank_, index_type_digit, id, std::get<std::int32_t>(lengths->at(0)),
                                    std::get<std::int32_t>(lengths->at(1)));
    EXPECT_EQ(o.status, 0) << x.name;
    if (o.status != 0) return 0;
    const std::size_t out = kernel::testing::walk_tree(o.entry).records.size();
    EXPECT_EQ(kernel::testing::close_table(o.entry, id), 0);
    return out;
  }
  // Rows of P, two of them with a large object, and of C, each in a committed dictionary
  // work; PRIMARY KEY, UNIQUE and FOREIGN KEY refuse theirs.
  void insert_rows(LobId& first, LobId& second) {
    Open& p = opened(parent_table);
    opened(child_table);
    ASSERT_NO_FATAL_FAILURE(rows_begin());
    first = store_value(p, 'a');
    second = store_value(p, 'b');
    EXPECT_EQ(insert(parent_table, {{"K", 1}, {"V", "one"}, {"L", first}}), 0);
    EXPECT_EQ(insert(parent_table, {{"K", 2}, {"V", "two"}, {"L", second}}), 0);
    EXPECT_EQ(insert(parent_table, {{"K", 3}, {"V", "three"}}), 0);
    EXPECT_EQ(insert(parent_table, {{"K", 1}, {"V", "again"}}), key_present);
    rows_end();
    struct Child {
      std::int32_t k, u;
      RowValue parent;
      std::int32_t result;
    };
    ASSERT_NO_FATAL_FAILURE(rows_begin());
    for (const Child& r : {Child{10, 100, 1, 0}, Child{11, 101, 1, 0}, Child{12, 102, Null{}, 0},
                           Child{13, 100, 2, unique_violated}, Child{14, 103, 9, parent_missing},
                           Child{10, 104, 2, key_present}}) {
      SCOPED_TRACE(r.k);
      EXPECT_EQ(insert(child_table, {{"K", r.k}, {"U", r.u}, {"PK", r.parent}}), r.result);
    }
    rows_end();
  }
  // The committed rows read back, and each large object counted once in the directory.
  void rows_are_there(const LobId& first, const LobId& second) {
    EXPECT_EQ(fetch(parent_table, 1, {"V"}), std::vector<Value>{"one"});
    EXPECT_EQ(fetch(parent_table, 3, {"V"}), std::vector<Value>{"three"});
    EXPECT_EQ(lob_of(parent_table, 2), second);
    EXPECT_EQ(fetch(child_table, 11, {"U", "PK"}), (std::vector<Value>{101, 1}));
    EXPECT_EQ(fetch(child_table, 12, {"PK"}), std::vector<Value>{Null{}});
    EXPECT_FALSE(fetch(child_table, 13, {"U"}).has_value());
    EXPECT_FALSE(fetch(child_table, 14, {"U"}).has_value());
    EXPECT_EQ(lob_counts(), (std::map<LobId, std::int32_t>{{first, 1}, {second, 1}}));
  }

  std::map<std::string, std::int32_t, std::less<>> ids_;
  std::int32_t bank_ = 0;  // D
  std::int32_t domain_ = 0;  // COUNTS
  int saved_cost_ = 0;
  std::map<std::string, Open, std::less<>> open_;
  std::int32_t output_length_limit_ = 0;  // the compile's option word 6: the output length limit
};

using Row = std::vector<Value>;

// The rows of a statement run in SQLite, in the tests' values: numbers, texts without their
// trailing blanks, NULL.
inline std::vector<Row> oracle_rows(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, std::string(sql).c_str(), -1, &st, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db);
  std::vector<Row> out;
  while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
    Row row;
    for (int k = 0; k < sqlite3_column_count(st); ++k) {
      switch (sqlite3_column_type(st, k)) {
        case SQLITE_NULL: row.emplace_back(Null{}); break;
        case SQLITE_INTEGER: row.emplace_back(static_cast<std::int32_t>(sqlite3_column_int64(st, k))); break;
        case SQLITE_FLOAT: {
          // An average is a real number there; a whole one is compared by its value.
          const double v = sqlite3_column_double(st, k);
          if (v == std::trunc(v) && std::abs(v) < 1e9) {
            row.emplace_back(static_cast<std::int32_t>(v));
            break;
          }
          row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, k))));
          break;
        }
        default: {
          std::string text(reinterpret_cast<const char*>(sqlite3_column_text(st, k)));
          text.erase(text.find_last_not_of(' ') + 1);
          row.emplace_back(std::move(text));
        }
      }
    }
    out.push_back(std::move(row));
  }
  sqlite3_finalize(st);
  return out;
}


// The rows as a multiset: each row shown as text, in sorted order.
inline std::vector<std::string> multiset(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& row : rows) {
    std::string shown = "(";
    for (const Value& v : row) {
      if (std::holds_alternative<Null>(v)) {
        shown += "NULL,";
      } else if (const auto* n = std::get_if<std::int32_t>(&v)) {
        shown += std::to_string(*n) + ",";
      } else {
        shown += "'" + std::get<std::string>(v) + "',";
      }
    }
    out.push_back(shown + ")");
  }
  std::ranges::sort(out);
  return out;
}

class SqlEndToEnd : public DdlEndToEnd {
 protected:
  void SetUp() override {
    DdlEndToEnd::SetUp();
    ASSERT_EQ(sqlite3_open(":memory:", &oracle_), SQLITE_OK);
  }
  void TearDown() override {
    sqlite3_close(oracle_);
    DdlEndToEnd::TearDown();
  }

  // A statement given to both systems; a definition is compiled and carried out here.
  void both(std::string_view sql) {
    char* message = nullptr;
    EXPECT_EQ(sqlite3_exec(oracle_, std::string(sql).c_str(), nullptr, nullptr, &message), SQLITE_OK) << sql;
    sqlite3_free(message);
  }
  void define(std::string_view sql) {
    both(sql);
    const Compiled c = compile(sql, compiler::mode_normal);
    ASSERT_EQ(c.code, compiler::result_done) << sql << c.conditions;
  }
  // Runs a data-change or query statement through the stand-in of the request layer, in a
  // transaction of its own that is committed: the rows it delivered, read as the compile's
  // descriptor describes its result columns.
  // `inspect` sees the compile's result words before the run (a fresh compile's program
  // block among them). In `mode` 7 the `?` markers take their types from their context, as
  // for a client's prepare, and a text for a national parameter gives its characters as
  // the national characters of the same codes.
  using Inspect = std::function<void(const CompileResult&)>;
  std::vector<Row> run_sql(std::string_view sql, const Row& parameters = {}, const Inspect& inspect = {},
                           std::int32_t mode = compiler::mode_normal) {
    CompileResult r{};
    // The client's host-variable list types the `?` markers: a triple {host type, length or
    // precision, scale} for each value, then an end triple.
    std::vector<std::int32_t> hosts;
    for (const Value& v : parameters) {
      if (const auto* text = std::get_if<std::string>(&v)) {
        hosts.insert(hosts.end(), {tavik::host_type::varchar, std::max<std::int32_t>(static_cast<std::int32_t>(text->size()), 1), 0});
      } else {
        hosts.insert(hosts.end(), {tavik::host_type::integer_p, 10, 0});
      }
    }
    hosts.insert(hosts.end(), {0, 0, 0});
    const Compiled c = compile(sql, mode, &r, mode == compiler::mode_normal ? hosts.data() : nullptr);
    EXPECT_TRUE(c.code == compiler::result_done || c.code == compiler::result_published) << sql << c.conditions;
    if (inspect) inspect(r);
    std::vector<Row> rows;
    compiled_statements::Described& items = described_[std::string(sql)];
    const std::int32_t s = compiled_statements::attach(usr_, r, &items);
    EXPECT_GT(s, 0) << sql;
    if (s <= 0) return rows;
    begin_rows();
    if (HasFatalFailure()) return rows;
    EXPECT_EQ(open_with_calls(s), 0) << sql;
    EXPECT_EQ(items.parameters.size(), parameters.size()) << sql;
    for (std::size_t k = 0; k < std::min(items.parameters.size(), parameters.size()); ++k) {
      bind(s, static_cast<std::int32_t>(k + 1), items.parameters[k], parameters[k]);
    }
    std::int32_t code = start_run(s);
    for (; code == 0 && delivered(s); code = run(s)) rows.push_back(output_row(s, items.results));
    // A query of one row at most (a key's row, set functions without grouping) ends with
    // that row in place of a delivery; a scan's last run ends above 0.
    if (code == 0 && !items.results.empty()) rows.push_back(output_row(s, items.results));
    last_code_ = code;
    if (!refusal_expected_) {
      EXPECT_GE(code, 0) << sql;
    }
    EXPECT_EQ(compiled_statements::release(usr_, s), 0) << sql;
    end_rows(code < 0 && !commit_refused_);
    return rows;
  }

  // Opens a statement and the statements it calls (the triggers its change fires, the
  // functions its query names), as the request layer's open for execution does.
  std::int32_t open_with_calls(std::int32_t stm) const {
    std::array<std::int32_t, 3> r{0, usr_, stm};
    dsocs3(r.data());
    return r[0];
  }

  // Puts a value into input parameter k as the request layer puts a client's value: a
  // number in its internal decimal form, a text blank-padded (for VARCHAR with its length
  // field behind it), or NULL.
  static void bind(std::int32_t stm, std::int32_t k, const compiled_statements::Item& item, const Value& v) {
    put_value(slot(stm, k, true), item, v);
  }
  // The packed form of a value that `item` describes, into the bytes `at`; a text for a
  // number is its decimal digits ("12.50").
  static void put_value(std::span<std::uint8_t> at, const compiled_statements::Item& item, const Value& v) {
    namespace ht = tavik::host_type;
    const std::int32_t type = std::abs(item.type);
    const bool national = type == ht::nchar || type == ht::nvarchar;
    const bool characters = type == ht::character || type == ht::varchar || national;
    if (std::holds_alternative<Null>(v)) {
      std::ranges::fill(at, indicator_null);
    } else if (const auto* n = std::get_if<std::int32_t>(&v)) {
      put_number(at.data(), item.length, *n);
    } else if (const std::string& digits_text = std::get<std::string>(v); !characters) {
      const std::array<std::int32_t, 3> desc{0, item.length, item.scale};
      std::int32_t status = 0;
      mdrcxc_c(&status, at.data(), desc.data(), reinterpret_cast<const std::uint8_t*>(digits_text.data()), 0,
               static_cast<std::int32_t>(digits_text.size()));
      EXPECT_EQ(status, 0) << digits_text;
    } else {
      const std::string& text = std::get<std::string>(v);
      ASSERT_LE(text.size(), static_cast<std::size_t>(item.length));
      // A national character is three bytes, the character's code last.
      const std::int32_t unit = national ? 3 : 1;
      at[0] = indicator_present;
      for (std::int32_t k = 0; k < item.length; ++k) {
        const char ch = static_cast<std::size_t>(k) < text.size() ? text[static_cast<std::size_t>(k)] : ' ';
        std::fill_n(at.begin() + 1 + unit * k, unit - 1, 0);
        at[static_cast<std::size_t>(unit * (k + 1))] = static_cast<std::uint8_t>(ch);
      }
      if (type == ht::varchar || type == ht::nvarchar) {
        put_number(at.data() + 1 + unit * item.length, digits(item.length), static_cast<std::int32_t>(text.size()));
      }
    }
  }

  // The row the statement delivered: its output columns, contiguous ones sharing an entry
  // of the output list, read one after the other as the descriptor gives them: a number in
  // its internal decimal form, or a text (its indicator and characters, then for VARCHAR
  // its length field).
  static Row output_row(std::int32_t stm, const std::vector<compiled_statements::Item>& columns) {
    namespace sdl = exec::section_descriptor;
    const std::int32_t sd = pw(pw(stm, stm::active_com), com::sd);
    std::vector<std::uint8_t> area;
    for (std::int32_t k = 1; k <= pw(sd, sdl::output_size); ++k) {
      const std::span<std::uint8_t> entry = slot(stm, k);
      area.insert(area.end(), entry.begin(), entry.end());
    }
    return decoded_row(area, columns);
  }

  // A binary value shown as SQLite's HEX() shows it.
  static std::string hex_digits(std::string_view bytes) {
    constexpr std::string_view digits = "0123456789ABCDEF";
    std::string out;
    for (const char b : bytes) {
      const auto v = static_cast<std::uint8_t>(b);
      out += digits[v >> 4];
      out += digits[v & 0xF];
    }
    return out;
  }
  // The values of a row's packed bytes, as a client reads a delivered row: a number with a
  // scale as its text ("12.50"), a binary value as its hexadecimal digits, the others as
  // output_row says.
  static Row decoded_row(std::span<const std::uint8_t> area, const std::vector<compiled_statements::Item>& columns) {
    namespace ht = tavik::host_type;
    const auto number = [&](std::size_t at, std::int32_t precision, std::int32_t scale) -> Value {
      const std::size_t bytes = static_cast<std::size_t>(precision / 2 + 2);
      if (at + bytes > area.size()) return std::string("<beyond the output list>");
      if (area[at] == exec::indicator_null) return Null{};
      const std::array<std::int32_t, 3> desc{0, precision, 0};
      std::int32_t status = 0, n = 0;
      if (scale <= 0) mdrcix(&status, &n, area.data() + at, desc.data());
      if (scale > 0) {
        std::array<std::uint8_t, 64> text{};
        mdrccx_c(&status, text.data(), 0, static_cast<std::int32_t>(text.size()), scale, area.data() + at, desc.data());
        if (status < 0) return Value{std::string("<bad number>")};
        std::string shown(text.begin(), text.end());
        return Value{shown.substr(shown.find_first_not_of(' '))};
      }
      if (status < 0 || scale != 0) return Value{std::string("<bad number>")};
      return Value{n};
    };
    Row row;
    std::size_t at = 0;
    for (const compiled_statements::Item& c : columns) {
      const std::int32_t type = std::abs(c.type);
      const bool binary = type == ht::binary || type == ht::varbinary;
      const bool varying = type == ht::varchar || type == ht::varbinary;
      if (type != ht::character && !varying && !binary) {
        row.push_back(number(at, c.length, c.scale));
        at += static_cast<std::size_t>(c.length / 2 + 2);
        continue;
      }
      const std::size_t width = static_cast<std::size_t>(c.length);
      const std::int32_t length_digits = digits(c.length);
      const std::size_t field = varying ? static_cast<std::size_t>((length_digits + 4) / 2) : 0;
      if (at >= area.size() || area[at] == exec::indicator_null) {
        row.emplace_back(at >= area.size() ? Value{std::string("<beyond the output list>")} : Value{Null{}});
        at += 1 + width + field;
        continue;
      }
      std::size_t n = width;
      if (varying) {
        const Value length = number(at + 1 + width, length_digits, 0);
        const auto* given = std::get_if<std::int32_t>(&length);
        if (given == nullptr || *given < 0 || static_cast<std::size_t>(*given) > width) {
          row.push_back(length);
          at += 1 + width + field;
          continue;
        }
        n = static_cast<std::size_t>(*given);
      }
      std::string text(area.begin() + static_cast<std::ptrdiff_t>(at + 1),
                       area.begin() + static_cast<std::ptrdiff_t>(at + 1 + n));
      if (binary) {
        text = hex_digits(text);
      } else {
        text.erase(text.find_last_not_of(' ') + 1);
      }
      row.emplace_back(std::move(text));
      at += 1 + width + field;
    }
    return row;
  }

  sqlite3* oracle_ = nullptr;
  // Each text's result columns and parameters, from its first compile: a later compile of
  // the same text takes the published program and gives no descriptor of its own.
  std::map<std::string, compiled_statements::Described> described_;
  std::int32_t last_code_ = 0;       // the last run's END code or error
  bool refusal_expected_ = false;    // a run may end with an error
  // The transaction of a refused statement is committed all the same, so that what the
  // statement leaves (nothing) is what the table shows afterwards.
  bool commit_refused_ = false;
};

}  // namespace tavik::testing::ddl_end_to_end_test
