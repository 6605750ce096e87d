#include "dictionary/executors/databanks.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

#include "dictionary/executors/databank_test_support.h"
#include "server/requests/databank_requests.h"
#include "server/requests/statement_close.h"

namespace tavik::testing::databanks_test {
namespace {

using namespace databank_support;

// Refusals leave no catalog row and no file; a creation that fails in the kernel after it
// made its file takes the file away again.
TEST_F(DatabankExecutors, CreateDatabankRefusesAndLeavesNoFile) {
  databank(taken_id, "TAKEN", "TRANS");
  next_work();
  struct Case {
    const char* what;
    const char* ident;
    const char* name;
    const char* file;
    std::int32_t type;
    std::optional<std::int32_t> expected;  // none: some failure of the kernel
    bool failing_write = false;
  };
  const Case cases[] = {
      {"type 0", "ADAM", "D", "d.dbf", 0, ex::code::invalid_parameter},
      {"type 4", "ADAM", "D", "d.dbf", 4, ex::code::invalid_parameter},
      {"no privilege", "EVE", "D", "d.dbf", trans_type, ex::create_databank::no_privilege},
      {"name in use", "ADAM", "TAKEN", "d.dbf", trans_type, ex::create_databank::name_taken},
      {"file name in use", "ADAM", "D", "TAKEN.dbf", trans_type, ex::create_databank::name_taken},
      {"the file's first write fails", "ADAM", "D", "d.dbf", trans_type, std::nullopt, true},
  };
  for (const Case& c : cases) {
    as_ident(c.ident);
    next_work();
    if (c.failing_write) arm_io_failure(IoKind::write, 1, EIO);
    const std::int32_t r = create_databank(c.name, c.file, c.type);
    disarm_io_faults();
    if (c.expected) {
      EXPECT_EQ(r, *c.expected) << c.what;
    } else {
      EXPECT_LT(r, 0) << c.what;
    }
    EXPECT_FALSE(std::filesystem::exists(path(c.file))) << c.what;
    next_work(true);
    EXPECT_FALSE(databank_id("D")) << c.what;
  }
}

// The main path: the file, the catalog rows and the creator's TABLE privilege; a table is
// then created in the databank, and both are there after the engine started again.
TEST_F(DatabankExecutors, CreateDatabankMakesAFileThatTakesATable) {
  ASSERT_EQ(create_databank("D", "d.dbf", trans_type), 0);
  EXPECT_TRUE(std::filesystem::exists(path("d.dbf")));
  const std::optional<std::int32_t> found_id = databank_id("D");
  ASSERT_TRUE(found_id);
  const std::int32_t id = *found_id;
  EXPECT_EQ(seen("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_TYPE", ""}, {"OBJECT_SCHEMA", ""}, {"OBJECT_NAME", ""}}),
            (std::vector<Value>{"DATABANK", "ADAM", "D"}));
  EXPECT_EQ(databank_file(id, 0), (std::vector<Value>{"D", path("d.dbf"), "TRANS", "YES", "YES"}));
  EXPECT_EQ(seen("USAGE_PRIVILEGES", {{"OBJECT_SYSID", id}, {"OBJECT_PRIVILEGE", "TABLE"}, {"GRANTEE", "ADAM"}, {"GRANTOR", "_SYSTEM"}},
                 {{"IS_GRANTABLE", ""}}),
            (std::vector<Value>{"YES"}));
  next_work();

  // CREATE TABLE T (K INTEGER PRIMARY KEY) IN D.
  next_statement();
  auto s = status();
  const std::array<std::int32_t, ex::table_counts::words> counts{1, 1, 0, 0, 0, 1};
  const std::array<std::int32_t, 4> n{0, 1, 0, 1};
  std::int32_t table = 0;
  v82_ddctb3(s.data(), &table, nullptr, &n[0], bytes_of("T"), &n[1], nullptr, &n[2], bytes_of("D"), &n[3],
             counts.data());
  ASSERT_EQ(s[0], 0);
  next_statement();
  const std::array<std::int32_t, ex::column_description::words> column{1, dictionary::typecodes::integer, -1, -1, 0};
  const std::int32_t none = 0;
  ddctc3(s.data(), &table, bytes_of("K"), &n[1], column.data(), nullptr, &none, nullptr, &none, nullptr, &none,
         nullptr, &none, nullptr, &none);
  ASSERT_EQ(s[0], 0);
  next_statement();
  v82_ddcte3(s.data(), &table);
  ASSERT_EQ(s[0], 0);
  end();

