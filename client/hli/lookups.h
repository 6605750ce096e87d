// Name lookups of the host-language interface: the descriptor-name entries of the descriptor
// areas a program allocated, found by name, module and connection through the 100 chain heads
// of the descriptor-name table. Names compare byte for byte as blank-padded 128-byte texts;
// the hash folds case only to choose the bucket.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::hli {

// Words of a descriptor-name entry, from its first word (the chain link).
namespace descriptor_entry {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t module = 1;
inline constexpr std::int32_t channel = 2;
inline constexpr std::int32_t descriptor = 3;
inline constexpr std::int32_t name = 4;  // 128 bytes
inline constexpr std::int32_t bytes = 4 * name + 128;
}  // namespace descriptor_entry

}  // namespace tavik::hli

// Finds the descriptor-name entry of a 128-byte name for the module (0: of any module) on the
// current connection; *entry 0 when there is none.
TAVIK_API void desdn2_c(std::int32_t* status, const char* name, std::int32_t module, std::int32_t* entry);
// The descriptor area named by the statement: mode 0 and 1 the kind-1 name, 2 the kind-54
// name, 3 the kind-1 name or else the kind-54 name; *descriptor 0 when none is named or known.
TAVIK_API void desda2_c(std::int32_t* status, const std::int32_t* params, void* const* addresses,
                        std::int32_t module, std::int32_t* descriptor, std::int32_t mode);
