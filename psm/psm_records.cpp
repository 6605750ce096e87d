#include "psm/psm_records.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "runtime/parse/grammar_adaptors.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/event_log.h"
#include "runtime/text/text_append.h"

namespace tavik::psm {

namespace {
constexpr std::int32_t records_line_bytes = 240;

void records_write_line(std::string_view text, const std::int32_t* number, std::int32_t severity = event_error) {
  std::array<std::uint8_t, records_line_bytes> line{};
  std::int32_t fill = 0;
  dgapc1_c(line.data(), &fill, records_line_bytes, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
           static_cast<std::int32_t>(text.size()));
  const std::array<std::int32_t, 2> pieces{fill, -1};
  dgevl1_c(0, severity, reinterpret_cast<const char*>(line.data()), number, pieces.data(), number != nullptr ? 2 : 1);
}
// The compile pool's block routine: SQL-pool blocks of allocation class 1.
void records_pool_blocks(std::int32_t* base, std::int32_t* index, std::int32_t bytes) { dgspa2_c(base, index, bytes); }
// The compile pool of this thread being closed, if any.
thread_local const MemPool* records_closing_pool = nullptr;
}  // namespace

void set_pool_closing(const MemPool* pool, bool closing) {
  if (closing) {
    records_closing_pool = pool;
  } else if (records_closing_pool == pool) {
    records_closing_pool = nullptr;
  }
}

void open_compile_pool(MemPool& pool, std::int32_t min_words) {
  pool.routine.space = records_pool_blocks;
  pool.space_base = dbdyn2;
  pool.first_block = nullptr;
  pool.stats = nullptr;
  pool.min_extension = min_words;
}

std::int32_t new_record(MemPool* pool, std::int32_t bytes) {
  if (bytes < 1) return 0;
  std::int32_t r = 0;
  grmem3_c(pool->space_base, pool, &r, bytes);
  return r;
}

std::int32_t new_uncleared_record(MemPool* pool, std::int32_t bytes) {
  return bytes < 1 ? 0 : uncleared_word_record(pool->space_base, pool, bytes);
}

std::int32_t free_record(MemPool* pool, std::int32_t r) {
  if (r <= 0) return 0;
  if (pool == records_closing_pool) return rd(pool, r, 0);
  grmem3_c(pool->space_base, pool, &r, 0);
  return r;
}

std::int32_t trimmed_length(const std::uint8_t* field, std::int32_t bytes) {
  // Names are short in fields of 128 bytes: the blank tail is passed over eight bytes at a
  // time.
  constexpr std::uint64_t blanks = 0x2020202020202020;
  std::int32_t n = std::max(bytes, 0);
  while (n >= 8) {
    std::uint64_t tail = 0;
    std::memcpy(&tail, field + n - 8, sizeof tail);
    if (tail != blanks) break;
    n -= 8;
  }
  while (n > 0 && field[n - 1] == ' ') --n;
  return n;
}

void internal_error(std::string_view text) { records_write_line(text, nullptr); }

void internal_error(std::string_view text, std::int32_t number) { records_write_line(text, &number); }

void trace_line(std::string_view text) { records_write_line(text, nullptr, event_trace); }

}  // namespace tavik::psm
