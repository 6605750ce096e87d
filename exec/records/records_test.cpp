// The hand-written constants of the engine-services blocks against what their readers
// expect: the fill bytes of dscsp2 read as bytes, and the decimal constant one of dscsu2
// as the decimal routines write it.
#include <gtest/gtest.h>

#include <cstring>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::exec {
namespace {

TEST(ServerParameterBlock, FillBytesReadAsBytes) {
  struct Case {
    std::int32_t byte;
    std::uint8_t value;
  };
  for (const Case& c : {Case{sp::null_fill_byte, 0xFF}, Case{7, 0xFF}, Case{sp::high_fill_byte, 0xFF},
                        Case{sp::zero_fill_byte, 0x00}, Case{15, 0x00}, Case{sp::present_byte, 0x00},
                        Case{sp::blank_byte, 0x20}, Case{23, 0x20}, Case{sp::decimal_point_byte, '.'}}) {
    EXPECT_EQ(dscsp2_byte(c.byte), c.value) << "byte " << c.byte;
  }
  EXPECT_EQ(dscsp2[sp::bytes_per_word], 4);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(dscsp2.data() + sp::databank_name), "SYSDB   ",
                        sp::databank_name_bytes),
            0);
}

TEST(ServerWorkBlock, ConstantOneIsTheDecimalOne) {
  std::uint8_t expected[4] = {};
  const std::int32_t desc[3] = {0, 1, 0};
  std::int32_t status = -99;
  mdrcxi_c(&status, expected, desc, 1);
  ASSERT_EQ(status, 0);
  EXPECT_EQ(std::memcmp(&dscsu2[su::one], expected, 2), 0);
  EXPECT_EQ(dscsu2[su::one_descriptor + 1], 1);
}

TEST(PoolHashList, BucketIsTheRemainderMadePositive) {
  struct Case {
    std::int32_t key;
    std::int32_t bucket;
  };
  for (const Case& c : {Case{0, 0}, Case{401, 1}, Case{-401, 1}, Case{399, 399}, Case{-2147483647 - 1, 48},
                        Case{2147483647, 47}}) {
    EXPECT_EQ(hash_list::bucket_of(c.key, hash_list::tcb_buckets), c.bucket) << c.key;
  }
  EXPECT_EQ(hash_list::lock_of(hash_list::tcb_stride, 399), 4 + 4 * 399);
  EXPECT_EQ(hash_list::head_of(hash_list::tcb_stride, 399) + 1, hash_list::tcb_words);
}

TEST(SessionRecord, RowLayerViewStartsAtTrvCond) {
  // The interpreter and the row layer are handed the address of TRV_COND.
  EXPECT_EQ(usr_block::trv_cond + usr::tp, usr_block::tp);
  EXPECT_EQ(usr_block::trv_cond + usr::cha, usr_block::cha);
  EXPECT_EQ(usr_block::trv_cond + usr::words, usr_block::words);
  // The session and level embedded in the thread record and the system record.
  EXPECT_EQ(thr::usr_start + usr_block::words, thr::lvl_start);
  EXPECT_EQ(sys::usr_start + usr_block::words + lvl::words, sys::usecount);
}

TEST(ErrorVector, CopiedByNameBetweenSystemAndSession) {
  // Words numbered from 1000 on, so each copied word shows where it came from.
  std::vector<std::int32_t> system(sys::words);
  std::vector<std::int32_t> session(usr_block::words);
  for (std::size_t k = 0; k < system.size(); ++k) system[k] = 1000 + static_cast<std::int32_t>(k);
  for (std::size_t k = 0; k < session.size(); ++k) session[k] = 5000 + static_cast<std::int32_t>(k);

  copy_session_error_to_system(session.data(), system.data());
  struct Pair {
    std::int32_t system_word;
    std::int32_t session_word;
  };
  const Pair same[] = {{sys::rvec, usr_block::rvec_rcode},         {sys::rvec_bitvec, usr_block::rvec_bitvec},
                       {sys::rvec_tname, usr_block::rvec_tname},   {sys::rvec_attribute, usr_block::rvec_attribute},
                       {sys::rvec_action, usr_block::rvec_action}};
  for (const Pair& p : same) EXPECT_EQ(system[p.system_word], 5000 + p.session_word) << p.system_word;
  // The system's own session right behind the vector is left alone.
  EXPECT_EQ(system[sys::usr_start], 1000 + sys::usr_start);
  EXPECT_EQ(system[sys::usr_start + 1], 1000 + sys::usr_start + 1);
  EXPECT_EQ(system[sys::gbs_action], 1000 + sys::gbs_action);

  for (std::size_t k = 0; k < system.size(); ++k) system[k] = 1000 + static_cast<std::int32_t>(k);
  copy_system_error_to_session(system.data(), session.data());
  for (const Pair& p : same) EXPECT_EQ(session[p.session_word], 1000 + p.system_word) << p.session_word;
  EXPECT_EQ(session[usr_block::rvec_arg], 0);
  EXPECT_EQ(session[usr_block::rvec_rows], 0);
  EXPECT_EQ(session[usr_block::rvec_return_status], 5000 + usr_block::rvec_return_status);
  EXPECT_EQ(session[usr_block::id], 5000 + usr_block::id);
}

}  // namespace
}  // namespace tavik::exec
