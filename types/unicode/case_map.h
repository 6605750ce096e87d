// Unicode 4.0 special (multi-code-point) case mappings and the two case foldings that
// collation and identifier handling use.
//
// The folding routines follow the sequence conventions of normalize.h: the whole result's
// length is returned, code points beyond the capacity are counted and not stored, output
// may be the input itself (in place), and other overlaps give -1.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// For a code point with an unconditional multi-code-point mapping: writes its uppercase
// (2 or 3 code points, a third 0 when there are 2) and returns 2 or 3; otherwise 0.
TAVIK_API std::int32_t unichrToSpecialUpperCase(std::uint32_t* out, std::uint32_t cp);
// The same entry with each code point lowercased by its simple mapping (the full case
// folding of these characters, U+00DF giving U+0073 U+0073); 0 without a special mapping.
TAVIK_API std::int32_t unichrToSpecialLowerCase(std::uint32_t* out, std::uint32_t cp);
// Segment by segment: the first code point of a segment is folded (up to 3 code points),
// the combining code points after it are kept, and a segment of several code points is
// then put into NFC.
TAVIK_API std::int32_t unichrFoldToUpperCase(std::uint32_t* output, std::int32_t capacity,
                                             const std::uint32_t* input, std::int32_t length);
TAVIK_API std::int32_t unichrFoldToLowerCase(std::uint32_t* output, std::int32_t capacity,
                                             const std::uint32_t* input, std::int32_t length);
