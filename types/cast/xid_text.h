// Readable texts of XA transaction identifiers (XIDs) for recovery answers, dumps and
// the client's XA trace.
//
// An XID is 140 bytes in the X/Open layout: the format id, the global transaction id
// length and the branch qualifier length as 32-bit words in host order at offsets 0, 4
// and 8, then 128 data bytes (the global transaction id followed by the branch qualifier).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Writes the text of the XID (nullptr allowed) NUL-terminated into a buffer of at least
// 400 bytes; returns the text's length.
TAVIK_API std::int32_t dgccxid0(char* text, const void* xid);
