#include "client/hli/row_cells.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "runtime/text/widen.h"

namespace tavik::hli {
namespace {
// Of the thread: a fetch of another thread with no operands is not one of the listing's.
thread_local RowCellsScope* scope_in_force = nullptr;
// Shared by every thread: listings of several threads assign their targets outside the
// interface lock, and two assignments must never get one version.
std::atomic<std::uint64_t> cell_assignments{0};
}  // namespace

void RowCells::assign(std::span<const CellTarget> targets) {
  targets_.assign(targets.begin(), targets.end());
  version_ = cell_assignments.fetch_add(1, std::memory_order_relaxed) + 1;
}

RowCellsScope::RowCellsScope(const RowCells& cells, std::span<std::uint32_t> line)
    : cells_(cells), line_(line), in_force_(&scope_in_force) {
  *in_force_ = this;
}

RowCellsScope::~RowCellsScope() { *in_force_ = nullptr; }

RowCellsScope* row_cells_in_force() { return scope_in_force; }

namespace {
// The text at its end of the cell, and blanks only where it is not.
template <typename Char>
void place_cell_text(std::span<std::uint32_t> cell, bool right_aligned, std::span<const Char> text) {
  const std::size_t n = std::min(text.size(), cell.size());
  std::uint32_t* at = right_aligned ? cell.data() + (cell.size() - n) : cell.data();
  if constexpr (sizeof(Char) == sizeof(std::uint32_t)) {
    // A move, not a copy: the text may lie in the cell, in front of where it is shown.
    if (n > 0 && at != text.data()) std::memmove(at, text.data(), n * sizeof(std::uint32_t));
  } else {
    widen_bytes(text.first(n), at);
  }
  std::fill(cell.data(), at, U' ');
  std::fill(at + n, cell.data() + cell.size(), U' ');
}
}  // namespace

void put_cell_text(std::span<std::uint32_t> cell, bool right_aligned, std::span<const std::uint32_t> text) {
  place_cell_text(cell, right_aligned, text);
}

void put_cell_text(std::span<std::uint32_t> cell, bool right_aligned, std::span<const std::uint8_t> text) {
  place_cell_text(cell, right_aligned, text);
}

void put_cell_null(std::span<std::uint32_t> cell, bool right_aligned, std::uint32_t mark) {
  std::fill(cell.begin(), cell.end(), U' ');
  if (!cell.empty()) cell[right_aligned ? cell.size() - 1 : 0] = mark;
}

}  // namespace tavik::hli
