// Test support of the tests that follow a databank's LOB directory: its committed entries
// read through the row layer, in the caller's transaction, on a scan of the thread's own.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/brackets.h"
#include "exec/rowlayer/constraint_checks.h"
#include "exec/rowlayer/lob_directory.h"
#include "exec/rowlayer/row_changes.h"
#include "exec/rowlayer/row_reading.h"
#include "exec/rowlayer/row_support.h"

namespace tavik::testing {

// Calls `visit` with the bytes of each entry of the directory whose table control block is
// `tcb`, in key order; `session` is the row layer's record of the reading session.
template <class Visit>
void scan_lob_directory(std::int32_t tcb, std::int32_t* session, const Visit& visit) {
  namespace rl = exec::rowlayer;
  namespace tda = exec::tda;
  constexpr std::int32_t transactional_flag = 2;
  constexpr std::int32_t scan_key = 7;  // the thread's touched-table entry of the scan
  rl::AccessArea area(tcb, transactional_flag);
  std::int32_t scan = 0;
  dustc1_c(area.data(), scan_key, rl::current_thread_record(), &scan);
  EXPECT_NE(scan, 0);
  std::memset(area.row(), 0, exec::lob_entry::key_bytes);
  area[tda::get_function] = 1;
  area[tda::status] = 1;
  for (dugnr1_c(area.data(), session, scan); area[tda::status] == 0; dugnr1_c(area.data(), session, scan)) {
    visit(static_cast<const std::uint8_t*>(area.row()));
  }
  EXPECT_EQ(area[tda::status], rl::code::end_of_data);
}

}  // namespace tavik::testing
