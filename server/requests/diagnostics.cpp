// The session's diagnostics area (see the header).
#include "server/requests/diagnostics.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <limits>
#include <optional>
#include <vector>

#include "exec/da2/interpreter.h"
#include "exec/dt2/dump_layout.h"
#include "exec/records/call_status_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/sqlstate_soundex.h"
#include "server/requests/execution_driver.h"
#include "server/requests/message_texts.h"
#include "server/requests/routine_conditions.h"
#include "services/lookups/lookups.h"
#include "services/messages/messages.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "types/decimal/decimal_binary.h"
#include "types/sqlsupport/error_translation.h"

namespace tavik::server::requests::diagnostics {
namespace {

namespace ub = exec::usr_block;
namespace stm = exec::stm;
using services::stmtpool::w;

// The words of a condition record, counted from its first word as the one inside USR is.
namespace dia {
using namespace exec::dia;
// Turns a word offset inside USR into one inside a condition record, so that the record embedded
// in USR and the records allocated from the pool can be read with the same offsets.
constexpr std::int32_t of(std::int32_t usr_word) { return usr_word - ub::dia_next; }
inline constexpr std::int32_t constraint_sysid = of(ub::dia_constraint_sysid);
inline constexpr std::int32_t routine_sysid = of(ub::dia_routine_sysid);
inline constexpr std::int32_t trigger_sysid = of(ub::dia_trigger_sysid);
inline constexpr std::int32_t column_number = of(ub::dia_column_number);
inline constexpr std::int32_t parameter_number = of(ub::dia_parameter_number);
inline constexpr std::int32_t cursor_name_length = of(ub::dia_cursor_name_length);
inline constexpr std::int32_t condition_name_length = of(ub::dia_condition_name_length);
}  // namespace dia

// The two values of the session's added flag that add_condition tests and sets: the first makes
// the next condition clear the area, the second lets conditions accumulate until something sets
// the flag back.
constexpr std::int32_t starts_new_area = 1;
constexpr std::int32_t area_kept = 2;
constexpr std::int32_t trigger_call = exec::csd::type_trigger;
constexpr std::int32_t routine_name_kind = -7;

// The condition records of the session: the one in USR first, then its chain.
std::int32_t first_record(std::int32_t usr) { return usr + ub::dia_next; }

// Frees the allocated records and marks the embedded one as empty. That one is part of USR and
// cannot be freed, so an error number of 0 stands for "no condition here".
void clear_area(std::int32_t usr) {
  services::stmtpool::free_chain(w(first_record(usr), dia::next));
  w(first_record(usr), dia::error_number) = 0;
  w(usr, ub::total_error_count) = 0;
}

// Calls f on the embedded record even when it is empty, so a caller that wants real conditions
// must test the error number for more than 0. The link is read after f returns, so f must neither
// free the record it is given nor relink it.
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
  // The service fills this buffer with name fields of fixed width, padded with blanks, which is
  // why the parts below have to be trimmed.
  std::array<std::uint8_t, nm::bytes> names{};
  std::array<std::int32_t, 3> request{routine_name_kind, object, 0};
  dstri2(request.data(), names.data());
  // The first request word carries the kind in and the status out. On failure the name stays
  // empty, and add_condition then treats the condition as one without a name.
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
  // Without a statement there is no call list to look at, so the condition counts as raised
  // outside a trigger.
  if (s <= 0) return false;
  const std::int32_t caller = w(s, stm::calling_stm);
  if (caller == 0 || w(w(w(s, stm::active_com), exec::com::sd), exec::section_descriptor::section_id) < 1) {
    return false;
  }
  // The entry belongs to the caller's section descriptor, while its offset is kept in the called
  // statement. Both are needed to reach the entry's type.
  const std::int32_t d = w(w(caller, stm::active_com), exec::com::sd);
  return w(d, w(s, stm::calling_csd) + exec::csd::type) == trigger_call;
}

// A new record of `extra` name bytes at the head of the chain; 0 when the pool is exhausted.
std::int32_t new_record(std::int32_t usr, std::int32_t extra) {
  // The new record goes directly behind the embedded one, not at the end, so chain order says
  // nothing about condition numbers. The caller must set the error number; until then the record
  // must be left out of any renumbering.
  const std::int32_t c = services::stmtpool::allocate_bytes(dia::header_bytes + extra);
  if (c == 0) return 0;
  w(c, dia::next) = w(first_record(usr), dia::next);
  w(first_record(usr), dia::next) = c;
  return c;
}

// Returns the first record with this number, or 0 when there is none. Asking for number 0 would
// find an empty embedded record, so callers pass numbers from 1 on.
std::int32_t record_numbered(std::int32_t usr, std::int32_t number) {
  std::int32_t found = 0;
  for_each_record(usr, [&](std::int32_t c) {
    if (found == 0 && w(c, dia::error_number) == number) found = c;
  });
  return found;
}

void copy_name(std::int32_t c, std::int32_t length_word, std::int32_t usr, std::int32_t from_length_word) {
  // The clamped length keeps a bad length word from reaching past the name field. The copy below
  // still moves the full field, and readers take just the part the length covers.
  const std::int32_t length = std::clamp(w(usr, from_length_word), 0, exec::name_bytes);
  w(c, length_word) = length;
  std::memcpy(&w(c, length_word + 1), &w(usr, from_length_word + 1), exec::name_bytes);
}

}  // namespace

