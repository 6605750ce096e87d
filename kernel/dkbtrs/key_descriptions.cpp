// Key descriptions and their collations: a table's key description is built from the
// records of its databank's key-description table when the table is opened, and the
// collations its segments name are loaded from the collation table (system table 152)
// into the collation pool.
//
// Key-description records (a stored format): a 12-byte key of three big-endian words
// (table id, collation value, sequence number) and 12 bytes of big-endian words after
// it; record 0 holds the segment count in its word 4, records 1..n each segment's kind,
// length and collation id in words 3, 4 and 5.
//
// Collation records (a stored format): a 14-byte key of the collation id and a sequence
// number from 1, each an internal decimal number of precision 10; the definition's
// length in characters as a big-endian word at byte 28; up to 2400 bytes of the
// definition (3 bytes a character) from byte 43.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "kernel/dkbtrs/table_handle.h"
#include "kernel/dkbtrs/table_internal.h"
#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkfnd0s/key_search.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "runtime/platform/status.h"
#include "runtime/pool/sql_pool.h"
#include "types/collation/collation_pool.h"
#include "types/decimal/decimal_binary.h"

using namespace tavik::kernel;
using namespace tavik::kernel::table_detail;

namespace tavik::kernel::key_records {
// Key-description table.
inline constexpr std::int32_t key_bytes = 12;
inline constexpr std::int32_t record_bytes = 24;
inline constexpr std::int32_t count_word = 4;
inline constexpr std::int32_t kind_word = 3;
inline constexpr std::int32_t length_word = 4;
inline constexpr std::int32_t collation_word = 5;
// Collation table.
inline constexpr std::int32_t collation_table_id = 152;
inline constexpr std::int32_t collation_key_bytes = 14;
inline constexpr std::int32_t collation_number_bytes = 7;
inline constexpr std::int32_t collation_number_precision = 10;
inline constexpr std::int32_t collation_record_bytes = 2446;
inline constexpr std::size_t definition_length = 28;
inline constexpr std::size_t definition_text = 43;
inline constexpr std::int32_t definition_bytes_per_record = 2400;
inline constexpr std::int32_t bytes_per_character = 3;
}  // namespace tavik::kernel::key_records

namespace {

namespace kr = tavik::kernel::key_records;

constexpr std::int32_t collation_not_loaded = -10361;

void put_big_endian(std::uint8_t* p, std::int32_t value) {
  const auto v = static_cast<std::uint32_t>(value);
  p[0] = static_cast<std::uint8_t>(v >> 24);
  p[1] = static_cast<std::uint8_t>(v >> 16);
  p[2] = static_cast<std::uint8_t>(v >> 8);
  p[3] = static_cast<std::uint8_t>(v);
}

// A fetch block with room for a record of `record_bytes` bytes, on the handle (entry, check).
class Fetch {
 public:
  Fetch(std::int32_t entry, std::int32_t check, std::int32_t key_length, std::int32_t record_bytes)
      : block_(static_cast<std::size_t>(fetch_block::key + (record_bytes + 3) / 4 + 1)) {
    block_[fetch_block::entry] = entry;
    block_[fetch_block::check] = check;
    block_[fetch_block::key_length] = key_length;
    block_[fetch_block::record_bytes] = record_bytes;
  }
  std::uint8_t* area() { return reinterpret_cast<std::uint8_t*>(block_.data() + fetch_block::key); }
  std::int32_t run(std::int32_t mode) {
    block_[fetch_block::mode] = mode;
    dkfet1(block_.data());
    return block_[fetch_block::mode];
  }

 private:
  std::vector<std::int32_t> block_;
};

void free_record(std::int32_t record) {
  if (record > 0 && dbdyn2 != nullptr) dgspc2_c(dbdyn2, &record, 0);
}

}  // namespace

