// Data definition end to end: the DDL executors run on a normal start of a booted SYSDB,
// each statement in a dictionary work of its own, through the real kernel, row layer,
// engine and images. What they leave is then used as the rest of the system uses it: the
// table information cache describes the tables and the view, the SQL compiler compiles
// statements on them through the catalog's own readers, rows go in through the row layer
// with their constraints and indexes kept and their large objects counted in the
// databank's LOB directory, the connect checks the ident's stored password, and all of it
// is found again after the engine restarts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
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
#include "runtime/text/login_password.h"
#include "runtime/text/stored_password.h"
#include "server/requests/compiled_statement_test_support.h"
#include "server/entry/dispatcher.h"
#include "server/entry/request_codes.h"
#include "server/requests/compile_record.h"
#include "server/requests/message_texts.h"
#include "server/requests/row_requests.h"
#include "server/session/channels.h"
#include "types/cast/statement_descriptor.h"
#include "types/decimal/decimal_text.h"
#include "types/cast/type_codes.h"
#include "server/requests/statement_close.h"
#include "services/cacherelease/cache_release.h"
#include "services/databanks/databanks.h"
#include "services/moves/value_moves.h"
#include "services/sequences/sequences.h"
#include "services/transactions/request_stubs.h"
#include "types/sqlsupport/statement_types.h"

