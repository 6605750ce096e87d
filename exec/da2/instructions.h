// The instructions the dispatch loop runs itself but whose work is long enough to stay out
// of the loop's body: each reads its operands from `instruction`, works on the run's data
// area and session, and leaves *pc at the next position (1 after an error was recorded).
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "exec/da2/run.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/statement_area_layout.h"

namespace tavik::exec {

// MVC, MVP and the checked assignments: a value with its indicator byte, min(dn, sn) + 1
// bytes from src to dst (operands 1 to 4: dst, dn, src, sn), then `fill` up to dn + 1.
// A NULL is padded with the NULL byte instead, so that it lands in the one form every NULL
// of the wider place has: rows are told apart by their bytes when duplicates are removed
// or groups formed, and a NULL padded with blanks would differ from the place's own NULLs.
inline void move_padded(std::uint8_t* bytes, const std::int32_t* instruction, std::uint8_t fill) {
  const std::int32_t dst = instruction[1], dn = instruction[2], src = instruction[3], sn = instruction[4];
  const std::int32_t n = std::max(std::min(dn, sn) + 1, 0);
  std::memmove(bytes + dst, bytes + src, static_cast<std::size_t>(n));
  if (dn + 1 > n) {
    const std::uint8_t pad = n > 0 && bytes[dst] == indicator_null ? indicator_null : fill;
    std::memset(bytes + dst + n, pad, static_cast<std::size_t>(dn + 1 - n));
  }
}

// value + 1, wrapping at the top of the word: counters live as long as their record, and
// words the program or its data set may hold any value.
inline std::int32_t plus_one(std::int32_t value) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1U);
}

// The relation table: true when relation 1..6 holds for compare result r 1..4.
inline bool relation_holds(std::int32_t relation, std::int32_t r) {
  return dscsp2[static_cast<std::size_t>(sp::cell(sp::relation_table, sp::compare_results, relation, r))] == 0;
}

// Moves and session values.
void run_mtc(const Run& run, const std::int32_t* instruction, std::int32_t* pc);
void run_mcw(const Run& run, const std::int32_t* instruction, std::int32_t* pc);
void run_muc(const Run& run, const std::int32_t* instruction, std::int32_t* pc);
void run_sun(const Run& run, const std::int32_t* instruction, std::int32_t* pc);
void run_uop(const Run& run, const std::int32_t* instruction, std::int32_t* pc);
void run_sdt(const Run& run, const std::int32_t* instruction, std::int32_t* pc);
void run_ras(const Run& run, const std::int32_t* instruction, std::int32_t* pc);
void run_ran(const Run& run, const std::int32_t* instruction, std::int32_t* pc);

// The minimal standard multiplicative congruential generator (multiplier 16807, modulus
// 2^31 - 1), one step from seed s (1 .. 2^31 - 2) without overflow.
std::int32_t minimal_standard_next(std::int32_t s);

// Compound statements and diagnostics.
void run_bcs(const Run& run, const std::int32_t* instruction, std::int32_t* pc);
void run_sca(const Run& run, const std::int32_t* instruction, std::int32_t* pc);
void run_jca(const Run& run, const std::int32_t* instruction, std::int32_t* pc);
void run_sdi_item(const Run& run, const std::int32_t* instruction);
void run_sdc(const Run& run, const std::int32_t* instruction);

// Row access (IGN to MPR, but AGB and AGE): steers by the status the row access layer
// leaves in the TDA. The caller runs the cancel and yield check after the checked ones.
void run_row_instruction(Run& run, const std::int32_t* instruction, std::int32_t* pc);

}  // namespace tavik::exec
