// The exchanged forms of the instruction table: `opinf`, the mnemonic string and the two
// lookups that other subsystems call.
#include "exec/datop2/instruction_set.h"

#include <algorithm>

#include "runtime/platform/status.h"

namespace tavik::exec {
namespace {

// Derives two compact forms of the instruction table at compile time, length and branch pairs and
// one run of mnemonics, and stops the build if the table breaks its rules. dainf2_c answers from
// the pairs, while datop2_c copies from the table row itself. Both test the opcode first, because
// it becomes an array index of opcode - 1.
inline constexpr std::int32_t status_unknown_opcode = 1;                  // datop2_c
inline constexpr std::int32_t err_opcode_out_of_range = -19078;
inline constexpr std::int32_t err_not_implemented = -19901;               // "Function not yet implemented"

constexpr std::array<OpinfEntry, opcode_count> make_opinf() {
  std::array<OpinfEntry, opcode_count> entries{};
  for (std::int32_t op = first_opcode; op <= last_opcode; ++op) {
    const InstructionInfo& row = instruction_info(op);
    entries[static_cast<std::size_t>(op - 1)] = {row.length, row.branch};
  }
  return entries;
}

constexpr std::array<char, mnemonic_string_length> make_mnemonics() {
  std::array<char, mnemonic_string_length> text{};
  for (std::int32_t op = first_opcode; op <= last_opcode; ++op) {
    // Opcode k starts at (k - 1) * 3, so BEG (41) starts at 120; a mnemonic of another size would
    // break this spacing.
    std::ranges::copy(instruction_info(op).mnemonic, text.begin() + (op - 1) * mnemonic_length);
  }
  return text;
}

constexpr std::array<OpinfEntry, opcode_count> opinf_entries = make_opinf();
constexpr std::array<char, mnemonic_string_length> mnemonic_text = make_mnemonics();

// The table's own rules, checked once at compile time.
constexpr bool table_is_sound() {
  for (std::int32_t op = first_opcode; op <= last_opcode; ++op) {
    const InstructionInfo& row = instruction_info(op);
    if (row.mnemonic.size() != static_cast<std::size_t>(mnemonic_length)) return false;
    if (row.length < 1 || row.length > longest_instruction) return false;
    // The branch operand must lie inside the instruction: CBF has 6 words, so 5 is its highest
    // operand number.
    if (row.branch < branch_varies || row.branch >= row.length) return false;
    if ((row.execution == Execution::rebuilt) != (row.rebuilt_as != 0)) return false;
    // The target must have its own handler, so a rebuild takes one step. The test above has
    // already ruled out 0, which would index before the table.
    if (row.execution == Execution::rebuilt &&
        instruction_info(row.rebuilt_as).execution != Execution::handler) return false;
    // opcode_of returns the first match, so a repeated mnemonic yields the earlier opcode and
    // fails here.
    if (opcode_of(row.mnemonic) != op) return false;  // mnemonics are distinct
  }
  return true;
}
static_assert(table_is_sound());

}  // namespace

const std::array<OpinfEntry, opcode_count>& opinf() { return opinf_entries; }

std::string_view mnemonic_string() { return {mnemonic_text.data(), mnemonic_text.size()}; }

}  // namespace tavik::exec

using namespace tavik::exec;

void datop2_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t offset, std::int32_t opcode) {
  if (!is_opcode(opcode)) {
    tavik::set_status(status, status_unknown_opcode);
    return;
  }
  // Writes exactly three bytes and no terminator; the caller provides the room at `offset`.
  std::ranges::copy(instruction_info(opcode).mnemonic, buffer + offset);
  tavik::set_status(status, 0);
}

void dainf2_c(std::int32_t* status, std::int32_t opcode, std::int32_t* length, std::int32_t* branch) {
  if (!is_opcode(opcode)) {
    tavik::set_status(status, err_opcode_out_of_range);
    return;
  }
  const OpinfEntry& entry = opinf_entries[static_cast<std::size_t>(opcode - 1)];
  *length = entry.length;
  *branch = entry.branch;
  // A negative branch number still leaves usable results: NN2 stores length 9 and branch -1 along
  // with this status.
  tavik::set_status(status, entry.branch < 0 ? err_not_implemented : 0);
}
