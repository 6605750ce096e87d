// The fixture of the tests that run the catalog's internal statements on a SYSDB fresh from
// the boot: the generator's start (-242) loads the thread's eight statements privately and
// opens TABLEX; rows of any catalog table, and of the tables a test adds to the fixture's
// catalog definition, are written and read back through the row layer by statements
// compiled from that definition. DictionaryWorkTest adds a normal start with the system
// databanks and the thread session's dictionary brackets, in which the catalog row
// primitives run.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "buildtools/imagegen/imagegen.h"
#include "dictionary/boot/boot_test_support.h"
#include "dictionary/ddwork/dd_work.h"
#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/images/internal_images.h"
#include "dictionary/primitives/frame.h"
#include "dictionary/primitives/primitives.h"
#include "dictionary/readers/catalog_rows_test_support.h"
#include "exec/da2/row_access_layer.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "kernel/dkdbfs/databank_open.h"
#include "kernel/dkdbfs/table_calls.h"
#include "kernel/dktras/table_calls_test_support.h"
#include "rows_images.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/stored_password.h"
#include "runtime/text/stored_password_layout.h"
#include "server/requests/databank_requests.h"
#include "server/requests/execution_driver.h"
#include "server/requests/internal_statements.h"
#include "server/requests/statement_close.h"
#include "server/session/session_test_support.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/engine/engine.h"
#include "services/engine/engine_support.h"
#include "services/engine/engine_test_support.h"
#include "services/images/image_layout.h"
#include "services/lookups/lookups.h"
#include "services/moves/value_moves.h"
#include "services/sequences/sequences.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/shared_pool.h"
#include "services/transactions/transactions.h"
#include "system_catalog.h"
#include "types/collation/collation_interface.h"
#include "types/collation/collation_pool.h"
#include "types/decimal/decimal_binary.h"
#include "types/sqlsupport/error_translation.h"
#include "types/sqlsupport/info_area.h"

