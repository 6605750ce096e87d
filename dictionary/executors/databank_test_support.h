// The fixture of the databank executors' tests: the dictionary work of the thread's session
// on a normal start of a booted SYSDB, as ident ADAM, who holds the DATABANK and SHADOW
// privileges; databanks and shadows as catalog rows, and the executors called as the DDL
// executor calls them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/databank_backup.h"
#include "dictionary/executors/create_table.h"
#include "dictionary/executors/drop.h"
#include "dictionary/executors/executor_test_texts.h"
#include "dictionary/executors/idents.h"
#include "dictionary/executors/removal_cascade.h"
#include "dictionary/primitives/privilege_work_test_support.h"
#include "dictionary/primitives/schemata.h"
#include "dictionary/typecodes/type_codes.h"
#include "kernel/dkdbfs/databank_services.h"
#include "runtime/files/io_faults.h"
#include "runtime/text/stored_password.h"
#include "services/sequences/sequences.h"

#include "dictionary/executors/databank_state.h"
#include "dictionary/executors/databanks.h"
#include "dictionary/executors/executor_frame.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::testing::databank_support {

namespace ex = dictionary::executors;
namespace wa = dictionary::ddwork::work_area;
namespace ub = exec::usr_block;

using executor_texts::bytes_of;
using executor_texts::length_of;

constexpr std::int32_t null_type = 1, trans_type = 2;
constexpr std::int32_t pages = 20;
// A databank and a shadow of the catalog that the cases find there.
constexpr std::int32_t taken_id = 6001;
constexpr std::int32_t null_id = 6002;
constexpr std::int32_t offline_id = 6003;
constexpr std::int32_t shadowed_id = 6004;

// The executors in the dictionary work of the thread's session, as ident ADAM, who holds the
// DATABANK and SHADOW privileges.
class DatabankExecutors : public PrivilegeWorkTest {
 protected:
  std::vector<std::int32_t> structures() const override {
    return {sysid_of("TABLE_PRIVILEGES"),  sysid_of("COLUMN_PRIVILEGES"), sysid_of("SOURCE_DEFINITION"),
            sysid_of("OBJECT_OBJECT_USE"), sysid_of("COLUMN_OBJECT_USE"), sysid_of("CHECK_CONSTRAINTS"),
            sysid_of("TRIGGERS"),          sysid_of("TRIGGERED_COLUMNS"), sysid_of("REFER_CONSTRAINTS"),
            sysid_of("SYNONYMS"),          sysid_of("SCHEMATA")};
  }

