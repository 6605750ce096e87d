// Program assembly: the code block, the emitters and branch resolution (assembly.h).
#include "compiler/optgen/codegen/assembly.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/diagnostics.h"
#include "compiler/front/workspace/workspace.h"
#include "compiler/optgen/codegen/opcodes.h"
#include "compiler/optgen/codegen/work_area.h"
#include "exec/datop2/instruction_set.h"
#include "exec/records/section_descriptor_layout.h"

namespace tavik::compiler::codegen {
namespace {


// The merging in qbemt3 and qbemt4 rewrites operands 1 and 2 of SNV and 1 to 3 of MVB in place.
// Should the instruction set change either length, those writes would no longer fit the
// instruction, so the build stops here.
static_assert(exec::instruction_info(op::snv).length == 3 && exec::instruction_info(op::mvb).length == 4);

// Bytes used of the code block's area, header included: the offset of the next allocation.
std::int32_t assembly_end(CompileContext& c) { return area_word(c, work_area(c).block.code_area, ws::header_used); }

// n bytes at the end of the code block; the tree's area stays current. The block's area is
// not looked for in the chain: nothing between qbmemi and qbmemc closes an area or starts
// the workspace again, so the area qbmemi opened is still open (an area opened after it is
// still refused by the allocation itself).
std::int32_t assembly_allocate(CompileContext& c, std::int32_t n) {
  // The result is a byte offset within the area; callers turn it into a word index by subtracting
  // descriptor_offset and dividing by 4.
  return allocate_in_area(c, work_area(c).block.code_area, n);
}

// Operand w (1 the first) of the last instruction, and its opcode (0 when none was emitted).
std::int32_t last_word(CompileContext& c, std::int32_t w) {
  // last_instruction counts from the program start but block_word counts from the SECTION
  // DESCRIPTOR, so the two are added. With w = 0 this is the opcode.
  const CodeBlockState& b = work_area(c).block;
  return block_word(c, b.program_start + b.last_instruction + w);
}
// Needs an emitted instruction. The emitters reach it only after mergeable_opcode has returned the
// opcode they merge with.
void set_last_word(CompileContext& c, std::int32_t w, std::int32_t value) {
  const CodeBlockState& b = work_area(c).block;
  set_block_word(c, b.program_start + b.last_instruction + w, value);
}
std::int32_t last_opcode(CompileContext& c) {
  // Without the test for -1, the word just before the program start would be read as if it were an
  // opcode.
  return work_area(c).block.last_instruction < 0 ? 0 : last_word(c, 0);
}
// The opcode of the last instruction when the next one may merge into it: not when a label
// was bound between them, since a branch to the label must run the next instruction alone.
std::int32_t mergeable_opcode(CompileContext& c) {
  // Example: the last instruction is at 4 and has 3 words, so the next index is 7; a label bound
  // at 7 makes this return 0. The next instruction emitted moves qbgnia on, so label_at_end stops
  // matching by itself and needs no reset.
  return work_area(c).block.label_at_end == qbgnia(&c) ? 0 : last_opcode(c);
}

// The merged moves would read what they write.
bool moves_overlap(std::int32_t target, std::int32_t source, std::int32_t length) {
  // Ranges that only touch do not overlap: target 0, source 8, length 8 gives false, while length
  // 12 gives true, because the target then reaches into the source.
  return (target <= source && target + length > source) || (source <= target && source + length > target);
}

// Every patch record: the operand := label's index - the instruction's index.
void resolve_patches(CompileContext& c) {
  WorkArea& w = work_area(c);
  for (std::int32_t i = 0; i < w.patch_count; ++i) {
    const PatchRecord& p = w.patches[static_cast<std::size_t>(i)];
    // The distance counts from the branch instruction itself, not from the one after it. A branch
    // at 12 to a label at 20 gets 8, and one to a label at 5 gets -7. A label named by a patch
    // must therefore be bound before the block is closed.
    set_block_word(c, w.block.program_start + p.instruction + p.position,
                   w.labels[static_cast<std::size_t>(p.label)] - p.instruction);
  }
}

}  // namespace

// Writes the opcode word and the operands behind it, then makes this the last instruction, the one
// a following SNV or MVB may merge into. The returned index counts from the program start, so
// qboppg has to come first.
std::int32_t emit_unmerged(CompileContext& c, std::int32_t op, std::span<const std::int32_t> operands) {
  const auto n = static_cast<std::int32_t>(operands.size());
  const std::int32_t at = assembly_allocate(c, 4 * (n + 1));
  CodeBlockState& b = work_area(c).block;
  // Example: with the descriptor at byte 40, a program start of 30 words and new bytes at 180, the
  // index is (180 - 40) / 4 - 30 = 5.
  const std::int32_t index = (at - b.descriptor_offset) / 4 - b.program_start;
  std::uint8_t* to = block_address(c, b.program_start + index);
  std::memcpy(to, &op, sizeof op);
  // qbemt1 passes no operands, and an empty span may have a null data pointer, which memcpy must
  // not get even for zero bytes.
  if (n > 0) std::memcpy(to + sizeof op, operands.data(), 4 * operands.size());
  b.last_instruction = index;
  return index;
}

}  // namespace tavik::compiler::codegen

