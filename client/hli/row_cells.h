// A fetched row straight into the text cells of a listing line. A listing fetches row after
// row only to show each value as text in its column; converting each value into a host variable
// first, and then from there into the line, does the same work twice. While a RowCellsScope
// lives, a fetch whose parameter list names no operand at all writes the values of its row into
// the scope's line instead: each value as text into its cell, by the same rules as a wide string
// host variable of the cell's width; a value that a cell does not show as text (a binary or LOB
// value) into the host variable its target names, as a parameter list would name it.
//
// Everything here runs under the interface lock of the entry that fetches.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace tavik::hli {

// Where one output value of the row goes, in the order of the statement's output values.
struct CellTarget {
  std::int32_t offset = 0;  // in the line, in characters
  std::int32_t width = 0;
  bool right_aligned = false;
  std::uint32_t null_mark = 0;
  // A value converted into a host variable instead: the host type, length and fourth word of its
  // parameter entry (host_type 0 for a cell), its address and its four-byte indicator.
  std::int32_t host_type = 0;
  std::int32_t host_length = 0;
  std::int32_t host_fourth = 0;
  void* host = nullptr;
  std::int32_t* indicator = nullptr;
};

// The targets of a listing's rows, kept from fetch to fetch; what the fetch plans for them is
// kept with its statement until the targets change.
class RowCells {
 public:
  void assign(std::span<const CellTarget> targets);
  std::span<const CellTarget> targets() const { return targets_; }
  // Different for every assignment of any RowCells.
  std::uint64_t version() const { return version_; }

 private:
  std::vector<CellTarget> targets_;
  std::uint64_t version_ = 0;
};

// The cells and line in force while it lives; scopes do not nest.
class RowCellsScope {
 public:
  RowCellsScope(const RowCells& cells, std::span<std::uint32_t> line);
  ~RowCellsScope();
  RowCellsScope(const RowCellsScope&) = delete;
  RowCellsScope& operator=(const RowCellsScope&) = delete;

  const RowCells& cells() const { return cells_; }
  std::span<std::uint32_t> line() const { return line_; }
  // Whether a fetch wrote every cell of the line: a fetch that failed, or that the server
  // answered without converting its row, leaves the cells as they were.
  bool written() const { return written_; }
  void note_written() { written_ = true; }

 private:
  const RowCells& cells_;
  std::span<std::uint32_t> line_;
  // The thread's place of the scope in force, found once: the scope ends on its own thread.
  RowCellsScope** in_force_;
  bool written_ = false;
};

// The scope in force, or null.
RowCellsScope* row_cells_in_force();

// A text shown in a cell: cut to the cell, left- or right-aligned, the rest of the cell blank.
// The text may already lie in the cell.
void put_cell_text(std::span<std::uint32_t> cell, bool right_aligned, std::span<const std::uint32_t> text);
// The same for an 8-bit text, each byte its own code point.
void put_cell_text(std::span<std::uint32_t> cell, bool right_aligned, std::span<const std::uint8_t> text);
// NULL shown in a cell: its mark at the aligned end, the rest blank.
void put_cell_null(std::span<std::uint32_t> cell, bool right_aligned, std::uint32_t mark);

}  // namespace tavik::hli
