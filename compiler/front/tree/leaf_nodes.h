// Constructors of the small nodes (leaf_layout.h): names, strings, data values, data
// types, column statistics, routine calls, trigger nodes and object-reference records,
// and qqrrnm, which writes a qualified name out into the name block of a table reference.
//
// Each takes the compile context first, allocates its node in the current work-space
// area and returns the node's offset; words a constructor does not set are 0.
#pragma once

#include <cstdint>
#include <span>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;

// A data value of `length` bytes, `prefix` followed by `pad` bytes, in the room qqcdat gives
// a value of that length: the bounds of a LIKE prefix are written once where they stay.
std::int32_t padded_data_value(CompileContext& c, std::span<const std::uint8_t> prefix, std::uint8_t pad,
                               std::int32_t length);
}  // namespace tavik::compiler

// --- Names ---------------------------------------------------------------------------------
TAVIK_API std::int32_t qqcid(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                             std::int32_t text);
TAVIK_API std::int32_t qqcsnm(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t text, std::int32_t second_text);
TAVIK_API std::int32_t qqcnm(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                             std::int32_t qualifier, std::int32_t name);
TAVIK_API std::int32_t qqccnm(tavik::compiler::CompileContext* ctx, std::int32_t table, std::int32_t column);
// Writes the qualifier's two texts to bytes 0 and 129 and the name's two texts to bytes
// 258 and 387 of the 516-byte block, each cut to 128 characters, zero-terminated and
// zero-padded; absent parts give empty texts.
TAVIK_API void qqrrnm(tavik::compiler::CompileContext* ctx, std::uint8_t* names, std::int32_t qualified_name);

// --- Texts and values ------------------------------------------------------------------------
// The bytes and a zero terminator.
TAVIK_API std::int32_t qqcstr(tavik::compiler::CompileContext* ctx, const std::uint8_t* text,
                              std::int32_t offset, std::int32_t length);
// A copy of the block: its length word n and n bytes, and a zero byte after them.
TAVIK_API std::int32_t qqcdat(tavik::compiler::CompileContext* ctx, const std::uint8_t* block);
TAVIK_API std::int32_t qqctyp(tavik::compiler::CompileContext* ctx, std::int32_t code, std::int32_t length,
                              std::int32_t scale, std::int32_t subcode);
// Column statistics on an 8-byte boundary: domain id (word 5), subcode (word 4),
// cardinality (word 6), low and high value.
TAVIK_API std::int32_t qqcmsc(tavik::compiler::CompileContext* ctx, std::int32_t domain_id,
                              std::int32_t subcode, std::int32_t cardinality, double low, double high);

// --- Catalog objects ---------------------------------------------------------------------------
// Routine call: the routine identifier, the three routine words (to words 5, 2 and 3) and
// the number of parameters.
TAVIK_API std::int32_t qqccal(tavik::compiler::CompileContext* ctx, std::int32_t routine,
                              std::int32_t detail_1, std::int32_t detail_2, std::int32_t detail_3,
                              std::int32_t parameter_count);
// Object-reference record with link 0; the name is cut to 131 bytes.
TAVIK_API std::int32_t qqcref(tavik::compiler::CompileContext* ctx, std::int32_t id, std::int32_t kind,
                              const std::uint8_t* name, std::int32_t offset, std::int32_t length);
// Trigger node from the thirteen words of a trigger description; link 0.
TAVIK_API std::int32_t qqctrg(tavik::compiler::CompileContext* ctx, const std::int32_t* description);
