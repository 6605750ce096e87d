// Message texts of a session's conditions (see the header).
#include "server/requests/message_texts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "exec/records/request_layout.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/text/sqlstate_soundex.h"
#include "server/requests/diagnostics.h"
#include "server/requests/execution_driver.h"
#include "services/lookups/lookups.h"
#include "services/messages/messages.h"
#include "services/moves/value_moves.h"
#include "services/sessions/sessions.h"
#include "runtime/pool/sql_pool.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::server::requests::message_texts {
namespace {

namespace ub = exec::usr_block;
namespace sys = exec::sys;
using services::stmtpool::system_record;
using services::stmtpool::w;

constexpr std::int32_t mt_first_pc = 2;
constexpr std::int32_t mt_kind_text = 1;
constexpr std::uint8_t mt_separator = 0xFF;
constexpr std::string_view mt_indent = "         ";
constexpr std::string_view mt_placeholder = "<%>";
// A message line is broken before it passes this many characters (the indent not counted).
constexpr std::size_t mt_line_limit = 70;
constexpr std::int32_t mt_last_line = 999;  // a bound only; messages have a few lines

// The system record, 0 without one, also before the engine has made its pool: the texts
// of messages are asked for then too.
std::int32_t mt_system() { return dbdyn2 == nullptr ? 0 : system_record(); }

bool mt_encoded(std::int32_t error) { return error < 0 && lrissqlstate2_c(error) != 0; }
// The message number of a condition's code: an encoded SQLSTATE has the message of SQLSTATE
// conditions.
std::int32_t mt_message_number(std::int32_t error) {
  return mt_encoded(error) ? code::sqlstate_condition : error;
}

// The calling thread's THR, 0 when thread variable 1 cannot be read.
std::int32_t mt_thread() {
  std::int32_t s[2] = {};
  std::intptr_t thr = 0;
  mdrthg_c(s, &thr, 1);
  return s[0] == 0 && thr > 0 ? static_cast<std::int32_t>(thr) : 0;
}

// Runs a statement of the thread from its start as the thread's own session: its END code.
std::int32_t mt_run(std::int32_t thr, std::int32_t stm) {
  std::array<std::int32_t, 6> run{0, thr + exec::thr::usr_start, stm};
  w(stm, exec::stm::pc) = mt_first_pc;
  // The statement runs unopened: it reads as of the thread session's current statement.
  w(stm, exec::stm::cursor_order_number) = w(run[1], ub::cursor_order_number);
  dsexe3(run.data());
  return run[0];
}

// Parameters 1..3 of the message statements: the kind, the code (an encoded SQLSTATE asks
// for the message of SQLSTATE conditions) and the part.
std::int32_t mt_set_message(std::int32_t stm, std::int32_t kind, std::int32_t number, std::int32_t part) {
  std::int32_t s = 0;
  dsmsi2_c(&s, stm, 1, kind);
  if (s == 0) dsmsi2_c(&s, stm, 2, mt_message_number(number));
  if (s == 0) dsmsi2_c(&s, stm, 3, part);
  return s;
}

std::string_view mt_trimmed(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// The engine-error detail of an error record laid out as USR's from RVEC_RCODE on (the
// system's from RVEC on has the same words).
std::string mt_error_detail(const std::int32_t* error) {
  namespace ev = services::lookups::error_vector;
  namespace tr = services::lookups::text_record;
  constexpr std::int32_t pc_word = ub::rvec_pc - ub::rvec_rcode;
  std::array<std::int32_t, ev::words> vector{};
  for (std::int32_t k = 0; k < ev::words; ++k) vector[static_cast<std::size_t>(k)] = error[k < pc_word ? k : k + 1];
  std::array<std::int32_t, tr::text_byte / 4 + condition_out::value_bytes / 4> text{};
  text[tr::room] = condition_out::value_bytes;
  dsgsu2(text.data(), vector.data());
  const std::int32_t length = std::clamp(text[tr::length], 0, condition_out::value_bytes);
  return {reinterpret_cast<const char*>(text.data()) + tr::text_byte, static_cast<std::size_t>(length)};
}

void mt_put_values(std::int32_t* out, std::string_view values) {
  const auto n = std::min<std::size_t>(values.size(), condition_out::value_bytes);
  std::memcpy(&out[condition_out::values], values.data(), n);
  out[condition_out::length] = static_cast<std::int32_t>(n);
}

// The conditions the session's area kept: those numbered from 1 on. The count of raised
// conditions may be larger when the area had no room for the others.
std::int32_t mt_kept(std::int32_t usr) {
  const std::int32_t count = w(usr, ub::total_error_count);
  std::int32_t kept = 0;
  while (kept < count && diagnostics::condition_numbered(usr, kept + 1) != 0) ++kept;
  return kept;
}

// --- Request 46 ----------------------------------------------------------------------------

// The session whose messages request 46 shows, 0 when there is none.
std::int32_t mt_message_session(std::int32_t system, std::int32_t channel, std::int32_t asked) {
  const std::int32_t first = w(channel, exec::cha::usr);
  for (std::int32_t u = first; u != 0; u = w(u, ub::next)) {
    if (u == asked) return u;
  }
  // A failed connect leaves its session on the channel: its error is what the client asks.
  for (std::int32_t u = first; u != 0; u = w(u, ub::next)) {
    if (w(u, ub::id) == -1) return u;
  }
  if (first != 0) return first;
  return w(system, sys::system_status) != 0 ? system + sys::usr_start : 0;
}

// The text lines of one message: each after the separator and the indent, its "<%>"
// replaced by the next value, broken before it passes the line limit.
class MessageLines {
 public:
  MessageLines(std::string& text, std::string_view values) : text_(text), values_(values) {}

  void add(std::string_view line) {
    std::string filled;
    for (auto at = line.find(mt_placeholder); at != std::string_view::npos; at = line.find(mt_placeholder)) {
      filled += line.substr(0, at);
      filled += next_value();
      line.remove_prefix(at + mt_placeholder.size());
    }
    filled += line;
    // A placeholder without a value leaves no blank behind it at the end of the line.
    std::string_view rest = mt_trimmed(filled);
    for (;;) {
      text_ += static_cast<char>(mt_separator);
      text_ += mt_indent;
      if (rest.size() <= mt_line_limit) break;
      const auto blank = rest.find_last_of(' ', mt_line_limit - 1);
      const std::size_t cut = blank == std::string_view::npos || blank == 0 ? mt_line_limit : blank;
      text_ += rest.substr(0, cut);
      rest.remove_prefix(cut == blank ? cut + 1 : cut);
    }
    text_ += rest;
  }

 private:
  // The next value; none when they are used up, which leaves the placeholder out.
  std::string_view next_value() {
    if (values_.empty()) return {};
    const auto end = values_.find(static_cast<char>(mt_separator));
    const std::string_view value = values_.substr(0, end);
    values_.remove_prefix(end == std::string_view::npos ? values_.size() : end + 1);
    return value;
  }

  std::string& text_;
  std::string_view values_;
};

// The whole message of one condition: its header, its lines and, after the first line, the
// name or the SQLSTATE a routine signaled. Sets the condition's severity; 0 or the error of
// the attributes.
std::int32_t mt_condition_message(std::int32_t usr, std::int32_t part, std::int32_t number, std::int32_t header_part,
                                  std::string_view values, std::string& text, std::int32_t& severity) {
  namespace ar = attribute_record;
  std::array<std::int32_t, 4> attributes{0, mt_kind_text, number, header_part};
  std::array<std::uint8_t, ar::tag_bytes> tag{};
  std::array<std::uint8_t, ar::function_bytes> function{};
  tag.fill(' ');
  function.fill(' ');
  severity = 0;
  dsgma3(attributes.data(), tag.data(), function.data(), &severity);
  if (attributes[ar::status] != 0) return attributes[ar::status];
  if (severity < 1 || severity > 5) severity = 6;
  text += diagnostics::message_header(tag.data(), severity, number, function.data());

  // The condition's own record names what a routine signaled.
  const std::int32_t c = mt_kept(usr) > 0 ? diagnostics::condition_numbered(usr, part) : 0;
  MessageLines lines(text, values);
  std::array<std::uint8_t, line_record::line_bytes> line{};
  for (std::int32_t n = 1; n <= mt_last_line; ++n) {
    std::array<std::int32_t, 4> request{n, mt_kind_text, number, 1};
    dsgmt3(request.data(), line.data());
    if (request[0] != 0) break;
    lines.add(mt_trimmed({reinterpret_cast<const char*>(line.data()), line.size()}));
    if (n == 1 && c != 0 && number == code::routine_condition) {
      text += ": ";
      text += diagnostics::condition_text(usr, c, diagnostics::item::condition_identifier).value_or("");
    }
    if (n == 1 && c != 0 && number == code::sqlstate_condition) {
      text += ": ";
      text.append(diagnostics::sqlstate_of(w(c, exec::dia::native_error)).data(), 5);
    }
  }
  return 0;
}

}  // namespace
}  // namespace tavik::server::requests::message_texts

