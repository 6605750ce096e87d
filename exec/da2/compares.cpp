// Compare-and-branch handlers and the compare routines of the string and key-bound
// handlers. Compare results: 1 a side is NULL, 2 less, 3 equal, 4 greater; the relation
// table of dscsp2 says whether a relation holds for a result.
#include <algorithm>
#include <array>

#include "exec/da2/handlers.h"
#include "exec/da2/instructions.h"
#include "exec/da2/interpreter.h"
#include "exec/da2/mae_codes.h"
#include "exec/da2/opcodes.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/statement_area_layout.h"
#include "runtime/text/bytes.h"
#include "runtime/text/encodings.h"
#include "types/collation/collation_interface.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/decimal_stored.h"

namespace tavik::exec {
namespace {

// A branch handler reduces its two operands to one result code, asks the relation table whether
// the relation holds and moves the pc by either its branch operand or its own length. The NULL
// test works the same way but picks between two offsets. The two routines for varying values leave
// the pc alone and hand the code back, and there a value below 0 is a length or collation status,
// to be told apart before the code is used. Operands are byte offsets into the data area, and no
// state is kept here between calls.
constexpr std::int32_t result_null = 1, result_less = 2, result_equal = 3, result_greater = 4;

const std::uint8_t* bytes_of(const std::int32_t* data_area) { return reinterpret_cast<const std::uint8_t*>(data_area); }

// Branches by the operand `branch` when the relation's truth is `branch_when`, else
// continues after the instruction.
void branch_on(const std::int32_t* instruction, std::int32_t* pc, std::int32_t r, std::int32_t branch,
               bool branch_when) {
  *pc += relation_holds(instruction[1], r) == branch_when ? instruction[branch]
                                                         : instruction_info(instruction[0]).length;
}

void compare_bytes(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc, bool branch_when) {
  const std::uint8_t* bytes = bytes_of(data_area);
  // The sum is a result code as long as the byte compare gives -1, 0 or 1: "abc" against "abd" is
  // 3 - 1 = 2, less. No indicator byte is looked at, so this path has no NULL result.
  const std::int32_t r = result_equal + mdrclbf_c(bytes + instruction[2], bytes + instruction[3], instruction[4]);
  // The branch operand's position is looked up under CBF for both forms, so CBF and CBT must keep
  // the same operand layout.
  branch_on(instruction, pc, r, instruction_info(op::cbf).branch, branch_when);
}

void compare_numbers(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc, bool branch_when) {
  const std::uint8_t* bytes = bytes_of(data_area);
  const std::int32_t pa = instruction[3];
  const std::int32_t pb = instruction[5];
  // Both precisions come from the instruction and are checked before either number is read. On
  // failure daerr2_c sets the pc, so branch_on must not run after it.
  if (!valid_precision(pa) || !valid_precision(pb))
    return daerr2_c(instruction, data_area, pc, err::bad_decimal);
  const std::int32_t r = compare_stored(bytes + instruction[2], pa, bytes + instruction[4], pb);
  branch_on(instruction, pc, r, instruction_info(op::cnf).branch, branch_when);
}

}  // namespace
}  // namespace tavik::exec

using namespace tavik;
using namespace tavik::exec;

TAVIK_API void dacbf2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  compare_bytes(instruction, data_area, pc, false);
}
TAVIK_API void dacbt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  compare_bytes(instruction, data_area, pc, true);
}
// With a NULL number no relation holds, so this form branches where dacnt2 falls through.
TAVIK_API void dacnf2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  compare_numbers(instruction, data_area, pc, false);
}
TAVIK_API void dacnt2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  compare_numbers(instruction, data_area, pc, true);
}

