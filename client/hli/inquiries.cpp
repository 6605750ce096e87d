/*
 * Answers a client program's questions about its connection, session, engine version, storage
 * sizes and last statement, filling fixed-layout status words and blank-padded text. The public
 * functions that need the process-wide state first construct an InterfaceEntry, then read the
 * current connection record and the shared words of decom3. Information requests go through one
 * helper that sends a word buffer, while the connection's level selects between an older request
 * with fixed name fields and a newer one with offsets and lengths. dbrvt4_c creates the message
 * buffer that dbgvm4 later looks at first.
 */
#include "client/hli/inquiries.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

#include "client/hli/connections.h"
#include "client/hli/params.h"
#include "client/hli/state.h"
#include "client/hli/statements.h"
#include "client/request/engine_stubs.h"
#include "client/request/transport.h"
#include "client/request/utility_stubs.h"
#include "runtime/platform/version_text.h"

namespace tavik::hli {
namespace {

// Words of the inquiry status.
namespace inquiry {
inline constexpr std::int32_t code = 0;
// Written by items 1 and 2 alone: 2 when the session has a non-blank ident, 1 when it has not.
// Other items leave the caller's word as it was.
inline constexpr std::int32_t ident_kind = 1;
inline constexpr std::int32_t length = 2;
}  // namespace inquiry

constexpr std::int32_t not_implemented = -19901;
constexpr std::int32_t unknown_language = -18005;
// Connections below this level get the requests with short name fields (dsius4, dssiz4); from it
// upwards dsinf4 and dssize4 are used.
constexpr std::int32_t summary_level = 25;
constexpr std::int32_t short_ident = 18;
// Bytes of a name field in the older requests. Of such a field in a dsius4 answer just the first
// short_ident bytes are taken over.
constexpr std::int32_t old_name_field = 20;
constexpr std::string_view date_text = "890109  ";
// The statement information of no statement: the answer's length and header words.
constexpr std::array<std::int32_t, 2> empty_statement_answer{12, 3};

// Reply words of the information request in the caller's word buffer.
namespace info {
// A word offset from the start of the reply, not a byte offset: the text begins at reply.data()
// plus this value.
inline constexpr std::int32_t text_at = 1;
// Shares its index with the state words because the two belong to replies of different kinds,
// version and session.
inline constexpr std::int32_t text_length = 3;
inline constexpr std::int32_t state = 3;
inline constexpr std::int32_t user_length = 6;
inline constexpr std::int32_t ident_length = 7;
inline constexpr std::int32_t kind_version = 1;
inline constexpr std::int32_t kind_transaction = 19;
inline constexpr std::int32_t kind_session = 23;
inline constexpr std::int32_t session_words = 72;
inline constexpr std::int32_t version_words = 50;
}  // namespace info

// Both ranges include their ends: -18500 and -18699 count as transport failures, -18700 does not.
bool transport_failure(std::int32_t f) {
  return (f <= -18500 && f >= -18699) || (f <= -21000 && f >= -21999) || f == hli_code::not_connected ||
         f == hli_code::area_exhausted;
}

// A failing request recorded on the connection.
void record_request_failure(std::int32_t f) {
  // The record is used without a null test, so a caller must have checked interface_record()
  // before. Exactly one of the client and server words ends up nonzero; for a server failure that
  // is the flag 1, not the code.
  std::int32_t* r = interface_record();
  if (transport_failure(f)) {
    r[iface::client_error] = f;
    r[iface::server_error] = 0;
    r[iface::os_error] = -1;
  } else {
    r[iface::client_error] = 0;
    r[iface::server_error] = 1;
  }
}

// Information request of `kind` into a word buffer of `capacity` words; the status.
std::int32_t information(std::int32_t kind, std::span<std::int32_t> reply) {
  // The first three words are the request header, the third telling the capacity in words, so the
  // span needs at least three. The reply then arrives in the same buffer.
  reply[0] = 3;
  reply[1] = 3;
  reply[2] = static_cast<std::int32_t>(reply.size());
  // The word that carries the kind in is read back as the status after the call.
  std::array<std::int32_t, 2> r{kind, decom3().user_session};
  dsinf4(r.data(), reply.data());
  return r[0];
}

void blank(char* buffer, std::int32_t length) {
  if (length > 0) std::memset(buffer, ' ', static_cast<std::size_t>(length));
}

// Text longer than the buffer is cut without notice, and a zero or negative length writes nothing.
void put_padded(char* buffer, std::int32_t length, std::string_view text) {
  blank(buffer, length);
  std::memcpy(buffer, text.data(), std::min(text.size(), static_cast<std::size_t>(std::max(length, 0))));
}

bool is_blank(const char* text, std::size_t n) {
  return std::all_of(text, text + n, [](char c) { return c == ' '; });
}

// The three session-state words of deius3 without its two names, for the inquiries that ask
// for a word alone (a tool asks whether a transaction is active after every statement): the
// same request, without blanking, clamping and copying names nobody reads.
std::int32_t session_state_words(std::int32_t* words) {
  const std::int32_t* c = current_connection_record();
  if (c != nullptr && c[conn::level] >= summary_level) {
    std::array<std::int32_t, info::session_words> reply{};
    const std::int32_t status = information(info::kind_session, reply);
    if (status == 0) std::copy_n(reply.begin() + info::state, 3, words);
    return status;
  }
  // Reached without a connection as well as on a lower level; deius3 tells the two apart and
  // supplies the not-connected status. The names are dropped.
  std::array<char, name_bytes> user;
  std::array<char, name_bytes> ident;
  std::int32_t status = 0;
  deius3(&status, words, user.data(), ident.data());
  return status;
}

}  // namespace
}  // namespace tavik::hli

