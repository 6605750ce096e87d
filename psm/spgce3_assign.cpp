// The node code generator's value computations: the operator and function-name nodes that
// record an operation, and the assignment node that emits it into the target's storage.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "exec/da2/opcodes.h"
#include "exec/datop2/instruction_set.h"
#include "psm/ccb_layout.h"
#include "psm/node_code.h"
#include "psm/psm_records.h"
#include "psm/spali3.h"
#include "psm/spass3.h"
#include "psm/spatt3.h"
#include "psm/spchk3.h"
#include "psm/spexe3.h"
#include "psm/spgce3.h"
#include "psm/spgci3.h"
#include "psm/spgen3.h"
#include "psm/spgst3.h"
#include "psm/spsas3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"
#include "psm/sptypes3.h"
#include "types/decimal/decimal_display.h"

namespace tavik::psm {

namespace {

namespace gca_op = exec::op;

// Node kinds are turned into an opcode and a sub-code, which wait in the control block until the
// assignment node is generated. That node first settles the target's storage, then looks at the
// class of its source and builds the operand words of a store, an arithmetic operation, a built-in
// call or a pattern. The two steps share only control block words: the pending opcode and
// operation, the operand registers, the operand stack with its argument count, and the collation.
// The recording must therefore come before the assignment, and ending the statement must come
// last.
constexpr std::int32_t gca_no_instruction = -1;
// The longest list built here, that of rpx, has 14 words. Assigning a shorter list sets the
// remaining words to zero, so unused operands are zero and not left over.
constexpr std::int32_t gca_words = 16;
using GcaWords = std::array<std::int32_t, gca_words>;

// Attribute kinds of the operation nodes.
constexpr std::int32_t gca_attribute_pattern_form = 15;  // 17, 18: the pattern compilation's variant
constexpr std::int32_t gca_attribute_trim_side = 12;     // 86: which side TRIM takes
// This size and the precision below belong together: the reservation uses the bytes and the
// instructions name the precision, so neither can change alone.
constexpr std::int32_t gca_work_bytes = 7;  // a work number of precision 10
constexpr std::int32_t gca_work_precision = 10;

// One recorded operation: the node kind, its opcode and sub-code.
struct GcaOperation {
  // Search key of gca_record. The first match wins, so a kind may stand in the table only once.
  std::int32_t kind;
  // Kind 125 has gca_no_instruction here: its statement ends without an instruction, although its
  // sub-code is still recorded.
  std::int32_t opcode;
  std::int32_t sub;
};

// Kinds that share an opcode differ in the sub-code, which most built-ins pass on as the first
// operand word: 47, 48 and 52 all give dtc, with 1, 2 and 3. A new opcode also needs its operand
// words in gca_arithmetic or gca_builtin.
constexpr GcaOperation gca_operations[] = {
    {19, gca_op::apx, 0},  {37, gca_op::nfc, 23},  {45, gca_op::nfc, 21},  {71, gca_op::nfc, 22},
    {82, gca_op::nfc, 24}, {38, gca_op::chr, 0},   {39, gca_op::asc, 0},   {40, gca_op::ufi, 0},
    {41, gca_op::ifu, 0},  {42, gca_op::chl, 42},  {46, gca_op::chl, 46},  {76, gca_op::chl, 76},
    {47, gca_op::dtc, 1},  {48, gca_op::dtc, 2},   {52, gca_op::dtc, 3},   {50, gca_op::uop, 2},
    {51, gca_op::uop, 1},  {123, gca_op::uop, 4},  {53, gca_op::trg, 1},   {54, gca_op::trg, 2},
    {55, gca_op::trg, 3},  {59, gca_op::trg, 4},   {60, gca_op::trg, 5},   {61, gca_op::trg, 6},
    {63, gca_op::trg, 7},  {64, gca_op::trg, 8},   {66, gca_op::trg, 9},   {67, gca_op::trg, 10},
    {68, gca_op::trg, 11}, {69, gca_op::trg, 12},  {62, gca_op::trg, 13},  {56, gca_op::trt, 31},
    {65, gca_op::trt, 32}, {58, gca_op::dtw, 1},   {89, gca_op::dtw, 2},   {57, gca_op::dtw, 3},
    {72, gca_op::ran, 0},  {88, gca_op::ulx, 2},   {73, gca_op::ulx, 3},   {74, gca_op::mod, 0},
    {75, gca_op::mvb, 0},  {77, gca_op::pst, 0},   {78, gca_op::pox, 0},   {79, gca_op::rep, 0},
    {80, gca_op::rpx, 0},  {81, gca_op::tru, 3},   {87, gca_op::tru, 4},   {83, gca_op::snx, 0},
    {84, gca_op::sus, 0},  {85, gca_op::tal, 0},   {91, gca_op::gdc, 38},  {93, gca_op::gdc, 31},
    {94, gca_op::gdc, 26}, {95, gca_op::gdc, 27},  {96, gca_op::gdc, 34},  {97, gca_op::gdc, 35},
    {98, gca_op::gdc, 36}, {100, gca_op::gdc, 28}, {101, gca_op::gdc, 29}, {102, gca_op::gdc, 10},
    {104, gca_op::gdc, 23}, {105, gca_op::gdc, 24}, {106, gca_op::gdc, 25}, {107, gca_op::gdc, 11},
    {108, gca_op::gdc, 12}, {109, gca_op::gdc, 13}, {110, gca_op::gdc, 14}, {112, gca_op::gdc, 15},
    {113, gca_op::gdc, 16}, {114, gca_op::gdc, 17}, {115, gca_op::gdc, 9},  {116, gca_op::gdc, 18},
    {117, gca_op::gdc, 19}, {118, gca_op::gdc, 20}, {119, gca_op::gdc, 21}, {120, gca_op::gdc, 22},
    {103, gca_op::gdi, 8},  {122, gca_op::gdi, 30}, {92, gca_op::gdi, 32},  {121, gca_op::gdi, 33},
    {99, gca_op::gdi, 37},  {111, gca_op::gdi, 37}, {124, gca_op::add, 1},  {126, gca_op::sub, 2},
    {128, gca_op::mul, 3},  {129, gca_op::div, 4},  {127, gca_op::srs, 6},  {125, gca_no_instruction, 5},
    {185, gca_op::seq, 1},  {186, gca_op::seq, 2},
};

// Kinds whose code is special beyond their opcode and sub-code.
constexpr std::int32_t gca_special_kinds[] = {17, 18, 34, 36, 43, 44, 70, 86, 90};

using GcaNode = NodeCode;

// Zero stands for no type. gca_assignment tests for it before it has the value checked.
std::int32_t gca_type_of(MemPool* pool, std::int32_t s) {
  std::int32_t type = 0;
  spgsa3_c(pool, s, attribute::data_type, &type);
  return type;
}

// The result is the attribute's index, not its content. Callers read on from it, with
// attribute::value for a number or attribute::type_code for a type.
std::int32_t gca_node_attribute(MemPool* pool, std::int32_t node, std::int32_t kind) {
  std::int32_t a = 0;
  spgpa3_c(pool, node, kind, &a);
  return a;
}

// Values of these types are counted at three bytes a character, which decides the width, the place
// of a varying length and the need for a cast.
bool gca_national(std::int32_t code) { return code == psm_type::nchar || code == psm_type::nvarchar; }

// The operand words of one value: A(x), P(x), L(x) and its character width.
struct GcaValue {
  // Zero marks an absent value, which gca_builtin takes as a NULL argument.
  std::int32_t symbol = 0;
  std::int32_t type = 0;
  std::int32_t code = 0;
  std::int32_t a = 0;
  // Taken from the type, in characters for the national types, so it is not a byte count there.
  std::int32_t p = 0;
  // Position of the current length of a varying value; -1 says that there is none.
  std::int32_t l = -1;
  std::int32_t width = 1;
  // Bytes of storage the symbol holds, as opposed to the length its type declares.
  std::int32_t size = 0;
};

GcaValue gca_value(MemPool* pool, std::int32_t s) {
  GcaValue v;
  // The defaults stay, so callers can put the words of an absent value into an operand list
  // without testing for it.
  if (s == 0) return v;
  v.symbol = s;
  v.type = gca_type_of(pool, s);
  v.code = rd(pool, v.type, attribute::type_code);
  v.a = rd(pool, s, storage_word::offset);
  v.p = rd(pool, v.type, attribute::type_length);
  v.size = rd(pool, s, storage_word::size);
  // The length lies behind the data and one more byte: a value at offset 100 with declared length
  // 20 has its length at 121.
  if (v.code == psm_type::varchar || v.code == psm_type::varbinary) v.l = v.a + v.p + 1;
  // The same layout at three bytes a character: offset 100 and length 20 give 161.
  if (v.code == psm_type::nvarchar) v.l = v.a + 3 * v.p + 1;
  v.width = gca_national(v.code) ? 3 : 1;
  return v;
}

// ---- operation-recording nodes --------------------------------------------------------

void gca_record(const GcaNode& n, std::int32_t kind) {
  // Cases that leave the switch with break have both values stored below. Those that return, such
  // as 34, 36 and 90, must not disturb the opcode already recorded.
  std::int32_t opcode = 0;
  std::int32_t sub = 0;
  switch (kind) {
    case 17:
    case 18: {
      opcode = gca_op::imx;
      // The sub-code is the value of the attribute's constant. With 3, gca_pattern pops one
      // operand more from the stack.
      sub = rd(n.pool, gca_node_attribute(n.pool, n.node, gca_attribute_pattern_form), attribute::value);
      break;
    }
    case 34: {
      const std::int32_t count = gca_node_attribute(n.pool, n.node, attribute_kind::item_count);
      // gca_arguments later pops exactly this many operands, so the count must match what the
      // argument nodes pushed.
      n.put(ccb::pending_arguments, rd(n.pool, count, attribute::value));
      return;
    }
    case 36: {
      // The routine's one reading of the clock for this expression.
      const std::int32_t at = n.reserve(ccb::date_snapshot_bytes);
      if (n.failed()) return;
      // The dtc functions read the clock value from this offset and fail when it is still zero, so
      // this node has to come before them.
      n.put(ccb::date_snapshot, at);
      // Emitted at once, inside the statement being assembled: its registers stay.
      const std::int32_t ends = n.get(ccb::statement_ends);
      // With the flag at zero the emission does not count as the end of the statement. The saved
      // value is put back afterwards, because the surrounding statement still depends on it.
      n.put(ccb::statement_ends, 0);
      n.emit(gca_op::sdt, {at, ccb::date_snapshot_length});
      n.put(ccb::statement_ends, ends);
      return;
    }
    case 43:
    case 44:
      opcode = gca_op::tdd;
      // The sub-code is the type code the conversion aims at. gca_builtin hands it to the store in
      // place of the target's own code.
      sub = rd(n.pool, gca_node_attribute(n.pool, n.node, attribute::data_type), attribute::type_code);
      break;
    case 70: {
      const std::int32_t code =
          rd(n.pool, gca_node_attribute(n.pool, n.node, attribute::data_type), attribute::type_code);
      // Six consecutive type codes are accepted, and the sub-code is the place among them counted
      // from one: interval_year gives 1, interval_year + 5 gives 6.
      if (code < psm_type::interval_year || code > psm_type::interval_year + 5) {
        n.fail("SPGCE3: Unexpected extract datatype");
        return;
      }
      opcode = gca_op::tnd;
      sub = code - psm_type::interval_year + 1;
      break;
    }
    case 86: {
      const std::int32_t side = rd(n.pool, gca_node_attribute(n.pool, n.node, gca_attribute_trim_side), attribute::value);
      if (side < 1 || side > 3) {
        n.fail("SPGCE3: Unexpected trim type");
        return;
      }
      // Maps the tree's numbering to the machine's: side 1 becomes 3, side 2 becomes 1 and side 3
      // becomes 2. Entry 0 only fills the index that the range check rules out.
      constexpr std::array<std::int32_t, 4> trim_sub = {0, 3, 1, 2};
      opcode = gca_op::trx;
      sub = trim_sub[static_cast<std::size_t>(side)];
      break;
    }
    case 90:
      // Only the operation is recorded. gca_builtin recognises 90 in its last branch, after all
      // the tests on the opcode.
      n.put(ccb::pending_operation, 90);
      return;
    default: {
      const auto* found = std::ranges::find_if(gca_operations, [kind](const GcaOperation& o) { return o.kind == kind; });
      if (found == std::end(gca_operations)) {
        n.fail("SPGCE3: Operation code not set");
        return;
      }
      opcode = found->opcode;
      sub = found->sub;
    }
  }
  n.put(ccb::pending_opcode, opcode);
  n.put(ccb::pending_operation, sub);
  if (opcode == gca_op::gdc || opcode == gca_op::gdi) {
    // The variable that selects the condition, when the item names one.
    const bool selects = kind != 92 && kind != 93 && kind != 122;
    // Zero is stored too, so that a variable named by an earlier item is not taken for this one.
    n.put(ccb::diagnostics_variable, selects ? spgsp3_c(n.pool, n.node) : 0);
  }
  if (opcode == gca_op::seq) {
    const std::int32_t s = spgsp3_c(n.pool, n.node);
    if (s == 0) {
      n.fail("SPGCE3: Missing symbol reference");
      return;
    }
    // The first use of the symbol reserves its word. Later uses find an offset and share it, so
    // all of them refer to the same place.
    if (rd(n.pool, s, storage_word::offset) == 0) {
      const std::int32_t word = n.reserve(4, emit::words_mode);
      if (n.failed()) return;
      wr(n.pool, s, storage_word::offset, word);
      wr(n.pool, s, storage_word::size, 4);
    }
    // The node acts as its own operand: it fills the second operand and raises the count, as no
    // operand node does it for this operation.
    n.put(ccb::second_operand, s);
    n.put(ccb::operand_count, n.get(ccb::operand_count) + 1);
  }
}

// ---- the assignment -------------------------------------------------------------------

// Unlinks the first block of the free chain at least `bytes` long; 0 when there is none.
std::int32_t gca_take_free_block(const GcaNode& n, std::int32_t bytes) {
  // Word 0 of a block links to the next one. The predecessor is kept for unlinking, and zero means
  // that the block is the head of the chain.
  std::int32_t before = 0;
  for (std::int32_t b = n.get(ccb::free_temporaries); b != 0; before = b, b = rd(n.pool, b, 0)) {
    // First fit, not best fit: with blocks of 40, 80 and 120 bytes, a request for 60 takes the one
    // of 80 and links 40 to 120.
    if (rd(n.pool, b, ccb::block_length) < bytes) continue;
    if (before == 0) {
      n.put(ccb::free_temporaries, rd(n.pool, b, 0));
    } else {
      wr(n.pool, before, 0, rd(n.pool, b, 0));
    }
    // The block still carries its old link. The caller overwrites it when it pushes the block on
    // the statement's chain.
    return b;
  }
  return 0;
}

void gca_push_statement_block(const GcaNode& n, std::int32_t block) {
  // The link word is overwritten, so the block must already be off any other chain.
  wr(n.pool, block, 0, n.get(ccb::statement_temporaries));
  n.put(ccb::statement_temporaries, block);
}

// A row temporary's scalar fields lie one after the other from its offset.
void gca_lay_out_fields(const GcaNode& n, std::int32_t type, std::int32_t offset) {
  // These variables are the traversal's state between calls. They start at zero and must not be
  // changed inside the loop.
  std::int32_t frames = 0, depth = 0, number = 0, current = 0, field = 0, position = 0;
  std::int32_t at = offset;
  for (;;) {
    std::int32_t walk = 0;
    sptraversetype3_c(&walk, n.pool, n.ccb, type, &frames, &depth, &number, &current, &field, &position);
    if (walk < 0) {
      // A failed walk is called once more with 1 instead of 0 before leaving. Whatever it returns
      // then is ignored, and the caller sees out of memory.
      walk = 1;
      sptraversetype3_c(&walk, n.pool, n.ccb, type, &frames, &depth, &number, &current, &field, &position);
      *n.status = status_out_of_memory;
      return;
    }
    // A step without a type inside an open row is an untyped NULL field: it takes no storage.
    if (current == 0 && frames == 0) return;
    if (current == 0) continue;
    // Rows take no space themselves. The walk goes on to their fields, and only those move the
    // position.
    if (current == type || rd(n.pool, current, attribute::type_code) == psm_type::row) continue;
    // A constant keeps storage of its own, where its value is stored.
    if (field == 0 || rd(n.pool, field, storage_word::size) != 0) continue;
    // The range test relies on the symbol types from character_literal to constant being numbered
    // without others in between.
    if (const std::int32_t kind = rd(n.pool, field, symbol::type);
        kind >= symbol_type::character_literal && kind <= symbol_type::constant) {
      continue;
    }
    const std::int32_t size = spgsd2(address(n.pool, current, 0));
    wr(n.pool, field, storage_word::offset, at);
    wr(n.pool, field, storage_word::size, size);
    // Fields follow each other without padding: from offset 200, sizes 4, 11 and 3 give the
    // offsets 200, 204 and 215.
    at += size;
  }
}

// Storage of a temporary whose type the assignment derives; the expression's temporaries
// become free once its value reaches a real variable.
void gca_temporary_storage(const GcaNode& n) {
  if (const std::int32_t t0 = n.get(ccb::pending_marker); t0 != 0) {
    // The type is derived first, because the byte count on the next line is taken from it.
    spgst3_c(n.pool, n.ccb, n.node, t0);
    const std::int32_t bytes = spgsd3_c(n.pool, t0);
    if (const std::int32_t block = bytes > 0 ? gca_take_free_block(n, bytes) : 0; block != 0) {
      wr(n.pool, t0, storage_word::offset, rd(n.pool, block, ccb::block_offset));
      // The whole length of the block is recorded, not just the bytes asked for. That makes the
      // size test below fail, so no second area is reserved.
      wr(n.pool, t0, storage_word::size, rd(n.pool, block, ccb::block_length));
      // Kept on the statement's chain too, so that it returns to the free chain with the
      // statement's other temporaries.
      gca_push_statement_block(n, block);
    }
    // Also false for a temporary that already has enough room, which then keeps its place.
    if (rd(n.pool, t0, storage_word::size) < bytes) {
      const std::int32_t at = n.reserve(std::max(bytes, 1));
      if (n.failed()) return;
      wr(n.pool, t0, storage_word::offset, at);
      wr(n.pool, t0, storage_word::size, bytes);
      const std::int32_t type = gca_type_of(n.pool, t0);
      if (rd(n.pool, type, attribute::type_code) == psm_type::row) {
        gca_lay_out_fields(n, type, at);
        if (n.failed()) return;
      }
      // The record describes the new area by offset and length, so that later temporaries can
      // reuse it once it reaches the free chain.
      const std::int32_t block = new_record(n.pool, ccb::temporary_block_words * 4);
      if (block == 0) {
        *n.status = status_out_of_memory;
        return;
      }
      wr(n.pool, block, ccb::block_offset, at);
      wr(n.pool, block, ccb::block_length, bytes);
      gca_push_statement_block(n, block);
    }
    n.put(ccb::pending_marker, 0);
  }
  // A temporary target means that the expression goes on and may still read the earlier
  // temporaries, so they are released only for another kind of target.
  const std::int32_t target = n.get(ccb::first_operand);
  const std::int32_t taken = n.get(ccb::statement_temporaries);
  if (n.get(ccb::pending_marker) == 0 && target != 0 && rd(n.pool, target, symbol::type) != temporary_symbol_type &&
      taken != 0) {
    // The whole chain is put in front of the free one: A, B before C becomes A, B, C. The
    // instruction of this statement may still read these areas, but the code here takes blocks
    // from the free chain only at a later assignment.
    std::int32_t last = taken;
    while (rd(n.pool, last, 0) != 0) last = rd(n.pool, last, 0);
    wr(n.pool, last, 0, n.get(ccb::free_temporaries));
    n.put(ccb::free_temporaries, taken);
    n.put(ccb::statement_temporaries, 0);
  }
}

// Ending the statement clears the registers, so whatever is needed from the control block has to
// be read before this call.
void gca_finish(const GcaNode& n, std::int32_t opcode, const std::int32_t* operands) {
  end_statement(n.status, n.pool, n.ccb, n.program, opcode, operands);
}

// A decimal constant holding `value`, with its precision.
std::pair<std::int32_t, std::int32_t> gca_constant(const GcaNode& n, std::int32_t value) {
  std::int32_t at = 0;
  spali3_c(n.status, n.pool, n.ccb, n.program, &at, value);
  // The pair is returned even after a failure, so callers must test the status before they emit
  // anything with it.
  n.called_failed();
  return {at, integer_constant_digits(value)};
}

// L*(x): the varying length's position, -1 for a fixed national value, else a decimal
// constant of its length (also for a fixed national value when asked).
std::int32_t gca_length_or_constant(const GcaNode& n, const GcaValue& x, bool national_constant = false) {
  if (x.code == psm_type::varchar || x.code == psm_type::varbinary || x.code == psm_type::nvarchar) return x.l;
  if (x.code == psm_type::nchar && !national_constant) return -1;
  // This call can fail while an operand list is being built. The check comes after the list is
  // complete, before it is emitted.
  return gca_constant(n, x.p).first;
}

// Replaces an argument's three operand words from `position` by an implicit cast when its
// width differs from `width`.
void gca_cast(const GcaNode& n, const GcaValue& x, std::int32_t width, GcaWords& words, std::int32_t position) {
  if (x.symbol == 0 || x.width == width) return;
  // Positions count from one, unlike the array's index: an argument whose first word is words[3]
  // is named by position 4.
  spimplcast3_c(n.status, n.pool, n.ccb, x.symbol, n.program, words.data(), position, 3);
  n.called_failed();
}

// The arguments of the pending call in source order, popped from the operand stack.
std::vector<GcaValue> gca_arguments(const GcaNode& n) {
  const std::int32_t count = std::max(n.get(ccb::pending_arguments), 0);
  std::vector<GcaValue> out(static_cast<std::size_t>(count));
  // The stack gives the last argument first, so the list is filled from its end: three arguments
  // land in places 2, 1 and 0.
  for (std::int32_t i = count; i > 0; --i) {
    const std::int32_t reference = sppop3_c(n.pool, n.ccb + ccb::operand_stack);
    out[static_cast<std::size_t>(i - 1)] = gca_value(n.pool, rd(n.pool, reference, attribute::symbol));
  }
  // The operands are off the stack now. A count left standing would make the next call pop
  // operands that are not its own.
  n.put(ccb::pending_arguments, 0);
  return out;
}

// The target t is also the left operand and s the right one, so the result replaces the left
// value. The helpers may exchange the opcode, which is why op and not opcode is emitted at the
// end.
void gca_arithmetic(const GcaNode& n, std::int32_t opcode, std::int32_t t, std::int32_t s) {
  GcaWords words{};
  std::int32_t op = opcode;
  const GcaValue tv = gca_value(n.pool, t);
  const GcaValue sv = gca_value(n.pool, s);
  const std::int32_t tc = spgdc3_c(tv.code);
  const std::int32_t sc = spgdc3_c(sv.code);
  const auto numeric = [&] {
    spnao3_c(n.status, n.pool, n.ccb, n.program, &op, t, s, words.data());
    n.called_failed();
  };
  const auto datetime_arithmetic = [&] {
    spdta3_c(n.status, n.pool, n.ccb, n.program, opcode, t, s, &op, words.data());
    n.called_failed();
  };
  // Two intervals of one class are added and subtracted like numbers. Mixed classes go through the
  // datetime routines.
  const bool same_interval = (tc == 16 || tc == 17) && tc == sc;
  if (opcode == gca_op::mul || opcode == gca_op::div) {
    numeric();
  } else if (opcode == gca_op::add) {
    if (tc >= 13 && tc <= 17 && !same_interval) {
      datetime_arithmetic();
      if (!n.failed() && (tc == 16 || tc == 17) && sc >= 13 && sc <= 15) {
        // An interval plus a datetime leaves the datetime in the interval's temporary, sized
        // for it when typed: from here on the temporary reads as the datetime.
        wr(n.pool, tv.type, attribute::type_code, sv.code);
        wr(n.pool, tv.type, attribute::type_length, sv.p);
        wr(n.pool, tv.type, attribute::type_scale, rd(n.pool, sv.type, attribute::type_scale));
      }
    } else {
      numeric();
    }
  } else if (opcode == gca_op::sub) {
    const bool datetime = (tc >= 13 && tc <= 17) || tc == 27 || tc == 28;
    if (!datetime || same_interval) {
      numeric();
    } else if (tc == 27 || tc == 28 || sc == 27 || sc == 28 || (tc == sc && tc >= 13 && tc <= 15)) {
      std::int32_t interval_class = spgit3_c(n.pool, n.node);
      // A class of 28 on either side overrides the interval class found from the node.
      if (tc == 28 || sc == 28) interval_class = 17;
      spdtd3_c(n.status, n.pool, n.ccb, interval_class, t, s, &op, words.data());
      n.called_failed();
      if (!n.failed() && tc == sc && tc >= 13 && tc <= 15) {
        // The difference of two datetimes is a day-time interval until its target says more.
        wr(n.pool, tv.type, attribute::type_code, psm_type::day_time_result);
        wr(n.pool, tv.type, attribute::type_length, 12);
      }
    } else {
      datetime_arithmetic();
    }
  } else if (opcode == gca_op::srs) {
    // This operation works on the target alone; the second operand is not used.
    words[0] = tv.a, words[1] = tv.p;
  } else if (opcode == gca_op::apx) {
    const std::int32_t k = tv.code == psm_type::nvarchar ? 3 : 1;
    const std::int32_t sl = sv.code == psm_type::nchar ? -1 : sv.l;
    // The target's length position is worked out here for its width: a national target at 100 with
    // length 20 gives 3 * 20 + 100 + 1 = 161.
    words = {tv.a, tv.p, k * tv.p + tv.a + 1, sv.a, sv.p, sl, k};
    // A source of single-width characters appended to a national target is cast first, which
    // replaces the three source words from the fourth on.
    if (k == 3 && !gca_national(sv.code)) {
      spimplcast3_c(n.status, n.pool, n.ccb, s, n.program, words.data(), 4, 3);
      n.called_failed();
    }
  } else if (opcode != gca_no_instruction) {
    n.fail("SPGCE3: Unhandled node at assign");
  }
  if (n.failed()) return;
  gca_finish(n, op, words.data());
}

// Each branch fills the operand words for one opcode, and the common end emits them. Some
// functions need instructions beforehand; these go out through emit_now, which does not end the
// statement because gca_assignment has cleared the flag for that.
void gca_builtin(const GcaNode& n, std::int32_t opcode, std::int32_t t) {
  const GcaValue tv = gca_value(n.pool, t);
  const std::int32_t sub = n.get(ccb::pending_operation);
  GcaWords w{};
  std::int32_t op = opcode;
  const auto emit_now = [&](std::int32_t code, std::initializer_list<std::int32_t> operands) { n.emit(code, operands); };
  // Arguments of the call in source order; a missing one has no storage. TRIM's are the
  // trim character, when given, and the string.
  const std::vector<GcaValue> args = gca_arguments(n);
  const auto arg = [&args](std::size_t i) { return i < args.size() ? args[i] : GcaValue{}; };
  const GcaValue a1 = arg(0), a2 = arg(1), a3 = arg(2), a4 = arg(3);
  // A NULL argument has no symbol and no storage for the machine to read: the function of it
  // is NULL, stored as SET stores one. IRAND without a seed is the one that reads on.
  if (opcode != gca_op::ran && std::ranges::any_of(args, [](const GcaValue& v) { return v.symbol == 0; })) {
    spsas3_c(n.status, n.pool, n.ccb, n.program, 0, t, tv.code, &op, w.data());
    n.called_failed();
    if (!n.failed()) gca_finish(n, op, w.data());
    return;
  }
  const std::int32_t collation = n.get(ccb::statement_collation);
  if (opcode == gca_op::mvb) {
    w = {tv.a, a1.a, tv.size};
  } else if (opcode == gca_op::sus) {
    op = gca_national(tv.code) ? gca_op::usu : gca_op::sus;
    GcaValue length = a3;
    if (args.size() < 3) {
      // No length: the machine takes the rest of the string, and nothing when the start lies
      // past its end (a length computed here would be negative there, and refused).
      length.a = -1;
      length.p = -1;
    }
    w = {tv.a, tv.p, tv.l, a1.a, a1.p, a1.l, a2.a, a2.p, length.a, length.p};
  } else if (opcode == gca_op::trg) {
    w = {sub, tv.a, tv.p, a1.a, a1.p};
  } else if (opcode == gca_op::trt) {
    w = {sub, tv.a, tv.p, a1.a, a1.p, a2.a, a2.p};
  } else if (opcode == gca_op::nfc || opcode == gca_op::mod || opcode == gca_op::tru) {
    // The first argument is moved to the target and the function then works there: for mod the
    // target receives a1 and is next reduced by a2.
    emit_now(gca_op::mvn, {tv.a, tv.p, a1.a, a1.p});
    if (n.failed()) return;
    if (opcode == gca_op::nfc) w = {sub, tv.a, tv.p};
    if (opcode == gca_op::mod) w = {tv.a, tv.p, a2.a, a2.p};
    if (opcode == gca_op::tru) w = {sub, tv.a, tv.p, tv.p, a2.a, a2.p};
  } else if (opcode == gca_op::asc) {
    w = {tv.a, tv.p, a1.a, a1.p, a1.l};
  } else if (opcode == gca_op::chr) {
    w = {tv.a, tv.p, tv.l, a1.a, a1.p};
  } else if (opcode == gca_op::chl) {
    w = {tv.a, tv.p, a1.a, a1.p, a1.l};
    const bool national = a1.width == 3;
    // The factor turns a character count into the result asked for. Sub-code 42 on a single-width
    // string of 5 characters gives 5 * 8 = 40; zero means that the count is already the answer.
    const std::int32_t factor = sub == 42 ? (national ? 32 : 8) : (sub == 76 && national ? 4 : 0);
    if (factor != 0) {
      // Lengths in bits, or in bytes of the stored national characters.
      emit_now(opcode, {w[0], w[1], w[2], w[3], w[4]});
      if (n.failed()) return;
      const auto [constant, precision] = gca_constant(n, factor);
      if (n.failed()) return;
      op = gca_op::mul;
      // The count just written to the target is multiplied in place, so the first instruction has
      // to be emitted before this one.
      w = {2, tv.a, tv.p, constant, precision};
    }
  } else if (opcode == gca_op::rep) {
    op = tv.code == psm_type::nvarchar ? gca_op::reu : gca_op::rep;
    w = {tv.a, tv.p, gca_length_or_constant(n, tv, true), a1.a, a1.p, gca_length_or_constant(n, a1, true), a2.a, a2.p};
  } else if (opcode == gca_op::tnd) {
    // The machine reads the datetime (value, precision, its scale) before the number it writes.
    w = {sub, spdtm3_c(a1.code), a1.a, a1.p, rd(n.pool, a1.type, attribute::type_scale), tv.a, tv.p};
  } else if (opcode == gca_op::tdd) {
    spsas3_c(n.status, n.pool, n.ccb, n.program, a1.symbol, t, sub, &op, w.data());
    n.called_failed();
  } else if (opcode == gca_op::dtc) {
    // The value comes from node kind 36, which must have run earlier in the same expression.
    const std::int32_t snapshot = n.get(ccb::date_snapshot);
    if (snapshot == 0) {
      n.fail("SPGCE3: No date set, as expected");
      return;
    }
    w = {sub, tv.a, tv.p, snapshot, ccb::date_snapshot_length};
  } else if (opcode == gca_op::dtw) {
    std::int32_t k = 0;
    if (a1.code == psm_type::timestamp) k = 3;
    if (a1.code == psm_type::date) k = 1;
    if (k == 0) {
      n.fail("SPGCE3: Unexpected datatype at assign");
      return;
    }
    w = {sub, k, tv.a, tv.p, a1.a, a1.p};
  } else if (opcode == gca_op::pst) {
    op = gca_national(tv.code) ? gca_op::psu : gca_op::pst;
    w = {tv.a, tv.p, gca_length_or_constant(n, tv), a1.a, a1.p, gca_length_or_constant(n, a1), a2.a, a2.p,
         a3.a, a3.p, a4.a, a4.p, gca_length_or_constant(n, a4)};
    // Building the list may have failed on a constant, so the status is tested before the cast
    // adds more code.
    if (!n.failed()) gca_cast(n, a4, tv.width, w, 11);
  } else if (opcode == gca_op::tal) {
    op = gca_national(tv.code) ? gca_op::tau : gca_op::tal;
    w = {tv.a, tv.p, gca_length_or_constant(n, tv), a1.a, a1.p, gca_length_or_constant(n, a1), a2.a, a2.p};
  } else if (opcode == gca_op::cal) {
    w = {sub};
  } else if (opcode == gca_op::snx) {
    w = {tv.a, tv.p, tv.l, a1.a, a1.p, a1.l};
  } else if (opcode == gca_op::seq) {
    w = {sub, tv.a, rd(n.pool, n.get(ccb::second_operand), 5)};
  } else if (opcode == gca_op::gdi || opcode == gca_op::gdc) {
    const std::int32_t v = n.get(ccb::diagnostics_variable);
    GcaValue vv;
    if (v != 0) {
      // A variable without storage is given some first, since its offset goes into the operand
      // words.
      if (rd(n.pool, v, storage_word::size) == 0) {
        spass3_c(n.status, n.pool, n.ccb, n.program, v, 0);
        n.called_failed();
        if (n.failed()) return;
      }
      vv = gca_value(n.pool, v);
    }
    w = {sub, vv.a, vv.p, tv.a, tv.p};
    if (opcode == gca_op::gdc) {
      if (tv.code != psm_type::character) {
        // A varying target receives the item's length in its own length field: offset 100 and
        // length 20 give 121.
        w[5] = tv.a + tv.p + 1;
      } else {
        // A fixed-length target still needs somewhere to receive the item's length.
        w[5] = n.reserve(std::max(dgvbl1_c(tv.p), 1));
        if (n.failed()) return;
      }
    }
    // Cleared once used, so that the next diagnostics item does not inherit the variable.
    n.put(ccb::diagnostics_variable, 0);
  } else if (opcode == gca_op::uop) {
    w = {sub, tv.a, tv.p, tv.l};
  } else if (opcode == gca_op::ran) {
    if (!args.empty() && a1.symbol != 0) {
      // A seed is set by an instruction of its own before the number is drawn; without one,
      // drawing simply goes on.
      emit_now(gca_op::ras, {a1.a, a1.p});
      if (n.failed()) return;
    }
    w = {tv.a, tv.p};
  } else if (opcode == gca_op::pox) {
    // The machine takes the string searched (the second argument) first, then what it looks
    // for, which takes the width of the string searched.
    w = {tv.a, tv.p, a2.a, a2.p, a2.l, a1.a, a1.p, a1.l, a2.width, collation};
    // The sixth word is where the words of a1 begin. It is cast to the width of a2, so both
    // strings are compared in the same character width.
    gca_cast(n, a1, a2.width, w, 6);
  } else if (opcode == gca_op::rpx) {
    w = {tv.a, tv.p, tv.l, a1.a, a1.p, a1.l, a2.a, a2.p, a2.l, a3.a, a3.p, a3.l, tv.width, collation};
    // Each cast replaces the words of its argument where they stand, so the positions 10, 7 and 4
    // remain right for the casts that follow.
    gca_cast(n, a3, tv.width, w, 10);
    if (!n.failed()) gca_cast(n, a2, tv.width, w, 7);
    if (!n.failed()) gca_cast(n, a1, tv.width, w, 4);
  } else if (opcode == gca_op::trx) {
    // The string is stored into the target and trimmed there; the trim character, when
    // given, is the argument before it.
    GcaWords store{};
    std::int32_t store_op = 0;
    const std::int32_t string = args.empty() ? 0 : args.back().symbol;
    spsas3_c(n.status, n.pool, n.ccb, n.program, string, t, 0, &store_op, store.data());
    n.called_failed();
    if (n.failed()) return;
    // The store is emitted directly and not through gca_finish, because the statement goes on with
    // the trimming and still needs its registers.
    spgci3_c(n.status, n.pool, n.ccb, n.program, store_op, store.data());
    n.called_failed();
    if (n.failed()) return;
    GcaValue c = args.size() > 1 ? a1 : GcaValue{};
    if (c.symbol == 0) {
      const bool national = tv.width == 3;
      // The default blank is written as a literal of the target's kind, so it has the right
      // character width from the start.
      const std::string_view blank = national ? std::string_view("u&'\\0020'") : std::string_view("' '");
      std::int32_t length = 0;
      spasy3_c(n.status, n.pool, n.ccb, n.program, reinterpret_cast<const std::uint8_t*>(blank.data()), 0,
               static_cast<std::int32_t>(blank.size()),
               national ? symbol_type::unicode_literal : symbol_type::character_literal, &c.a, &length);
      n.called_failed();
      if (n.failed()) return;
      c.p = length;
      c.l = -1;
      // The symbol stays zero and the width equals the target's, so the cast below leaves the
      // blank alone.
      c.width = tv.width;
    }
    w = {sub, c.a, c.p, c.l, tv.a, tv.p, tv.l, tv.width, collation};
    gca_cast(n, c, tv.width, w, 2);
  } else if (opcode == gca_op::ulx) {
    // The argument is copied over the whole storage of the target first, and the operation then
    // changes the copy and not the argument.
    emit_now(gca_op::mvb, {tv.a, a1.a, tv.size});
    if (n.failed()) return;
    w = {sub, tv.a, tv.p, tv.code == psm_type::character || tv.code == psm_type::nchar ? -1 : tv.l, tv.width};
  } else if (opcode == gca_op::ifu) {
    w = {tv.a, tv.p, a1.a, a1.p, a1.l};
    if (a1.code == psm_type::character || a1.code == psm_type::varchar) gca_cast(n, a1, 3, w, 3);
  } else if (opcode == gca_op::ufi) {
    w = {tv.a, tv.p, tv.l, a1.a, a1.p};
  } else if (sub == 90) {
    // A value without arguments made by the machine: computed in a work number.
    const std::int32_t x = n.reserve(gca_work_bytes);
    if (n.failed()) return;
    emit_now(gca_op::cin, {x, gca_work_precision, gca_work_precision});
    if (n.failed()) return;
    // The work number has a fixed precision; the move brings it to the precision of the target.
    op = gca_op::mvn;
    w = {tv.a, tv.p, x, gca_work_precision};
  }
  if (n.failed()) return;
  gca_finish(n, op, w.data());
}

void gca_pattern(const GcaNode& n, std::int32_t opcode, std::int32_t t) {
  if (opcode != gca_op::imx) {
    n.fail("SPGCE3: Operation code not set");
    return;
  }
  const std::int32_t sub = n.get(ccb::pending_operation);
  const std::int32_t stack = n.ccb + ccb::operand_stack;
  GcaValue e;
  // The optional operand was pushed last and is therefore popped first, before the pattern itself.
  if (sub == 3) e = gca_value(n.pool, rd(n.pool, sppop3_c(n.pool, stack), attribute::symbol));
  const GcaValue q = gca_value(n.pool, rd(n.pool, sppop3_c(n.pool, stack), attribute::symbol));
  n.put(ccb::pending_arguments, 0);
  std::int32_t subject_code = 0;
  std::int32_t collation = 0;
  std::int32_t explicit_collation = 0;
  spgetliketype3_c(n.pool, n.node, &subject_code, &collation, &explicit_collation);
  // The collation comes from the comparison the node belongs to and replaces what the statement
  // had collected.
  n.put(ccb::statement_collation, collation);
  const std::int32_t q_type = rd(n.pool, q.symbol, symbol::type);
  // A pattern known at compile time is compiled once; any other at every run.
  std::int32_t op = opcode;
  // Only literals keep the opcode that compiles once. A pattern from a variable may differ at each
  // run and gets rmx.
  if (q_type != symbol_type::character_literal && q_type != symbol_type::national_literal &&
      q_type != symbol_type::unicode_literal) {
    op = gca_op::rmx;
  }
  const std::int32_t word = n.reserve(4, emit::words_mode);
  if (n.failed()) return;
  wr(n.pool, n.get(emit::data), word, 0);
  // The reservation counts in words and storage offsets in bytes: word 25 gives offset 100.
  wr(n.pool, t, storage_word::offset, 4 * word);
  wr(n.pool, t, storage_word::size, 4);
  if (const std::int32_t slot = n.get(ccb::dynamic_slot); slot != 0) {
    // The word is also entered in the program's list of dynamic slots, and the slot number moves
    // on for the next pattern.
    wr(n.pool, *n.program, slot, word);
    n.put(ccb::dynamic_slot, slot + 1);
  }
  const std::int32_t width = gca_national(subject_code) ? 3 : 1;
  // The word number is passed counting from one. A missing e gives three zeros, so its length
  // default of -1 is not passed on.
  GcaWords w = {sub, word + 1, collation, q.a, q.p, q.l, e.a, e.p, e.symbol == 0 ? 0 : e.l, width};
  gca_cast(n, q, width, w, 4);
  if (!n.failed()) gca_cast(n, e, width, w, 7);
  if (n.failed()) return;
  gca_finish(n, op, w.data());
}

void gca_assignment(const GcaNode& n) {
  // This has to come first: the operand words below are read from the target's offset and size,
  // which a pending temporary does not have yet.
  gca_temporary_storage(n);
  if (n.failed()) return;
  // Helper instructions emitted from here on must not end the statement. That is left to
  // gca_finish at the close of the chosen branch.
  n.put(ccb::statement_ends, 0);
  const std::int32_t t = n.get(ccb::first_operand);
  const std::int32_t s = n.get(ccb::second_operand);
  const GcaValue tv = gca_value(n.pool, t);
  if (t == 0) {
    n.fail("SPGCE3: Assignment without a target");
    return;
  }
  const std::int32_t s_type = gca_type_of(n.pool, s);
  if (s != 0 && s_type != 0 && rd(n.pool, s_type, attribute::type_code) != psm_type::row) {
    // Rows are checked field by field by their store.
    spvdr3_c(n.status, n.pool, n.ccb, n.program, rd(n.pool, t, symbol::type), tv.code, s, s_type);
    n.called_failed();
    if (n.failed()) return;
    n.put(ccb::checked_kind, 135);
  }
  const std::int32_t opcode = n.get(ccb::pending_opcode);
  // The branch is chosen by the source node in the tree, not by the symbol in the second operand,
  // which can be zero.
  const std::int32_t source = rd(n.pool, n.node, node::second);
  const auto store = [&] {
    GcaWords w{};
    std::int32_t op = 0;
    spsas3_c(n.status, n.pool, n.ccb, n.program, s, t, tv.code, &op, w.data());
    n.called_failed();
    if (!n.failed()) gca_finish(n, op, w.data());
  };
  switch (spcno3_c(n.pool, source)) {
    case operand_class::leaf: {
      // A leaf source brings no value to store, so the only operation accepted is snv on the
      // target's own storage.
      if (opcode != gca_op::snv) {
        n.fail("SPGCE3: No operation code at assign");
        return;
      }
      if (tv.code == psm_type::varchar || tv.code == psm_type::varbinary) {
        // A varying target is handled in two parts, first the length field and then the data with
        // the byte behind them: at offset 100 with length 20 these start at 121 and at 100, the
        // latter for 21 bytes.
        n.emit(gca_op::snv, {tv.a + tv.p + 1, dgvbl1_c(tv.p)});
        if (n.failed()) return;
        const std::array<std::int32_t, 2> w = {tv.a, tv.p + 1};
        return gca_finish(n, gca_op::snv, w.data());
      }
      const std::array<std::int32_t, 2> w = {tv.a, tv.size};
      return gca_finish(n, gca_op::snv, w.data());
    }
    case operand_class::value:
    case operand_class::temporary:
      return store();
    case operand_class::absent: {
      // With the target as the only operand, the recorded opcode is applied to it directly.
      // Otherwise there is a value, and it is stored.
      if (n.get(ccb::operand_count) != 1) return store();
      const std::array<std::int32_t, 2> w = {tv.a, tv.p};
      return gca_finish(n, opcode, w.data());
    }
    case operand_class::arithmetic:
      return gca_arithmetic(n, opcode, t, s);
    case operand_class::call:
      return gca_builtin(n, opcode, t);
    case operand_class::rewritten:
      return gca_pattern(n, opcode, t);
    default:
      n.fail("SPGCE3: Unhandled node at assign");
  }
}

}  // namespace

void record_operation(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t node,
                      std::int32_t kind) {
  *status = 0;
  gca_record(GcaNode{status, pool, ccb, program, node}, kind);
}

void generate_assignment(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program,
                         std::int32_t node) {
  *status = 0;
  gca_assignment(GcaNode{status, pool, ccb, program, node});
}

// Together the two lists name the kinds gca_record accepts. A kind given its own case in the
// switch must also be added to gca_special_kinds, or it will be missing from this result.
std::vector<std::int32_t> operation_node_kinds() {
  std::vector<std::int32_t> kinds;
  for (const GcaOperation& o : gca_operations) kinds.push_back(o.kind);
  kinds.insert(kinds.end(), std::begin(gca_special_kinds), std::end(gca_special_kinds));
  return kinds;
}

}  // namespace tavik::psm
