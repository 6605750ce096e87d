// Layouts of the host-language interface's state: the header word of the state area that
// holds the interface record, the interface record's words, the states of the interface and
// its status codes. Every word of the interface record is named here; no other file counts
// its words. The layout lives only in the process's memory.
#pragma once

#include <cstdint>

namespace tavik::hli {

// The state area's header word the interface owns: the index of the interface record.
inline constexpr std::int32_t interface_header_word = 2;
// The words of the area's header; a record index above it may be valid.
inline constexpr std::int32_t header_words = 8;
inline constexpr std::int32_t initial_area_words = 25000;

// Words of the interface record, from its first word.
namespace iface {
inline constexpr std::int32_t self = 0;
inline constexpr std::int32_t connection_chain = 1;
inline constexpr std::int32_t current_connection = 2;
inline constexpr std::int32_t error_statement = 3;
inline constexpr std::int32_t client_error = 4;
inline constexpr std::int32_t server_error = 5;
inline constexpr std::int32_t os_error = 6;
inline constexpr std::int32_t failed_connection = 7;
inline constexpr std::int32_t connection_name = 8;  // 128 bytes
inline constexpr std::int32_t database_name = 40;   // 128 bytes
inline constexpr std::int32_t node_name = 72;       // 64 bytes
inline constexpr std::int32_t protocol_text = 88;   // 64 bytes
inline constexpr std::int32_t service_text = 104;   // 64 bytes
inline constexpr std::int32_t position_corrections = 120;
inline constexpr std::int32_t trace = 121;  // two words
inline constexpr std::int32_t connect_attempted = 123;
inline constexpr std::int32_t row_count = 124;
inline constexpr std::int32_t sqlcode = 125;
inline constexpr std::int32_t last_statement_code = 126;
inline constexpr std::int32_t deferred_request = 127;
inline constexpr std::int32_t current_statement = 128;
inline constexpr std::int32_t diagnostic_name = 129;  // 128 bytes
inline constexpr std::int32_t last_call_statement = 161;
inline constexpr std::int32_t warning_bits = 162;  // 8 bytes
inline constexpr std::int32_t error_table = 164;
inline constexpr std::int32_t error_table_marks = 165;  // two words
// The conditions GET DIAGNOSTICS found for the last statement; 0 until it looks.
inline constexpr std::int32_t condition_count = 167;
inline constexpr std::int32_t bytes = 900;
}  // namespace iface

// Words of a connection record, from its first word (the chain link).
namespace conn {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t self = 2;
inline constexpr std::int32_t current_context = 3;
inline constexpr std::int32_t context_chain = 4;
inline constexpr std::int32_t table_descriptions = 5;
inline constexpr std::int32_t option_word = 6;
inline constexpr std::int32_t long_names = 7;
inline constexpr std::int32_t error_mode = 8;
inline constexpr std::int32_t channel = 9;
inline constexpr std::int32_t state = 10;
inline constexpr std::int32_t saved_context = 11;  // four words
inline constexpr std::int32_t level = 15;
inline constexpr std::int32_t connection_name = 16;  // 128 bytes
inline constexpr std::int32_t database_name = 48;    // 128 bytes
inline constexpr std::int32_t release_chain = 80;
inline constexpr std::int32_t fetch_array_size = 81;
inline constexpr std::int32_t bytes = 336;
}  // namespace conn

// States of a connection record.
namespace conn_state {
inline constexpr std::int32_t failed = 1;
inline constexpr std::int32_t connecting = 2;
inline constexpr std::int32_t logged_in = 4;
}  // namespace conn_state

// Words of an ident context record.
namespace ident {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t server_context = 1;
inline constexpr std::int32_t cursors = 2;
inline constexpr std::int32_t databanks = 3;
inline constexpr std::int32_t statements = 4;
inline constexpr std::int32_t bytes = 20;
}  // namespace ident

// Statement codes under which connection errors are recorded.
namespace statement_code {
inline constexpr std::int32_t connect = 51;
inline constexpr std::int32_t disconnect = 52;
inline constexpr std::int32_t set_connection = 73;
}  // namespace statement_code

inline constexpr std::int32_t name_bytes = 128;
inline constexpr std::int32_t short_text_bytes = 64;

// States of the interface.
namespace interface_state {
inline constexpr std::int32_t failed = -2;
inline constexpr std::int32_t initialising = -1;
inline constexpr std::int32_t ready = 0;
inline constexpr std::int32_t connecting = 1;
inline constexpr std::int32_t connected = 2;
inline constexpr std::int32_t connected_without_login = 3;
}  // namespace interface_state

// Sizes of the sub-areas, in bytes.
namespace sub_area {
inline constexpr std::int32_t compile_request = 4000;
inline constexpr std::int32_t compile_reply = 8000;
inline constexpr std::int32_t parameters = 16400;
inline constexpr std::int32_t error_text = 1000;
inline constexpr std::int32_t diagnostics = 1000;
inline constexpr std::int32_t name_table = 400;
inline constexpr std::int32_t message_buffer = 20000;
inline constexpr std::int32_t name_table_heads = name_table / 4;
}  // namespace sub_area

inline constexpr std::int32_t first_statement_identifier = 512;
inline constexpr std::int32_t statement_buckets = 128;

// Status codes of the interface.
namespace hli_code {
inline constexpr std::int32_t area_exhausted = -11001;
inline constexpr std::int32_t not_built = -18009;
inline constexpr std::int32_t bad_interface_record = -19056;
inline constexpr std::int32_t not_connected = -14002;
inline constexpr std::int32_t transaction_active = -14005;
inline constexpr std::int32_t name_or_password_long = -14314;
inline constexpr std::int32_t connection_not_open = -14501;
inline constexpr std::int32_t connected_with_notice = -16159;
inline constexpr std::int32_t unknown_connection = -18507;
inline constexpr std::int32_t already_connected = -18508;
inline constexpr std::int32_t left_context_missing = -19001;
inline constexpr std::int32_t retained_context_missing = -19002;
inline constexpr std::int32_t catalog_incompatible = -19050;
inline constexpr std::int32_t initialisation_failed = -19054;
inline constexpr std::int32_t user_state_failed = -19056;
inline constexpr std::int32_t retained = 91;
}  // namespace hli_code

}  // namespace tavik::hli
