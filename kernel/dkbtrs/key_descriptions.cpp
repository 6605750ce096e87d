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

#include "kernel/dkbtrs/index_build.h"
#include "kernel/dkbtrs/record_change.h"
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
// Word numbers count from the start of the record, so the 12-byte key takes up words 0 to 2 and
// the data begins at word 3.
inline constexpr std::int32_t count_word = 4;
inline constexpr std::int32_t kind_word = 3;
inline constexpr std::int32_t length_word = 4;
// Words 3 to 5 depend on the row: word 4 is the segment count in record 0 but a segment's length
// in the records after it.
inline constexpr std::int32_t collation_word = 5;
// Collation table.
inline constexpr std::int32_t collation_table_id = 152;
inline constexpr std::int32_t collation_key_bytes = 14;
// Two of these numbers, the collation id and then the sequence, fill the 14-byte key.
inline constexpr std::int32_t collation_number_bytes = 7;
inline constexpr std::int32_t collation_number_precision = 10;
inline constexpr std::int32_t collation_record_bytes = 2446;
inline constexpr std::size_t definition_length = 28;
inline constexpr std::size_t definition_text = 43;
// At 3 bytes a character one record carries 800 characters; longer definitions go on in the next
// sequence number.
inline constexpr std::int32_t definition_bytes_per_record = 2400;
inline constexpr std::int32_t bytes_per_character = 3;
}  // namespace tavik::kernel::key_records

namespace {

namespace kr = tavik::kernel::key_records;

// The pool's status for a collation it does not hold. find_collation takes it as the cue to load
// the definition and try once more.
constexpr std::int32_t collation_not_loaded = -10361;

// The value is made unsigned first so that the shifts are plain bit moves for negative values too.
// 152 becomes the bytes 0, 0, 0, 152.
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
  // The record length is rounded up to whole words and one spare word is added: 24 bytes give 7
  // words after the block's header, 2446 bytes give 613.
  Fetch(std::int32_t entry, std::int32_t check, std::int32_t key_length, std::int32_t record_bytes)
      : block_(static_cast<std::size_t>(fetch_block::key + (record_bytes + 3) / 4 + 1)) {
    block_[fetch_block::entry] = entry;
    block_[fetch_block::check] = check;
    block_[fetch_block::key_length] = key_length;
    block_[fetch_block::record_bytes] = record_bytes;
  }
  // The search key goes in here and the record found comes back in the same place, so a fetch
  // overwrites the key and the next one overwrites the record. Take out what is needed before
  // running again.
  std::uint8_t* area() { return reinterpret_cast<std::uint8_t*>(block_.data() + fetch_block::key); }
  // The mode word carries the request in and the result out, which is why it is set anew for each
  // fetch. 0 means a record was found.
  std::int32_t run(std::int32_t mode) {
    block_[fetch_block::mode] = mode;
    dkfet1(block_.data());
    return block_[fetch_block::mode];
  }

 private:
  std::vector<std::int32_t> block_;
};

// A record is a 1-based word number in the pool, and 0 stands for none, so callers may pass a
// number that was never allocated. Asking dgspc2_c for size 0 gives the space back.
void free_record(std::int32_t record) {
  if (record > 0 && dbdyn2 != nullptr) dgspc2_c(dbdyn2, &record, 0);
}

}  // namespace

