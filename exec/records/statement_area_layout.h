// The statement data area as the MAE interpreter and its callers share it: the result
// vector in its first words, the word that names the program's constant area, and the
// codes the result vector carries back (action codes, return statuses).
//
// The data area is one statement's storage, addressed both as bytes and as 32-bit words;
// the caller owns it and the program names everything else in it by operand. The words
// below are read by the statement executor of the server, the engine services and the
// request handlers after every call of the interpreter, and by the tracer: they are an
// exchanged format and keep their places and values.
#pragma once

#include <cstdint>

namespace tavik::exec {

// --- Result vector: data-area words 0..11, copied word for word into the caller's status
// record on return ----------------------------------------------------------------------
namespace rvec {
inline constexpr std::int32_t rcode = 0;          // 0, a positive warning, END's operand or an error
inline constexpr std::int32_t bitvec = 1;         // condition class of an error
inline constexpr std::int32_t opcode = 2;         // opcode of the failing instruction
inline constexpr std::int32_t lid = 3;            // failing row instruction: its table's LID
inline constexpr std::int32_t seqno = 4;          // -1 after a failing row instruction
inline constexpr std::int32_t tname = 5;          // failing row instruction: its table's TNAME id
inline constexpr std::int32_t pc = 6;             // resume position handed back to the caller
inline constexpr std::int32_t counter = 7;        // row counter (SIC, DLA)
inline constexpr std::int32_t arg = 8;            // argument of a service exit
inline constexpr std::int32_t action = 9;         // why the interpreter returned
inline constexpr std::int32_t reserved = 10;      // not written by the interpreter
inline constexpr std::int32_t return_status = 11; // how the program returned
inline constexpr std::int32_t words = 12;
}  // namespace rvec

// Word 12 of the data area: the 1-based word index k of the program's constant area; a
// constant-area offset c addresses byte 4(k - 1) + c.
inline constexpr std::int32_t constant_area_word = 12;

// Bytes of the data area taken by the result vector and the constant-area word.
inline constexpr std::int32_t data_area_header_bytes = 4 * (constant_area_word + 1);

// --- Action codes: RVEC_ACTION --------------------------------------------------------
namespace action {
inline constexpr std::int32_t end = 1;                 // finished; RCODE holds END's operand
inline constexpr std::int32_t suspend = 2;             // EXI, EXN: take the result, resume later
inline constexpr std::int32_t call_routine = 3;        // CAL
inline constexpr std::int32_t statement = 4;           // STM: run an embedded statement
inline constexpr std::int32_t start_transaction = 5;   // STR
inline constexpr std::int32_t end_transaction = 6;     // ETR
inline constexpr std::int32_t open_cursor = 7;         // OPN
inline constexpr std::int32_t close_cursor = 8;        // CLO
inline constexpr std::int32_t error = 9;               // an error stop, a warning stop, SEE
inline constexpr std::int32_t clear_diagnostics = 11;  // SDI item 1
inline constexpr std::int32_t end_compound = 12;       // ECS
inline constexpr std::int32_t leave = 13;              // LEA
inline constexpr std::int32_t set_mark = 16;           // SMK
inline constexpr std::int32_t rollback_to_mark = 17;   // RMK
inline constexpr std::int32_t sequence = 18;           // SEQ
inline constexpr std::int32_t service_19 = 19;         // CAC
inline constexpr std::int32_t debugger_break = 21;     // BRK
inline constexpr std::int32_t get_diagnostics = 22;    // GDI, GDC
inline constexpr std::int32_t load_collation = 23;     // a collation the run needs is not loaded
}  // namespace action

// --- RVEC_RETURN_STATUS ---------------------------------------------------------------
namespace return_status {
inline constexpr std::int32_t end_other = 1;  // END with any result but 1
inline constexpr std::int32_t end_one = 2;    // END 1
inline constexpr std::int32_t exi = 3;
inline constexpr std::int32_t exn = 4;
}  // namespace return_status

// Values of the NULL indicator byte in front of a nullable value.
inline constexpr std::uint8_t indicator_null = 0xFF;
inline constexpr std::uint8_t indicator_present = 0x00;

}  // namespace tavik::exec