// The caller provides three words and two buffers of name_bytes each. Both names are blanked
// before anything can fail, so a missing connection or a failed information request leaves blanks
// there and the words untouched. No InterfaceEntry is taken here; dbinq4 and dbqun4 already hold
// one when they call.
void deius3(std::int32_t* status, std::int32_t* words, char* user, char* ident) {
  using namespace tavik::hli;
  const std::int32_t* c = current_connection_record();
  std::memset(user, ' ', name_bytes);
  std::memset(ident, ' ', name_bytes);
  if (c == nullptr) {
    *status = hli_code::not_connected;
    return;
  }
  if (c[conn::level] < summary_level) {
    std::array<std::int32_t, 12> r{0, decom3().user_session};
    std::array<char, old_name_field> first{};
    std::array<char, old_name_field> second{};
    dsius4(r.data(), words, first.data(), second.data());
    *status = r[0];
    // The bytes after the first 18 keep the blanks set above.
    std::memcpy(user, first.data(), short_ident);
    std::memcpy(ident, second.data(), short_ident);
    return;
  }
  std::array<std::int32_t, info::session_words> reply{};
  *status = information(info::kind_session, reply);
  if (*status != 0) return;
  std::copy_n(reply.begin() + info::state, 3, words);
  // Offset and lengths come from the reply, so each is limited before it is used. The ident
  // follows the user name directly, hence its limit is what the user name left over: an offset of
  // 68 leaves 4 * 4 = 16 bytes, and a user length of 10 then allows at most 6 for the ident.
  const std::int32_t at = std::clamp(reply[info::text_at], 0, info::session_words);
  const auto* names = reinterpret_cast<const char*>(reply.data() + at);
  const std::int32_t room = 4 * (info::session_words - at);
  const std::int32_t u = std::clamp(reply[info::user_length], 0, std::min(name_bytes, room));
  const std::int32_t p = std::clamp(reply[info::ident_length], 0, std::min(name_bytes, room - u));
  std::memcpy(user, names, static_cast<std::size_t>(u));
  std::memcpy(ident, names + u, static_cast<std::size_t>(p));
}