namespace mtx = tavik::server::requests::message_texts;

TAVIK_API void dsgms3(std::int32_t* record, std::int32_t* out) {
  namespace cr = mtx::condition_record;
  namespace co = mtx::condition_out;
  namespace ub = tavik::exec::usr_block;
  namespace dia = tavik::exec::dia;
  using tavik::services::stmtpool::w;
  out[co::position] = -1;
  out[co::length] = 0;
  const std::int32_t system = mtx::mt_system();
  if (system == 0) {
    record[cr::code] = mtx::code::not_connected;
    record[cr::part] = 0;
    return;
  }
  const std::int32_t usr = record[cr::session];
  const std::int32_t* error = usr == 0 ? &w(system, tavik::exec::sys::rvec) : &w(usr, ub::rvec_rcode);
  const std::int32_t count = usr == 0 ? 0 : mtx::mt_kept(usr);
  if (count <= 0) {
    record[cr::part] = 0;
    record[cr::code] = error[0];
    mtx::mt_put_values(out, mtx::mt_error_detail(error));
    return;
  }
  const std::int32_t part = std::max(record[cr::part], 1);
  const std::int32_t c = tavik::server::requests::diagnostics::condition_numbered(usr, part);
  if (c == 0) {
    record[cr::part] = 0;
    record[cr::code] = 0;
    return;
  }
  const std::int32_t native = w(c, dia::native_error);
  out[co::position] = w(c, dia::position);
  if (mtx::mt_encoded(native)) {
    record[cr::code] = mtx::code::sqlstate_condition;
  } else {
    record[cr::code] = native;
    const std::string values = tavik::server::requests::diagnostics::substitution_values(c, co::value_bytes);
    mtx::mt_put_values(out, values.empty() && part == 1 ? mtx::mt_error_detail(error) : values);
  }
  record[cr::part] = part >= count ? 0 : part + 1;
}

