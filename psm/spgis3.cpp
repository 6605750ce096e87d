/*
 * Turns a condition symbol, or an SQLSTATE constant, into the pair {kind, value}. A condition
 * without a reference gets a process-wide key from condition_key; otherwise the constant's text is
 * converted to an integer. On failure the status is set and the pair is left unwritten.
 */
#include "psm/spgis3.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>

#include "exec/records/handler_tables_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spsym3.h"
#include "runtime/text/bytes.h"
#include "runtime/text/sqlstate_soundex.h"

namespace tavik::psm {

namespace {

constexpr std::int32_t gis_sqlstate_chars = 5;

// Wider than the 32-bit key, so that once the range is spent further draws stay above it instead
// of wrapping round to keys already given.
std::atomic<std::int64_t> gis_last_key{0};

}  // namespace

std::int32_t condition_key(MemPool* pool, std::int32_t s) {
  if (const std::int32_t key = rd(pool, s, symbol::condition_key); key > 0) return key;
  // Relaxed order is enough: the atomic add makes the numbers distinct, and no other data is
  // published through the counter. The first key is 1, which leaves 0 free to mean none.
  const std::int64_t key = gis_last_key.fetch_add(1, std::memory_order_relaxed) + 1;
  if (key > std::numeric_limits<std::int32_t>::max()) return 0;
  wr(pool, s, symbol::condition_key, static_cast<std::int32_t>(key));
  return static_cast<std::int32_t>(key);
}

void spgis3_c(std::int32_t* status, MemPool* pool, std::int32_t s, std::int32_t* first, std::int32_t* second) {
  *status = 0;
  std::int32_t state = s;
  const std::int32_t type = rd(pool, s, symbol::type);
  if (type == symbol_type::condition) {
    std::int32_t reference = rd(pool, s, symbol::attributes);
    while (reference != 0 && rd(pool, reference, attribute::kind) != attribute::reference) {
      reference = rd(pool, reference, attribute::next);
    }
    if (reference == 0) {
      const std::int32_t key = condition_key(pool, s);
      if (key == 0) {
        internal_error("SPGIS3: Condition keys exhausted");
        *status = status_internal;
        return;
      }
      *first = exec::ehd::pair_condition_key;
      *second = key;
      return;
    }
    state = rd(pool, reference, attribute::symbol);
  } else if (type != symbol_type::constant) {
    internal_error("SPGIS3: Invalid SQLSTATE type");
    *status = status_internal;
    return;
  }
  // One reference is followed, no more: a condition that refers to another condition ends here as
  // an error.
  if (const std::int32_t kind = rd(pool, state, symbol::type); kind != symbol_type::constant) {
    internal_error("SPGIS3: Invalid SYMTYP type = ", kind);
    *status = status_internal;
    return;
  }
  // The text is the literal as written: its first character is the quote.
  const auto* text = reinterpret_cast<const std::uint8_t*>(address(pool, state, symbol::name));
  const std::int32_t length = rd(pool, state, symbol::name_length);
  constexpr std::uint8_t blank = ' ';
  std::int32_t at = 0;
  // The search starts at 1 to pass the quote, so 0 can stand for nothing found. For '42000' with
  // its quotes, length is 7 and at is 1, and 1 + 5 fits.
  if (length > 1) mdrskc_c(text, 1, length - 1, &blank, &at);
  // The -1 makes a skipped conversion, as for a text that is too short, fail the same check as one
  // that was tried and failed.
  std::array<std::int32_t, 2> converted{-1, 0};
  std::int32_t value = 0;
  if (at > 0 && at + gis_sqlstate_chars <= length) {
    lrsqlstateint2_c(converted.data(), &value, reinterpret_cast<const char*>(text), at);
  }
  if (converted[0] != 0) {
    internal_error("SPGIS3: SQLSTATE conversion failed");
    *status = status_internal;
    return;
  }
  *first = exec::ehd::pair_sqlstate;
  *second = value;
}

}  // namespace tavik::psm
