#include "server/requests/statement_close.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/databanks/databanks.h"
#include "services/stmtpool/pool_test_support.h"

namespace tavik::server::requests {
namespace {

namespace ub = exec::usr_block;
namespace cln = exec::cln_record;

class CloseRequestTest : public testing::SharedPoolTest {
 protected:
  void SetUp() override {
    SharedPoolTest::SetUp();
    if (HasFatalFailure()) return;
    usr_ = session();
  }

  // A clean-up node of the session: {next, kind, arguments...}.
  std::int32_t cleanup_node(std::int32_t kind, std::int32_t a, std::int32_t b) {
    const std::int32_t node = alloc(cln::argument_words);
    word(node, cln::kind) = kind;
    word(node, cln::argument) = a;
    word(node, cln::argument + 1) = b;
    word(node, cln::next) = word(usr_, ub::cln);
    word(usr_, ub::cln) = node;
    return node;
  }

  std::int32_t usr_ = 0;
};

// A handle that does not name a reader of the pool is refused before any word of it is
// read, and nothing of the session changes.
TEST_F(CloseRequestTest, ALogReaderHandleIsCheckedBeforeUse) {
  const std::int32_t buffer = alloc(64);
  word(buffer, log_reader::buffer_databank) = log_reader::log_databank;
  const std::int32_t other_buffer = alloc(64);
  word(other_buffer, log_reader::buffer_databank) = 2;
  const std::int32_t not_itself = alloc(log_reader::words);
  word(not_itself, log_reader::kernel_buffer) = buffer;
  word(not_itself, log_reader::self) = not_itself + 1;
  const std::int32_t wrong_databank = alloc(log_reader::words);
  word(wrong_databank, log_reader::kernel_buffer) = other_buffer;
  word(wrong_databank, log_reader::self) = wrong_databank;
  const std::int32_t small = alloc(4);
  for (const std::int32_t handle : {0, -5, 0x7fffff00, small, not_itself, wrong_databank}) {
    const std::int32_t node = cleanup_node(cln::kind_request_close, handle, 0);
    std::array<std::int32_t, 3> r{0, usr_, handle};
    dscll3(r.data());
    EXPECT_EQ(r[0], -19039) << handle;
    EXPECT_EQ(r[2], handle);
    EXPECT_EQ(word(usr_, ub::cln), node) << "the clean-up node stays";
    word(usr_, ub::cln) = word(node, cln::next);
  }
  // Without a valid system record the refusal names the system, and the session's error
  // words are not touched.
  word(usr_, ub::rvec_rcode) = 0;
  const std::int32_t system = sql_pool_system_record(dbdyn2);
  set_sql_pool_system_record(dbdyn2, 0);
  std::array<std::int32_t, 3> r{0, usr_, small};
  dscll3(r.data());
  set_sql_pool_system_record(dbdyn2, system);
  EXPECT_EQ(r[0], -19040);
  EXPECT_EQ(r[2], small);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), 0);
}

// While a transaction uses the databank, the close is only counted (a delete noted with its
// copy); the session's clean-up node for the databank goes at once.
TEST_F(CloseRequestTest, AClosedDatabankInUseByTheTransactionIsOnlyCounted) {
  namespace trs = exec::trs;
  constexpr std::int32_t id = 40;
  const std::int32_t dcb = alloc(exec::dcb::words);
  word(dcb, exec::dcb::lid) = id;
  const std::int32_t use = alloc(trs::words);
  word(use, trs::dcb) = dcb;
  word(use, trs::status) = 3;
  word(usr_, ub::trs) = use;
  const std::int32_t kept = cleanup_node(cln::kind_databank_use, 0, id + 1);
  cleanup_node(cln::kind_databank_use, 0, id);
  for (const std::int32_t mode : {0, 3}) {
    std::array<std::int32_t, exec::databank_request::close_words> r{mode, usr_, id, 2};
    dscdb3(r.data());
    EXPECT_EQ(r[0], 0);
  }
  EXPECT_EQ(word(use, trs::cdb_count), 2);
  EXPECT_EQ(word(use, trs::delete_pending), 1);
  EXPECT_EQ(word(use, trs::delete_seqno), 2);
  EXPECT_EQ(word(usr_, ub::trs), use);
  EXPECT_EQ(word(usr_, ub::cln), kept) << "only the other databank's node is left";
  EXPECT_EQ(word(kept, cln::next), 0);
}

// Closing every databank belongs to the engine's stop: code 2 is refused with the databank
// in the session's error words.
TEST_F(CloseRequestTest, CloseCodeTwoIsRefused) {
  std::array<std::int32_t, exec::databank_request::close_words> r{2, usr_, 40, -1};
  dscdb3(r.data());
  EXPECT_EQ(r[0], services::databanks::code::bad_close_mode);
  EXPECT_EQ(word(usr_, ub::rvec_rcode), services::databanks::code::bad_close_mode);
  EXPECT_EQ(word(usr_, ub::rvec_lid), 40);
  EXPECT_EQ(word(usr_, ub::rvec_seqno), -1);
}

}  // namespace
}  // namespace tavik::server::requests