// Builds the description in a pool record and hands its number to the caller through out. On every
// failure out stays 0, so a missing description and an unreadable one look the same to the caller.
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
  // The exact search for sequence 0 finds the count and also sets the position from which the
  // loop's next fetches walk through the segments.
  std::memcpy(fetch.area(), key_of(0).data(), kr::key_bytes);
  if (fetch.run(fetch_mode::equal) != 0) return;
  const std::int32_t n = word(kr::count_word);
  // The count comes from disk, so it is bounded before it sizes the pool record and steers the
  // loop.
  if (n < 0 || n > max_record_bytes) return;
  std::int32_t record = 0;
  if (dgspc2_c(dbdyn2, &record, key_desc::record_words(n) * 4) == 0) return;
  std::int32_t* d = dbdyn2 + (record - 1);
  d[key_desc::segment_count] = n;
  d[key_desc::collation_value] = collation;
  for (std::int32_t i = 1; i <= n; ++i) {
    // The next row in the table may belong to another sequence, collation or table, so the whole
    // key is compared. With a count of 3 but only rows 1 and 2 stored, the third fetch fails this
    // test and the half-built record is freed.
    if (fetch.run(fetch_mode::next) != 0 || std::memcmp(fetch.area(), key_of(i).data(), kr::key_bytes) != 0) {
      free_record(record);
      return;
    }
    std::int32_t* s = d + key_desc::segment_word(i - 1);
    s[key_desc::kind] = word(kr::kind_word);
    s[key_desc::length] = word(kr::length_word);
    s[key_desc::collation_id] = word(kr::collation_word);
    // Must be 0 before dklci0_c runs, since that routine passes over segments whose handle is
    // already set.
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

// Looks in the pool first, and only when the collation is not there loads it from the collation
// table and looks again. If the load fails, the first status is returned unchanged.
std::int32_t tavik::kernel::table_detail::find_collation(std::int32_t id, std::int32_t& index) {
  std::array<std::int32_t, 2> status{};
  index = 0;
  csplookupindex1_c(status.data(), &index, id);
  if (status[0] == collation_not_loaded && dkgci0_c(id) == 0) csplookupindex1_c(status.data(), &index, id);
  // Turns a success without a usable index into an error, so a result of 0 guarantees the caller
  // an index above 0.
  if (status[0] == 0 && index <= 0) return collation_not_loaded;
  return status[0];
}

// Fills in the collation handles of a description already in the pool, given by its record number.
// It stops at the first collation that cannot be had, leaving the handles before it set; both
// callers in this file then free the record.
TAVIK_API std::int32_t dklci0_c(std::int32_t key_description) {
  std::int32_t* d = dbdyn2 + (key_description - 1);
  for (std::int32_t i = 0; i < d[key_desc::segment_count]; ++i) {
    std::int32_t* s = d + key_desc::segment_word(i);
    const std::int32_t id = s[key_desc::collation_id];
    // Ids below the first collation id need no handle. A handle that is already set is kept, so a
    // second call on the same record does no further lookups.
    if (id < key_desc::first_collation_id || s[key_desc::collation_handle] != 0) continue;
    std::int32_t index = 0;
    if (find_collation(id, index) != 0) return err::collation_load;
    s[key_desc::collation_handle] = index;
  }
  return 0;
}

// Gathers a definition from its records into one temporary pool buffer and passes it to the
// collation pool. Returns 0 once the collation is loaded, otherwise an error; find_collation only
// tests for 0.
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
  // Read now, while the first record is in the area, because later fetches overwrite it. The bound
  // below is applied before the number is multiplied and used as an allocation size.
  const std::int32_t characters = big_endian_word(fetch.area() + kr::definition_length);
  if (characters < 0 || characters > max_record_bytes * 64) return fetch_not_found;
  const std::int32_t total = characters * kr::bytes_per_character;
  std::int32_t buffer = 0;
  if (total > 0 && dgspc2_c(dbdyn2, &buffer, total) == 0) return err::sql_pool_exhausted;
  auto* definition = reinterpret_cast<std::uint8_t*>(dbdyn2 + (buffer - 1));
  std::int32_t copied = 0;
  for (std::int32_t sequence = 1; copied < total; ++sequence) {
    // Sequence 1 is already in the area from the exact search, so fetching starts with sequence 2.
    // A definition of 1000 characters is 3000 bytes: 2400 come from the first record and 600 from
    // the second.
    if (sequence > 1 && (fetch.run(fetch_mode::next) != 0 ||
                         std::memcmp(fetch.area(), key_of(sequence).data(), kr::collation_key_bytes) != 0)) {
      break;
    }
    const std::int32_t n = std::min(kr::definition_bytes_per_record, total - copied);
    std::memcpy(definition + copied, fetch.area() + kr::definition_text, static_cast<std::size_t>(n));
    copied += n;
  }
  // An empty definition allocates no buffer and skips the copy loop, so a null pointer and a
  // length of 0 are passed.
  const std::int32_t loaded = cspload2_c(collation_id, total > 0 ? definition : nullptr, copied / kr::bytes_per_character);
  free_record(buffer);
  // Both 0 and 1 from the loader count as success.
  return loaded == 0 || loaded == 1 ? 0 : fetch_not_found;
}