using tavik::compiler::CompileContext;
namespace cg = tavik::compiler::codegen;

// First call of a program: it resets the work area's block, tables and storage state, so nothing
// of an earlier program is merged into or patched. qbopsd, qboppg, the emitters and at last qbmemc
// follow.
void qbmemi(CompileContext* context) {
  cg::WorkArea& w = cg::work_area(*context);
  w.block = {};
  // The tree's area is noted before the new one is opened and handed to qqwswb afterwards, which
  // makes it current again. In another order the code area would be noted as the tree's.
  w.block.tree_area = qqwsrb(context);
  w.block.code_area = qqwsop(context);
  qqwswb(context, w.block.tree_area);
  // 0 is a valid instruction index and a valid place for a label, so "none yet" has to be -1 for
  // both fields.
  w.block.last_instruction = -1;
  w.block.label_at_end = -1;
  // Resetting the counts is enough for the label and patch tables: their slots are written again
  // from the front as new entries come.
  w.label_count = 0;
  w.patch_count = 0;
  w.registry_count = 0;
  w.storage = {};
  context->storage_image = nullptr;
  context->storage_image_bytes = 0;
  context->storage_image_cleared = 0;
  context->storage_image_index = 0;
}

// Must be the first allocation that is addressed by word index, since descriptor_offset, set here,
// is the origin of those indexes.
void qbopsd(CompileContext* context) {
  namespace sd = tavik::exec::section_descriptor;
  cg::WorkArea& w = cg::work_area(*context);
  const std::int32_t at = cg::assembly_allocate(*context, cg::descriptor_words * 4);
  tavik::compiler::set_area_word(*context, w.block.code_area, tavik::compiler::ws::header_user, at);
  w.block.descriptor_at = at;
  // Has to be set before the copy below, because block_address(0) is computed from it.
  w.block.descriptor_offset = at;
  // Built aside and placed in one copy.
  std::array<std::int32_t, cg::descriptor_words> words{};
  words[sd::section_id] = 1;
  // The words from compound_stack to current_user start as -1, the last one included, hence the +
  // 1 on the end of the range. The others stay 0 until they are set, some of them in qbmemc.
  std::fill(words.begin() + sd::compound_stack, words.begin() + sd::current_user + 1, -1);
  std::memcpy(cg::block_address(*context, 0), words.data(), sizeof words);
}

// Whatever was allocated since qbopsd, such as the descriptor lists, ends up before the program.
// Calling this later than the first instruction would shift the origin its index was counted from.
void qboppg(CompileContext* context) {
  cg::CodeBlockState& b = cg::work_area(*context).block;
  const std::int32_t end = cg::assembly_end(*context);
  // The same place in two units: program_start in words from the descriptor, instruction_base in
  // bytes from the start of the area. A descriptor at 40 and an end at 160 give 30 and 160.
  b.program_start = (end - b.descriptor_offset) / 4;
  b.instruction_base = end;
}