  stop_engine();
  ASSERT_EQ(start(en::start_mode::normal), 0);
  databanks_of_the_session();
  std::array<std::int32_t, exec::databank_request::open_words> open{3, usr_, id, 0, 0};
  dsodb3(open.data());
  ASSERT_EQ(open[0], 0);
  bool found = false;
  namespace dp = kernel::directory_position;
  namespace nt = kernel::next_table_block;
  std::array<std::int32_t, dp::words> at{open[exec::databank_request::did], 0, dp::start_offset};
  for (int guard = 0; guard < 1000 && at[dp::databank] > 0 && !found; ++guard) {
    std::array<std::int32_t, nt::words> r{};
    dknte1(r.data(), at.data());
    if (r[nt::result] != 0) break;
    found = r[nt::table_id] == table;
  }
  EXPECT_TRUE(found) << "the table in the databank's directory";
  std::array<std::int32_t, exec::databank_request::close_words> close{0, usr_, id, -1};
  dscdb3(close.data());
  EXPECT_EQ(close[0], 0);
}

// A databank becomes NULL only while none of its tables has a key that a NULL databank
// cannot keep and it has no shadow; its own type again changes nothing.
TEST_F(DatabankExecutors, AlterDatabankToNullIsRefusedForKeysAndShadows) {
  databank(taken_id, "UNIQ", "TRANS");
  databank(shadowed_id, "SHADOWED", "TRANS");
  shadow(shadowed_id, 1, "SHADOWED", "S1", "TRANS", "YES");
  put("TABLES", {{"TABLE_SYSID", 7001},
                 {"TABLE_TYPE", "BASE TABLE"},
                 {"TABLE_NOCOLS", 1},
                 {"TABLE_RECLEN", 7},
                 {"DATABANK_SYSID", taken_id}});
  put("TABLE_CONSTRAINTS", {{"TABLE_SYSID", 7001}, {"CONSTRAINT_TYPE", "UNIQUE"}, {"CONSTRAINT_SYSID", 7002}});
  next_work();
  struct Case {
    const char* name;
    std::int32_t type;
    std::int32_t expected;
  };
  for (const Case& c : {Case{"UNIQ", null_type, ex::alter_databank::cannot_be_null},
                        Case{"SHADOWED", null_type, ex::alter_databank::cannot_be_null},
                        Case{"UNIQ", trans_type, 0}, Case{"NONE", trans_type, ex::alter_databank::no_databank},
                        Case{"UNIQ", 5, ex::code::invalid_parameter}}) {
    EXPECT_EQ(alter_databank(c.name, c.type), c.expected) << c.name << " " << c.type;
  }
  next_work();
  EXPECT_EQ(databank_file(taken_id, 0), (std::vector<Value>{"UNIQ", path("UNIQ.dbf"), "TRANS", "YES", "YES"}));
}

// A shadow needs a TRANS or LOG databank that is online; an OFFLINE one leaves its
// diagnostics in the session.
TEST_F(DatabankExecutors, CreateShadowNeedsAnOnlineLoggedDatabank) {
  databank(null_id, "NULLDB", "NULL");
  databank(offline_id, "OFFDB", "TRANS", "NO");
  next_work();
  struct Case {
    const char* databank;
    std::int32_t expected;
  };
  for (const Case& c : {Case{"NULLDB", ex::create_shadow::not_logged},
                        Case{"OFFDB", ex::databank_code::offline_databank},
                        Case{"NONE", ex::create_shadow::no_databank}}) {
    usr_word(ub::rvec_lid) = 0;
    usr_word(ub::rvec_bitvec) = 0;
    EXPECT_EQ(create_shadow("S", c.databank, "s.shd"), c.expected) << c.databank;
    EXPECT_FALSE(std::filesystem::exists(path("s.shd")));
    if (c.expected == ex::databank_code::offline_databank) {
      EXPECT_EQ(usr_word(ub::rvec_rcode), c.expected);
      EXPECT_EQ(usr_word(ub::rvec_lid), offline_id);
      EXPECT_EQ(usr_word(ub::rvec_seqno), -1);
      EXPECT_EQ(usr_word(ub::rvec_bitvec), 4);
    }
  }
}

