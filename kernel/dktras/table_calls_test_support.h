// Test support of the kernel's table calls through their request blocks: databank close,
// table create, open and close, appends to sequential tables, and the end record of a write
// set. The transaction tests and the crash test's child process make these calls the same
// way; each keeps its own reading of the results.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkdbfs/databank_open.h"
#include "kernel/dkmbp0/kernel_area.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktras/write_set_layout.h"

namespace tavik::kernel::testing {

// What a table call leaves in its block: the status word and the table's entry.
struct TableCall {
  std::int32_t status = 0;
  std::int32_t entry = 0;
};

// Closes databank `id` at system end: the close's status.
inline std::int32_t close_databank(std::int32_t id) {
  std::array<std::int32_t, close_request::words> r{databank_close::at_system_end, 0, id, -1};
  dkcld1(r.data());
  return r[close_request::mode];
}

// Creates a table with its root page written at once; it is left open. Page sizes of 0
// are chosen from the lengths.
inline TableCall create_table(std::int32_t id, std::int32_t type_status, std::int32_t table,
                              std::int32_t key_length, std::int32_t record_length,
                              std::int32_t data_page_bytes = 0, std::int32_t compression = 0) {
  std::array<std::int32_t, create_block::words> c{};
  c[create_block::mode] = create_mode::synchronous;
  c[create_block::databank_id] = id;
  c[create_block::type_status] = type_status;
  c[create_block::table_id] = table;
  c[create_block::key_length] = key_length;
  c[create_block::record_length] = record_length;
  c[create_block::data_page_bytes] = data_page_bytes;
  c[create_block::compression] = compression;
  dkcrt1(c.data());
  return {c[create_block::mode], c[create_block::entry]};
}

// Opens table `table` of databank `id` with open mode `mode`.
inline TableCall open_table(std::int32_t mode, std::int32_t id, std::int32_t type, std::int32_t table,
                            std::int32_t key_length = 0, std::int32_t record_length = 0) {
  std::array<std::int32_t, open_block::words> o{};
  o[open_block::mode] = mode;
  o[open_block::databank_id] = id;
  o[open_block::type] = type;
  o[open_block::table_id] = table;
  o[open_block::key_length] = key_length;
  o[open_block::record_length] = record_length;
  dkopt1(o.data());
  return {o[open_block::mode], o[open_block::entry]};
}

// Closes the open table at `entry` (whose table identifier is `check`) with close mode
// `mode`: the close's status.
inline std::int32_t close_table(std::int32_t entry, std::int32_t check, std::int32_t mode = 0) {
  std::array<std::int32_t, close_block::words> c{};
  c[close_block::mode] = mode;
  c[close_block::entry] = entry;
  c[close_block::check] = check;
  dkclt1(c.data());
  return c[close_block::mode];
}

// Appends `words` to the open sequential table at `entry`: the append's status and the
// page and position it ends at.
struct Appended {
  std::int32_t status = 0;
  std::int32_t page = 0;
  std::int32_t position = 0;
};
inline Appended append_record(std::int32_t entry, std::span<const std::int32_t> words) {
  std::vector<std::int32_t> b(seq::block::data + words.size(), 0);
  b[seq::block::entry] = entry;
  b[seq::block::check] = kw(entry + table_entry::key);
  b[seq::block::length] = static_cast<std::int32_t>(words.size());
  std::copy(words.begin(), words.end(), b.begin() + seq::block::data);
  dkaps1(b.data());
  return {b[seq::block::mode], b[seq::block::page], b[seq::block::position]};
}

// The end record of transaction `transaction` (of transaction kind `kind`) that used user
// databank `id` alone, `databank` its databank entry: changed or only read; a logged one
// also flags the databank logged and lists LOGDB as changed.
inline std::vector<std::int32_t> end_record(std::int32_t transaction, std::int32_t kind, std::int32_t databank,
                                            std::int32_t id, bool changed, bool logged) {
  const std::int32_t items = logged ? 2 : 1;
  std::vector<std::int32_t> r(
      static_cast<std::size_t>(ws::end_record::databanks + items * ws::databank_item::words + 1), 0);
  r[ws::record::code] = ws::code::end;
  r[ws::record::transaction] = transaction;
  r[ws::end_record::kind] = kind;
  r[ws::end_record::xa_value] = 1;
  const std::int32_t item = ws::end_record::databanks;
  r[item + ws::databank_item::entry] = databank;
  r[item + ws::databank_item::id] = id;
  r[item + ws::databank_item::access] = changed ? ws::access_changed : ws::access_read_only;
  if (logged) {
    r[item + ws::databank_item::logged] = ws::databank_item::logged_value;
    const std::int32_t log_item = item + ws::databank_item::words;
    r[log_item + ws::databank_item::entry] = kw(area::logdb_entry);
    r[log_item + ws::databank_item::id] = databank_id::logdb;
    r[log_item + ws::databank_item::access] = ws::access_changed;
  }
  r[item + items * ws::databank_item::words] = -1;
  return r;
}

}  // namespace tavik::kernel::testing