namespace tavik::testing::ddl_end_to_end_test {
namespace {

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

const std::uint8_t* text_bytes(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::int32_t text_length(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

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

class DdlEndToEnd : public DictionaryWorkTest {
 protected:
  // The catalog tables that the executors' primitives and the compilers' readers use beside
  // those the fixture describes.
  std::vector<std::int32_t> structures() const override {
    std::vector<std::int32_t> out;
    for (const std::string_view name : {"TABLE_PRIVILEGES", "COLUMN_PRIVILEGES", "SOURCE_DEFINITION",
                                        "OBJECT_OBJECT_USE", "COLUMN_OBJECT_USE", "CHECK_CONSTRAINTS", "TRIGGERS",
                                        "REFER_CONSTRAINTS", "SCHEMATA", "DOMAINS", "DOMAIN_CONSTRAINTS",
                                        "OBJECT_COLUMN_USE", "VIEWS", "AST_CODES", "LEVEL2_VIEWCOL", "ROUTINES",
                                        "SYNONYMS", "AST_SOURCES", "LEVEL2_VIEWRES", "LEVEL2_RESTRICT", "COLLATIONS", "COLLATE_DEFS",
                                        "EXEC_STATEMENTS",
                                        "STATEMENT_DESCRIPTORS", "STATEMENT_ROUTINE_USE"}) {
      out.push_back(sysid_of(name));
    }
    for (const auto& list : {std::span<const std::int32_t>(catalog_rows::catalog_tables),
                             std::span<const std::int32_t>(catalog_rows::compiler_reader_tables)}) {
      out.insert(out.end(), list.begin(), list.end());
    }
    // Those the fixture describes itself, and each once.
    std::erase_if(out, [](std::int32_t t) {
      return t == catalog_rows::objects || t == catalog_rows::databanks || t == catalog_rows::usage_privileges ||
             t == catalog_rows::sequences;
    });
    std::ranges::sort(out);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }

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

  // The ident the session's dictionary work acts for.
  void work_as(std::string_view ident) {
    auto* name = reinterpret_cast<std::uint8_t*>(&pw(pw(usr_, usr_block::lvl), lvl::name));
    std::fill_n(name, wa::name_bytes, ' ');
    std::memcpy(name, ident.data(), ident.size());
  }
  // The session works as the owner, along a path of his schema, and keeps every condition.
  void session_of_the_owner() {
    work_as(owner);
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

  // A system privilege of the ident, as GRANT gives it.
  void grant(std::string_view privilege, std::string_view ident, std::int32_t object = 0) {
    write("USAGE_PRIVILEGES", {{"OBJECT_SYSID", object},
                               {"OBJECT_PRIVILEGE", std::string(privilege)},
                               {"GRANTEE", std::string(ident)},
                               {"GRANTOR", "_SYSTEM"},
                               {"IS_GRANTABLE", "NO"}});
  }

  // What a system's catalog holds before any user's object: SYSDB's own OBJECTS row, the
  // sequence of new objects' ids, which starts above the ids the system takes, and the
  // administrator's privileges.
  void system_objects() {
    ASSERT_EQ(statement([&] {
                next_statement();
                write("OBJECTS", {{"OBJECT_SYSID", sysdb},
                                  {"OBJECT_TYPE", "DATABANK"},
                                  {"OBJECT_SCHEMA", "_SYSTEM"},
                                  {"OBJECT_NAME", "SYSDB"}});
                write("OBJECTS", {{"OBJECT_SYSID", services::sequences::sysid_sequence},
                                  {"OBJECT_TYPE", "SEQUENCE"},
                                  {"OBJECT_SCHEMA", "DEFINITION_SCHEMA"},
                                  {"OBJECT_NAME", "SYSID"}});
                write("SEQUENCES", {{"SEQUENCE_SYSID", services::sequences::sysid_sequence},
                                    {"IS_UNIQUE", "YES"},
                                    {"START_VALUE", first_sysid},
                                    {"MAX_VALUE", std::numeric_limits<std::int32_t>::max()},
                                    {"INCREMENT_VALUE", 1},
                                    {"IS_EXHAUSTED", "NO"},
                                    {"CYCLES", 0}});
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
    work_as(administrator);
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
};

// A user's first script, each statement committed in a dictionary work of its own: the
// administrator's CREATE IDENT ADAM with a schema; then, as ADAM, CREATE DATABANK D, CREATE
// DOMAIN COUNTS with a CHECK, CREATE TABLE P with a large-object column in D (which gives D
// its LOB directory) and CREATE TABLE C with a column of the domain, a UNIQUE constraint and
// a FOREIGN KEY to P in D; rows; CREATE INDEX on C over its rows and CREATE UNIQUE INDEX on
// P; CREATE VIEW over P and C; COMMENT. Then the caches, the compiler and the row layer use
// what they made, and after the engine restarts the catalog, the caches, the compiler and
// the connect find it again.
TEST_F(DdlEndToEnd, AFirstScriptServesTheSystemAndOutlivesARestart) {
  ASSERT_NO_FATAL_FAILURE(databank_and_domain());
  ASSERT_NO_FATAL_FAILURE(create_both());
  const auto directory = row("DATABANKS", {{"DATABANK_SYSID", bank_}, {"DATABANK_SEQNO", 0}, {"DATABANK_FILENO", 0}},
                             {{"LOBDIR_SYSID", 0}});
  ASSERT_TRUE(directory.has_value());
  ASSERT_TRUE(std::holds_alternative<std::int32_t>(directory->front())) << "P gave D its LOB directory";
  LobId first{}, second{};
  ASSERT_NO_FATAL_FAILURE(insert_rows(first, second));
  close_all();
  ASSERT_EQ(create_index(child_index), 0);
  ASSERT_EQ(create_index(parent_unique_index), 0);
  ASSERT_EQ(create_view(), 0);
  ASSERT_EQ(comment_on_parent("the parents"), 0);

  catalog_rows_of_the_script();
  ASSERT_NO_FATAL_FAILURE(caches_describe_the_tables());
  ASSERT_NO_FATAL_FAILURE(statements_compile());
  rows_are_there(first, second);
  // The index on C was built from its three rows, the unique one on P from P's three.
  EXPECT_EQ(index_records(child_index), 3u);
  EXPECT_EQ(index_records(parent_unique_index), 3u);
  // The row layer keeps both indexes from now on, and refuses a value the unique one holds.
  opened(parent_table);
  opened(child_table);
  ASSERT_NO_FATAL_FAILURE(rows_begin());
  EXPECT_EQ(insert(parent_table, {{"K", 4}, {"V", "one"}}), unique_violated);
  EXPECT_EQ(insert(parent_table, {{"K", 5}, {"V", "five"}}), 0);
  EXPECT_EQ(insert(child_table, {{"K", 15}, {"U", 105}, {"PK", 5}}), 0);
  rows_end();
  EXPECT_FALSE(fetch(parent_table, 4, {"V"}).has_value());
  EXPECT_EQ(fetch(parent_table, 5, {"V"}), std::vector<Value>{"five"});
  close_all();
  EXPECT_EQ(index_records(child_index), 4u);
  EXPECT_EQ(index_records(parent_unique_index), 4u);
  ASSERT_NO_FATAL_FAILURE(owner_connects());

  ASSERT_NO_FATAL_FAILURE(restart());
  catalog_rows_of_the_script();
  ASSERT_NO_FATAL_FAILURE(caches_describe_the_tables());
  ASSERT_NO_FATAL_FAILURE(statements_compile());
  EXPECT_EQ(row("DATABANKS", {{"DATABANK_SYSID", bank_}, {"DATABANK_SEQNO", 0}, {"DATABANK_FILENO", 0}},
                {{"LOBDIR_SYSID", 0}}),
            directory);
  ASSERT_NO_FATAL_FAILURE(owner_connects());
}

// The rows and their large objects after the engine restarts, and the constraints enforced
// on new rows. Enough dictionary works run between the creation and the restart that the
// kernel has applied every commit before the stop: nothing is replayed at the start, so the
// tables are opened afresh, found by the kind their TDA gives, not through an open-table
// entry that a replay left behind.
TEST_F(DdlEndToEnd, RowsOutliveARestart) {
  ASSERT_NO_FATAL_FAILURE(databank_and_domain());
  ASSERT_NO_FATAL_FAILURE(create_both());
  LobId first{}, second{};
  ASSERT_NO_FATAL_FAILURE(insert_rows(first, second));
  rows_are_there(first, second);
  ASSERT_NO_FATAL_FAILURE(restart());
  rows_are_there(first, second);
  opened(child_table);
  ASSERT_NO_FATAL_FAILURE(rows_begin());
  EXPECT_EQ(insert(child_table, {{"K", 15}, {"U", 101}, {"PK", 2}}), unique_violated);
  EXPECT_EQ(insert(child_table, {{"K", 16}, {"U", 105}, {"PK", 8}}), parent_missing);
  EXPECT_EQ(insert(child_table, {{"K", 17}, {"U", 106}, {"PK", 2}}), 0);
  rows_end();
  EXPECT_EQ(fetch(child_table, 17, {"U", "PK"}), (std::vector<Value>{106, 2}));
}

// A CREATE TABLE that fails half way, at a column whose name it already has, is rolled back
// with its dictionary work: no catalog row of it stays, the databank got no LOB directory
// from it, and storage holds no object of it; the same statement without the fault then
// succeeds under the same name.
TEST_F(DdlEndToEnd, AFailedCreateTableLeavesNothing) {
  const TableDef failing{"GONE", {{"K"}, {"L", tc::binary_large_object, 1000, 0}, {"L"}}, 1, {}, {}, {}};
  std::int32_t id = 0;
  EXPECT_EQ(statement([&] { return create_table(failing, &id); }), ex::add_column::name_taken);
  ASSERT_NE(id, 0);

  const std::string ident(owner);
  EXPECT_FALSE(row("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_NAME", ""}}));
  EXPECT_FALSE(row("OBJECTS", {{"OBJECT_SYSID", id + 1}}, {{"OBJECT_NAME", ""}})) << "the primary key";
  EXPECT_FALSE(row("TABLES", {{"TABLE_SYSID", id}}, {{"TABLE_NOCOLS", 0}}));
  EXPECT_FALSE(row("COLUMNS", {{"TABLE_SYSID", id}, {"COLUMN_NAME", "K"}}, {{"COLUMN_NAME", ""}}));
  EXPECT_FALSE(row("COLUMNS", {{"TABLE_SYSID", id}, {"COLUMN_NAME", "L"}}, {{"COLUMN_NAME", ""}}));
  EXPECT_FALSE(row("KEY_COLUMN_USAGE", {{"TABLE_SYSID", id}, {"CONSTRAINT_SYSID", id + 1}, {"ORDINAL_POSITION", 1}},
                   {{"COLUMN_NAME", ""}}));
  EXPECT_FALSE(row("TABLE_PRIVILEGES", {{"TABLE_SYSID", id}, {"PRIVILEGE_TYPE", "SELECT"}, {"GRANTEE", ident}},
                   {{"GRANTOR", ""}}));
  const auto directory = row("DATABANKS", {{"DATABANK_SYSID", sysdb}, {"DATABANK_SEQNO", 0}, {"DATABANK_FILENO", 0}},
                             {{"LOBDIR_SYSID", 0}});
  ASSERT_TRUE(directory.has_value());
  EXPECT_TRUE(std::holds_alternative<Null>(directory->front()) || directory->front() == Value{0});

  // Storage: no table of the failed statement's ids, while the table made next has its own.
  const auto in_storage = [](std::int32_t table) {
    const kernel::testing::TableCall opened =
        kernel::testing::open_table(1, sysdb, kernel::open_any_type, table);
    if (opened.status == 0) kernel::testing::close_table(opened.entry, table);
    // Found with other lengths than the open's is found as well.
    return opened.status != kernel::err::root_entry_missing;
  };
  for (std::int32_t k = 0; k < 3; ++k) EXPECT_FALSE(in_storage(id + k)) << id + k;
  const TableDef fixed{"GONE", {{"K"}, {"L", tc::binary_large_object, 1000, 0}, {"M"}}, 1, {}, {}, {}};
  ASSERT_EQ(create_table_statement(fixed), 0);
  EXPECT_TRUE(in_storage(ids_.at("GONE")));
}

// GRANT, REVOKE CASCADE and DROP TABLE CASCADE end to end, each statement committed: ADAM
// makes table T and a view V on it, and grants SELECT on T to EVE; the revoke takes EVE's
// privilege, and the drop takes T with its view. None of their catalog rows stays, and the
// table information cache, which described both, holds no package of either.
TEST_F(DdlEndToEnd, RevokeAndDropTableCascadeLeaveNothing) {
  namespace kind = ex::catalog_object;
  constexpr std::string_view grantee = "EVE";
  constexpr std::int32_t select_privilege = 1;
  work_as(administrator);
  ASSERT_EQ(create_user(grantee), 0);
  work_as(owner);
  const TableDef table{"T", {{"K"}}, 1, {}, {}, {}};
  ASSERT_EQ(create_table_statement(table), 0);
  const std::int32_t t = ids_.at("T");
  // CREATE VIEW V (K) AS SELECT K FROM T, with the use of T the compiler records.
  std::int32_t v = 0;
  ASSERT_EQ(statement([&] {
              next_statement();
              auto s = status();
              const std::array<std::int32_t, ex::view_flags::words> flags{0, 0, 1};
              const std::array<std::int32_t, 3> n{0, 1, 1};
              ddcvb3(s.data(), &v, nullptr, &n[0], text_bytes("V"), &n[1], flags.data());
              if (s[0] != 0) return s[0];
              next_statement();
              const std::array<std::int32_t, ex::view_column::words> column{1, tc::integer, -1, -1, 1, 0, 0};
              v82_ddcvc3(s.data(), &v, text_bytes("K"), &n[2], column.data());
              if (s[0] != 0) return s[0];
              next_statement();
              const std::int32_t first = 1;
              ddvwc3(s.data(), &v, &first, &t, &first);
              if (s[0] != 0) return s[0];
              next_statement();
              ddior1_c(s.data(), v, kind::view, t, kind::base_table);
              if (s[0] != 0) return s[0];
              next_statement();
              constexpr std::string_view text = "SELECT K FROM T";
              const std::string stored = national(text);
              const std::int32_t length = text_length(text);
              ddcve3(s.data(), &v, text_bytes(stored), &length);
              return s[0];
            }),
            0);
  ids_["V"] = v;
  const TableDef view{"V", {}, 0, {}, {}, {}};
  for (const TableDef* d : {&table, &view}) {
    with_package(*d, [&](const Package& k) { EXPECT_EQ(k.column_names(), std::vector<std::string>{"K"}); });
  }
  ASSERT_TRUE(package_cached(t));
  ASSERT_TRUE(package_cached(v));

  // The SELECT privilege of the grantee as the grantor gave it.
  const auto privilege_of = [&](std::int32_t object, std::string_view ident, std::string_view grantor) {
    return row("TABLE_PRIVILEGES",
               {{"TABLE_SYSID", object},
                {"PRIVILEGE_TYPE", "SELECT"},
                {"GRANTEE", std::string(ident)},
                {"GRANTOR", std::string(grantor)}},
               {{"IS_GRANTABLE", ""}});
  };
  const std::int32_t none = 0, cascade = ex::drop_behaviour::cascade;
  ASSERT_EQ(statement([&] {
              next_statement();
              auto s = status();
              const std::array<std::int32_t, 2> n{text_length(grantee), 1};
              v82_ddgtp3(s.data(), text_bytes(grantee), &n[0], &select_privilege, nullptr, &none, text_bytes("T"),
                         &n[1], nullptr, &none, &none);
              return s[0];
            }),
            0);
  EXPECT_EQ(privilege_of(t, grantee, owner), std::vector<Value>{"NO"});
  EXPECT_EQ(statement([&] {
              next_statement();
              auto s = status();
              const std::array<std::int32_t, 2> n{text_length(grantee), 1};
              v82_ddrtp3(s.data(), &none, text_bytes(grantee), &n[0], &select_privilege, nullptr, &none,
                         text_bytes("T"), &n[1], nullptr, &none, &cascade);
              return s[0];
            }),
            0);
  EXPECT_FALSE(privilege_of(t, grantee, owner));
  EXPECT_TRUE(privilege_of(t, owner, "_SYSTEM"));
  EXPECT_EQ(statement([&] {
              next_statement();
              auto s = status();
              const std::int32_t table_kind = kind::base_table;
              const std::array<std::int32_t, 2> n{0, 1};
              v82_dddro3(s.data(), &table_kind, nullptr, &n[0], text_bytes("T"), &n[1], &cascade);
              return s[0];
            }),
            0);

  for (const std::int32_t id : {t, v}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(row("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_NAME", ""}}));
    EXPECT_FALSE(row("TABLES", {{"TABLE_SYSID", id}}, {{"TABLE_NOCOLS", 0}}));
    EXPECT_FALSE(row("COLUMNS", {{"TABLE_SYSID", id}, {"COLUMN_NAME", "K"}}, {{"COLUMN_NAME", ""}}));
    EXPECT_FALSE(privilege_of(id, owner, "_SYSTEM"));
    EXPECT_FALSE(package_cached(id));
  }
  EXPECT_FALSE(row("OBJECTS", {{"OBJECT_SYSID", t + 1}}, {{"OBJECT_NAME", ""}})) << "the primary key";
  EXPECT_FALSE(row("TABLE_CONSTRAINTS", {{"TABLE_SYSID", t}, {"CONSTRAINT_TYPE", "PRIMARY KEY"}, {"CONSTRAINT_SYSID", t + 1}},
                   {{"CONSTRAINT_KEYLEN", 0}}));
  EXPECT_FALSE(row("VIEWS", {{"VIEW_SYSID", v}}, {{"CHECK_OPTION", ""}}));
  EXPECT_FALSE(row("OBJECT_OBJECT_USE",
                   {{"OBJECT_SYSID", t}, {"OBJECT_TYPE", "BASE TABLE"}, {"USED_BY_SYSID", v}, {"USED_BY_TYPE", "VIEW"}},
                   {{"USED_BY_SYSID", 0}}));
}

// DROP TABLE CASCADE of a table another table's foreign key refers to: the foreign key goes
// with its constraint row and its index tree, and the referring table stays, tree and all.
TEST_F(DdlEndToEnd, DropTableCascadeTakesTheForeignKeysReferringToIt) {
  namespace kind = ex::catalog_object;
  work_as(owner);
  const TableDef parent{"P2", {{"K"}}, 1, {}, {}, {}};
  const TableDef child{"C2", {{"K"}, {"PK"}}, 1, {}, {{{"PK"}, "P2"}}, {}};
  ASSERT_EQ(create_table_statement(parent), 0);
  ASSERT_EQ(create_table_statement(child), 0);
  const std::int32_t c = ids_.at("C2");
  const auto foreign_key_row = [&](std::int32_t id) {
    return row("TABLE_CONSTRAINTS", {{"TABLE_SYSID", c}, {"CONSTRAINT_TYPE", "FOREIGN KEY"}, {"CONSTRAINT_SYSID", id}},
               {{"CONSTRAINT_KEYLEN", 0}});
  };
  std::int32_t foreign_key = 0;
  for (std::int32_t id = c + 1; id <= c + 4 && foreign_key == 0; ++id) {
    if (foreign_key_row(id)) foreign_key = id;
  }
  ASSERT_NE(foreign_key, 0);
  const auto in_storage = [](std::int32_t tree) {
    const kernel::testing::TableCall opened = kernel::testing::open_table(1, sysdb, kernel::open_any_type, tree);
    if (opened.status == 0) kernel::testing::close_table(opened.entry, tree);
    return opened.status != kernel::err::root_entry_missing;
  };
  ASSERT_TRUE(in_storage(foreign_key));

  EXPECT_EQ(statement([&] {
              next_statement();
              auto s = status();
              const std::int32_t table_kind = kind::base_table, cascade = ex::drop_behaviour::cascade;
              const std::array<std::int32_t, 2> n{0, 2};
              v82_dddro3(s.data(), &table_kind, nullptr, &n[0], text_bytes("P2"), &n[1], &cascade);
              return s[0];
            }),
            0);
  EXPECT_FALSE(row("OBJECTS", {{"OBJECT_SYSID", ids_.at("P2")}}, {{"OBJECT_NAME", ""}}));
  EXPECT_FALSE(foreign_key_row(foreign_key));
  EXPECT_FALSE(in_storage(foreign_key));
  EXPECT_TRUE(row("OBJECTS", {{"OBJECT_SYSID", c}}, {{"OBJECT_NAME", ""}}));
  EXPECT_TRUE(in_storage(c));
}

// CREATE TABLE from its SQL text: the compiler's executor writes the table with its key,
// UNIQUE, FOREIGN KEY and CHECK constraints and its defaults through the catalog's own
// operations, in one dictionary work. The stored check is found again by the compilation
// of an INSERT; a statement refused half way leaves nothing, so that the name is free.
TEST_F(DdlEndToEnd, CreateTableCompiledFromItsText) {
  const std::string ident(owner);
  // The compiler's object kinds of the lookups.
  constexpr std::int32_t table_kind = 6;
  const auto id_of = [&](std::string_view name) {
    begin();
    next_statement();
    auto s = status();
    std::int32_t id = 0;
    ddgob1_c(s.data(), &id, text_bytes(owner), text_length(owner), text_bytes(name), text_length(name), table_kind);
    end();
    return s[0] == 0 ? id : 0;
  };
  const auto done = [&](std::string_view sql) {
    const Compiled c = compile(sql, compiler::mode_normal);
    EXPECT_EQ(c.code, compiler::result_done) << sql << c.conditions;
    EXPECT_TRUE(c.conditions.empty()) << sql << c.conditions;
  };
  done("CREATE TABLE P (K INTEGER PRIMARY KEY, V VARCHAR(20))");
  ASSERT_EQ(statement([&] {
              next_statement();
              auto s = status();
              const std::array<std::int32_t, dictionary::primitives::records::sequence_definition::words> sequence{1, 1000, 1, 0, 0};
              const std::int32_t none = 0, length = 1;
              v82_ddcse3(s.data(), nullptr, &none, text_bytes("S"), &length, sequence.data());
              return s[0];
            }),
            0);
  done("CREATE TABLE T (ID INTEGER NOT NULL, CODE CHAR(4) DEFAULT 'abcd', N INTEGER DEFAULT NEXT_VALUE OF S, "
       "PK INTEGER REFERENCES P, AMOUNT INTEGER CHECK (AMOUNT >= 0), PRIMARY KEY (ID), UNIQUE (CODE))");

  const std::int32_t p = id_of("P");
  const std::int32_t t = id_of("T");
  ASSERT_NE(p, 0);
  ASSERT_NE(t, 0);
  EXPECT_EQ(row("OBJECTS", {{"OBJECT_SYSID", t}}, {{"OBJECT_TYPE", ""}, {"OBJECT_SCHEMA", ""}}),
            (std::vector<Value>{"BASE TABLE", ident}));
  EXPECT_EQ(row("TABLES", {{"TABLE_SYSID", t}}, {{"TABLE_TYPE", ""}, {"TABLE_NOCOLS", 0}}),
            (std::vector<Value>{"BASE TABLE", 5}));
  // The key column first; the others keep their places.
  const struct {
    const char* name;
    std::int32_t place;
    const char* type;
    const char* nullable;
    Value default_text;
  } columns[] = {
      {"ID", 1, "INTEGER", "NO", Null{}},
      {"CODE", 2, "CHARACTER", "YES", national("'abcd'")},
      {"N", 3, "INTEGER", "YES", national("NEXT_VALUE OF \"ADAM\".\"S\"")},
      {"PK", 4, "INTEGER", "YES", Null{}},
      {"AMOUNT", 5, "INTEGER", "YES", Null{}},
  };
  for (const auto& k : columns) {
    EXPECT_EQ(row("COLUMNS", {{"TABLE_SYSID", t}, {"COLUMN_NAME", k.name}},
                  {{"ORDINAL_POSITION", 0}, {"DATA_TYPE", ""}, {"IS_NULLABLE", ""}, {"COLUMN_DEFAULT", ""}}),
              (std::vector<Value>{k.place, k.type, k.nullable, k.default_text}))
        << k.name;
  }
  // The constraints, each with the id it took after the table's.
  const struct {
    const char* type;
    std::int32_t id;
    const char* column;  // its key column; none for the check
  } constraints[] = {
      {"PRIMARY KEY", t + 1, "ID"},
      {"UNIQUE", t + 2, "CODE"},
      {"FOREIGN KEY", t + 3, "PK"},
      {"CHECK", t + 4, nullptr},
      {"CHECK", t + 5, nullptr},
  };
  for (const auto& k : constraints) {
    EXPECT_TRUE(row("TABLE_CONSTRAINTS", {{"TABLE_SYSID", t}, {"CONSTRAINT_TYPE", k.type}, {"CONSTRAINT_SYSID", k.id}},
                    {{"CONSTRAINT_SYSID", 0}}))
        << k.type;
    if (k.column == nullptr) continue;
    EXPECT_EQ(row("KEY_COLUMN_USAGE", {{"TABLE_SYSID", t}, {"CONSTRAINT_SYSID", k.id}, {"ORDINAL_POSITION", 1}},
                  {{"COLUMN_NAME", ""}}),
              std::vector<Value>{k.column})
        << k.type;
  }
  // NOT NULL is kept as a check of its own, and each check's source as the ALTER TABLE that
  // adds it.
  const struct {
    std::int32_t id;
    const char* condition;
  } checks[] = {{t + 4, R"("ID" is not null)"}, {t + 5, R"("AMOUNT" >= 0)"}};
  for (const auto& k : checks) {
    EXPECT_EQ(row("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", k.id}}, {{"CHECK_CLAUSE", ""}}),
              std::vector<Value>{national(k.condition)});
    EXPECT_EQ(row("AST_SOURCES", {{"ASTS_SYSID", k.id}, {"SEQUENCE_NO", 1}}, {{"ASTS_SOURCE", ""}}),
              std::vector<Value>{national(R"(alter table "ADAM"."T" add check()" + std::string(k.condition) + ")")});
  }
  EXPECT_EQ(row("REFER_CONSTRAINTS", {{"TABLE_SYSID", t}, {"CONSTRAINT_SYSID", t + 3}}, {{"UNIQUE_TABLE_SYSID", 0}}),
            std::vector<Value>{p});

  // The INSERT reads the check's stored tree: nothing is handed back for a tree to be made.
  const Compiled insert = compile("INSERT INTO T (ID, CODE, PK, AMOUNT) VALUES (1, 'x', 1, 5)");
  EXPECT_EQ(insert.code, compiler::result_done) << insert.conditions;
  EXPECT_EQ(insert.type, statement_type::insert_values);
  EXPECT_TRUE(insert.conditions.empty()) << insert.conditions;

  // Refused at its FOREIGN KEY, after the columns and the UNIQUE constraint were written.
  const Compiled refused = compile("CREATE TABLE R (A INTEGER CHECK (A > 0), B INTEGER, UNIQUE (B), "
                                   "FOREIGN KEY (A) REFERENCES NOWHERE)",
                                   compiler::mode_normal);
  EXPECT_NE(refused.code, compiler::result_done);
  EXPECT_NE(refused.conditions.find("-12200"), std::string::npos) << refused.conditions;
  EXPECT_EQ(id_of("R"), 0);
  done("CREATE TABLE R (A INTEGER CHECK (A > 0), B INTEGER, UNIQUE (B))");
  EXPECT_NE(id_of("R"), 0);
}

// The other objects from their SQL text, through the compiler's executors and the
// catalog's own operations: each statement leaves the rows its object is known by, a
// view's and a domain's simple conditions become Level-2 restriction rows, and a password
// is found in no catalog row and no message.
TEST_F(DdlEndToEnd, ObjectsOfEveryKindCompiledFromTheirText) {
  const std::string ident(owner);
  const auto done = [&](const std::string& sql) {
    const Compiled c = compile(sql, compiler::mode_normal);
    EXPECT_EQ(c.code, compiler::result_done) << sql << c.conditions;
    EXPECT_TRUE(c.conditions.empty()) << sql << c.conditions;
    return c;
  };
  // The owner's object of that name and the catalog's kind (6 table, 4 index, 7 view,
  // 5 synonym, 2 domain, 14 sequence, 18 collation); 0 when there is none.
  const auto id_of = [&](std::string_view name, std::int32_t kind) {
    begin();
    next_statement();
    auto s = status();
    std::int32_t id = 0;
    ddgob1_c(s.data(), &id, text_bytes(owner), text_length(owner), text_bytes(name), text_length(name), kind);
    end();
    return s[0] == 0 ? id : 0;
  };
  constexpr std::int32_t table_kind = 6, index_kind = 4, view_kind = 7, synonym_kind = 5, domain_kind = 2,
                         sequence_kind = 14, collation_kind = 18;

  // A databank, whose file is made in the database's home.
  const std::string file = sysdb_->folder() + "/sales.dbf";
  done("CREATE DATABANK SALES IN '" + file + "'");
  EXPECT_TRUE(std::filesystem::exists(file));
  done("ALTER DATABANK SALES ADD 10 PAGES");
  // Its shadow, with a file of its own.
  ASSERT_EQ(statement([&] {
              next_statement();
              for (const std::string_view privilege : {"SHADOW", "IDENT"}) grant(privilege, owner);
              return 0;
            }),
            0);
  const std::string shadow_file = sysdb_->folder() + "/sales_copy.dbf";
  done("CREATE SHADOW SALES_COPY FOR SALES IN '" + shadow_file + "'");
  EXPECT_TRUE(std::filesystem::exists(shadow_file));
  done("DROP SHADOW SALES_COPY");

  // A collation whose rules compile, based on the system's own.
  done("CREATE COLLATION MINE FROM INFORMATION_SCHEMA.\"_SYSTEM\" USING '& a < b'");
  EXPECT_NE(id_of("MINE", collation_kind), 0);
  done("DROP COLLATION MINE");
  EXPECT_EQ(id_of("MINE", collation_kind), 0);

  done("CREATE TABLE P (K INTEGER PRIMARY KEY, V VARCHAR(20))");
  const std::int32_t p = id_of("P", table_kind);
  ASSERT_NE(p, 0);
  done("CREATE INDEX PX ON P (V DESC)");
  done("CREATE SYNONYM PS FOR P");
  done("COMMENT ON TABLE P IS 'the parents'");
  done("CREATE SEQUENCE SQ INITIAL_VALUE = 3 INCREMENT = 2");
  EXPECT_EQ(row("SEQUENCES", {{"SEQUENCE_SYSID", id_of("SQ", sequence_kind)}},
                {{"START_VALUE", 0}, {"INCREMENT_VALUE", 0}, {"MAX_VALUE", 0}, {"IS_UNIQUE", ""}}),
            (std::vector<Value>{3, 2, std::numeric_limits<std::int32_t>::max(), "NO"}));
  done("ALTER SEQUENCE SQ RESTART WITH 5");
  for (const auto& [name, kind, type] :
       {std::tuple{"PX", index_kind, "INDEX"}, {"PS", synonym_kind, "SYNONYM"}, {"SQ", sequence_kind, "SEQUENCE"}}) {
    const std::int32_t id = id_of(name, kind);
    EXPECT_NE(id, 0) << name;
    EXPECT_EQ(row("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_TYPE", ""}}), std::vector<Value>{type}) << name;
  }
  EXPECT_EQ(row("OBJECTS", {{"OBJECT_SYSID", p}}, {{"REMARKS", ""}}), std::vector<Value>{national("the parents")});

