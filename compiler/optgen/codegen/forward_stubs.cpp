// Forward stubs of the code generator (forward_stubs.h).
#include "compiler/optgen/codegen/forward_stubs.h"

#include "compiler/optgen/codegen/expressions.h"

namespace tavik::compiler::codegen::stubs {

void family(CompileContext& c, std::int32_t node, std::int32_t) { place_result(c, node); }

}  // namespace tavik::compiler::codegen::stubs
