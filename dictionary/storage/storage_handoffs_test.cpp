#include "dictionary/storage/storage_handoffs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>

#include "dictionary/images/thread_images_fixture.h"
#include "kernel/dkbtrs/table_handle.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/statement_close.h"
#include "server/requests/databank_requests.h"

namespace tavik::testing {
namespace {

namespace st = dictionary::storage;
namespace obj = st::object;

// The bytes of the SQL pool in use: a routine that frees every area it takes leaves it as
// it found it.
constexpr std::int32_t pool_bytes_in_use = 31;
std::int64_t pool_in_use() { return dgsta2_c(dbdyn2, pool_bytes_in_use); }

// Storage hand-offs on a normal start, inside the thread session's dictionary work, on the
// catalog table TABLE_PRIVILEGES (its rows written by the fixture), which no statement of
// the engine holds open, and its index on GRANTEE.
class StorageHandoffTest : public DictionaryWorkTest {
 protected:
  static constexpr std::int32_t table_sysid = 25;  // TABLE_PRIVILEGES
  static constexpr std::int32_t index_sysid = 85;  // its index on GRANTEE

  std::vector<std::int32_t> structures() const override { return {table_sysid}; }

  static std::array<std::int32_t, obj::words> table() {
    const cat::TableLayout& t = table_named("TABLE_PRIVILEGES");
    std::array<std::int32_t, obj::words> o{};
    o[obj::table] = t.sysid;
    o[obj::index] = t.primary_key;
    o[obj::databank] = sysdb;
    o[obj::key_length] = t.key_length;
    o[obj::record_length] = t.record_length;
    o[obj::form] = obj::plain_form;
    return o;
  }
  static std::array<std::int32_t, obj::words> index(std::int32_t sysid = index_sysid) {
    const auto x = std::ranges::find(cat::kIndexTables, index_sysid, &cat::IndexTableLayout::sysid);
    std::array<std::int32_t, obj::words> o{};
    o[obj::table] = table_sysid;
    o[obj::index] = sysid;
    o[obj::databank] = sysdb;
    o[obj::key_length] = x->key_length;
    o[obj::record_length] = x->record_length;
    return o;
  }
  // Writes a committed row of the table in a dictionary work of its own.
  void grant_row(std::string_view grantee) {
    ASSERT_NO_FATAL_FAILURE(begin());
    next_statement();
    write("TABLE_PRIVILEGES", {{"TABLE_SYSID", 2001},
                               {"PRIVILEGE_TYPE", "SELECT"},
                               {"GRANTEE", std::string(grantee)},
                               {"GRANTOR", "_SYSTEM"},
                               {"IS_GRANTABLE", "NO"}});
    end();
  }
  // Opens the table for the dictionary work's DDL transaction: the status, the block in *tda.
  std::int32_t open_table(std::int32_t* tda) {
    auto s = status();
    std::int32_t dcb = 0;
    ddotx2(s.data(), tda, &dcb, control_.data(), table().data());
    if (s[0] == 0) dcb_ = dcb;
    return s[0];
  }
  // The type digit, key and record length of table `tname` in the databank's directory; the
  // type -1 when it is not there.
  std::array<std::int32_t, 3> directory_entry(std::int32_t lid, std::int32_t tname) {
    std::array<std::int32_t, exec::databank_request::open_words> open{3, usr_, lid, 0, 0};
    dsodb3(open.data());
    EXPECT_EQ(open[0], 0);
    namespace dp = kernel::directory_position;
    namespace nt = kernel::next_table_block;
    std::array<std::int32_t, dp::words> at{open[exec::databank_request::did], 0, dp::start_offset};
    std::array<std::int32_t, 3> found{-1, 0, 0};
    for (int guard = 0; guard < 1000 && at[dp::databank] > 0; ++guard) {
      std::array<std::int32_t, nt::words> r{};
      dknte1(r.data(), at.data());
      if (r[nt::result] != 0) break;
      if (r[nt::table_id] == tname) found = {r[nt::type_status] % 100 / 10, r[nt::key_length], r[nt::record_length]};
    }
    std::array<std::int32_t, exec::databank_request::close_words> close{0, usr_, lid, -1};
    dscdb3(close.data());
    EXPECT_EQ(close[0], 0);
    return found;
  }

