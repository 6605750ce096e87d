// The compile-request stubs: statement text S goes out, the result buffer B comes back where
// its header was sent. The per-connection callers place S and B's header in their block.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

TAVIK_API void dqcpo4(std::int32_t* r, const std::int32_t* s, std::int32_t* b);
TAVIK_API void dqcpo5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dqsdf4(std::int32_t* r);
TAVIK_API void dqsdf5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dqcos4(std::int32_t* r, const std::int32_t* s, std::int32_t* b);
TAVIK_API void dqcos5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dqcpm4(std::int32_t* r, const std::int32_t* s, std::int32_t* b);
TAVIK_API void dqcpm5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
TAVIK_API void dqcpn4(std::int32_t* r, const std::int32_t* s, std::int32_t* b);
TAVIK_API void dqcpn5(std::int32_t* ctx, std::int32_t* block, std::int32_t* r);