// --- Storing, attaching and raising a table's key description --------------------------------

std::int32_t tavik::kernel::table_detail::stored_description_width(const std::int32_t* list) {
  const std::int32_t count = list[key_desc::segment_count];
  // Bounded first, because the count decides how far the loop and the end-mark test read into the
  // list.
  if (count < 1 || count > max_record_bytes) return -1;
  std::int64_t width = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const std::int32_t* s = list + key_desc::segment_word(i);
    const std::int32_t kind = s[key_desc::kind];
    const std::int32_t length = s[key_desc::length];
    const bool bytes = kind == key_desc::kind_bytes || kind == -key_desc::kind_bytes;
    if (length < 1 || length > max_record_bytes || key_desc::segment_width(kind, length) == 0) return -1;
    // Byte segments, of either sign, must have collation id 0 and all other kinds must have a
    // nonzero one. A byte segment with id 5 is refused, and so is a non-byte segment with id 0.
    if (bytes != (s[key_desc::collation_id] == 0)) return -1;
    // Summed in 64 bits, so the total can be compared with the record limit once, after the loop.
    width += key_desc::segment_width(kind, length);
  }
  // The end mark must stand right behind the last counted segment, which shows that the count and
  // the list agree.
  if (list[key_desc::segment_word(count)] != key_desc::end_mark || width > max_record_bytes) return -1;
  return static_cast<std::int32_t>(width);
}

namespace {

namespace sk = store_keys_block;

void log_keys_error(std::int32_t function, std::int32_t code, std::int32_t value, std::int32_t databank) {
  dkerr0_c(function, code, report_error, &value, databank);
}

// One row of the key-description table: the key (table id, collation value, sequence)
// and three data words, all big-endian.
std::array<std::uint8_t, kr::record_bytes> key_row(std::int32_t table_id, std::int32_t collation,
                                                    std::int32_t sequence, std::int32_t w3, std::int32_t w4,
                                                    std::int32_t w5) {
  std::array<std::uint8_t, kr::record_bytes> row{};
  std::int32_t at = 0;
  for (const std::int32_t w : {table_id, collation, sequence, w3, w4, w5}) {
    put_big_endian(row.data() + at, w);
    at += 4;
  }
  return row;
}

// A change block on the key-description table.
class KeyRowChange {
 public:
  KeyRowChange(std::int32_t table, std::int32_t mode) : block_{} {
    block_[change_block::entry] = table;
    block_[change_block::check] = table_entry::anonymous_key;
    block_[change_block::record_length] = kr::record_bytes;
    mode_ = mode;
  }
  // Inserts the row, or updates the row of its key: 0 or an error.
  std::int32_t store(const std::array<std::uint8_t, kr::record_bytes>& row) {
    // Only a duplicate key leads on to the update; any other result, 0 included, is returned at
    // once. Storing a description again therefore overwrites its rows instead of failing.
    if (const std::int32_t r = run(row, [](std::int32_t* b) { dkins0_c(b, 0); }); r != change_key_exists) return r;
    return run(row, dkupd1);
  }
  std::int32_t remove(const std::uint8_t* row) {
    std::array<std::uint8_t, kr::record_bytes> copy{};
    std::memcpy(copy.data(), row, copy.size());
    return run(copy, dkdel1);
  }

