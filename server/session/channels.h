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

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "exec/records/request_layout.h"
#include "runtime/platform/api.h"
#include "runtime/text/login_password.h"
#include "runtime/text/stored_password_layout.h"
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

// ENTER payload (request word 5 on): its length in words, the word where the text starts,
// a zero word, the lengths of the ident name and of the password, then both texts back to
// back. The password arrives scrambled with the name as at connect.
namespace enter_payload {
inline constexpr std::int32_t length = 0;
inline constexpr std::int32_t text_start = 1;
inline constexpr std::int32_t name_length = 3;
inline constexpr std::int32_t password_length = 4;
inline constexpr std::int32_t text = 5;
}  // namespace enter_payload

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
inline constexpr std::int32_t transaction_running = -14021;  // "Cannot perform ENTER or LEAVE in a transaction"
inline constexpr std::int32_t level_active = -14022;  // "Cannot perform ENTER operation because program level"
inline constexpr std::int32_t no_thread_variable = -18515;
inline constexpr std::int32_t soft_enter = 91;  // "Soft enter performed" (a positive status)
}  // namespace code

// The text a session's NAME holds until its connect succeeds.
inline constexpr char not_connected_name[] = "..not connected..";

// What the ident check found: the ident's sysid and name; its stored password (empty for
// NULL), wiped before the check returns; whether the grant rule admitted it.
struct Ident {
  std::int32_t sysid = 0;
  std::array<std::uint8_t, exec::name_bytes> name{};
  std::int32_t name_length = 0;
  std::array<std::uint8_t, password_form::length> stored{};
  bool has_password = false;
  bool granted = false;
};

// How the ident is checked: a connect names the client's channel (its node is a parameter
// of the lookup) and no holder; ENTER names the current level's ident as the holder, whose
// grant admits the ident without its password.
struct IdentCheck {
  std::span<const std::uint8_t> holder;
  std::optional<std::int32_t> channel_number;
};

// Checks the ident `name` and the password `sent` scrambled with that name: 0 and the
// ident, login_failure, users_corrupt, or sysdb_initialization without the thread's ident
// statement. The clear password lives only in a stack buffer that is wiped.
std::int32_t check_ident(std::span<const std::uint8_t> name, std::span<const std::uint8_t> sent,
                         const IdentCheck& check, Ident& ident);

// The password bytes a request brought: wiped when the request is done with, whatever
// happens, so that they leave no trace in the block the reply goes back in.
class SentPassword {
 public:
  explicit SentPassword(std::span<std::uint8_t> bytes) : bytes_(bytes) {}
  ~SentPassword() { login::wipe(bytes_); }
  SentPassword(const SentPassword&) = delete;
  SentPassword& operator=(const SentPassword&) = delete;
  std::span<const std::uint8_t> bytes() const { return bytes_; }

 private:
  std::span<std::uint8_t> bytes_;
};

// Copies the older requests' fixed name and password fields (old_field_bytes each) to
// text, back to back, and wipes the password in the request.
void take_fixed_fields(std::uint8_t* text, const std::int32_t* name, std::int32_t* password);

// Fills a level's path from its name: byte 0 as it is, the name, then 255 to the end.
void fill_level_path(std::int32_t level);

// ENTER with the payload's own length as the bound of its texts, bounded further by the
// `available` words of the block that hold the payload (see dsenter3).
void enter(std::int32_t* record, std::int32_t* payload, std::int32_t available);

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

// Code 99, ENTER: record = request word 2 on: +0 in non-zero allows taking up a level this
// session left for reuse, out the result (0, or 91 for such a soft enter); +1 the session;
// +2 out the level now current. The payload from request word 5.
TAVIK_API void dsenter3(std::int32_t* record, std::int32_t* payload);
// Code 45, ENTER with an 18-byte name at request word 5 and an 18-byte password at word 10.
TAVIK_API void dsent3(std::int32_t* record, std::int32_t* name, std::int32_t* password);