// Closes the program. The storage image goes behind the last instruction, so an instruction
// emitted after this would lie beyond the image.
void qbmemc(CompileContext* context, std::int32_t* out) {
  namespace sd = tavik::exec::section_descriptor;
  cg::WorkArea& w = cg::work_area(*context);
  w.storage.final_length = w.storage.next_free;
  const std::int32_t length = w.storage.final_length;
  const std::int32_t index = qbseal(context, length);
  // The image ends on a word: the bytes after its last one are cleared, or they would carry
  // whatever the workspace held before into the program.
  const std::int32_t padded = (length + 3) / 4 * 4;
  // An empty image is not copied, as storage_image may still be the null that qbmemi put there.
  // The descriptor then names the end of the block with size 0.
  if (padded > 0) {
    std::uint8_t* to = qbsaad(context, index);
    std::memcpy(to, context->storage_image, static_cast<std::size_t>(length));
    std::fill(to + length, to + padded, std::uint8_t{0});
  }
  // The descriptor counts in words while the storage state counts in bytes. The image size is
  // rounded up, so 10 bytes become 3 words; the offset is already a word index.
  cg::set_descriptor_word(*context, sd::storage_offset, index);
  cg::set_descriptor_word(*context, sd::storage_size, (length + 3) / 4);
  cg::set_descriptor_word(*context, sd::constant_size, w.storage.constant_size / 4);
  cg::set_descriptor_word(*context, sd::program_type, context->statement_type);
  cg::set_descriptor_word(*context, sd::program_start, w.block.program_start);
  context->storage_image_index = index;
  // Branch operands are overwritten in place, so the image and the instructions keep their
  // positions. Labels may be bound up to this point, which is what lets a branch point forward.
  cg::resolve_patches(*context);
  *out = w.block.code_area;
}

// --- Emitters ------------------------------------------------------------------------------------

std::int32_t qbemt1(CompileContext* c, std::int32_t op) { return cg::emit_unmerged(*c, op, {}); }
// The temporary array behind the span lives until the end of the whole expression, long enough for
// the operands to be copied into the block.
std::int32_t qbemt2(CompileContext* c, std::int32_t op, std::int32_t a1) {
  return cg::emit_unmerged(*c, op, std::array{a1});
}

// For SNV, a is the start of a range and b its length. When the range touches that of the last
// instruction, that one is widened and its index returned, so a caller can't assume that a new
// instruction was added.
std::int32_t qbemt3(CompileContext* c, std::int32_t op, std::int32_t a, std::int32_t b) {
  // Opcode 0 asks for an SNV that stays on its own.
  if (op == cg::op::snv && cg::mergeable_opcode(*c) == cg::op::snv) {
    const std::int32_t last_a = cg::last_word(*c, 1);
    const std::int32_t last_b = cg::last_word(*c, 2);
    // The new range ends where the last one begins: (10, 4) after (14, 6) becomes (10, 10).
    if (a + b == last_a) {
      cg::set_last_word(*c, 1, a);
      cg::set_last_word(*c, 2, last_b + b);
      return cg::work_area(*c).block.last_instruction;
    }
    // The new range begins where the last one ends: (14, 6) after (10, 4) becomes (10, 10), with
    // the start unchanged.
    if (last_a + last_b == a) {
      cg::set_last_word(*c, 2, last_b + b);
      return cg::work_area(*c).block.last_instruction;
    }
  }
  // Opcode 0 fails the merge test above, comes straight here and is written as an ordinary SNV.
  return cg::emit_unmerged(*c, op == 0 ? cg::op::snv : op, std::array{a, b});
}

// Two MVB moves become one only if both target and source continue in the same direction; adjacent
// targets with sources elsewhere stay two moves.
std::int32_t qbemt4(CompileContext* c, std::int32_t op, std::int32_t target, std::int32_t source,
                    std::int32_t length) {
  if (op == cg::op::mvb && cg::mergeable_opcode(*c) == cg::op::mvb) {
    const std::int32_t t = cg::last_word(*c, 1);
    const std::int32_t s = cg::last_word(*c, 2);
    const std::int32_t l = cg::last_word(*c, 3);
    const std::int32_t merged = l + length;
    // The new move lies just before the last one: (100, 200, 4) after (104, 204, 8) becomes (100,
    // 200, 12).
    if (t == target + length && s == source + length) {
      // Overlap is tested on the joined ranges, since two moves that are fine one after the other
      // may not be as one. Moving 8 bytes from 8 to 0 and then 8 from 16 to 8 would join into 16
      // bytes from 8 to 0, where source and target overlap, so such a pair stays separate.
      if (!cg::moves_overlap(target, source, merged)) {
        cg::set_last_word(*c, 1, target);
        cg::set_last_word(*c, 2, source);
        cg::set_last_word(*c, 3, merged);
        return cg::work_area(*c).block.last_instruction;
      }
    } else if (t + l == target && s + l == source && !cg::moves_overlap(t, s, merged)) {
      // The new move continues the last one, so only the length grows; both starts already fit.
      cg::set_last_word(*c, 3, merged);
      return cg::work_area(*c).block.last_instruction;
    }
  }
  return cg::emit_unmerged(*c, op, std::array{target, source, length});
}