  // A statement of the session that holds the table open, as a running statement would: the
  // row layer then knows the table with its indexes. Released with dsrst3.
  std::int32_t hold_table_open() {
    const std::string source =
        "image get group rows slot 1\ntable t TABLE_PRIVILEGES\nprogram\n  lookup t else missing\n  end 0\n"
        "missing:\n  end 1\n";
    const imagegen::Image image = imagegen::compile_image(source, "get.img", catalog_);
    std::int32_t load[3] = {0, usr_, 0};
    dslmp2_c(load, writer_id, image.section.data(), image.n, image.storage_runs.data(), image.m);
    EXPECT_EQ(load[0], 0);
    if (load[0] != 0) return 0;
    next_statement();
    EXPECT_EQ(open_rows(load[2]), 0);
    return load[2];
  }
  // The control block of SYSDB.
  std::int32_t sysdb_dcb() const {
    std::array<std::int32_t, exec::databank_request::open_words> open{5, usr_, sysdb, 0, 0};
    dsodb3(open.data());
    EXPECT_EQ(open[0], 0);
    return open[exec::databank_request::dcb];
  }
  // Ends the dictionary work, rolling its transaction back.
  void roll_back() {
    std::array<std::int32_t, 2> s{1, usr_};
    ddetr3(s.data());
    EXPECT_EQ(s[0], 0);
  }

