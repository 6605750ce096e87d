// Statement type codes and their dynamic-SQL functions.
//
// A statement type is the code a compiled statement carries in its statement descriptor
// (set by the SQL compiler, read by the request layer and the drivers). The codes below
// are the one definition of those numbers for every module: include this header, never
// copy a number. They are part of the exchanged format (descriptors reach clients) and
// must not be renumbered. The dynamic function codes and texts that GET DIAGNOSTICS
// reports for them (DYNAMIC_FUNCTION and DYNAMIC_FUNCTION_CODE) live in
// statement_types.cpp.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::statement_type {

// Queries: the cursor variant option off (1, 2) or on (57, 58, the scrollable forms).
inline constexpr std::int32_t query_read_only = 1;
inline constexpr std::int32_t query_updatable = 2;
inline constexpr std::int32_t scroll_query_read_only = 57;
inline constexpr std::int32_t scroll_query_updatable = 58;
// Cursor statements that only the dynamic-function table names.
inline constexpr std::int32_t select_cursor = 84;
inline constexpr std::int32_t scroll_select_cursor = 85;
inline constexpr std::int32_t dynamic_delete_cursor = 16;
inline constexpr std::int32_t scroll_dynamic_delete_cursor = 59;
// Data changes.
inline constexpr std::int32_t insert_values = 3;
inline constexpr std::int32_t insert_query = 4;
inline constexpr std::int32_t update_current = 5;
inline constexpr std::int32_t update_searched = 6;
inline constexpr std::int32_t update_all = 7;
inline constexpr std::int32_t delete_current = 8;
inline constexpr std::int32_t delete_searched = 9;
inline constexpr std::int32_t delete_all = 10;
// Definitions.
inline constexpr std::int32_t alter_domain = 20;
inline constexpr std::int32_t create_domain = 21;
inline constexpr std::int32_t drop_domain = 22;
inline constexpr std::int32_t create_index = 27;
inline constexpr std::int32_t drop_index = 28;
inline constexpr std::int32_t alter_table = 35;
inline constexpr std::int32_t create_table = 36;
inline constexpr std::int32_t drop_table = 37;
inline constexpr std::int32_t create_view = 39;
inline constexpr std::int32_t drop_view = 40;
// Privileges.
inline constexpr std::int32_t grant_table = 44;
inline constexpr std::int32_t grant_object = 45;
inline constexpr std::int32_t grant_system = 46;
inline constexpr std::int32_t revoke_table = 49;
inline constexpr std::int32_t revoke_system = 50;
// Routines: definitions of stored-routine objects and compiled routine statements.
inline constexpr std::int32_t call = 77;
inline constexpr std::int32_t create_module = 73;
inline constexpr std::int32_t create_procedure = 74;
inline constexpr std::int32_t create_function = 92;
inline constexpr std::int32_t create_trigger = 93;
inline constexpr std::int32_t routine_assignment = 105;  // a single SET statement compiled on its own
// Transactions, sessions and load brackets.
inline constexpr std::int32_t commit = 12;
inline constexpr std::int32_t rollback = 13;
inline constexpr std::int32_t start_transaction = 14;
inline constexpr std::int32_t enter = 42;
inline constexpr std::int32_t leave = 47;
inline constexpr std::int32_t leave_retain = 48;
inline constexpr std::int32_t transaction_start_explicit = 52;
inline constexpr std::int32_t transaction_start_implicit = 53;
inline constexpr std::int32_t transaction_changes_visible = 54;
inline constexpr std::int32_t transaction_changes_invisible = 55;
inline constexpr std::int32_t transaction_read_only = 78;
inline constexpr std::int32_t transaction_read_write = 79;
inline constexpr std::int32_t transaction_read_uncommitted = 80;
inline constexpr std::int32_t transaction_read_committed = 81;
inline constexpr std::int32_t transaction_repeatable_read = 82;
inline constexpr std::int32_t transaction_serializable = 83;
inline constexpr std::int32_t session_read_only = 86;
inline constexpr std::int32_t session_read_write = 87;
inline constexpr std::int32_t session_read_uncommitted = 88;
inline constexpr std::int32_t session_read_committed = 89;
inline constexpr std::int32_t session_repeatable_read = 90;
inline constexpr std::int32_t session_serializable = 91;
inline constexpr std::int32_t start_load = 100;
inline constexpr std::int32_t commit_load = 101;
inline constexpr std::int32_t rollback_load = 102;
inline constexpr std::int32_t transaction_diagnostics_size = 103;
inline constexpr std::int32_t session_diagnostics_size = 104;
// Further definitions, comments and the SQL path.
inline constexpr std::int32_t alter_databank = 17;
inline constexpr std::int32_t create_databank = 18;
inline constexpr std::int32_t drop_databank = 19;
inline constexpr std::int32_t alter_ident = 23;
inline constexpr std::int32_t create_ident = 24;
inline constexpr std::int32_t drop_ident = 25;
inline constexpr std::int32_t alter_shadow = 29;
inline constexpr std::int32_t create_shadow = 30;
inline constexpr std::int32_t drop_shadow = 31;
inline constexpr std::int32_t create_synonym = 33;
inline constexpr std::int32_t drop_synonym = 34;
inline constexpr std::int32_t comment_on = 41;
inline constexpr std::int32_t revoke_object = 51;
inline constexpr std::int32_t set_path = 56;
inline constexpr std::int32_t drop_module = 75;
inline constexpr std::int32_t drop_procedure = 76;
inline constexpr std::int32_t create_schema = 94;
inline constexpr std::int32_t drop_function = 95;
inline constexpr std::int32_t drop_trigger = 96;
inline constexpr std::int32_t drop_schema = 97;
inline constexpr std::int32_t create_sequence = 98;
inline constexpr std::int32_t drop_sequence = 99;
inline constexpr std::int32_t drop_statement = 112;
inline constexpr std::int32_t create_collation = 113;
inline constexpr std::int32_t drop_collation = 114;
inline constexpr std::int32_t alter_sequence = 116;
// Backup, restore, databank state and statistics.
inline constexpr std::int32_t exclusive_backup = 60;
inline constexpr std::int32_t incremental_backup = 61;
inline constexpr std::int32_t restore_databank = 62;
inline constexpr std::int32_t databank_offline = 63;
inline constexpr std::int32_t databank_online_preserve_log = 64;
inline constexpr std::int32_t databank_online_reset_log = 65;
inline constexpr std::int32_t database_offline = 66;
inline constexpr std::int32_t database_online_preserve_log = 67;
inline constexpr std::int32_t database_online_reset_log = 68;
inline constexpr std::int32_t shadow_offline = 69;
inline constexpr std::int32_t shadow_online_preserve_log = 70;
inline constexpr std::int32_t shadow_online_reset_log = 71;
inline constexpr std::int32_t statistics = 72;
inline constexpr std::int32_t start_backup = 107;
inline constexpr std::int32_t commit_backup = 108;
inline constexpr std::int32_t rollback_backup = 109;
inline constexpr std::int32_t online_backup = 110;

}  // namespace tavik::statement_type

// The dynamic function code of a statement type into *code; 0 when the type has none.
TAVIK_API void lrstytofuncode2_c(std::int32_t* code, std::int32_t statement_type);
TAVIK_API void lrstytofuncode2(std::int32_t* code, const std::int32_t* statement_type);
// Copies the dynamic function text and its terminating NUL to buffer + offset, as far as
// *length (the room) allows; *length becomes the text's length plus one, or 0 when the
// type has no text.
TAVIK_API void lrstytofunction2_c(char* buffer, std::int32_t offset, std::int32_t* length,
                                  std::int32_t statement_type);
TAVIK_API void lrstytofunction2(char* buffer, const std::int32_t* offset, std::int32_t* length,
                                const std::int32_t* statement_type);
// 1 for the scrollable cursor statements (57, 58, 59, 85), else 0.
TAVIK_API std::int32_t lrisstyscroll1_c(std::int32_t statement_type);
TAVIK_API std::int32_t lrisstyscroll1(const std::int32_t* statement_type);
