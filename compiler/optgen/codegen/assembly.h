// Program assembly: the code block that the code generator fills and closes, the emitters
// through which every instruction is appended, and the label and patch tables through
// which branches are resolved.
//
// The code block is a bottom area of the statement workspace, opened at the end of the
// chain when generation starts. It holds, in this order: the SECTION DESCRIPTOR (22
// words), the descriptor lists, the instructions from the program start on and, once the
// block is closed, the storage image. Its area header names the SECTION DESCRIPTOR (the
// compile driver copies from there to the area's end). Positions inside the block are word
// indexes from the SECTION DESCRIPTOR; instruction indexes count from the program start.
// Instruction lengths and branch positions are the MAE's (exec/datop2/instruction_set.h).
//
// An instruction costs one allocation at the end of the area; merging looks only at the
// last instruction. The tree's area stays current between calls, so node offsets keep
// their meaning while the generator emits.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>

#include "compiler/front/workspace/compile_context.h"
#include "compiler/optgen/codegen/work_area.h"
#include "runtime/platform/api.h"

// --- The code block ---------------------------------------------------------------------------
// Opens the code block after the tree's area; the tree's area stays current.
TAVIK_API void qbmemi(tavik::compiler::CompileContext* context);
// Allocates the SECTION DESCRIPTOR and names it in the area header.
TAVIK_API void qbopsd(tavik::compiler::CompileContext* context);
// Fixes the program start at the current end of the block.
TAVIK_API void qboppg(tavik::compiler::CompileContext* context);
// Appends the storage image, fills the SECTION DESCRIPTOR, resolves the branches and puts
// the code block's area offset into *out.
TAVIK_API void qbmemc(tavik::compiler::CompileContext* context, std::int32_t* out);

// --- Emitters: one instruction of 1 to 15 words, returning its index ----------------------------
// qbemt3 merges adjacent SNV ranges, qbemt4 adjacent MVB moves, and qbemt5 turns typed moves
// of fitting lengths into MVB.
TAVIK_API std::int32_t qbemt1(tavik::compiler::CompileContext* context, std::int32_t opcode);
TAVIK_API std::int32_t qbemt2(tavik::compiler::CompileContext* context, std::int32_t opcode, std::int32_t a1);
TAVIK_API std::int32_t qbemt3(tavik::compiler::CompileContext* context, std::int32_t opcode, std::int32_t a1,
                              std::int32_t a2);
TAVIK_API std::int32_t qbemt4(tavik::compiler::CompileContext* context, std::int32_t opcode, std::int32_t a1,
                              std::int32_t a2, std::int32_t a3);
TAVIK_API std::int32_t qbemt5(tavik::compiler::CompileContext* context, std::int32_t opcode, std::int32_t a1,
                              std::int32_t a2, std::int32_t a3, std::int32_t a4);
TAVIK_API std::int32_t qbemt6(tavik::compiler::CompileContext* context, std::int32_t opcode, std::int32_t a1,
                              std::int32_t a2, std::int32_t a3, std::int32_t a4, std::int32_t a5);
TAVIK_API std::int32_t qbemt7(tavik::compiler::CompileContext* context, std::int32_t opcode, std::int32_t a1,
                              std::int32_t a2, std::int32_t a3, std::int32_t a4, std::int32_t a5, std::int32_t a6);
TAVIK_API std::int32_t qbemt8(tavik::compiler::CompileContext* context, std::int32_t opcode, std::int32_t a1,
                              std::int32_t a2, std::int32_t a3, std::int32_t a4, std::int32_t a5, std::int32_t a6,
                              std::int32_t a7);
TAVIK_API std::int32_t qbemt9(tavik::compiler::CompileContext* context, std::int32_t opcode, std::int32_t a1,
                              std::int32_t a2, std::int32_t a3, std::int32_t a4, std::int32_t a5, std::int32_t a6,
                              std::int32_t a7, std::int32_t a8);
TAVIK_API std::int32_t qbemta(tavik::compiler::CompileContext* context, std::int32_t opcode, std::int32_t a1,
                              std::int32_t a2, std::int32_t a3, std::int32_t a4, std::int32_t a5, std::int32_t a6,
                              std::int32_t a7, std::int32_t a8, std::int32_t a9);
TAVIK_API std::int32_t qbemtb(tavik::compiler::CompileContext* context, std::int32_t opcode, std::int32_t a1,
                              std::int32_t a2, std::int32_t a3, std::int32_t a4, std::int32_t a5, std::int32_t a6,
                              std::int32_t a7, std::int32_t a8, std::int32_t a9, std::int32_t a10);