// A typed move whose bytes can be copied as they are becomes an MVB through qbemt4 and may merge
// there, so the index returned can be that of an earlier instruction. The remaining moves keep
// their opcode and both lengths.
std::int32_t qbemt5(CompileContext* c, std::int32_t op, std::int32_t target, std::int32_t target_length,
                    std::int32_t source, std::int32_t source_length) {
  // A target of 5 with a source of 8 takes just the leading qqcwdt(5) bytes. A target longer than
  // its source can't be done this way, as the copy would read past the source's end.
  if ((op == cg::op::mvc || op == cg::op::mvp) && target_length <= source_length) {
    return qbemt4(c, cg::op::mvb, target, source, qqcwdt(target_length));
  }
  // Same rule as for MVC, but the byte count comes from qquwdt, as lengths of this kind have their
  // own conversion to bytes.
  if (op == cg::op::muc && target_length <= source_length) return qbemt4(c, cg::op::mvb, target, source, qquwdt(target_length));
  // Here a shorter target is not enough: the lengths must be equal, otherwise the MVN stays.
  if (op == cg::op::mvn && target_length == source_length) return qbemt4(c, cg::op::mvb, target, source, qqnwdt(target_length));
  // The target length is already in bytes and goes in unconverted; source_length is ignored. The
  // pseudo-opcode itself is never written to the block.
  if (op == cg::move_exact_bytes) return qbemt4(c, cg::op::mvb, target, source, target_length);
  return cg::emit_unmerged(*c, op, std::array{target, target_length, source, source_length});
}

// From here on nothing merges. The last character of an emitter's name is the instruction's length
// in words, opcode included, going on with letters after 9: qbemt6 writes 6 words, qbemta 10 and
// qbemtf 15.
std::int32_t qbemt6(CompileContext* c, std::int32_t op, std::int32_t a1, std::int32_t a2, std::int32_t a3,
                    std::int32_t a4, std::int32_t a5) {
  return cg::emit_unmerged(*c, op, std::array{a1, a2, a3, a4, a5});
}
std::int32_t qbemt7(CompileContext* c, std::int32_t op, std::int32_t a1, std::int32_t a2, std::int32_t a3,
                    std::int32_t a4, std::int32_t a5, std::int32_t a6) {
  return cg::emit_unmerged(*c, op, std::array{a1, a2, a3, a4, a5, a6});
}
std::int32_t qbemt8(CompileContext* c, std::int32_t op, std::int32_t a1, std::int32_t a2, std::int32_t a3,
                    std::int32_t a4, std::int32_t a5, std::int32_t a6, std::int32_t a7) {
  return cg::emit_unmerged(*c, op, std::array{a1, a2, a3, a4, a5, a6, a7});
}
std::int32_t qbemt9(CompileContext* c, std::int32_t op, std::int32_t a1, std::int32_t a2, std::int32_t a3,
                    std::int32_t a4, std::int32_t a5, std::int32_t a6, std::int32_t a7, std::int32_t a8) {
  return cg::emit_unmerged(*c, op, std::array{a1, a2, a3, a4, a5, a6, a7, a8});
}
std::int32_t qbemta(CompileContext* c, std::int32_t op, std::int32_t a1, std::int32_t a2, std::int32_t a3,
                    std::int32_t a4, std::int32_t a5, std::int32_t a6, std::int32_t a7, std::int32_t a8,
                    std::int32_t a9) {
  return cg::emit_unmerged(*c, op, std::array{a1, a2, a3, a4, a5, a6, a7, a8, a9});
}
std::int32_t qbemtb(CompileContext* c, std::int32_t op, std::int32_t a1, std::int32_t a2, std::int32_t a3,
                    std::int32_t a4, std::int32_t a5, std::int32_t a6, std::int32_t a7, std::int32_t a8,
                    std::int32_t a9, std::int32_t a10) {
  return cg::emit_unmerged(*c, op, std::array{a1, a2, a3, a4, a5, a6, a7, a8, a9, a10});
}
std::int32_t qbemtc(CompileContext* c, std::int32_t op, std::int32_t a1, std::int32_t a2, std::int32_t a3,
                    std::int32_t a4, std::int32_t a5, std::int32_t a6, std::int32_t a7, std::int32_t a8,
                    std::int32_t a9, std::int32_t a10, std::int32_t a11) {
  return cg::emit_unmerged(*c, op, std::array{a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11});
}
std::int32_t qbemtd(CompileContext* c, std::int32_t op, std::int32_t a1, std::int32_t a2, std::int32_t a3,
                    std::int32_t a4, std::int32_t a5, std::int32_t a6, std::int32_t a7, std::int32_t a8,
                    std::int32_t a9, std::int32_t a10, std::int32_t a11, std::int32_t a12) {
  return cg::emit_unmerged(*c, op, std::array{a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12});
}
std::int32_t qbemte(CompileContext* c, std::int32_t op, std::int32_t a1, std::int32_t a2, std::int32_t a3,
                    std::int32_t a4, std::int32_t a5, std::int32_t a6, std::int32_t a7, std::int32_t a8,
                    std::int32_t a9, std::int32_t a10, std::int32_t a11, std::int32_t a12, std::int32_t a13) {
  return cg::emit_unmerged(*c, op, std::array{a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13});
}
// The longest form: the opcode and 14 operands, 60 bytes in one allocation.
std::int32_t qbemtf(CompileContext* c, std::int32_t op, std::int32_t a1, std::int32_t a2, std::int32_t a3,
                    std::int32_t a4, std::int32_t a5, std::int32_t a6, std::int32_t a7, std::int32_t a8,
                    std::int32_t a9, std::int32_t a10, std::int32_t a11, std::int32_t a12, std::int32_t a13,
                    std::int32_t a14) {
  return cg::emit_unmerged(*c, op, std::array{a1, a2, a3, a4, a5, a6, a7, a8, a9, a10, a11, a12, a13, a14});
}

