// Forward stub of the statement opener, which the image loaders call before the engine
// services that own it are built. This is the only place that holds it; it goes when the
// real opener lands, and the declaration below is the signature the real routine keeps.
//
// The stub answers as a test programs it: a hook that receives the block, or by default
// status 0 (opened) with the block left as it came.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Opens a statement: block {w0 access mode in (negative: no databank bookkeeping), status
// out; w1 the session (USR index); w2 the statement object (STM index)}.
TAVIK_API void dsost3(std::int32_t* block);

namespace tavik::images::stubs {

using OpenerHook = void (*)(std::int32_t* block);

// The hook dsost3 runs (nullptr: answer 0); returns the previous one.
OpenerHook set_opener_hook(OpenerHook hook);

}  // namespace tavik::images::stubs
