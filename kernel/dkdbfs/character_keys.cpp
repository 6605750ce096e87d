// Character-key services (see character_keys.h).
#include "kernel/dkdbfs/character_keys.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "kernel/dkfnd0s/btree_page_layout.h"
#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkmbp0/kernel_area_layout.h"
#include "runtime/platform/status.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/bytes.h"
#include "runtime/text/sqlstate_soundex.h"
#include "runtime/text/text_append.h"
#include "types/collation/collation_interface.h"

namespace tavik::kernel {
namespace {

// Builds sortable byte keys from character values and compares finished keys of an open table.
// dkcos1_c and dkcoc1_c both go through build_key; the second adds the NULL filling and the
// inversion for descending columns. Kinds without a built-in conversion are looked up by
// find_table in a chain of translate tables in the SQL pool, which dkcol1_c extends and shortens
// at its head, so a table must be registered before a value of its kind can be converted. dkcmx1_c
// does not use that chain: it walks the table's key description in the same pool.
constexpr std::uint8_t blank = ' ';
constexpr std::uint8_t null_indicator = 255;
// Collation comparison results.
constexpr std::int32_t collation_less = 2;
// The scale is centred on this value: subtracting 3 turns 2, 3 and 4 into -1, 0 and 1, and a
// result below 2 counts as a failure.
constexpr std::int32_t collation_equal = 3;

// Word k (0-based) of SQL pool record r.
std::int32_t& pool_word(std::int32_t r, std::int32_t k) { return dbdyn2[r - 1 + k]; }

// The chain head's word in the system record, or null when the pool has no system record.
std::int32_t* chain_head() {
  if (dbdyn2 == nullptr) return nullptr;
  const std::int32_t system = sql_pool_system_record(dbdyn2);
  if (system == 0) return nullptr;
  // The field number is 1-based while pool_word counts from 0, hence the minus one: with the
  // system record at 1, field 738 is dbdyn2[737].
  return &pool_word(system, translate_table::system_record_head - 1);
}

// Points straight into the pool without copying, so the address is good only while the pool stays
// where it is.
const std::uint8_t* table_bytes(std::int32_t descriptor) {
  return reinterpret_cast<const std::uint8_t*>(&pool_word(descriptor, translate_table::table));
}

// The session's translate table of `kind`: the cached descriptor when it still is one of
// that kind, else the first of the chain (kept in the cache); null when none.
const std::uint8_t* find_table(std::int32_t kind, std::int32_t* cache) {
  const std::int32_t* head = chain_head();
  if (head == nullptr) return nullptr;
  std::int32_t found = 0;
  // The cached descriptor is used only if this walk meets it, so one already taken off the chain
  // is not returned. With 40 then 20 on the chain, both of the kind, a cache of 20 gives 20 and a
  // cache of 0 gives 40.
  for (std::int32_t d = *head; d > 0; d = pool_word(d, translate_table::link)) {
    if (pool_word(d, translate_table::kind) != kind) continue;
    if (found == 0) found = d;
    if (d == *cache) {
      found = d;
      break;
    }
  }
  *cache = found;
  return found > 0 ? table_bytes(found) : nullptr;
}

// The key of a value of a non-negative kind: 0 or -19114.
std::int32_t build_key(std::int32_t kind, std::int32_t* cache, std::uint8_t* target,
                       std::int32_t target_offset, std::int32_t* target_length, std::int32_t source_length,
                       const std::uint8_t* source, std::int32_t source_offset, std::int32_t maximum_length) {
  // Lengths come from the caller's descriptors: a negative one is an empty value.
  maximum_length = std::max(maximum_length, 0);
  // std::clamp needs an upper bound not below the lower one, which the line above ensures. A
  // source length of 6 with maximum 4 gives 4, and -1 gives 0.
  const std::int32_t length = std::clamp(source_length, 0, maximum_length);
  switch (kind) {
    case key_kind::upper:
      // Blanks fill the target up to maximum_length, yet the length reported at the end is that of
      // the value: "abc" with maximum 5 writes five bytes and reports 3.
      mdrmvc_c(target, target_offset, maximum_length, source, source_offset, length, &blank);
      dgupp1_c(target, target_offset, maximum_length);
      break;
    case key_kind::lower:
      std::memcpy(target + target_offset, source + source_offset, static_cast<std::size_t>(length));
      dglow1_c(target, target_offset, length);
      break;
    case key_kind::soundex:
      // The code has a fixed size, so maximum_length limits the source bytes read but not the six
      // bytes the target must have room for.
      mcsnx2_c(target, target_offset, source, source_offset, length);
      *target_length = key_kind::soundex_bytes;
      return 0;
    default: {
      const std::uint8_t* table = find_table(kind, cache);
      // Neither target nor target_length has been written at this point.
      if (table == nullptr) return unknown_collation;
      std::memcpy(target + target_offset, source + source_offset, static_cast<std::size_t>(length));
      mdrtrc_c(target, target_offset, length, table);
      break;
    }
  }
  *target_length = length;
  return 0;
}

}  // namespace
}  // namespace tavik::kernel

