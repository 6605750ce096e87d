/*
 * Builds and edits tree nodes in the compile pool and sorts them into operand classes by kind
 * number. Nodes made here all come from spasn2_c; reference_node uses it to make a kind 1 node
 * carrying a reference to a symbol, and node_symbol later reads that symbol back, which is how
 * spcno3_c tells temporaries from other values. Labels and symbols are kept on a node's attribute
 * chain, so the label and symbol functions work through the chain.
 */
#include "psm/sptra3.h"

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"

namespace tavik::psm {

namespace {
constexpr std::int32_t tra_label_kind = 7;
}  // namespace

void spasn2_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t source, std::int32_t* result,
              std::int32_t kind, std::int32_t first, std::int32_t second, std::int32_t attribute_kind,
              std::int32_t attribute_value) {
  // The size is in bytes, 7 words of 4. The result is stored before the check, so the caller sees
  // 0 when the pool is exhausted.
  const std::int32_t n = new_record(pool, 4 * node::words);
  *result = n;
  if (n == 0) {
    *status = status_out_of_memory;
    return;
  }
  wr(pool, n, node::kind, kind);
  wr(pool, n, node::first, first);
  wr(pool, n, node::second, second);
  wr(pool, n, node::source, source);
  // The line is whatever ccb holds at the time of the call, so it must be current before a node is
  // built.
  wr(pool, n, node::line, rd(pool, ccb, ccb::source_line));
  *status = 0;
  if (attribute_kind != 0) {
    sppta3_c(status, pool, source, n, attribute_kind, attribute_value);
  } else if (attribute_value != 0) {
    wr(pool, n, node::attributes, attribute_value);
  }
}

void spdtr3_c(MemPool* pool, std::int32_t node) { free_record(pool, node); }

void spcof3_c(MemPool* pool, std::int32_t a, std::int32_t b) {
  const std::int32_t from = rd(pool, a, node::attributes);
  const std::int32_t to = rd(pool, b, node::attributes);
  if (from != 0 && to != 0) wr(pool, to, attribute::source, rd(pool, from, attribute::source));
}

void spppv3_c(MemPool* pool, std::int32_t node, std::int32_t label) {
  std::int32_t a = 0;
  spgpa3_c(pool, node, tra_label_kind, &a);
  if (a != 0) wr(pool, a, attribute::value, label);
}

}  // namespace tavik::psm

namespace tavik::psm {

// Whatever no test matches ends as a leaf, so a new kind that is not a leaf needs an entry here.
// The ranges have holes: 18 and 20 are rewritten, while 19 between them is arithmetic.
std::int32_t spcno3_c(MemPool* pool, std::int32_t n) {
  namespace oc = operand_class;
  if (n == 0) return oc::absent;
  const std::int32_t kind = rd(pool, n, node::kind);
  if (kind == 1) {
    constexpr std::int32_t temporary_type = 1;
    return rd(pool, node_symbol(pool, n), symbol::type) == temporary_type ? oc::temporary : oc::value;
  }
  if ((kind >= 4 && kind <= 11) || kind == 15 || kind == 16 || kind == 181) return oc::comparison;
  if (kind >= 12 && kind <= 14) return oc::logic;
  if (kind == 17 || kind == 18 || (kind >= 20 && kind <= 27) || kind == 136 || kind == 145 || kind == 187) {
    return oc::rewritten;
  }
  if (kind == 19 || (kind >= 124 && kind <= 129)) return oc::arithmetic;
  if (kind >= 28 && kind <= 33) return oc::subquery;
  if (kind == 34 || kind == 35 || kind == 185 || kind == 186) return oc::call;
  if (kind == 135) return oc::assignment;
  return oc::leaf;
}

std::int32_t node_symbol(MemPool* pool, std::int32_t n) {
  std::int32_t r = 0;
  spsymbolref3_c(pool, rd(pool, n, node::attributes), 1, &r);
  return rd(pool, r, attribute::symbol);
}

std::int32_t reference_node(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t s,
                            std::int32_t source) {
  std::int32_t n = 0;
  spasn2_c(status, pool, ccb, source, &n, 1, 0, 0, attribute::reference, s);
  // Returns 0 also when the node was made but its attribute failed, so a non-zero result means a
  // complete node.
  return *status == 0 ? n : 0;
}

void label_jump(std::int32_t* status, MemPool* pool, std::int32_t jump, std::int32_t label) {
  std::int32_t a = 0;
  spgpa3_c(pool, jump, tra_label_kind, &a);
  *status = 0;
  if (a != 0) {
    wr(pool, a, attribute::value, label);
  } else {
    // Unlike spppv3_c, which leaves an unlabelled node alone, this adds the attribute, with source
    // position 0.
    sppta3_c(status, pool, 0, jump, tra_label_kind, label);
  }
}

}  // namespace tavik::psm
