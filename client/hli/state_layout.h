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
inline constexpr std::int32_t bytes = 900;
}  // namespace iface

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
}  // namespace hli_code

}  // namespace tavik::hli