using namespace tavik::kernel;
using tavik::set_status;

TAVIK_API void dkcos1_c(std::int32_t* status, std::int32_t kind, std::int32_t* collation_cache,
                        std::uint8_t* target, std::int32_t target_offset, std::int32_t* target_length,
                        std::int32_t source_length, const std::uint8_t* source, std::int32_t source_offset,
                        std::int32_t maximum_length) {
  set_status(status, build_key(kind, collation_cache, target, target_offset, target_length, source_length,
                               source, source_offset, maximum_length));
}

TAVIK_API void dkcoc1_c(std::int32_t* status, std::int32_t kind, std::int32_t* collation_cache,
                        std::uint8_t* target, std::int32_t target_offset, std::int32_t* target_length,
                        std::int32_t source_length, const std::uint8_t* source, std::int32_t source_offset,
                        std::int32_t maximum_length) {
  // The sign carries the sort direction and the absolute value the conversion: -4 is a descending
  // lower-case key.
  const std::int32_t absolute = std::abs(kind);
  // A NULL bypasses build_key, so it gets its key even when no translate table of the kind is
  // registered.
  if (mdrtnv_c(source, source_offset) == 1) {
    *target_length =
        absolute == key_kind::soundex ? key_kind::soundex_null_bytes : std::max(maximum_length, 0);
    // 255 is the highest byte, which places NULL last; for a descending column the inversion below
    // makes it 0 and places it first.
    std::fill_n(target + target_offset, *target_length, null_indicator);
  } else {
    const std::int32_t code = build_key(absolute, collation_cache, target, target_offset, target_length,
                                        source_length, source, source_offset, maximum_length);
    if (code != 0) {
      set_status(status, code);
      return;
    }
  }
  // Keys of descending columns are inverted, so that they sort in ascending byte order.
  if (kind < 0) {
    std::for_each(target + target_offset, target + target_offset + *target_length,
                  [](std::uint8_t& b) { b = static_cast<std::uint8_t>(b ^ 0xFF); });
  }
  // Success is 1 here for NULL and ordinary values alike, where dkcos1_c reports 0.
  set_status(status, key_status_null_or_done);
}

TAVIK_API void dkcol1_c(std::int32_t* status, std::int32_t mode, std::int32_t kind,
                        const std::uint8_t* table) {
  std::int32_t* head = chain_head();
  if (head == nullptr) return set_status(status, no_system_record);
  if (mode == register_translate_table) {
    std::int32_t d = 0;
    if (dgspc2_c(dbdyn2, &d, translate_table::record_bytes) == 0)
      return set_status(status, sql_pool_exhausted_status);
    head = chain_head();  // the pool may have grown
    // A failed allocation has left the chain as it was; the record is completed before the head
    // points to it.
    pool_word(d, translate_table::link) = *head;
    pool_word(d, translate_table::kind) = kind;
    std::memcpy(&pool_word(d, translate_table::table), table, translate_table::table_bytes);
    *head = d;
    return set_status(status, 0);
  }
  if (*head <= 0) return set_status(status, unknown_collation);
  if (mode == drop_translate_table) {
    // The head is the latest table registered, and it is taken off without looking at kind.
    std::int32_t d = *head;
    *head = pool_word(d, translate_table::link);
    // The record is already unlinked here, so the chain no longer leads to it when it is handed to
    // the pool.
    dgspc2_c(dbdyn2, &d, 0);
  }
  set_status(status, 0);
}