// Gives the five characters of the SQLSTATE plus a terminating zero, which comes from the zeroed
// array. A negative number may carry its state encoded in itself; other numbers, and those whose
// decoding fails, go through the translation table.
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

// SQLSTATE class 01 is a warning and 02 is "no data"; both mean that the statement completed. The
// state needs no terminator, since just its first two characters are read.
bool completion_class(std::string_view state) {
  const std::string_view klass = state.substr(0, 2);
  return klass == "01" || klass == "02";
}

// Makes a condition number 1 of the area and moves older ones up. In r, word 0 is the error, word
// 1 the session and word 2 the statement. A `keep` of 0 discards the earlier conditions first, and
// a nonzero `object` adds that object's qualified name as substitution text.
void add_condition(const std::int32_t* r, std::int32_t kind, std::int32_t keep, std::int32_t object) {
  const std::int32_t usr = r[1];
  const std::int32_t s = r[2];
  const std::int32_t first = first_record(usr);
  // A pending new area is cleared even when the caller asks to keep conditions. The flag must
  // change here, or the next condition would wipe out this one.
  if (w(usr, ub::dia_added_flag) == starts_new_area) {
    clear_area(usr);
    w(usr, ub::dia_added_flag) = area_kept;
  }
  // For kinds other than 0, 2 and 5 the number in r[0] is ignored and the general code of a user
  // condition is stored instead.
  const std::int32_t error = kind == 0 || kind == 2 || kind == 5 ? r[0] : code::user_condition;
  const std::array<char, 6> state = sqlstate_of(error);
  if (keep == 0) {
    clear_area(usr);
  } else {
    // An error that is already condition 1 is not added a second time. The comparison is with
    // condition 1 alone: the same error further back, say as number 3, does not stop a new record.
    bool known = false;
    for_each_record(usr, [&](std::int32_t c) {
      known = known || (w(c, dia::native_error) == error && w(c, dia::error_number) == 1);
    });
    if (known) return;
  }
  const bool trigger = in_trigger(s);
  const std::string name = object != 0 ? qualified_name(object) : std::string();
  // Inside a trigger each condition brings a second record, number 2, which says that the trigger
  // failed.
  const std::int32_t added = trigger ? 2 : 1;
  std::int32_t& total = w(usr, ub::total_error_count);
  // The number of conditions the area should hold. Once it is reached, the loop below reuses the
  // records with the highest numbers, which are the oldest.
  const std::int32_t size = w(usr, ub::tran_diag_size);

  // Place the condition and the trigger record; a record that finds no room in the pool is
  // lost but still counted, so that the client sees that conditions are missing.
  std::array<std::int32_t, 2> placed{};
  // The number of records still to be placed; it picks which old record is reused below.
  std::int32_t still = added;
  std::int32_t k = 0;
  // The embedded record has no room behind it for a name, so it is taken just for a nameless
  // condition in an empty area. A named condition leaves it empty and gets an allocated record.
  if (total == 0 && name.empty()) {
    placed[k++] = first;
    --still;
  }
  for (; k < added; ++k, --still) {
    const bool needs_name = k == 0 && !name.empty();
    std::int32_t c = 0;
    // With size 5, total 5 and two records to place, the first pass takes number 5 - 2 + 1 = 4 and
    // the second number 5. Conditions 1 to 3 then become 3 to 5. A condition with a name is not
    // put into an old record, whose space was not sized for that name.
    if (total + still > size && !needs_name) c = record_numbered(usr, size - still + 1);
    // Reached while the area still has room, for a named condition, or when no record bears the
    // number sought.
    if (c == 0) c = new_record(usr, needs_name ? static_cast<std::int32_t>(name.size()) : 0);
    placed[static_cast<std::size_t>(k)] = c;
  }
  // Lost records do not count here, so older conditions move up just by the number of records that
  // were really placed.
  const std::int32_t kept = static_cast<std::int32_t>(std::count_if(placed.begin(), placed.begin() + added,
                                                                     [](std::int32_t c) { return c != 0; }));
  for_each_record(usr, [&](std::int32_t c) {
    // The placed records are skipped because their numbers are set further down, and number 0 is
    // skipped because it marks an empty record. With one record placed, conditions 1 and 2 become
    // 2 and 3.
    if (c != placed[0] && c != placed[1] && w(c, dia::error_number) > 0) w(c, dia::error_number) += kept;
  });
  // The total also counts lost and overwritten conditions. Comparing it with the records still
  // kept is how statement_item answers the "more" item.
  total += added;

  const std::int32_t condition = placed[0];
  if (condition != 0) {
    std::int32_t* words = &w(condition, 0);
    // The link is saved around the clearing so that a reused record keeps its place in the chain
    // and the records behind it stay reachable.
    const std::int32_t link = words[dia::next];
    std::fill(words + 1, words + dia::substitution, 0);
    words[dia::next] = link;
    words[dia::native_error] = error;
    words[dia::error_number] = 1;
    // The ids and names come from the session's "current" words, so whoever raises the condition
    // must have set them before this call.
    words[dia::routine_sysid] = w(usr, ub::current_routine_sysid);
    if (trigger) words[dia::trigger_sysid] = w(usr, ub::current_trigger_sysid);
    words[dia::parameter_number] = w(usr, ub::current_parameter_number);
    words[dia::position] = -1;
    copy_name(condition, dia::condition_name_length, usr, ub::current_condition_name_length);
    const std::string_view st(state.data(), 5);
    const std::string_view klass = st.substr(0, 2);
    // Class 23 is an integrity constraint violation, 40002 a rollback caused by one, and 27000 a
    // triggered data change violation. These get the constraint's id, and for four error numbers
    // the table's as well.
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
    // This test stands apart from the chain above because it can apply as well: 24000 is an
    // invalid cursor state, and the second case is matched by error number whatever its state.
    if (st == "24000" || error == code::with_hold_in_procedure) {
      copy_name(condition, dia::cursor_name_length, usr, ub::current_cursor_name_length);
    }
    words[dia::substitution_length] = static_cast<std::int32_t>(name.size());
    // The name runs on past the fixed part of the record. There is room because a condition with a
    // name always comes from new_record, called with the name's size.
    if (!name.empty()) std::memcpy(&words[dia::substitution], name.data(), name.size());
  }
  // The trigger's own record takes its table and trigger from the condition just written, so this
  // block must come after it.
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

// Errors that encode a SQLSTATE have no message of their own; they share this one, and the state
// itself is added to its text.
constexpr std::int32_t sqlstate_message = -14043;  // "Condition raised by SQLSTATE"
constexpr std::int32_t tag_bytes = 20;
constexpr std::int32_t function_bytes = 40;
constexpr std::int32_t line_bytes = 80;
constexpr std::int32_t last_line = 999;  // a bound only; messages have a few lines
// This byte ends the heading and each message line in the reply.
constexpr char separator = '\xFF';
constexpr std::string_view indent = "         ";
// Indexed by severity minus 1. Severities outside 1 to 5 are turned into 6 before the lookup, so
// the last word serves as the general case.
constexpr std::array<std::string_view, 6> severity_words{"message ", "warning ", "error ",
                                                         "fatal error ", "internal error ", "code "};

// A text of blanks alone becomes empty, unlike in qualified_name, which keeps such a part whole.
// message_header relies on this to leave out the function phrase.
std::string_view dsmes3_trimmed(const std::uint8_t* bytes, std::int32_t length) {
  const std::string_view text(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length));
  const auto end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// Line `line` of message {kind, number, part}; empty optional-like: found is false.
bool dsmes3_line(std::int32_t kind, std::int32_t number, std::int32_t part, std::int32_t line,
                 std::array<std::uint8_t, line_bytes>& text) {
  // The line number's word comes back as the status, so the request has to be built afresh for
  // each line.
  std::array<std::int32_t, 4> request{line, kind, number, part};
  dsgmt3(request.data(), text.data());
  return request[0] == 0;
}

}  // namespace

