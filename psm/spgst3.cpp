/*
 * Derives the data types of the temporaries that hold intermediate results of a routine's
 * expressions. spgtv3_c creates a temporary with an underived type, and spgst3_c later walks the
 * chain of nodes that fills it, pushing argument references and having spgst2_c type the source of
 * each assignment it derives. spgst2_c writes into the temporary's own type record and picks a
 * rule by node kind: copy a symbol's type, combine two operands, or work from the arguments on the
 * operand stack. Those arguments therefore have to be on the stack before their call is typed. The
 * remaining functions look up collations, labels, symbols and the types of query results.
 */
#include "psm/spgst3.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spchk3.h"
#include "psm/spexe3.h"
#include "psm/spgen3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"
#include "psm/sptypes3.h"

namespace tavik::psm {

namespace {

namespace tw = type_word;

// Stands in the code word until a type is derived. spgst3_c tests for it to tell a temporary that
// still needs a type from one that already has its own.
constexpr std::int32_t gst_underived = 39;
constexpr std::int32_t gst_marker = 40;
constexpr std::int32_t gst_row = 38;
constexpr std::int32_t gst_temporary = 1;
constexpr std::int32_t gst_marker_symbol = 18;
constexpr std::int32_t gst_collation_symbol = 33;
constexpr std::int32_t gst_kind_label = 7;
constexpr std::int32_t gst_kind_count = 14;
// Attribute of an assignment's target node that steers spgst3_c: value 1 opens a group of
// assignments to one temporary, 2 closes it. The walk also writes 2 when it is done with an
// assignment, so a later walk starting there returns at once.
constexpr std::int32_t gst_kind_group = 16;
// Limit on the length of a character result, and on the literal counts that are taken into account
// when a length is worked out.
constexpr std::int32_t gst_longest_text = 15000;
// The usage word of a type into which row types are shared instead of copied.
constexpr std::int32_t gst_share_rows = 8;

std::int32_t gst_get(const MemPool* pool, std::int32_t r, std::int32_t k) { return rd(pool, r, k); }

// Writes only code, length and scale. Usage, collation and source keep what they held, so a caller
// that reuses a type record has to reset those itself.
void gst_set_type(MemPool* pool, std::int32_t t, std::int32_t code, std::int32_t length, std::int32_t scale = 0) {
  wr(pool, t, tw::code, code);
  wr(pool, t, tw::length, length);
  wr(pool, t, tw::scale, scale);
}

std::int32_t gst_node_attribute(MemPool* pool, std::int32_t n, std::int32_t kind) {
  std::int32_t a = 0;
  if (n > 0) spgpa3_c(pool, n, kind, &a);
  return a;
}
std::int32_t gst_symbol_type(MemPool* pool, std::int32_t s) { return gst_get(pool, s, symbol::type); }
std::int32_t gst_type_of_symbol(MemPool* pool, std::int32_t s) {
  std::int32_t t = 0;
  if (s > 0) spgsa3_c(pool, s, attribute::data_type, &t);
  return t;
}
std::int32_t gst_type_of_reference(MemPool* pool, std::int32_t reference) {
  return gst_type_of_symbol(pool, gst_get(pool, reference, attribute::symbol));
}
// A missing type, such as that of a NULL literal, gives code 0.
std::int32_t gst_code(MemPool* pool, std::int32_t t) { return t == 0 ? 0 : gst_get(pool, t, tw::code); }

// The dictionary id of the collation symbol referenced on the chain; 0 without one.
std::int32_t gst_chain_collation(MemPool* pool, std::int32_t chain) {
  for (std::int32_t a = chain; a > 0; a = gst_get(pool, a, attribute::next)) {
    if (gst_get(pool, a, attribute::kind) != attribute::reference) continue;
    const std::int32_t s = gst_get(pool, a, attribute::symbol);
    if (gst_symbol_type(pool, s) == gst_collation_symbol) return gst_get(pool, s, symbol::identifier);
  }
  return 0;
}

// The value of an integer literal symbol, when the symbol is one.
bool gst_integer_literal(MemPool* pool, std::int32_t s, std::int64_t* value) {
  if (gst_symbol_type(pool, s) != symbol_type::integer_literal) return false;
  const std::int32_t length = std::clamp(gst_get(pool, s, symbol::name_length), 0, 40);
  const auto* text = reinterpret_cast<const char*>(address(pool, s, symbol::name));
  std::int64_t v = 0;
  std::int32_t digits = 0;
  for (std::int32_t i = 0; i < length; ++i) {
    if (text[i] < '0' || text[i] > '9') continue;
    if (++digits > 15) return false;
    v = 10 * v + (text[i] - '0');
  }
  if (digits == 0) return false;
  *value = v;
  return true;
}

// Character types: 29 and 30 give 30, 1, 5 and 40 give 5, 34 and 35 give 35.
std::int32_t gst_mapped(std::int32_t code) {
  switch (code) {
    case 29: case 30: return 30;
    case 1: case 5: case 40: return 5;
    case 34: case 35: return 35;
    default: return code;
  }
}

// The arguments of the call being typed: the top `count` entries of the operand stack.
struct GstArguments {
  MemPool* pool;
  std::int32_t ccb;
  std::int32_t count;