TAVIK_API void dsgma3(std::int32_t* record, std::uint8_t* tag, std::uint8_t* function, std::int32_t* severity) {
  namespace ar = mtx::attribute_record;
  namespace mr = tavik::services::message_request;
  using tavik::services::stmtpool::w;
  record[ar::status] = 0;
  const std::int32_t system = mtx::mt_system();
  const std::int32_t thr = mtx::mt_thread();
  if (system != 0 && thr == 0) {
    record[ar::status] = mtx::code::no_thread_variable;
    return;
  }
  const std::int32_t stm = thr == 0 ? 0 : w(thr, tavik::exec::thr::stm_mos_severity);
  if (system == 0 || stm == 0) {
    // The built-in header serves until the catalog's tables can be read.
    std::array<std::int32_t, mr::words> request{record[ar::kind], 1, record[ar::code], 0};
    dsbma2(request.data(), tag, function, severity);
    return;
  }
  constexpr std::int32_t module_output = 1;
  constexpr std::int32_t severity_output = 2;
  constexpr std::int32_t function_output = 4;
  constexpr std::int32_t module_bytes = 20;
  if (mtx::mt_set_message(stm, record[ar::kind], record[ar::code], record[ar::part]) != 0 ||
      mtx::mt_run(thr, stm) != 0) {
    record[ar::status] = mtx::code::severity_corrupt;
    return;
  }
  std::array<std::uint8_t, module_bytes> module{};
  module.fill(' ');
  std::int32_t s = 0;
  dsmas2_c(&s, stm, module_output, module.data(), 0);
  if (s != 0) module.fill(' ');
  constexpr std::string_view prefix = "TAVIK/";
  std::fill_n(tag, ar::tag_bytes, std::uint8_t{' '});
  std::copy(prefix.begin(), prefix.end(), tag);
  std::copy_n(module.begin(), 2, tag + prefix.size());
  s = 0;
  *severity = 0;
  dsmis2_c(&s, stm, severity_output, severity);
  if (s != 0) *severity = 0;
  s = 0;
  dsmas2_c(&s, stm, function_output, function, 0);
  if (s != 0) std::fill_n(function, ar::function_bytes, std::uint8_t{' '});
}