TAVIK_API std::int32_t qbemtc(tavik::compiler::CompileContext* context, std::int32_t opcode, std::int32_t a1,
                              std::int32_t a2, std::int32_t a3, std::int32_t a4, std::int32_t a5, std::int32_t a6,
                              std::int32_t a7, std::int32_t a8, std::int32_t a9, std::int32_t a10, std::int32_t a11);
TAVIK_API std::int32_t qbemtd(tavik::compiler::CompileContext* context, std::int32_t opcode, std::int32_t a1,
                              std::int32_t a2, std::int32_t a3, std::int32_t a4, std::int32_t a5, std::int32_t a6,
                              std::int32_t a7, std::int32_t a8, std::int32_t a9, std::int32_t a10, std::int32_t a11,
                              std::int32_t a12);
TAVIK_API std::int32_t qbemte(tavik::compiler::CompileContext* context, std::int32_t opcode, std::int32_t a1,
                              std::int32_t a2, std::int32_t a3, std::int32_t a4, std::int32_t a5, std::int32_t a6,
                              std::int32_t a7, std::int32_t a8, std::int32_t a9, std::int32_t a10, std::int32_t a11,
                              std::int32_t a12, std::int32_t a13);
TAVIK_API std::int32_t qbemtf(tavik::compiler::CompileContext* context, std::int32_t opcode, std::int32_t a1,
                              std::int32_t a2, std::int32_t a3, std::int32_t a4, std::int32_t a5, std::int32_t a6,
                              std::int32_t a7, std::int32_t a8, std::int32_t a9, std::int32_t a10, std::int32_t a11,
                              std::int32_t a12, std::int32_t a13, std::int32_t a14);

// --- Labels and branches --------------------------------------------------------------------------
// The next label number, 1..1,024.
TAVIK_API std::int32_t qbglno(tavik::compiler::CompileContext* context);
// Binds a label to an instruction index.
TAVIK_API void qbptla(tavik::compiler::CompileContext* context, std::int32_t label, std::int32_t index);
// Records that operand `position` (1 the first operand) of the instruction at `index`
// branches to the label.
TAVIK_API void qbptpa(tavik::compiler::CompileContext* context, std::int32_t label, std::int32_t index,
                      std::int32_t position);
// The index the next instruction will get.
TAVIK_API std::int32_t qbgnia(tavik::compiler::CompileContext* context);
// The distance for a backward branch to `index` from the instruction emitted next.
TAVIK_API std::int32_t qbcria(tavik::compiler::CompileContext* context, std::int32_t index);

// --- Words of the block ---------------------------------------------------------------------------
// n bytes at the end of the block; returns their word index.
TAVIK_API std::int32_t qbseal(tavik::compiler::CompileContext* context, std::int32_t n);
// Address of a word index (valid until the workspace restarts).
TAVIK_API std::uint8_t* qbsaad(tavik::compiler::CompileContext* context, std::int32_t index);
// Address of the SECTION DESCRIPTOR.
TAVIK_API std::uint8_t* qbsdad(tavik::compiler::CompileContext* context);
// Bytes of w words.
TAVIK_API std::int32_t qbwaba(std::int32_t w);

namespace tavik::compiler::codegen {

// Pseudo-opcode of qbemt5: an MVB of exactly the target length in bytes.
inline constexpr std::int32_t move_exact_bytes = 10'001;

// The instruction op with its operands appended as they are, merging with nothing: what
// qbemt1, qbemt2 and qbemt6 to qbemtf write, and qbemt3 to qbemt5 when they do not merge.
// Returns its index.
std::int32_t emit_unmerged(CompileContext& c, std::int32_t op, std::span<const std::int32_t> operands);

// Byte address of a word index of the block (the code block's area need not be current).
// In line, with the word accessors below: the emitters and list writers use them for
// every word they place.
inline std::uint8_t* block_address(CompileContext& c, std::int32_t index) {
  const CodeBlockState& b = work_area(c).block;
  return c.workspace_base + b.code_area - 1 + b.descriptor_offset + 4 * index;
}

// Word of the block by its index from the SECTION DESCRIPTOR.
inline std::int32_t block_word(CompileContext& c, std::int32_t index) {
  std::int32_t v;
  std::memcpy(&v, block_address(c, index), sizeof v);
  return v;
}
inline void set_block_word(CompileContext& c, std::int32_t index, std::int32_t value) {
  std::memcpy(block_address(c, index), &value, sizeof value);
}

// Word w (from 0) of the SECTION DESCRIPTOR.
inline std::int32_t descriptor_word(CompileContext& c, std::int32_t w) { return block_word(c, w); }
inline void set_descriptor_word(CompileContext& c, std::int32_t w, std::int32_t value) {
  set_block_word(c, w, value);
}

}  // namespace tavik::compiler::codegen
