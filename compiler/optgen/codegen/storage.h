// The storage image of a generated program and the descriptor lists that lie between the
// SECTION DESCRIPTOR and the first instruction.
//
// The storage image is the initial content of the MAE data storage: bytes 0 to 47 stay zero
// for the machine's own words, the constant storage follows up to its size C (a multiple of
// 4), and everything after C is handed out in the order of the walk: table descriptor areas
// (TDAs), key save areas, value and parameter slots. It grows in a buffer of the
// compilation's pool kept with the compile context; offsets stay valid, addresses from
// qbstad only until the next growth.
//
// A TDA is a 29-word header followed by its record buffer (0xFF, the NULL mark); it is named
// by its word offset + 1 (the TDA number). The table descriptor registry (work_area.h) maps
// table references and chosen indexes to their TDAs, in order of creation, an index TDA
// right after its table's main TDA.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"
#include "runtime/platform/api.h"

// --- The storage image ------------------------------------------------------------------------
// Opens the image with a constant storage of 48 + n bytes rounded up to 4.
TAVIK_API void qbopst(tavik::compiler::CompileContext* context, std::int32_t n);
// n bytes on a word boundary; returns their word offset.
TAVIK_API std::int32_t qbstal(tavik::compiler::CompileContext* context, std::int32_t n);
// n bytes; returns their byte offset.
TAVIK_API std::int32_t qbsbal(tavik::compiler::CompileContext* context, std::int32_t n);
// n bytes of constant storage; returns their byte offset.
TAVIK_API std::int32_t qbcsal(tavik::compiler::CompileContext* context, std::int32_t n);
// Address of a byte offset of the image.
TAVIK_API std::uint8_t* qbstad(tavik::compiler::CompileContext* context, std::int32_t offset);
// A slot holding the non-negative integer v as an internal decimal; returns its byte offset.
TAVIK_API std::int32_t qbccvc(tavik::compiler::CompileContext* context, std::int32_t v);
// The key save area of a scan (its word offset + 1), 0 when the scan needs none.
TAVIK_API std::int32_t qbcskd(tavik::compiler::CompileContext* context, std::int32_t sco);

// --- Table descriptor areas -----------------------------------------------------------------------
// Creates the TDA of a table reference (kind 1 permanent, 13 temporary) and, when the
// optimizer chose an index other than the base index, its index TDA; registers both.
// *out and *index_out (when not null) receive their word offsets, 0 for no index TDA.
TAVIK_API void qbcrtd(tavik::compiler::CompileContext* context, std::int32_t sco, std::int32_t kind,
                      std::int32_t* out, std::int32_t* index_out);
// TDA number of a table reference (0 for 0), of the index TDA of its chosen index.
TAVIK_API std::int32_t qbgttd(tavik::compiler::CompileContext* context, std::int32_t sco);
TAVIK_API std::int32_t qbidtd(tavik::compiler::CompileContext* context, std::int32_t sco, std::int32_t index_id);
// 1 when an UPDATE keeps a second row image for its triggers.
TAVIK_API std::int32_t qbtbrw(tavik::compiler::CompileContext* context);

// --- Descriptor lists -------------------------------------------------------------------------------
// The permanent and temporary table lists with the collation descriptor list.
TAVIK_API void qbctdl(tavik::compiler::CompileContext* context, std::int32_t permanent, std::int32_t temporary);
// The collation descriptor of a temporary table's key parts; 0 when every part is binary.
TAVIK_API void qbcrtc(tavik::compiler::CompileContext* context, std::int32_t sco, std::int32_t* out);
// The dynamic list and the input parameter list.
TAVIK_API void qbclpl(tavik::compiler::CompileContext* context, std::int32_t list);
TAVIK_API void qbcinp(tavik::compiler::CompileContext* context, std::int32_t list);
// The call status descriptors of the statement's routine calls and triggers.
TAVIK_API void qbccsd(tavik::compiler::CompileContext* context);

namespace tavik::compiler::codegen {

// Bytes of a TDA header; its record buffer starts here.
inline constexpr std::int32_t tda_header_bytes = 116;
// Record buffer of a table reference whose record length is not known.
inline constexpr std::int32_t unknown_record_bytes = 16'000;
// TDA kinds.
inline constexpr std::int32_t tda_permanent = 1;
inline constexpr std::int32_t tda_index = 2;
inline constexpr std::int32_t tda_temporary = 13;
inline constexpr std::int32_t tda_temporary_index = 23;

// A 32-bit word of the image at a byte offset.
std::int32_t storage_word(CompileContext& c, std::int32_t byte_offset);
void set_storage_word(CompileContext& c, std::int32_t byte_offset, std::int32_t value);

}  // namespace tavik::compiler::codegen