  // A view: its regenerated text, its columns and the restriction rows of its condition.
  // Its table has a key, no check and no varying column, so that it is approved for Level 2.
  done("CREATE TABLE Q (K INTEGER PRIMARY KEY, V CHAR(20))");
  EXPECT_EQ(row("TABLES", {{"TABLE_SYSID", id_of("Q", table_kind)}}, {{"IS_LEVEL2_APPROVED", ""}}),
            std::vector<Value>{"YES"});
  done("create view pv (k, v) as select k, v from q where k > 0 or v = 'x'");
  const std::int32_t view = id_of("PV", view_kind);
  ASSERT_NE(view, 0);
  EXPECT_EQ(row("VIEWS", {{"VIEW_SYSID", view}}, {{"VIEW_DEFINITION", ""}}),
            std::vector<Value>{national(R"(select "K" as "K","V" as "V" from "ADAM"."Q" where ("K" > 0 or "V" = 'x'))")});
  EXPECT_TRUE(row("COLUMNS", {{"TABLE_SYSID", view}, {"COLUMN_NAME", "V"}}, {{"ORDINAL_POSITION", 0}}));
  EXPECT_EQ(row("LEVEL2_VIEWRES", {{"VTABID", view}, {"SEQNO", 1}}, {{"LOGOP", ""}, {"RELOP", ""}, {"RESVALUE", ""}}),
            (std::vector<Value>{"AND", "GT", "0"}));
  EXPECT_EQ(row("LEVEL2_VIEWRES", {{"VTABID", view}, {"SEQNO", 2}}, {{"LOGOP", ""}, {"RELOP", ""}, {"RESVALUE", ""}}),
            (std::vector<Value>{"OR", "EQ", "x"}));

