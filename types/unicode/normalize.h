// Unicode 4.0 canonical normalization: decomposition, composition, canonical ordering,
// the NFC quick check, NFD and NFC of code-point sequences.
//
// Sequence routines take an output array with its capacity and an input array with its
// length, and return the length of the whole result even when the capacity is smaller:
// code points beyond it are counted and not stored. A negative length or capacity counts
// as 0. Nothing is allocated; the only failure is overlapping areas (-1, nothing written).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Full canonical decomposition of cp into out (room for 4); returns its length, 1 to 4
// (a code point without decomposition gives itself).
TAVIK_API std::int32_t unichrDecompose(std::uint32_t* out, std::uint32_t cp);
// The primary composite of the pair, or 0.
TAVIK_API std::uint32_t unichrCompose(std::uint32_t first, std::uint32_t second);
// Sorts the combining marks of the sequence into canonical order in place (stable).
TAVIK_API void unichrCombiningClassOrder(std::uint32_t* sequence, std::int32_t length);
// 1 when cp may combine with a preceding code point in canonical composition, else 0.
TAVIK_API std::int32_t unichrMaybeNFC(std::uint32_t cp);
// 0 when cp may stay in NFC; otherwise writes to out (room for 3) what replaces it in NFC,
// its singleton decomposition or its full decomposition, and returns that length.
TAVIK_API std::int32_t unichrCheckNFC(std::uint32_t* out, std::uint32_t cp);
// NFD; -1 when the areas overlap in any way (no in-place use).
TAVIK_API std::int32_t unichrNormalizeToNFD(std::uint32_t* output, std::int32_t capacity,
                                            const std::uint32_t* input, std::int32_t length);
// NFC; in place when output is input (within the larger of capacity and length), -1
// when the areas overlap otherwise.
TAVIK_API std::int32_t unichrNormalizeToNFC(std::uint32_t* output, std::int32_t capacity,
                                            const std::uint32_t* input, std::int32_t length);
