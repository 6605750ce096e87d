// Records of the engine services that the statement execution machine reads: the statement
// object (STM), the transaction context (TP), the server parameter block `dscsp2` and the
// server work block `dscsu2`.
//
// STM and TP are SQL-pool records (named by their 1-based pool index, fields counted from
// 0 at the record's first word); the engine services own them and the row instructions
// read the fields named here. `dscsp2` is a static block of fill bytes and the comparison
// tables of the instruction handlers; `dscsu2` holds the condition classes of the
// interpreter's error exit and the decimal constant one. The places below are shared by
// every module that reads these blocks: change them only together with all readers.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace tavik::exec {

// --- STM: the statement object ----------------------------------------------------------
// 33 words; the fields the machine and the image loaders use. Words 20 to 30 are the
// statement's own command record, whose SD, PGM and STG name its program.
namespace stm {
inline constexpr std::int32_t status = 1;  // 1 loaded, 2 open for execution
inline constexpr std::int32_t pc = 2;      // the program counter handed to the interpreter
inline constexpr std::int32_t lvl = 4;     // the level record under which the statement runs
inline constexpr std::int32_t sd = 21;     // SQL-pool index of the section descriptor
inline constexpr std::int32_t pgm = 22;    // SQL-pool index of the program's first word
inline constexpr std::int32_t stg = 23;    // SQL-pool index of the statement data area
inline constexpr std::int32_t words = 33;
inline constexpr std::int32_t bytes = words * 4;
inline constexpr std::int32_t status_loaded = 1;
}  // namespace stm

// --- TP: the transaction context ----------------------------------------------------------
namespace tp {
inline constexpr std::int32_t transaction_state = 0;
inline constexpr std::int32_t transaction_number = 1;
inline constexpr std::int32_t read_write_mode = 2;
inline constexpr std::int32_t words = 3;
}  // namespace tp

// --- dscsp2: the server parameter block --------------------------------------------------
// A block of 32-bit words whose first words are also read as bytes (the fill bytes); the
// engine runs on little-endian hosts only, where byte 4k is the low byte of word k.
static_assert(std::endian::native == std::endian::little, "dscsp2 is read by byte and by word");

namespace sp {
// Byte offsets of the fill bytes.
inline constexpr std::int32_t null_fill_byte = 0;      // 255, the NULL fill
inline constexpr std::int32_t high_fill_byte = 4;      // 255, complement mask and high fill
inline constexpr std::int32_t zero_fill_byte = 8;      // 0, the binary fill
inline constexpr std::int32_t present_byte = 12;       // 0, the indicator of a present value
inline constexpr std::int32_t blank_byte = 20;         // the blank 0x20, the character fill
inline constexpr std::int32_t decimal_point_byte = 28;  // "."
// Word offsets.
inline constexpr std::int32_t bytes_per_word = 4;      // word 4: 4, checked at engine start
// Relation table: relation 1..6 by compare result 1..4, one row of four words per
// relation; 0 means the relation holds.
inline constexpr std::int32_t relation_table = 8;
inline constexpr std::int32_t relations = 6;
inline constexpr std::int32_t compare_results = 4;
// NULL tests of TVF and TVT: test 1..2 by indicator class 1..3 (255, 0, other); 0 holds.
inline constexpr std::int32_t null_test_table = 32;
inline constexpr std::int32_t null_tests = 2;
inline constexpr std::int32_t indicator_classes = 3;
// NULL combination table, 3 x 3 words.
inline constexpr std::int32_t null_combination_table = 92;
// LIKE table: operator 1..2 by match result 1..3; 0 holds.
inline constexpr std::int32_t like_table = 109;
// Bound kinds of key-range compares: 6 rows of 4 words for ascending columns, the same for
// descending ones.
inline constexpr std::int32_t ascending_bound_kinds = 115;
inline constexpr std::int32_t descending_bound_kinds = 183;
// State priorities and fill modes of the key-bound states 1..20.
inline constexpr std::int32_t state_priorities = 143;
inline constexpr std::int32_t fill_modes = 163;
inline constexpr std::int32_t bound_states = 20;
// Compare-outcome table of CC2 and CN2, one row of six words per relation code 1..14; its
// first three columns are the NN2 tests 1..14 by indicator class. It does not fit into the
// 211 words of the classic block and follows them.
inline constexpr std::int32_t outcome_table = 211;
inline constexpr std::int32_t outcome_codes = 14;
inline constexpr std::int32_t outcome_columns = 6;
inline constexpr std::int32_t words = outcome_table + outcome_codes * outcome_columns;

// The word of row `row` (1-based), column `column` (1-based) of a table at `table` with
// `width` words a row.
constexpr std::int32_t cell(std::int32_t table, std::int32_t width, std::int32_t row, std::int32_t column) {
  return table + (row - 1) * width + (column - 1);
}
}  // namespace sp

