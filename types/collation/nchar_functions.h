// NCHAR and CHAR value functions: NFC normalisation, case folding and concatenation with
// NFC repair at the seam, in place in the caller's field. NCHAR values are 3-byte
// big-endian code points (capacities and lengths in characters); CHAR values are Latin-1
// bytes. Values are handled without their trailing blanks, which are put back afterwards.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// The internal result of `normalize` for a value holding a noncharacter.
inline constexpr std::int32_t kNcharNoncharacter = -999999999;

// A case mapping of one code point: writes 1..3 code points, returns their count.
using NcharMapping = std::int32_t (*)(std::uint32_t cp, std::uint32_t* out);

// 0 done; 1 the result is longer than the capacity (*length = the needed length); -2 the
// value holds a noncharacter (*length = -1).
TAVIK_API std::int32_t ncharnormalize_c(std::uint8_t* buffer, std::int32_t offset, std::int32_t capacity,
                                        std::int32_t* length);
// mode 1 upper, else lower; 0 done, 1 longer than the capacity.
TAVIK_API std::int32_t ncharfold_c(std::uint8_t* buffer, std::int32_t offset, std::int32_t capacity,
                                   std::int32_t* length, std::int32_t mode);
// 0 done; 1 bytes were lost at the capacity (*length = the length needed).
TAVIK_API std::int32_t charfold_c(std::uint8_t* buffer, std::int32_t offset, std::int32_t capacity,
                                  std::int32_t* length, std::int32_t mode);
// Appends value 2 to value 1 in buffer 1 (which has room for both); the total length.
TAVIK_API std::int32_t ncharconcat_c(std::uint8_t* b1, std::int32_t o1, std::int32_t l1, const std::uint8_t* b2,
                                     std::int32_t o2, std::int32_t l2);
// NFC in place: the new length, or -1 for a noncharacter.
TAVIK_API std::int32_t normalizeToNFC(std::uint8_t* nchar, std::int32_t capacity, std::int32_t length);

// One pass of NFC in place (output = source): the length, negated when a segment did not
// fit and was left unchanged (first pass), or kNcharNoncharacter. The grow pass makes room
// by moving the rest of the value towards the capacity's end.
TAVIK_API std::int32_t normalize(std::uint8_t* output, std::int32_t capacity, std::uint8_t* source,
                                 std::int32_t length, std::int32_t grow);
// Canonical decomposition and ordering of n NCHAR characters into code points; their
// count (at most capacity stored).
TAVIK_API std::int32_t decompose(std::uint32_t* out, std::int32_t capacity, const std::uint8_t* source,
                                 std::int32_t n);
// Case folding in place with the same segments and passes as `normalize`.
TAVIK_API std::int32_t fold(NcharMapping mapping, std::uint8_t* output, std::int32_t capacity, std::uint8_t* source,
                            std::int32_t length, std::int32_t grow);
TAVIK_API std::int32_t upper(std::uint32_t cp, std::uint32_t* out);
TAVIK_API std::int32_t lower(std::uint32_t cp, std::uint32_t* out);
