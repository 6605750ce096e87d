// Syntax analysis, the first phase of a compilation attempt.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"
#include "runtime/platform/api.h"

// Scans and parses the 8-bit statement text, running the syntax actions; returns the root
// that they leave in the compile context (also stored in word 2 of the current area's
// header). A syntax hook programmed in the forward stubs runs in place of the parser.
TAVIK_API void qqsyna(tavik::compiler::CompileContext* context, std::int32_t* root, const std::uint8_t* text);