// CREATE SHADOW copies the databank's file into the shadow's and records the shadow: its
// DATABANKS row, its SHADOW object in the databank owner's schema and its synonym.
TEST_F(DatabankExecutors, CreateShadowCopiesTheDatabank) {
  std::int32_t id = 0;
  ASSERT_NO_FATAL_FAILURE(committed_databank(&id));
  ASSERT_EQ(create_shadow("S", "D", "s.shd"), 0);
  EXPECT_EQ(std::filesystem::file_size(path("s.shd")), std::filesystem::file_size(path("d.dbf")));
  next_work(true);  // what the executor committed stays
  EXPECT_EQ(databank_file(id, 1), (std::vector<Value>{"D", path("s.shd"), "TRANS", "NO", "YES"}));
  EXPECT_EQ(create_shadow("S", "D", "t.shd"), ex::create_shadow::name_taken);
  EXPECT_FALSE(std::filesystem::exists(path("t.shd")));
}

// A shadow whose catalog row is refused after its file was made (another databank's row
// names that file) leaves no file behind.
TEST_F(DatabankExecutors, ARefusedShadowLeavesNoFile) {
  std::int32_t id = 0;
  ASSERT_NO_FATAL_FAILURE(committed_databank(&id));
  databank(taken_id, "TAKEN", "TRANS");
  next_work();
  EXPECT_EQ(create_shadow("S", "D", "TAKEN.dbf"), ex::create_shadow::name_taken);
  EXPECT_FALSE(std::filesystem::exists(path("TAKEN.dbf")));
  next_work(true);
  EXPECT_FALSE(databank_file(id, 1));
  // The databank is free again: a shadow of it can be made.
  EXPECT_EQ(create_shadow("S", "D", "s.shd"), 0);
}

// An online databank's new type: its file is opened again for the change, which the catalog
// then records.
TEST_F(DatabankExecutors, AlterDatabankChangesTheTypeOfAnOnlineDatabank) {
  std::int32_t id = 0;
  ASSERT_NO_FATAL_FAILURE(committed_databank(&id));
  EXPECT_EQ(alter_databank("D", 3), 0);
  next_work();
  EXPECT_EQ(databank_file(id, 0), (std::vector<Value>{"D", path("d.dbf"), "LOG", "YES", "YES"}));
}

// An online shadow takes a new size and a new file name, and becomes the master, whose
// former master file then is the shadow.
TEST_F(DatabankExecutors, AlterShadowResizesRenamesAndPromotesAnOnlineShadow) {
  std::int32_t id = 0;
  ASSERT_NO_FATAL_FAILURE(committed_databank(&id));
  ASSERT_EQ(create_shadow("S", "D", "s.shd"), 0);
  next_work();
  EXPECT_EQ(alter_shadow("S", 2 * pages), 0);
  EXPECT_GT(std::filesystem::file_size(path("s.shd")), std::filesystem::file_size(path("d.dbf")));
  next_work();
  std::filesystem::rename(path("s.shd"), path("s2.shd"));
  EXPECT_EQ(alter_shadow("S", 0, "s2.shd"), 0);
  next_work();
  EXPECT_EQ(databank_file(id, 1), (std::vector<Value>{"D", path("s2.shd"), "TRANS", "NO", "YES"}));
  EXPECT_EQ(alter_shadow("S", 0), 0);
  next_work();
  EXPECT_EQ(databank_file(id, 1), (std::vector<Value>{"D", path("s2.shd"), "TRANS", "YES", "YES"}));
  EXPECT_EQ(databank_file(id, 0), (std::vector<Value>{"D", path("d.dbf"), "TRANS", "NO", "YES"}));
}

