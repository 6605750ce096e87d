// Connection set-up of the process-wide path: the look-up of a database name, the channel
// and its handshake, redirects, and the list of network connections that several
// connection names may share.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::client {

// Buffers of a connection target that a redirect may rewrite; the database name has 128
// bytes and a separate length, the others are NUL-terminated.
namespace target_bytes {
inline constexpr std::int32_t node = 504;
inline constexpr std::int32_t service = 65;
inline constexpr std::int32_t protocol = 65;
inline constexpr std::int32_t interface = 68;
}  // namespace target_bytes

namespace connect_code {
inline constexpr std::int32_t bad_handshake = -18502;
inline constexpr std::int32_t incompatible = -18504;
inline constexpr std::int32_t unknown_name = -18507;
inline constexpr std::int32_t already_connected = -18508;
inline constexpr std::int32_t name_too_long = -18509;
inline constexpr std::int32_t connection_name_too_long = -18510;
inline constexpr std::int32_t too_many_redirects = -18514;
inline constexpr std::int32_t data_source_error = -18520;
inline constexpr std::int32_t corrupt = -18553;
inline constexpr std::int32_t area_exhausted = -11001;
}  // namespace connect_code

}  // namespace tavik::client

// Connects to the database (name of 128 bytes) under the connection name, or joins the
// connection already open to it; the connection becomes current. The status record has
// room for 161 words; service and protocol (65 bytes each) receive what was used.
TAVIK_API void dsneb4(std::int32_t* status, char* name, std::int32_t* name_length, char* connection,
                      std::int32_t* connection_length, char* service, char* protocol);
// Makes current the connection known under the name; the buffer receives its database name.
TAVIK_API void dsnes4(std::int32_t* status, char* name, std::int32_t* name_length);
// Makes current the connection whose name record's index is in word 1.
TAVIK_API void dsnec4(std::int32_t* status);
// Ends the current connection name; closes the channel with the last name.
TAVIK_API void dsnee4(std::int32_t* status);
// Maps a data-source name to a database name through the data-source file.
TAVIK_API void dsndd5(std::int32_t* status, char* name, std::int32_t* name_length);
// The attempt loop: handshakes, following redirects (at most 10 attempts), on the buffers
// of a target (sizes above).
TAVIK_API void dsrco4(std::int32_t* status, char* name, std::int32_t* name_length, char* node, char* service,
                      char* protocol, char* interface);
// Opens the channel of the current network connection and runs the handshake.
TAVIK_API void dsrci4_c(std::int32_t* status, const char* name, std::int32_t name_length, const char* node,
                        const char* service, const char* protocol, const char* interface);

// Per-connection path: connects the context (its receive size preset by the caller) to the
// database; the request buffer carries the handshake. Node (504 bytes), service and protocol
// (65 bytes each) receive what the line used.
TAVIK_API void dsneb5(std::int32_t* ctx, std::int32_t* block, std::int32_t* status, char* name,
                      std::int32_t* name_length, char* node, char* service, char* protocol);
// Ends the session (engines below level 20) and closes the context's channel.
TAVIK_API void dsnee5(std::int32_t* ctx, std::int32_t* block, std::int32_t* status);
TAVIK_API void dsrco5(std::int32_t* ctx, std::int32_t* block, std::int32_t* status, char* name,
                      std::int32_t* name_length, char* node, char* service, char* protocol, char* interface);
TAVIK_API void dsrci5_c(std::int32_t* ctx, std::int32_t* block, std::int32_t* status, const char* name,
                        std::int32_t name_length, const char* node, const char* service, const char* protocol,
                        const char* interface);
