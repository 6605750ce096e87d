// The tables and indexes of a databank as the kernel's directory holds them, for the
// executors' tests: what a CREATE made in storage, and what a drop phase removed.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>

#include "exec/records/engine_services_layout.h"
#include "kernel/dkbtrs/table_handle.h"
#include "services/databanks/databanks.h"
#include "server/requests/databank_requests.h"

namespace tavik::testing {

// The kernel directory's entry (next_table_block) of the tree of table or index `id` in
// databank `lid`, looked up for session `usr`; none when the directory has no such tree.
inline std::optional<std::array<std::int32_t, kernel::next_table_block::words>> directory_entry(std::int32_t usr,
                                                                                               std::int32_t lid,
                                                                                               std::int32_t id) {
  namespace nt = kernel::next_table_block;
  namespace dp = kernel::directory_position;
  std::array<std::int32_t, exec::databank_request::open_words> open{services::databanks::open_mode::look_up, usr,
                                                                    lid, 0, 0};
  dsodb3(open.data());
  EXPECT_EQ(open[0], 0) << lid;
  std::array<std::int32_t, dp::words> at{open[exec::databank_request::did], 0, dp::start_offset};
  while (at[dp::databank] > 0) {
    std::array<std::int32_t, nt::words> found{};
    dknte1(found.data(), at.data());
    if (found[nt::result] != 0) break;
    if (found[nt::table_id] == id) return found;
  }
  return std::nullopt;
}

// A table's entry: its type and status digits (plus 100 when compressed), its compression
// method and its record length.
struct StoredTable {
  std::int32_t type_status, compression, record_length;
};

inline std::optional<StoredTable> stored_table(std::int32_t usr, std::int32_t lid, std::int32_t id) {
  namespace nt = kernel::next_table_block;
  const auto found = directory_entry(usr, lid, id);
  if (!found) return std::nullopt;
  return StoredTable{(*found)[nt::type_status], (*found)[nt::compression], (*found)[nt::record_length]};
}

}  // namespace tavik::testing