  void SetUp() override {
    PrivilegeWorkTest::SetUp();
    if (HasFatalFailure()) return;
    // New ids come from the internal id sequence, above those of the catalog's rows.
    const std::int32_t ids = services::sequences::sysid_sequence;
    put("OBJECTS",
        {{"OBJECT_SYSID", ids}, {"OBJECT_TYPE", "SEQUENCE"}, {"OBJECT_SCHEMA", "S"}, {"OBJECT_NAME", "IDS"}});
    put("SEQUENCES", {{"SEQUENCE_SYSID", ids},
                      {"IS_UNIQUE", "YES"},
                      {"START_VALUE", 10000},
                      {"MAX_VALUE", 2147483647},
                      {"INCREMENT_VALUE", 1},
                      {"IS_EXHAUSTED", "NO"},
                      {"CYCLES", 0}});
    put("OBJECTS", {{"OBJECT_SYSID", 5001},
                    {"OBJECT_TYPE", "SCHEMA"},
                    {"OBJECT_SCHEMA", "ADAM"},
                    {"OBJECT_NAME", "ADAM"}});
    for (const std::string_view privilege : {"DATABANK", "SHADOW"}) {
      put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", 0},
                               {"OBJECT_PRIVILEGE", std::string(privilege)},
                               {"GRANTEE", "ADAM"},
                               {"GRANTOR", "_SYSTEM"},
                               {"IS_GRANTABLE", "NO"}});
    }
    end();
    as_ident("ADAM");
    ASSERT_NO_FATAL_FAILURE(begin());
  }
  void TearDown() override {
    disarm_io_faults();
    PrivilegeWorkTest::TearDown();
  }

  std::string path(const std::string& file) const { return sysdb_->folder() + "/" + file; }
  // Ends the dictionary work, rolled back when `failed`, and begins the next.
  void next_work(bool failed = false) {
    std::array<std::int32_t, 2> s{failed ? 1 : 0, usr_};
    ddetr3(s.data());
    EXPECT_EQ(s[0], 0);
    begin();
  }
  std::int32_t& usr_word(std::int32_t k) const { return pw(usr_, k); }

  // A databank of the catalog owned by ADAM: its OBJECTS row and its master's DATABANKS row.
  void databank(std::int32_t id, const std::string& name, const std::string& type,
                const char* online = "YES") {
    put("OBJECTS", {{"OBJECT_SYSID", id},
                    {"OBJECT_TYPE", "DATABANK"},
                    {"OBJECT_SCHEMA", "ADAM"},
                    {"OBJECT_NAME", name}});
    next_statement();
    databank_row({.sysid = id,
                  .name = name,
                  .file = path(name + ".dbf"),
                  .type = type,
                  .online = online,
                  .shadow = name});
  }
  // A shadow's DATABANKS row.
  void shadow(std::int32_t id, std::int32_t seqno, const std::string& databank, const std::string& name,
              const std::string& type, const char* online) {
    next_statement();
    databank_row({.sysid = id,
                  .seqno = seqno,
                  .name = databank,
                  .file = path(name + ".shd"),
                  .type = type,
                  .master = "NO",
                  .online = online,
                  .shadow = name});
  }
  // The databank's id as the catalog reader finds it by name; nullopt when there is none.
  std::optional<std::int32_t> databank_id(std::string_view name) {
    namespace d = dictionary::primitives::records::databank_description;
    next_statement();
    std::array<std::int32_t, d::words> description{};
    std::array<std::uint8_t, 128> out{}, shadow{}, owner{};
    std::array<std::uint8_t, 256> file{};
    std::int32_t id = 0;
    const std::int32_t length = length_of(name);
    auto s = status();
    ddgdm1(s.data(), &id, bytes_of(name), &length, description.data(), out.data(), shadow.data(), file.data(),
           owner.data());
    EXPECT_TRUE(s[0] == 0 || s[0] == 1) << s[0];
    return s[0] == 0 ? std::optional<std::int32_t>(description[d::id]) : std::nullopt;
  }
  // TRANS databank D in file d.dbf, made by CREATE DATABANK and committed: its id.
  void committed_databank(std::int32_t* id) {
    ASSERT_EQ(create_databank("D", "d.dbf", trans_type), 0);
    next_work();
    const std::optional<std::int32_t> found = databank_id("D");
    ASSERT_TRUE(found);
    *id = *found;
  }
  std::optional<std::vector<Value>> databank_file(std::int32_t id, std::int32_t seqno) {
    return seen("DATABANKS", {{"DATABANK_SYSID", id}, {"DATABANK_SEQNO", seqno}, {"DATABANK_FILENO", 0}},
                {{"DATABANK_NAME", ""},
                 {"DATABANK_FILENAME", ""},
                 {"DATABANK_TYPE", ""},
                 {"IS_MASTER", ""},
                 {"IS_ONLINE", ""}});
  }

  // --- The executors ---
  std::int32_t create_databank(std::string_view name, const std::string& file, std::int32_t type,
                               std::int32_t size = pages) {
    next_statement();
    auto s = status();
    const std::string full = path(file);
    const std::array<std::int32_t, 2> n{length_of(name), length_of(full)};
    v82_ddcdb3(s.data(), bytes_of(name), &n[0], bytes_of(full), &n[1], &size, &type);
    return s[0];
  }
  std::int32_t alter_databank(std::string_view name, std::int32_t type) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, 3> n{length_of(name), 0, 0};
    v82_ddadb3(s.data(), bytes_of(name), &n[0], nullptr, &n[1], &n[2], &type);
    return s[0];
  }
  std::int32_t create_shadow(std::string_view name, std::string_view databank, const std::string& file) {
    next_statement();
    auto s = status();
    const std::string full = path(file);
    const std::array<std::int32_t, 3> n{length_of(name), length_of(databank), length_of(full)};
    v82_ddcsh3(s.data(), bytes_of(name), &n[0], bytes_of(databank), &n[1], bytes_of(full), &n[2]);
    return s[0];
  }
  std::int32_t alter_shadow(std::string_view name, std::int32_t size, const std::string& file = "") {
    next_statement();
    auto s = status();
    const std::string full = file.empty() ? file : path(file);
    const std::array<std::int32_t, 2> n{length_of(name), length_of(full)};
    v82_ddash3(s.data(), bytes_of(name), &n[0], bytes_of(full), &n[1], &size);
    return s[0];
  }
  std::int32_t drop_shadow(std::string_view name) {
    next_statement();
    auto s = status();
    dddsh2_c(s.data(), bytes_of(name), length_of(name));
    return s[0];
  }
  std::int32_t drop(std::int32_t kind, std::string_view name, std::int32_t behaviour) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, 2> n{0, length_of(name)};
    v82_dddro3(s.data(), &kind, nullptr, &n[0], bytes_of(name), &n[1], &behaviour);
    return s[0];
  }
  // CREATE USER name with a schema of its name.
  std::int32_t create_user(std::string_view name) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, 2> n{length_of(name), 2};
    const std::array<std::int32_t, ex::ident_words::words> words{ex::ident_kind::user, ex::ident_words::with_schema};
    v82_ddcid3(s.data(), bytes_of(name), &n[0], bytes_of("pw"), &n[1], words.data());
    return s[0];
  }
  // CREATE TABLE name (K INTEGER PRIMARY KEY) IN databank: its id.
  std::int32_t table_in(std::string_view name, std::string_view databank) {
    next_statement();
    auto s = status();
    const std::array<std::int32_t, ex::table_counts::words> counts{1, 1, 0, 0, 0, 1};
    const std::array<std::int32_t, 4> n{0, length_of(name), 1, length_of(databank)};
    std::int32_t table = 0;
    v82_ddctb3(s.data(), &table, nullptr, &n[0], bytes_of(name), &n[1], nullptr, &n[0], bytes_of(databank), &n[3],
               counts.data());
    EXPECT_EQ(s[0], 0);
    next_statement();
    const std::array<std::int32_t, ex::column_description::words> column{1, dictionary::typecodes::integer, -1, -1, 0};
    ddctc3(s.data(), &table, bytes_of("K"), &n[2], column.data(), nullptr, &n[0], nullptr, &n[0], nullptr, &n[0],
           nullptr, &n[0], nullptr, &n[0]);
    EXPECT_EQ(s[0], 0);
    next_statement();
    v82_ddcte3(s.data(), &table);
    EXPECT_EQ(s[0], 0);
    return table;
  }
};

