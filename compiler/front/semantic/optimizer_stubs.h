// Forward stub of the optimizer's row layout, which view expansion calls when it turns a
// view into a temporary table, until the optimizer is built. The stub fills the three
// outputs as a test programs them and keeps a count of its calls.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// Lays the select-list items out as the row of a temporary table: its key length, row
// length and the table reference's word 195.
TAVIK_API void qoarof(tavik::compiler::CompileContext* context, std::int32_t select_list, std::int32_t items,
                      std::int32_t* key_length, std::int32_t* row_length, std::int32_t* layout_word,
                      std::int32_t mode, std::int32_t flags);

namespace tavik::compiler::stubs {

struct RowLayout {
  std::int32_t key_length = 0;
  std::int32_t row_length = 0;
  std::int32_t layout_word = 0;
  std::int32_t calls = 0;
};

// The answer of the stub (one per process; tests set and reset it).
RowLayout& row_layout();

}  // namespace tavik::compiler::stubs
