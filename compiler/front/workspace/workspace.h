// The statement workspace and list cells: one block per compilation attempt, divided into
// areas (workspace_layout.h) and addressed by byte offsets instead of addresses.
//
// Bottom areas are opened one after another from the low end and filled by bump
// allocation; only the last one is open for allocation. Top areas are fixed-size blocks
// taken from the high end as a stack (opened and closed last in, first out). Node, cell
// and string offsets are relative to the current area. The workspace never grows: when
// something does not fit, the planned size in the compile context is doubled and the
// compilation restarts from its text (qqretm with code -1). Allocation in a closed area,
// an unknown area and a missing area are internal errors -19202, -19217 and -19223.
//
// The routines take the compile context first and their words by value: they are the
// compiler's own interior, called once per node. Nothing is zeroed: a node's constructor
// writes every word of it.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "compiler/front/workspace/compile_context.h"
#include "compiler/front/workspace/workspace_layout.h"
#include "runtime/platform/api.h"

// --- Workspace and areas ------------------------------------------------------------------

// Sets the workspace up for a new attempt from the compile context's planned size.
TAVIK_API void qqwsin(tavik::compiler::CompileContext* context);
// Opens a new bottom area, makes it current and returns its area offset.
TAVIK_API std::int32_t qqwsop(tavik::compiler::CompileContext* context);
// Opens a top area of n bytes, makes it current and returns its area offset.
TAVIK_API std::int32_t qqwsoc(tavik::compiler::CompileContext* context, std::int32_t n);
// Closes the top area if it is the first of the chain; the area current before becomes
// current again.
TAVIK_API void qqwscc(tavik::compiler::CompileContext* context, std::int32_t area);
// The current area offset.
TAVIK_API std::int32_t qqwsrb(tavik::compiler::CompileContext* context);
// Makes the area current (0 leaves the current area).
TAVIK_API void qqwswb(tavik::compiler::CompileContext* context, std::int32_t area);

// --- Allocation in the current area --------------------------------------------------------

// n bytes, 4-byte granular; returns the offset (the first allocation of an area gives 16).
TAVIK_API std::int32_t qqwsal(tavik::compiler::CompileContext* context, std::int32_t n);
// n bytes starting on an 8-byte boundary of the area's used count.
TAVIK_API std::int32_t qqdbal(tavik::compiler::CompileContext* context, std::int32_t n);
// Address of an offset in the current area.
TAVIK_API std::uint8_t* qqwsad(tavik::compiler::CompileContext* context, std::int32_t offset);
// Copies the zero-terminated text at the offset (0: the empty text) into the destination
// of `size` bytes; a longer text is cut to size - 1 bytes. Always zero-terminates.
TAVIK_API void qqrstr(tavik::compiler::CompileContext* context, char* destination, std::int32_t size, std::int32_t offset);

// --- Lists of cells in the current area -----------------------------------------------------

// The n-th element (from 1) and the cell after it; (0, 0) when the list is shorter.
TAVIK_API void qqglea(tavik::compiler::CompileContext* context, std::int32_t list, std::int32_t n, std::int32_t* element,
                      std::int32_t* next);
// 1-based position of the first cell holding element; 0 when absent.
TAVIK_API std::int32_t qqglen(tavik::compiler::CompileContext* context, std::int32_t list, std::int32_t element);
// Reverses the list in place; returns its new first cell.
TAVIK_API std::int32_t qqrevl(tavik::compiler::CompileContext* context, std::int32_t list);
// Number of cells.
TAVIK_API std::int32_t qqlcnt(tavik::compiler::CompileContext* context, std::int32_t list);
// Appends second after the last cell of first; returns first (second when first is empty).
TAVIK_API std::int32_t qqlapp(tavik::compiler::CompileContext* context, std::int32_t first, std::int32_t second);

