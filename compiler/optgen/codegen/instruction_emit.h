// What the statement and condition generators share: emitting an instruction of any length
// by its operand list, the elements of a tree list, the saved condition contexts and the
// statement's own values at the program start.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "compiler/front/workspace/compile_context.h"

namespace tavik::compiler::codegen {

// Emits op with its operands through the emitter of that length and, when `label` is not 0,
// registers the instruction's branch operand (its position in the instruction table) to it.
// Returns the instruction's index.
std::int32_t emit(CompileContext& c, std::int32_t op, std::initializer_list<std::int32_t> operands,
                  std::int32_t label = 0);

// Emits op with its branch operand set to reach the instruction at `index` (a loop back or a
// fixed distance forward).
std::int32_t emit_to(CompileContext& c, std::int32_t op, std::initializer_list<std::int32_t> operands,
                     std::int32_t index);

// Binds `label` to the instruction emitted next, less `back` words.
void bind_label_here(CompileContext& c, std::int32_t label, std::int32_t back = 0);

// Elements of tree lists, in order, in a fixed array. The generators can leave through the
// phase trap's longjmp, which runs no destructor, so this holds no memory of its own to free.
// Every list a generator walks backwards is pushed on the traversal stack, whose size is
// therefore the capacity; a longer list ends the compilation as a full traversal stack does.
class ListElements {
 public:
  static constexpr std::size_t capacity = traversal_entries;

  // Appends the elements of `list` after those held.
  void append(CompileContext& c, std::int32_t list);
  // Drops the elements for which `drop` holds, keeping the order of the rest.
  template <typename Predicate>
  void erase_if(Predicate drop) {
    count_ = static_cast<std::size_t>(std::remove_if(begin(), end(), drop) - begin());
  }

  [[nodiscard]] std::size_t size() const { return count_; }
  [[nodiscard]] std::int32_t operator[](std::size_t i) const { return elements_[i]; }
  std::int32_t* begin() { return elements_.data(); }
  std::int32_t* end() { return elements_.data() + count_; }
  [[nodiscard]] const std::int32_t* begin() const { return elements_.data(); }
  [[nodiscard]] const std::int32_t* end() const { return elements_.data() + count_; }
  [[nodiscard]] auto rbegin() const { return std::reverse_iterator(end()); }
  [[nodiscard]] auto rend() const { return std::reverse_iterator(begin()); }

 private:
  std::size_t count_ = 0;
  std::array<std::int32_t, capacity> elements_;  // only the first count_ are ever read
};

// The elements of a list of the tree, in order.
ListElements list_elements(CompileContext& c, std::int32_t list);

// Saves the condition context on the condition context stack and takes it back.
void save_condition(CompileContext& c);
void restore_condition(CompileContext& c);

// The statement time stamp (SDT) when the statement uses it and the cleared area (SNV) when
// it needs one.
void statement_values(CompileContext& c, std::int32_t root);

}  // namespace tavik::compiler::codegen