  // A domain with one check: its row, its constraint and the restriction row of the check
  // as written.
  done("CREATE DOMAIN POSITIVE INTEGER CHECK (VALUE > 0)");
  const std::int32_t domain = id_of("POSITIVE", domain_kind);
  ASSERT_NE(domain, 0);
  EXPECT_EQ(row("DOMAINS", {{"DOMAIN_SYSID", domain}}, {{"IS_LEVEL2_APPROVED", ""}}), std::vector<Value>{"YES"});
  EXPECT_TRUE(row("DOMAIN_CONSTRAINTS", {{"DOMAIN_SYSID", domain}, {"CONSTRAINT_SYSID", domain + 1}},
                  {{"IS_DEFERRABLE", ""}}));
  EXPECT_EQ(row("LEVEL2_RESTRICT", {{"DOMAINID", domain}, {"SEQNO", 1}}, {{"LOGOP", ""}, {"RELOP", ""}, {"RESVALUE", ""}}),
            (std::vector<Value>{"AND", "GT", "0"}));

  // DROP TABLE ... CASCADE takes the view with its table, and the index and the synonym.
  done("DROP TABLE Q CASCADE");
  done("DROP TABLE P CASCADE");
  for (const auto& [name, kind] : {std::pair{"Q", table_kind}, {"PV", view_kind}, {"P", table_kind},
                                    {"PX", index_kind}, {"PS", synonym_kind}})
    EXPECT_EQ(id_of(name, kind), 0) << name;
  done("DROP DOMAIN POSITIVE");
  EXPECT_EQ(id_of("POSITIVE", domain_kind), 0);

  // An ident's password: kept in its stored form only, and in no message.
  constexpr std::string_view first = "hushhush", second = "newsecret";
  const Compiled created = done("CREATE IDENT EVE AS USER USING '" + std::string(first) + "'");
  const Compiled altered = done("ALTER IDENT EVE USING '" + std::string(second) + "'");
  for (const Compiled* c : {&created, &altered}) {
    EXPECT_EQ(c->conditions.find(first), std::string::npos);
    EXPECT_EQ(c->conditions.find(second), std::string::npos);
  }
  begin();
  next_statement();
  const auto stored = stored_password("EVE");
  end();
  ASSERT_TRUE(stored.has_value());
  const std::string stored_text(stored->begin(), stored->end());
  EXPECT_EQ(stored_text.find(first), std::string::npos);
  EXPECT_EQ(stored_text.find(second), std::string::npos);
  EXPECT_TRUE(passwords::matches("EVE", second, *stored));
  EXPECT_FALSE(passwords::matches("EVE", first, *stored));
}

}  // namespace
}  // namespace tavik::testing::ddl_end_to_end_test

