/*
 * Emits branch instructions whose operand is the distance in words from the start of the
 * instruction to its label. A label found among the control block's definitions gives the distance
 * at once. Otherwise spgpg3_c emits 0 and chains a reference record, which
 * resolve_forward_branches later uses to patch the program, so it has to run after the labels are
 * defined.
 */
#include "psm/spgpg3.h"

#include <algorithm>
#include <array>

#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spgci3.h"

namespace tavik::psm {

namespace {

constexpr std::int32_t pg_longest_operands = 14;  // the longest instruction has 15 words

// Returns 0 for a label not defined so far: spgpg3_c then treats the branch as forward,
// resolve_forward_branches as an error.
std::int32_t pg_definition(MemPool* pool, std::int32_t ccb, std::int32_t label) {
  for (std::int32_t d = rd(pool, ccb, labels::definitions); d != 0; d = rd(pool, d, attribute::next)) {
    if (rd(pool, d, labels::number) == label) return d;
  }
  return 0;
}

}  // namespace

void spgpg3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t node,
              std::int32_t opcode, const std::int32_t* operands, std::int32_t branch) {
  *status = 0;
  std::int32_t label_attribute = 0;
  spgpa3_c(pool, node, labels::label_kind, &label_attribute);
  // The range check also guards the copy and the index branch - 1 into the fixed array below.
  if (label_attribute == 0 || branch < 1 || branch > pg_longest_operands) {
    internal_error("SPGPG3: Invalid APO");
    *status = status_internal;
    return;
  }
  const std::int32_t label = rd(pool, label_attribute, attribute::value);
  std::array<std::int32_t, pg_longest_operands> words{};
  std::copy_n(operands, branch, words.begin());
  // Read before emitting, which moves the position on. A label at 22 and an instruction at 30 give
  // -8.
  const std::int32_t here = rd(pool, ccb, emit::next_position);
  if (const std::int32_t d = pg_definition(pool, ccb, label); d != 0) {
    words[static_cast<std::size_t>(branch - 1)] = rd(pool, d, labels::position) - here;
    spgci3_c(status, pool, ccb, program, opcode, words.data());
    return;
  }
  words[static_cast<std::size_t>(branch - 1)] = 0;
  // Allocated before anything is emitted, so running out of memory leaves the program as it was.
  const std::int32_t reference = new_record(pool, labels::reference_bytes);
  if (reference == 0) {
    *status = status_out_of_memory;
    return;
  }
  wr(pool, reference, attribute::next, rd(pool, ccb, labels::forward));
  wr(pool, reference, labels::number, label);
  wr(pool, reference, labels::position, here);
  wr(pool, ccb, labels::forward, reference);
  spgci3_c(status, pool, ccb, program, opcode, words.data());
  if (*status != 0) return;
  // The branch operand is the instruction's last word.
  wr(pool, reference, labels::operand, rd(pool, ccb, emit::next_position) - 1);
}

std::int32_t resolve_forward_branches(MemPool* pool, std::int32_t ccb, std::int32_t program) {
  std::int32_t result = 0;
  while (const std::int32_t reference = rd(pool, ccb, labels::forward)) {
    const std::int32_t d = pg_definition(pool, ccb, rd(pool, reference, labels::number));
    if (d == 0) {
      // An undefined label does not stop the loop: the other references are still patched and
      // freed, and the error is kept in result.
      internal_error("SPGEN3: Branch to an undefined label", rd(pool, reference, labels::number));
      result = status_internal;
    } else {
      wr(pool, program, rd(pool, reference, labels::operand),
         rd(pool, d, labels::position) - rd(pool, reference, labels::position));
    }
    wr(pool, ccb, labels::forward, free_record(pool, reference));
  }
  return result;
}

}  // namespace tavik::psm