namespace tavik::testing {


using namespace tavik::exec;
namespace en = services::engine;
using en::pw;
namespace lk = services::lookups;
namespace pr = dictionary::primitives;
namespace dw = dictionary::ddwork;

constexpr std::int32_t first_pc = 2;
constexpr std::int32_t no_bookkeeping = -1;  // the open mode of the dictionary's statements
constexpr std::int32_t writer_id = -300;     // the fixture's own row-writing statements
constexpr std::int32_t sysdb = 1;
constexpr std::int32_t transdb = 2;
constexpr std::int32_t logdb = 3;
// LOGDB's LOB directory table: kernel type 6 (status 1), 20-byte keys, 44-byte entries.
constexpr std::int32_t logdb_lob_directory = 240;
constexpr std::int32_t logdb_lob_directory_type = 61;
constexpr std::int32_t sequential_type = 51;  // type 5, created synchronously
// The thread record's eight statement words, TABLEX first.
constexpr std::array<std::int32_t, 8> thread_statements = {
    thr::stm_mos_tablex, thr::stm_mos_databank, thr::stm_mos_message, thr::stm_mos_severity,
    thr::stm_mos_table,  thr::stm_mos_ident,    thr::stm_mos_object,  thr::stm_mos_sequence};

// A value of a catalog row or a statement slot: NULL, a number or a text.
struct Null {
  bool operator==(const Null&) const = default;
};
using Value = std::variant<Null, std::int32_t, std::string>;
struct Named {
  std::string_view column;
  Value value;
};
struct Slot {
  std::int32_t k;
  Value value;
};

// The rows of the catalog tables that several cases write, by their own fields.
struct ConstraintRow {
  std::int32_t table;
  std::int32_t constraint;
  std::string type;
  std::int32_t key_columns, key_length, record_columns, record_length;
  Value databank = Null{};
};
struct KeyColumnRow {
  std::int32_t table;
  std::int32_t constraint;
  std::int32_t position;
  std::string column;
  std::string unique;
  Value key_type = Null{};
  std::string ascending = "YES";
};
struct DatabankRow {
  std::int32_t sysid;
  std::int32_t seqno = 0;
  std::string name, file, type;
  const char* master = "YES";
  const char* online = "YES";
  Value shadow = Null{};
  Value lob_directory = Null{};
};

inline std::string show(const Value& v) {
  if (std::holds_alternative<Null>(v)) return "NULL";
  if (const auto* n = std::get_if<std::int32_t>(&v)) return std::to_string(*n);
  return '"' + std::get<std::string>(v) + '"';
}

inline const cat::TableLayout& table_named(std::string_view name) {
  const auto t = std::ranges::find(cat::kTables, name, &cat::TableLayout::name);
  EXPECT_NE(t, cat::kTables.end()) << name;
  return *t;
}

// An internal decimal number of `precision` digits at `at`.
inline void put_number(std::uint8_t* at, std::int32_t precision, std::int32_t value) {
  const std::int32_t desc[3] = {0, precision, 0};
  std::int32_t status = 0;
  mdrcxi_c(&status, at, desc, value);
  EXPECT_EQ(status, 0) << value;
}
inline std::int32_t digits(std::int32_t n) { return static_cast<std::int32_t>(std::to_string(n).size()); }

// Writes `v` into column `c` of `record`: the indicator, the value (texts blank-padded),
// and a varying column's length field.
inline void put_column(std::uint8_t* record, const catgen::Column& c, const Value& v) {
  std::uint8_t* at = record + c.offset;
  if (std::holds_alternative<Null>(v)) {
    std::fill_n(at, c.internal_length, indicator_null);
    return;
  }
  if (const auto* n = std::get_if<std::int32_t>(&v)) {
    put_number(at, c.length, *n);
    return;
  }
  const std::string& text = std::get<std::string>(v);
  at[0] = indicator_present;
  std::fill_n(at + 1, c.internal_length - 1, ' ');
  std::ranges::copy(text, at + 1);
  // A national text is given in its stored form, three bytes a character.
  const std::size_t unit = c.type.starts_with("NATIONAL") ? 3 : 1;
  if (c.length_field >= 0)
    put_number(record + c.length_field, digits(c.length), static_cast<std::int32_t>(text.size() / unit));
}

// The value of column `c` of `record` in the kind `like` names: NULL, a number, or a text
// without its trailing blanks (a national text in its stored form).
inline Value get_column(const std::uint8_t* record, const catgen::Column& c, const Value& like) {
  const std::uint8_t* at = record + c.offset;
  if (at[0] == indicator_null) return Null{};
  if (std::holds_alternative<std::int32_t>(like)) {
    const std::int32_t desc[3] = {0, c.length, 0};
    std::int32_t status = 0;
    std::int32_t n = 0;
    mdrcix(&status, &n, at, desc);
    EXPECT_EQ(status, 0) << c.name;
    return n;
  }
  std::string text(at + 1, at + c.internal_length);
  if (c.length_field >= 0) {
    const std::int32_t desc[3] = {0, digits(c.length), 0};
    std::int32_t status = 0;
    std::int32_t n = 0;
    mdrcix(&status, &n, record + c.length_field, desc);
    const std::size_t unit = c.type.starts_with("NATIONAL") ? 3 : 1;
    if (status == 0 && n >= 0) text.resize(std::min(text.size(), static_cast<std::size_t>(n) * unit));
  }
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// The fixture: the generator's start on a booted SYSDB with a thread record whose eight
// statements are loaded, the definitions of the non-bootstrap tables the images read, and
// a writer of catalog rows.
class ThreadImages : public BootTest {
 protected:
  void SetUp() override {
    BootTest::SetUp();
    if (HasFatalFailure()) return;
    std::ifstream file(TAVIK_SYSTEM_CAT);
    ASSERT_TRUE(file.good()) << TAVIK_SYSTEM_CAT;
    std::stringstream text;
    text << file.rdbuf();
    catalog_ = catgen::read_catalog(text.str(), TAVIK_SYSTEM_CAT);
    images::register_internal_images();
    // The engine's start installs the row layer: TearDown removes it, so that every test
    // writes its rows through the one its start installed.
    ASSERT_EQ(start(), 0);
    // The catalog tables the images read besides the bootstrap ones.
    for (const std::string_view name : {"OBJECTS", "USERS", "DATABANKS", "USAGE_PRIVILEGES", "SEQUENCES",
                                        "API_FUNCTION", "MESSAGE", "SEVERITY"}) {
      ASSERT_NO_FATAL_FAILURE(structure_rows(table_named(name).sysid));
    }
  }
  void TearDown() override {
    stop_engine();
    exec::remove_row_access_layer();
    BootTest::TearDown();
  }

  // Begins the system on the booted SYSDB as the request layer does (dsbss3): the system
  // databank, a thread record with its eight statements loaded and TABLEX opened (the
  // others too unless the mode is the generator's), then the database work.
  std::int32_t start(std::int32_t mode = en::start_mode::generator_new) {
    auto record = begin_system_record(mode, sysdb_->folder());
    dsbss3(record.data());
    thr_ = en::thread_record();
    usr_ = thr_ == 0 ? 0 : thr_ + thr::usr_start;
    return record[0];
  }
  std::int32_t open(std::int32_t stm) const {
    std::int32_t block[3] = {no_bookkeeping, usr_, stm};
    dsost3(block);
    return block[0];
  }
  // Opens a statement of this fixture that reads or changes rows: inside a transaction with
  // the bookkeeping of its databanks, as the catalog row primitives open theirs.
  std::int32_t open_rows(std::int32_t stm) const {
    std::int32_t block[3] = {in_transaction() ? 0 : no_bookkeeping, usr_, stm};
    dsost3(block);
    return block[0];
  }
  bool in_transaction() const {
    const std::int32_t t = pw(usr_, usr_block::tp);
    return t != 0 && pw(t, tp::transaction_state) != 0;
  }
  // The first run of an open statement. Inside a transaction the statement joins it as the
  // request layer's open for execution joins a statement: its databanks are marked used (a
  // commit writes the changes of those databanks only), and its changes carry a cursor
  // order number of their own.
  std::int32_t start_run(std::int32_t stm) const {
    if (in_transaction()) {
      std::int32_t joined = 0;
      dstpimplstart2_c(&joined, stm, usr_);
      if (joined < 0) return joined;
    }
    std::int32_t request[3] = {0, usr_, stm};
    dsopi3_c(request, usr_);
    pw(usr_, usr_block::cursor_order_number) = pw(stm, stm::cursor_order_number);
    pw(stm, stm::pc) = first_pc;
    return run(stm);
  }
  // One run of the statement from where it stopped: 0 a row, else the END code or error.
  std::int32_t run(std::int32_t stm) const {
    std::int32_t block[6] = {0, usr_, stm};
    dsexe3(block);
    return block[0];
  }
  static bool delivered(std::int32_t stm) { return pw(stm, stm::pc) != 0; }
  // The stored password of an ident as the connect reads it, through the ident statement
  // (-250): empty for NULL, nullopt when the ident is not found.
  std::optional<std::vector<std::uint8_t>> stored_password(std::string_view name) const {
    const std::int32_t ident = pw(thr_, thr::stm_mos_ident);
    parameter(ident, 1, std::string(name));
    parameter(ident, 3, Null{});
    parameter(ident, 4, Null{});
    parameter(ident, 6, Null{});
    pw(ident, stm::pc) = first_pc;
    if (run(ident) != 0) return std::nullopt;
    constexpr std::int32_t stored_password_output = 4;
    std::vector<std::uint8_t> value(password_form::length);
    std::int32_t st = 0;
    dsmas2_c(&st, ident, stored_password_output, value.data(), 0);
    if (st != 0) value.clear();
    return value;
  }

  // The data area bytes of slot k of the statement's output (or input) slot table.
  static std::span<std::uint8_t> slot(std::int32_t stm, std::int32_t k, bool input = false) {
    const std::int32_t sd = pw(pw(stm, stm::active_com), com::sd);
    const std::int32_t table =
        pw(sd, input ? section_descriptor::input_start : section_descriptor::output_start);
    const std::int32_t offset = pw(sd, table + 2 * (k - 1));
    const std::int32_t length = pw(sd, table + 2 * (k - 1) + 1);
    auto* data = reinterpret_cast<std::uint8_t*>(&pw(pw(stm, stm::stg), 0));
    return {data + offset, static_cast<std::size_t>(length)};
  }
  // Result k as the value the expectation names: a number, a text without its trailing
  // blanks, or NULL.
  static Value result(std::int32_t stm, std::int32_t k, const Value& like) {
    const std::span<std::uint8_t> bytes = slot(stm, k);
    if (bytes[0] == indicator_null) return Null{};
    if (std::holds_alternative<std::int32_t>(like)) {
      std::int32_t status = 0;
      std::int32_t n = 0;
      dsmis2_c(&status, stm, k, &n);
      return n;
    }
    std::string text(bytes.begin() + 1, bytes.end());
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }
  // Sets parameter k: a number, a varying or fixed text (by the slot that follows), NULL.
  static void parameter(std::int32_t stm, std::int32_t k, const Value& v) {
    std::int32_t status = 0;
    if (std::holds_alternative<Null>(v)) {
      dsmsn2_c(&status, stm, k);
    } else if (const auto* n = std::get_if<std::int32_t>(&v)) {
      dsmsi2_c(&status, stm, k, *n);
    } else {
      const std::string& text = std::get<std::string>(v);
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
      if (varying_parameter(stm, k)) {
        dsmsv2_c(&status, stm, k, bytes, 0, static_cast<std::int32_t>(text.size()));
      } else {
        dsmscl2_c(&status, stm, k, bytes, 0, static_cast<std::int32_t>(text.size()));
      }
    }
    EXPECT_EQ(status, 0) << "parameter " << k;
  }
  // A varying parameter: the next slot is its length field, a short number that directly
  // follows the characters.
  static bool varying_parameter(std::int32_t stm, std::int32_t k) {
    constexpr std::size_t length_field_bytes = 4;  // the length of up to 4 digits
    const std::int32_t sd = pw(pw(stm, stm::active_com), com::sd);
    if (k >= pw(sd, section_descriptor::input_size)) return false;
    const std::span<std::uint8_t> value = slot(stm, k, true);
    const std::span<std::uint8_t> next = slot(stm, k + 1, true);
    return next.data() == value.data() + value.size() && next.size() <= length_field_bytes &&
           value.size() > length_field_bytes;
  }

  // Writes one row of table `name` of the fixture's catalog (columns not named are NULL)
  // through the row layer: a statement of this fixture inserts (or deletes) the record it
  // is given.
  void write(std::string_view name, std::initializer_list<Named> columns, bool remove = false) {
    EXPECT_EQ(put(name, columns, remove), 0) << name;
  }
  // Writes a catalog row made by the catalog-row makers through the row layer.
  void write(const catalog_rows::Record& row) {
    const std::string_view name = cat::find_table(row.table())->name;
    EXPECT_EQ(put_record(name, false, [&](std::uint8_t* record) { std::ranges::copy(row.bytes(), record); }), 0)
        << name;
  }
  void write(const std::vector<catalog_rows::Record>& rows) {
    for (const catalog_rows::Record& row : rows) write(row);
  }
  // The insertion (or deletion) of write(): the run's result, 2 when the row layer refuses
  // the row with a positive status.
  std::int32_t put(std::string_view name, std::initializer_list<Named> columns, bool remove = false) {
    const catgen::Table* t = layout_of(name);
    if (t == nullptr) {
      ADD_FAILURE() << "no table " << name;
      return -1;
    }
    return put_record(name, remove, [&](std::uint8_t* record) {
      for (const Named& c : columns) {
        const auto layout = std::ranges::find(t->columns, c.column, &catgen::Column::name);
        if (layout == t->columns.end()) {
          ADD_FAILURE() << name << "." << c.column;
          continue;
        }
        put_column(record, *layout, c.value);
      }
    });
  }

  // The layout of a table of the fixture's catalog: the catalog's own tables and those a
  // test adds to it.
  const catgen::Table* layout_of(std::string_view name) const {
    const auto t = std::ranges::find(catalog_.tables, name, &catgen::Table::name);
    return t == catalog_.tables.end() ? nullptr : &*t;
  }
  // Runs a statement of this fixture that inserts (or deletes) the record `fill` writes into
  // its record buffer: the run's result, or the error of the statement's load or open.
  template <class Fill>
  std::int32_t put_record(std::string_view name, bool remove, const Fill& fill) {
    const std::string source =
        "image put group rows slot 1\ntable t " + std::string(name) + "\nprogram\n" +
        (remove ? "  lookup t else failed\n  delete t else failed\n" : "  insert t else failed\n") +
        "  end 0\nfailed:\n  end 2\n";
    const imagegen::Image image = imagegen::compile_image(source, "put.img", catalog_);
    std::int32_t load[3] = {0, usr_, 0};
    dslmp2_c(load, writer_id, image.section.data(), image.n, image.storage_runs.data(), image.m);
    if (load[0] != 0) return load[0];
    const std::int32_t stm = load[2];
    std::int32_t ended = open_rows(stm);
    if (ended == 0) {
      fill(reinterpret_cast<std::uint8_t*>(
          &pw(pw(stm, stm::stg), images::runtime_words + images::entry::words)));
      ended = start_run(stm);
    }
    std::int32_t release[3] = {0, usr_, stm};
    dsrst3(release);
    EXPECT_EQ(release[0], 0) << name;
    return ended;
  }

  // The structure rows of catalog table `sysid` as the seed writes them, from which the
  // table definition lookup builds its definition.
  static void structure_rows(std::int32_t sysid) {
    ASSERT_NO_FATAL_FAILURE(catalog_rows::insert(catalog_rows::structure_rows(sysid)));
  }
  void column_row(std::int32_t table, std::int32_t ordinal, std::string_view name, const std::string& type,
                  std::int32_t offset, std::int32_t length, const Value& vc_offset, std::int32_t max_length) {
    write("COLUMNS", {{"TABLE_SYSID", table},
                      {"COLUMN_NAME", std::string(name)},
                      {"ORDINAL_POSITION", ordinal},
                      {"DATA_TYPE", type},
                      {"CHAR_MAX_LENGTH", max_length},
                      {"INTERNAL_OFFSET", offset},
                      {"INTERNAL_LENGTH", length},
                      {"INTERNAL_VC_OFFSET", vc_offset},
                      {"IS_NULLABLE", "YES"}});
  }
  void table_row(std::int32_t sysid, std::int32_t columns, std::int32_t record_length,
                 std::int32_t databank) {
    write("TABLES", {{"TABLE_SYSID", sysid},
                     {"TABLE_TYPE", "BASE TABLE"},
                     {"TABLE_NOCOLS", columns},
                     {"TABLE_RECLEN", record_length},
                     {"DATABANK_SYSID", databank}});
  }
  void constraint_row(const ConstraintRow& r) {
    write("TABLE_CONSTRAINTS", {{"TABLE_SYSID", r.table},
                                {"CONSTRAINT_SYSID", r.constraint},
                                {"CONSTRAINT_TYPE", r.type},
                                {"CONSTRAINT_KEYCOLS", r.key_columns},
                                {"CONSTRAINT_KEYLEN", r.key_length},
                                {"CONSTRAINT_RECCOLS", r.record_columns},
                                {"CONSTRAINT_RECLEN", r.record_length},
                                {"DATABANK_SYSID", r.databank},
                                {"IS_CONSISTENT", "YES"}});
  }
  void key_column_row(const KeyColumnRow& r) {
    write("KEY_COLUMN_USAGE", {{"TABLE_SYSID", r.table},
                               {"CONSTRAINT_SYSID", r.constraint},
                               {"ORDINAL_POSITION", r.position},
                               {"COLUMN_NAME", r.column},
                               {"KEY_TYPE", r.key_type},
                               {"IS_UNIQUE", r.unique},
                               {"IS_ASCENDING", r.ascending}});
  }
  void databank_row(const DatabankRow& r) {
    write("DATABANKS", {{"DATABANK_SYSID", r.sysid},
                        {"DATABANK_SEQNO", r.seqno},
                        {"DATABANK_FILENO", 0},
                        {"DATABANK_NAME", r.name},
                        {"SHADOW_NAME", r.shadow},
                        {"DATABANK_FILENAME", r.file},
                        {"DATABANK_TYPE", r.type},
                        {"IS_MASTER", r.master},
                        {"IS_ONLINE", r.online},
                        {"LOBDIR_SYSID", r.lob_directory}});
  }
  // The users ADAM, EVE and the group _SYSTEM_ADM, whose USAGE is granted to EVE.
  void users(const Value& adam_password, const Value& eve_password) {
    write("USERS", {{"USER_NAME", "ADAM"},
                    {"USER_SYSID", 501},
                    {"USER_TYPE", "USER"},
                    {"USER_PASSWORD", adam_password}});
    write(
        "USERS",
        {{"USER_NAME", "EVE"}, {"USER_SYSID", 502}, {"USER_TYPE", "USER"}, {"USER_PASSWORD", eve_password}});
    write("USERS", {{"USER_NAME", "_SYSTEM_ADM"}, {"USER_SYSID", 2}, {"USER_TYPE", "GROUP"}});
    write("USAGE_PRIVILEGES", {{"OBJECT_SYSID", 2},
                               {"OBJECT_PRIVILEGE", "USAGE"},
                               {"GRANTEE", "EVE"},
                               {"GRANTOR", "_SYSTEM"},
                               {"IS_GRANTABLE", "NO"}});
  }

  // The catalog of a normal start that takes logins: the idents of users() with the
  // passwords "secret" (ADAM) and "apple" (EVE), the catalog's version and the system
  // databanks. The engine is stopped afterwards.
  void login_catalog() {
    const auto adam = passwords::derive("ADAM", "secret");
    const auto eve = passwords::derive("EVE", "apple");
    ASSERT_TRUE(adam && eve);
    users(std::string(adam->begin(), adam->end()), std::string(eve->begin(), eve->end()));
    write("SERVER_INFO", {{"ATTRIBUTE_NAME", "CATALOG_VERSION"}, {"ATTRIBUTE_VALUE", "01.00.00"}});
    ASSERT_NO_FATAL_FAILURE(system_databanks());
  }

  // The rows and files of the system databanks that a normal start opens (SYSDB, TRANSDB,
  // LOGDB, SQLDB); the engine is stopped to make the files.
  struct Bank {
    std::int32_t lid;
    const char* name;
    const char* type;
    std::int32_t trans_mode;  // the option its type's first character gives
  };
  static constexpr std::array<Bank, 4> banks = {{{sysdb, "SYSDB", "TRANS", 2},
                                                 {transdb, "TRANSDB", "TRANS", 2},
                                                 {logdb, "LOGDB", "LOG", 3},
                                                 {4, "SQLDB", "NULL", 1}}};
  std::string file(const Bank& b) const {
    return b.lid == sysdb ? sysdb_->path().string() : sysdb_->folder() + "/" + b.name + ".dbf";
  }
  // The system databanks of a normal start in the session, as a connect gives them to it.
  void databanks_of_the_session() const {
    const std::int32_t system = en::system_record();
    pw(usr_, usr_block::transdb_did) = pw(system, sys::transdb_did);
    pw(usr_, usr_block::logdb_did) = pw(system, sys::logdb_did);
    pw(usr_, usr_block::sqldb_did) = pw(system, sys::transdb_did);
  }
  void system_databanks() {
    for (const Bank& b : banks) {
      databank_row({.sysid = b.lid, .name = b.name, .file = file(b), .type = b.type});
    }
    stop_engine();
    for (const Bank& b : banks) {
      if (b.lid == sysdb) continue;
      std::array<std::int32_t, kernel::open_request::words> r{};
      r[kernel::open_request::mode] = -2;
      r[kernel::open_request::pages] = 20;
      r[kernel::open_request::id] = b.lid;
      r[kernel::open_request::sequence] = -1;
      const std::string name = file(b);
      std::memcpy(&r[kernel::open_request::file_name], name.data(), name.size());
      std::memcpy(&r[kernel::open_request::databank_name], b.name, std::strlen(b.name));
      dkcrd1(r.data());
      ASSERT_EQ(r[kernel::open_request::mode], 0) << b.name;
      // TRANSDB gets the fixed tables that creating it gives it: the commit set, which the
      // kernel opens with it, and the heuristic outcomes of XA branches, which every start
      // reads. LOGDB gets its registry, opened with it.
      if (b.lid == transdb) {
        for (const services::dbfiles::FixedTable& t : services::dbfiles::transdb_tables) {
          const auto made = kernel::testing::create_table(b.lid, t.type_status, t.tname, t.keylen, t.reclen,
                                                          0, t.compression);
          ASSERT_EQ(made.status, 0) << b.name << " table " << t.tname;
        }
      }
      if (b.lid == logdb) {
        const auto made = kernel::testing::create_table(b.lid, sequential_type,
                                                        kernel::table_calls::registry_table_id, 0, 0);
        ASSERT_EQ(made.status, 0) << b.name;
      }
      // LOGDB holds the LOB directory of the second copies, opened with it at the start.
      if (b.lid == logdb) {
        ASSERT_EQ(kernel::testing::create_table(b.lid, logdb_lob_directory_type, logdb_lob_directory, 20, 44).status,
                  0);
      }
      ASSERT_EQ(kernel::testing::close_databank(b.lid), 0) << b.name;
    }
  }

  // The OBJECTS and SEQUENCES rows of an ascending sequence from 1 that has not delivered a
  // value yet.
  void sequence_rows(std::int32_t id) {
    write("OBJECTS", {{"OBJECT_SYSID", id},
                      {"OBJECT_TYPE", "SEQUENCE"},
                      {"OBJECT_SCHEMA", "S"},
                      {"OBJECT_NAME", "Q" + std::to_string(id)}});
    write("SEQUENCES", {{"SEQUENCE_SYSID", id},
                        {"IS_UNIQUE", "YES"},
                        {"START_VALUE", 1},
                        {"MAX_VALUE", 2147483647},
                        {"INCREMENT_VALUE", 1},
                        {"IS_EXHAUSTED", "NO"},
                        {"CYCLES", 0}});
  }
  // The sequence record dsseq2 reads through the thread's sequence statement; after a
  // normal start in a transaction of its own.
  std::array<std::int32_t, services::sequences::record_words> sequence_row(std::int32_t id,
                                                                         bool normal = false) const {
    std::array<std::int32_t, services::sequences::record_words> row{id};
    std::array<std::uint8_t, services::sequences::name_buffer_bytes> names{};
    std::int32_t status[2] = {0, usr_};
    if (!normal) {
      dsseq2(status, names.data(), row.data());
      return row;
    }
    std::array<std::int32_t, handler::words> transaction{services::transactions::nested_begin, usr_, 0, 0};
    dsbtr3(transaction.data());
    EXPECT_EQ(transaction[0], 0);
    dsseq2(status, names.data(), row.data());
    transaction = {services::transactions::end_kind::rollback, usr_, 0, 0};
    dstpendtrans2(transaction.data());
    EXPECT_EQ(transaction[0], 0);
    return row;
  }

  // Reads the row of catalog table `name` whose key columns hold the given values (the
  // lookup's key, the table's primary key or internal key); the named columns' values, in
  // the order asked for, or nullopt when there is no such row. `like` gives each wanted
  // column's kind: a number or a text (NULL comes back as Null).
  std::optional<std::vector<Value>> read(std::string_view name, std::initializer_list<Named> key,
                                         std::initializer_list<Named> like) {
    const std::string source = "image get group rows slot 1\ntable t " + std::string(name) +
                               "\nprogram\n  lookup t else missing\n  end 0\nmissing:\n  end 1\n";
    const imagegen::Image image = imagegen::compile_image(source, "get.img", catalog_);
    std::int32_t load[3] = {0, usr_, 0};
    dslmp2_c(load, writer_id, image.section.data(), image.n, image.storage_runs.data(), image.m);
    EXPECT_EQ(load[0], 0) << name;
    if (load[0] != 0) return std::nullopt;
    const std::int32_t stm = load[2];
    EXPECT_EQ(open_rows(stm), 0) << name;
    const catgen::Table* t = layout_of(name);
    EXPECT_NE(t, nullptr) << name;
    const std::vector<catgen::Column> layouts = t != nullptr ? t->columns : std::vector<catgen::Column>{};
    auto* record =
        reinterpret_cast<std::uint8_t*>(&pw(pw(stm, stm::stg), images::runtime_words + images::entry::words));
    for (const Named& c : key) {
      const auto layout = std::ranges::find(layouts, c.column, &catgen::Column::name);
      EXPECT_NE(layout, layouts.end()) << name << "." << c.column;
      if (layout != layouts.end()) put_column(record, *layout, c.value);
    }
    const std::int32_t ended = start_run(stm);
    std::optional<std::vector<Value>> values;
    if (ended == 0) {
      values.emplace();
      for (const Named& c : like) {
        const auto layout = std::ranges::find(layouts, c.column, &catgen::Column::name);
        EXPECT_NE(layout, layouts.end()) << name << "." << c.column;
        if (layout == layouts.end()) continue;
        values->push_back(get_column(record, *layout, c.value));
      }
    } else {
      EXPECT_EQ(ended, 1) << name;
    }
    std::int32_t release[3] = {0, usr_, stm};
    dsrst3(release);
    return values;
  }

  catgen::Catalog catalog_;
  std::int32_t thr_ = 0;
  std::int32_t usr_ = 0;
};

// A normal start on the booted SYSDB with the system databanks, and the dictionary brackets
// of the thread's session, inside which the catalog row primitives run. `structures` names
// the catalog tables (by sysid) the test's primitives use besides the fixture's own.
class DictionaryWorkTest : public ThreadImages {
 protected:
  void SetUp() override {
    ThreadImages::SetUp();
    if (HasFatalFailure()) return;
    for (const std::int32_t sysid : structures()) structure_rows(sysid);
    write("SERVER_INFO", {{"ATTRIBUTE_NAME", "CATALOG_VERSION"}, {"ATTRIBUTE_VALUE", "01.00.00"}});
    ASSERT_NO_FATAL_FAILURE(system_databanks());
    ASSERT_EQ(start(en::start_mode::normal), 0);
    databanks_of_the_session();
  }
  void TearDown() override {
    if (pw(usr_, usr_block::dducom) != 0) end();
    ThreadImages::TearDown();
  }
  virtual std::vector<std::int32_t> structures() const { return {}; }
  // The session's current ident, for whom its next dictionary work acts.
  void as_ident(std::string_view name) {
    auto* text = reinterpret_cast<std::uint8_t*>(&pw(pw(usr_, usr_block::lvl), lvl::name));
    std::fill_n(text, dw::work_area::name_bytes, ' ');
    std::memcpy(text, name.data(), name.size());
  }
  // The catalog table's sysid by its name.
  static std::int32_t sysid_of(std::string_view name) { return table_named(name).sysid; }
  // For `structures`: the tables `named`, every catalog table the compilers' readers read,
  // each once, and none of those the fixture describes itself.
  static std::vector<std::int32_t> with_reader_tables(std::span<const std::string_view> named) {
    std::vector<std::int32_t> out;
    for (const std::string_view name : named) out.push_back(sysid_of(name));
    for (const auto& list : {std::span<const std::int32_t>(catalog_rows::catalog_tables),
                             std::span<const std::int32_t>(catalog_rows::compiler_reader_tables)})
      out.insert(out.end(), list.begin(), list.end());
    std::erase_if(out, [](std::int32_t t) {
      return t == catalog_rows::objects || t == catalog_rows::databanks || t == catalog_rows::usage_privileges ||
             t == catalog_rows::sequences;
    });
    std::ranges::sort(out);
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  }
  void begin() {
    std::array<std::int32_t, 2> s{0, usr_};
    ddbtr3(s.data());
    ASSERT_EQ(s[0], 0);
  }
  void end() {
    std::array<std::int32_t, 2> s{0, usr_};
    ddetr3(s.data());
    EXPECT_EQ(s[0], 0);
  }
  // Takes the session's next cursor order number, as the open of a new statement does: the
  // fixture's read() and write() then see the changes of the primitives run before them,
  // which a statement under the last primitive's own number would not.
  void next_statement() {
    const std::int32_t transaction = pw(usr_, usr_block::tp);
    ASSERT_NE(transaction, 0);
    pw(usr_, usr_block::cursor_order_number) = ++pw(transaction, tp::cursor_order_counter);
  }
  // A dictionary work whose row changes go to SYSDB: the session's use of the databank is
  // marked changed, as a writing statement's start marks the databanks it uses, so that the
  // commit writes them.
  void begin_rows() {
    constexpr std::int32_t shared_open = 3, changed_use = 3;
    ASSERT_NO_FATAL_FAILURE(begin());
    std::array<std::int32_t, exec::databank_request::open_words> bank{shared_open, usr_, sysdb, 0, 0};
    dsodb3(bank.data());
    ASSERT_EQ(bank[0], 0);
    const std::int32_t dcb = bank[exec::databank_request::dcb];
    std::int32_t use = pw(usr_, usr_block::trs);
    while (use != 0 && pw(use, exec::trs::dcb) != dcb) use = pw(use, exec::trs::next);
    ASSERT_NE(use, 0) << "the session uses SYSDB";
    pw(use, exec::trs::status) = changed_use;
  }

  // Commits the dictionary work of begin_rows, or rolls it back, and gives its use of
  // SYSDB back.
  void end_rows(bool rolled_back = false) {
    std::array<std::int32_t, 2> s{rolled_back ? 1 : 0, usr_};
    ddetr3(s.data());
    EXPECT_EQ(s[0], 0);
    std::array<std::int32_t, exec::databank_request::close_words> bank{0, usr_, sysdb, -1};
    dscdb3(bank.data());
    EXPECT_EQ(bank[0], 0);
  }
  // A status record of the thread's session with word 0 set to `entry`.
  std::array<std::int32_t, 2> status(std::int32_t entry = 0) const { return {entry, usr_}; }
  std::int32_t slot_statement(std::int32_t k) const {
    const std::int32_t area = pw(usr_, usr_block::dducom);
    return pw(pw(area, dw::work_area::slot_table), k * dw::slot::words + dw::slot::statement);
  }
  static std::int32_t statements() { return pw(en::system_record(), sys::st_statements); }
};

}  // namespace tavik::testing
