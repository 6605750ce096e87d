// What the host-language interface does with the Level-2 record interface's records when
// connections and ident contexts change: it makes the cursor handles of a context that is
// not current fail their check and valid again when the context is current, and when a
// context ends it frees the context's cursors with their lists (and the table descriptions no
// cursor uses any more) and closes the databanks opened under it. Also the process-wide
// Level-2 state block with the NULL values of the caller's numeric fields.
#pragma once

#include <array>
#include <cstdint>

#include "client/hli/level2_layout.h"
#include "runtime/platform/api.h"

namespace tavik::hli::level2 {

// The process-wide state block.
std::array<std::int32_t, state_block::words>& state();

// Makes the cursors of ident context `context` (0: none) valid or invalid: their self word
// becomes their index, or 0.
void mark_cursors(std::int32_t context, bool valid);

// Frees the cursors of ident context `context` of connection `connection` with their lists,
// and each table description of the connection that no cursor uses any more: 0, or -19005
// when a cursor's description is not on the connection's chain (the cursor is freed all the
// same, the description left alone).
std::int32_t free_cursors(std::int32_t context, std::int32_t connection);

// Closes the databanks opened under ident context `context` in the engine (the session of
// connection `connection`) and frees their records.
void close_databanks(std::int32_t context, std::int32_t connection);

}  // namespace tavik::hli::level2

// Fills the NULL values of the state block from the internal NULL: for the integer field
// lengths 1 to 4, the real field lengths 1 to 8 and the packed precisions 1 to 18.
TAVIK_API void debel3();