// --- Labels and branches ----------------------------------------------------------------------------

std::int32_t qbglno(CompileContext* context) {
  cg::WorkArea& w = cg::work_area(*context);
  // Tested before the count goes up, so label_limit is the last number handed out.
  if (w.label_count >= cg::label_limit) tavik::compiler::limit_exceeded(*context, cg::err::label_table);
  // Numbers start at 1, as the count is raised before it is returned. The label has no position
  // until qbptla binds it.
  return ++w.label_count;
}

void qbptla(CompileContext* context, std::int32_t label, std::int32_t index) {
  cg::WorkArea& w = cg::work_area(*context);
  w.labels[static_cast<std::size_t>(label)] = index;
  // Only a label at the very end of the program blocks merging. One bound to an earlier
  // instruction leaves the note alone, since the next instruction is not its target.
  if (index == qbgnia(context)) w.block.label_at_end = index;
}

// The label need not be bound yet: only its number is kept, and qbmemc works out the distance. The
// instruction's operand can hold any value until then.
void qbptpa(CompileContext* context, std::int32_t label, std::int32_t index, std::int32_t position) {
  cg::WorkArea& w = cg::work_area(*context);
  if (w.patch_count >= cg::patch_limit) tavik::compiler::limit_exceeded(*context, cg::err::patch_table);
  // The record's order is instruction, position, label, unlike that of the parameters.
  w.patches[static_cast<std::size_t>(w.patch_count++)] = {index, position, label};
}

std::int32_t qbgnia(CompileContext* context) {
  const cg::CodeBlockState& b = cg::work_area(*context).block;
  // Derived from the end of the area and not from a counter, so it also moves when qbseal adds
  // words to the block.
  return (cg::assembly_end(*context) - b.descriptor_offset) / 4 - b.program_start;
}

// Follows the rule of resolve_patches, target minus branch: a loop head at 5 and a next index of
// 12 give -7. The value is right only if the branch is the very next instruction emitted.
std::int32_t qbcria(CompileContext* context, std::int32_t index) { return index - qbgnia(context); }

// --- Words of the block ---------------------------------------------------------------------------

std::int32_t qbseal(CompileContext* context, std::int32_t n) {
  // n is in bytes, but the result is a word index from the SECTION DESCRIPTOR, not from the
  // program start as the emitters return.
  const std::int32_t at = cg::assembly_allocate(*context, n);
  return (at - cg::work_area(*context).block.descriptor_offset) / 4;
}

// To address an instruction, the program start has to be added to its index first.
std::uint8_t* qbsaad(CompileContext* context, std::int32_t index) {
  return cg::block_address(*context, index);
}

std::uint8_t* qbsdad(CompileContext* context) { return cg::block_address(*context, 0); }

std::int32_t qbwaba(std::int32_t w) { return w * 4; }