// Builds the first line of a message. A tag "ABC", severity 3, number -500 and function "F" give
// "ABC error -500 in function F".
std::string message_header(const std::uint8_t* tag, std::int32_t severity, std::int32_t number,
                           const std::uint8_t* function) {
  if (severity < 1 || severity > 5) severity = 6;
  std::string text(dsmes3_trimmed(tag, tag_bytes));
  text += ' ';
  text += severity_words[static_cast<std::size_t>(severity - 1)];
  text += std::to_string(number);
  const std::string_view function_name = dsmes3_trimmed(function, function_bytes);
  if (!function_name.empty()) {
    text += " in function ";
    text += function_name;
  }
  return text;
}

// Answers request 53 in place: the input words of r are read, the message is built as one string,
// and the result is copied back as far as the capacity allows. The reply's words are written last,
// after the inputs have been used.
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
    // The result lies between -1099 and -1000 and so fails the loop's test on the number, which
    // limits the loop to one replacement.
    number = number % 100 - 1000;
  }
  std::array<std::int32_t, 4> attributes{0, kind, number, r[mr::heading_part]};
  std::array<std::uint8_t, tag_bytes> tag{};
  std::array<std::uint8_t, function_bytes> function{};
  // The fields start out blank, so that parts the service leaves untouched are trimmed away
  // instead of showing up as zero bytes.
  tag.fill(' ');
  function.fill(' ');
  std::int32_t severity = 0;
  dsgma3(attributes.data(), tag.data(), function.data(), &severity);
  if (severity < 1 || severity > 5) severity = 6;

  // The heading shows the number that was asked for, even when the text below was borrowed from
  // the group's message.
  std::string text = message_header(tag.data(), severity, encoded ? sqlstate_message : shown, function.data());
  // Lines are numbered from 1, and the first one the service cannot deliver ends the message.
  for (std::int32_t n = 1; n <= last_line && dsmes3_line(kind, number, r[mr::line_part], n, line); ++n) {
    text += separator;
    text += indent;
    text += dsmes3_trimmed(line.data(), line_bytes);
    // The state follows the first line in quotes, for example '45000', since the shared message
    // does not name it.
    if (n == 1 && encoded) {
      const std::array<char, 6> state = sqlstate_of(shown);
      text += " '";
      text.append(state.data(), 5);
      text += '\'';
    }
  }
  text += separator;

  // The capacity is in words and includes those before the text: 109 words leave (109 - 9) * 4 =
  // 400 bytes. A capacity below 9 gives 0 instead of a negative size.
  const std::size_t capacity = static_cast<std::size_t>(std::max(r[mr::capacity] - mr::before_text, 0)) * 4;
  // A text that fills the room exactly also counts as cut and sets the status to 1.
  const bool cut = text.size() >= capacity;
  const std::int32_t length = static_cast<std::int32_t>(std::min(text.size(), capacity));
  std::memcpy(&r[mr::text], text.data(), static_cast<std::size_t>(length));
  r[mr::fixed_words] = 8;
  r[mr::shown_error] = shown;
  r[mr::unused_a] = -1;
  r[mr::text_length] = length;
  r[mr::severity] = severity;
  r[mr::unused_b] = -1;
  // Rounds the text up to whole words: 10 bytes give 9 / 4 + 9 = 11, that is 8 words before the
  // text and 3 for it. The rounding word is already part of before_text.
  r[mr::reply_words] = (length - 1) / 4 + mr::before_text;
  r[mr::status] = cut ? 1 : 0;
}