namespace tavik::testing::ddl_end_to_end_test {
namespace {

using Row = std::vector<Value>;

// The rows of a statement run in SQLite, in the tests' values: numbers, texts without their
// trailing blanks, NULL.
std::vector<Row> oracle_rows(sqlite3* db, std::string_view sql) {
  sqlite3_stmt* st = nullptr;
  EXPECT_EQ(sqlite3_prepare_v2(db, std::string(sql).c_str(), -1, &st, nullptr), SQLITE_OK) << sql << sqlite3_errmsg(db);
  std::vector<Row> out;
  while (st != nullptr && sqlite3_step(st) == SQLITE_ROW) {
    Row row;
    for (int k = 0; k < sqlite3_column_count(st); ++k) {
      switch (sqlite3_column_type(st, k)) {
        case SQLITE_NULL: row.emplace_back(Null{}); break;
        case SQLITE_INTEGER: row.emplace_back(static_cast<std::int32_t>(sqlite3_column_int64(st, k))); break;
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
  std::vector<Row> run_sql(std::string_view sql, const Row& parameters = {}) {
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
    const Compiled c = compile(sql, compiler::mode_normal, &r, hosts.data());
    EXPECT_TRUE(c.code == compiler::result_done || c.code == compiler::result_published) << sql << c.conditions;
    std::vector<Row> rows;
    compiled_statements::Described& items = described_[std::string(sql)];
    const std::int32_t s = compiled_statements::attach(usr_, r, &items);
    EXPECT_GT(s, 0) << sql;
    if (s <= 0) return rows;
    begin_rows();
    if (HasFatalFailure()) return rows;
    EXPECT_EQ(open_rows(s), 0) << sql;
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
    end_rows(code < 0);
    return rows;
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
    const bool characters = std::abs(item.type) == ht::character || std::abs(item.type) == ht::varchar;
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
      at[0] = indicator_present;
      std::fill_n(at.begin() + 1, item.length, ' ');
      std::ranges::copy(text, at.begin() + 1);
      if (std::abs(item.type) == tavik::host_type::varchar) {
        put_number(at.data() + 1 + item.length, digits(item.length), static_cast<std::int32_t>(text.size()));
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

  // The values of a row's packed bytes, as a client reads a delivered row: a number with a
  // scale as its text ("12.50"), the others as output_row says.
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
      const bool varying = type == ht::varchar;
      if (type != ht::character && !varying) {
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
      text.erase(text.find_last_not_of(' ') + 1);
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
};

// The rows as a multiset: each row shown as text, in sorted order.
std::vector<std::string> multiset(const std::vector<Row>& rows) {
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

// Tables made by CREATE TABLE, rows put in by INSERT statements, and queries over them:
// scans with conditions, a two-table join, access by primary key and COUNT(*), every
// query's rows, taken as a multiset, SQLite's.
TEST_F(SqlEndToEnd, QueriesAgreeWithTheOracle) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE DEPT (ID INTEGER PRIMARY KEY, NAME VARCHAR(20))"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE EMP (ID INTEGER PRIMARY KEY, NAME VARCHAR(20), DEPT INTEGER, PAY INTEGER)"));
  for (const std::string_view insert : {
           "INSERT INTO DEPT (ID, NAME) VALUES (1, 'sales')",
           "INSERT INTO DEPT (ID, NAME) VALUES (2, 'research')",
           "INSERT INTO DEPT (ID, NAME) VALUES (3, 'empty')",
           "INSERT INTO EMP (ID, NAME, DEPT, PAY) VALUES (10, 'ann', 1, 300)",
           "INSERT INTO EMP (ID, NAME, DEPT, PAY) VALUES (11, 'bob', 1, 200)",
           "INSERT INTO EMP (ID, NAME, DEPT, PAY) VALUES (12, 'cy', 2, 500)",
           "INSERT INTO EMP (ID, NAME, DEPT, PAY) VALUES (13, 'di', 2, NULL)",
           "INSERT INTO EMP (ID, NAME, DEPT, PAY) VALUES (14, 'ed', NULL, 100)",
       }) {
    both(insert);
    run_sql(insert);
  }
  for (const std::string_view sql : {
      "SELECT ID, NAME FROM DEPT",
      "SELECT ID, PAY FROM EMP WHERE PAY > 150 AND DEPT = 1",
      "SELECT ID FROM EMP WHERE PAY < 150 OR DEPT = 2",
      "SELECT ID FROM EMP WHERE NOT (PAY > 150)",
      "SELECT ID FROM EMP WHERE PAY IS NULL",
      "SELECT ID, DEPT FROM EMP WHERE DEPT BETWEEN 1 AND 2 AND (PAY < 250 OR PAY > 400)",
      "SELECT ID FROM EMP WHERE DEPT IN (1, 3)",
      "SELECT COUNT(*) FROM EMP",
      "SELECT SUM(PAY) FROM EMP WHERE DEPT = 1",
      "SELECT ID, PAY FROM EMP WHERE ID > 11",
      "SELECT ID, NAME FROM EMP WHERE ID > 11",
      "SELECT NAME, ID FROM EMP WHERE ID >= 12",
      "SELECT UPPER(NAME), ID FROM EMP",
      "SELECT NAME || '!', PAY + 1 FROM EMP WHERE PAY > 100",
      "SELECT CASE WHEN PAY > 250 THEN 'high' ELSE 'low' END, ID FROM EMP",
      "SELECT COUNT(DISTINCT DEPT) FROM EMP",
      "SELECT ID FROM EMP WHERE PAY > (SELECT COUNT(DISTINCT DEPT) FROM EMP) * 100",
      "SELECT ID FROM EMP WHERE DEPT = (SELECT MAX(ID) FROM DEPT WHERE NAME <> 'empty')",
      "SELECT ID, PAY FROM EMP WHERE ID = 12",
      "SELECT ID, PAY FROM EMP WHERE ID = 99",
      "SELECT E.ID, D.NAME FROM EMP E, DEPT D WHERE E.DEPT = D.ID",
      "SELECT E.ID, D.ID FROM EMP E, DEPT D WHERE E.DEPT = D.ID AND D.NAME = 'sales'",
      "SELECT ID FROM EMP WHERE ID IN (13, 11, -3)",
      "SELECT ID FROM EMP WHERE ID = 14 OR ID = 10",
      "SELECT ID FROM EMP WHERE ID IN (12, 10) AND PAY > 150",
      "SELECT ID FROM DEPT WHERE NOT (ID IN (SELECT DEPT FROM EMP))",
      "SELECT ID FROM DEPT WHERE ID NOT IN (SELECT DEPT FROM EMP)",
      "SELECT ID FROM EMP WHERE NOT (PAY IN (SELECT PAY - 100 FROM EMP))",
      "SELECT ID FROM EMP WHERE NOT (DEPT IN (SELECT DEPT FROM EMP WHERE ID >= 13))",
      "SELECT ID FROM EMP WHERE NOT (DEPT IN (SELECT D.ID FROM DEPT D WHERE D.ID = EMP.DEPT))",
      "SELECT ID FROM DEPT WHERE NOT (ID IN (SELECT DEPT FROM EMP) OR ID = 2)",
       }) {
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << sql;
  }
  // The current date and time, which SQLite writes differently, are held to bounds that any
  // run meets; so are casts between datetime values.
  for (const auto& [ours, oracle] : std::initializer_list<std::pair<std::string_view, std::string_view>>{
           {"SELECT ID FROM DEPT WHERE CURRENT_DATE > DATE '2000-01-01' AND CURRENT_DATE < DATE '2200-01-01'",
            "SELECT ID FROM DEPT"},
           {"SELECT ID FROM DEPT WHERE CURRENT_TIMESTAMP > TIMESTAMP '2000-01-01 00:00:00'", "SELECT ID FROM DEPT"},
           {"SELECT ID FROM DEPT WHERE CURRENT_DATE < DATE '2000-01-01'", "SELECT ID FROM DEPT WHERE ID < 0"},
           {"SELECT ID FROM DEPT WHERE CAST(TIMESTAMP '2001-02-03 04:05:06' AS DATE) = DATE '2001-02-03' AND "
            "CAST(DATE '2001-02-03' AS TIMESTAMP) = TIMESTAMP '2001-02-03 00:00:00' AND "
            "CAST(TIME '04:05:06' AS TIMESTAMP) > TIMESTAMP '2000-01-01 04:05:06'",
            "SELECT ID FROM DEPT"},
       }) {
    EXPECT_EQ(multiset(run_sql(ours)), multiset(oracle_rows(oracle_, oracle))) << ours;
  }
}

// `?` parameters bound as the request layer binds a client's values: in a key search, a
// range, a LIKE-free text compare and an INSERT, whose rows a whole-table SELECT shows.
TEST_F(SqlEndToEnd, ParametersAgreeWithTheOracle) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE P (ID INTEGER PRIMARY KEY, NAME VARCHAR(12), V INTEGER)"));
  const struct {
    std::string_view ours;
    std::string_view oracle;  // the same statement with the values written in
    Row values;
  } inserts[] = {
      {"INSERT INTO P (ID, NAME, V) VALUES (?, ?, ?)", "INSERT INTO P (ID, NAME, V) VALUES (1, 'one', 10)", {1, std::string("one"), 10}},
      {"INSERT INTO P (ID, NAME, V) VALUES (?, ?, ?)", "INSERT INTO P (ID, NAME, V) VALUES (2, 'two', NULL)", {2, std::string("two"), Null{}}},
      {"INSERT INTO P (ID, NAME, V) VALUES (?, 'three', ? + 1)", "INSERT INTO P (ID, NAME, V) VALUES (3, 'three', 31)", {3, 30}},
      {"INSERT INTO P (ID, NAME, V) VALUES (?, ?, ?)", "INSERT INTO P (ID, NAME, V) VALUES (-4, '', -40)", {-4, std::string(), -40}},
  };
  for (const auto& i : inserts) {
    both(i.oracle);
    run_sql(i.ours, i.values);
  }
  EXPECT_EQ(multiset(run_sql("SELECT ID, NAME, V FROM P")), multiset(oracle_rows(oracle_, "SELECT ID, NAME, V FROM P")));
  const struct {
    std::string_view ours;
    std::string_view oracle;
    Row values;
  } queries[] = {
      {"SELECT NAME FROM P WHERE ID = ?", "SELECT NAME FROM P WHERE ID = 2", {2}},
      {"SELECT NAME FROM P WHERE ID = ?", "SELECT NAME FROM P WHERE ID = 9", {9}},
      {"SELECT ID FROM P WHERE ID BETWEEN ? AND ? AND V > ?", "SELECT ID FROM P WHERE ID BETWEEN -10 AND 2 AND V > 0", {-10, 2, 0}},
      {"SELECT ID, V FROM P WHERE NAME = ?", "SELECT ID, V FROM P WHERE NAME = 'three'", {std::string("three")}},
      {"SELECT ID FROM P WHERE V = ?", "SELECT ID FROM P WHERE V = NULL", {Null{}}},
  };
  for (const auto& q : queries) {
    EXPECT_EQ(multiset(run_sql(q.ours, q.values)), multiset(oracle_rows(oracle_, q.oracle))) << q.ours;
  }
}

// Searched UPDATE and DELETE, with and without subqueries, each followed by a SELECT of
// the whole table; then the changes the table's constraints refuse, which leave it as it
// was.
TEST_F(SqlEndToEnd, DataChangesAgreeWithTheOracle) {
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(10), G INTEGER, V INTEGER CHECK (V < 1000))"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE S (G INTEGER PRIMARY KEY, W INTEGER)"));
  for (const std::string_view insert : {
           "INSERT INTO T (ID, NAME, G, V) VALUES (1, 'a', 1, 10)",
           "INSERT INTO T (ID, NAME, G, V) VALUES (2, 'b', 1, 20)",
           "INSERT INTO T (ID, NAME, G, V) VALUES (3, 'c', 2, NULL)",
           "INSERT INTO T (ID, NAME, G, V) VALUES (4, 'd', 3, 40)",
           "INSERT INTO T (ID, NAME, G, V) VALUES (5, 'e', NULL, 50)",
           "INSERT INTO S (G, W) VALUES (1, 100)",
           "INSERT INTO S (G, W) VALUES (2, 200)",
       }) {
    both(insert);
    run_sql(insert);
  }
  const std::string_view whole = "SELECT ID, NAME, G, V FROM T";
  for (const std::string_view change : {
           "UPDATE T SET V = V + 1 WHERE G = 1",
           "UPDATE T SET NAME = 'zz', V = NULL WHERE ID = 4",
           "UPDATE T SET G = 9 WHERE V IS NULL",
           "UPDATE T SET V = 7 WHERE G IN (SELECT G FROM S WHERE W > 150)",
           "DELETE FROM T WHERE ID = 2",
           "DELETE FROM T WHERE G NOT IN (SELECT G FROM S) AND V IS NOT NULL",
           "UPDATE T SET V = 0",
           "DELETE FROM T WHERE V = 0 AND ID > 3",
       }) {
    both(change);
    run_sql(change);
    EXPECT_EQ(multiset(run_sql(whole)), multiset(oracle_rows(oracle_, whole))) << change;
  }
  const std::vector<std::string> before = multiset(run_sql(whole));
  const struct {
    std::string_view sql;
    std::int32_t code;
  } refused[] = {
      {"INSERT INTO T (ID, NAME, G, V) VALUES (1, 'dup', 1, 1)", -10101},
      {"UPDATE T SET ID = 3 WHERE ID = 1", -10101},
      {"INSERT INTO T (ID, NAME, G, V) VALUES (8, 'big', 1, 5000)", -10103},
      {"UPDATE T SET V = 2000 WHERE ID = 1", -10103},
      {"INSERT INTO T (ID, NAME, G, V) VALUES (NULL, 'none', 1, 1)", -10100},
      {"SELECT ID FROM T WHERE V = (SELECT V FROM T)", -10107},
  };
  refusal_expected_ = true;
  for (const auto& r : refused) {
    run_sql(r.sql);
    EXPECT_EQ(last_code_, r.code) << r.sql;
  }
  refusal_expected_ = false;
  EXPECT_EQ(multiset(run_sql(whole)), before);
}

// The same statements as a client sends them: request blocks through the engine's request
// entry (the dispatcher), on a connection record of the owner's session. Each statement is
// compiled by code 118 from its national text, run by 37 or fetched by 38 in batches, and
// the transaction ended by 47; what comes back is read from the reply words alone, as the
// client reads it.
// How a compile request is sent: code 118 with the text in its national form, or code 85
// with it in 8 bits; the option word (7, as a client prepares: `?` markers take their types
// from their context) and the request's status word (the executions of an early batch).
struct RoadCompile {
  std::int32_t option = 7;
  std::int32_t executions = 0;
  bool national = true;
};

class RequestRoadEndToEnd : public SqlEndToEnd {
 protected:
  static constexpr std::int32_t protocol_level = 36;
  // Request words: the block's own header; the row payload of 37 and 38 at word 8; the
  // reply area of 118 at word 6, its compile record at word 9.
  static constexpr std::size_t length_word = server::entry::block::length, code_word = server::entry::block::code;
  static constexpr std::size_t status_word = server::entry::block::status;
  static constexpr std::size_t session_word = server::entry::block::session;
  static constexpr std::size_t statement_word = server::entry::block::statement;
  static constexpr std::size_t more_word = 5, rows_word = 6;
  static constexpr std::size_t payload_word = 8;
  static constexpr std::size_t reply_word = 6, record_word = 9;
  static constexpr std::int32_t commit_word = 0, rollback_word = 5;
  static constexpr std::int32_t implicit_start = 1;  // a transaction begins with the first statement

