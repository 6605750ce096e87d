// The 3-byte length prefix in front of a variable-length value. Part of the stored and
// exchanged format (records, request blocks, network buffers), independent of the host:
//   byte 0: 0x00; bytes 1 and 2: the length 0..65535 as a 16-bit big-endian number;
//   a NULL value: 0xFF 0xFF 0xFF.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Writes the prefix of `length` at buffer + offset (-1 for NULL) and returns 0; a length
// above 65535 or below -1 returns -1 and writes nothing.
TAVIK_API std::int32_t mdrcvi_c(std::uint8_t* buffer, std::int32_t offset, std::int32_t length);
// The length in the prefix at buffer + offset, or -1 when byte 0 is 0xFF (NULL).
TAVIK_API std::int32_t mdrciv_c(const std::uint8_t* buffer, std::int32_t offset);