  std::int32_t reference(std::int32_t i) const {
    // With fewer entries on the stack than the call has arguments, every argument counts as
    // missing rather than being read from the wrong place. With count 3, argument 3 is at offset 0
    // and argument 1 at -2.
    if (i < 1 || i > count || spsiz3_c(pool, ccb + ccb::operand_stack) < count) return 0;
    return sprop3_c(pool, ccb + ccb::operand_stack, i - count);
  }
  std::int32_t symbol(std::int32_t i) const { return gst_get(pool, reference(i), attribute::symbol); }
  std::int32_t type(std::int32_t i) const { return gst_type_of_reference(pool, reference(i)); }
  std::int32_t code(std::int32_t i) const { return gst_code(pool, type(i)); }
  std::int32_t length(std::int32_t i) const { return gst_get(pool, type(i), tw::length); }
  // Both tests are needed: the symbol stays a marker symbol, but its type code changes once give()
  // has typed it. The first type given therefore stands, and later gives have no effect.
  bool marker(std::int32_t i) const {
    return gst_symbol_type(pool, symbol(i)) == gst_marker_symbol && code(i) == gst_marker;
  }
  void give(std::int32_t i, std::int32_t code, std::int32_t length) const {
    if (marker(i)) gst_set_type(pool, type(i), code, length);
  }
  // The markers among the arguments become binary when the first argument met from the
  // last that is not a marker is binary, else character.
  void give_strings() const {
    std::int32_t code = 5;
    // Only the nearest argument that is not a marker decides. For (binary, character, marker) the
    // scan skips the marker, stops at the character argument and gives 5.
    for (std::int32_t i = count; i >= 1; --i) {
      if (marker(i) || reference(i) == 0) continue;
      if (spgdc3_c(this->code(i)) == 4) code = 30;
      break;
    }
    for (std::int32_t i = 1; i <= count; ++i) give(i, code, 5000);
  }
  bool literal(std::int32_t i, std::int64_t* value) const { return gst_integer_literal(pool, symbol(i), value); }
};

// The qualifier node (kind 44) of the first interval-qualified datetime difference on the
// chain from the node: a call of it, or, with assignments_only, an assignment from one.
std::int32_t gst_qualified_difference(MemPool* pool, std::int32_t node, bool assignments_only) {
  for (std::int32_t n = node; n > 0; n = gst_get(pool, n, node::next)) {
    std::int32_t call = n;
    if (assignments_only) {
      if (gst_get(pool, n, node::kind) != 135) continue;
      // The call is the assignment's source, its second child; without assignments_only the chain
      // nodes themselves are taken as calls.
      call = gst_get(pool, n, node::second);
    }
    if (gst_get(pool, call, node::kind) != 34) continue;
    const std::int32_t function = gst_get(pool, call, node::first);
    if (gst_get(pool, function, node::kind) == 44) return function;
  }
  return 0;
}

// Types the result of a built-in function by the kind of its function node. Many cases first give
// marker arguments a type and then read the arguments; that order matters, because a result copied
// from a marker must see the type just given. A kind with no case leaves the result as it was.
void gst_builtin(MemPool* pool, const GstArguments& a, std::int32_t call, std::int32_t result) {
  const std::int32_t function = gst_get(pool, call, node::first);
  const std::int32_t kind = gst_get(pool, function, node::kind);
  const std::int32_t n = a.count;
  // Applies to calls with exactly one argument; with more, the markers are left untouched.
  const auto one = [&](std::int32_t code, std::int32_t length) {
    if (n == 1) a.give(1, code, length);
  };
  const auto integer = [&] { gst_set_type(pool, result, 7, 10); };
  // A string function's result takes the type of its string argument i; of a NULL literal,
  // which has none, it is a character string, whose value is NULL.
  const auto string_of = [&](std::int32_t i, std::int64_t length) {
    // The length is computed in 64 bits by the callers and narrowed here. spgst2_c afterwards
    // brings a character length outside 1 to 15000 to 15000.
    if (a.type(i) == 0) return gst_set_type(pool, result, 5, 1);
    gst_set_type(pool, result, gst_mapped(a.code(i)), static_cast<std::int32_t>(length));
  };
  // Copies the whole type of argument i, or falls back to the given code and length when the
  // argument has none.
  const auto take = [&](std::int32_t i, std::int32_t code_without, std::int32_t length_without) {
    const std::int32_t t = a.type(i);
    if (t == 0) return gst_set_type(pool, result, code_without, length_without);
    spcop3(pool, result, t);
  };
  switch (kind) {
    case 37:
      one(7, 10);
      return take(n, 7, 10);
    case 38: case 40: case 93:
      one(7, 10);
      return gst_set_type(pool, result, kind == 40 ? 34 : 1, 1);
    case 39: case 42: case 46: case 76:
      one(5, 5000);
      return integer();
    case 41:
      one(35, 5000);
      return integer();
    case 45: case 71: case 72: case 82:
      one(7, 10);
      return integer();
    case 57: case 58: case 70: case 89:
      one(12, 8);
      return integer();
    case 90: case 92: case 99: case 103: case 111: case 121: case 122: return integer();
    case 43: case 44: case 48: case 52: {
      // The result type is carried by the function node itself. Without one the result stays
      // underived, so that it is not mistaken for a finished type.
      std::int32_t own = 0;
      spgpa3_c(pool, function, attribute::data_type, &own);
      if (own == 0) return gst_set_type(pool, result, gst_underived, 0);
      spcop3(pool, result, own);
      if (kind == 43 || kind == 44) wr(pool, result, attribute::source, gst_get(pool, own, attribute::source));
      return;
    }
    case 47: return gst_set_type(pool, result, 12, 8);
    case 53: case 54: case 55: case 56: case 59: case 60: case 61: case 62: case 63: case 64: case 65: case 66:
    case 67: case 68: case 69:
      for (std::int32_t i = 1; i <= n; ++i) a.give(i, 10, 14);
      return gst_set_type(pool, result, 10, 14);
    case 73: case 75: case 88:
      one(kind == 75 ? 35 : 5, 5000);
      // Code and length follow the argument, while scale and collation are not touched. With
      // another number of arguments the result is left as it was.
      if (n == 1) {
        if (a.type(1) == 0) return gst_set_type(pool, result, 5, 5000);
        wr(pool, result, tw::code, a.code(1));
        wr(pool, result, tw::length, a.length(1));
      }
      return;
    case 74:
      for (std::int32_t i = 1; i <= n; ++i) a.give(i, 7, 10);
      // The longer of the first two arguments decides: lengths 5 and 12 give 12. An argument
      // without a type has no length to compare, hence the fixed 10.
      gst_set_type(pool, result, 3, a.type(1) == 0 || a.type(2) == 0 ? 10 : std::max(a.length(1), a.length(2)));
      return;
    case 77: {  // PASTE (a1, a2, a3, a4)
      a.give(2, 7, 10);
      a.give(4, 7, 10);
      std::int32_t code = 5;
      // Argument 3 is asked before argument 1, and the first that is present and not a marker
      // decides for both.
      for (const std::int32_t i : {3, 1}) {
        if (a.marker(i) || a.reference(i) == 0) continue;
        if (spgdc3_c(a.code(i)) == 4) code = 30;
        break;
      }
      a.give(1, code, 5000);
      a.give(3, code, 5000);
      std::int64_t length = a.length(1);
      std::int64_t from = 0;
      std::int64_t cut = 0;
      // The cut is subtracted only when start and count are both literals and the start lies
      // within the string. Lengths 20 and 6 with start 5 and count 3 give 20 - 3 + 6 = 23; with a
      // count known only at run time the result is sized 26.
      if (a.literal(2, &from) && from > 0 && from <= length && a.literal(3, &cut)) length -= std::abs(cut);
      length += a.length(4);
      string_of(1, length);
      return;
    }
    case 78:
      a.give_strings();
      return integer();
    case 79: case 85: {  // REPEAT and TAIL (string, count)
      a.give(1, 5, 5000);
      std::int64_t times = 0;
      const bool taken = a.literal(2, &times) && times >= 1 && times <= gst_longest_text;
      a.give(2, 7, 10);
      const std::int64_t string = a.length(1);
      std::int64_t length = 0;
      // A literal count of 3 on a string of 10 gives 30 for REPEAT and 3 for TAIL. Without a
      // usable literal REPEAT may grow to the limit, while TAIL cannot exceed its string.
      if (kind == 79) length = taken ? times * string : gst_longest_text;
      else length = taken ? times : string;
      string_of(1, length);
      return;
    }
    case 80: {  // REPLACE (string, search, replacement)
      a.give_strings();
      // A NULL literal counts as length 1, the length string_of gives it as a result.
      const auto length_of = [&](std::int32_t i) { return a.type(i) == 0 ? 1 : std::int64_t{a.length(i)}; };
      const std::int64_t l1 = length_of(1);
      const std::int64_t l2 = length_of(2);
      const std::int64_t l3 = length_of(3);
      // Sized for a string made up entirely of the search text: lengths 10, 2 and 5 give (10 / 2)
      // * 3 + 10 = 25. A replacement that is not longer cannot make the string grow, and the test
      // on l2 also keeps the division from a zero divisor.
      const std::int64_t length = l2 > 0 && l2 < l3 ? (l1 / l2) * (l3 - l2) + l1 : l1;
      string_of(1, length);
      return;
    }
    case 81: case 87:
      // The last argument is typed as an integer and those before it as code 4. The result follows
      // the one before the last, or the only argument when there is just one.
      for (std::int32_t i = 1; i <= n; ++i) a.give(i, i == n ? 7 : 4, i == n ? 10 : 45);
      return take(n >= 2 ? n - 1 : n, 7, 10);
    case 83:
      one(5, 5000);
      return gst_set_type(pool, result, 5, 6);
    case 84: {  // SUBSTRING (string, start [, length])
      std::int64_t wanted = 0;
      // From here 0 means that no length is known: the argument is not a literal, is out of range,
      // or is 0 itself. The result is then sized like the string.
      if (n == 3 && !(a.literal(3, &wanted) && wanted >= 0 && wanted <= gst_longest_text)) wanted = 0;
      if (n == 3) a.give(3, 7, 10);
      a.give(2, 7, 10);
      a.give(1, 5, 5000);
      const std::int32_t string = a.length(1);
      std::int64_t length = string;
      // A string of 20 gives 5 for a wanted length of 5 and 20 for a wanted 50. A string whose
      // length is 0 sets no bound, so the wanted length stands.
      if (wanted != 0) length = string == 0 ? wanted : std::min<std::int64_t>(string, wanted);
      string_of(1, length);
      // The string's collation passes to the result only for character types and only when the
      // call has no COLLATE of its own.
      if (spgdc3_c(a.code(1)) == 3 && gst_chain_collation(pool, gst_get(pool, call, node::attributes)) == 0) {
        wr(pool, result, tw::collation, gst_get(pool, a.type(1), tw::collation));
        wr(pool, result, tw::explicit_collation, gst_get(pool, a.type(1), tw::explicit_collation));
      }
      return;
    }
    case 86:
      a.give_strings();
      return string_of(n, a.length(n));
    case 91: return gst_set_type(pool, result, 1, 5);
    case 98: return gst_set_type(pool, result, 5, 254);
    case 49: case 50: case 51: case 94: case 95: case 96: case 97: case 100: case 101: case 102: case 123:
      return gst_set_type(pool, result, 5, 128);
    default:
      // These kinds share the fixed character result; other kinds not listed fall through without
      // a change.
      if ((kind >= 104 && kind <= 110) || (kind >= 112 && kind <= 120)) gst_set_type(pool, result, 5, 128);
      return;
  }
}

// LIKE's preparation: the pattern decides the type of the prepared pattern.
void gst_like(MemPool* pool, const GstArguments& a, std::int32_t explicit_collation, std::int32_t result) {
  const std::int32_t n = a.count;
  // With two or more arguments the pattern is the one before the last.
  const std::int32_t pattern = n >= 2 ? n - 1 : n;
  if (a.reference(pattern) == 0 || n == 0) {
    gst_set_type(pool, result, 1, 4);
    return;
  }
  if (a.marker(pattern)) a.give(pattern, 5, 5000);
  // The last argument follows the pattern's class, so a pattern that is a marker has to be typed
  // first, as above.
  if (n >= 2 && a.marker(n)) {
    const bool binary = spgdc3_c(a.code(pattern)) == 4;
    a.give(n, binary ? 30 : 5, 5000);
  }
  const std::int32_t code = a.code(pattern);
  // The length is 4 whatever the pattern's length; only binary against character depends on the
  // pattern.
  gst_set_type(pool, result, code == 29 || code == 30 ? 29 : 1, 4);
  if (explicit_collation == 0) {
    wr(pool, result, tw::collation, gst_get(pool, a.type(pattern), tw::collation));
    wr(pool, result, tw::explicit_collation, gst_get(pool, a.type(pattern), tw::explicit_collation));
  }
}

// Left and right operands of an operation: the types of the references of its children.
std::int32_t gst_operand_type(MemPool* pool, std::int32_t child) {
  std::int32_t reference = 0;
  if (child > 0) spgpa3_c(pool, child, attribute::reference, &reference);
  return gst_type_of_reference(pool, reference);
}

// Writes the result type of an operation with two operands. The general rule is spchkexpr2_c; an
// interval plus a datetime and kind 19 are treated separately. An operand without a type leaves
// the result as it was.
void gst_operation(MemPool* pool, std::int32_t n, std::int32_t kind, std::int32_t explicit_collation,
                   std::int32_t result) {
  const std::int32_t left = gst_operand_type(pool, gst_get(pool, n, node::first));
  const std::int32_t right = gst_operand_type(pool, gst_get(pool, n, node::second));
  const std::int32_t lc = gst_code(pool, left);
  const std::int32_t rc = gst_code(pool, right);
  if (kind == 124 && (spgdc3_c(lc) == 16 || spgdc3_c(lc) == 17) && rc >= 12 && rc <= 14) {
    // An interval added to a datetime: the interval stays the left operand's type and is
    // marked for the code generator, which adds it to the datetime.
    spcop3(pool, result, left);
    // The left type is changed only after it was copied, so a separate result record keeps the
    // interval's own length while the left operand takes the datetime's.
    wr(pool, left, tw::length, gst_get(pool, right, tw::length));
    wr(pool, left, tw::usage, 7);
    return;
  }
  if (left == 0 || right == 0) return;
  std::int32_t status = 0;
  spchkexpr2_c(&status, pool, result, left, kind, right);
  if (kind != 19) return;
  std::int32_t code = 5;
  // Binary is decided by the left operand alone, whereas 34 or 35 on either side is enough for 35.
  // Only the code is replaced; the length from spchkexpr2_c stays.
  if (spgdc3_c(lc) == 4) code = 30;
  else if (lc == 34 || lc == 35 || rc == 34 || rc == 35) code = 35;
  wr(pool, result, tw::code, code);
  if (explicit_collation != 0) return;
  // Without a COLLATE of its own the result takes the left operand's collation when it
  // has one, else the right operand's.
  const std::int32_t from = gst_get(pool, left, tw::collation) != 0 ? left : right;
  wr(pool, result, tw::collation, gst_get(pool, from, tw::collation));
  wr(pool, result, tw::explicit_collation, gst_get(pool, from, tw::explicit_collation));
}

// An assignment that computes an operation into its own left operand once that temporary
// has storage: a function's result, which its call typed and placed when its code was
// generated. The operation is computed in that type; deriving the type again would start
// from the operand's type just forgotten.
bool gst_onto_placed(MemPool* pool, std::int32_t assignment, std::int32_t w) {
  // An offset of 0 or 1 counts as no storage yet. gst_accumulates tests the same boundary from the
  // other side, so the two cannot both hold for one temporary.
  if (rd(pool, w, storage_word::offset) <= 1) return false;
  const std::int32_t left = gst_get(pool, gst_get(pool, assignment, node::second), node::first);
  return left != 0 && spgsp3_c(pool, left) == w;
}

// An assignment that computes an operation into its own left operand, `_1 = _1 + x` after
// `_1 = 7`: the temporary typed for the left operand has to hold the result, sized as the
// same expression is in a query, while no storage has been given to it yet.
bool gst_accumulates(MemPool* pool, std::int32_t assignment, std::int32_t w) {
  if (rd(pool, w, storage_word::offset) > 1) return false;
  const std::int32_t source = gst_get(pool, assignment, node::second);
  const std::int32_t left = gst_get(pool, source, node::first);
  // The left operand has to be the target itself; otherwise the assignment is an ordinary one and
  // its type is derived from scratch.
  if (spgsp3_c(pool, left) != w) return false;
  const std::int32_t lc = spgdc3_c(gst_code(pool, gst_operand_type(pool, left)));
  const std::int32_t rc =
      spgdc3_c(gst_code(pool, gst_operand_type(pool, gst_get(pool, source, node::second))));
  switch (gst_get(pool, source, node::kind)) {
    case 19:
      // Both sides have to be character or both binary; a mixed pair goes through the normal
      // derivation.
      return lc == rc && (lc == 3 || lc == 4);
    case 124:
      // An interval plus a datetime leaves the datetime in the interval's place.
      return (lc == 6 && rc == 6) || ((lc == 16 || lc == 17) && rc >= 13 && rc <= 15);
    case 126:
    case 128:
    case 129:
      return lc == 6 && rc == 6;
    default:
      return false;
  }
}

}  // namespace

// Creates a temporary in the current routine and block, named by an underscore and the next
// counter value. *symbol_out stays 0 until the symbol has its type record, so a failure never
// hands out a half-built one.
void spgtv3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* symbol_out) {
  *symbol_out = 0;
  std::array<char, 16> name{};
  name[0] = '_';
  std::int32_t number = spico3_c(pool, ccb + ccb::temporary_counter);
  std::array<char, 12> digits{};
  std::int32_t count = 0;
  // Digits come out last first and are turned round below: 142 is collected as 2, 4, 1 and becomes
  // _142. The do loop runs at least once, so 0 still gives a digit.
  do {
    digits[static_cast<std::size_t>(count++)] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  for (std::int32_t i = 0; i < count; ++i) {
    name[static_cast<std::size_t>(1 + i)] = digits[static_cast<std::size_t>(count - 1 - i)];
  }
  std::int32_t s = 0;
  make_stored_symbol(status, pool, &s, reinterpret_cast<const std::uint8_t*>(name.data()), count + 1,
                     rd(pool, ccb, ccb::current_routine), rd(pool, ccb, ccb::current_block), gst_temporary);
  if (*status != 0) return;
  if (s == 0) {
    *status = status_out_of_memory;
    return;
  }
  spisy2_c(pool, ccb, s);
  std::int32_t type = 0;
  spbat3_c(status, pool, 0, attribute::data_type, &type, 0);
  if (*status != 0) return;
  // Marks the type as still to be derived, which spgst3_c looks for.
  wr(pool, type, tw::code, gst_underived);
  wr(pool, s, symbol::attributes, type);
  *symbol_out = s;
}

// Derives the type of one expression into the type record result, which may already hold an
// earlier type. A node of kind 135, an assignment, is typed by its source. The steps after the
// switch correct what the rules left: types 36 and 37, character lengths, and last an explicit
// COLLATE.
void spgst2_c(MemPool* pool, std::int32_t ccb, std::int32_t node_in, std::int32_t result) {
  std::int32_t n = node_in;
  if (gst_get(pool, n, node::kind) == 135) n = gst_get(pool, n, node::second);
  const std::int32_t count = gst_node_attribute(pool, n, gst_kind_count);
  const GstArguments arguments{pool, ccb, count == 0 ? 0 : gst_get(pool, count, attribute::value)};
  const std::int32_t explicit_collation = gst_chain_collation(pool, gst_get(pool, n, node::attributes));
  // Cleared first so that the source of an earlier derivation does not survive in a reused record.
  wr(pool, result, attribute::source, 0);
  const std::int32_t kind = gst_get(pool, n, node::kind);
  switch (kind) {
    case 1: {
      const std::int32_t s = spgsp3_c(pool, n);
      const std::int32_t t = gst_type_of_symbol(pool, s);
      if (t == 0) break;
      if (gst_code(pool, t) == gst_row) {
        std::int32_t fields = gst_get(pool, t, attribute::type_fields);
        // Usage is read before the result is overwritten by the copy. Unless the result shares
        // rows, it gets its own field chain; if that copy fails, the type is not taken over at
        // all.
        if (gst_get(pool, result, tw::usage) != gst_share_rows) {
          std::int32_t status = 0;
          spcoa3_c(&status, pool, ccb, fields, &fields);
          if (status != 0) return;
        }
        spcop3(pool, result, t);
        // Set after spcop3, so that the chain chosen above is the one that remains.
        wr(pool, result, attribute::type_fields, fields);
        break;
      }
      spcop3(pool, result, t);
      wr(pool, result, attribute::type_fields, gst_get(pool, t, attribute::type_fields));
      break;
    }
    case 125: case 127:
      if (const std::int32_t t = gst_operand_type(pool, gst_get(pool, n, node::first)); t != 0) spcop3(pool, result, t);
      break;
    case 185: case 186: gst_set_type(pool, result, 7, 10); break;
    case 124: case 126: case 128: case 129: case 19: gst_operation(pool, n, kind, explicit_collation, result); break;
    case 17: gst_like(pool, arguments, explicit_collation, result); break;
    case 35: {
      // A stored function's result type: the first data type on the function symbol's chain.
      std::int32_t reference = 0;
      spgpa3_c(pool, n, attribute::reference, &reference);
      if (const std::int32_t t = gst_type_of_reference(pool, reference); t != 0) spcop3(pool, result, t);
      break;
    }
    case 34: gst_builtin(pool, arguments, n, result); break;
    default: break;
  }
  const std::int32_t code = gst_get(pool, result, tw::code);
  if (code == 36 || code == 37) {
    // Codes 36 and 37 are replaced by the type of the interval qualifier. The search starts from
    // node_in, not from the source, so it runs along the caller's chain; without a qualifier the
    // result goes back to underived.
    const std::int32_t qualifier = gst_qualified_difference(pool, node_in, false);
    std::int32_t own = 0;
    if (qualifier != 0) spgpa3_c(pool, qualifier, attribute::data_type, &own);
    if (own == 0) {
      gst_set_type(pool, result, gst_underived, 0);
    } else {
      spcop3(pool, result, own);
      wr(pool, result, attribute::source, gst_get(pool, own, attribute::source));
    }
  }
  if (spgdc3_c(gst_get(pool, result, tw::code)) == 3) {
    const std::int32_t length = gst_get(pool, result, tw::length);
    // A length of 0 and one of 20000, as from REPEAT of 200 characters 100 times, both become
    // 15000.
    if (length > gst_longest_text || length < 1) wr(pool, result, tw::length, gst_longest_text);
  }
  // Comes last so that a COLLATE on the expression wins over any collation inherited from
  // operands.
  if (explicit_collation != 0) {
    wr(pool, result, tw::collation, explicit_collation);
    wr(pool, result, tw::explicit_collation, 1);
  }
}

// Types temporary v, and the temporaries on the way to it, by walking the chain once. Argument
// nodes are pushed, and an assignment from a call takes its arguments off again. Assignments in
// one group, such as the branches of a CASE, have their types merged. The operand stack and the
// argument count in the control block are lent by the caller and put back at the end.
void spgst3_c(MemPool* pool, std::int32_t ccb, std::int32_t chain, std::int32_t v) {
  const auto target_of = [&](std::int32_t assignment) { return spgsp3_c(pool, gst_get(pool, assignment, node::first)); };
  const auto group_of = [&](std::int32_t assignment) {
    std::int32_t a = 0;
    spgpa3_c(pool, gst_get(pool, assignment, node::first), gst_kind_group, &a);
    return a;
  };
  // Work starts only at an assignment to v that belongs to a group not yet done, and only when v
  // is a temporary.
  if (gst_get(pool, chain, node::kind) != 135) return;
  const std::int32_t first_group = group_of(chain);
  if (first_group == 0 || gst_get(pool, first_group, attribute::value) == 2 || target_of(chain) != v ||
      gst_symbol_type(pool, v) != gst_temporary) {
    return;
  }
  const std::int32_t saved_count = rd(pool, ccb, ccb::typed_call_arguments);
  const std::int32_t operands = ccb + ccb::operand_stack;
  const std::int32_t cases = ccb + ccb::false_label_stack;
  const std::int32_t parked = ccb + ccb::saved_attribute_stack;
  std::int32_t pushed = 0;  // argument references this chain pushed
  std::int32_t moved = 0;   // entries parked on the attribute stack
  std::int32_t first_typed = 0;
  std::int32_t depth = 0;
  std::int32_t group_temporary = 0;
  std::array<std::int32_t, 3> group_type{gst_underived, 0, 0};
  std::int32_t status = 0;
  for (std::int32_t n = chain; n > 0 && status == 0; n = gst_get(pool, n, node::next)) {
    const std::int32_t kind = gst_get(pool, n, node::kind);
    if (kind == 177) {
      std::int32_t reference = 0;
      spgpa3_c(pool, n, attribute::reference, &reference);
      sppus3_c(&status, pool, operands, reference);
      // Counted so that arguments no call takes are removed at the end, without touching the
      // caller's entries beneath them.
      ++pushed;
      continue;
    }
    if (kind == 137 || kind == 138) {
      const std::int32_t t = gst_type_of_symbol(pool, spgsp3_c(pool, n));
      // A query's target is typed from its result descriptor only while underived; a type derived
      // earlier is kept.
      if (t != 0 && gst_code(pool, t) == gst_underived) {
        std::int32_t statement = 0;
        spgpa3_c(pool, n, attribute::sql_statement, &statement);
        const std::int32_t descriptor = gst_get(pool, statement, attribute::result_descriptor);
        if (descriptor == 0) {
          // Without a descriptor there is nothing to read the type from, so a fixed type is used.
          gst_set_type(pool, t, 3, 10, 10);
        } else {
          spadtfromsnd3_c(pool, descriptor, t);
          if (const std::int32_t id = gst_chain_collation(pool, gst_get(pool, n, node::attributes)); id != 0) {
            wr(pool, t, tw::collation, id);
            wr(pool, t, tw::explicit_collation, 1);
          }
        }
      }
      // Kind 137 ends the walk, while 138 lets it go on.
      if (kind == 137) break;
      continue;
    }
    if (kind != 135) continue;
    const std::int32_t w = target_of(n);
    // An assignment to anything but a temporary ends the expression.
    if (gst_symbol_type(pool, w) != gst_temporary) break;
    const std::int32_t t = gst_type_of_symbol(pool, w);
    const std::int32_t source = gst_get(pool, n, node::second);
    const bool call = gst_get(pool, source, node::kind) == 34 || gst_get(pool, source, node::kind) == 35;
    if (call) {
      const std::int32_t count = gst_node_attribute(pool, source, gst_kind_count);
      // Tells how many entries the call owns on the operand stack; the end of this iteration
      // removes that many.
      wr(pool, ccb, ccb::typed_call_arguments, count == 0 ? 0 : gst_get(pool, count, attribute::value));
    }
    const std::int32_t a = group_of(n);
    if (a == 0 && t != 0 && w != v && gst_onto_placed(pool, n, w)) continue;
    // Has to come before the reset below: the operation reads its left operand's type from the
    // very record it is about to overwrite.
    if (a == 0 && t != 0 && gst_accumulates(pool, n, w)) {
      spgst2_c(pool, ccb, n, t);
      continue;
    }
    // NULLIF's NULL, stored into the temporary its first operand typed, keeps that type.
    if (a == 0 && t != 0 && gst_get(pool, source, node::kind) == node_kind::null &&
        gst_code(pool, t) != gst_underived) {
      continue;
    }
    const std::int32_t flag = gst_get(pool, a, attribute::value);
    // Another assignment to v outside any group, after something was typed, begins a new
    // computation of v, so the walk stops before it.
    if (w == v && flag != 2 && depth == 0 && first_typed != 0) break;
    if (flag == 1) {
      // A nested group saves the outer one as four words: temporary, code, length, scale. They are
      // popped in reverse order when the inner group closes.
      if (depth > 0) {
        for (const std::int32_t word : {group_temporary, group_type[0], group_type[1]}) sppus3_c(&status, pool, cases, word);
        sppus3_c(&status, pool, cases, group_type[2]);
      }
      ++depth;
      group_temporary = w;
      group_type = {gst_underived, 0, 0};
    }
    // The type is wiped before it is derived anew, which is why the group's type so far is
    // remembered in group_type and not read from the record.
    if (flag != 2 && t != 0) {
      gst_set_type(pool, t, gst_underived, 0);
      wr(pool, t, tw::usage, 0);
    }
    if (first_typed == 0) first_typed = t;
    if (t != 0) {
      std::array<std::int32_t, 3> kept{gst_underived, 0, 0};
      // Only a later assignment to the group's own temporary has an earlier type to merge with;
      // the first one finds group_type still underived.
      if (w == group_temporary && group_type[0] != gst_underived) kept = group_type;
      spgst2_c(pool, ccb, n, t);
      if (kept[0] != gst_underived) {
        // The branches meet as in a comparison: the type that holds them all.
        std::int32_t other = 0;
        // t already holds this branch's type, so the earlier branches' type needs a record of its
        // own for the comparison.
        spbat3_c(&status, pool, 0, attribute::data_type, &other, 0);
        if (status != 0) break;
        gst_set_type(pool, other, kept[0], kept[1], kept[2]);
        std::int32_t ignored = 0;
        spchkexpr2_c(&ignored, pool, t, t, 8, other);
        spdat3_c(pool, ccb, &other);
      }
      // Keeps the merged type, so a third branch is compared with the first two together.
      if (w == group_temporary) group_type = {gst_get(pool, t, tw::code), gst_get(pool, t, tw::length), gst_get(pool, t, tw::scale)};
    }
    if (flag == 2) {
      // Closing the outermost group finishes v. An inner close instead restores the outer group's
      // temporary and type and goes on.
      if (depth <= 1) {
        wr(pool, a, attribute::value, 2);
        break;
      }
      --depth;
      group_type[2] = sppop3_c(pool, cases);
      group_type[1] = sppop3_c(pool, cases);
      group_type[0] = sppop3_c(pool, cases);
      group_temporary = sppop3_c(pool, cases);
    }
    // Marks the assignment as done for later walks.
    if (a != 0) wr(pool, a, attribute::value, 2);
    if (call) {
      std::int32_t remaining = rd(pool, ccb, ccb::typed_call_arguments);
      // Arguments pushed by this chain are on top and are dropped for good. Whatever the call
      // still owns was pushed by the caller.
      while (pushed > 0 && remaining > 0 && spsiz3_c(pool, operands) > 0) {
        sppop3_c(pool, operands);
        --pushed;
        --remaining;
      }
      for (; remaining > 0 && spsiz3_c(pool, operands) > 0; --remaining, ++moved) {
        // The caller's entries are parked, not lost, so that the next call in the chain finds its
        // own arguments on top.
        sppus3_c(&status, pool, parked, sppop3_c(pool, operands));
      }
      wr(pool, ccb, ccb::typed_call_arguments, 0);
    }
  }
  if (first_typed != 0) wr(pool, first_typed, tw::usage, -1);
  // What this chain pushed has to go before the parked entries return, as they belong beneath it.
  for (; pushed > 0 && spsiz3_c(pool, operands) > 0; --pushed) sppop3_c(pool, operands);
  wr(pool, ccb, ccb::typed_call_arguments, saved_count);
  // Moving the entries twice restores their order: A, B with B on top is parked as B, A and comes
  // back as A, B.
  for (; moved > 0 && spsiz3_c(pool, parked) > 0; --moved) sppus3_c(&status, pool, operands, sppop3_c(pool, parked));
}

// Looks for a collation in three places: the attributes after the reference, then the symbol's own
// attributes, then the symbol's data type. The first two count as explicit; the type brings its
// own flag along. Both outputs are 0 when there is no reference.
void spgetcollationid3_c(MemPool* pool, std::int32_t reference, std::int32_t* id, std::int32_t* explicit_flag) {
  *id = 0;
  *explicit_flag = 0;
  if (reference <= 0) return;
  std::int32_t found = 0;
  // The scan does not stop at a match, so the last collation reference on the chain is taken.
  for (std::int32_t a = gst_get(pool, reference, attribute::next); a > 0; a = gst_get(pool, a, attribute::next)) {
    if (gst_get(pool, a, attribute::kind) == attribute::reference &&
        gst_symbol_type(pool, gst_get(pool, a, attribute::symbol)) == gst_collation_symbol) {
      found = a;
    }
  }
  const std::int32_t s = gst_get(pool, reference, attribute::symbol);
  if (found == 0) {
    std::int32_t own = 0;
    spsymboltype3_c(pool, gst_get(pool, s, symbol::attributes), gst_collation_symbol, &own);
    if (own == 0) {
      const std::int32_t t = gst_type_of_symbol(pool, s);
      *id = gst_get(pool, t, tw::collation);
      *explicit_flag = gst_get(pool, t, tw::explicit_collation);
      return;
    }
    found = own;
  }
  *id = gst_get(pool, gst_get(pool, found, attribute::symbol), symbol::identifier);
  *explicit_flag = 1;
}

void result_item_type(MemPool* pool, std::int32_t descriptor, std::int32_t item, std::int32_t type) {
  // Items follow a header of 9 words plus the count in word 5, and word 6 is the size of one item.
  // With 0 and 3 there, item 2 starts at word 15, holding type, length and scale.
  const std::int32_t at = 9 + gst_get(pool, descriptor, 5) + item * gst_get(pool, descriptor, 6);
  gst_set_type(pool, type, spdtt3_c(std::abs(gst_get(pool, descriptor, at)), 1),
               gst_get(pool, descriptor, at + 1), gst_get(pool, descriptor, at + 2));
}

// A query with one result column gives that column's type itself. Otherwise the type becomes a row
// with one field per column, and its length is the sum of the field sizes.
void spadtfromsnd3_c(MemPool* pool, std::int32_t descriptor, std::int32_t type) {
  const std::int32_t items = gst_get(pool, descriptor, 12);
  if (items == 1) return result_item_type(pool, descriptor, 0, type);
  gst_set_type(pool, type, gst_row, 0);
  std::int32_t size = 0;
  std::int32_t status = 0;
  for (std::int32_t i = 0; i < items && status == 0; ++i) {
    std::int32_t t = 0;
    spbat3_c(&status, pool, 0, attribute::data_type, &t, 0);
    if (status != 0) break;
    result_item_type(pool, descriptor, i, t);
    size += spgsd2(address(pool, t, 0));
    std::int32_t field = 0;
    // Each field is a temporary without a name that only carries the column's type; a reference to
    // it is appended to the row's field chain.
    make_stored_symbol(&status, pool, &field, nullptr, 0, 0, 0, gst_temporary);
    if (status != 0 || field == 0) break;
    wr(pool, field, symbol::attributes, t);
    std::int32_t reference = 0;
    spbat3_c(&status, pool, 0, attribute::reference, &reference, field);
    if (status != 0) break;
    spale3_c(pool, type + attribute::type_fields, reference);
  }
  wr(pool, type, tw::length, size);
}

// Gives the class of the interval type when a qualified datetime difference is assigned somewhere
// on the chain, and 0 when there is none.
std::int32_t spgit3_c(MemPool* pool, std::int32_t node) {
  const std::int32_t qualifier = gst_qualified_difference(pool, node, true);
  if (qualifier == 0) return 0;
  std::int32_t own = 0;
  spgpa3_c(pool, qualifier, attribute::data_type, &own);
  return spgdc3_c(gst_code(pool, own));
}

std::int32_t spgsp3_c(MemPool* pool, std::int32_t node) {
  if (node <= 0) return 0;
  std::int32_t reference = 0;
  spgpa3_c(pool, node, attribute::reference, &reference);
  return gst_get(pool, reference, attribute::symbol);
}

// Reads the label number from the same attribute that spgpg3_c uses to find a branch's target.
std::int32_t spgpv3_c(MemPool* pool, std::int32_t node) {
  return gst_get(pool, gst_node_attribute(pool, node, gst_kind_label), attribute::value);
}

}  // namespace tavik::psm