namespace {

namespace code_100 {
inline constexpr std::int32_t no_diagnostics = -14651;
inline constexpr std::int32_t item_not_served = -16183;
inline constexpr std::int32_t reply_too_small = -19053;
}  // namespace code_100

// Counts the bytes of the message lines before the substitution values are put in, so a finished
// message can be longer.
constexpr std::size_t message_limit = 1000;
constexpr std::size_t origin_limit = 384;
constexpr char item_separator = '\xFF';

std::string_view ddi_trimmed(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// Reads a text stored as a length word followed by its characters, from a condition record or from
// USR itself. The view points into the pool, so it must be used before the record is freed or
// reused.
std::string_view record_text(std::int32_t c, std::int32_t length_word, std::int32_t limit) {
  const std::int32_t length = std::clamp(w(c, length_word), 0, limit);
  return {reinterpret_cast<const char*>(&w(c, length_word + 1)), static_cast<std::size_t>(length)};
}

// The substitution text's items: "letter, tab, value" items or a qualified name.
std::vector<std::string_view> substitution_items(std::int32_t c) {
  // "A", tab, "S.T", separator, "B", tab, "C1" gives two items, letters included. A separator at
  // the very end adds an empty item, and a text of length 0 gives no items.
  std::vector<std::string_view> items;
  std::string_view text = record_text(c, dia::substitution_length, std::numeric_limits<std::int32_t>::max());
  if (text.empty()) return items;
  for (;;) {
    const auto end = text.find(item_separator);
    items.push_back(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return items;
}

// An item counts as lettered when its second character is a tab. A plain qualified name such as
// "S.T" is returned whole.
std::string_view item_value(std::string_view item) {
  return item.size() >= 2 && item[1] == '\t' ? item.substr(2) : item;
}

// Just negative numbers can carry an encoded SQLSTATE, so the library is not asked about others.
bool encoded_state(std::int32_t error) { return error < 0 && lrissqlstate2_c(error) != 0; }

}  // namespace

// Joins the values without their letters, keeping the separators between them: "A", tab, "S.T",
// separator, "B", tab, "C1" becomes "S.T", separator, "C1". The limit applies to the stored text
// before it is split, so the last value may be cut short.
std::string substitution_values(std::int32_t c, std::int32_t limit) {
  std::string values;
  std::string_view text = record_text(c, dia::substitution_length, limit);
  while (!text.empty()) {
    const auto end = text.find(item_separator);
    if (!values.empty()) values += item_separator;
    values += item_value(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return values;
}

namespace {

// A name pair {schema, name} of the object-name service; empty when the object is unknown.
struct NamePair {
  std::string schema;
  std::string name;
};

// `second` picks a part of the object: condition_text passes a column number with kind -5 and a
// parameter number with kind -6.
NamePair object_names(std::int32_t kind, std::int32_t number, std::int32_t second = 0) {
  namespace nm = services::lookups::names;
  std::array<std::uint8_t, nm::bytes> names{};
  std::array<std::int32_t, 3> request{kind, number, second};
  dstri2(request.data(), names.data());
  if (request[0] != 0) return {};
  const auto part = [&](std::int32_t at) {
    return std::string(ddi_trimmed({reinterpret_cast<const char*>(names.data() + at), nm::name_bytes}));
  };
  // Column, parameter and specific names come alone, in the first field.
  if (kind == -5 || kind == -6 || kind == -8) return {{}, part(nm::first)};
  return {part(nm::first), part(nm::second)};
}

// A name from the substitution text when the condition holds no object id: the value of
// the item with `letter`, split at its last point; without a point the schema is the
// session's current user.
NamePair substituted_names(std::int32_t usr, std::int32_t c, char letter, bool table_of_column = false) {
  // The first item with the letter decides. For a column value "S.T.C", table_of_column drops ".C"
  // and the rest splits into "S" and "T"; without that flag the name is "C".
  for (const std::string_view item : substitution_items(c)) {
    if (item.size() < 2 || item[0] != letter || item[1] != '\t') continue;
    std::string_view value = item.substr(2);
    if (table_of_column) {
      const auto dot = value.rfind('.');
      // A column without a qualifier does not tell its table, and the current user's schema would
      // not help either, so the pair stays empty.
      if (dot == std::string_view::npos) return {};
      value = value.substr(0, dot);
    }
    const auto dot = value.rfind('.');
    if (dot != std::string_view::npos) return {std::string(value.substr(0, dot)), std::string(value.substr(dot + 1))};
    return {std::string(ddi_trimmed(record_text(usr, ub::current_user_length, exec::name_bytes))), std::string(value)};
  }
  return {};
}

// Builds the message as one running text for the client, unlike format_message, which keeps the
// lines and adds a heading. Here the values of the condition are filled in as well.
std::string condition_message(std::int32_t c) {
  const std::int32_t error = w(c, dia::native_error);
  const bool encoded = encoded_state(error);
  const std::int32_t number = encoded ? sqlstate_message : error;
  std::string text;
  std::array<std::uint8_t, line_bytes> line{};
  for (std::int32_t n = 1; n <= last_line && dsmes3_line(1, number, 1, n, line); ++n) {
    std::string_view piece = dsmes3_trimmed(line.data(), line_bytes);
    // One leading blank is dropped because a blank is already added after each line.
    if (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    // A line that would pass the limit is left out whole, along with those after it.
    if (text.size() + piece.size() + 1 > message_limit) break;
    text += piece;
    text += ' ';
  }
  const std::vector<std::string_view> items = substitution_items(c);
  std::size_t next = 0;
  // Each marker takes the next item in stored order. Markers left over when the items run out stay
  // in the text, and spare items are ignored.
  for (auto at = text.find("<%>"); at != std::string::npos && next < items.size(); at = text.find("<%>", at)) {
    const std::string_view value = item_value(items[next++]);
    text.replace(at, 3, value);
    // The search goes on behind the inserted value, so a marker that happens to be part of a value
    // is not replaced.
    at += value.size();
  }
  if (encoded) {
    const std::array<char, 6> state = sqlstate_of(error);
    text += ": ";
    text.append(state.data(), 5);
  }
  return text;
}

// Gives the class origin for `which` 1 and the subclass origin for 2. Errors with an encoded
// state, or asked for before the translation table exists, start out with the standard's name.
std::string origin(std::int32_t c, std::int32_t which) {
  const std::int32_t error = w(c, dia::native_error);
  const std::array<char, 6> state = sqlstate_of(error);
  std::string field(origin_limit, ' ');
  std::int32_t length = 0;
  const std::int32_t system = sql_pool_system_record(dbdyn2);
  const std::int32_t table = system == 0 ? 0 : w(system, exec::sys::error_translation_table);
  if (table != 0 && !encoded_state(error)) {
    length = static_cast<std::int32_t>(origin_limit);
    lrxlateclass2_c(field.data(), 0, &length, dbdyn2, table, error, which);
  } else {
    constexpr std::string_view standard = "ISO 9075";
    field.replace(0, standard.size(), standard);
    length = static_cast<std::int32_t>(standard.size());
  }
  // The check gets the field and its length by address, so it can still change both; the text is
  // therefore cut to the length only afterwards.
  lrcheckclass2_c(field.data(), 0, &length, static_cast<std::int32_t>(origin_limit), state.data(), which);
  field.resize(static_cast<std::size_t>(std::clamp(length, 0, static_cast<std::int32_t>(origin_limit))));
  return field;
}

}  // namespace

// Object ids come first; where an id is 0, the lettered substitution items stand in for it. An
// empty string means that the item exists but nothing is known, while nullopt means that it is not
// a text item of a condition.
std::optional<std::string> condition_text(std::int32_t usr, std::int32_t c, std::int32_t item) {
  const std::int32_t table = w(c, dia::table_sysid);
  const std::int32_t routine = w(c, dia::routine_sysid);
  const std::int32_t trigger = w(c, dia::trigger_sysid);
  const std::int32_t constraint = w(c, dia::constraint_sysid);
  const auto table_names = [&] {
    if (table != 0) return object_names(-2, table);
    NamePair n = substituted_names(usr, c, 'A');
    // If no item names the table itself, the qualifier of the column item "E" gives it.
    return n.name.empty() ? substituted_names(usr, c, 'E', true) : n;
  };
  const auto by_id = [&](std::int32_t id, char letter) {
    return id != 0 ? object_names(-4, id) : substituted_names(usr, c, letter);
  };
  switch (item) {
    case item::condition_identifier: return std::string(record_text(c, dia::condition_name_length, exec::name_bytes));
    case item::cursor_name: return std::string(record_text(c, dia::cursor_name_length, exec::name_bytes));
    case item::schema_name: return table_names().schema;
    case item::table_name: return table_names().name;
    case item::column_name:
      return table != 0 ? object_names(-5, table, w(c, dia::column_number)).name : substituted_names(usr, c, 'E').name;
    case item::trigger_schema: return by_id(trigger, 'D').schema;
    case item::trigger_name: return by_id(trigger, 'D').name;
    case item::routine_schema: return by_id(routine, 'C').schema;
    case item::routine_name: return by_id(routine, 'C').name;
    // A specific name has no letter in the substitution text, so it needs the routine's id.
    case item::specific_name: return routine != 0 ? object_names(-8, routine).name : std::string();
    case item::parameter_name:
      return routine != 0 ? object_names(-6, routine, w(c, dia::parameter_number)).name
                          : substituted_names(usr, c, 'F').name;
    case item::constraint_schema: return by_id(constraint, 'B').schema;
    case item::constraint_name: return by_id(constraint, 'B').name;
    case item::catalog_name:
    case item::trigger_catalog:
    case item::routine_catalog:
    case item::constraint_catalog: return std::string();
    case item::class_origin: return origin(c, 1);
    case item::subclass_origin: return origin(c, 2);
    case item::message_text: return condition_message(c);
    case item::returned_sqlstate: return std::string(sqlstate_of(w(c, dia::native_error)).data(), 5);
    default: return std::nullopt;
  }
}

// Numbers below 1 are turned away because 0 would match an empty embedded record.
std::int32_t condition_numbered(std::int32_t usr, std::int32_t number) {
  return number < 1 ? 0 : record_numbered(usr, number);
}

namespace {

// The words of request 100, counted from its status word.
namespace diagnostics_reply {
inline constexpr std::int32_t status = 0;
inline constexpr std::int32_t session = 1;
inline constexpr std::int32_t reply_words = 2;  // from word 4; 3 on failure
inline constexpr std::int32_t text_at = 3;      // the text area's word, counted from word 4
inline constexpr std::int32_t capacity = 4;     // words from word 4
inline constexpr std::int32_t condition = 5;    // 0 all
inline constexpr std::int32_t item = 6;         // 0 all
inline constexpr std::int32_t count = 7;
inline constexpr std::int32_t record_words_word = 8;
inline constexpr std::int32_t first_item_word = 9;
inline constexpr std::int32_t records = 10;
inline constexpr std::int32_t record_words = 46;
// The words from word 4 to the text area, besides the records: the eight words up to the
// first record and two spare ones after the last.
inline constexpr std::int32_t header_words = 10;
inline constexpr std::int32_t failure_words = 3;
}  // namespace diagnostics_reply

// Where each item goes in a condition's record: its word, or the first of its {offset,
// length} pair; -1 for an item that gives nothing.
std::int32_t record_slot(std::int32_t item_number) {
  switch (item_number) {
    case item::native_error: return 0;
    case item::message_text:
    case item::message_length: return 1;
    case item::returned_sqlstate: return 3;
    case item::class_origin: return 5;
    case item::subclass_origin: return 7;
    case item::schema_name: return 11;
    case item::table_name: return 13;
    case item::column_name: return 15;
    case item::routine_schema: return 19;
    case item::routine_name: return 21;
    case item::cursor_name: return 25;
    case item::parameter_name: return 27;
    case item::trigger_schema: return 32;
    case item::trigger_name: return 34;
    case item::constraint_schema: return 38;
    case item::constraint_name: return 40;
    case item::condition_identifier: return 42;
    case item::specific_name: return 44;
    default: return -1;
  }
}

// Numbers between constraint_name and native_error are refused here; get_item has its own, wider
// range.
bool served_to_clients(std::int32_t item_number) {
  return (item_number >= item::condition_identifier && item_number <= item::constraint_name) ||
         (item_number >= item::native_error && item_number <= item::returned_sqlstate);
}

// Fills the reply of request 100 and returns its status. The conditions are chosen and sorted
// first, then each gets a fixed record, with the texts packed one after another behind the last
// record.
std::int32_t report(std::int32_t* r) {
  namespace dr = diagnostics_reply;
  const std::int32_t usr = r[dr::session];
  const std::int32_t wanted = r[dr::condition];
  const std::int32_t asked = r[dr::item];
  if (wanted < 0) return code_100::no_diagnostics;
  if (asked != 0 && !served_to_clients(asked)) return code_100::item_not_served;
  if (w(usr, ub::total_error_count) == 0) {
    const std::int32_t error = w(usr, ub::rvec_rcode);
    if (error == 0) return code_100::no_diagnostics;
    // The statement failed before it could keep a condition: report its return code.
    std::int32_t* words = &w(first_record(usr), 0);
    std::fill(words + 1, words + dia::substitution + 1, 0);
    words[dia::native_error] = error;
    words[dia::error_number] = 1;
    words[dia::position] = -1;
  }
  std::vector<std::int32_t> reported;
  for_each_record(usr, [&](std::int32_t c) {
    const std::int32_t number = w(c, dia::error_number);
    // Number 0 marks an empty record, so a request for all conditions has to leave it out.
    if (wanted == 0 ? number > 0 : number == wanted) reported.push_back(c);
  });
  if (reported.empty()) return code_100::no_diagnostics;
  // The chain does not follow the numbering, since new records are linked in near its head;
  // clients get the conditions as 1, 2, 3.
  std::sort(reported.begin(), reported.end(),
            [](std::int32_t a, std::int32_t b) { return w(a, dia::error_number) < w(b, dia::error_number); });
  const auto n = static_cast<std::int32_t>(reported.size());
  // One condition takes 10 + 46 = 56 words before the text area. The sum is done in 64 bits so
  // that many records cannot overflow it before it is compared with the capacity.
  const std::int64_t header = dr::header_words + std::int64_t{dr::record_words} * n;
  if (header > r[dr::capacity]) return code_100::reply_too_small;
  // With a capacity of 256 words and one condition, (256 - 56) * 4 = 800 bytes remain for texts.
  const std::size_t room = static_cast<std::size_t>(r[dr::capacity] - header) * 4;
  auto* text_area = reinterpret_cast<char*>(&r[dr::reply_words + header]);
  // Cleared so that items that were not asked for read as offset 0 and length 0. This must follow
  // the capacity check, which proves that the records fit.
  std::fill(&r[dr::records], &r[dr::records] + dr::record_words * n, 0);
  std::size_t used = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    const std::int32_t c = reported[static_cast<std::size_t>(k)];
    std::int32_t* record = &r[dr::records + dr::record_words * k];
    for (std::int32_t i = item::condition_identifier; i <= item::returned_sqlstate; ++i) {
      if ((asked != 0 && i != asked) || !served_to_clients(i)) continue;
      const std::int32_t slot = record_slot(i);
      if (slot < 0) continue;
      if (i == item::native_error) {
        const std::int32_t error = w(c, dia::native_error);
        // The encoded number is replaced by the shared message's number, the same one that
        // format_message puts in its heading.
        record[slot] = encoded_state(error) ? sqlstate_message : error;
        continue;
      }
      if (i == item::message_length && asked == 0) continue;  // the message text's pair holds it
      // A request for the length alone also delivers the message text, because the length is the
      // second word of that text's pair.
      std::string text = *condition_text(usr, c, i == item::message_length ? item::message_text : i);
      // `used` never exceeds `room`, so the subtraction cannot wrap. A text that does not fit
      // fails the whole request instead of being cut.
      if (text.size() > room - used) return code_100::reply_too_small;
      std::memcpy(text_area + used, text.data(), text.size());
      record[slot] = static_cast<std::int32_t>(used);
      record[slot + 1] = static_cast<std::int32_t>(text.size());
      used += text.size();
    }
  }
  r[dr::count] = n;
  r[dr::record_words_word] = dr::record_words;
  r[dr::first_item_word] = item::condition_identifier;
  r[dr::text_at] = static_cast<std::int32_t>(header);
  // The byte count is rounded up to words: a header of 56 and 10 bytes of text give 56 + 3 = 59.
  r[dr::reply_words] = static_cast<std::int32_t>(header + (used + 3) / 4);
  return 0;
}

}  // namespace

// Puts the status into the reply. On failure the length shrinks to the short form and the text
// position to 0, so that records already filled in are not taken for an answer.
void report_diagnostics(std::int32_t* r) {
  namespace dr = diagnostics_reply;
  const std::int32_t status = report(r);
  r[dr::status] = status;
  if (status != 0) {
    r[dr::reply_words] = dr::failure_words;
    r[dr::text_at] = 0;
  }
}

namespace {

// The operands of GDI and GDC, read in place from the program. Offsets and lengths are in
// the bytes of the statement's storage, where a routine's values lie: a number is an
// internal decimal, a text its indicator byte followed by its maximum number of characters,
// with the current length in a length field of its own.
namespace item_operands {
inline constexpr std::int32_t item = 0;
inline constexpr std::int32_t condition_at = 1;  // the condition number; 0 none
inline constexpr std::int32_t condition_precision = 2;
inline constexpr std::int32_t target_at = 3;
inline constexpr std::int32_t target_precision = 4;  // a text target's maximum length
inline constexpr std::int32_t length_field_at = 5;   // GDC only: the text's length field
}  // namespace item_operands

namespace code_get {
inline constexpr std::int32_t text_too_long = -10311;
}  // namespace code_get

// Moves the status of a failed number conversion into this request's range of codes: a status s is
// returned as s - 10300.
constexpr std::int32_t conversion_base = 10300;

// Counts what is really in the chain, which can be less than the session's total when conditions
// were lost or overwritten.
std::int32_t kept_conditions(std::int32_t usr) {
  std::int32_t kept = 0;
  for_each_record(usr, [&](std::int32_t c) { kept += w(c, dia::error_number) > 0 ? 1 : 0; });
  return kept;
}

// Derives the name from the program type in the statement's section descriptor. "CALL" also stands
// for types outside 1 to 10 and for the case of no statement.
std::string_view command_function(std::int32_t s) {
  const std::int32_t type = s > 0 ? w(w(w(s, stm::active_com), exec::com::sd), exec::section_descriptor::program_type) : 0;
  if (type == 1 || type == 2) return "FETCH";
  if (type == 3 || type == 4) return "INSERT";
  if (type >= 5 && type <= 7) return "UPDATE";
  if (type >= 8 && type <= 10) return "DELETE";
  return "CALL";
}

// A nonzero status means that there is no value. Otherwise `numeric` tells whether `number` or
// `text` holds it, and get_item picks the way of storing it by that flag.
struct ItemValue {
  std::int32_t status = 0;
  bool numeric = false;
  std::int32_t number = 0;
  std::string text;
};

// Answers the items about the statement or session as a whole, which need no condition number. The
// session is in r[1] and the statement in r[2].
ItemValue statement_item(const std::int32_t* r, std::int32_t item_number) {
  const std::int32_t usr = r[1];
  ItemValue v;
  v.numeric = true;
  switch (item_number) {
    case item::command_function: return {0, false, 0, std::string(command_function(r[2]))};
    case item::statement_item: return v;
    case item::connection_name:
      return {0, false, 0, std::string(record_text(usr, ub::connection_name_length, exec::name_bytes))};
    case item::server_name: {
      const std::int32_t system = sql_pool_system_record(dbdyn2);
      // Without a system record the server name is an empty text, not an error.
      if (system == 0) return {0, false, 0, {}};
      const std::int32_t length = std::clamp(w(system, exec::sys::dlen), 0, exec::name_bytes);
      return {0, false, 0,
              std::string(reinterpret_cast<const char*>(&w(system, exec::sys::database)), static_cast<std::size_t>(length))};
    }
    case item::transaction_active: v.number = dstpstate2_c(usr) == 1 ? 1 : 0; return v;
    case item::more:
      // Conditions that found no room are counted but not kept: the client learns of them.
      return {0, false, 0, w(usr, ub::total_error_count) > kept_conditions(usr) ? "Y" : "N"};
    // At least 1 is reported, even when no condition is kept.
    case item::number: v.number = std::max(kept_conditions(usr), 1); return v;
    default: return {code_100::item_not_served, false, 0, {}};
  }
}

ItemValue condition_item(std::int32_t usr, std::int32_t c, std::int32_t item_number) {
  if (item_number == item::native_error) {
    const std::int32_t error = w(c, dia::native_error);
    return {0, true, encoded_state(error) ? sqlstate_message : error, {}};
  }
  if (item_number == item::message_length) {
    // The message is built in full to measure it, so the length includes the values filled in and
    // always matches the message text item.
    return {0, true, static_cast<std::int32_t>(condition_message(c).size()), {}};
  }
  std::optional<std::string> text = condition_text(usr, c, item_number);
  if (!text) return {code_100::item_not_served, false, 0, {}};
  return {0, false, 0, std::move(*text)};
}

// Finds the item's value, then stores it at the target's offset in the statement's storage.
// Failures found before the store leave the storage untouched.
std::int32_t get_item(const std::int32_t* r, const std::int32_t* operands, std::int32_t* storage) {
  namespace op = item_operands;
  const std::int32_t usr = r[1];
  auto* bytes = reinterpret_cast<std::uint8_t*>(storage);
  const std::int32_t item_number = operands[op::item];
  if (item_number < item::condition_identifier || item_number > item::returned_sqlstate) return code_100::item_not_served;
  const bool about_statement = item_number >= item::command_function && item_number <= item::number;
  ItemValue v;
  if (about_statement) {
    v = statement_item(r, item_number);
  } else {
    std::int32_t number = 0;
    std::int32_t status = 0;
    // An offset of 0 means that no condition number was given; `number` then stays 0 and the
    // request ends with "no diagnostics".
    if (operands[op::condition_at] != 0) {
      const std::array<std::int32_t, 3> desc{operands[op::condition_at], operands[op::condition_precision],
                                             0};
      // The condition number lies in storage as an internal decimal and is turned into an integer
      // here. A failed conversion is treated like a condition that does not exist.
      mdrcix(&status, &number, bytes, desc.data());
    }
    const std::int32_t c = status == 0 ? condition_numbered(usr, number) : 0;
    if (c == 0) return code_100::no_diagnostics;
    v = condition_item(usr, c, item_number);
  }
  if (v.status != 0) return v.status;
  const std::int32_t at = operands[op::target_at];
  const std::int32_t precision = operands[op::target_precision];
  std::int32_t status = 0;
  if (v.numeric) {
    const std::array<std::int32_t, 3> desc{at, precision, 0};
    mdrcxi_c(&status, bytes, desc.data(), v.number);
    return status != 0 ? status - conversion_base : 0;
  }
  // The signed and unsigned sizes are compared by value, so a negative maximum length is also
  // refused and cannot reach the fill below. Texts are not cut to fit.
  if (std::cmp_greater(v.text.size(), precision)) return code_get::text_too_long;
  bytes[at] = exec::indicator_present;
  std::uint8_t* field = bytes + at + 1;
  // The field is padded with blanks over its full length, so nothing of an earlier, longer value
  // remains behind the new one.
  std::fill_n(field, precision, std::uint8_t{' '});
  std::memcpy(field, v.text.data(), v.text.size());
  const std::array<std::int32_t, 2> length{precision, operands[op::length_field_at]};
  // The current length lives in a field of its own and is set last; the result of that step
  // becomes the result of the whole request.
  return dascl1_c(storage, length.data(), static_cast<std::int32_t>(v.text.size()));
}

}  // namespace

// Overwrites r[0] with the status. A failure also becomes the session's return code, while success
// leaves that code as it was.
void get_diagnostics(std::int32_t* r, const std::int32_t* operands, std::int32_t* storage) {
  r[0] = get_item(r, operands, storage);
  if (r[0] != 0) w(r[1], ub::rvec_rcode) = r[0];
}

}  // namespace tavik::server::requests::diagnostics

// Finds the operands from the statement and the position in its program, then runs the request on
// the same execution record.
TAVIK_API void dsdia3_c(std::int32_t* record, std::int32_t position, std::int32_t* storage) {
  namespace rq = tavik::server::requests;
  const std::int32_t statement = record[rq::driver::execution_record::statement];
  rq::diagnostics::get_diagnostics(record, rq::driver::program_operands(statement, position), storage);
}

TAVIK_API void dsddi3(std::int32_t* record) { tavik::server::requests::diagnostics::report_diagnostics(record); }

TAVIK_API void dsmes3(std::int32_t* record) { tavik::server::requests::diagnostics::format_message(record); }

// The entry point for raising a condition: the record's first three words must hold the error, the
// session and the statement, as add_condition reads them.
TAVIK_API void dssdi3_c(std::int32_t* record, std::int32_t kind, std::int32_t keep, std::int32_t object) {
  tavik::server::requests::diagnostics::add_condition(record, kind, keep, object);
}