TAVIK_API void dsgmt3(std::int32_t* record, std::uint8_t* text) {
  namespace lr = mtx::line_record;
  namespace mr = tavik::services::message_request;
  using tavik::services::stmtpool::w;
  // This error's text must be readable when the catalog cannot be: it explains why.
  constexpr std::int32_t catalog_unreadable = -18009;
  const std::int32_t thr = mtx::mt_system() == 0 ? 0 : mtx::mt_thread();
  const std::int32_t stm = thr == 0 ? 0 : w(thr, tavik::exec::thr::stm_mos_message);
  if (stm == 0 || record[lr::code] == catalog_unreadable) {
    std::array<std::int32_t, mr::words> request{record[lr::kind], 1, record[lr::code], record[lr::line]};
    std::int32_t flag = 0;
    dsbmt2_c(request.data(), text, 0, &flag);
    record[lr::line] = request[mr::kind];
    return;
  }
  constexpr std::int32_t line_parameter = 4;
  constexpr std::int32_t line_output = 1;
  std::int32_t s = mtx::mt_set_message(stm, record[lr::kind], record[lr::code], record[lr::part]);
  if (s == 0) dsmsi2_c(&s, stm, line_parameter, record[lr::line]);
  if (s != 0 || mtx::mt_run(thr, stm) != 0) {
    record[lr::line] = mtx::code::message_not_found;
    return;
  }
  dsmas2_c(&s, stm, line_output, text, 0);
  if (s != 0) std::fill_n(text, lr::line_bytes, std::uint8_t{' '});
  record[lr::line] = 0;
}

TAVIK_API void dserm3(std::int32_t* record, std::int32_t* payload) {
  namespace mp = mtx::message_payload;
  namespace cr = mtx::condition_record;
  namespace co = mtx::condition_out;
  namespace ub = tavik::exec::usr_block;
  using tavik::services::stmtpool::w;
  const std::int32_t system = mtx::mt_system();
  const std::int32_t usr =
      system == 0 || record[0] == 0 ? 0 : mtx::mt_message_session(system, record[0], record[1]);
  if (usr == 0) {
    // The session word names none of this channel's: no session's error record is touched.
    std::int32_t refusal[2] = {0, 0};
    dssec2(refusal);
    record[0] = refusal[0];
    payload[mp::used] = mp::first_entry;
    return;
  }
  const std::int32_t n = std::max(mtx::mt_kept(usr), 1);
  const std::int64_t text_start = std::int64_t{4} * n + 4;
  if (text_start + 1 >= payload[mp::capacity]) {
    record[0] = 1;
    payload[mp::used] = mp::first_entry;
    return;
  }
  const auto capacity = static_cast<std::size_t>((payload[mp::capacity] - (text_start + 1)) * 4);
  std::string text;
  std::int32_t k = 0;
  std::int32_t status = 0;
  std::array<std::int32_t, 3> condition{0, usr, 0};
  std::array<std::int32_t, co::words> out{};
  do {
    if (k == n) {
      status = 1;
      break;
    }
    const std::int32_t part = std::max(condition[cr::part], 1);
    dsgms3(condition.data(), out.data());
    const std::string_view values(reinterpret_cast<const char*>(&out[co::values]),
                                  static_cast<std::size_t>(out[co::length]));
    std::int32_t severity = 0;
    // Without diagnostics the code is the error vector's, which may be an encoded SQLSTATE.
    const std::int32_t number = mtx::mt_message_number(condition[cr::code]);
    if (const std::int32_t e =
            mtx::mt_condition_message(usr, part, number, record[2], values, text, severity);
        e != 0) {
      record[0] = e;
      payload[mp::used] = mp::first_entry;
      return;
    }
    std::int32_t* entry = &payload[mp::first_entry + mp::entry_words * k];
    entry[mp::entry_code] = number;
    entry[mp::entry_position] = out[co::position];
    entry[mp::entry_end] = static_cast<std::int32_t>(std::min(text.size(), capacity));
    entry[mp::entry_severity] = severity;
    ++k;
  } while (condition[cr::part] != 0);
  if (text.size() >= capacity && !text.empty()) status = 1;
  const std::size_t length = std::min(text.size(), capacity);
  std::memcpy(&payload[text_start], text.data(), length);
  payload[mp::first_entry + mp::entry_words * k] = -1;
  payload[mp::text_start] = static_cast<std::int32_t>(text_start);
  payload[mp::used] = (static_cast<std::int32_t>(length) - 1) / 4 + 1 + mp::entry_words * k + 4;
  record[0] = status;
}
