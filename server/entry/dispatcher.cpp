#include "server/entry/dispatcher.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "dictionary/ddwork/dd_work.h"
#include "exec/records/request_layout.h"
#include "exec/records/xa_layout.h"
#include "runtime/platform/random_words.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/text/event_log.h"
#include "server/entry/request_codes.h"
#include "server/entry/restart.h"
#include "server/requests/compile_requests.h"
#include "server/requests/debugger.h"
#include "server/requests/databank_requests.h"
#include "server/requests/diagnostics.h"
#include "server/requests/statement_close.h"
#include "server/requests/row_payload.h"
#include "server/requests/row_requests.h"
#include "server/requests/session_requests.h"
#include "server/requests/information.h"
#include "server/requests/lob_pieces.h"
#include "server/requests/message_texts.h"
#include "server/requests/program_dump.h"
#include "server/requests/statistics.h"
#include "server/requests/utility_requests.h"
#include "server/requests/statement_open.h"
#include "server/requests/xa_branches.h"
#include "server/session/channels.h"
#include "server/session/system.h"
#include "services/databanks/databanks.h"
#include "services/engine/engine.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "services/transactions/settings_requests.h"
#include "services/transactions/transactions.h"

namespace tavik::server::entry {
namespace {

using services::stmtpool::system_record;
using services::stmtpool::w;
namespace cha = exec::cha;
namespace usrb = exec::usr_block;

constexpr std::int32_t dispatch_ring = 4;
constexpr std::int32_t information_code = 70;
constexpr std::int32_t statistics_code = 71;

// Handlers that take the words of their request from the status word on.
template <void (*F)(std::int32_t*)>
void from_status_word(std::int32_t* b, const Request&) {
  F(&b[block::status]);
}

// Handlers with a row payload at word P: its header and its used part must have arrived
// before the handler reads a word of it.
template <void (*F)(std::int32_t*, std::int32_t*), std::int32_t P>
void dispatch_rows(std::int32_t* b, const Request& r) {
  namespace rp = server::requests::row_payload;
  std::int32_t* payload = &b[P];
  if (r.received_words < P + rp::header_words) {
    b[block::status] = rp::code::bad_descriptor;
    return;
  }
  if (payload[rp::used] > r.received_words - P) {
    b[block::status] = rp::code::does_not_fit;
    payload[rp::capacity] = payload[rp::used];
    payload[rp::used] = rp::header_words;
    return;
  }
  F(&b[block::status], payload);
}

void dispatch_statement_check(std::int32_t* b, const Request&) { dsgvm3(&b[block::status], &b[5]); }
void dispatch_inquire(std::int32_t* b, const Request&) { dsius3(&b[block::status], &b[4], &b[7], &b[12]); }
void dispatch_positioning(std::int32_t* b, const Request&) { dslgt3(&b[block::status], &b[5]); }

// The settings request: its pairs from word 7, as many as word 4 announces, must have
// arrived.
void dispatch_settings(std::int32_t* b, const Request& r) {
  constexpr std::int32_t first_pair = 7;
  const std::int64_t pairs = (std::int64_t{b[4]} - services::transactions::settings::count_base) / 2;
  if (pairs > 0 && first_pair + 2 * pairs > r.received_words) {
    b[block::status] = server::requests::row_payload::code::bad_descriptor;
    return;
  }
  dsstr3(&b[block::status], &b[first_pair]);
}

// Connects: the record is bounded by the words that arrived as well as by its own length.
template <std::int32_t RecordWord, std::int32_t OldStartMode>
void dispatch_connect(std::int32_t* b, const Request& r) {
  std::int32_t* record = &b[RecordWord];
  if (OldStartMode != 0 && record[server::session::connect_record::transaction_start] == OldStartMode) {
    record[server::session::connect_record::transaction_start] = 3;
  }
  server::session::connect(&b[block::status], record, std::max(r.received_words - RecordWord, 0));
}

void dispatch_old_connect(std::int32_t* b, const Request&) { dsbus3(&b[block::status], &b[5], &b[10]); }

// ENTER: the payload is bounded by the words that arrived as well as by its own length.
void dispatch_enter(std::int32_t* b, const Request& r) {
  constexpr std::int32_t payload = 5;
  if (r.received_words < payload + server::session::enter_payload::text) {
    b[block::status] = server::session::code::invalid_parameter;
    return;
  }
  server::session::enter(&b[block::status], &b[payload], r.received_words - payload);
}

// ENTER with fixed fields: both 20-byte fields must have arrived.
void dispatch_old_enter(std::int32_t* b, const Request& r) {
  constexpr std::int32_t fields_end = 15;
  if (r.received_words < fields_end) {
    b[block::status] = server::session::code::invalid_parameter;
    return;
  }
  dsent3(&b[block::status], &b[5], &b[10]);
}
void dispatch_reset(std::int32_t* b, const Request&) { dsruc3(&b[block::status], &b[4]); }

// Begin and end of the system name no session: through a channel they run only for a
// channel that has a session of a privileged ident, so that no client can stop the engine
// by itself.
bool dispatch_privileged_channel(std::int32_t channel) {
  for (std::int32_t u = w(channel, cha::usr); u != 0; u = w(u, usrb::next)) {
    if (const std::int32_t id = w(u, usrb::id); id == 0 || id == -1) continue;
    std::int32_t check[2] = {0, u};
    dscup2(check);
    if (check[0] == 0) return true;
  }
  return false;
}

template <void (*F)(std::int32_t*)>
void dispatch_system_request(std::int32_t* b, const Request& r) {
  if (!dispatch_privileged_channel(r.channel)) {
    b[block::status] = server::session::code::invalid_parameter;
    return;
  }
  F(&b[block::status]);
}

// Requests that change files or the catalog below the level of SQL, restart the engine or
// read other sessions' logged changes: through a channel they run only for a session of a
// privileged ident. Where the request names a file (NameWords words from word NameWord),
// the name must stay in the database home; the request's words up to Required must have
// arrived. With Mode other than any_mode only that mode of the request is so guarded.
constexpr std::int32_t any_mode = INT32_MIN;

bool dispatch_privileged_session(std::int32_t u) {
  if (u <= 0) return false;
  if (const std::int32_t id = w(u, usrb::id); id == 0 || id == -1) return false;
  std::int32_t check[2] = {0, u};
  dscup2(check);
  return check[0] == 0;
}

template <void (*F)(std::int32_t*), std::int32_t Mode = any_mode, std::int32_t Required = 0,
          std::int32_t NameWord = 0, std::int32_t NameWords = 0>
void dispatch_guarded(std::int32_t* b, const Request& r) {
  namespace uc = server::requests::utility::code;
  if (r.received_words < Required) {
    b[block::status] = server::requests::row_payload::code::bad_descriptor;
    return;
  }
  if (Mode == any_mode || b[block::status] == Mode) {
    const std::int32_t u = b[block::session];
    bool safe = dispatch_privileged_session(u);
    if (safe && NameWords > 0) {
      safe = server::requests::utility::confined_to_home(
          {reinterpret_cast<const std::uint8_t*>(&b[NameWord]), static_cast<std::size_t>(4 * NameWords)});
    }
    if (!safe) {
      b[block::status] = uc::refused;
      if (u > 0) w(u, usrb::rvec_rcode) = uc::refused;
      return;
    }
  }
  F(&b[block::status]);
}

// Code 104: its password does not stay in the block, also when the request is refused.
void dispatch_restart(std::int32_t* b, const Request& r) {
  namespace rs = server::entry::restart;
  dispatch_guarded<dxwrdb3, any_mode, 69>(b, r);
  constexpr std::int32_t first = block::status + rs::password;
  const std::int32_t end = std::min(first + rs::text_words, r.received_words);
  if (end > first) std::fill(&b[first], &b[end], 0);
}

// Code 108: the area from word 8 (its length in word 8) must have arrived, and with it the
// end mark that word 9 places in it.
void dispatch_find_transaction(std::int32_t* b, const Request& r) {
  constexpr std::int32_t area = 8;
  constexpr std::int32_t mark_words = 4;
  const bool has_mark = r.received_words > area + 1 && b[area + 1] >= 0 && b[area + 1] + 1 < b[area];
  if (r.received_words <= area + 1 || b[area] > r.received_words - area ||
      (has_mark && std::int64_t{area} + b[area + 1] + mark_words > r.received_words)) {
    b[block::status] = server::requests::row_payload::code::bad_descriptor;
    return;
  }
  dispatch_guarded<dxwrlt3>(b, r);
}

// The messages' payload header must have arrived; the reply may grow to its capacity.
void dispatch_messages(std::int32_t* b, const Request& r) {
  constexpr std::int32_t payload = 5;
  if (r.received_words < payload + server::requests::message_texts::message_payload::first_entry) {
    b[block::status] = server::session::code::invalid_parameter;
    if (r.received_words > payload) b[payload] = 0;
    return;
  }
  dserm3(&b[block::status], &b[payload]);
}

// The program dump's mode word must have arrived.
void dispatch_program_dump(std::int32_t* b, const Request& r) {
  constexpr std::int32_t mode = 5;
  dsdmp3_c(&b[block::status], r.received_words > mode ? b[mode] : 0);
}

// The ping's payload must have arrived whole, since its last word is read and answered.
void dispatch_ping(std::int32_t* b, const Request& r) {
  constexpr std::int32_t payload = 5;
  if (b[payload] < 1 || payload + b[payload] > r.received_words) {
    b[block::status] = server::requests::statistics::code::bad_parameter;
    b[payload] = 0;
    return;
  }
  dspin3(&b[block::status]);
}

// LOB pieces: the piece's header must have arrived, and for a put its bytes too, since the
// handler writes them from the block.
template <void (*F)(std::int32_t*), bool Put>
void dispatch_lob_piece(std::int32_t* b, const Request& r) {
  namespace lp = server::requests::lob_pieces::piece;
  constexpr std::int32_t payload = 5;
  std::int32_t* p = &b[payload];
  bool arrived = r.received_words >= payload + lp::header_words;
  if (arrived && Put) {
    const std::int64_t words = (std::int64_t{p[lp::length_low]} + 3) / 4;
    arrived = p[lp::length_high] == 0 && p[lp::length_low] >= 0 &&
              payload + lp::header_words + words <= r.received_words;
  }
  if (!arrived) {
    b[block::status] = server::requests::row_payload::code::bad_descriptor;
    if (r.received_words > payload) p[lp::used] = std::min(r.received_words - payload, lp::header_words);
    // Nothing delivered, nothing remaining: the words that arrived say so.
    for (const std::int32_t k : {lp::position_high, lp::position_low, lp::length_high, lp::length_low}) {
      if (payload + k < r.received_words) p[k] = 0;
    }
    return;
  }
  F(&b[block::status]);
}

// The compile requests: the compile record at word 9 must have arrived whole, since the
// driver reads its text by the record's own offset and length; the reply area at word 6.
template <void (*F)(std::int32_t*, std::int32_t*, std::int32_t*)>
void dispatch_compile(std::int32_t* b, const Request& r) {
  constexpr std::int32_t record = 9;
  constexpr std::int32_t reply = 6;
  constexpr std::int32_t header_words = 12;
  if (r.received_words < record + header_words || b[record] < header_words ||
      b[record] > r.received_words - record) {
    b[block::status] = server::requests::row_payload::code::bad_descriptor;
    return;
  }
  F(&b[block::status], &b[record], &b[reply]);
}

// The older compile requests: the text record at word T (its length word first) must have
// arrived whole; the reply area at word R.
template <void (*F)(std::int32_t*, const std::int32_t*, std::int32_t*), std::int32_t R, std::int32_t T>
void dispatch_old_compile(std::int32_t* b, const Request& r) {
  if (r.received_words <= T || b[T] > r.received_words - T) {
    b[block::status] = server::requests::row_payload::code::bad_descriptor;
    return;
  }
  F(&b[block::status], &b[T], &b[R]);
}

// A branch operation: the payload's header and the identifier it announces must have
// arrived, since the lookup reads the identifier's bytes.
void dispatch_xa_branch(std::int32_t* b, const Request& r) {
  namespace br = tavik::xa::branch_request;
  namespace bp = tavik::xa::branch_payload;
  if (r.received_words < br::payload + bp::least_words || b[br::payload + bp::used] > r.received_words - br::payload) {
    b[block::status] = server::requests::xa::code::invalid_descriptor;
    if (r.received_words > br::xa_code) b[br::xa_code] = tavik::xa::xaer_inval;
    return;
  }
  dsxat3(&b[block::status]);
}

// The recovery scan: its payload header must have arrived; the reply grows to its capacity.
void dispatch_xa_recover(std::int32_t* b, const Request& r) {
  namespace rr = tavik::xa::recover_request;
  if (r.received_words < rr::payload + tavik::xa::recover_payload::first_entry) {
    b[block::status] = server::requests::xa::code::invalid_descriptor;
    if (r.received_words > rr::payload) b[rr::payload] = 0;
    return;
  }
  dsxar3(&b[block::status]);
}

// The debugger's request: its payload header and the parameters it announces must have
// arrived; the reply may grow to its capacity.
void dispatch_debugger(std::int32_t* b, const Request& r) {
  namespace dp = server::requests::debugger::payload;
  constexpr std::int32_t payload = 4;
  if (r.received_words < payload + dp::first || b[payload + dp::used] > r.received_words - payload) {
    b[block::status] = server::requests::debugger::code::invalid_parameter;
    if (r.received_words > payload + dp::second) b[payload + dp::used] = b[payload + dp::second] = 3;
    return;
  }
  dsdbg3(&b[block::status]);
}

using HandlerTable = std::array<Handler, last_code + 1>;

HandlerTable make_handler_table() {
  HandlerTable t{};
  t[35] = from_status_word<dsbeg3>;
  t[36] = from_status_word<dsend3>;
  t[40] = dispatch_old_connect;
  t[48] = from_status_word<dseus3>;
  t[86] = dispatch_connect<5, 2>;
  t[88] = from_status_word<dseuc3>;
  t[89] = dispatch_system_request<dsbss3>;
  t[90] = dispatch_system_request<dsess3>;
  t[95] = dispatch_connect<8, 0>;
  t[117] = dispatch_reset;
  t[99] = dispatch_enter;
  t[45] = dispatch_old_enter;
  t[46] = dispatch_messages;
  t[44] = dispatch_program_dump;
  t[39] = from_status_word<dsbtr3>;
  t[41] = from_status_word<dscdb3>;
  t[42] = dispatch_guarded<dscpd3>;
  t[37] = dispatch_rows<dsare3, 8>;
  t[38] = dispatch_rows<dsarf3, 8>;
  t[47] = from_status_word<dsetr3>;
  t[49] = dispatch_statement_check;
  t[50] = dispatch_inquire;
  t[51] = from_status_word<dslea3>;
  t[52] = dispatch_positioning;
  t[64] = from_status_word<dssts3>;
  t[65] = from_status_word<dssvt3>;
  t[87] = dispatch_settings;
  t[68] = dispatch_rows<dsexc3, 6>;
  t[72] = dispatch_rows<dsaxc3, 8>;
  t[73] = dispatch_rows<dsarx3, 7>;
  t[93] = dispatch_rows<dsarc3, 8>;
  t[96] = dispatch_rows<dsaxf3, 8>;
  t[53] = from_status_word<dsmes3>;
  t[70] = from_status_word<dsinf3>;
  t[112] = from_status_word<dsinfo3>;
  t[71] = from_status_word<dsgst3>;
  t[56] = dispatch_ping;
  t[100] = from_status_word<dsddi3>;
  t[55] = from_status_word<dsopn3>;
  t[57] = from_status_word<dspop3>;
  t[58] = from_status_word<dspsh3>;
  t[60] = from_status_word<dsrst3>;
  t[62] = from_status_word<dsslm3>;
  t[63] = dispatch_guarded<dsssd3, 2>;
  t[101] = from_status_word<dssize3>;
  t[54] = from_status_word<dsodb3>;
  t[61] = from_status_word<dssiz3>;
  t[74] = from_status_word<dxcll3>;
  t[75] = from_status_word<dxgbs3>;
  t[76] = from_status_word<dxgds3>;
  t[78] = from_status_word<dxopl3>;
  t[102] = dispatch_guarded<dxwcrd3, any_mode, 138, 74, 64>;
  t[103] = from_status_word<dxwidb3>;
  t[104] = dispatch_restart;
  t[105] = from_status_word<dxwrfn3>;
  t[106] = dispatch_guarded<dxwrsd3, any_mode, 138, 74, 64>;
  t[107] = dispatch_guarded<dxwrlr3>;
  t[108] = dispatch_find_transaction;
  t[109] = dispatch_guarded<dxwsha3_c, 5>;
  t[110] = from_status_word<dxwudb3_c>;
  t[111] = dispatch_guarded<dxwufn3_c, any_mode, 69, 5, 64>;
  t[119] = from_status_word<dsstm3>;
  t[118] = dispatch_compile<dqcpn3>;
  t[85] = dispatch_compile<dqcpm3>;
  t[69] = dispatch_old_compile<dqcos3, 8, 11>;
  t[66] = dispatch_old_compile<dqcpo3, 6, 9>;
  t[67] = from_status_word<dqsdf3>;
  t[115] = dispatch_lob_piece<dsputlob3, true>;
  t[116] = dispatch_lob_piece<dsgetlob3, false>;
  t[97] = dispatch_debugger;
  t[113] = dispatch_xa_recover;
  t[114] = dispatch_xa_branch;
  return t;
}

HandlerTable& handler_table() {
  static HandlerTable table = make_handler_table();
  return table;
}

// The session of the channel whose index is `word` (for the Level-2 open also with its
// bytes reversed, which is then corrected in place); 0 when the channel has none such.
std::int32_t dispatch_session(std::int32_t channel, std::int32_t c, std::int32_t& word) {
  for (std::int32_t u = w(channel, cha::usr); u != 0; u = w(u, usrb::next)) {
    if (u == word) return u;
    if (c == 18 && u == mdrmrb_c(word)) {
      mdrswb_c(&word, 1);
      return u;
    }
  }
  return 0;
}

void dispatch_refuse(std::int32_t channel, std::int32_t* b, std::int32_t error, std::int32_t* reply_length) {
  w(channel, cha::reqno_cancel) = 0;
  b[block::status] = error;
  *reply_length = 4 * block::header_words;
  b[block::length] = *reply_length;
}

void dispatch_log_deprecated(std::int32_t c) {
  constexpr std::string_view text = "DSPMD4 encountered the use of a deprecated function code: ";
  const std::array<std::int32_t, 3> pieces{static_cast<std::int32_t>(text.size()), -1, 0};
  dgevl1_c(0, event_warning, text.data(), &c, pieces.data(), static_cast<std::int32_t>(pieces.size()));
}

// Reply words as the code's rule gives them after the handler. A count word the handler
// left negative adds nothing.
std::int32_t dispatch_reply_words(const RequestCode& r, const std::int32_t* b) {
  return r.reply_words + (r.reply_count >= 0 ? std::max(b[r.reply_count], 0) : 0);
}

}  // namespace

Handler handler_of(std::int32_t c) { return c >= first_code && c <= last_code ? handler_table()[c] : nullptr; }

HandlerOverride::HandlerOverride(std::int32_t c, Handler handler) : code_(c), saved_(handler_of(c)) {
  handler_table()[c] = handler;
}

HandlerOverride::~HandlerOverride() { handler_table()[code_] = saved_; }

}  // namespace tavik::server::entry

