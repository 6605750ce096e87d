/*
 * Generates machine instructions for one node of the linearized chain at a time, picking a
 * generator from a table indexed by node kind. Generators of operands and tests mostly emit
 * nothing themselves: they leave symbols, an operator and an opcode in CCB words, and the jump or
 * statement node that follows consumes them. Operands must therefore be generated before their
 * test, and the test before its conditional jump. Consuming them ends with those words cleared for
 * the next statement. Labels are recorded as positions in a list, while jumps to them go through
 * spgpg3_c. Row comparisons are expanded field by field, with an internal jump chain that is
 * resolved after the last field.
 */
#include "psm/spgce3.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "exec/da2/opcodes.h"
#include "exec/datop2/instruction_set.h"
#include "psm/ccb_layout.h"
#include "psm/node_code.h"
#include "psm/psm_records.h"
#include "psm/spass3.h"
#include "psm/spatt3.h"
#include "psm/spchk3.h"
#include "psm/spexe3.h"
#include "psm/spgci3.h"
#include "psm/spgco3.h"
#include "psm/spgen3.h"
#include "psm/spgpg3.h"
#include "psm/spgst3.h"
#include "psm/spsas3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"
#include "psm/sptypes3.h"

namespace tavik::psm {

namespace {

constexpr std::int32_t gce_last_kind = 189;
// A character comparison fills nine words in gce_compare, and the word for the branch comes on top
// of that.
constexpr std::int32_t gce_operand_words = 14;

// One node being generated.
using GceNode = NodeCode;

using GceGenerator = void (*)(const GceNode&);

// The node's first symbol-reference attribute, 0 when it has none.
std::int32_t gce_reference(MemPool* pool, std::int32_t node) {
  std::int32_t reference = 0;
  spgpa3_c(pool, node, attribute::reference, &reference);
  return reference;
}

std::int32_t gce_type_of(MemPool* pool, std::int32_t s) {
  std::int32_t type = 0;
  spgsa3_c(pool, s, attribute::data_type, &type);
  return type;
}

// ---- kinds handled by this file ------------------------------------------------------

// A symbol reference: the operand goes to the first register, later ones to the second.
void gce_operand(const GceNode& n) {
  const std::int32_t s = spgsp3_c(n.pool, n.node);
  if (s == 0) {
    n.fail("SPGCE3: Missing symbol reference");
    return;
  }
  const std::int32_t type = gce_type_of(n.pool, s);
  // The test for type 0 has to come first, since the type code is read through the type.
  const bool untyped_temporary = rd(n.pool, s, symbol::type) == temporary_symbol_type &&
                                 (type == 0 || rd(n.pool, type, attribute::type_code) == psm_type::underived);
  if (untyped_temporary) {
    // Its storage comes with the assignment that gives it a type.
    if (rd(n.pool, s, storage_word::offset) <= 1) n.put(ccb::pending_marker, s);
  } else {
    spass3_c(n.status, n.pool, n.ccb, n.program, s, n.node);
    if (n.failed()) return n.called_failed();
  }
  const std::int32_t count = n.get(ccb::operand_count);
  // For x - 1, x arrives with count 0 and becomes the first operand, 1 arrives with count 1 and
  // becomes the second. A further operand would overwrite the second while the count goes on
  // rising.
  n.put(count == 0 ? ccb::first_operand : ccb::second_operand, s);
  n.put(ccb::operand_count, count + 1);
}

// NULL has no symbol, so no operand register or count changes; the pending opcode alone tells the
// consumer.
void gce_null_value(const GceNode& n) { n.put(ccb::pending_opcode, exec::op::snv); }

// Kinds the linearizer removes: harmless if one slips through.
void gce_removed_kind(const GceNode& n) {
  // The status is left alone, so generation goes on after the trace line. The default stands for
  // kind 27, the one remaining kind the table sends here.
  std::string_view name;
  switch (n.kind) {
    case 12: name = "PTE_NOT"; break;
    case 13: name = "PTE_AND"; break;
    case 14: name = "PTE_OR"; break;
    case 20: name = "PTE_NULL_IF"; break;
    case 21: name = "PTE_COALESCE"; break;
    case 22: name = "PTE_SEARCHED_CASE"; break;
    case 23: name = "PTE_IN"; break;
    case 24: name = "PTE_NOT_IN"; break;
    case 25: name = "PTE_BETWEEN"; break;
    case 26: name = "PTE_NOT_BETWEEN"; break;
    default: name = "PTE_SIMPLE_CASE"; break;
  }
  trace_line("SPGCE3: " + std::string(name) + ", should not occur");
}

void gce_no_code(const GceNode&) {}

// Records where a label lies instead of emitting code. The position is that of the next
// instruction, so a label with nothing after it stands at the end of the program.
void gce_label(const GceNode& n) {
  std::int32_t label = 0;
  spgpa3_c(n.pool, n.node, labels::label_kind, &label);
  if (label == 0) {
    n.fail("SPGCE3: Label definition without a label");
    return;
  }
  // Three words of four bytes: the link, the label's number and its position. The record is put at
  // the head of the list, so the newest definition comes first.
  const std::int32_t d = new_record(n.pool, 3 * 4);
  if (d == 0) {
    *n.status = status_out_of_memory;
    return;
  }
  wr(n.pool, d, attribute::next, n.get(labels::definitions));
  wr(n.pool, d, labels::number, rd(n.pool, label, attribute::value));
  wr(n.pool, d, labels::position, n.get(emit::next_position));
  n.put(labels::definitions, d);
}

void gce_jump(const GceNode& n) {
  // The branch itself is the one operand, hence branch word 1; its value here is only a
  // placeholder, and the node is passed along for the target.
  const std::array<std::int32_t, 1> operands = {0};
  spgpg3_c(n.status, n.pool, n.ccb, n.program, n.node, exec::op::jmc, operands.data(), 1);
  n.called_failed();
}

// An argument of a function or call: its reference is pushed for the consumer (once per
// scalar field of a row), 0 for an omitted one.
void gce_argument(const GceNode& n) {
  const std::int32_t stack = n.ccb + ccb::operand_stack;
  const std::int32_t reference = gce_reference(n.pool, n.node);
  if (reference == 0) {
    sppus3_c(n.status, n.pool, stack, 0);
    return n.called_failed();
  }
  const std::int32_t s = rd(n.pool, reference, attribute::symbol);
  const std::int32_t type = gce_type_of(n.pool, s);
  // A plain argument gets its storage first and is pushed after that, so a consumer that pops the
  // reference finds a symbol with a place.
  if (rd(n.pool, type, attribute::type_code) != psm_type::row) {
    spass3_c(n.status, n.pool, n.ccb, n.program, s, 0);
    if (n.failed()) return n.called_failed();
    sppus3_c(n.status, n.pool, stack, reference);
    return n.called_failed();
  }
  // These six words hold the position of the type walk between calls. All zero starts a new walk,
  // and a call with walk set to 1 gives an unfinished one up.
  std::int32_t frames = 0, depth = 0, number = 0, current = 0, field = 0, position = 0;
  for (;;) {
    std::int32_t walk = 0;
    sptraversetype3_c(&walk, n.pool, n.ccb, type, &frames, &depth, &number, &current, &field, &position);
    if (walk < 0) {
      walk = 1;
      sptraversetype3_c(&walk, n.pool, n.ccb, type, &frames, &depth, &number, &current, &field, &position);
      *n.status = status_out_of_memory;
      return;
    }
    if (current == 0) return;
    // The walk also reports the row itself and the rows nested in it. They are passed over,
    // because only scalar fields take part in the call.
    if (current == type || rd(n.pool, current, attribute::type_code) == psm_type::row) continue;
    spass3_c(n.status, n.pool, n.ccb, n.program, field, 0);
    // The same reference is pushed for each field: a row of three scalars leaves three equal
    // entries on the stack.
    if (n.failed() == false) sppus3_c(n.status, n.pool, stack, reference);
    if (n.failed()) {
      // A return from the middle of the loop has to end the walk first, or its frames would stay
      // allocated.
      walk = 1;
      sptraversetype3_c(&walk, n.pool, n.ccb, type, &frames, &depth, &number, &current, &field, &position);
      return n.called_failed();
    }
  }
}

// ---- conditions and conditional jumps -------------------------------------------------

namespace gce_cond {
constexpr std::int32_t equal = 1, greater_equal = 2, less_equal = 3, greater = 4, less = 5, not_equal = 6;
// Marks a test whose whole code spgco3_c generates; the negative value stands for the negated
// test.
constexpr std::int32_t generated_test = 7;
constexpr std::int32_t jump_if_false = 131;
constexpr std::int32_t jump_if_true = 132;
}  // namespace gce_cond

// The operator a test kind records, with the opcode of the null tests and pattern matches.
void gce_test(const GceNode& n) {
  std::int32_t operation = 0;
  std::int32_t opcode = 0;
  switch (n.kind) {
    case 8: operation = gce_cond::equal; break;
    case 7: operation = gce_cond::greater_equal; break;
    case 5: operation = gce_cond::less_equal; break;
    case 6: operation = gce_cond::greater; break;
    case 4: operation = gce_cond::less; break;
    case 9: operation = gce_cond::not_equal; break;
    // With these two opcodes the operator has another meaning than in gce_cond: 1 is the plain
    // test and 2 its negation, as for IS NULL and IS NOT NULL. For the comparisons above the
    // opcode stays 0, and the jump chooses one from the operand types.
    case 10: operation = 1, opcode = exec::op::tvf; break;
    case 11: operation = 2, opcode = exec::op::tvf; break;
    case 15:
      operation = 1, opcode = exec::op::mxf;
      break;
    case 16:
      operation = 2, opcode = exec::op::mxf;
      break;
    case 181: operation = gce_cond::generated_test; break;
    default: operation = -gce_cond::generated_test; break;
  }
  n.put(ccb::pending_operation, operation);
  n.put(ccb::pending_opcode, opcode);
}

// Turns an opcode that jumps when its test fails into the one that jumps when it holds. An opcode
// without such a partner comes back unchanged.
std::int32_t gce_true_variant(std::int32_t opcode) {
  if (opcode == exec::op::ccf) return exec::op::cct;
  if (opcode == exec::op::cnf) return exec::op::cnt;
  if (opcode == exec::op::cxf) return exec::op::cxt;
  if (opcode == exec::op::tvf) return exec::op::tvt;
  if (opcode == exec::op::mxf) return exec::op::mxt;
  return opcode;
}
// Takes equality out of an operator: <= becomes < and >= becomes >. The others, = and <> included,
// stay as they are.
std::int32_t gce_strict(std::int32_t op) { return op == gce_cond::less_equal ? gce_cond::less : op == gce_cond::greater_equal ? gce_cond::greater : op; }
std::int32_t gce_relaxed(std::int32_t op) { return op == gce_cond::less ? gce_cond::less_equal : op == gce_cond::greater ? gce_cond::greater_equal : op; }
// The test that decides against `op` at a leaf that is not the last.
std::int32_t gce_against(std::int32_t op) {
  // For =, a differing pair decides against the test; for < and <=, a greater one; for > and >=, a
  // smaller one. Equal fields decide nothing and leave the matter to the next pair. Callers keep
  // <> away from here.
  if (op == gce_cond::equal) return gce_cond::not_equal;
  if (op == gce_cond::less || op == gce_cond::less_equal) return gce_cond::greater;
  return gce_cond::less;
}

// The result counts operand words from 1, so the branch is words[branch - 1] before emission and
// lies at the instruction's start plus branch in the program, where the opcode takes the first
// place.
std::int32_t gce_branch_operand(std::int32_t opcode, std::int32_t* length) {
  std::array<std::int32_t, 2> info_status{};
  std::int32_t branch = 0;
  dainf2_c(info_status.data(), opcode, length, &branch);
  return branch;
}

// One value compared by a test: a plain operand or one scalar field of a row.
struct GceLeaf {
  std::int32_t symbol = 0;  // the operand's symbol for a plain operand, else 0
  std::int32_t type = 0;    // data-type attribute
  std::int32_t offset = 0;
  std::int32_t code = 0;
  std::int32_t length = 0;
};

GceLeaf gce_leaf(MemPool* pool, std::int32_t symbol, std::int32_t type, std::int32_t offset) {
  return {symbol, type, offset, rd(pool, type, attribute::type_code), rd(pool, type, attribute::type_length)};
}

// The position of the instruction just emitted, as the head of an internal jump chain.
void gce_chain_emit(const GceNode& n, std::int32_t opcode, std::array<std::int32_t, gce_operand_words>& words,
                    std::int32_t branch, std::int32_t* chain) {
  // Until the chain is resolved, the branch word holds the previous head, with 0 at the end. The
  // branch is the last word, so an instruction with branch 3 is four words long: with the next
  // position at 24 it began at 24 - 3 - 1 = 20.
  words[static_cast<std::size_t>(branch - 1)] = *chain;
  spgci3_c(n.status, n.pool, n.ccb, n.program, opcode, words.data());
  if (n.failed()) return;
  *chain = n.get(emit::next_position) - branch - 1;
}

void gce_label_jump(const GceNode& n, std::int32_t opcode, std::array<std::int32_t, gce_operand_words>& words,
                    std::int32_t branch) {
  spgpg3_c(n.status, n.pool, n.ccb, n.program, n.node, opcode, words.data(), branch);
}

// Lands every jump of the chain at the next instruction position.
void gce_resolve_chain(const GceNode& n, std::int32_t chain) {
  const std::int32_t here = n.get(emit::next_position);
  while (chain != 0) {
    std::int32_t length = 0;
    const std::int32_t branch = gce_branch_operand(rd(n.pool, *n.program, chain), &length);
    // The link has to be read before the distance overwrites it. Distances count from the start of
    // the jump: one at 20 that lands at 32 gets 12.
    const std::int32_t next = rd(n.pool, *n.program, chain + branch);
    wr(n.pool, *n.program, chain + branch, here - chain);
    chain = next;
  }
}

// The compare of one leaf pair: the false-variant opcode and its operands before the branch.
std::int32_t gce_compare(const GceNode& n, std::int32_t op, const GceLeaf& l, const GceLeaf& r, bool structured,
                         std::array<std::int32_t, gce_operand_words>& words) {
  words = {};
  words[0] = op;
  // Types outside the character group need just offset and length for both sides. The right
  // operand's type then chooses between the two opcodes.
  if (spgdc3_c(l.code) != 3) {
    words[1] = l.offset, words[2] = l.length, words[3] = r.offset, words[4] = r.length;
    return r.code == psm_type::binary || r.code == psm_type::varbinary ? exec::op::ccf : exec::op::cnf;
  }
  const auto national = [](std::int32_t code) { return code == psm_type::nchar || code == psm_type::nvarchar; };
  // The width of a character in bytes: one national side is enough to make the whole comparison
  // three bytes wide.
  const std::int32_t w = national(l.code) || national(r.code) ? 3 : 1;
  const auto field = [w](const GceLeaf& x) {
    // Fixed-length types get -1. For a varying type this is one past the end of its text: length
    // 10 at offset 100 gives 111 with width 1 and 131 with width 3.
    return x.code == psm_type::character || x.code == psm_type::nchar ? -1 : x.length * w + x.offset + 1;
  };
  // A plain comparison uses the collation gathered while its nodes were generated. Fields of a row
  // take theirs from their own types, the left one first and the right one when the left has none.
  std::int32_t collation = n.get(ccb::statement_collation);
  if (structured) {
    collation = rd(n.pool, l.type, 13);
    if (collation == 0) collation = rd(n.pool, r.type, 13);
  }
  words[1] = l.offset, words[2] = l.length, words[3] = field(l);
  words[4] = r.offset, words[5] = r.length, words[6] = field(r);
  words[7] = w, words[8] = collation;
  if (w == 3) {
    // The single-byte side is made national first.
    const bool left_single = l.code == psm_type::character || l.code == psm_type::varchar;
    const bool right_single = r.code == psm_type::character || r.code == psm_type::varchar;
    // Width 3 means that at least one side is national, so at most one side is single-byte and
    // needs the cast.
    const GceLeaf& cast = left_single ? l : r;
    if (left_single || right_single) {
      // The cast works on a symbol, which a field of a row does not have, so mixed widths inside
      // rows end as an error.
      if (cast.symbol == 0) {
        n.fail("SPGCE3: Mixed character widths in a row comparison");
        return 0;
      }
      // 2 and 5 are the places, counted from 1, of the left and the right offset among the operand
      // words.
      spimplcast3_c(n.status, n.pool, n.ccb, cast.symbol, n.program, words.data(), left_single ? 2 : 5, 3);
      if (n.failed()) return 0;
    }
  }
  return exec::op::cxf;
}

struct GceWalk {
  // The type walked, followed by the same walk position that gce_argument keeps in local
  // variables. The two sides of a comparison have one of these each, so that they advance
  // independently.
  std::int32_t type = 0;
  std::int32_t frames = 0, depth = 0, number = 0, current = 0, field = 0, position = 0;
  std::int32_t offset = 0;  // where the next field lies
  std::int32_t last = 0;    // 1 once the walk marked its last leaf
};

// The next scalar field of a row; 0 at the end. Fields lie one after the other.
GceLeaf gce_next_leaf(const GceNode& n, GceWalk& w) {
  for (;;) {
    std::int32_t walk = 0;
    sptraversetype3_c(&walk, n.pool, n.ccb, w.type, &w.frames, &w.depth, &w.number, &w.current, &w.field, &w.position);
    if (walk < 0) {
      walk = 1;
      sptraversetype3_c(&walk, n.pool, n.ccb, w.type, &w.frames, &w.depth, &w.number, &w.current, &w.field,
                        &w.position);
      *n.status = status_out_of_memory;
      return {};
    }
    // An empty leaf, with type 0, tells the caller that the row has no more fields. It looks the
    // same after a failure, so the status has to be checked too.
    if (w.current == 0) return {};
    if (rd(n.pool, w.current, attribute::type_code) == psm_type::row) continue;
    // A walk value of 100 marks the last field. The caller has to know this before it generates
    // the pair, because the last pair is compared differently.
    if (walk == 100) w.last = 1;
    GceLeaf leaf = gce_leaf(n.pool, 0, w.current, w.offset);
    // Nested rows add nothing themselves, only their scalars do. In a row at 40 whose first field
    // takes 12 bytes, the second field lies at 52.
    w.offset += spgsd2(address(n.pool, w.current, 0));
    return leaf;
  }
}

void gce_end_walk(const GceNode& n, GceWalk& w) {
  // No frames means no open walk, as for the right side of a null test, which is never started.
  if (w.frames == 0) return;
  std::int32_t walk = 1;
  sptraversetype3_c(&walk, n.pool, n.ccb, w.type, &w.frames, &w.depth, &w.number, &w.current, &w.field, &w.position);
}

// Resets what the operands and the test left behind. With a count still above 0, the first operand
// of the next statement would land in the second register.
void gce_clear_statement(const GceNode& n) {
  n.put(ccb::statement_ends, 1);
  for (const std::int32_t w : {ccb::operand_count, ccb::first_operand, ccb::second_operand, ccb::pending_opcode,
                               ccb::pending_operation}) {
    n.put(w, 0);
  }
}

// One leaf pair of a test; `last` for a plain operand pair or the last pair of a row.
void gce_test_pair(const GceNode& n, const GceLeaf& l, const GceLeaf& r, bool structured, bool last,
                   std::int32_t* chain) {
  const bool on_true = n.kind == gce_cond::jump_if_true;
  const std::int32_t op = n.get(ccb::pending_operation);
  const std::int32_t opcode = n.get(ccb::pending_opcode);
  std::array<std::int32_t, gce_operand_words> words{};
  if (opcode == exec::op::tvf) {
    words[0] = op, words[1] = l.offset;
    // A row passes a null test only when all its fields pass. When jumping on true, a middle field
    // that fails must leave through the chain, and the last field alone may jump to the label.
    // When jumping on false, any failing field goes straight to the label.
    if (on_true && !last) return gce_chain_emit(n, exec::op::tvf, words, 3, chain);
    return gce_label_jump(n, on_true ? exec::op::tvt : exec::op::tvf, words, 3);
  }
  if (opcode == exec::op::mxf) {
    // The pattern's compiled form lies in the right operand's storage.
    const std::int32_t subject = rd(n.pool, rd(n.pool, n.node, node::first), node::first);
    std::int32_t id = 0;
    std::int32_t explicit_flag = 0;
    spgetcollationid3_c(n.pool, gce_reference(n.pool, subject), &id, &explicit_flag);
    const bool national = l.code == psm_type::nchar || l.code == psm_type::nvarchar;
    std::int32_t field = -1;
    if (l.code == psm_type::varchar || l.code == psm_type::varbinary) field = l.offset + l.length + 1;
    if (l.code == psm_type::nvarchar) field = l.offset + 3 * l.length + 1;
    // The byte offset of the pattern becomes a word number counted from 1, so 16 gives 5. The
    // branch follows these seven words as the eighth.
    words = {op, l.offset, l.length, field, r.offset / 4 + 1, national ? 3 : 1, id};
    return gce_label_jump(n, on_true ? exec::op::mxt : exec::op::mxf, words, 8);
  }
  const std::int32_t compare = gce_compare(n, op, l, r, structured, words);
  if (n.failed()) return;
  std::int32_t length = 0;
  const std::int32_t b = gce_branch_operand(compare, &length);
  // No field follows the last pair, so it is tested with the operator as written; in (a, b) <= (1,
  // 2) the equality matters only at b.
  if (last) return gce_label_jump(n, on_true ? gce_true_variant(compare) : compare, words, b);
  // A middle field of a row comparison: an equal pair goes on to the next field; a pair
  // that decides the test leaves through the chain (past the last field's compare) or
  // jumps to the label, so the fields compare lexicographically.
  const std::int32_t true_variant = gce_true_variant(compare);
  if (!on_true) {
    // In (a, b) < (1, 2), a < 1 already makes the test true, so the jump to the false label is
    // avoided by leaving through the chain. With = a single pair cannot prove the test true, so
    // this step falls away.
    if (op != gce_cond::equal) {
      words[0] = gce_strict(op);
      gce_chain_emit(n, true_variant, words, b, chain);
      if (n.failed()) return;
    }
    // Next, a <= 1 failing means a > 1, which makes the test false and goes to the label. Only a =
    // 1 falls through to b. With <> an equal pair proves nothing yet, so there is no such jump.
    if (op != gce_cond::not_equal) {
      words[0] = gce_relaxed(op);
      gce_label_jump(n, compare, words, b);
    }
    return;
  }
  // The roles are exchanged when jumping on true: a deciding a < 1 goes to the label, while a > 1
  // leaves through the chain and falls into the code after the test.
  if (op != gce_cond::equal) {
    words[0] = gce_strict(op);
    gce_label_jump(n, true_variant, words, b);
    if (n.failed()) return;
  }
  if (op != gce_cond::not_equal) {
    words[0] = gce_against(op);
    gce_chain_emit(n, true_variant, words, b, chain);
  }
}

void gce_conditional_jump(const GceNode& n) {
  const std::int32_t op = n.get(ccb::pending_operation);
  if (op == gce_cond::generated_test || op == -gce_cond::generated_test) {
    // These tests do not use the operand registers here; the generator gets the jump node and
    // emits the code for test and jump.
    spgco3_c(n.status, n.pool, n.ccb, n.program, n.node);
    if (n.failed()) return n.called_failed();
    n.put(ccb::statement_collation, 0);
    n.put(ccb::statement_collation_explicit, 0);
    return gce_clear_statement(n);
  }
  n.put(ccb::statement_ends, 0);
  const std::int32_t left = n.get(ccb::first_operand);
  const std::int32_t right = n.get(ccb::second_operand);
  const std::int32_t left_type = gce_type_of(n.pool, left);
  const std::int32_t right_type = right != 0 ? gce_type_of(n.pool, right) : 0;
  // A null test has a left side only, so a missing right operand is an error for the other tests
  // but not for this one.
  const bool one_operand = n.get(ccb::pending_opcode) == exec::op::tvf;
  if (left == 0 || left_type == 0 || (!one_operand && right_type == 0)) {
    n.fail("SPGCE3: Conditional jump without an operand");
    return;
  }
  const bool structured = rd(n.pool, left_type, attribute::type_code) == psm_type::row ||
                          (right_type != 0 && rd(n.pool, right_type, attribute::type_code) == psm_type::row);
  std::int32_t chain = 0;
  if (!structured) {
    const GceLeaf l = gce_leaf(n.pool, left, left_type, rd(n.pool, left, storage_word::offset));
    const GceLeaf r = right != 0 ? gce_leaf(n.pool, right, right_type, rd(n.pool, right, storage_word::offset)) : GceLeaf{};
    // A single plain pair is also the last one, so nothing is put on the chain and it needs no
    // resolving.
    gce_test_pair(n, l, r, false, true, &chain);
  } else {
    GceWalk lw{left_type};
    GceWalk rw{right_type};
    lw.offset = rd(n.pool, left, storage_word::offset);
    rw.offset = rd(n.pool, right, storage_word::offset);
    // Both rows are walked in step, and the loop ends as soon as either has no field left. The
    // left walk alone decides which pair is the last.
    for (;;) {
      const GceLeaf l = gce_next_leaf(n, lw);
      if (n.failed() || l.type == 0) break;
      GceLeaf r{};
      if (!one_operand) {
        r = gce_next_leaf(n, rw);
        if (n.failed() || r.type == 0) break;
      }
      gce_test_pair(n, l, r, true, lw.last == 1, &chain);
      if (n.failed()) break;
      n.put(ccb::statement_collation, 0);
      n.put(ccb::statement_collation_explicit, 0);
    }
    // Reached on the normal end as well as after a failure, so both walks are ended before the
    // status is looked at.
    gce_end_walk(n, lw);
    gce_end_walk(n, rw);
    if (n.failed()) return n.called_failed();
    // Must follow the last field's compare: the next position is then the first instruction after
    // the test, where the early decisions have to land.
    gce_resolve_chain(n, chain);
  }
  if (n.failed()) return n.called_failed();
  n.put(ccb::statement_collation, 0);
  n.put(ccb::statement_collation_explicit, 0);
  gce_clear_statement(n);
}

void gce_operation(const GceNode& n) {
  record_operation(n.status, n.pool, n.ccb, n.program, n.node, n.kind);
  n.called_failed();
}

void gce_control(const GceNode& n) {
  generate_control(n.status, n.pool, n.ccb, n.program, n.node, n.kind);
  n.called_failed();
}

void gce_sql_statement(const GceNode& n) {
  generate_sql_statement(n.status, n.pool, n.ccb, n.program, n.node);
  n.called_failed();
}

void gce_assignment(const GceNode& n) {
  generate_assignment(n.status, n.pool, n.ccb, n.program, n.node);
  n.called_failed();
}

// ---- the table -------------------------------------------------------------------------

void gce_unexpected(const GceNode& n) {
  internal_error("SPGCE3: Unexpected PTE entry, PTE=", n.kind);
  *n.status = status_internal;
}

void gce_still_to_come(const GceNode& n) {
  internal_error("SPGCE3: No code generator yet, PTE=", n.kind);
  *n.status = status_internal;
}

using GceTable = std::array<GceGenerator, gce_last_kind + 1>;

// Later entries overwrite earlier ones, so the order counts: first the error generator everywhere,
// then the placeholder for the kinds of the tree, then the real generators. Kinds 3, 49 and 187
// are left out of the placeholder step and stay unexpected unless a later entry claims them.
GceTable gce_build_table() {
  GceTable table{};
  table.fill(gce_unexpected);
  // Every kind of the tree starts as one still to come; the generators below replace them.
  for (std::int32_t k = 1; k <= gce_last_kind; ++k) {
    if (k != 3 && k != 49 && k != 187) table[static_cast<std::size_t>(k)] = gce_still_to_come;
  }
  const auto set = [&table](std::initializer_list<std::int32_t> kinds, GceGenerator g) {
    for (const std::int32_t k : kinds) table[static_cast<std::size_t>(k)] = g;
  };
  set({1}, gce_operand);
  set({2}, gce_null_value);
  set({4, 5, 6, 7, 8, 9, 10, 11, 15, 16, 181, 182}, gce_test);
  set({12, 13, 14, 20, 21, 22, 23, 24, 25, 26, 27}, gce_removed_kind);
  set({28, 29, 30, 31, 32, 33, 134, 180}, gce_no_code);
  set({130}, gce_label);
  set({131, 132}, gce_conditional_jump);
  set({133}, gce_jump);
  set({177}, gce_argument);
  for (const std::int32_t k : operation_node_kinds()) table[static_cast<std::size_t>(k)] = gce_operation;
  set({135}, gce_assignment);
  for (const std::int32_t k : control_node_kinds()) table[static_cast<std::size_t>(k)] = gce_control;
  for (const std::int32_t k : sql_statement_node_kinds()) table[static_cast<std::size_t>(k)] = gce_sql_statement;
  return table;
}

// Built on the first call and shared from then on; index 0 is filled with the error generator.
const GceTable& gce_table() {
  static const GceTable table = gce_build_table();
  return table;
}

}  // namespace

std::span<const std::int32_t> node_kinds_still_to_generate() {
  // The list is static because the returned span points into it. Kinds that are unexpected, as
  // opposed to still to come, are not listed.
  static const auto kinds = [] {
    std::array<std::int32_t, gce_last_kind + 1> list{};
    std::size_t n = 0;
    for (std::int32_t k = 1; k <= gce_last_kind; ++k) {
      if (gce_table()[static_cast<std::size_t>(k)] == gce_still_to_come) list[n++] = k;
    }
    return std::pair{list, n};
  }();
  return {kinds.first.data(), kinds.second};
}

// Ends a statement in one of three ways: opcode -1 emits nothing and clears the operand registers,
// 0 is an internal error, and any other opcode is emitted with the given operands. On an error the
// function returns before the collation words are reset.
void end_statement(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t opcode,
                   const std::int32_t* operands) {
  *status = 0;
  wr(pool, ccb, ccb::statement_ends, 1);
  if (opcode == -1) {
    for (const std::int32_t w : {ccb::operand_count, ccb::first_operand, ccb::second_operand, ccb::pending_opcode,
                                 ccb::pending_operation}) {
      wr(pool, ccb, w, 0);
    }
  } else if (opcode == 0) {
    internal_error("SPGCE3: Illegal instruction (0)");
    *status = status_internal;
    return;
  } else {
    spgci3_c(status, pool, ccb, program, opcode, operands);
    if (*status != 0) {
      // Callers see just two kinds of failure: an internal error is passed on, and any other
      // status becomes out of memory.
      if (*status != status_internal) *status = status_out_of_memory;
      return;
    }
  }
  wr(pool, ccb, ccb::checked_kind, 0);
  wr(pool, ccb, ccb::statement_collation, 0);
  wr(pool, ccb, ccb::statement_collation_explicit, 0);
}

void spgce3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t node) {
  *status = 0;
  const std::int32_t kind = rd(pool, node, node::kind);
  if (rd(pool, node, node::attributes) != 0) {
    // An explicit collation replaces a derived one; otherwise the first one stays.
    std::int32_t id = 0;
    std::int32_t explicit_flag = 0;
    spgetcollationid3_c(pool, gce_reference(pool, node), &id, &explicit_flag);
    // With a derived collation on the first operand and an explicit one on the second, the
    // explicit one wins. A second explicit one changes nothing, since the flag is already 1.
    if (id != 0 && ((explicit_flag == 1 && rd(pool, ccb, ccb::statement_collation_explicit) != 1) ||
                    rd(pool, ccb, ccb::statement_collation) == 0)) {
      wr(pool, ccb, ccb::statement_collation, id);
      wr(pool, ccb, ccb::statement_collation_explicit, explicit_flag);
    }
  }
  wr(pool, ccb, ccb::generated_kind, kind);
  const std::int32_t line = rd(pool, node, node::line);
  if (rd(pool, ccb, ccb::debugging) != 0 &&
      (rd(pool, ccb, ccb::cursor_statement) != 148 || rd(pool, ccb, ccb::source_line) == 0) && line != 0) {
    wr(pool, ccb, ccb::source_line, line);
  }
  const GceNode n{status, pool, ccb, program, node, kind};
  // The range check has to precede the lookup, since the kind is used directly as an index.
  if (kind < 1 || kind > gce_last_kind) return gce_unexpected(n);
  gce_table()[static_cast<std::size_t>(kind)](n);
}

}  // namespace tavik::psm
