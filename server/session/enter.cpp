// ENTER: making another ident the session's current program level.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/text/login_password.h"
#include "server/session/channels.h"
#include "server/session/session_support.h"

namespace tavik::server::session {
namespace {

namespace ub = exec::usr_block;
namespace lv = exec::lvl;
namespace ep = enter_payload;

// The offset k counts 32-bit words, not bytes, so byte work on a record field starts at that
// field's word.
std::uint8_t* enter_bytes(std::int32_t record, std::int32_t k) { return reinterpret_cast<std::uint8_t*>(&w(record, k)); }

// Only trailing blanks are cut and inner ones stay: "A B  " gives 3, and an empty or all-blank
// text gives 0.
std::size_t enter_significant(std::span<const std::uint8_t> text) {
  std::size_t n = text.size();
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

// Both tests are needed: a session may have no transaction record at all, or have one whose state
// is 0, and neither counts as running.
bool enter_in_transaction(std::int32_t usr) {
  const std::int32_t tp = w(usr, ub::tp);
  return tp != 0 && w(tp, exec::tp::transaction_state) != 0;
}

// The session's current user becomes the level's ident.
void enter_adopt(std::int32_t usr, std::int32_t level) {
  // The whole blank-padded field is copied, so nothing of a longer previous name stays behind; the
  // length beside it leaves the padding out.
  std::memcpy(enter_bytes(usr, ub::current_user), enter_bytes(level, lv::name), exec::name_bytes);
  w(usr, ub::current_user_length) =
      static_cast<std::int32_t>(enter_significant({enter_bytes(level, lv::name), exec::name_bytes}));
}

// The level of the ident on the session's chain, and the cell that links it; null cell when
// there is none.
std::int32_t* enter_level_cell(std::int32_t usr, std::int32_t id) {
  // Walks by the address of each link, so the caller can unlink a level by writing through the
  // cell, and the head of the chain needs no special case.
  for (std::int32_t* cell = &w(usr, ub::lvl); *cell != 0; cell = &w(*cell, lv::next)) {
    if (w(*cell, lv::id) == id) return cell;
  }
  return nullptr;
}

// The outcome of an ENTER whose ident and password were accepted.
std::int32_t enter_level(std::int32_t usr, bool soft, const Ident& ident, std::int32_t& level) {
  // An ident has at most one level on the chain through this path. A level already there is
  // refused with level_active unless the ENTER is soft and the level's usr word is 0.
  if (std::int32_t* cell = enter_level_cell(usr, ident.sysid); cell != nullptr) {
    level = *cell;
    if (!soft || w(level, lv::usr) != 0) return code::level_active;
    // A level this session left for reuse is taken up again, on top of the chain.
    *cell = w(level, lv::next);
    // The level was unlinked just before, so the head is read afresh here. With chain A, B, C and
    // B taken up again, the unlink leaves A, C and this gives B, A, C. If the level was the head
    // itself, the chain ends up as it was.
    w(level, lv::next) = w(usr, ub::lvl);
    w(usr, ub::lvl) = level;
    w(level, lv::usr) = usr;
    enter_adopt(usr, level);
    return code::soft_enter;
  }
  // The size is in bytes, four for each record word. Running out of pool returns before anything
  // is linked, so the session keeps its old level and user.
  level = allocate_bytes(4 * lv::words);
  if (level == 0) return code::pool_exhausted;
  std::fill_n(&w(level, 0), lv::words, 0);
  w(level, lv::id) = ident.sysid;
  w(level, lv::usr) = usr;
  std::uint8_t* name = enter_bytes(level, lv::name);
  // copy_n returns the end of the copied name, and the rest of the field is filled with blanks
  // from there. ident.name_length must not exceed exec::name_bytes, or the fill count turns
  // negative.
  std::fill_n(std::copy_n(ident.name.begin(), ident.name_length, name), exec::name_bytes - ident.name_length,
              std::uint8_t{' '});
  fill_level_path(level);
  // The level joins the chain only after its fields are set, so a walk of the chain does not meet
  // a half-filled level.
  w(level, lv::next) = w(usr, ub::lvl);
  w(usr, ub::lvl) = level;
  enter_adopt(usr, level);
  return 0;
}

}  // namespace

// On entry record[0] is the soft flag and record[1] the session. On return record[0] is the
// result, and record[2] the level, which is written only on success.
void enter(std::int32_t* record, std::int32_t* payload, std::int32_t available) {
  const bool soft = record[0] != 0;
  const std::int32_t usr = record[1];
  const std::int32_t words = std::min(payload[ep::length], available);
  const std::int32_t name_length = payload[ep::name_length];
  const std::int32_t sent_length = payload[ep::password_length];
  // The sum is taken in 64 bits so that two large lengths cannot wrap to a small one. With four
  // words behind the header there are 16 bytes: lengths 10 and 6 fit, 10 and 7 do not.
  const bool fits = words >= ep::text && name_length >= 0 && sent_length >= 0 &&
                    std::int64_t{name_length} + sent_length <= 4 * (std::int64_t{words} - ep::text);
  auto* text = reinterpret_cast<std::uint8_t*>(payload + ep::text);
  // Lengths that do not fit give an empty span, so no pointer is formed from a negative or
  // oversized name length.
  const SentPassword sent_password(fits ? std::span(text + name_length, static_cast<std::size_t>(sent_length))
                                        : std::span<std::uint8_t>());
  const std::span<const std::uint8_t> sent = sent_password.bytes();

  const auto fail = [&](std::int32_t error) {
    w(usr, ub::rvec_rcode) = error;
    record[0] = error;
  };
  // From here name_length lies between 0 and exec::name_bytes, which the conversion to size_t
  // below relies on.
  if (!fits || name_length > exec::name_bytes) return fail(code::invalid_parameter);
  if (enter_in_transaction(usr)) return fail(code::transaction_running);
  std::int32_t s[2] = {};
  std::intptr_t thr = 0;
  // The thread variable is only tested: the calling thread must have a record of its own, but its
  // value is not used further.
  mdrthg_c(s, &thr, 1);
  if (s[0] != 0 || thr <= 0) return fail(code::no_thread_variable);

  // Fixed-width fields of the older request are blank padded.
  const std::span<const std::uint8_t> field(text, static_cast<std::size_t>(name_length));
  const std::span<const std::uint8_t> name = field.first(enter_significant(field));
  // The current level's ident is the one whose grants may admit the ENTER.
  const std::int32_t current = w(usr, ub::lvl);
  const std::span<const std::uint8_t> holder_field =
      current == 0 ? std::span<const std::uint8_t>() : std::span<const std::uint8_t>(enter_bytes(current, lv::name), exec::name_bytes);
  Ident ident;
  if (const std::int32_t e = check_ident(name, sent, {.holder = holder_field.first(enter_significant(holder_field)), .channel_number = {}}, ident);
      e != 0) {
    return fail(e);
  }
  std::int32_t level = 0;
  const std::int32_t result = enter_level(usr, soft, ident, level);
  // soft_enter is a success with a code of its own, so it goes on like 0 and reaches the caller in
  // record[0].
  if (result != 0 && result != code::soft_enter) return fail(result);
  w(usr, ub::rvec_rcode) = result;
  w(usr, ub::progid) = ident.sysid;
  record[0] = result;
  record[2] = level;
}

}  // namespace tavik::server::session

using namespace tavik::server::session;

TAVIK_API void dsenter3(std::int32_t* record, std::int32_t* payload) {
  enter(record, payload, payload[enter_payload::length]);
}

TAVIK_API void dsent3(std::int32_t* record, std::int32_t* name, std::int32_t* password) {
  namespace ep = enter_payload;
  constexpr std::int32_t payload_words = ep::text + 2 * old_field_bytes / 4;
  std::array<std::int32_t, payload_words> payload{};
  payload[ep::length] = payload_words;
  payload[ep::text_start] = ep::text;
  payload[ep::name_length] = old_field_bytes;
  payload[ep::password_length] = old_field_bytes;
  // The fields go in at full width, blanks included; enter cuts the name's trailing blanks itself.
  take_fixed_fields(reinterpret_cast<std::uint8_t*>(payload.data() + ep::text), name, password);
  enter(record, payload.data(), payload_words);
  // Must come after enter, which reads the name and password out of this local payload.
  tavik::login::wipe({reinterpret_cast<std::uint8_t*>(payload.data()), sizeof(payload)});
}
