// Statement workspace: areas, bump allocation, the restart when the workspace is full,
// and the operations on lists of cells.
#include "compiler/front/workspace/workspace.h"

#include <array>
#include <cstdint>
#include <limits>

#include "compiler/front/workspace/diagnostics.h"

namespace {

using tavik::compiler::area_word;
using tavik::compiler::CompileContext;
using tavik::compiler::get_word;
using tavik::compiler::set_area_word;
using tavik::compiler::set_word;
namespace ws = tavik::compiler::ws;
namespace err = tavik::compiler::err;

constexpr std::int64_t round_up(std::int64_t v, std::int64_t unit) { return (v + unit - 1) / unit * unit; }

// The workspace is full: double the planned size and start the compilation again. A size
// that would leave 32 bits, or whose raw block (the size plus its overhead) would, ends the
// call with the pool-exhausted code instead, which the diagnostics tell too.
[[noreturn]] void restart(CompileContext& c) {
  if (c.planned_size > (std::numeric_limits<std::int32_t>::max() - ws::area_overhead) / 2) {
    qqlabt(&c, err::pool_exhausted);
  }
  c.planned_size *= 2;
  c.restart_requested = 1;
  qqretm(&c, 1, -1);
}

void write_header(CompileContext& c, std::int32_t area, std::int32_t next, std::int32_t used) {
  set_area_word(c, area, ws::header_next, next);
  set_area_word(c, area, ws::header_used, used);
  set_area_word(c, area, ws::header_user, 0);
  set_area_word(c, area, ws::header_spare, 0);
}

}  // namespace

void qqwsin(CompileContext* c) {
  // Neither block is cleared: every node is written whole by its constructor, and the
  // copy map is read only where the copier wrote it in the same attempt.
  // Both blocks and the phases' smaller allocations come from one block of the pool's
  // source: taking and giving back three blocks of the SQL pool cost every compile more
  // than the pool's bookkeeping of one.
  const std::array<std::int32_t, 2> blocks = {c->planned_size + ws::area_overhead, c->planned_size};
  tavik::reserve_first_block(&c->pool, blocks);
  c->workspace_raw = MemAlloc(&c->pool, nullptr, blocks[0]);
  c->copy_map = static_cast<std::uint8_t*>(MemAlloc(&c->pool, nullptr, blocks[1]));
  c->copy_map_valid = 0;
  const auto raw = reinterpret_cast<std::uintptr_t>(c->workspace_raw);
  const std::uintptr_t base = (raw + ws::area_alignment - 1) & ~std::uintptr_t{ws::area_alignment - 1};
  c->workspace_base = static_cast<std::uint8_t*>(c->workspace_raw) + (base - raw);
  c->planned_size -= static_cast<std::int32_t>(base - raw);
  c->workspace_limit = c->planned_size;
  c->first_area = 0;
  c->current_area = 0;
  c->last_bottom_area = 0;
  c->last_bottom_used = 0;
}

std::int32_t qqwsop(CompileContext* c) {
  std::int32_t area = 1;
  std::int32_t last = 0;
  if (c->first_area != 0) {
    last = c->first_area;
    while (area_word(*c, last, ws::header_next) != 0) last = area_word(*c, last, ws::header_next);
    area = static_cast<std::int32_t>(
        round_up(std::int64_t{last} + area_word(*c, last, ws::header_used), ws::area_alignment) + 1);
  }
  // The new header must lie below the lowest top area.
  if (std::int64_t{area} + ws::header_bytes - 1 > c->workspace_limit) restart(*c);
  if (last != 0) {
    set_area_word(*c, last, ws::header_next, area);
  } else {
    c->first_area = area;
  }
  write_header(*c, area, 0, ws::header_bytes);
  c->current_area = area;
  c->last_bottom_area = area;
  c->last_bottom_used = ws::header_bytes;
  return area;
}

std::int32_t qqwsoc(CompileContext* c, std::int32_t n) {
  // The area must lie above the end of the last bottom area, also after its start has
  // been rounded down.
  const std::int64_t bottom_end = std::int64_t{c->last_bottom_area} + c->last_bottom_used;
  if (n < 0 || n + bottom_end + ws::area_overhead > c->workspace_limit) restart(*c);
  const std::int32_t limit = (c->workspace_limit - n - ws::area_overhead) / ws::area_alignment * ws::area_alignment;
  if (limit + 1 < bottom_end) restart(*c);
  c->workspace_limit = limit;
  const std::int32_t area = limit + 1;
  write_header(*c, area, c->first_area, n);
  c->first_area = area;
  c->current_area = area;
  return area;
}

