// Unicode 4.0 character database: properties of single code points.
//
// Code points are 32-bit unsigned values; every routine accepts any value and treats
// values above U+10FFFF as unassigned. Lookups read generated read-only tables, take no
// lock, allocate nothing and never fail. Predicates return 0 or 1.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// The code point's property word without its ignorable, control and noncharacter bits:
// non-zero exactly for assigned code points (surrogates and private use included).
TAVIK_API std::int32_t unichrIsDefined(std::uint32_t cp);
TAVIK_API std::int32_t unichrIsUpperCase(std::uint32_t cp);  // Lu
TAVIK_API std::int32_t unichrIsLowerCase(std::uint32_t cp);  // Ll
TAVIK_API std::int32_t unichrIsTitleCase(std::uint32_t cp);  // Lt
TAVIK_API std::int32_t unichrIsIdentifierStart(std::uint32_t cp);
TAVIK_API std::int32_t unichrIsIdentifierPart(std::uint32_t cp);
TAVIK_API std::int32_t unichrIsWhiteSpace(std::uint32_t cp);
// Default-ignorable, a control that is not white space, a noncharacter or a surrogate.
TAVIK_API std::int32_t unichrIsIgnorable(std::uint32_t cp);
// One of the 66 noncharacters or a surrogate.
TAVIK_API std::int32_t unichrIsNonCharacter(std::uint32_t cp);
// For a decimal digit of any script the ASCII digit of its value ('0'..'9'), else 0.
TAVIK_API std::int32_t unichrDecimalDigit(std::uint32_t cp);
// 0..15 for the ASCII hexadecimal digits of either case, else -1.
TAVIK_API std::int32_t unichrHexValue(std::uint32_t cp);
// Simple (one-to-one) case mappings; a code point without a mapping gives itself.
TAVIK_API std::uint32_t unichrToUpperCase(std::uint32_t cp);
TAVIK_API std::uint32_t unichrToLowerCase(std::uint32_t cp);
TAVIK_API std::uint32_t unichrToTitleCase(std::uint32_t cp);
// Canonical combining class (0 for starters).
TAVIK_API std::int32_t unichrCombiningClass(std::uint32_t cp);