// An OFFLINE shadow: a new size is refused with its diagnostics and changes nothing; made the
// master, it is marked online and re-created from the master, and when that fails it is
// marked OFFLINE again, committed, and the failure returned.
TEST_F(DatabankExecutors, AnOfflineShadowStaysOfflineWhenItCannotBeBroughtUp) {
  databank(shadowed_id, "SHADOWED", "TRANS");
  shadow(shadowed_id, 1, "SHADOWED", "S1", "TRANS", "NO");
  next_work();
  EXPECT_EQ(alter_shadow("S1", 40), ex::databank_code::offline_shadow);
  EXPECT_EQ(usr_word(ub::rvec_lid), shadowed_id);
  EXPECT_EQ(usr_word(ub::rvec_seqno), 1);
  EXPECT_FALSE(std::filesystem::exists(path("S1.shd")));
  EXPECT_EQ(databank_file(shadowed_id, 1),
            (std::vector<Value>{"SHADOWED", path("S1.shd"), "TRANS", "NO", "NO"}));

  // Neither the databank's file nor the shadow's exists: the re-creation fails.
  const std::int32_t r = alter_shadow("S1", 0);
  EXPECT_LT(r, 0);
  next_work(true);  // the caller's rollback keeps what was committed
  EXPECT_EQ(databank_file(shadowed_id, 1),
            (std::vector<Value>{"SHADOWED", path("S1.shd"), "TRANS", "NO", "NO"}));
  EXPECT_EQ(databank_file(shadowed_id, 0),
            (std::vector<Value>{"SHADOWED", path("SHADOWED.dbf"), "TRANS", "YES", "YES"}));
}

// DROP SHADOW needs the SHADOW privilege and the name of a shadow, not of a master file; a
// shadow made by CREATE SHADOW goes with its catalog row and, after its commit, its file.
TEST_F(DatabankExecutors, DropShadow) {
  std::int32_t id = 0;
  ASSERT_NO_FATAL_FAILURE(committed_databank(&id));
  ASSERT_EQ(create_shadow("S", "D", "s.shd"), 0);
  next_work();
  struct Case {
    const char* ident;
    const char* shadow;
    std::int32_t expected;
  };
  for (const Case& c : {Case{"EVE", "S", ex::drop_shadow::no_privilege}, Case{"ADAM", "D", ex::drop_shadow::not_found},
                        Case{"ADAM", "NONE", ex::drop_shadow::not_found}, Case{"ADAM", "S", 0}}) {
    SCOPED_TRACE(std::string(c.ident) + " drops " + c.shadow);
    as_ident(c.ident);
    next_work(true);
    EXPECT_EQ(drop_shadow(c.shadow), c.expected);
    EXPECT_EQ(std::filesystem::exists(path("s.shd")), c.expected != 0);
  }
  next_work(true);  // what the executor committed stays
  EXPECT_FALSE(databank_file(id, 1));
  EXPECT_TRUE(databank_file(id, 0));
  EXPECT_TRUE(std::filesystem::exists(path("d.dbf")));
}

// The catalog tables that the removal of an ident's or a databank's content reads.
class DatabankDrops : public DatabankExecutors {
 protected:
  std::vector<std::int32_t> structures() const override {
    std::vector<std::int32_t> ids = DatabankExecutors::structures();
    for (const std::string_view name :
         {"OBJECT_COLUMN_USE", "VIEWS", "AST_CODES", "LEVEL2_VIEWCOL", "ROUTINES", "DOMAINS", "DOMAIN_CONSTRAINTS",
          "AST_SOURCES", "LEVEL2_VIEWRES", "LEVEL2_RESTRICT", "MODULES", "SPECIFIC_NAMES", "PARAMETERS",
          "COLLATIONS", "COLLATE_DEFS", "EXEC_STATEMENTS", "STATEMENT_DESCRIPTORS", "STATEMENT_ROUTINE_USE"})
      ids.push_back(sysid_of(name));
    return ids;
  }