  void SetUp() override {
    SqlEndToEnd::SetUp();
    if (HasFatalFailure()) return;
    open_channel();
  }
  void TearDown() override {
    close_channel();
    SqlEndToEnd::TearDown();
  }
  // The in-process channel and the owner's connect on it (code 95, the password scrambled
  // with the name as the client library sends it): its session.
  void open_channel() {
    std::int32_t status[2] = {-1, 0};
    dsbch3_c(status, &channel_, server::session::in_process_channel, protocol_level);
    ASSERT_EQ(status[0], 0);
    namespace crw = server::session::connect_record;
    constexpr std::size_t at = 8;
    const auto texts = static_cast<std::int32_t>(owner.size() + owner_password.size());
    const std::int32_t record_words = crw::header_words + (texts + 3) / 4;
    std::vector<std::int32_t> block(at + static_cast<std::size_t>(record_words), 0);
    block[code_word] = 95;
    std::int32_t* record = &block[at];
    record[crw::length] = record_words;
    record[crw::transaction_start] = implicit_start;
    record[crw::name_length] = text_length(owner);
    record[crw::password_length] = text_length(owner_password);
    auto* text = reinterpret_cast<std::uint8_t*>(record + crw::text);
    std::ranges::copy(owner, text);
    std::ranges::copy(owner_password, text + owner.size());
    login::scramble_password({text + owner.size(), owner_password.size()}, {text, owner.size()});
    send(block, block.size());
    ASSERT_EQ(block[status_word], 0) << "the owner's connect";
    session_ = block[session_word];
    ASSERT_NE(session_, 0);
  }
  // The disconnect (code 88) and the channel's end.
  void close_channel() {
    if (channel_ == 0) return;
    if (session_ != 0) {
      std::vector<std::int32_t> block{5, 88, 0, session_, 0, 0};
      send(block, 5);
      EXPECT_EQ(block[status_word], 0) << "the disconnect";
      session_ = 0;
    }
    dsech3_c(channel_);
    channel_ = 0;
  }

  // One request block through the dispatcher: the reply's words.
  std::int32_t send(std::vector<std::int32_t>& block, std::size_t received_words) {
    block[length_word] = static_cast<std::int32_t>(received_words);
    std::int32_t bytes = static_cast<std::int32_t>(4 * received_words);
    dsgmd4_c(channel_, ++request_number_, block.data(), &bytes);
    return bytes / 4;
  }

  struct Prepared {
    std::int32_t status = 0;
    std::int32_t statement = 0;
    std::int32_t class_word = 0;
    std::int32_t sections = 0;
    compiled_statements::Described items;  // the first section's
    std::vector<compiled_statements::Described> frames;  // each section's
    std::vector<std::int32_t> reply;  // the descriptor
  };
  Prepared prepare(std::string_view sql, RoadCompile how = {}) {
    namespace crec = server::requests::compile_record;
    namespace sdw = statement_descriptor;
    const auto characters = static_cast<std::int32_t>(sql.size());
    const std::int32_t width = how.national ? 3 : 1;
    const std::int32_t record_words = crec::header_words + (width * characters + 3) / 4;
    std::vector<std::int32_t> block(record_word + static_cast<std::size_t>(record_words) + 2048, 0);
    block[code_word] = how.national ? 118 : 85;
    block[status_word] = how.executions;
    block[session_word] = session_;
    block[reply_word + server::requests::compile_reply::capacity] = static_cast<std::int32_t>(block.size() - reply_word);
    std::int32_t* record = &block[record_word];
    record[crec::length] = record_words;
    record[crec::text_offset] = crec::header_words;
    record[crec::text_length] = characters;
    record[crec::options] = how.option;
    record[crec::statement] = -1;
    auto* text = reinterpret_cast<std::uint8_t*>(record + crec::header_words);
    for (std::size_t k = 0; k < sql.size(); ++k) {
      text[static_cast<std::size_t>(width) * k + static_cast<std::size_t>(width - 1)] = static_cast<std::uint8_t>(sql[k]);
    }
    const std::int32_t replied = send(block, record_word + static_cast<std::size_t>(record_words));
    Prepared p;
    p.status = block[status_word];
    p.statement = block[statement_word];
    const std::int32_t* d = &block[reply_word];
    const std::int32_t size = d[sdw::at_size];
    p.sections = d[sdw::at_sections];
    EXPECT_GE(replied, static_cast<std::int32_t>(reply_word) + size) << sql;
    if (p.status != 0 || size < sdw::header_words || size > static_cast<std::int32_t>(block.size() - reply_word)) return p;
    p.reply.assign(d, d + size);
    std::int32_t section = d[sdw::at_first_section];
    p.class_word = d[section + sdw::at_type_code];
    for (std::int32_t n = 0; n < p.sections && section > 0 && section + sdw::section_header_words <= size; ++n) {
      const std::int32_t outputs = d[section + sdw::at_outputs];
      const std::int32_t inputs = d[section + sdw::at_inputs];
      compiled_statements::Described& items = p.frames.emplace_back();
      for (std::int32_t k = 0; k < outputs + inputs; ++k) {
        const std::int32_t* e = d + section + sdw::section_header_words + k * sdw::entry_words;
        const compiled_statements::Item item{e[sdw::at_type], e[sdw::at_length], e[sdw::at_scale]};
        (k < outputs ? items.results : items.parameters).push_back(item);
      }
      section += sdw::section_header_words + (outputs + inputs) * sdw::entry_words;
    }
    if (!p.frames.empty()) p.items = p.frames.front();
    return p;
  }

  // The words of one input set and of one row of the statement.
  static std::int32_t set_words(std::int32_t s) { return pw(pw(s, stm::active_com), com::iparsz_w); }
  static std::int32_t row_words(std::int32_t s, std::int32_t frame = 0) {
    std::int32_t f = frame == 0 ? pw(s, stm::active_com) : s + stm::com;
    for (std::int32_t k = 1; k < frame && f != 0; ++k) f = pw(f, com::next_com);
    return f == 0 ? 0 : pw(f, com::oparsz_w);
  }

  // A row payload {used, shape, capacity, the input set} with room for `room` more words.
  std::vector<std::int32_t> row_block(std::int32_t code, const Prepared& p, const Row& values, std::int32_t room) {
    const std::int32_t in = values.empty() ? 0 : set_words(p.statement);
    std::vector<std::int32_t> block(payload_word + 3 + static_cast<std::size_t>(in + room) + 4, 0);
    block[code_word] = code;
    block[session_word] = session_;
    block[statement_word] = p.statement;
    std::int32_t* payload = &block[payload_word];
    payload[0] = 3 + in;
    payload[2] = 3 + std::max(in, room);
    auto* at = reinterpret_cast<std::uint8_t*>(payload + 3);
    if (!values.empty()) {
      EXPECT_EQ(values.size(), p.items.parameters.size());
    }
    for (std::size_t k = 0; k < std::min(values.size(), p.items.parameters.size()); ++k) {
      const compiled_statements::Item& item = p.items.parameters[k];
      const std::size_t bytes = item_bytes(item);
      put_value({at, bytes}, item, values[k]);
      at += bytes;
    }
    return block;
  }
  static std::size_t item_bytes(const compiled_statements::Item& item) {
    namespace ht = tavik::host_type;
    const std::int32_t type = std::abs(item.type);
    if (type != ht::character && type != ht::varchar) return static_cast<std::size_t>(item.length / 2 + 2);
    return static_cast<std::size_t>(1 + item.length + (type == ht::varchar ? (digits(item.length) + 4) / 2 : 0));
  }

  struct Executed {
    std::int32_t status = 0;
    std::int32_t rows = 0;
  };
  // Code 37 with one input set (none without values).
  Executed execute(const Prepared& p, const Row& values = {}) {
    auto block = row_block(37, p, values, 0);
    const std::size_t sent = payload_word + static_cast<std::size_t>(block[payload_word]);
    send(block, sent);
    return {block[status_word], block[rows_word]};
  }
  struct Fetched {
    std::int32_t status = 0;
    std::vector<Row> rows;
    std::vector<std::size_t> batches;  // the rows of each reply
  };
  // Code 38 until the cursor ends, `batch` rows a reply; the first block carries the input set.
  // A statement of several frames fetches frame `frame` (from 1) when it is given.
  Fetched fetch_all(const Prepared& p, const Row& values, std::int32_t batch, std::int32_t frame = 0) {
    Fetched f;
    const std::int32_t out = row_words(p.statement, frame);
    const std::size_t section = frame == 0 ? 0 : static_cast<std::size_t>(frame - 1);
    if (section >= p.frames.size() || out <= 0) {
      ADD_FAILURE() << "no frame " << frame;
      return f;
    }
    Row first = values;
    for (int round = 0; round < 50; ++round) {
      auto block = row_block(38, p, first, batch * out);
      if (round == 0) block[status_word] = frame;
      first.clear();
      const std::size_t sent = payload_word + static_cast<std::size_t>(block[payload_word]);
      send(block, sent);
      f.status = block[status_word];
      if (f.status != 0) break;
      const std::int32_t used = block[payload_word];
      EXPECT_EQ((used - 3) % out, 0);
      f.batches.push_back(static_cast<std::size_t>((used - 3) / out));
      for (std::int32_t at = 3; at + out <= used; at += out) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block[payload_word + static_cast<std::size_t>(at)]);
        f.rows.push_back(decoded_row({bytes, static_cast<std::size_t>(4 * out)}, p.frames[section].results));
      }
      if (block[more_word] == 0) return f;
    }
    ADD_FAILURE() << "the cursor never ended";
    return f;
  }
  // Code 47: 0 commits, another word rolls back.
  std::int32_t end_transaction(std::int32_t word) {
    std::vector<std::int32_t> block{5, 47, word, session_, 0, 0};
    send(block, 5);
    return block[status_word];
  }
  // Code 46: the code of the session's first condition and its message text.
  std::pair<std::int32_t, std::string> first_message() {
    namespace mp = server::requests::message_texts::message_payload;
    constexpr std::size_t payload = 5;
    std::vector<std::int32_t> block(payload + 400, 0);
    block[code_word] = 46;
    block[session_word] = session_;
    block[payload + mp::used] = mp::first_entry;
    block[payload + mp::capacity] = static_cast<std::int32_t>(block.size() - payload);
    send(block, payload + mp::first_entry);
    EXPECT_EQ(block[status_word], 0);
    const std::int32_t* p = &block[payload];
    const std::int32_t code = p[mp::first_entry + mp::entry_code];
    const std::int32_t end = p[mp::first_entry + mp::entry_end];
    const auto* text = reinterpret_cast<const char*>(p + p[mp::text_start]);
    const std::int32_t bytes = std::clamp(end, 0, 4 * (p[mp::used] - p[mp::text_start]));
    return {code, std::string(text, static_cast<std::size_t>(bytes))};
  }

