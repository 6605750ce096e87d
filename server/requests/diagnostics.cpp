// The session's diagnostics area (see the header).
#include "server/requests/diagnostics.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include "exec/dt2/dump_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/sqlstate_soundex.h"
#include "server/requests/forward_stubs.h"
#include "server/requests/routine_conditions.h"
#include "services/lookups/lookups.h"
#include "services/messages/messages.h"
#include "services/stmtpool/pool_support.h"
#include "types/sqlsupport/error_translation.h"

namespace tavik::server::requests::diagnostics {
namespace {

namespace ub = exec::usr_block;
namespace stm = exec::stm;
using services::stmtpool::w;

// The words of a condition record, counted from its first word as the one inside USR is.
namespace dia {
using namespace exec::dia;
constexpr std::int32_t of(std::int32_t usr_word) { return usr_word - ub::dia_next; }
inline constexpr std::int32_t constraint_sysid = of(ub::dia_constraint_sysid);
inline constexpr std::int32_t routine_sysid = of(ub::dia_routine_sysid);
inline constexpr std::int32_t trigger_sysid = of(ub::dia_trigger_sysid);
inline constexpr std::int32_t column_number = of(ub::dia_column_number);
inline constexpr std::int32_t parameter_number = of(ub::dia_parameter_number);
inline constexpr std::int32_t cursor_name_length = of(ub::dia_cursor_name_length);
inline constexpr std::int32_t condition_name_length = of(ub::dia_condition_name_length);
}  // namespace dia

constexpr std::int32_t starts_new_area = 1;
constexpr std::int32_t area_kept = 2;
constexpr std::int32_t trigger_call = 5;
constexpr std::int32_t routine_name_kind = -7;

// The condition records of the session: the one in USR first, then its chain.
std::int32_t first_record(std::int32_t usr) { return usr + ub::dia_next; }

void clear_area(std::int32_t usr) {
  services::stmtpool::free_chain(w(first_record(usr), dia::next));
  w(first_record(usr), dia::error_number) = 0;
  w(usr, ub::total_error_count) = 0;
}

template <typename F>
void for_each_record(std::int32_t usr, F&& f) {
  const std::int32_t first = first_record(usr);
  f(first);
  for (std::int32_t c = w(first, dia::next); c != 0; c = w(c, dia::next)) f(c);
}

// The qualified name of a routine or other object as "schema.name", each part without
// trailing blanks (all of it when it is only blanks).
std::string qualified_name(std::int32_t object) {
  namespace nm = services::lookups::names;
  std::array<std::uint8_t, nm::bytes> names{};
  std::array<std::int32_t, 3> request{routine_name_kind, object, 0};
  dstri2(request.data(), names.data());
  if (request[0] != 0) return {};
  const auto part = [&](std::int32_t at) {
    std::string_view text(reinterpret_cast<const char*>(names.data() + at), nm::name_bytes);
    const auto end = text.find_last_not_of(' ');
    return end == std::string_view::npos ? text : text.substr(0, end + 1);
  };
  std::string name(part(nm::first));
  name += '.';
  name += part(nm::second);
  return name;
}

// Whether the statement runs as a trigger: its caller's call-list entry is a trigger call.
bool in_trigger(std::int32_t s) {
  if (s <= 0) return false;
  const std::int32_t caller = w(s, stm::calling_stm);
  if (caller == 0 || w(w(w(s, stm::active_com), exec::com::sd), exec::section_descriptor::section_id) < 1) {
    return false;
  }
  const std::int32_t d = w(w(caller, stm::active_com), exec::com::sd);
  return w(d, w(s, stm::calling_csd) + exec::csd::type) == trigger_call;
}

// A new record of `extra` name bytes at the head of the chain; 0 when the pool is exhausted.
std::int32_t new_record(std::int32_t usr, std::int32_t extra) {
  const std::int32_t c = services::stmtpool::allocate_bytes(dia::header_bytes + extra);
  if (c == 0) return 0;
  w(c, dia::next) = w(first_record(usr), dia::next);
  w(first_record(usr), dia::next) = c;
  return c;
}

std::int32_t record_numbered(std::int32_t usr, std::int32_t number) {
  std::int32_t found = 0;
  for_each_record(usr, [&](std::int32_t c) {
    if (found == 0 && w(c, dia::error_number) == number) found = c;
  });
  return found;
}

void copy_name(std::int32_t c, std::int32_t length_word, std::int32_t usr, std::int32_t from_length_word) {
  const std::int32_t length = std::clamp(w(usr, from_length_word), 0, exec::name_bytes);
  w(c, length_word) = length;
  std::memcpy(&w(c, length_word + 1), &w(usr, from_length_word + 1), exec::name_bytes);
}

}  // namespace

std::array<char, 6> sqlstate_of(std::int32_t error) {
  std::array<char, 6> state{};
  std::array<std::int32_t, 2> status{};
  if (error < 0 && lrissqlstate2_c(error) != 0) {
    lrintsqlstate2_c(status.data(), state.data(), 0, error);
    if (status[0] == 0) return state;
  }
  const std::int32_t system = sql_pool_system_record(dbdyn2);
  const std::int32_t table = system == 0 ? 0 : w(system, exec::sys::error_translation_table);
  if (table == 0) {
    // Before the engine's start has built the translation table only the class is known.
    const std::string_view fallback = error > 99 ? "02000" : error > 0 ? "01000" : "HY000";
    std::copy(fallback.begin(), fallback.end(), state.begin());
    return state;
  }
  lrxlateerror2_c(error, 0, 0, dbdyn2, table, state.data());
  return state;
}

void add_condition(const std::int32_t* r, std::int32_t kind, std::int32_t keep, std::int32_t object) {
  const std::int32_t usr = r[1];
  const std::int32_t s = r[2];
  const std::int32_t first = first_record(usr);
  if (w(usr, ub::dia_added_flag) == starts_new_area) {
    clear_area(usr);
    w(usr, ub::dia_added_flag) = area_kept;
  }
  const std::int32_t error = kind == 0 || kind == 2 || kind == 5 ? r[0] : code::user_condition;
  const std::array<char, 6> state = sqlstate_of(error);
  if (keep == 0) {
    clear_area(usr);
  } else {
    bool known = false;
    for_each_record(usr, [&](std::int32_t c) {
      known = known || (w(c, dia::native_error) == error && w(c, dia::error_number) == 1);
    });
    if (known) return;
  }
  const bool trigger = in_trigger(s);
  const std::string name = object != 0 ? qualified_name(object) : std::string();
  const std::int32_t added = trigger ? 2 : 1;
  std::int32_t& total = w(usr, ub::total_error_count);
  const std::int32_t size = w(usr, ub::tran_diag_size);

  // Place the condition and the trigger record; a record that finds no room in the pool is
  // lost but still counted, so that the client sees that conditions are missing.
  std::array<std::int32_t, 2> placed{};
  std::int32_t still = added;
  std::int32_t k = 0;
  if (total == 0 && name.empty()) {
    placed[k++] = first;
    --still;
  }
  for (; k < added; ++k, --still) {
    const bool needs_name = k == 0 && !name.empty();
    std::int32_t c = 0;
    if (total + still > size && !needs_name) c = record_numbered(usr, size - still + 1);
    if (c == 0) c = new_record(usr, needs_name ? static_cast<std::int32_t>(name.size()) : 0);
    placed[static_cast<std::size_t>(k)] = c;
  }
  const std::int32_t kept = static_cast<std::int32_t>(std::count_if(placed.begin(), placed.begin() + added,
                                                                     [](std::int32_t c) { return c != 0; }));
  for_each_record(usr, [&](std::int32_t c) {
    if (c != placed[0] && c != placed[1] && w(c, dia::error_number) > 0) w(c, dia::error_number) += kept;
  });
  total += added;

  const std::int32_t condition = placed[0];
  if (condition != 0) {
    std::int32_t* words = &w(condition, 0);
    const std::int32_t link = words[dia::next];
    std::fill(words + 1, words + dia::substitution, 0);
    words[dia::next] = link;
    words[dia::native_error] = error;
    words[dia::error_number] = 1;
    words[dia::routine_sysid] = w(usr, ub::current_routine_sysid);
    if (trigger) words[dia::trigger_sysid] = w(usr, ub::current_trigger_sysid);
    words[dia::parameter_number] = w(usr, ub::current_parameter_number);
    words[dia::position] = -1;
    copy_name(condition, dia::condition_name_length, usr, ub::current_condition_name_length);
    const std::string_view st(state.data(), 5);
    const std::string_view klass = st.substr(0, 2);
    if (klass == "23" || st == "40002" || st == "27000") {
      words[dia::constraint_sysid] = w(usr, ub::current_constraint_sysid);
      if (error == -10100 || error == -10101 || error == -10103 || error == -10110) {
        words[dia::table_sysid] = w(usr, ub::current_table_sysid);
      }
    } else if (klass == "42") {
      words[dia::table_sysid] = w(usr, ub::current_table_sysid);
      words[dia::column_number] = w(usr, ub::current_column_number);
    } else if (st == "44000") {
      words[dia::table_sysid] = w(usr, ub::current_table_sysid);
    }
    if (st == "24000" || error == code::with_hold_in_procedure) {
      copy_name(condition, dia::cursor_name_length, usr, ub::current_cursor_name_length);
    }
    words[dia::substitution_length] = static_cast<std::int32_t>(name.size());
    if (!name.empty()) std::memcpy(&words[dia::substitution], name.data(), name.size());
  }
  if (trigger && placed[1] != 0) {
    std::int32_t* words = &w(placed[1], 0);
    const std::int32_t link = words[dia::next];
    std::fill(words + 1, words + dia::substitution + 1, 0);
    words[dia::next] = link;
    words[dia::native_error] = code::trigger_failed;
    words[dia::error_number] = 2;
    if (condition != 0) {
      words[dia::table_sysid] = w(condition, dia::table_sysid);
      words[dia::trigger_sysid] = w(condition, dia::trigger_sysid);
    }
    words[dia::position] = -1;
  }
}

namespace {

// The words of request 53, counted from its status word.
namespace message_reply {
inline constexpr std::int32_t status = 0;
inline constexpr std::int32_t kind = 1;
inline constexpr std::int32_t error = 2;
inline constexpr std::int32_t heading_part = 3;
inline constexpr std::int32_t line_part = 4;
inline constexpr std::int32_t reply_words = 5;  // the reply's length in words after the header
inline constexpr std::int32_t fixed_words = 6;  // always 8
inline constexpr std::int32_t capacity = 7;     // the reply's capacity in words, from word 5 on
inline constexpr std::int32_t shown_error = 8;
inline constexpr std::int32_t unused_a = 9;  // always -1
inline constexpr std::int32_t text_length = 10;
inline constexpr std::int32_t severity = 11;
inline constexpr std::int32_t unused_b = 12;  // always -1
inline constexpr std::int32_t text = 13;
// The reply's words before the text, counted from word 5 (the capacity counts them too).
inline constexpr std::int32_t before_text = text - reply_words + 1;
}  // namespace message_reply

constexpr std::int32_t sqlstate_message = -14043;  // "Condition raised by SQLSTATE"
constexpr std::int32_t tag_bytes = 20;
constexpr std::int32_t function_bytes = 40;
constexpr std::int32_t line_bytes = 80;
constexpr std::int32_t last_line = 999;  // a bound only; messages have a few lines
constexpr char separator = '\xFF';
constexpr std::string_view indent = "         ";
constexpr std::array<std::string_view, 6> severity_words{"message ", "warning ", "error ",
                                                         "fatal error ", "internal error ", "code "};

std::string_view dsmes3_trimmed(const std::uint8_t* bytes, std::int32_t length) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  const auto end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// Line `line` of message {kind, number, part}; empty optional-like: found is false.
bool dsmes3_line(std::int32_t kind, std::int32_t number, std::int32_t part, std::int32_t line,
                 std::array<std::uint8_t, line_bytes>& text) {
  std::array<std::int32_t, 4> request{line, kind, number, part};
  dsgmt3(request.data(), text.data());
  return request[0] == 0;
}

}  // namespace

void format_message(std::int32_t* r) {
  namespace mr = message_reply;
  const std::int32_t kind = r[mr::kind];
  const std::int32_t shown = r[mr::error];
  const bool encoded = shown < 0 && lrissqlstate2_c(shown) != 0;
  std::int32_t number = encoded ? sqlstate_message : shown;
  std::array<std::uint8_t, line_bytes> line{};
  // A number of a group whose own text is missing borrows the group's message: the last
  // two digits keep their sign, -12345 reads the message of -1045.
  while (!dsmes3_line(kind, number, r[mr::line_part], 1, line) && r[mr::heading_part] < 0 && number < -1100) {
    number = number % 100 - 1000;
  }
  std::array<std::int32_t, 4> attributes{0, kind, number, r[mr::heading_part]};
  std::array<std::uint8_t, tag_bytes> tag{};
  std::array<std::uint8_t, function_bytes> function{};
  tag.fill(' ');
  function.fill(' ');
  std::int32_t severity = 0;
  dsgma3(attributes.data(), tag.data(), function.data(), &severity);
  if (severity < 1 || severity > 5) severity = 6;

  std::string text(dsmes3_trimmed(tag.data(), tag_bytes));
  text += ' ';
  text += severity_words[static_cast<std::size_t>(severity - 1)];
  text += std::to_string(encoded ? sqlstate_message : shown);
  const std::string_view function_name = dsmes3_trimmed(function.data(), function_bytes);
  if (!function_name.empty()) {
    text += " in function ";
    text += function_name;
  }
  for (std::int32_t n = 1; n <= last_line && dsmes3_line(kind, number, r[mr::line_part], n, line); ++n) {
    text += separator;
    text += indent;
    text += dsmes3_trimmed(line.data(), line_bytes);
    if (n == 1 && encoded) {
      const std::array<char, 6> state = sqlstate_of(shown);
      text += " '";
      text.append(state.data(), 5);
      text += '\'';
    }
  }
  text += separator;

  const std::size_t capacity = static_cast<std::size_t>(std::max(r[mr::capacity] - mr::before_text, 0)) * 4;
  const bool cut = text.size() >= capacity;
  const std::int32_t length = static_cast<std::int32_t>(std::min(text.size(), capacity));
  std::memcpy(&r[mr::text], text.data(), static_cast<std::size_t>(length));
  r[mr::fixed_words] = 8;
  r[mr::shown_error] = shown;
  r[mr::unused_a] = -1;
  r[mr::text_length] = length;
  r[mr::severity] = severity;
  r[mr::unused_b] = -1;
  r[mr::reply_words] = (length - 1) / 4 + mr::before_text;
  r[mr::status] = cut ? 1 : 0;
}

}  // namespace tavik::server::requests::diagnostics

TAVIK_API void dsmes3(std::int32_t* record) { tavik::server::requests::diagnostics::format_message(record); }

TAVIK_API void dssdi3_c(std::int32_t* record, std::int32_t kind, std::int32_t keep, std::int32_t object) {
  tavik::server::requests::diagnostics::add_condition(record, kind, keep, object);
}