namespace tavik::compiler {

// --- Word access for the node layouts ------------------------------------------------------
// Offsets are byte offsets into the current area; word w of the record at offset r lies at
// byte r + 4w. Access goes through memcpy so that no overlay type is assumed.

// The bytes at an offset into the current area: qqwsad in line, for the constructors and
// name readers that take it for every node.
inline std::uint8_t* workspace_bytes(CompileContext& c, std::int32_t offset) {
  return c.workspace_base + c.current_area - 1 + offset;
}

inline std::int32_t get_word(CompileContext& c, std::int32_t record, std::int32_t word) {
  std::int32_t v;
  std::memcpy(&v, c.workspace_base + c.current_area - 1 + record + 4 * word, sizeof v);
  return v;
}

inline void set_word(CompileContext& c, std::int32_t record, std::int32_t word, std::int32_t value) {
  std::memcpy(c.workspace_base + c.current_area - 1 + record + 4 * word, &value, sizeof value);
}

// Word of an area header, by area offset (not relative to the current area).
inline std::int32_t area_word(const CompileContext& c, std::int32_t area, std::int32_t word) {
  std::int32_t v;
  std::memcpy(&v, c.workspace_base + area - 1 + 4 * word, sizeof v);
  return v;
}

inline void set_area_word(CompileContext& c, std::int32_t area, std::int32_t word, std::int32_t value) {
  std::memcpy(c.workspace_base + area - 1 + 4 * word, &value, sizeof value);
}

// --- Allocation in line ----------------------------------------------------------------------
// qqwsal, qqdbal and allocate_in_area are this, and the node constructors, list cells and
// texts call it in line: they allocate tens of times per statement, and the allocation is a
// few loads and stores.

// What an allocation that the checks below refuse comes to: the internal error of a missing
// area or of one that another area follows, or the restart of a full workspace. `last` is the
// offset of the last byte the allocation would take, -1 when there is no area. One word, so
// that the allocation keeps no more of its values for the call than it must.
[[noreturn]] void refuse_allocation(CompileContext& c, std::int64_t last, std::string_view routine_tag);

// Allocates n bytes in the area, after padding its used count to `Align`. An area's used
// count is never negative. Only the area at the end of the chain takes allocations: one that
// another area follows, or no area at all, is refused.
template <std::int32_t Align>
inline std::int32_t allocate_at_end(CompileContext& c, std::int32_t area, std::int32_t n,
                                    std::string_view routine_tag) {
  static_assert(Align > 0 && (Align & (Align - 1)) == 0, "a power of two");
  static_assert(ws::word_granule > 0 && (ws::word_granule & (ws::word_granule - 1)) == 0, "a power of two");
  std::int64_t last = -1;
  if (area != 0) {
    const std::int64_t used =
        (std::int64_t{area_word(c, area, ws::header_used)} + Align - 1) & ~std::int64_t{Align - 1};
    last = area + used + n - 1;
    if (last < c.workspace_limit && area_word(c, area, ws::header_next) == 0) {
      const auto grown = static_cast<std::int32_t>((used + (n > 0 ? n : 0) + ws::word_granule - 1) &
                                                   ~std::int64_t{ws::word_granule - 1});
      set_area_word(c, area, ws::header_used, grown);
      c.last_bottom_used = grown;
      return static_cast<std::int32_t>(used);
    }
  }
  refuse_allocation(c, last, routine_tag);
}

// qqwsal in line.
inline std::int32_t workspace_allocate(CompileContext& c, std::int32_t n) {
  return allocate_at_end<ws::word_granule>(c, c.current_area, n, "QST: qqwsal");
}

// n bytes, 4-byte granular, at the end of an area that need not be current, which stays
// as it is: qqwsal without making the area current first. The area is not looked for in
// the chain of open areas, so the caller must know that it is still there (it opened it,
// and nothing it calls since closes areas or starts the workspace again). An area that
// another area now follows in the chain is still refused, as qqwsal refuses it.
std::int32_t allocate_in_area(CompileContext& c, std::int32_t area, std::int32_t n);

// A new list cell {element, next} in the current area.
inline std::int32_t new_cell(CompileContext& c, std::int32_t element, std::int32_t next) {
  const std::int32_t cell = workspace_allocate(c, ws::cell_bytes);
  set_word(c, cell, ws::cell_element, element);
  set_word(c, cell, ws::cell_next, next);
  return cell;
}

}  // namespace tavik::compiler