 private:
  template <typename Routine>
  std::int32_t run(const std::array<std::uint8_t, kr::record_bytes>& row, Routine routine) {
    // The change routine returns its result in the mode word, so mode, length and row are all put
    // in again for each call. The update after a refused insert relies on this.
    block_[change_block::mode] = mode_;
    block_[change_block::stored_length] = kr::record_bytes;
    std::memcpy(&block_[change_block::record], row.data(), row.size());
    routine(block_.data());
    return block_[change_block::mode];
  }
  std::array<std::int32_t, change_block::record + kr::record_bytes / 4 + 1> block_;
  std::int32_t mode_ = 0;
};

// Writes a table's description rows when the count is positive, and otherwise removes the rows of
// one collation value or of all of them. The first failing row ends the work, and rows already
// changed are not put back here.
std::int32_t store_keys(std::int32_t* block) {
  const std::int32_t mode = block[sk::mode];
  const std::int32_t entry = block[sk::entry];
  if (!valid_table_handle(entry, block[sk::check])) {
    log_keys_error(fn::dkmtc1, err::invalid_table_id, block[sk::check], 0);
    return err::invalid_table_id;
  }
  const std::int32_t databank = te(entry, table_entry::databank);
  const std::int32_t table = dbce_key_table(databank);
  const std::int32_t count = block[sk::count];
  // A databank without a key-description table (the system's own) holds no rows to remove.
  if (table <= 0) return count > 0 ? err::root_entry_missing : 0;
  const std::int32_t table_id = te(entry, table_entry::key);
  const std::int32_t collation = block[sk::collation];
  // Positive modes and the synchronous one pass through; any other value becomes a plain change.
  const std::int32_t write = mode > 0 || mode == change_mode::synchronous ? mode : change_mode::plain;
  KeyRowChange change(table, write);
  if (count > 0) {
    // From its count word on, the block has the layout of a key description, so it can be checked
    // as one. The caller's key width must equal the computed sum, or nothing is written.
    if (stored_description_width(block + sk::count) != block[sk::key_width]) {
      log_keys_error(fn::dkmtc1, err::bad_parameter, count, 0);
      return err::bad_parameter;
    }
    for (std::int32_t i = 1; i <= count; ++i) {
      const std::int32_t* s = block + sk::first_segment + (i - 1) * key_desc::segment_words;
      const auto row = key_row(table_id, collation, i, s[key_desc::kind], s[key_desc::length], s[key_desc::collation_id]);
      if (const std::int32_t r = change.store(row); r != 0) return r;
    }
    // The count row goes in last. dkltc0_c starts from it, so a new description is not found until
    // all its segments are stored.
    if (const std::int32_t r = change.store(key_row(table_id, collation, 0, 0, count, 0)); r != 0) return r;
  } else {
    Fetch fetch(table, table_entry::anonymous_key, kr::key_bytes, kr::record_bytes);
    // Removing everything starts at collation value 0, the lowest non-negative one; otherwise the
    // search starts at row 0 of the value asked for.
    const auto start = key_row(table_id, collation == sk::remove_all ? 0 : collation, 0, 0, 0, 0);
    std::memcpy(fetch.area(), start.data(), kr::key_bytes);
    // Each row found is deleted before the next search, so searching at or after the same key
    // reaches the following row and not the same one again.
    for (std::int32_t mode_next = fetch_mode::at_or_after;;) {
      const std::int32_t r = fetch.run(mode_next);
      if (r == fetch_not_found) break;
      if (r != 0) return r;
      const std::int32_t id = big_endian_word(fetch.area());
      const std::int32_t value = big_endian_word(fetch.area() + 4);
      // Rows are ordered by table id, then collation value, so the first row outside the wanted
      // range ends the removal.
      if (id != table_id || (collation != sk::remove_all && value != collation)) break;
      if (const std::int32_t d = change.remove(fetch.area()); d != 0) return d;
      // The row's key is still in the area: the next search starts after it.
      mode_next = fetch_mode::at_or_after;
    }
  }
  if (mode > 0) {
    std::array<std::int32_t, request::words> flush{};
    flush[request::databank] = databank;
    flush[request::group] = mode;
    dkpag0_c(flush.data(), flush_mode::groups_upto);
  }
  // The databank's error word is the result, so an error recorded there is reported even when
  // every row change returned 0.
  return dbce_word(databank, dbce::error);
}

// Replaces the description of an open table with a copy of the caller's list. A count of 0 or less
// just drops the present one.
std::int32_t attach_keys(std::int32_t* block) {
  const std::int32_t entry = block[attach_keys_block::entry];
  if (!valid_table_handle(entry, block[attach_keys_block::check])) return err::invalid_table_id;
  const std::int32_t* list = block + attach_keys_block::description;
  const std::int32_t count = list[key_desc::segment_count];
  if (count <= 0) {
    free_key_description(entry);
    return 0;
  }
  // The count is tested first, so the width routine never walks a list with an oversized count.
  if (count > max_record_bytes || key_description_width(list) < 0) return err::bad_parameter;
  if (dbdyn2 == nullptr) return err::sql_pool_exhausted;
  const std::int32_t words = key_desc::record_words(count);
  std::int32_t record = 0;
  if (dgspc2_c(dbdyn2, &record, words * 4) == 0) return err::sql_pool_exhausted;
  std::int32_t* d = dbdyn2 + (record - 1);
  std::copy(list, list + words, d);
  // Collation handles are this process's: the loader fills them.
  for (std::int32_t i = 0; i < count; ++i) d[key_desc::segment_word(i) + key_desc::collation_handle] = 0;
  if (const std::int32_t r = dklci0_c(record); r != 0) {
    free_record(record);
    return r;
  }
  // The old description is freed only after the new one is complete with its collations. Any
  // earlier failure leaves the table with the description it had.
  free_key_description(entry);
  te(entry, table_entry::key_description) = record;
  return 0;
}

std::int32_t raise_collation(std::int32_t* block) {
  namespace cb = collation_block;
  const std::int32_t mode = block[cb::mode];
  const std::int32_t entry = block[cb::entry];
  if (!valid_table_handle(entry, block[cb::check])) return err::invalid_table_id;
  const std::int32_t databank = te(entry, table_entry::databank);
  const std::int32_t value = block[cb::collation];
  if (value < 1) {
    if (mode > 0) log_keys_error(fn::dkscv1, err::bad_parameter, value, 0);
    return err::bad_parameter;
  }
  Page root;
  if (const std::int32_t r = hold_directory(entry, get_mode::change, root); r != 0) return r;
  const std::int32_t word = te(entry, table_entry::directory_word);
  // The stored value only goes up. With 5 stored, a request for 3 or 5 succeeds without touching
  // the page.
  if (record_field(root, word, tdr::collation) >= value) return 0;
  set_record_field(root, word, tdr::collation, value);
  // Synchronous mode writes the page through before returning, so the caller learns of a failed
  // write. The other modes only release the page as changed.
  if (mode == change_mode::synchronous) {
    if (root.write(write_mode::through) < 0) {
      log_keys_error(fn::dkscv1, err::root_io_undefined, root.id(), databank);
      return err::root_io_undefined;
    }
    return 0;
  }
  // Marking needs the page's buffer, so it comes before the release.
  if (mode > 0) dkmrk0_c(mode, mark_code::join_commit, root.buffer());
  root.release(put_mode::changed);
  return 0;
}

}  // namespace

// The result replaces the mode in the block, so a caller that uses the block again must set the
// mode first. dkscv1 works the same way, while dkatc1 has a result word of its own.
TAVIK_API void dkmtc1(std::int32_t* block) { block[store_keys_block::mode] = store_keys(block); }

TAVIK_API void dkatc1(std::int32_t* block) { block[attach_keys_block::result] = attach_keys(block); }

TAVIK_API void dkscv1(std::int32_t* block) { block[collation_block::mode] = raise_collation(block); }