void qqwscc(CompileContext* c, std::int32_t area) {
  // Only a top area (they lie above the limit) is closed: closing a bottom area would raise
  // the limit past the end of the workspace.
  if (area == 0 || area != c->first_area || area <= c->workspace_limit) return;
  const std::int32_t previous = c->current_area;
  c->current_area = area;
  c->first_area = area_word(*c, area, ws::header_next);
  c->workspace_limit += area_word(*c, area, ws::header_used) + ws::area_overhead;
  if (previous != 0) qqwswb(c, previous);
}

std::int32_t qqwsrb(CompileContext* c) { return c->current_area; }

void qqwswb(CompileContext* c, std::int32_t area) {
  if (area == 0) return;
  if (c->first_area == 0) tavik::compiler::internal_error(*c, "QST: qqwswb", err::no_area);
  for (std::int32_t a = c->first_area; a != 0; a = area_word(*c, a, ws::header_next)) {
    if (a == area) {
      c->current_area = area;
      return;
    }
  }
  tavik::compiler::internal_error(*c, "QST: qqwswb", err::invalid_base);
}

void tavik::compiler::refuse_allocation(CompileContext& c, std::int64_t last, std::string_view routine_tag) {
  if (last >= 0 && last >= c.workspace_limit) restart(c);
  internal_error(c, routine_tag, err::closed_area);
}

std::int32_t qqwsal(CompileContext* c, std::int32_t n) { return tavik::compiler::workspace_allocate(*c, n); }

std::int32_t qqdbal(CompileContext* c, std::int32_t n) {
  return tavik::compiler::allocate_at_end<ws::double_granule>(*c, c->current_area, n, "QST: qqdbal");
}

std::int32_t tavik::compiler::allocate_in_area(CompileContext& c, std::int32_t area, std::int32_t n) {
  return allocate_at_end<ws::word_granule>(c, area, n, "QST: qqwsal");
}

std::uint8_t* qqwsad(CompileContext* c, std::int32_t offset) {
  return tavik::compiler::workspace_bytes(*c, offset);
}

void qqrstr(CompileContext* c, char* destination, std::int32_t size, std::int32_t offset) {
  if (size < 1) return;
  std::int32_t n = 0;
  if (offset != 0) {
    const std::uint8_t* text = qqwsad(c, offset);
    for (; n < size - 1 && text[n] != 0; ++n) destination[n] = static_cast<char>(text[n]);
  }
  destination[n] = '\0';
}

void qqglea(CompileContext* c, std::int32_t list, std::int32_t n, std::int32_t* element, std::int32_t* next) {
  std::int32_t cell = n >= 1 ? list : 0;
  for (std::int32_t i = 1; cell != 0 && i < n; ++i) cell = get_word(*c, cell, ws::cell_next);
  *element = cell != 0 ? get_word(*c, cell, ws::cell_element) : 0;
  *next = cell != 0 ? get_word(*c, cell, ws::cell_next) : 0;
}

std::int32_t qqglen(CompileContext* c, std::int32_t list, std::int32_t element) {
  std::int32_t position = 1;
  for (std::int32_t cell = list; cell != 0; cell = get_word(*c, cell, ws::cell_next), ++position) {
    if (get_word(*c, cell, ws::cell_element) == element) return position;
  }
  return 0;
}

std::int32_t qqrevl(CompileContext* c, std::int32_t list) {
  std::int32_t previous = 0;
  for (std::int32_t cell = list; cell != 0;) {
    const std::int32_t next = get_word(*c, cell, ws::cell_next);
    set_word(*c, cell, ws::cell_next, previous);
    previous = cell;
    cell = next;
  }
  return previous;
}

std::int32_t qqlcnt(CompileContext* c, std::int32_t list) {
  std::int32_t count = 0;
  for (std::int32_t cell = list; cell != 0; cell = get_word(*c, cell, ws::cell_next)) ++count;
  return count;
}

std::int32_t qqlapp(CompileContext* c, std::int32_t first, std::int32_t second) {
  if (first == 0) return second;
  if (second == 0) return first;
  std::int32_t last = first;
  while (get_word(*c, last, ws::cell_next) != 0) last = get_word(*c, last, ws::cell_next);
  set_word(*c, last, ws::cell_next, second);
  return first;
}
