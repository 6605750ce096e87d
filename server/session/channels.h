// Channels, connect, session end and reset.
//
// A connection gets a channel record CHA (dsbch3_c); every CONNECT on it makes a session,
// a USR record with its first level LVL, after the ident's password was checked against
// the catalog and the state of the system allowed it. Codes 95, 86 and 40 carry a connect
// by the client's protocol level; 88 and 48 disconnect; 117 resets a session to the state
// right after its connect. Ending a channel ends its sessions and recycles its record.
//
// The connect record (request word 8 of code 95): word 0 its length in words (9 and the
// texts), 3 the transaction-start mode 1..3, 5 the clock mode, 6-8 the lengths of the
// ident name, the password and the clock text, which follow back to back from word 9.
// The password arrives scrambled with the name (runtime/text/login_password.h).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"
#include "server/session/system.h"

namespace tavik::server::session {

namespace connect_record {
inline constexpr std::int32_t length = 0;
inline constexpr std::int32_t transaction_start = 3;
inline constexpr std::int32_t clock_mode = 5;
inline constexpr std::int32_t name_length = 6;
inline constexpr std::int32_t password_length = 7;
inline constexpr std::int32_t clock_length = 8;
inline constexpr std::int32_t text = 9;
inline constexpr std::int32_t header_words = 9;
}  // namespace connect_record

// The channel number of the in-process caller of the engine.
inline constexpr std::int32_t in_process_channel = -666;

// The password's significant characters a login accepts.
inline constexpr std::int32_t password_limit = 18;
// Code 40's fixed fields.
inline constexpr std::int32_t old_field_bytes = 18;

namespace code {
inline constexpr std::int32_t login_failure = 90;  // "Login failure" (a positive status)
inline constexpr std::int32_t logins_disabled = -18902;
inline constexpr std::int32_t sysdb_initialization = -18002;
inline constexpr std::int32_t users_corrupt = -19009;
inline constexpr std::int32_t exclusive_access = -18245;
inline constexpr std::int32_t database_offline = -18239;
inline constexpr std::int32_t database_offline_not_alone = -18240;
inline constexpr std::int32_t sysdb_offline = -18241;
inline constexpr std::int32_t sysdb_offline_not_alone = -18242;
inline constexpr std::int32_t not_connected = -14002;  // "SQL statement invalid because the user is not connected"
}  // namespace code

// The text a session's NAME holds until its connect succeeds.
inline constexpr char not_connected_name[] = "..not connected..";

// Connect with the record's own length as the bound of its texts; `available` words of
// the block that really hold the record bound them further (the dispatcher passes what
// the request block holds).
void connect(std::int32_t* status, std::int32_t* record, std::int32_t available);

}  // namespace tavik::server::session

TAVIK_API void dsbch3_c(std::int32_t* status, std::int32_t* cha, std::int32_t channel, std::int32_t level);
TAVIK_API void dsech3_c(std::int32_t cha);
// Code 95: status = request word 2 (the CHA index on entry), reserved = word 5, the connect
// record = word 8. Reply: word 2 the status, 3 the session, 4 its first level.
TAVIK_API void dsbvc3(std::int32_t* status, std::int32_t* reserved, std::int32_t* record);
// Code 86: the connect record at request word 5; transaction-start mode 2 becomes 3.
TAVIK_API void dsbuc3(std::int32_t* status, std::int32_t* record);
// Code 40: an 18-byte name at request word 5 and an 18-byte password at word 10.
TAVIK_API void dsbus3(std::int32_t* status, std::int32_t* name, std::int32_t* password);
// The defaults of a new or reset session status[1].
TAVIK_API void dsiuc2(std::int32_t* status);

// Code 88 and its twin 48: status {status, session}.
TAVIK_API void dseuc3(std::int32_t* status);
TAVIK_API void dseus3(std::int32_t* status);
// Ends the session that *cell holds and takes it off that chain.
TAVIK_API void dseuc2(std::int32_t* status, std::int32_t* cell);
// Gives back what session status[1] holds: mode 1 for an ending session, 2 for a reset.
TAVIK_API void dscuc2_c(std::int32_t* status, std::int32_t mode);
// Runs and empties the clean-up list of session status[1].
TAVIK_API void dscln3(std::int32_t* status);
// Code 117: status {status, session}, the reset record = request word 4.
TAVIK_API void dsruc3(std::int32_t* status, std::int32_t* record);