TAVIK_API void dspmd4_c(std::int32_t* status, std::int32_t channel, std::int32_t request_number, std::int32_t* b,
                        std::int32_t* reply_length) {
  using namespace tavik::server::entry;
  namespace cha = tavik::exec::cha;
  namespace usrb = tavik::exec::usr_block;
  using tavik::services::stmtpool::system_record;
  using tavik::services::stmtpool::w;
  status[0] = 0;
  std::int32_t pad = 0;
  const Request request{channel, std::max(*reply_length, 0) / 4};
  const std::int32_t c = b[block::code];
  bool refused_login = false;
  const RequestCode* rule = request_code(c);
  if (rule != nullptr && rule->kind == kind::request && rule->session >= 0) {
    // A session word the block does not hold names no session.
    std::int32_t none = 0;
    std::int32_t& word = rule->session < request.received_words ? b[rule->session] : none;
    const std::int32_t u = dispatch_session(channel, c, word);
    if (u == 0) return dispatch_refuse(channel, b, code::invalid_session, reply_length);
    w(u, usrb::dia_added_flag) = 2;
    if (c != 46 && c != 53 && c != 60 && c != 100) w(u, usrb::total_error_count) = 0;
    // A session whose connect failed can only be disconnected or asked for the message
    // of its error.
    refused_login = w(u, usrb::id) == -1 && c != 48 && c != 88 && c != 46;
  } else if (c == information_code || c == statistics_code) {
    // These requests name no session for the bookkeeping above, yet answer about the
    // session of word 3 and write its error vector: only one of this channel (statistics
    // may also ask as the system, with 0).
    std::int32_t none = 0;
    std::int32_t& word = block::session < request.received_words ? b[block::session] : none;
    if (!(c == statistics_code && word == 0) && dispatch_session(channel, c, word) == 0) {
      return dispatch_refuse(channel, b, code::invalid_session, reply_length);
    }
  }

  const std::int32_t slot = (w(channel, cha::pmd_calls) + 1) % dispatch_ring;
  w(channel, cha::last_func + slot) = c;
  w(channel, cha::last_stm + slot) = block::statement < request.received_words ? b[block::statement] : 0;
  ++w(channel, cha::pmd_calls);
  w(channel, cha::reqno) = request_number;
  w(channel, cha::dbk_count_start) = w(channel, cha::dbk_count);
  w(channel, cha::jmc_count_start) = w(channel, cha::jmc_count);
  std::int32_t s[2] = {};
  mdrths_c(s, channel, 2);

  if (rule == nullptr || rule->kind == kind::unassigned) {
    w(channel, cha::reqno) = 0;
    return dispatch_refuse(channel, b, code::unknown_request, reply_length);
  }
  std::int32_t words = block::header_words;
  if (rule->kind == kind::deprecated) {
    // Logged, then answered as a request that did nothing.
    dispatch_log_deprecated(c);
    b[block::status] = 0;
  } else {
    if ((rule->flags & flag::cha) != 0) b[block::status] = channel;
    const std::int32_t system = system_record();
    if (refused_login) {
      b[block::status] = tavik::server::session::code::not_connected;
    } else if (system != 0 &&
               w(system, tavik::exec::sys::system_status) == tavik::services::engine::system_status::ending &&
               c != 48 && c != 88 && c != 46) {
      // While the engine stops or restarts its work, nothing runs on its half-ended state;
      // a session may still end or read its message.
      b[block::status] = tavik::server::requests::utility::code::not_operational;
    } else if (const Handler handler = handler_of(c); handler != nullptr) {
      const bool running = system != 0;
      handler(b, request);
      words = dispatch_reply_words(*rule, b);
      if (running && system_record() == 0) {
        // The system ended with this request, and its channels with it.
        *reply_length = 4 * words;
        b[block::length] = *reply_length;
        return;
      }
    } else {
      b[block::status] = code::not_implemented;
    }
    if ((rule->flags & flag::again) != 0 && b[block::status] == code::call_again) {
      status[0] = 1;
      w(channel, cha::interrupt_reqno) = 0;
      *reply_length = 4 * words;
      return;
    }
    if (c == 116 && b[block::status] != code::call_again && b[14] % 4 > 0) pad = 4 - b[14] % 4;
  }
  w(channel, cha::last_rc + slot) = b[block::status];
  w(channel, cha::reqno) = 0;
  w(channel, cha::reqno_cancel) = 0;
  w(channel, cha::interrupt_reqno) = 0;
  *reply_length = 4 * words - pad;
  b[block::length] = *reply_length;
}

TAVIK_API void dsgmd4_c(std::int32_t channel, std::int32_t request_number, std::int32_t* b, std::int32_t* reply_length) {
  // Every pass reads the bytes received; a pass that yields leaves a provisional length.
  const std::int32_t received = *reply_length;
  std::int32_t status[2] = {1, 0};
  while (status[0] != 0) {
    *reply_length = received;
    dspmd4_c(status, channel, request_number, b, reply_length);
  }
}

TAVIK_API void dsmsg4_c(std::int32_t*, const std::int32_t* b, std::int32_t* largest, std::int32_t* kind) {
  using namespace tavik::server::entry;
  const std::int32_t c = b[block::code];
  *kind = c == cancel_code ? 1 : 2;
  *largest = 0;
  const RequestCode* rule = request_code(c);
  if (rule == nullptr || rule->area < 0) return;
  const std::int64_t bytes = 4 * (static_cast<std::int64_t>(rule->area) + std::max(b[rule->area + 2], 0));
  *largest = static_cast<std::int32_t>(std::min<std::int64_t>(bytes, INT32_MAX));
}
