// Seed databanks of the damaged-file test: three small databank files built through the
// kernel's own routines, whose copies the test damages. Each seed is one user databank
// (crash::bank) closed properly:
//   FIXED   a fixed-record B-tree of three levels and an index over it (two levels);
//   PACKED  a compressed B-tree of two levels (LZ coder), a small RLE-compressed one, and
//           LOBs of one to a dozen pages with their LOB directory table;
//   SEQ     a sequential table of records of many lengths over a score of data pages, and
//           a one-page fixed table.
// The record images follow from the table and the record number alone, so a probe knows
// every key it may look for and how many records a table holds.
#pragma once

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkbtrs/record_change.h"
#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkcxts/crash_test_support.h"
#include "kernel/dkdbfs/databank_layout.h"
#include "kernel/dklobs/lob_storage.h"
#include "kernel/dkseqs/sequential_layout.h"
#include "kernel/dkseqs/sequential_table.h"
#include "kernel/dktras/table_calls_test_support.h"

namespace tavik::kernel::fuzz {

using Bytes = std::vector<std::uint8_t>;
using crash::bank;

// How a probe uses a table.
enum class Use : std::uint8_t { tree, index, lobs, sequential };

struct TableSpec {
  std::int32_t id;
  Use use;
  std::int32_t key_length;
  std::int32_t record_length;
  std::int32_t compression;
  std::int32_t records;  // as built (directory records for the LOB table)
};

// The index over table 500: bytes 100-139 of the base record, then its first 8 bytes
// (which keep the index keys apart).
inline constexpr std::int32_t index_base = 500;
struct IndexPart {
  std::int32_t offset, length;
};
inline constexpr std::array<IndexPart, 2> index_parts{{{100, 40}, {0, 8}}};

// LOBs of the PACKED seed: LOB (k, 101 k) for k = 1..lob_count, in crash-test form.
inline constexpr std::int32_t lob_count = 8;
inline constexpr std::int32_t lob_value(std::int32_t k) { return 101 * k; }

struct SeedSpec {
  const char* file;
  std::vector<TableSpec> tables;
};

// The LOB directory records of the seed's LOBs are counted when it is built.
inline const std::array<SeedSpec, 3>& seeds() {
  static const std::array<SeedSpec, 3> s{{
      {"FIXED", {{500, Use::tree, 64, 256, 0, 240}, {501, Use::index, 48, 48, 0, 240}}},
      {"PACKED",
       {{502, Use::tree, 16, 200, 2, 400},
        {503, Use::tree, 16, 120, 1, 60},
        {crash::lob_table, Use::lobs, lob_directory::key_bytes, lob_directory::record_bytes, 0, 0}}},
      {"SEQ", {{700, Use::sequential, 0, 0, 0, 300}, {504, Use::tree, 8, 40, 0, 40}}},
  }};
  return s;
}

// The key of record n of a table: 3 n, so that keys 3 n + 1 are free for inserts.
inline constexpr std::int32_t key_of(std::int32_t n) { return 3 * n; }

// The image of the B-tree record with key value `key` (4 bytes big-endian, the rest of
// the key from it), `version` telling an updated one apart; bytes 100-103 hold a value
// whose order differs from the key's, for the index. Runs of equal bytes let it compress.
inline Bytes record_image(const TableSpec& t, std::int32_t key, std::int32_t version = 0) {
  Bytes r(static_cast<std::size_t>(t.record_length), 0);
  crash::put_big_endian(r.data(), key);
  for (std::size_t i = 4; i < r.size(); ++i) {
    r[i] = static_cast<std::uint8_t>(static_cast<std::size_t>(key) * 31 + static_cast<std::size_t>(version) * 7 + i / 16);
  }
  if (r.size() >= 104) crash::put_big_endian(r.data() + 100, key * 7919 % 100003);
  return r;
}

// The index record that base record `base` gives.
inline Bytes index_image(const Bytes& base) {
  Bytes x;
  for (const IndexPart& p : index_parts) {
    x.insert(x.end(), base.begin() + p.offset, base.begin() + p.offset + p.length);
  }
  return x;
}

// The record of `key` that a probe fetches from a table: the base record, or its index record.
inline Bytes probe_record(const TableSpec& t, std::int32_t key) {
  if (t.use != Use::index) return record_image(t, key);
  const auto& base = seeds()[0].tables[0];
  return index_image(record_image(base, key));
}

// Sequential record n: 1 to 60 words that follow from n.
inline std::vector<std::int32_t> sequential_record(std::int32_t n) {
  std::vector<std::int32_t> w(static_cast<std::size_t>(1 + n * 37 % 60));
  for (std::size_t i = 0; i < w.size(); ++i) w[i] = n * 1000 + static_cast<std::int32_t>(i);
  return w;
}

// The type digit and status of a table's create.
inline std::int32_t type_status(const TableSpec& t) {
  switch (t.use) {
    case Use::lobs:
      return lob_directory::table_type * 10 + 1;
    case Use::sequential:
      return seq::table_type * 10 + 1;
    default:
      return 11;
  }
}

// --- Calls of the kernel's record routines -------------------------------------------------------

// A change block (dkins1, dkupd1, dkdel1) of `record` for the open table (entry, table).
inline std::vector<std::int32_t> change_block_of(std::int32_t entry, std::int32_t table, std::span<const std::uint8_t> record,
                                                 std::int32_t mode = change_mode::plain) {
  std::vector<std::int32_t> b(static_cast<std::size_t>(change_block::record) + (record.size() + 3) / 4 + 1, 0);
  b[change_block::mode] = mode;
  b[change_block::entry] = entry;
  b[change_block::check] = table;
  b[change_block::record_length] = static_cast<std::int32_t>(record.size());
  std::memcpy(&b[change_block::record], record.data(), record.size());
  return b;
}
// One change through `call` (dkins1, dkupd1 or dkdel1): its result.
inline std::int32_t change_record(void (*call)(std::int32_t*), std::int32_t entry, std::int32_t table,
                                  std::span<const std::uint8_t> record) {
  auto b = change_block_of(entry, table, record);
  call(b.data());
  return b[change_block::mode];
}

// The most words a sequential record of the test has (a 2K data page takes 505).
inline constexpr std::int32_t max_sequential_words = 505;

// A sequential table's block for the open table at `entry`.
inline std::vector<std::int32_t> sequential_block(std::int32_t entry, std::int32_t mode) {
  std::vector<std::int32_t> b(static_cast<std::size_t>(seq::block::data + max_sequential_words), 0);
  b[seq::block::mode] = mode;
  b[seq::block::entry] = entry;
  b[seq::block::check] = kw(entry + table_entry::key);
  return b;
}

// Appends sequential record n to the open sequential table at `entry`: the append's result.
inline std::int32_t append_sequential(std::int32_t entry, std::int32_t n) {
  const auto words = sequential_record(n);
  auto b = sequential_block(entry, 0);
  b[seq::block::length] = static_cast<std::int32_t>(words.size());
  std::copy(words.begin(), words.end(), b.begin() + seq::block::data);
  dkaps1(b.data());
  return b[seq::block::mode];
}

// --- Building the seeds (in a child process: the kernel's state is the process's) -----------------

// The index over table 500 built by the kernel's index build: its result.
inline std::int32_t build_index(std::int32_t base_entry, const TableSpec& base, const TableSpec& index) {
  std::vector<std::int32_t> b(static_cast<std::size_t>(create_index_block::words) +
                              key_part::words * index_parts.size());
  b[create_index_block::create_mode] = change_mode::synchronous;
  b[create_index_block::kind] = 2;
  b[create_index_block::entry] = base_entry;
  b[create_index_block::check] = base.id;
  b[create_index_block::base_key_length] = base.key_length;
  b[create_index_block::base_record_length] = base.record_length;
  b[create_index_block::table_id] = index.id;
  b[create_index_block::key_length] = index.key_length;
  b[create_index_block::record_length] = index.record_length;
  b[create_index_block::part_count] = static_cast<std::int32_t>(index_parts.size());
  for (std::size_t i = 0; i < index_parts.size(); ++i) {
    const std::size_t at = create_index_block::part_count + 1 + key_part::words * i;
    b[at + key_part::offset] = index_parts[i].offset;
    b[at + key_part::length] = index_parts[i].length;
    b[at + key_part::order] = 1;
  }
  dkcrx1(b.data());
  return b[create_index_block::mode];
}

// Creates the seed's databank in the kernel's folder, fills its tables and closes it: 0,
// or the first failing status with `failed` naming the step.
inline std::int32_t build_seed(crash::Kernel& k, const SeedSpec& seed, std::string& failed) {
  auto step = [&](const std::string& what, std::int32_t status) {
    if (status < 0 && failed.empty()) failed = std::string(seed.file) + ": " + what;
    return status < 0;
  };
  if (step("create", k.create_databank(seed.file, bank, 16))) return -1;
  std::vector<std::int32_t> entries;
  for (const TableSpec& t : seed.tables) {
    if (t.use == Use::index) {
      if (step("index", build_index(entries[0], seed.tables[0], t))) return -1;
      entries.push_back(0);
      continue;
    }
    // Data pages of 2K: a tree of a few hundred records gets its levels, and every damage
    // to a page's end falls on its slots or trailing words.
    const auto made = testing::create_table(bank, type_status(t), t.id, t.key_length, t.record_length,
                                            databank_page_bytes, t.compression);
    if (step("table " + std::to_string(t.id), made.status)) return made.status;
    const std::int32_t e = made.entry;
    entries.push_back(e);
    switch (t.use) {
      case Use::tree:
        // Keys in a scattered order (7 is prime to every record count), so that pages
        // split at many places; a key found taken would be a fault of the build.
        for (std::int32_t i = 0; i < t.records; ++i) {
          const std::int32_t n = i * 7 % t.records;
          const std::int32_t inserted = change_record(dkins1, e, t.id, record_image(t, key_of(n)));
          if (step("insert", inserted == 0 ? 0 : -std::abs(inserted))) return -1;
        }
        break;
      case Use::sequential:
        for (std::int32_t n = 0; n < t.records; ++n) {
          if (step("append", append_sequential(e, n))) return -1;
        }
        break;
      case Use::lobs: {
        const std::int32_t sequence = kw(kw(e + table_entry::databank) + dbce::sequence);
        for (std::int32_t lob = 1; lob <= lob_count; ++lob) {
          std::vector<crash::Kernel::DirectoryRecord> runs;
          if (step("LOB", k.write_lob(lob, lob_value(lob), sequence, 0, runs))) return -1;
          for (const auto& r : runs) {
            if (step("LOB run", change_record(dkins1, e, t.id, r))) return -1;
          }
        }
        break;
      }
      case Use::index:
        break;
    }
  }
  if (step("close", crash::Kernel::close_databank(bank))) return -1;
  return 0;
}

}  // namespace tavik::kernel::fuzz
