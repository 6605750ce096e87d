// Forward stub of the optimizer's row layout (optimizer_stubs.h).
#include "compiler/front/semantic/optimizer_stubs.h"

namespace tavik::compiler::stubs {

// Keeps one static RowLayout for the whole process: the lengths set in it are what qoarof returns,
// and qoarof counts its calls there without looking at its input arguments.
RowLayout& row_layout() {
  static RowLayout layout;
  return layout;
}

}  // namespace tavik::compiler::stubs

void qoarof(tavik::compiler::CompileContext*, std::int32_t, std::int32_t, std::int32_t* key_length,
            std::int32_t* row_length, std::int32_t* layout_word, std::int32_t, std::int32_t) {
  auto& layout = tavik::compiler::stubs::row_layout();
  ++layout.calls;
  *key_length = layout.key_length;
  *row_length = layout.row_length;
  *layout_word = layout.layout_word;
}