// Tests one indicator byte, reports the truth in `outcome` and moves the pc by operand 6 when it
// is 0, else by operand 7. The instruction's length is not added, so both operands must hold a
// usable offset.
TAVIK_API void dann22(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc,
                      std::int32_t* outcome) {
  // The indicator class (1 NULL, 2 present, 3 other) picks a column of the test's row.
  const std::int32_t r = mdrtnv_c(bytes_of(data_area), instruction[2]);
  *outcome = dscsp2[static_cast<std::size_t>(sp::cell(sp::outcome_table, sp::outcome_columns, instruction[1], r))];
  constexpr std::int32_t when_zero = 6, otherwise = 7;
  *pc += instruction[*outcome == 0 ? when_zero : otherwise];
}

// Each side is three words: offset of the indicator byte, maximum length and length-field offset.
// The last two go to dagcl1 as a pair.
TAVIK_API std::int32_t dacmpx1_c(const std::int32_t* data_area, const std::int32_t* first, const std::int32_t* second,
                                 std::int32_t kind, std::int32_t collation) {
  const std::uint8_t* bytes = bytes_of(data_area);
  const std::int32_t a = first[0], b = second[0];
  // NULL is settled before the length fields are read, so a NULL side gives 1 whatever its length
  // field holds.
  if (bytes[a] == indicator_null || bytes[b] == indicator_null) return result_null;
  const std::int32_t na = dagcl1(data_area, first + 1);
  if (na < 0) return na;
  const std::int32_t nb = dagcl1(data_area, second + 1);
  if (nb < 0) return nb;
  constexpr std::int32_t char_kind = 1;
  if (kind == char_kind) {
    return collation != 0 ? cspcompchar_c(bytes, a + 1, na, bytes, b + 1, nb, collation)
                          : mdrcmc_c(bytes, a, na, bytes, b, nb);
  }
  return collation != 0 ? cspcompnchar_c(bytes, a + 1, na, bytes, b + 1, nb, collation)
                        : mdrcmn_c(bytes, a + 1, na, bytes, b + 1, nb);
}

TAVIK_API std::int32_t dacmpvarbin1(const std::int32_t* first, const std::int32_t* second, const std::int32_t* data_area) {
  const std::uint8_t* bytes = bytes_of(data_area);
  const std::uint8_t* a = bytes + first[0];
  const std::uint8_t* b = bytes + second[0];
  if (a[0] == indicator_null || b[0] == indicator_null) return result_null;
  const std::int32_t na = dagcl1(data_area, first + 1);
  if (na < 0) return na;
  const std::int32_t nb = dagcl1(data_area, second + 1);
  if (nb < 0) return nb;
  // Bytes after a value's current length count as zero bytes, over the smaller maximum: the
  // bytes both values hold compare as they are, and behind the shorter one only a non-zero
  // byte of the longer decides.
  const std::int32_t n = std::min(first[1], second[1]);
  // Lengths 2 and 3 under maxima of 4 give 2. The floor of 0 matters for a negative maximum, which
  // would otherwise end the range before its start.
  const std::int32_t common = std::max(std::min({na, nb, n}), 0);
  if (const auto [x, y] = std::mismatch(a + 1, a + 1 + common, b + 1); x != a + 1 + common) {
    // Bytes compare unsigned, and the first difference outranks length: 01 03 is greater than 01
    // 02 03.
    return *x < *y ? result_less : result_greater;
  }
  // With equal lengths `longer` is b, but `end` then does not pass `common` and the loop is
  // skipped.
  const bool first_longer = na > nb;
  const std::uint8_t* longer = first_longer ? a : b;
  const std::int32_t end = std::min(first_longer ? na : nb, n);
  // Byte 0 is the indicator, so value byte i is longer[i]. For 01 00 05 against 01 the loop passes
  // the zero at 2 and stops at the 5 at 3.
  for (std::int32_t i = common + 1; i <= end; ++i) {
    if (longer[i] != 0) return first_longer ? result_greater : result_less;
  }
  // Reached when the surplus is all zeros: 01 against 01 00 is less, so equal needs equal lengths
  // too.
  return na < nb ? result_less : na > nb ? result_greater : result_equal;
}