// Item selects the answer, from 1 to 12, and buffer receives either text padded to the given
// length or a single word. Word answers write 4 bytes whatever the length says, so the buffer must
// hold them. The command is passed on for item 10 alone; with any other item a command whose first
// word is nonzero is refused.
void dbinq4(std::int32_t* status, const std::int32_t* item_ref, const std::int32_t* command, char* buffer,
            const std::int32_t* length_ref) {
  using namespace tavik::hli;
  const InterfaceEntry entry;
  const std::int32_t item = *item_ref;
  const std::int32_t length = *length_ref;
  status[inquiry::code] = 0;
  // Items that answer with a word leave this echo of the caller's length in place; text items
  // replace it with the length of their text.
  status[inquiry::length] = length;
  // Decides how a failure clears the buffer: one zero word for these items, blanks over the
  // caller's length for the rest.
  const bool word_result = (item >= 5 && item <= 7) || item == 10;
  const auto fail = [&](std::int32_t code) {
    status[inquiry::code] = code;
    status[inquiry::length] = 0;
    if (word_result) {
      std::memset(buffer, 0, 4);
    } else {
      blank(buffer, length);
    }
  };
  if (command != nullptr && command[0] != 0 && item != 10) return fail(not_implemented);
  std::int32_t* r = interface_record();
  if (!entry.usable() || r == nullptr) return fail(hli_code::not_connected);
  // Unlike the failures above, this one is also recorded on the interface record, and the buffer
  // stays as it was.
  if (current_connection_record() == nullptr) {
    status[inquiry::code] = hli_code::not_connected;
    status[inquiry::length] = 0;
    r[iface::client_error] = hli_code::not_connected;
    r[iface::server_error] = 0;
    return;
  }
  if (item < 1 || item > 12) {
    status[inquiry::code] = not_implemented;
    status[inquiry::length] = 0;
    return;
  }
  // Copied bytewise because the caller's character buffer need not be aligned for a word.
  const auto put_word = [buffer](std::int32_t v) { std::memcpy(buffer, &v, 4); };
  switch (item) {
    case 5:
    case 6:
    case 7: {
      std::array<std::int32_t, 3> words{};
      if (const std::int32_t s = session_state_words(words.data()); s != 0) return fail(s);
      return put_word(dbinq4_check_c(words.data(), item));
    }
    case 1:
    case 2: {
      std::array<std::int32_t, 3> words{};
      std::array<char, name_bytes> user{};
      std::array<char, name_bytes> ident{};
      std::int32_t s = 0;
      deius3(&s, words.data(), user.data(), ident.data());
      if (s != 0) return fail(s);
      const bool entered = !is_blank(ident.data(), ident.size());
      // Item 2 falls back to the user name when no ident is set, so ident_kind is what tells the
      // caller which name was returned.
      const auto& shown = item == 2 && entered ? ident : user;
      put_padded(buffer, length, {shown.data(), shown.size()});
      status[inquiry::length] = name_bytes;
      status[inquiry::ident_kind] = entered ? 2 : 1;
      return;
    }
    case 3: {
      std::array<char, 64> text{};
      // Goes in as the capacity of the text and comes back as its length.
      auto n = static_cast<std::int32_t>(text.size());
      mdrprv_c(2, text.data(), &n);
      put_padded(buffer, length, {text.data(), static_cast<std::size_t>(std::clamp(n, 0, 64))});
      status[inquiry::length] = n;
      return;
    }
    case 4:
      // At most 8 bytes are written, even into a longer buffer.
      put_padded(buffer, std::min<std::int32_t>(length, 8), date_text);
      status[inquiry::length] = 8;
      return;
    case 8: {
      std::array<std::int32_t, info::version_words> reply{};
      const std::int32_t s = information(info::kind_version, reply);
      if (s != 0) {
        record_request_failure(s);
        return fail(s);
      }
      const std::int32_t at = std::clamp(reply[info::text_at], 0, info::version_words);
      auto* text = reinterpret_cast<char*>(reply.data() + at);
      std::int32_t n = std::clamp(reply[info::text_length], 0, 4 * (info::version_words - at));
      std::string_view v(text, static_cast<std::size_t>(n));
      // Reversing each of the first two words turns "7000" into "0007" and ".10." into ".01.",
      // giving "0007.01.". The dot at index 4 then drops two leading zeros, so the text starts
      // "07.01." and its length is n - 2. The prefix test guarantees the 8 bytes that are
      // reversed.
      if (v.starts_with("7000.10.")) {
        // An engine of that family sends its first two words in its own byte order.
        for (std::int32_t k = 0; k < 2; ++k) std::reverse(text + 4 * k, text + 4 * k + 4);
        v = {text, static_cast<std::size_t>(n)};
        if (v.size() > 4 && v[4] == '.') v.remove_prefix(2);
      }
      put_padded(buffer, length, v);
      status[inquiry::length] = static_cast<std::int32_t>(v.size());
      return;
    }
    case 9: {
      std::int32_t kind = 0;
      dsutl4(&kind);
      return put_word(kind == 0 ? 1 : 0);
    }
    case 10: {
      std::array<std::int32_t, 2> rr{0, decom3().user_session};
      dmparser4(rr.data(), command, reinterpret_cast<std::int32_t*>(buffer));
      if (rr[0] != 0) {
        record_request_failure(rr[0]);
        return fail(rr[0]);
      }
      return;
    }
    // The range test above leaves just items 11 and 12 here; 11 takes word 7 of the transaction
    // reply, 12 takes word 4.
    default: {
      std::array<std::int32_t, 12> reply{};
      const std::int32_t s = information(info::kind_transaction, reply);
      if (s != 0) {
        record_request_failure(s);
        return fail(s);
      }
      return put_word(reply[item == 11 ? 7 : 4]);
    }
  }
}

