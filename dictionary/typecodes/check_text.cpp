// The check-text rewriter: one pass of the scanner over the text per result area tried,
// and the memory pool with its trap around the whole.
#include "dictionary/typecodes/check_text.h"

#include <csetjmp>
#include <cstring>

#include "chk_tables.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::dictionary::checktext {
namespace {

// Smallest growth of the rewriter's memory pool, in 32-bit words: one block holds the
// scanner and its token records for any ordinary check text.
constexpr std::int32_t pool_min_extension = 1024;

// The result area being filled. A plain record: it lives on frames the trap unwinds.
struct ChkOutput {
  std::uint8_t* data;
  std::int32_t capacity;
  std::int32_t length;
};

// Appends n bytes; false when they do not fit.
bool chk_append(ChkOutput& out, const std::uint8_t* bytes, std::int32_t n) {
  if (n > out.capacity - out.length) return false;
  if (n > 0) std::memcpy(out.data + out.length, bytes, static_cast<std::size_t>(n));
  out.length += n;
  return true;
}

// Appends the column name as a delimited identifier: between double quotes, each double
// quote inside it doubled, so that any name reads back as itself.
bool chk_append_name(ChkOutput& out, const std::uint8_t* name, std::int32_t name_length) {
  constexpr std::uint8_t quote = '"';
  if (!chk_append(out, &quote, 1)) return false;
  std::int32_t start = 0;
  for (std::int32_t i = 0; i < name_length; ++i) {
    if (name[i] != quote) continue;
    // The quote goes out with the piece before it, and once more on its own.
    if (!chk_append(out, name + start, i + 1 - start) || !chk_append(out, &quote, 1)) return false;
    start = i + 1;
  }
  return chk_append(out, name + start, name_length - start) && chk_append(out, &quote, 1);
}

// One pass over the text: false as soon as the result does not fit the area. Bytes
// between the VALUE tokens are copied from the text itself, so skipped blanks and
// comments and the text of every other token come out unchanged.
bool chk_rewrite(Scanner* scanner, const std::uint8_t* text, std::int32_t text_length, const std::uint8_t* name,
                 std::int32_t name_length, ChkOutput& out) {
  ScnBuffer(scanner, reinterpret_cast<const char*>(text));
  ScnSize(scanner, text_length);
  std::int32_t copied = 0;
  for (std::int32_t code = ScnScan(scanner); code != token_end; code = ScnScan(scanner)) {
    if (code != chk_tok_VALUE) continue;
    const std::int32_t offset = ScnOffset(scanner);
    if (!chk_append(out, text + copied, offset - copied) || !chk_append_name(out, name, name_length)) return false;
    copied = offset + ScnLength(scanner);
  }
  return chk_append(out, text + copied, text_length - copied);
}

// Replaces the area *area by a new one of `bytes` (not cleared). Without one, leaves
// through the pool's recovery point, holding no area.
std::uint8_t* chk_new_area(MemPool* pool, std::int32_t* area, std::int32_t bytes) {
  pool_free(*area);
  *area = 0;
  if (dbdyn2 != nullptr) dgspa2_c(dbdyn2, area, bytes);
  if (*area == 0) std::longjmp(pool->recovery, mem_trap_exhausted);
  return reinterpret_cast<std::uint8_t*>(pool_record(*area));
}

// The memory pool's blocks: SQL-pool records, not cleared.
void chk_pool_block(std::int32_t* base, std::int32_t* index, std::int32_t bytes) { dgspa2_c(base, index, bytes); }

}  // namespace
}  // namespace tavik::dictionary::checktext

tavik::Scanner* ddscn2(tavik::Scanner** scanner, tavik::MemPool* pool) {
  *scanner = ScnCreate(pool, &tavik::chklex);
  return *scanner;
}

void ddeditcheck1(std::int32_t* result_area, std::int32_t* result_length, const std::uint8_t* text,
                  const std::int32_t* text_length, const std::uint8_t* name, const std::int32_t* name_length,
                  tavik::MemPool* pool) {
  using namespace tavik::dictionary::checktext;
  *result_area = 0;
  *result_length = 0;
  if (*text_length < 0 || *name_length < 1) return;
  tavik::Scanner* scanner = nullptr;
  ddscn2(&scanner, pool);
  ChkOutput out{nullptr, first_area_bytes / 2, 0};
  do {
    // A result longer than the last area is refused like one that finds no room.
    if (out.capacity >= last_area_bytes) {
      tavik::pool_free(*result_area);
      *result_area = 0;
      std::longjmp(pool->recovery, tavik::mem_trap_exhausted);
    }
    out.capacity *= 2;
    out.length = 0;
    out.data = chk_new_area(pool, result_area, out.capacity);
  } while (!chk_rewrite(scanner, text, *text_length, name, *name_length, out));
  ScnDestroy(scanner);
  *result_length = out.length;
}

void ddeditcheck2(std::int32_t* result_area, std::int32_t* result_length, const std::uint8_t* text,
                  const std::int32_t* text_length, const std::uint8_t* name, const std::int32_t* name_length) {
  using namespace tavik::dictionary::checktext;
  *result_area = 0;
  *result_length = 0;
  if (dbdyn2 == nullptr) return;
  // Empty, without statistics: value-initialised.
  tavik::MemPool pool{};
  pool.routine.space = chk_pool_block;
  pool.space_base = dbdyn2;
  pool.min_extension = pool_min_extension;
  // setjmp stands alone as the controlling expression: its value may not be stored.
  switch (setjmp(pool.recovery)) {
    case 0:
      break;
    default:
      // Exhausted or damaged, the pool's blocks are chained apart from its heap, so they
      // all go back; so does the result area that the rewriter held.
      MemDestroy(&pool);
      tavik::pool_free(*result_area);
      *result_area = 0;
      *result_length = 0;
      return;
  }
  ddeditcheck1(result_area, result_length, text, text_length, name, name_length, &pool);
  MemDestroy(&pool);
}