TAVIK_API void dkltc0_c(std::int32_t* out, std::int32_t databank, std::int32_t table_id, std::int32_t collation) {
  *out = 0;
  const std::int32_t table = is_databank(databank) ? dbce_key_table(databank) : 0;
  if (table <= 0 || dbdyn2 == nullptr) return;
  Fetch fetch(table, table_entry::anonymous_key, kr::key_bytes, kr::record_bytes);
  const auto key_of = [&](std::int32_t sequence) {
    std::array<std::uint8_t, kr::key_bytes> key{};
    put_big_endian(key.data(), table_id);
    put_big_endian(key.data() + 4, collation);
    put_big_endian(key.data() + 8, sequence);
    return key;
  };
  const auto word = [&](std::int32_t w) { return big_endian_word(fetch.area() + 4 * w); };
  std::memcpy(fetch.area(), key_of(0).data(), kr::key_bytes);
  if (fetch.run(fetch_mode::equal) != 0) return;
  const std::int32_t n = word(kr::count_word);
  if (n < 0 || n > max_record_bytes) return;
  std::int32_t record = 0;
  if (dgspc2_c(dbdyn2, &record, key_desc::record_words(n) * 4) == 0) return;
  std::int32_t* d = dbdyn2 + (record - 1);
  d[key_desc::segment_count] = n;
  d[key_desc::collation_value] = collation;
  for (std::int32_t i = 1; i <= n; ++i) {
    if (fetch.run(fetch_mode::next) != 0 || std::memcmp(fetch.area(), key_of(i).data(), kr::key_bytes) != 0) {
      free_record(record);
      return;
    }
    std::int32_t* s = d + key_desc::segment_word(i - 1);
    s[key_desc::kind] = word(kr::kind_word);
    s[key_desc::length] = word(kr::length_word);
    s[key_desc::collation_id] = word(kr::collation_word);
    s[key_desc::collation_handle] = 0;
  }
  d[key_desc::segment_word(n)] = key_desc::end_mark;
  // The segments steer every comparison of the table's keys: kinds and lengths read
  // from disk are checked before any is used.
  if (key_description_width(d) < 0 || dklci0_c(record) != 0) {
    free_record(record);
    return;
  }
  *out = record;
}

TAVIK_API std::int32_t dklci0_c(std::int32_t key_description) {
  std::int32_t* d = dbdyn2 + (key_description - 1);
  for (std::int32_t i = 0; i < d[key_desc::segment_count]; ++i) {
    std::int32_t* s = d + key_desc::segment_word(i);
    const std::int32_t id = s[key_desc::collation_id];
    if (id < key_desc::first_collation_id || s[key_desc::collation_handle] != 0) continue;
    std::array<std::int32_t, 2> status{};
    std::int32_t index = 0;
    csplookupindex1_c(status.data(), &index, id);
    if (status[0] == collation_not_loaded && dkgci0_c(id) == 0) csplookupindex1_c(status.data(), &index, id);
    if (status[0] != 0 || index <= 0) return err::collation_load;
    s[key_desc::collation_handle] = index;
  }
  return 0;
}

TAVIK_API std::int32_t dkgci0_c(std::int32_t collation_id) {
  const std::int32_t table = kw(area::collation_table_entry);
  if (!valid_table_handle(table, kr::collation_table_id) || dbdyn2 == nullptr) return fetch_not_found;
  Fetch fetch(table, kr::collation_table_id, kr::collation_key_bytes, kr::collation_record_bytes);
  const std::array<std::int32_t, 3> descriptor{0, kr::collation_number_precision, 0};
  const auto key_of = [&](std::int32_t sequence) {
    std::array<std::uint8_t, kr::collation_key_bytes> key{};
    std::int32_t status = 0;
    mdrcxi_c(&status, key.data(), descriptor.data(), collation_id);
    mdrcxi_c(&status, key.data() + kr::collation_number_bytes, descriptor.data(), sequence);
    return key;
  };
  std::memcpy(fetch.area(), key_of(1).data(), kr::collation_key_bytes);
  // Records not yet in the table itself would be in its transaction cache, which this
  // kernel level does not read: a collation is loaded from committed records only.
  if (fetch.run(fetch_mode::equal) != 0) return fetch_not_found;
  const std::int32_t characters = big_endian_word(fetch.area() + kr::definition_length);
  if (characters < 0 || characters > max_record_bytes * 64) return fetch_not_found;
  const std::int32_t total = characters * kr::bytes_per_character;
  std::int32_t buffer = 0;
  if (total > 0 && dgspc2_c(dbdyn2, &buffer, total) == 0) return err::sql_pool_exhausted;
  auto* definition = reinterpret_cast<std::uint8_t*>(dbdyn2 + (buffer - 1));
  std::int32_t copied = 0;
  for (std::int32_t sequence = 1; copied < total; ++sequence) {
    if (sequence > 1 && (fetch.run(fetch_mode::next) != 0 ||
                         std::memcmp(fetch.area(), key_of(sequence).data(), kr::collation_key_bytes) != 0)) {
      break;
    }
    const std::int32_t n = std::min(kr::definition_bytes_per_record, total - copied);
    std::memcpy(definition + copied, fetch.area() + kr::definition_text, static_cast<std::size_t>(n));
    copied += n;
  }
  const std::int32_t loaded = cspload2_c(collation_id, total > 0 ? definition : nullptr, copied / kr::bytes_per_character);
  free_record(buffer);
  return loaded == 0 || loaded == 1 ? 0 : fetch_not_found;
}