  std::array<std::int32_t, exec::ocr::words> control_{};
  std::int32_t dcb_ = 0;
};

TEST_F(StorageHandoffTest, RowCheckTellsAnEmptyTableFromOneWithARow) {
  struct Case {
    std::int32_t rows;
    std::int32_t expected;
  };
  for (const Case c : {Case{0, 0}, Case{1, st::code::has_rows}}) {
    SCOPED_TRACE(c.rows);
    if (c.rows > 0) grant_row("EVE");
    ASSERT_NO_FATAL_FAILURE(begin());
    std::int32_t tda = 0;
    ASSERT_EQ(open_table(&tda), 0);
    ASSERT_NE(tda, 0);
    auto s = status();
    ddctr2_c(s.data(), tda, table()[obj::record_length]);
    EXPECT_EQ(s[0], c.expected);
    end();
  }
}

TEST_F(StorageHandoffTest, RowCheckNeedsTheDictionaryWork) {
  auto s = status();
  ddctr2_c(s.data(), 1, 8);
  EXPECT_EQ(s[0], st::code::no_work_area);
}

TEST_F(StorageHandoffTest, ASecondOpenOfTheSameTableOpensNothing) {
  ASSERT_NO_FATAL_FAILURE(begin());
  std::int32_t tda = 0;
  ASSERT_EQ(open_table(&tda), 0);
  const std::int64_t before = pool_in_use();
  std::int32_t again = -5;
  EXPECT_EQ(open_table(&again), 1);
  EXPECT_EQ(again, -5) << "no block handed out";
  EXPECT_EQ(pool_in_use(), before);
}

TEST_F(StorageHandoffTest, ANewTableOpensInTheFormAsked) {
  struct Case {
    std::int32_t form;
    std::int32_t kind;  // TDA +22 of an unnamed table: the form's digits, then 3
  };
  for (const Case c : {Case{obj::plain_form, 13}, Case{obj::compressed_form, 113}}) {
    SCOPED_TRACE(c.form);
    ASSERT_NO_FATAL_FAILURE(begin());
    std::array<std::int32_t, obj::words> o{};
    o[obj::table] = o[obj::index] = obj::new_table;
    o[obj::databank] = sysdb;
    o[obj::key_length] = 4;
    o[obj::record_length] = 8;
    o[obj::form] = c.form;
    auto s = status();
    std::int32_t tda = 0;
    std::int32_t dcb = 0;
    ddotx2(s.data(), &tda, &dcb, control_.data(), o.data());
    ASSERT_EQ(s[0], 0);
    EXPECT_EQ(pw(tda, exec::tda::table_kind), c.kind);
    EXPECT_EQ(pw(tda, exec::tda::record_length), 8);
    roll_back();
  }
}

TEST_F(StorageHandoffTest, AnIndexOpensForReadingAndItsBlockIsFreed) {
  ASSERT_NO_FATAL_FAILURE(begin());
  const std::int32_t holder = hold_table_open();
  ASSERT_NE(holder, 0);
  const std::int64_t before = pool_in_use();

  auto s = status();
  std::int32_t x = 0;
  std::array<std::int32_t, exec::ocr::words> control{};
  const std::int32_t dcb = sysdb_dcb();
  ddoix2(s.data(), &x, control.data(), &dcb, index().data());
  ASSERT_EQ(s[0], 0);
  ASSERT_NE(x, 0);
  EXPECT_EQ(pw(x, exec::tda::handle_second), index_sysid);
  EXPECT_NE(pool_in_use(), before);
  ddcix2(s.data(), &x, control.data());
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(pool_in_use(), before);
  std::int32_t release[3] = {0, usr_, holder};
  dsrst3(release);
  EXPECT_EQ(release[0], 0);
}

// Asked to open at once, the index opens as a table of its own, with no base table open;
// its close gives back everything the open took.
TEST_F(StorageHandoffTest, AnIndexOpensAtOnceAsATableOfItsOwn) {
  ASSERT_NO_FATAL_FAILURE(begin());
  const std::int32_t dcb = sysdb_dcb();
  const std::int64_t before = pool_in_use();
  auto s = status();
  std::int32_t x = 0;
  std::array<std::int32_t, exec::ocr::words> control{};
  control[exec::ocr::state] = exec::ocr::at_once;
  ddoix2(s.data(), &x, control.data(), &dcb, index().data());
  ASSERT_EQ(s[0], 0);
  ASSERT_NE(x, 0);
  EXPECT_EQ(pw(x, exec::tda::handle_second), index_sysid);
  EXPECT_EQ(pw(x, exec::tda::table_kind), 2);
  ddcix2(s.data(), &x, control.data());
  EXPECT_EQ(s[0], 0);
  EXPECT_EQ(x, 0);
  EXPECT_EQ(pool_in_use(), before);
}

TEST_F(StorageHandoffTest, AFailedIndexOpenIsReportedAndFreesItsBlock) {
  ASSERT_NO_FATAL_FAILURE(begin());
  struct Case {
    const char* what;
    bool table_open;
    std::int32_t index;
  };
  for (const Case c : {Case{"table not open", false, index_sysid}, Case{"no such index", true, 999}}) {
    SCOPED_TRACE(c.what);
    std::int32_t tda = 0;
    if (c.table_open && dcb_ == 0) {
      ASSERT_EQ(open_table(&tda), 0);
    }
    const std::int64_t before = pool_in_use();
    auto s = status();
    std::int32_t x = -5;
    std::array<std::int32_t, exec::ocr::words> control{};
    ddoix2(s.data(), &x, control.data(), &dcb_, index(c.index).data());
    EXPECT_LT(s[0], 0);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(pool_in_use(), before);
    EXPECT_EQ(pw(usr_, usr_block::rvec_rcode), s[0]);
    EXPECT_EQ(pw(usr_, usr_block::rvec_tname), c.index);
    EXPECT_EQ(pw(usr_, usr_block::rvec_bitvec), st::index_open_failed_bit);
  }
}

TEST_F(StorageHandoffTest, ACreateFreesItsBlockAndClosesItsDatabankOnEveryPath) {
  ASSERT_NO_FATAL_FAILURE(begin());
  std::array<std::int32_t, 8> no_key{};
  struct Case {
    const char* what;
    std::int32_t databank;
  };
  for (const Case c : {Case{"databank not open", 77}, Case{"LOB directory", sysdb}}) {
    SCOPED_TRACE(c.what);
    std::array<std::int32_t, obj::words> o{};
    o[obj::table] = o[obj::index] = 3001;
    o[obj::databank] = c.databank;
    o[obj::key_length] = 20;
    o[obj::record_length] = 44;
    // A first create takes the databank into the transaction; the second must leave the
    // pool as it found it.
    auto s = status();
    ddcrx2_c(s.data(), o.data(), st::object_type::lob_directory, st::object_type::plain_method, no_key.data());
    const std::int64_t before = pool_in_use();
    ddcrx2_c(s.data(), o.data(), st::object_type::lob_directory, st::object_type::plain_method, no_key.data());
    if (c.databank != sysdb) {
      EXPECT_LT(s[0], 0);
    }
    EXPECT_EQ(pool_in_use(), before);
  }
  roll_back();
}

TEST_F(StorageHandoffTest, ALobDirectoryIsCreatedAtCommit) {
  constexpr std::int32_t directory = 3002;
  ASSERT_NO_FATAL_FAILURE(begin());
  std::array<std::int32_t, obj::words> o{};
  o[obj::table] = o[obj::index] = directory;
  o[obj::databank] = sysdb;
  o[obj::key_length] = 20;
  o[obj::record_length] = 44;
  std::array<std::int32_t, 8> no_key{};
  auto s = status();
  ddcrx2_c(s.data(), o.data(), st::object_type::lob_directory, st::object_type::plain_method, no_key.data());
  ASSERT_EQ(s[0], 0);
  end();
  const std::array<std::int32_t, 3> expected{6, 20, 44};
  EXPECT_EQ(directory_entry(sysdb, directory), expected);
}

TEST_F(StorageHandoffTest, TablesAndDatabanksAreRecordedOnceForDropping) {
  ASSERT_NO_FATAL_FAILURE(begin());
  const std::array<std::int32_t, exec::ddl_databank::name_words> name{};
  for (const std::int32_t expected : {0, 1}) {
    auto s = status();
    ddpht2_c(s.data(), index().data(), 2);
    EXPECT_EQ(s[0], expected);
    s = status();
    ddphd2_c(s.data(), 77, name.data());
    EXPECT_EQ(s[0], expected);
  }
  // A failed statement empties the list without dropping; the table is recorded anew then.
  auto s = status(-1);
  ddphe2(s.data());
  EXPECT_EQ(s[0], -1);
  s = status();
  ddpht2_c(s.data(), index().data(), 2);
  EXPECT_EQ(s[0], 0);
  s = status(-1);
  ddphe2(s.data());
}

}  // namespace
}  // namespace tavik::testing
