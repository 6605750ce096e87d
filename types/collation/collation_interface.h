// The collation interface for SQL values: comparison, search, prefix match, skipping and
// the highest CHAR character under a collation named by its id (through the collation
// pool) or given directly, and compiling and dropping collations. CHAR values are Latin-1
// bytes (buffer, byte offset, length in bytes); NCHAR values are 3-byte big-endian code
// points (buffer, byte offset, length in characters).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"
#include "types/collation/collation.h"

// 2 less, 3 equal, 4 greater; the lookup status (-10361, -19040) for an unknown id.
TAVIK_API std::int32_t cspcompchar_c(const std::uint8_t* b1, std::int32_t o1, std::int32_t n1, const std::uint8_t* b2,
                                     std::int32_t o2, std::int32_t n2, std::int32_t id);
TAVIK_API std::int32_t cspcompnchar_c(const std::uint8_t* b1, std::int32_t o1, std::int32_t n1, const std::uint8_t* b2,
                                      std::int32_t o2, std::int32_t n2, std::int32_t id);
TAVIK_API std::int32_t cspcompwxchar_c(const std::uint8_t* b1, std::int32_t o1, std::int32_t n1,
                                       const std::uint8_t* b2, std::int32_t o2, std::int32_t n2,
                                       const tavik::CompiledCollation* collation);
TAVIK_API std::int32_t cspcompwxnchar_c(const std::uint8_t* b1, std::int32_t o1, std::int32_t n1,
                                        const std::uint8_t* b2, std::int32_t o2, std::int32_t n2,
                                        const tavik::CompiledCollation* collation);
// 1-based position of the first match of the pattern in the subject (matched length in
// *matched), 0 when none, or a negative lookup status.
TAVIK_API std::int32_t cspsmchar_c(const std::uint8_t* sb, std::int32_t so, std::int32_t sn, const std::uint8_t* pb,
                                   std::int32_t po, std::int32_t pn, std::int32_t* matched, std::int32_t id);
TAVIK_API std::int32_t cspsmnchar_c(const std::uint8_t* sb, std::int32_t so, std::int32_t sn, const std::uint8_t* pb,
                                    std::int32_t po, std::int32_t pn, std::int32_t* matched, std::int32_t id);
// 1 when the pattern matches the subject's beginning, else 0; or a negative lookup status.
TAVIK_API std::int32_t cspmchar_c(const std::uint8_t* sb, std::int32_t so, std::int32_t sn, const std::uint8_t* pb,
                                  std::int32_t po, std::int32_t pn, std::int32_t id);
TAVIK_API std::int32_t cspmnchar_c(const std::uint8_t* sb, std::int32_t so, std::int32_t sn, const std::uint8_t* pb,
                                   std::int32_t po, std::int32_t pn, std::int32_t id);
// n > 0: position of the first character not equal to *character; n < 0: of the last one
// in the -n characters; 0 when all are equal or n = 0; or a negative lookup status.
TAVIK_API std::int32_t cspskchar_c(const std::uint8_t* b, std::int32_t o, std::int32_t n, const std::uint8_t* character,
                                   std::int32_t id);
TAVIK_API std::int32_t cspsknchar_c(const std::uint8_t* b, std::int32_t o, std::int32_t n,
                                    const std::uint8_t* character, std::int32_t id);
// Status 0 and the highest-sorting CHAR character, or the lookup status.
TAVIK_API std::int32_t csphighchar_c(std::uint8_t* character, std::int32_t id);
// 0 compiled (length < 1: the default collation); 1 the rules do not compile (*collation
// null); -1 the SQL pool was exhausted during compilation.
TAVIK_API std::int32_t csploadcollation_c(tavik::CompiledCollation** collation, const std::uint8_t* rules,
                                          std::int32_t length);
TAVIK_API void cspdropcollation(tavik::CompiledCollation** collation);
