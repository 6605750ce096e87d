#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>

#include "exec/records/engine_services_layout.h"
#include "exec/rowlayer/control_blocks.h"
#include "kernel/dkdbfs/databank_open.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/stmtpool/pool_test_support.h"

namespace tavik::testing {
namespace {

namespace df = services::dbfiles;
namespace fb = df::file_block;
using Block = std::array<std::int32_t, fb::words>;

// The engine fixture with the shared pool, holding one published routine that nobody uses:
// it stays pooled until a flush.
class CreateDatabankTest : public SharedPoolTest {
 protected:
  void SetUp() override {
    SharedPoolTest::SetUp();
    if (HasFatalFailure()) return;
    const std::int32_t usr = session();
    const Opened o = open_routine(usr, 31);
    ASSERT_EQ(o.status, 1);
    std::int32_t c = publish(usr, o.entry, program(4));
    ASSERT_EQ(close_use(usr, o.entry, word(c, exec::com::stg)), 1);
    dgspc2_c(dbdyn2, &c, 0);
  }

  bool flushed() const { return entries(exec::sys::shp_psm_list).empty(); }

  // A block of function `function` and kind `kind` for databank `lid` in file `file` of
  // the test's folder.
  Block file_block(std::int32_t function, std::int32_t lid, const std::string& file, std::int32_t kind) const {
    Block b{};
    b[fb::function] = function;
    b[fb::lid] = lid;
    b[fb::seqno] = kind == df::file_kind::shadow ? 5 : -1;  // a shadow's own number
    b[fb::kind] = kind;
    b[fb::size] = 8;
    const std::string name = path(file);
    std::memset(&b[fb::dname], ' ', 4 * (fb::words - fb::dname));
    std::memcpy(&b[kind == df::file_kind::shadow ? fb::shadow_name : fb::dname], file.data(), file.size());
    std::memcpy(&b[fb::file_name], name.data(), name.size());
    return b;
  }
  bool exists(const std::string& file) const { return std::filesystem::exists(path(file)); }
  // The file's path in the test's folder, as the kernel fixture names its files.
  std::string path(const std::string& file) const {
    const auto r = request(0, file, 0, 0);
    return reinterpret_cast<const char*>(&r[kernel::open_request::file_name]);
  }
};

// A shadow is made while its master is held exclusively, so the master is in use: only a
// user databank's use flushes the pool; an unused one does not.
TEST_F(CreateDatabankTest, TheFlushComesBeforeAFileOfAUserDatabankInUse) {
  struct Case {
    const char* name;
    std::int32_t lid;
    bool in_use;
    std::int32_t kind;
    bool flush;
  };
  constexpr std::int32_t sqldb = 4;
  create_bank(sqldb);
  const Case cases[] = {
      {"SQLDB in use", sqldb, true, df::file_kind::shadow, false},
      {"user databank not in use", 10, false, 1, false},
      {"user databank in use", kernel::testing::bank, true, df::file_kind::shadow, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(flushed());
    if (c.in_use) word(open_dcb(c.lid), exec::dcb::access_mode) = 1;
    const std::string file = "NEW" + std::to_string(c.lid);
    Block b = file_block(3, c.lid, file, c.kind);
    dscrd2(b.data());
    EXPECT_EQ(b[fb::function], 0);
    EXPECT_TRUE(exists(file));
    EXPECT_EQ(flushed(), c.flush);
  }
}

TEST_F(CreateDatabankTest, TheFileOperationsRefusalsAndAFailedFlushAreTheAnswer) {
  // Refused by the file operation after the flush: the databank is locked by its user.
  open_dcb(kernel::testing::bank);
  Block locked = file_block(3, kernel::testing::bank, "AGAIN", 1);
  dscrd2(locked.data());
  EXPECT_EQ(locked[fb::function], df::code::databank_locked);
  EXPECT_TRUE(flushed());
  EXPECT_FALSE(exists("AGAIN"));

  Block bad = file_block(13, 10, "BAD", 1);
  dscrd2(bad.data());
  EXPECT_EQ(bad[fb::function], df::code::bad_function);

  // A flush that fails leaves the file alone.
  const std::int32_t list = sys(exec::sys::shp_psm_list);
  sys(exec::sys::shp_psm_list) = 0;
  word(exec::rowlayer::find_dcb(kernel::testing::bank), exec::dcb::access_mode) = 1;
  Block shadow = file_block(3, kernel::testing::bank, "SHADOW", df::file_kind::shadow);
  dscrd2(shadow.data());
  sys(exec::sys::shp_psm_list) = list;
  EXPECT_EQ(shadow[fb::function], df::code::invalid_system);
  EXPECT_FALSE(exists("SHADOW"));
}

}  // namespace
}  // namespace tavik::testing
