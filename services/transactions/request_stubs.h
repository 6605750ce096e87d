// Forward stubs of request handlers of the communication and request layer that the
// transaction context calls before that layer is built. Each keeps the contract its
// callers rely on and is marked STUB; the request layer replaces them.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// STUB: the XA class of the session's transaction: 1 (no XA transaction), or what a test set.
TAVIK_API std::int32_t dsxaistransxa2_c(std::int32_t session);

namespace tavik::services::transactions::stubs {
// Sets the answer of dsxaistransxa2_c (0 restores the default 1).
void set_xa_class(std::int32_t xa_class);
}  // namespace tavik::services::transactions::stubs
