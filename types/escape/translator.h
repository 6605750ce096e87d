// The rewriter of ODBC escape clauses: turns statement text that may hold escape clauses
// ({fn ...}, {d ...}, {call ...}, --(*vendor(...),product(...) ...*)-- and the others)
// into the engine's own SQL text, in one pass over generated scanner and parser tables.
// The engine's request layer and the ODBC driver call lrnas4_c; the rest is the
// machinery below it.
//
// Texts are 8-bit characters, or 3-byte national characters (big-endian code points)
// when bit 8 of the mode word is set; positions, lengths and capacities count
// characters. Results arrive in a status record: 0, or one of the codes below.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/parse/parser.h"
#include "runtime/parse/scanner.h"
#include "runtime/platform/api.h"

namespace tavik {

// Result codes of a translation. The callers report them through the database's message
// table, so the numbers are part of the system's external interface.
inline constexpr std::int32_t nas_syntax_error = -155;
inline constexpr std::int32_t nas_truncated = -168;
inline constexpr std::int32_t nas_datetime_unsupported = -169;
inline constexpr std::int32_t nas_outer_join_unsupported = -170;
inline constexpr std::int32_t nas_call_unsupported = -171;
inline constexpr std::int32_t nas_unknown_first_word = -172;
inline constexpr std::int32_t nas_function_unsupported = -173;
inline constexpr std::int32_t nas_unknown_function = -174;
inline constexpr std::int32_t nas_argument_missing = -175;
inline constexpr std::int32_t nas_too_many_arguments = -176;
inline constexpr std::int32_t nas_incomplete = -177;
inline constexpr std::int32_t nas_unmatched_apostrophe = -178;
inline constexpr std::int32_t nas_unmatched_quote = -179;
inline constexpr std::int32_t nas_bad_convert_type = -180;
inline constexpr std::int32_t nas_bad_timestampadd_unit = -191;
inline constexpr std::int32_t nas_bad_timestampdiff_unit = -192;
inline constexpr std::int32_t nas_binary_unsupported = -215;
inline constexpr std::int32_t nas_wide_unsupported = -232;
inline constexpr std::int32_t nas_nesting_too_deep = -235;
// The translation's memory pool could not grow (or found itself damaged).
inline constexpr std::int32_t nas_out_of_memory = -11002;

// Mode word bits.
inline constexpr std::int32_t nas_mode_translate = 1;     // clear: scan mode
inline constexpr std::int32_t nas_mode_version_mask = 62;  // server version level 0..62, even
inline constexpr std::int32_t nas_mode_error = 64;
inline constexpr std::int32_t nas_mode_space = 128;
inline constexpr std::int32_t nas_mode_utf24 = 256;        // 3-byte national characters
inline constexpr std::int32_t nas_mode_no_output = 512;

}  // namespace tavik

// The entry: a memory pool on this frame (grown through routine, with space_base when
// that is not null), then lrnas3_c; -11002 when the pool cannot grow. The two offsets
// are not applied (callers pass 0).
TAVIK_API void lrnas4_c(std::int32_t* status, std::uint8_t* output, std::int32_t output_offset,
                        std::int32_t capacity, std::int32_t* length, const std::uint8_t* input,
                        std::int32_t input_offset, std::int32_t input_length, std::int32_t mode,
                        std::int32_t callback_context, std::int32_t* space_base,
                        tavik::MemRoutine routine);
// Parser and scanner in the given pool around lrnas2_c.
TAVIK_API void lrnas3_c(std::int32_t* status, std::uint8_t* output, std::int32_t output_offset,
                        std::int32_t capacity, std::int32_t* length, const std::uint8_t* input,
                        std::int32_t input_offset, std::int32_t input_length, std::int32_t mode,
                        std::int32_t callback_context, tavik::MemPool* pool);
TAVIK_API void lrnas3(std::int32_t* status, std::uint8_t* output, const std::int32_t* output_offset,
                      const std::int32_t* capacity, std::int32_t* length, const std::uint8_t* input,
                      const std::int32_t* input_offset, const std::int32_t* input_length,
                      const std::int32_t* mode, const std::int32_t* callback_context, tavik::MemPool* pool);
// The token loop over a new parser and scanner (a translation that ends with an error
// leaves them in mid-parse). A null output only measures: the length the text needs is
// returned.
TAVIK_API void lrnas2_c(std::int32_t* status, std::uint8_t* output, std::int32_t capacity,
                        std::int32_t* length, tavik::Parser* parser, tavik::Scanner* scanner,
                        const std::uint8_t* input, std::int32_t input_length, std::int32_t mode,
                        std::int32_t callback_context);
// Parser over nasgrm and scanner over naslex in the pool; each is also returned.
TAVIK_API tavik::Parser* lrnasprscreate3(tavik::Parser** parser, tavik::MemPool* pool);
TAVIK_API tavik::Scanner* lrnasscncreate3(tavik::Scanner** scanner, tavik::MemPool* pool);

// Fields of the mode word.
TAVIK_API std::int32_t lrnasmodescanq1_c(std::int32_t mode);
TAVIK_API std::int32_t lrnasmodeversion1_c(std::int32_t mode);
TAVIK_API std::int32_t lrnasmodeerrorq1_c(std::int32_t mode);
TAVIK_API std::int32_t lrnasmodespaceq1_c(std::int32_t mode);
TAVIK_API std::int32_t lrnasmodeutf24q1_c(std::int32_t mode);
TAVIK_API std::int32_t lrnasmodeoutputq1_c(std::int32_t mode);