namespace detail {
constexpr std::array<std::int32_t, sp::words> make_dscsp2() {
  std::array<std::int32_t, sp::words> b{};
  auto put = [&b](std::int32_t at, std::initializer_list<std::int32_t> values) {
    for (std::int32_t v : values) b[static_cast<std::size_t>(at++)] = v;
  };
  put(0, {-1, -1, 0, 0, 4, 0x20202020, 0, '.'});  // fill bytes 0-7 255, 8-15 0, 20-23 blank
  put(sp::relation_table, {12, 6, 0, 12, 1, 6, 0, 0, 12, 0, 0, 12, 1, 16, 1, 0, 2, 0, 2, 2, 1, 0, 1, 0});
  put(sp::null_test_table, {0, 1, 1, 1, 0, 0});
  put(sp::null_combination_table, {6, 5, 5, 4, 0, 0, 4, 0, 0});
  put(sp::like_table, {0, 1, 1, 1, 0, 1});
  put(sp::ascending_bound_kinds, {12, 6, 0, 12, 1, 6, 0, 0, 12, 0, 0, 12, 1, 16, 1, 0, 2, 0, 2, 2, 1, 0, 1, 0});
  put(sp::state_priorities, {7, 2, 0, 0, 7, 3, 4, 5, 6, 2, 1, 2, 0, 0, 1, 3, 4, 5, 6, 2});
  put(sp::fill_modes, {1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1, 1, 1, 1, 0});
  put(sp::descending_bound_kinds, {6, 12, 0, 6, 1, 12, 0, 0, 6, 0, 0, 6, 1, 2, 2, 0, 16, 0, 16, 16, 1, 0, 1, 0});
  put(sp::outcome_table, {-1, 0, 1, 1, -1, 0,  0, -1, -1, 2, 2, 2,  -1, 0, 1, 1, 1, 1,   //
                          -1, 0, 0, 1, 0, 0,   -1, -1, 0, 1, 0, 1,  0, 0, 1, 0, -1, 0,   //
                          0, 1, 1, 0, 1, 1,    0, -1, 0, 0, 0, 1,   1, 0, 0, 2, 2, 2,    //
                          0, -1, 0, 1, 1, 1,   1, 1, 0, 1, 1, 1,    0, 0, 1, 1, 1, 1,    //
                          1, 0, 1, 1, 1, 1,    0, 1, 0, 1, 1, 1});
  return b;
}
}  // namespace detail

// The tables overlap neither each other nor the fill bytes.
static_assert(sp::relation_table + sp::relations * sp::compare_results <= sp::null_test_table);
static_assert(sp::null_test_table + sp::null_tests * sp::indicator_classes <= sp::null_combination_table);
static_assert(sp::null_combination_table + 9 <= sp::like_table && sp::like_table + 6 <= sp::ascending_bound_kinds);
static_assert(sp::ascending_bound_kinds + 24 <= sp::state_priorities);
static_assert(sp::state_priorities + sp::bound_states == sp::fill_modes);
static_assert(sp::fill_modes + sp::bound_states == sp::descending_bound_kinds);
static_assert(sp::descending_bound_kinds + 24 <= sp::outcome_table);

inline constexpr std::array<std::int32_t, sp::words> dscsp2 = detail::make_dscsp2();

// Byte k of dscsp2.
inline std::uint8_t dscsp2_byte(std::int32_t k) {
  return static_cast<std::uint8_t>(static_cast<std::uint32_t>(dscsp2[static_cast<std::size_t>(k / 4)]) >>
                                   (8 * (k % 4)));
}

// --- dscsu2: the server work block --------------------------------------------------------
namespace su {
// Condition classes that the interpreter's error exit writes into RVEC_BITVEC.
inline constexpr std::int32_t class_no_table = 0;        // 18: bits 1 and 4, no table context
inline constexpr std::int32_t class_22 = 1;              // 22
inline constexpr std::int32_t class_table = 2;           // 30: bits 1 to 4, a row instruction's table
inline constexpr std::int32_t class_null_left_out = 3;   // 128: a set function left out a NULL
inline constexpr std::int32_t one = 4;                   // the internal decimal number 1 (one digit)
inline constexpr std::int32_t one_descriptor = 5;        // words 5-7: offset 0 (from word 4), precision 1, scale 0
inline constexpr std::int32_t class_4 = 8;               // 4
inline constexpr std::int32_t class_duplicate = 9;       // 8: -10105 and -10106 of INS, UPD, DEL, DRP, DLA
inline constexpr std::int32_t class_12 = 10;             // 12
inline constexpr std::int32_t class_16 = 11;             // 16
inline constexpr std::int32_t words = 86;                // 344 bytes
}  // namespace su

namespace detail {
constexpr std::array<std::int32_t, su::words> make_dscsu2() {
  std::array<std::int32_t, su::words> b{};
  b[su::class_no_table] = 0x12;
  b[su::class_22] = 0x16;
  b[su::class_table] = 0x1E;
  b[su::class_null_left_out] = 0x80;
  b[su::one] = 0x11C0;  // bytes 0xC0 0x11: exponent field 0xC01, digit 1
  b[su::one_descriptor] = 0;
  b[su::one_descriptor + 1] = 1;
  b[su::one_descriptor + 2] = 0;
  b[su::class_4] = 0x04;
  b[su::class_duplicate] = 0x08;
  b[su::class_12] = 0x0C;
  b[su::class_16] = 0x10;
  return b;
}
}  // namespace detail

// The words from 12 on (values derived from dscsp2 at engine start) are not laid out yet.
inline constexpr std::array<std::int32_t, su::words> dscsu2 = detail::make_dscsu2();

}  // namespace tavik::exec
