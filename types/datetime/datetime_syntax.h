// The syntax programs of datetime texts and the field slots they read and write. One
// program per type code drives both the literal parser and the formatter, so that every
// regular text the formatter writes reads back with the same program.
//
// A program is a byte string of opcodes, some followed by slot numbers; slots 9..15 hold
// doubles (the leading field of an interval), the others 32-bit words.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace tavik {

// Opcodes (operands in parentheses).
inline constexpr std::uint8_t op_digits4 = 1;     // (slot) exactly four digits
inline constexpr std::uint8_t op_digits2 = 2;     // (slot) exactly two digits
inline constexpr std::uint8_t op_digits_any = 3;  // (slot) one or more digits; written with two
inline constexpr std::uint8_t op_dot = 4;         // "."
inline constexpr std::uint8_t op_count = 5;       // (double slot) one or more digits
inline constexpr std::uint8_t op_colon = 6;       // ":"
inline constexpr std::uint8_t op_blank = 7;       // one blank
inline constexpr std::uint8_t op_blanks = 8;      // (slot) any blanks when the slot is nonzero
inline constexpr std::uint8_t op_dash = 9;        // "-"
inline constexpr std::uint8_t op_sign = 10;       // (slot) optional sign when the slot is nonzero
inline constexpr std::uint8_t op_end = 11;        // end of the text
inline constexpr std::uint8_t op_fraction = 12;   // (slot, precision slot) optional "." and fraction
inline constexpr std::uint8_t op_nothing = 16;    // does nothing (kept in the TIMESTAMP program)

// Slots.
inline constexpr int slot_sign = 1;
inline constexpr int slot_year = 2;
inline constexpr int slot_month = 3;
inline constexpr int slot_day = 4;
inline constexpr int slot_hour = 5;
inline constexpr int slot_minute = 6;
inline constexpr int slot_second = 7;
inline constexpr int slot_nanos = 8;
inline constexpr int slot_years = 9;  // leading fields of intervals (doubles) 9..14
inline constexpr int slot_months = 10;
inline constexpr int slot_days = 11;
inline constexpr int slot_hours = 12;
inline constexpr int slot_minutes = 13;
inline constexpr int slot_seconds = 14;
inline constexpr int slot_fraction_precision = 16;  // -1: count the digits (parser)
inline constexpr int slot_blanks = 17;              // nonzero: blanks may surround the text

struct FieldSlots {
  std::array<std::int32_t, 18> word{};
  std::array<double, 18> count{};
};

using SyntaxProgram = std::span<const std::uint8_t>;

namespace syntax_programs {
// clang-format off
inline constexpr std::uint8_t date[] = {8, 17, 1, 2, 9, 2, 3, 9, 2, 4, 8, 17, 11};
inline constexpr std::uint8_t time[] = {8, 17, 2, 5, 6, 2, 6, 6, 2, 7, 12, 8, 16, 8, 17, 11};
inline constexpr std::uint8_t timestamp[] = {8, 17, 1, 2, 9, 2, 3, 9, 2, 4, 7, 2, 5, 6, 2, 6, 16, 6, 2, 7,
                                             12, 8, 16, 8, 17, 11};
inline constexpr std::uint8_t year[] = {8, 17, 10, 1, 5, 9, 8, 17, 11};
inline constexpr std::uint8_t month[] = {8, 17, 10, 1, 5, 10, 8, 17, 11};
inline constexpr std::uint8_t day[] = {8, 17, 10, 1, 5, 11, 8, 17, 11};
inline constexpr std::uint8_t hour[] = {8, 17, 10, 1, 5, 12, 8, 17, 11};
inline constexpr std::uint8_t minute[] = {8, 17, 10, 1, 5, 13, 8, 17, 11};
inline constexpr std::uint8_t second[] = {8, 17, 10, 1, 5, 14, 12, 8, 16, 8, 17, 11};
inline constexpr std::uint8_t year_to_month[] = {8, 17, 10, 1, 5, 9, 9, 3, 3, 8, 17, 11};
inline constexpr std::uint8_t day_to_hour[] = {8, 17, 10, 1, 5, 11, 7, 3, 5, 8, 17, 11};
inline constexpr std::uint8_t day_to_minute[] = {8, 17, 10, 1, 5, 11, 7, 3, 5, 6, 3, 6, 8, 17, 11};
inline constexpr std::uint8_t day_to_second[] = {8, 17, 10, 1, 5, 11, 7, 3, 5, 6, 3, 6, 6, 3, 7, 12, 8, 16,
                                                 8, 17, 11};
inline constexpr std::uint8_t hour_to_minute[] = {8, 17, 10, 1, 5, 12, 6, 3, 6, 8, 17, 11};
inline constexpr std::uint8_t hour_to_second[] = {8, 17, 10, 1, 5, 12, 6, 3, 6, 6, 3, 7, 12, 8, 16, 8, 17, 11};
inline constexpr std::uint8_t minute_to_second[] = {8, 17, 10, 1, 5, 13, 6, 3, 7, 12, 8, 16, 8, 17, 11};
// clang-format on
}  // namespace syntax_programs

// The programs by type code 1..16 (entry 0 empty).
inline constexpr std::array<SyntaxProgram, 17> syntax = {
    SyntaxProgram{},
    syntax_programs::date,
    syntax_programs::time,
    syntax_programs::timestamp,
    syntax_programs::year,
    syntax_programs::month,
    syntax_programs::day,
    syntax_programs::hour,
    syntax_programs::minute,
    syntax_programs::second,
    syntax_programs::year_to_month,
    syntax_programs::day_to_hour,
    syntax_programs::day_to_minute,
    syntax_programs::day_to_second,
    syntax_programs::hour_to_minute,
    syntax_programs::hour_to_second,
    syntax_programs::minute_to_second,
};

// The slot of an interval's leading field, by type code (0 for DATE, TIME, TIMESTAMP).
inline constexpr std::array<int, 17> leading_slot = {0,
                                                     0,
                                                     0,
                                                     0,
                                                     slot_years,
                                                     slot_months,
                                                     slot_days,
                                                     slot_hours,
                                                     slot_minutes,
                                                     slot_seconds,
                                                     slot_years,
                                                     slot_days,
                                                     slot_days,
                                                     slot_days,
                                                     slot_hours,
                                                     slot_hours,
                                                     slot_minutes};

// Operand bytes that follow an opcode.
constexpr int operand_count(std::uint8_t op) {
  switch (op) {
    case op_digits4:
    case op_digits2:
    case op_digits_any:
    case op_count:
    case op_blanks:
    case op_sign:
      return 1;
    case op_fraction:
      return 2;
    default:
      return 0;
  }
}

// One opcode with its slot operands (0 where it has none).
struct SyntaxStep {
  std::uint8_t op;
  std::uint8_t slot;
  std::uint8_t slot2;
};

// The step at pc; pc moves past it.
inline SyntaxStep next_step(SyntaxProgram program, std::size_t& pc) {
  const std::uint8_t op = program[pc];
  const int n = operand_count(op);
  const SyntaxStep step{op, n >= 1 ? program[pc + 1] : std::uint8_t{0},
                        n >= 2 ? program[pc + 2] : std::uint8_t{0}};
  pc += 1 + static_cast<std::size_t>(n);
  return step;
}

}  // namespace tavik