void dbqun4(char* buffer) {
  using namespace tavik::hli;
  const InterfaceEntry entry;
  std::array<std::int32_t, 3> words{};
  std::array<char, name_bytes> user{};
  std::array<char, name_bytes> ident{};
  // Starting with a failure lets a skipped deius3 call take the same blanking path as a failed
  // one. That path writes name_bytes blanks, so the buffer must be that large although a found
  // name fills 18 bytes.
  std::int32_t s = hli_code::not_connected;
  if (entry.usable() && interface_record() != nullptr) deius3(&s, words.data(), user.data(), ident.data());
  if (s != 0) {
    std::memset(buffer, ' ', name_bytes);
    return;
  }
  std::memcpy(buffer, user.data(), short_ident);
}

void dbsize4(std::int32_t* status, const char* name, const std::int32_t* name_length, char* first, char* second) {
  using namespace tavik::hli;
  const InterfaceEntry entry;
  const std::int32_t* c = current_connection_record();
  if (!entry.usable() || interface_record() == nullptr || c == nullptr) {
    *status = hli_code::not_connected;
    return;
  }
  std::array<std::int32_t, 52> r{0, decom3().user_session};
  // The name is cut to name_bytes, and on older connections further to 20 bytes; shorter names are
  // blank-padded into a local field, so nothing beyond the given length is read from the caller.
  const std::int32_t n = std::clamp(*name_length, 0, name_bytes);
  if (c[conn::level] < summary_level) {
    std::array<char, old_name_field> field{};
    field.fill(' ');
    std::memcpy(field.data(), name, static_cast<std::size_t>(std::min(n, old_name_field)));
    dssiz4(r.data(), field.data(), first, second);
  } else {
    std::array<char, name_bytes> field{};
    field.fill(' ');
    std::memcpy(field.data(), name, static_cast<std::size_t>(n));
    dssize4(r.data(), field.data(), first, second);
  }
  *status = r[0];
  // Positive results reach the caller as status but are not recorded as errors.
  if (r[0] < 0) {
    interface_record()[iface::client_error] = 0;
    interface_record()[iface::server_error] = 1;
  }
}

void dbsiz4(std::int32_t* status, const char* name, char* first, char* second) {
  // The name carries no length here, so the caller must supply 18 readable bytes, blank-padded
  // when the name is shorter.
  const std::int32_t length = 18;
  dbsize4(status, name, &length, first, second);
}

