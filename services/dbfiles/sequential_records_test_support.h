// The records of a sequential table as the databank services read it, for tests that look at
// a log: LOGDB's own, or the copy of it that a backup holds.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "kernel/dkseqs/sequential_layout.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/dbfiles/dbfiles_support.h"

namespace tavik::testing {

using SequentialRecords = std::vector<std::vector<std::int32_t>>;

// Every record of table `tname` of the open databank `lid`, opened with the kernel type
// `type` for reading and read from its start through one kernel table block, each record as
// its words.
inline SequentialRecords sequential_records(std::int32_t lid, std::int32_t tname, std::int32_t type) {
  namespace df = services::dbfiles;
  constexpr std::int32_t read_mode = 4;
  SequentialRecords out;
  df::KernelTableBlock k;
  if (!k.ok()) {
    ADD_FAILURE() << "no kernel table block";
    return out;
  }
  const std::int32_t opened = df::open_table(k.data(), lid, tname, type, read_mode);
  EXPECT_EQ(opened, 0) << "table " << tname << " of databank " << lid;
  if (opened != 0) return out;
  std::int32_t s = df::read_next(k.data(), kernel::seq::read_at);
  for (; s == 0; s = df::read_next(k.data(), kernel::seq::read_advance)) {
    const std::int32_t* record = k.data() + df::table_block::record;
    out.emplace_back(record, record + k[df::table_block::length]);
  }
  EXPECT_EQ(s, kernel::seq::end_of_table) << "table " << tname << " of databank " << lid;
  EXPECT_EQ(df::close_table(k.data(), 0), 0) << "table " << tname << " of databank " << lid;
  return out;
}

}  // namespace tavik::testing