// The state changes and backups of databanks as ident ADAM, who also holds the BACKUP
// privilege, on a TRANS databank D of ADAM's with its file.
class DatabankState : public DatabankExecutors {
 protected:
  void SetUp() override {
    DatabankExecutors::SetUp();
    if (HasFatalFailure()) return;
    grant("ADAM", "BACKUP");
    // The system databanks' rows are there; their objects belong to SYSTEM.
    for (const auto& [id, name] : {std::pair{1, "SYSDB"}, std::pair{3, "LOGDB"}}) {
      put("OBJECTS", {{"OBJECT_SYSID", id},
                      {"OBJECT_TYPE", "DATABANK"},
                      {"OBJECT_SCHEMA", "SYSTEM"},
                      {"OBJECT_NAME", name}});
    }
    // The system databanks' master rows carry their names as their copy names, as every
    // master's does.
    for (const Bank& b : banks) {
      if (b.lid != 1 && b.lid != 3) continue;
      next_statement();
      write("DATABANKS",
            {{"DATABANK_SYSID", b.lid},
             {"DATABANK_SEQNO", 0},
             {"DATABANK_FILENO", 0},
             {"DATABANK_NAME", b.name},
             {"SHADOW_NAME", Null{}},
             {"DATABANK_FILENAME", file(b)},
             {"DATABANK_TYPE", b.type},
             {"IS_MASTER", "YES"},
             {"IS_ONLINE", "YES"},
             {"LOBDIR_SYSID", Null{}}},
            true);
      next_statement();
      databank_row({.sysid = b.lid, .name = b.name, .file = file(b), .type = b.type, .shadow = b.name});
    }
    next_work();
    ASSERT_NO_FATAL_FAILURE(committed_databank(&d_));
  }
  void grant(std::string_view ident, std::string_view privilege) {
    put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", 0},
                             {"OBJECT_PRIVILEGE", std::string(privilege)},
                             {"GRANTEE", std::string(ident)},
                             {"GRANTOR", "_SYSTEM"},
                             {"IS_GRANTABLE", "NO"}});
  }

  std::int32_t set_databank(std::int32_t state, std::string_view name) {
    next_statement();
    auto s = status();
    s[0] = state;
    const std::int32_t n = length_of(name);
    v82_ddsdb3(s.data(), bytes_of(name), &n);
    return s[0];
  }
  std::int32_t set_shadow(std::int32_t step, std::string_view name = "") {
    next_statement();
    auto s = status();
    s[0] = step;
    const std::int32_t n = length_of(name);
    v82_ddssh3(s.data(), bytes_of(name), &n);
    return s[0];
  }
  // SET SHADOW names... state: the result of each name, then of the change.
  std::vector<std::int32_t> set_shadows(std::int32_t state, std::initializer_list<std::string_view> names) {
    std::vector<std::int32_t> results{set_shadow(state)};
    for (const std::string_view name : names)
      results.push_back(set_shadow(dictionary::executors::shadow_step::add, name));
    results.push_back(set_shadow(dictionary::executors::shadow_step::carry_out));
    return results;
  }
  // IS_ONLINE of the copy's DATABANKS row.
  std::string online(std::int32_t id, std::int32_t seqno) {
    const auto row = databank_file(id, seqno);
    if (!row) return "none";
    return std::get<std::string>((*row)[4]);
  }
  std::int32_t& system_word(std::int32_t k) const { return pw(services::stmtpool::system_record(), k); }
  // CREATE BACKUP of `databank` into the backup and incremental files (empty: not given),
  // outside the dictionary work, which it brackets itself.
  std::int32_t backup(std::string_view databank, const std::string& file, const std::string& incremental = "") {
    std::array<std::int32_t, 2> s{0, usr_};
    const std::string f = file.empty() ? file : path(file);
    const std::string i = incremental.empty() ? incremental : path(incremental);
    const std::array<std::int32_t, 3> n{length_of(databank), length_of(f), length_of(i)};
    v82_ddbck3(s.data(), bytes_of(databank), &n[0], bytes_of(f), &n[1], bytes_of(i), &n[2]);
    return s[0];
  }

  std::int32_t d_ = 0;
};

}  // namespace tavik::testing::databank_support
