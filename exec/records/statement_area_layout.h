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

// --- Operands of the routine statements that return to the caller ---------------------
// A compiled routine raises these actions with the operands below; the execution driver
// reads them back. They are shared numbers of the routine compiler and the driver.

// STM (action 4): the first operand names the session or transaction setting, as the
// (item, value) pair of the settings request; codes 17 and 18 take their value from the
// second operand.
namespace stm_code {
inline constexpr std::int32_t transaction_start_2 = 1;        // transaction start := 2
inline constexpr std::int32_t transaction_start_1 = 2;        // transaction start := 1
inline constexpr std::int32_t transaction_view_2 = 3;         // transaction view := 2
inline constexpr std::int32_t transaction_view_3 = 4;         // transaction view := 3
inline constexpr std::int32_t next_read_write_31 = 5;         // next transaction's read/write mode := 31
inline constexpr std::int32_t next_read_write_0 = 6;          // := 0
inline constexpr std::int32_t next_isolation_first = 7;       // 7..10: next isolation level := code - 1
inline constexpr std::int32_t next_isolation_last = 10;
inline constexpr std::int32_t session_read_write_31 = 11;     // session read/write mode := 31
inline constexpr std::int32_t session_read_write_0 = 12;      // := 0
inline constexpr std::int32_t session_isolation_first = 13;   // 13..16: session isolation level := code - 7
inline constexpr std::int32_t session_isolation_last = 16;
inline constexpr std::int32_t transaction_diagnostics_size = 17;  // := the second operand
inline constexpr std::int32_t session_diagnostics_size = 18;      // := the second operand
}  // namespace stm_code

// ETR (action 6): its operand.
namespace etr_code {
inline constexpr std::int32_t commit = 1;
inline constexpr std::int32_t rollback = 2;
}  // namespace etr_code

// SEE (action 9): the first operand says what its second operand's word holds and how the
// condition is raised.
namespace see_kind {
inline constexpr std::int32_t sqlstate = 0;            // signal an SQLSTATE in its integer form
inline constexpr std::int32_t condition_key = 1;       // signal a declared condition without SQLSTATE (its key)
inline constexpr std::int32_t resignal_sqlstate = 2;   // resignal an SQLSTATE
inline constexpr std::int32_t resignal_condition_key = 3;  // resignal a declared condition
inline constexpr std::int32_t resignal_current = 4;    // resignal the condition being handled (no operand word)
}  // namespace see_kind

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