  // The same statement in SQLite, its `?` bound to `values`: its rows, or the rows it changed
  // as a one-value row.
  std::vector<Row> oracle(std::string_view sql, const Row& values = {}) {
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(oracle_, std::string(sql).c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    for (std::size_t k = 0; k < values.size(); ++k) {
      const int at = static_cast<int>(k + 1);
      if (const auto* n = std::get_if<std::int32_t>(&values[k])) {
        sqlite3_bind_int(st, at, *n);
      } else if (const auto* text = std::get_if<std::string>(&values[k])) {
        sqlite3_bind_text(st, at, text->c_str(), -1, SQLITE_TRANSIENT);
      } else {
        sqlite3_bind_null(st, at);
      }
    }
    std::vector<Row> out;
    for (int step = sqlite3_step(st); step == SQLITE_ROW; step = sqlite3_step(st)) {
      Row row;
      for (int k = 0; k < sqlite3_column_count(st); ++k) {
        if (sqlite3_column_type(st, k) == SQLITE_NULL) {
          row.emplace_back(Null{});
        } else if (sqlite3_column_type(st, k) == SQLITE_INTEGER) {
          row.emplace_back(static_cast<std::int32_t>(sqlite3_column_int64(st, k)));
        } else {
          row.emplace_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, k))));
        }
      }
      out.push_back(std::move(row));
    }
    if (sqlite3_column_count(st) == 0) out.push_back({sqlite3_changes(oracle_)});
    sqlite3_finalize(st);
    return out;
  }

  std::int32_t channel_ = 0;
  std::int32_t session_ = 0;
  std::int32_t request_number_ = 0;
};

// Rows shown in order as text, for comparisons where the order counts.
std::vector<std::string> in_order(const std::vector<Row>& rows) {
  std::vector<std::string> out;
  for (const Row& row : rows) out.push_back(multiset({row}).front());
  return out;
}

// The first query end to end: CREATE TABLE, INSERTs with parameters, a query with a
// parameter fetched two rows at a time, COMMIT and ROLLBACK, an UPDATE and a DELETE with
// their row counts and a duplicate key with its message, then after a restart of the
// engine the committed rows; every answer SQLite's.
TEST_F(RequestRoadEndToEnd, FirstQueryThroughTheRequestEntry) {
  constexpr std::string_view create = "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(40), AMOUNT DECIMAL(12,2))";
  both(create);
  const Prepared table = prepare(create);
  ASSERT_EQ(table.status, 0) << first_message().second;
  EXPECT_EQ(table.class_word, 36);
  EXPECT_TRUE(table.items.results.empty() && table.items.parameters.empty());
  ASSERT_EQ(end_transaction(commit_word), 0);

  // The amount goes to both systems as its text.
  constexpr std::string_view insert = "INSERT INTO T (ID, NAME, AMOUNT) VALUES (?, ?, ?)";
  const Prepared adding = prepare(insert);
  ASSERT_EQ(adding.status, 0) << first_message().second;
  ASSERT_EQ(adding.items.parameters.size(), 3u);
  EXPECT_TRUE(adding.items.results.empty());
  EXPECT_EQ(std::abs(adding.items.parameters[2].type), tavik::host_type::decimal);
  EXPECT_EQ(adding.items.parameters[2].length, 12);
  EXPECT_EQ(adding.items.parameters[2].scale, 2);
  const struct {
    std::int32_t id;
    const char* name;
    const char* amount;
  } rows[] = {{1, "ann", "12.50"}, {2, "bob", "3.99"}, {3, "cy", "1000.00"}, {4, "di", "20.00"}};
  for (const auto& r : rows) {
    const Executed e = execute(adding, {r.id, std::string(r.name), std::string(r.amount)});
    EXPECT_EQ(e.status, 0) << r.id;
    EXPECT_EQ(e.rows, 1) << r.id;
    oracle(insert, {r.id, std::string(r.name), std::string(r.amount)});
  }
  ASSERT_EQ(end_transaction(commit_word), 0);

  constexpr std::string_view query = "SELECT ID, NAME, AMOUNT FROM T WHERE AMOUNT > ? ORDER BY ID";
  constexpr std::string_view oracle_query = "SELECT id, name, printf('%.2f', amount) FROM T WHERE amount > ? ORDER BY id";
  const Prepared selecting = prepare(query);
  ASSERT_EQ(selecting.status, 0) << first_message().second;
  ASSERT_EQ(selecting.items.results.size(), 3u);
  ASSERT_EQ(selecting.items.parameters.size(), 1u);
  const Fetched above_ten = fetch_all(selecting, {std::string("10.00")}, 2);
  EXPECT_EQ(above_ten.status, 0);
  EXPECT_EQ(above_ten.batches, (std::vector<std::size_t>{2, 1}));
  EXPECT_EQ(multiset(above_ten.rows), multiset(oracle(oracle_query, {std::string("10.00")})));
  // The cursor was closed at its end: the same statement runs again with another value.
  // Four rows fill two batches; the third reply finds the end.
  const Fetched all = fetch_all(selecting, {std::string("0")}, 2);
  EXPECT_EQ(all.batches, (std::vector<std::size_t>{2, 2, 0}));
  EXPECT_EQ(multiset(all.rows), multiset(oracle(oracle_query, {std::string("0")})));

  // A row added and rolled back is gone.
  ASSERT_EQ(execute(adding, {5, std::string("ed"), std::string("5.00")}).status, 0);
  EXPECT_EQ(fetch_all(selecting, {0}, 2).rows.size(), 5u);
  ASSERT_EQ(end_transaction(rollback_word), 0);
  EXPECT_EQ(multiset(fetch_all(selecting, {0}, 2).rows), multiset(all.rows));

  // Searched changes with their row counts, and the rows they leave.
  const struct {
    std::string_view sql;
    Row ours;
    Row theirs;
  } changes[] = {
      {"UPDATE T SET AMOUNT = AMOUNT + 1 WHERE ID < ?", {3}, {3}},
      {"UPDATE T SET NAME = ? WHERE ID = ?", {std::string("zed"), 4}, {std::string("zed"), 4}},
      {"DELETE FROM T WHERE AMOUNT < ?", {std::string("10")}, {std::string("10")}},
  };
  for (const auto& c : changes) {
    const Prepared p = prepare(c.sql);
    ASSERT_EQ(p.status, 0) << c.sql << first_message().second;
    const Executed e = execute(p, c.ours);
    EXPECT_EQ(e.status, 0) << c.sql;
    EXPECT_EQ((std::vector<Row>{{e.rows}}), oracle(c.sql, c.theirs)) << c.sql;
    EXPECT_EQ(multiset(fetch_all(selecting, {0}, 2).rows), multiset(oracle(oracle_query, {std::string("0")})))
        << c.sql;
  }
  ASSERT_EQ(end_transaction(commit_word), 0);
  const std::vector<std::string> committed = in_order(fetch_all(selecting, {0}, 2).rows);
  EXPECT_EQ(committed, in_order(oracle(oracle_query, {std::string("0")})));

  // A duplicate key: refused with its condition and the message that describes it.
  const Executed duplicate = execute(adding, {1, std::string("again"), std::string("1")});
  EXPECT_EQ(duplicate.status, -10101);
  const auto [condition, message] = first_message();
  EXPECT_EQ(condition, -10101);
  EXPECT_FALSE(message.empty());
  ASSERT_EQ(end_transaction(rollback_word), 0);

  // The committed rows outlive a restart of the engine.
  close_channel();
  ASSERT_NO_FATAL_FAILURE(restart());
  open_channel();
  const Prepared again = prepare(query);
  ASSERT_EQ(again.status, 0) << first_message().second;
  EXPECT_EQ(in_order(fetch_all(again, {0}, 2).rows), committed);
  EXPECT_EQ(end_transaction(commit_word), 0);
}

// A text of two queries is one statement of two program frames, each described in a
// section of its own; the first is fetched by its number.
TEST_F(RequestRoadEndToEnd, TwoQueriesInOneTextAreOneStatementOfTwoFrames) {
  for (const std::string_view sql : {"CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(10))",
                                     "INSERT INTO T (ID, NAME) VALUES (1, 'a')", "INSERT INTO T (ID, NAME) VALUES (2, 'b')",
                                     "INSERT INTO T (ID, NAME) VALUES (3, 'c')"}) {
    both(sql);
    const Prepared p = prepare(sql);
    ASSERT_EQ(p.status, 0) << sql << first_message().second;
    if (p.statement != 0) {
      EXPECT_EQ(execute(p).status, 0) << sql;
    }
    ASSERT_EQ(end_transaction(commit_word), 0) << sql;
  }
  ASSERT_EQ(end_transaction(commit_word), 0);
  constexpr std::string_view first = "SELECT ID FROM T WHERE ID < 3";
  constexpr std::string_view second = "SELECT NAME, ID FROM T WHERE ID = 3";
  const Prepared two = prepare(std::string(first) + "; " + std::string(second));
  ASSERT_EQ(two.status, 0) << first_message().second;
  ASSERT_NE(two.statement, 0);
  EXPECT_EQ(two.sections, 2);
  const std::int32_t frame = two.statement + stm::com;
  ASSERT_NE(pw(frame, com::next_com), 0) << "a second frame";
  EXPECT_EQ(pw(pw(frame, com::next_com), com::next_com), 0) << "no third";
  ASSERT_EQ(two.frames.size(), 2u);
  EXPECT_EQ(two.frames[0].results.size(), 1u);
  EXPECT_EQ(two.frames[1].results.size(), 2u);
  EXPECT_EQ(multiset(fetch_all(two, {}, 5, 1).rows), multiset(oracle(first)));
  EXPECT_EQ(end_transaction(commit_word), 0);
}

