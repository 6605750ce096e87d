// The rebuild of a copy of TRANSDB from the master (dkret1): a TRANSDB copy that missed
// changes is not caught up record by record (the commit set itself lives there); its
// table directory is emptied, its bitmap rebuilt, and every sequential table of the
// master, with the table of heuristic outcomes, is created in it and copied over. Until
// the end the copy's header carries the rebuild flag: a stop in between rebuilds it again.
#include <array>
#include <cstdint>
#include <optional>

#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkcxts/restart.h"
#include "kernel/dkcxts/restart_internal.h"
#include "kernel/dkcxts/restart_layout.h"
#include "kernel/dkdbfs/databank_internal.h"
#include "kernel/dkdbfs/table_calls.h"
#include "kernel/dkonls/databank_copies.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dkveds/verification.h"

namespace tavik::kernel {
namespace {

using namespace txn::detail::names;
using namespace restart::detail;

constexpr std::int32_t sequential_type = seq::table_type;
constexpr std::int32_t compressed_flag = 100;

// Rewrites the copy's header page: the directory emptied (`empty`) and the check flag.
std::int32_t write_header(std::int32_t copy, bool empty, std::int32_t flag) {
  databank_detail::HeldPage page(copy, header_page_id, get_mode::change);
  if (page.result() != 0) return page.result();
  auto bytes = page.bytes();
  if (empty) {
    std::fill(bytes.begin() + header::cleared_first, bytes.end(), std::uint8_t{0});
    set_page_field(bytes, header::next_directory, 0);
    databank_detail::write_key_table_record(bytes);
  }
  set_page_field(bytes, header::check_flag, flag);
  const std::int32_t w = page.write();
  return w < 0 ? w : 0;
}

// The entry of the table's chain (from `first`) on databank entry `databank`, 0 when none.
std::int32_t on_copy(std::int32_t first, std::int32_t databank) {
  for (std::int32_t e = first; e > 0; e = kw(e + table_entry::next_copy)) {
    if (kw(e + table_entry::databank) == databank) return e;
  }
  return 0;
}

// Creates the master's table `t` (a directory walk's result block) in `copy` and copies
// its contents: 0 or the error.
std::int32_t copy_table(const std::array<std::int32_t, next_table_block::words>& t, std::int32_t master,
                        std::int32_t copy, std::int32_t mode) {
  const std::int32_t table_id = t[next_table_block::table_id];
  std::int32_t open_before = 0;
  {
    MultiUserHold lock(area::table_hash_semaphore);
    open_before = find_open_table(master, table_id);
  }
  std::array<std::int32_t, create_block::words> create{};
  create[create_block::mode] = mode;
  create[create_block::databank_id] = databank_id::transdb;
  create[create_block::type_status] = t[next_table_block::type_status] % compressed_flag;
  create[create_block::table_id] = table_id;
  create[create_block::key_length] = t[next_table_block::key_length];
  create[create_block::record_length] = t[next_table_block::record_length];
  create[create_block::index_page_bytes] = t[next_table_block::index_page_bytes];
  create[create_block::data_page_bytes] = t[next_table_block::data_page_bytes];
  create[create_block::compression] = t[next_table_block::compression];
  dkcrt0_c(create.data(), copy);
  if (create[create_block::mode] != 0) return create[create_block::mode];
  const std::int32_t first = create[create_block::entry];
  const std::int32_t from = on_copy(first, master);
  const std::int32_t to = on_copy(first, copy);
  std::int32_t r = from > 0 && to > 0 ? 0 : err::invalid_table_id;
  if (r == 0 && table_id == restart::heuristic_table_id) {
    std::array<std::int32_t, handle_block::words> source{0, 0, databank_id::transdb, 0, from, table_id};
    std::array<std::int32_t, handle_block::words> target{0, 0, databank_id::transdb, 0, to, table_id};
    dkcpt1(source.data(), target.data());
    r = source[handle_block::mode];
  } else if (r == 0) {
    // The commit set is copied whole: no commit is secured meanwhile.
    std::optional<MultiUserHold> commits;
    if (table_id == ws::commit_set_table_id) commits.emplace(area::commit_semaphore);
    Cursor source(from);
    Cursor target(to);
    source[seq::block::mode] = mode > 0 ? txn::detail::commit_group(mode) : 0;
    dkcpx0(source.data(), target.data());
    r = source[seq::block::mode];
  }
  if (open_before == 0) close_table(first, 0);
  return r;
}

std::int32_t rebuild(std::int32_t copy, std::int32_t mode) {
  const std::int32_t master = txn::detail::databank_by_id(databank_id::transdb);
  if (master <= 0 || copy == master || !txn::detail::valid_databank_entry(copy) ||
      dbw(copy, dbce::id) != databank_id::transdb) {
    return err::invalid_databank_id;
  }
  if (const std::int32_t r = write_header(copy, true, check_flag::rebuild_bitmap); r != 0) return r;
  dbw(copy, dbce::error) = 0;
  // The copy's directory is empty now: no open table may keep a position in it.
  table_calls::forget_positions(copy);
  {
    // The bitmap of the emptied copy: only what its header reaches is in use.
    std::array<std::int32_t, 2> verify{0, copy};
    dkved0(verify.data());
    if (verify[0] != 0) return verify[0];
  }
  std::array<std::int32_t, next_table_block::words> t{};
  std::array<std::int32_t, directory_position::words> at{master, 0, directory_position::start_offset};
  for (dknte1(t.data(), at.data()); t[next_table_block::result] == 0; dknte1(t.data(), at.data())) {
    const std::int32_t type = t[next_table_block::type_status] % compressed_flag / 10;
    if (type != sequential_type && t[next_table_block::table_id] != restart::heuristic_table_id) continue;
    // A transaction's own queues (unnamed) live as long as it does; the commit set holds
    // copies of their records.
    if (t[next_table_block::table_id] == table_entry::anonymous_key) continue;
    if (const std::int32_t r = copy_table(t, master, copy, mode); r != 0) return r;
  }
  if (t[next_table_block::result] < 0) return t[next_table_block::result];
  if (const std::int32_t r = flush(copy, flush_mode::databank, 0); r != 0) return r;
  return write_header(copy, false, check_flag::open);
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;

TAVIK_API void dkret1(std::int32_t* b) {
  const std::int32_t r = rebuild(b[restart::block::entry], b[restart::block::mode]);
  if (r != 0)
    txn::detail::raise_error(fn::dkret1, r, report_repeated, databank_id::transdb, b[restart::block::entry]);
  b[restart::block::mode] = r;
}