void dbgvm4(std::int32_t* status, std::int32_t* buffer) {
  using namespace tavik::hli;
  // The request goes through the process-wide buffer, which only the lock's holder may use.
  const InterfaceEntry entry;
  const std::int32_t* r = interface_record();
  if (!entry.usable() || r == nullptr) {
    *status = hli_code::not_connected;
    return;
  }
  const Decom3& d = decom3();
  // A filled message buffer takes precedence over the last statement. Its first word is its length
  // in bytes, counted from that word itself, and is capped by the allocated size; the caller's
  // buffer must hold that much.
  if (d.message_buffer != 0 && record(d.message_buffer)[0] > 0) {
    const std::int32_t bytes = std::min(record(d.message_buffer)[0], d.message_buffer_size);
    std::memcpy(buffer, record(d.message_buffer), static_cast<std::size_t>(bytes));
    *status = 0;
    return;
  }
  // The statement of the last call, found on the current connection: without one the answer
  // is empty.
  const std::int32_t statement = r[iface::last_call_statement] == 0 ? 0 : find_statement(r[iface::last_call_statement]);
  if (statement == 0) {
    buffer[0] = empty_statement_answer[0];
    buffer[1] = empty_statement_answer[1];
    *status = 0;
    return;
  }
  // The first word returns the status, and just negative values are passed on: a positive one
  // becomes 0.
  std::array<std::int32_t, 3> request{0, d.user_session, record(statement)[stmt::server_statement]};
  dsgvm4(request.data(), buffer);
  // The text part of the answer is in the client's character set already.
  *status = request[0] < 0 ? request[0] : 0;
}

void dbrvt4_c(std::int32_t* status, std::int32_t type, const std::int32_t* value) {
  using namespace tavik::hli;
  const InterfaceEntry entry;
  std::int32_t* r = interface_record();
  if (!entry.usable() || r == nullptr) {
    *status = hli_code::not_connected;
    return;
  }
  Decom3& d = decom3();
  // Allocated on the first call and kept in decom3 for later ones. A failed allocation returns
  // before any trace word changes.
  if (d.message_buffer == 0) {
    d.message_buffer = allocate(sub_area::message_buffer);
    if (d.message_buffer == 0) {
      *status = hli_code::area_exhausted;
      return;
    }
    d.message_buffer_size = sub_area::message_buffer;
  }
  // A reference into the interface record, so the assignments below take effect there. Sign and
  // magnitude hold two separate settings.
  std::int32_t& second = r[iface::trace + 1];
  const std::int32_t magnitude = second < 0 ? -second : second;
  switch (type) {
    // Changes the sign and keeps the magnitude: from 5, value 2 gives -5 and any other value gives
    // 5.
    case 1: second = *value == 2 ? -magnitude : magnitude; break;
    // Changes the magnitude and keeps the sign, with zero counted as negative: value 3 turns -5 or
    // 0 into -3, and 5 into 3.
    case 2: second = second <= 0 ? -*value : *value; break;
    case 3: r[iface::trace] = *value; break;
    // Other types change nothing and still report status 0.
    default: break;
  }
  *status = 0;
}

void dbrvt4(std::int32_t* status, const std::int32_t* type, const std::int32_t* value) {
  dbrvt4_c(status, *type, value);
}

void delan4(std::int32_t* status, const char* text, const std::int32_t* length) {
  constexpr std::string_view english = "ENGLISH";
  // A negative length counts as empty text, which ends as an unknown language.
  const std::string_view given(text, static_cast<std::size_t>(std::max(*length, 0)));
  const auto last = given.find_last_not_of(' ');
  // Trailing blanks are ignored, so "ENGLISH   " with length 10 matches. Leading blanks and lower
  // case do not, and all-blank text becomes empty.
  const std::string_view trimmed = last == std::string_view::npos ? std::string_view{} : given.substr(0, last + 1);
  *status = trimmed == english ? 0 : tavik::hli::unknown_language;
}

void dequs4(std::int32_t* result) {
  // Held until the return so that the session word is read under the entry.
  const tavik::hli::InterfaceEntry entry;
  *result = tavik::hli::decom3().user_session;
}