// Option 7 opens what it compiled and runs at once a statement that needs no input values:
// its result goes into the compile reply, behind the descriptor, where reply words 7 and 8
// say. A query's frames are not run early: its rows come with the first fetch.
TEST_F(RequestRoadEndToEnd, OptionSevenRunsAStatementWithoutInputsAtOnce) {
  namespace rr = server::requests::row_requests;
  constexpr std::string_view create = "CREATE TABLE T (ID INTEGER PRIMARY KEY, NAME VARCHAR(10))";
  both(create);
  ASSERT_EQ(prepare(create).status, 0);
  ASSERT_EQ(end_transaction(commit_word), 0);
  constexpr std::string_view insert = "INSERT INTO T (ID, NAME) VALUES (1, 'early')";
  both(insert);
  const Prepared early = prepare(insert, {.option = 7, .executions = 1});
  ASSERT_EQ(early.status, 0) << first_message().second;
  const std::int32_t at = early.reply[rr::early_result_at];
  const std::int32_t words = early.reply[rr::early_result_words];
  ASSERT_GT(at, 0);
  ASSERT_GE(words, 3);
  ASSERT_LE(at + words, static_cast<std::int32_t>(early.reply.size()));
  EXPECT_EQ(early.reply[static_cast<std::size_t>(at)], 0) << "the batch's status";

  constexpr std::string_view query = "SELECT ID, NAME FROM T";
  const Prepared selecting = prepare(query, {.option = 7, .executions = 1});
  ASSERT_EQ(selecting.status, 0) << first_message().second;
  EXPECT_EQ(selecting.reply[rr::early_result_at], 0);
  EXPECT_EQ(selecting.reply[rr::early_result_words], 0);
  EXPECT_EQ(multiset(fetch_all(selecting, {}, 4).rows), multiset(oracle(query)));
  EXPECT_EQ(end_transaction(commit_word), 0);
}

// ALTER STATEMENT ... REFRESH checked only (option 2) answers class 117, which a client
// below protocol level 35 does not know: code 118 answers it as 11, code 85 keeps it.
TEST_F(RequestRoadEndToEnd, RefreshClassForAnOlderClient) {
  constexpr std::string_view create = "CREATE TABLE T (ID INTEGER PRIMARY KEY)";
  ASSERT_EQ(prepare(create).status, 0);
  ASSERT_EQ(end_transaction(commit_word), 0);
  const Prepared stored = prepare("CREATE STATEMENT S1 SELECT ID FROM T");
  ASSERT_EQ(stored.status, 0) << first_message().second;
  EXPECT_EQ(stored.class_word, 111);
  ASSERT_EQ(end_transaction(commit_word), 0);
  constexpr std::string_view refresh = "ALTER STATEMENT S1 REFRESH";
  const struct {
    std::int32_t level;
    bool national;
    std::int32_t class_word;
  } cases[] = {{36, true, 117}, {32, true, 11}, {32, false, 117}, {36, false, 117}};
  for (const auto& c : cases) {
    pw(channel_, cha::protocol_version) = c.level;
    const Prepared p = prepare(refresh, {.option = 2, .national = c.national});
    EXPECT_EQ(p.status, 0) << c.level << first_message().second;
    EXPECT_EQ(p.class_word, c.class_word) << "level " << c.level << (c.national ? ", code 118" : ", code 85");
  }
  pw(channel_, cha::protocol_version) = protocol_level;
}

// Random SELECTs over two small tables with NULLs: predicates of every kind the engine
// runs, joins, set functions without grouping and subqueries, from one fixed seed so that
// a failure names the statement that a rerun makes again.
class RandomQueries {
 public:
  explicit RandomQueries(std::uint32_t seed) : random_(seed) {}

  std::string next() {
    join_ = pick(3) == 0;
    const std::string from = join_ ? "A, B" : "A";
    std::string where = join_ ? "A.ID = B.AID" : "";
    if (pick(4) != 0) where += (where.empty() ? "" : " AND ") + std::string("(") + predicate(2, false) + ")";
    return "SELECT " + select_list() + " FROM " + from + (where.empty() ? "" : " WHERE " + where);
  }

 private:
  int pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(random_); }
  std::string number() { return std::to_string(pick(30) - 5); }
  std::string numeric_column(bool inner = false) {
    if (inner) return std::array{"B.Z", "B.AID", "B.ID"}[static_cast<std::size_t>(pick(3))];
    if (join_ && pick(3) == 0) return std::array{"B.Z", "B.AID"}[static_cast<std::size_t>(pick(2))];
    return std::array{"A.X", "A.Y", "A.ID"}[static_cast<std::size_t>(pick(3))];
  }
  std::string text() { return std::string("'") + std::array{"ab", "b", "cd", "zz", "a"}[static_cast<std::size_t>(pick(5))] + "'"; }
  std::string comparison() { return std::array{" = ", " <> ", " < ", " <= ", " > ", " >= "}[static_cast<std::size_t>(pick(6))]; }

  std::string predicate(int depth, bool inner) {
    const int choice = pick(depth > 0 ? 12 : 7);
    const std::string c = numeric_column(inner);
    switch (choice) {
      case 0: return c + comparison() + number();
      case 1: return c + comparison() + numeric_column(inner);
      case 2: return c + " BETWEEN " + number() + " AND " + number();
      case 3: return c + (pick(2) == 0 ? " IN (" : " NOT IN (") + number() + ", " + number() + ", " + number() + ")";
      case 4: return c + (pick(2) == 0 ? " IS NULL" : " IS NOT NULL");
      case 5: return inner ? "B.Z" + comparison() + "A.X" : "A.S" + comparison() + text();
      case 6: return c + " + " + number() + comparison() + number();
      case 7: return "NOT (" + predicate(depth - 1, inner) + ")";
      case 8: return "(" + predicate(depth - 1, inner) + " AND " + predicate(depth - 1, inner) + ")";
      case 9: return "(" + predicate(depth - 1, inner) + " OR " + predicate(depth - 1, inner) + ")";
      case 10:
        if (inner || join_) return predicate(depth - 1, inner);
        return std::string(pick(2) == 0 ? "" : "NOT ") + "EXISTS (SELECT B.ID FROM B WHERE B.AID = A.ID AND " +
               predicate(0, true) + ")";
      default:
        if (inner || join_) return predicate(depth - 1, inner);
        return "A.X IN (SELECT B.Z FROM B WHERE " + predicate(0, true) + ")";
    }
  }

  std::string select_list() {
    if (pick(4) == 0) {
      const std::array<std::string, 5> sets = {"COUNT(*)", "COUNT(A.Y)", "SUM(A.X)", "MIN(A.Y)", "MAX(A.ID)"};
      std::string list = sets[static_cast<std::size_t>(pick(5))];
      if (pick(2) == 0) list += ", " + sets[static_cast<std::size_t>(pick(5))];
      return list;
    }
    const std::array<std::string, 6> items = {"A.ID", "A.X", "A.S", "A.X + A.Y", "A.Y * 2", "A.X - 3"};
    std::string list = items[static_cast<std::size_t>(pick(6))];
    for (int k = pick(3); k > 0; --k) list += ", " + items[static_cast<std::size_t>(pick(6))];
    if (join_ && pick(2) == 0) list += ", B.Z";
    return list;
  }

  std::mt19937 random_;
  bool join_ = false;
};

// Each seed runs in a session of its own: some 150 statements run through the stand-in in
// one session fill the table control area, flushed shared pool or not.
class RandomSqlEndToEnd : public SqlEndToEnd, public ::testing::WithParamInterface<std::uint32_t> {};

TEST_P(RandomSqlEndToEnd, QueriesAgreeWithTheOracle) {
  const std::uint32_t seed = GetParam();
  constexpr int queries = 100;
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE A (ID INTEGER PRIMARY KEY, X INTEGER, Y INTEGER, S VARCHAR(4))"));
  ASSERT_NO_FATAL_FAILURE(define("CREATE TABLE B (ID INTEGER PRIMARY KEY, AID INTEGER, Z INTEGER)"));
  // Rows of their own seed, with NULLs in every column but the keys.
  std::mt19937 rows(seed + 1);
  const auto value = [&](int low, int high) {
    const int v = std::uniform_int_distribution<int>(low, high + 2)(rows);
    return v > high ? std::string("NULL") : std::to_string(v);
  };
  std::vector<std::string> inserts;
  for (int id = 1; id <= 12; ++id) {
    const int s = std::uniform_int_distribution<int>(0, 5)(rows);
    const std::string text = s == 5 ? "NULL" : std::string("'") + std::array{"ab", "b", "cd", "zz", "a"}[static_cast<std::size_t>(s)] + "'";
    inserts.push_back("INSERT INTO A (ID, X, Y, S) VALUES (" + std::to_string(id) + ", " + value(-3, 20) + ", " +
                      value(0, 10) + ", " + text + ")");
  }
  for (int id = 1; id <= 15; ++id) {
    inserts.push_back("INSERT INTO B (ID, AID, Z) VALUES (" + std::to_string(id) + ", " + value(1, 14) + ", " +
                      value(-3, 20) + ")");
  }
  for (const std::string& insert : inserts) {
    both(insert);
    run_sql(insert);
  }
  RandomQueries make(seed);
  for (int k = 0; k < queries; ++k) {
    const std::string sql = make.next();
    EXPECT_EQ(multiset(run_sql(sql)), multiset(oracle_rows(oracle_, sql))) << "seed " << seed << ", query " << k << ": " << sql;
  }
}

INSTANTIATE_TEST_SUITE_P(Seeds, RandomSqlEndToEnd, ::testing::Values(52u, 520u, 5200u));

}  // namespace
}  // namespace tavik::testing::ddl_end_to_end_test