TAVIK_API std::int32_t dkcmx1_c(const std::uint8_t* key1, std::int32_t offset1, const std::uint8_t* key2,
                                std::int32_t offset2, std::int32_t check, std::int32_t entry,
                                std::int32_t first, std::int32_t length) {
  if (!valid_table_handle(entry, check)) return err::invalid_table_id;
  const std::int32_t description = kw(entry + table_entry::key_description);
  const std::uint8_t* a = key1 + offset1;
  const std::uint8_t* b = key2 + offset2;
  if (description <= 0 || dbdyn2 == nullptr) {
    const int r = std::memcmp(a + first, b + first, static_cast<std::size_t>(std::max(length, 0)));
    // memcmp may return any negative number and this method's errors are negative too, so the
    // result is reduced to -1, 0 or 1.
    return r < 0 ? -1 : r > 0 ? 1 : 0;
  }
  const std::int32_t* d = dbdyn2 + (description - 1);
  const std::int32_t end = first + length;
  std::int32_t at = 0;
  // Here w moves through the description in words and at through the key in bytes. Segments are
  // compared whole: one that starts before first is skipped, and one that starts before end is
  // compared to its full width.
  for (std::int32_t w = key_desc::first_segment; at < end; w += key_desc::segment_words) {
    const std::int32_t kind = std::abs(d[w + key_desc::kind]);
    const std::int32_t n = d[w + key_desc::length];
    if (d[w + key_desc::kind] == key_desc::end_mark) break;
    std::int32_t width = 0;
    switch (kind) {
      case key_desc::kind_bytes:
        width = n;
        break;
      case key_desc::kind_char:
        width = n + 1;
        break;
      case key_desc::kind_nchar:
        // Three bytes are reserved per unit of length, plus the indicator byte: a length of 2
        // takes 7 bytes.
        width = 3 * n + 1;
        break;
      default:
        return err::internal_inconsistency;
    }
    if (at >= first) {
      if (kind == key_desc::kind_bytes) {
        const int r = std::memcmp(a + at, b + at, static_cast<std::size_t>(width));
        if (r != 0) return r < 0 ? -1 : 1;
      } else if (a[at] != b[at]) {
        // Differing indicators settle the order without looking at the characters; as unsigned
        // bytes, 255 for NULL is above 0.
        return a[at] < b[at] ? -1 : 1;
      } else {
        const std::int32_t handle = d[w + key_desc::collation_handle];
        std::int32_t r = collation_equal;
        if (handle <= 0) {
          const int c = std::memcmp(a + at + 1, b + at + 1, static_cast<std::size_t>(width - 1));
          // Brings memcmp onto the collation scale of 2, 3 and 4, so both branches share the
          // checks below.
          r = collation_equal + (c < 0 ? -1 : c > 0 ? 1 : 0);
        } else {
          const auto* collation = reinterpret_cast<const tavik::CompiledCollation*>(dbdyn2 + (handle - 1));
          r = kind == key_desc::kind_char ? cspcompwxchar_c(a, at + 1, n, b, at + 1, n, collation)
                                          : cspcompwxnchar_c(a, at + 1, n, b, at + 1, n, collation);
        }
        if (r < collation_less) return err::internal_inconsistency;
        if (r != collation_equal) return r - collation_equal;
      }
    }
    at += width;
  }
  return 0;
}