  // DROP RESTRICT of the object is refused and its rollback keeps everything; DROP CASCADE
  // then removes it. `expect_kept` checks what is left after each.
  void restrict_then_cascade(std::int32_t kind, const char* name, const std::function<void(bool)>& expect_kept) {
    for (const auto& [behaviour, result] : {std::pair{ex::drop_behaviour::restrict, ex::drop_refusal::dependents},
                                            std::pair{ex::drop_behaviour::cascade, std::int32_t{0}}}) {
      SCOPED_TRACE(behaviour);
      EXPECT_EQ(drop(kind, name, behaviour), result);
      const bool kept = result != 0;
      next_work(kept);
      expect_kept(kept);
    }
  }
};

// DROP DATABANK: RESTRICT refuses while a table lies in it; CASCADE removes it with its
// table, and its file goes in the drop phase.
TEST_F(DatabankDrops, DropDatabankWithItsTable) {
  std::int32_t id = 0;
  ASSERT_NO_FATAL_FAILURE(committed_databank(&id));
  const std::int32_t table = table_in("T", "D");
  next_work();
  restrict_then_cascade(ex::catalog_object::databank, "D", [&](bool kept) {
    EXPECT_EQ(databank_id("D").has_value(), kept);
    EXPECT_EQ(seen("TABLES", {{"TABLE_SYSID", table}}, {{"TABLE_NOCOLS", 0}}).has_value(), kept);
    EXPECT_EQ(std::filesystem::exists(path("d.dbf")), kept);
  });
}

// DROP IDENT CASCADE takes along the idents that the dropped one made: an ident made by an
// ident of ADAM's goes with its databank and the table in it, and the databank's file goes
// in the drop phase. RESTRICT refuses, and the rollback keeps all of it.
TEST_F(DatabankDrops, DropIdentTakesAlongWhatItsIdentsMade) {
  const int saved_cost = passwords::cost();
  ASSERT_TRUE(passwords::set_cost(password_form::min_cost));
  for (const auto& [privilege, grantee] : {std::pair{"IDENT", "ADAM"}, {"IDENT", "CAROL"}, {"DATABANK", "DAVE"}}) {
    put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", 0},
                             {"OBJECT_PRIVILEGE", privilege},
                             {"GRANTEE", grantee},
                             {"GRANTOR", "_SYSTEM"},
                             {"IS_GRANTABLE", "NO"}});
  }
  ASSERT_EQ(create_user("CAROL"), 0);
  as_ident("CAROL");
  next_work();
  ASSERT_EQ(create_user("DAVE"), 0);
  as_ident("DAVE");
  next_work();
  ASSERT_EQ(create_databank("D2", "d2.dbf", trans_type), 0);
  next_work();
  const std::optional<std::int32_t> databank = databank_id("D2");
  ASSERT_TRUE(databank);
  const std::int32_t table = table_in("T", "D2");
  as_ident("ADAM");
  next_work();
  passwords::set_cost(saved_cost);

  const auto user = [&](std::string_view name) {
    return seen("USERS", {{"USER_NAME", std::string(name)}}, {{"USER_SYSID", 0}}).has_value();
  };
  restrict_then_cascade(ex::catalog_object::ident, "CAROL", [&](bool kept) {
    EXPECT_EQ(user("CAROL"), kept);
    EXPECT_EQ(user("DAVE"), kept);
    EXPECT_EQ(databank_id("D2").has_value(), kept);
    EXPECT_EQ(seen("TABLES", {{"TABLE_SYSID", table}}, {{"TABLE_NOCOLS", 0}}).has_value(), kept);
    EXPECT_EQ(std::filesystem::exists(path("d2.dbf")), kept);
  });
}

}  // namespace
}  // namespace tavik::testing::databanks_test
