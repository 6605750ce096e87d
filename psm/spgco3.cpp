#include "psm/spgco3.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "exec/da2/opcodes.h"
#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spass3.h"
#include "psm/spatt3.h"
#include "psm/spchk3.h"
#include "psm/spgci3.h"
#include "psm/spgpg3.h"
#include "psm/sptra3.h"
#include "psm/sptypes3.h"

namespace tavik::psm {

namespace {

constexpr std::int32_t gco_jump_if_false = 131;
constexpr std::int32_t gco_jump_if_true = 132;
constexpr std::int32_t gco_branch_operand = 6;  // of CNF and CNT
constexpr std::int32_t gco_words = 8;
// Comparison and null-test codes.
constexpr std::int32_t gco_equal = 1, gco_greater = 4, gco_less = 5, gco_not_equal = 6;
constexpr std::int32_t gco_is_null = 1;
// A branch to the condition's label rather than a distance.
constexpr std::int32_t gco_label = 0;

// One field of a period: its type code, length or precision and byte offset.
struct GcoField {
  std::int32_t code = 0;
  std::int32_t length = 0;
  std::int32_t offset = 0;
};

struct GcoContext {
  std::int32_t* status;
  MemPool* pool;
  std::int32_t ccb;
  std::int32_t* program;
  std::int32_t node;
  bool failed() const { return *status != 0; }
  void fail(std::string_view text) const {
    internal_error(text);
    *status = status_internal;
  }
  void called_failed() const {
    if (*status != 0 && *status != status_internal) *status = status_out_of_memory;
  }
  void emit(std::int32_t opcode, std::initializer_list<std::int32_t> operands) const {
    if (failed()) return;
    std::array<std::int32_t, gco_words> words{};
    std::copy(operands.begin(), operands.end(), words.begin());
    spgci3_c(status, pool, ccb, program, opcode, words.data());
    called_failed();
  }
  // A compare whose branch is a distance, or the condition's label for gco_label.
  void compare(std::int32_t opcode, std::int32_t code, std::int32_t left, std::int32_t right, std::int32_t p,
               std::int32_t branch) const {
    if (failed()) return;
    if (branch != gco_label) return emit(opcode, {code, left, p, right, p, branch});
    const std::array<std::int32_t, gco_words> words = {code, left, p, right, p, 0};
    spgpg3_c(status, pool, ccb, program, node, opcode, words.data(), gco_branch_operand);
    called_failed();
  }
};

// The two scalar fields of a period; false when it is not a row of two fields.
bool gco_period(const GcoContext& c, std::int32_t s, std::array<GcoField, 2>& out) {
  std::int32_t type = 0;
  spgsa3_c(c.pool, s, attribute::data_type, &type);
  if (type == 0 || rd(c.pool, type, attribute::type_code) != psm_type::row) return false;
  std::int32_t frames = 0, depth = 0, number = 0, current = 0, field = 0, position = 0;
  std::size_t count = 0;
  bool ok = true;
  for (;;) {
    std::int32_t walk = 0;
    sptraversetype3_c(&walk, c.pool, c.ccb, type, &frames, &depth, &number, &current, &field, &position);
    if (walk < 0) {
      walk = 1;
      sptraversetype3_c(&walk, c.pool, c.ccb, type, &frames, &depth, &number, &current, &field, &position);
      *c.status = status_out_of_memory;
      return false;
    }
    if (current == 0) break;
    if (current == type || rd(c.pool, current, attribute::type_code) == psm_type::row) continue;
    if (count == out.size() || field == 0) {
      ok = false;
      continue;
    }
    if (rd(c.pool, field, storage_word::size) == 0) {
      spass3_c(c.status, c.pool, c.ccb, c.program, field, 0);
      if (c.failed()) {
        walk = 1;
        sptraversetype3_c(&walk, c.pool, c.ccb, type, &frames, &depth, &number, &current, &field, &position);
        c.called_failed();
        return false;
      }
    }
    out[count++] = {rd(c.pool, current, attribute::type_code), rd(c.pool, current, attribute::type_length),
                    rd(c.pool, field, storage_word::offset)};
  }
  return ok && count == out.size();
}

bool gco_interval(std::int32_t code) {
  const std::int32_t k = spgdc3_c(code);
  return k == 16 || k == 17;
}

// The DTA function that adds an interval of the code to a start of the code; 0 for none.
std::int32_t gco_plus_function(std::int32_t start, std::int32_t interval) {
  const bool year_month = spgdc3_c(interval) == 17;
  switch (start) {
    case psm_type::date: return year_month ? 1 : 2;
    case psm_type::time: return year_month ? 0 : 5;
    case psm_type::timestamp: return year_month ? 7 : 8;
    default: return 0;
  }
}

// The end of a period into `end`: its second field, or its start plus the interval.
void gco_end(const GcoContext& c, const std::array<GcoField, 2>& f, std::int32_t end, std::int32_t p) {
  if (!gco_interval(f[1].code)) return c.emit(exec::op::mvn, {end, p, f[1].offset, f[1].length});
  const std::int32_t function = gco_plus_function(f[0].code, f[1].code);
  if (function == 0) return c.fail("SPGCO3: A period's interval does not fit its start");
  c.emit(exec::op::mvn, {end, p, f[0].offset, f[0].length});
  c.emit(exec::op::dta, {function, end, f[0].length, f[1].offset, f[1].length});
}

// Orders a period into (start, end): a null start, or one after the end, is exchanged
// with the end.
void gco_order(const GcoContext& c, const GcoField& start, std::int32_t s, std::int32_t e, std::int32_t p) {
  c.emit(exec::op::tvt, {gco_is_null, start.offset, 11});
  c.emit(exec::op::cnf, {gco_greater, start.offset, start.length, e, p, 19});
  c.emit(exec::op::mvn, {s, p, e, p});
  c.emit(exec::op::mvn, {e, p, start.offset, start.length});
  c.emit(exec::op::jmc, {7});
  c.emit(exec::op::mvn, {s, p, start.offset, start.length});
}

}  // namespace

void spgco3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t node) {
  *status = 0;
  const GcoContext c{status, pool, ccb, program, node};
  const std::int32_t jump_kind = rd(pool, node, node::kind);
  const bool negated = rd(pool, ccb, ccb::pending_operation) < 0;
  std::int32_t kind = jump_kind;
  if (negated) kind = kind == gco_jump_if_false ? gco_jump_if_true : gco_jump_if_false;
  std::array<GcoField, 2> left{};
  std::array<GcoField, 2> right{};
  if (!gco_period(c, rd(pool, ccb, ccb::first_operand), left) ||
      !gco_period(c, rd(pool, ccb, ccb::second_operand), right)) {
    if (!c.failed()) c.fail("SPGCO3: An operand of OVERLAPS is not a period");
    return;
  }
  std::int32_t p = 0;
  switch (left[0].code) {
    case psm_type::date: p = 8; break;
    case psm_type::time: p = 15; break;
    case psm_type::timestamp: p = 23; break;
    default:
      // Not a datetime start: wide enough for every field.
      p = std::max({left[0].length, left[1].length, right[0].length, right[1].length, 1});
  }
  const std::int32_t n = p / 2 + 2;
  std::int32_t b = 0;
  spall3_c(status, pool, ccb, program, &b, 4 * n, emit::data_area, emit::bytes_mode);
  c.called_failed();
  if (c.failed()) return;
  const std::int32_t s1 = b, e1 = b + n, s2 = b + 2 * n, e2 = b + 3 * n;
  gco_end(c, left, e1, p);
  gco_end(c, right, e2, p);
  gco_order(c, left[0], s1, e1, p);
  gco_order(c, right[0], s2, e2, p);
  if (negated) {
    // A null left after the ordering is in an end, and OVERLAPS with a null is true or
    // unknown, never false: so is NOT OVERLAPS, which the inverted jump alone would take
    // as true. Such a test leaves as not true before the decision.
    for (const std::int32_t end : {e1, e2}) {
      if (c.failed()) return;
      if (jump_kind == gco_jump_if_false) {
        const std::array<std::int32_t, gco_words> words = {gco_is_null, end, 0};
        spgpg3_c(status, pool, ccb, program, node, exec::op::tvt, words.data(), 3);
        c.called_failed();
      } else {
        // Past the second test and the nine compares that follow.
        c.emit(exec::op::tvt, {gco_is_null, end, end == e1 ? 71 : 67});
      }
    }
  }
  // The decision: a number is a distance (past the last compare: the predicate falls
  // through), gco_label the condition's label.
  const bool on_false = kind == gco_jump_if_false;
  const auto out_or_label = [on_false](std::int32_t distance) { return on_false ? distance : gco_label; };
  c.compare(exec::op::cnf, gco_greater, s1, s2, p, 21);
  c.compare(exec::op::cnt, gco_less, s1, e2, p, out_or_label(56));
  c.compare(exec::op::cnt, gco_less, e1, e2, p, out_or_label(49));
  c.compare(exec::op::cnf, gco_greater, s2, s1, p, 21);
  c.compare(exec::op::cnt, gco_less, s2, e1, p, out_or_label(35));
  c.compare(exec::op::cnt, gco_less, e2, e1, p, out_or_label(28));
  c.compare(exec::op::cnf, gco_equal, s1, s2, p, on_false ? gco_label : 21);
  c.compare(exec::op::cnt, gco_not_equal, e1, e2, p, out_or_label(14));
  c.compare(on_false ? exec::op::cnf : exec::op::cnt, gco_equal, e1, e2, p, gco_label);
}

}  // namespace tavik::psm
