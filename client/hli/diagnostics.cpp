/*
 * Answers GET DIAGNOSTICS: it finds the conditions left by the last statement and copies the
 * requested items into the caller's variables. Conditions come from one of three sources: records
 * the engine put in the diagnostics area, the lines of the error text, or, when no error was
 * recorded, the warning bits. degdi3 runs a GetDiagnostics object, whose first step may call
 * deddi3 to fetch the engine's records or fall back to the error text. The number of conditions
 * found is kept in the interface record, so a later request for the same statement reuses it. The
 * diagnostics area is shared state that deddi3 fills and may reallocate, so pointers into it must
 * not be kept across that call.
 */
#include "client/hli/diagnostics.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "client/hli/connections.h"
#include "client/hli/messages.h"
#include "client/hli/names.h"
#include "client/hli/params.h"
#include "client/hli/state.h"
#include "client/hli/statements.h"
#include "client/request/engine_stubs.h"
#include "runtime/text/sqlstate_soundex.h"
#include "types/sqlsupport/error_translation.h"

namespace tavik::hli {
namespace {

namespace di = diagnostics_item;
namespace dcode = diagnostics_code;
namespace da = diagnostics_area;

// Words of the statement control record GET DIAGNOSTICS writes.
namespace diagnostics_control {
inline constexpr std::int32_t status = 1;
inline constexpr std::int32_t warning = 2;
inline constexpr std::int32_t sqlstate_class = 4;
}  // namespace diagnostics_control

// Connections below this level are not sent the diagnostics request; deddi3 goes straight to the
// error text for them.
constexpr std::int32_t first_diagnostics_level = 25;
constexpr std::int32_t engine_reply_too_small = -19053;
// Upper limit for the growth in deddi3. Doubling from 4096 bytes reaches 1048576 exactly, and the
// next step to 2097152 is refused.
constexpr std::int32_t most_diagnostics_bytes = 1 << 20;
constexpr std::int32_t origin_bytes = 40;
constexpr std::size_t text_column = 9;
constexpr std::string_view no_origin = "ISO 9075";
constexpr std::string_view truncated_state = "01004";

// The statement codes of CONNECT, DISCONNECT and SET CONNECTION.
bool diag_connection_statement(std::int32_t code) {
  // deddi3 does not ask the engine for records after these statements, and condition_item takes
  // the connection and server names from the interface record instead of the current connection
  // when they leave an error or warning.
  return code == 51 || code == 52 || (code >= 56 && code <= 59) || code == 72 || code == 73 ||
         (code >= 118 && code <= 120);
}

// Both ends count: -21000 and -21999 are communication codes, -20999 and -22000 are not.
bool diag_communication_code(std::int32_t code) { return code <= -21000 && code >= -21999; }

// Returns a view into the same bytes, so the result lives no longer than its source. Text made of
// blanks alone becomes empty, which callers use as the test for a missing name.
std::string_view diag_trimmed(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

std::string_view diag_name_field(const std::int32_t* record_words, std::int32_t word) {
  return diag_trimmed({reinterpret_cast<const char*>(record_words + word), name_bytes});
}

// The object-name items of a condition and the word of their text pair.
struct ObjectItem {
  // A text pair is two words, the byte offset and then the byte length: the entry {75, 9} reads
  // its offset from word 9 and its length from word 10.
  std::int32_t item;
  std::int32_t word;
};
constexpr std::array<ObjectItem, 16> object_items{{
    {75, 9}, {76, 11}, {77, 13}, {78, 15}, {82, 17}, {83, 19}, {84, 21}, {86, 27},
    {87, 30}, {88, 32}, {89, 34}, {72, 36}, {73, 38}, {74, 40}, {81, 42}, {85, 44},
}};

// The codes whose condition names the cursor of the last statement.
constexpr std::array<std::int32_t, 8> cursor_codes{-14036, -14035, -14042, -14601, -14202, -14033, -14037, -14041};

// The SQLSTATE and the message of a condition made of a warning bit (kinds 1..7).
constexpr std::array<std::string_view, 8> warning_states{"", "01004", "01003", "01000", "01005", "01002", "01007",
                                                         "01006"};
// Indexed by the same bit number as warning_states, so the two tables must change together. Entry
// 0 only fills the place of kind 0, which means no warning.
constexpr std::array<std::string_view, 8> warning_messages{"",
                                                           "String data, right truncation",
                                                           "Null value eliminated",
                                                           "Fewer host variables than columns",
                                                           "Insufficient item descriptor areas",
                                                           "Disconnect error",
                                                           "Privilege not granted",
                                                           "Privilege not revoked"};

std::int32_t* diagnostics_words() { return record(decom3().diagnostics_area); }
std::int32_t diagnostics_capacity() { return decom3().diagnostics_size / 4; }

// Replaces the diagnostics area by one of `bytes` bytes; the old size again when that fails.
bool resize_diagnostics(std::int32_t bytes) {
  // The old area is released before the new one is allocated, so its contents are lost and
  // pointers from diagnostics_words() become stale. The caller has to fetch the area again and
  // write its request words anew.
  Decom3& d = decom3();
  if (bytes > most_diagnostics_bytes) return false;
  const std::int32_t old = d.diagnostics_size;
  release(d.diagnostics_area);
  d.diagnostics_area = allocate(bytes);
  if (d.diagnostics_area != 0) {
    d.diagnostics_size = bytes;
    return true;
  }
  d.diagnostics_area = allocate(old);
  return false;
}

// The conditions the engine reported in the diagnostics area; 0 when the area holds none or
// its header does not fit the area.
std::int32_t server_conditions() {
  const std::int32_t* a = diagnostics_words();
  const std::int32_t words = diagnostics_capacity();
  const std::int32_t n = a[da::count];
  const std::int32_t size = a[da::record_words];
  const std::int32_t first = a[da::first_record] - 1;
  // The record must reach past the pair for the subclass origin, because words up to there are
  // read for each condition. first_record counts words from 1, hence the subtraction, and the
  // first record may not overlap the header word that holds it.
  if (n <= 0 || size <= condition_word::subclass_origin + 1 || first < da::first_record) return 0;
  // The product is taken in 64 bits so that large header values cannot wrap around and pass the
  // check. With 100 words, first = 20 and size = 50, one record fits (70) but two do not (120).
  if (std::int64_t{first} + std::int64_t{size} * n > words || a[da::text_at] < 0 || a[da::text_at] > words) return 0;
  return n;
}

// Text pair `word` of condition record n of the diagnostics area, checked against the area.
std::string_view server_text(std::int32_t n, std::int32_t word) {
  const std::int32_t* a = diagnostics_words();
  const std::int32_t words = diagnostics_capacity();
  const std::int32_t size = a[da::record_words];
  // Records may be shorter than the words of the object names, so a pair beyond the record's end
  // counts as empty text instead of being read from the next record.
  if (word + 1 >= size) return {};
  // Conditions count from 1: with first_record = 21 and 50 words to a record, condition 2 starts
  // at word 20 + 50 = 70.
  const std::int32_t* c = a + (a[da::first_record] - 1) + std::int64_t{n - 1} * size;
  const std::int64_t offset = c[word];
  const std::int64_t length = c[word + 1];
  // Offsets and lengths are in bytes but the area is measured in words. An area of 100 words with
  // text_at = 80 leaves 80 bytes, so offset 70 with length 20 gives empty text.
  const std::int64_t text_bytes = 4 * std::int64_t{words - a[da::text_at]};
  if (offset < 0 || length <= 0 || offset + length > text_bytes) return {};
  return {reinterpret_cast<const char*>(a + a[da::text_at]) + offset, static_cast<std::size_t>(length)};
}

// Does no checks of its own: n must lie between 1 and the count that server_conditions() accepted.
std::int32_t server_code(std::int32_t n) {
  const std::int32_t* a = diagnostics_words();
  return a[(a[da::first_record] - 1) + (n - 1) * a[da::record_words] + condition_word::native_error];
}

// The message of condition n from the error texts: the lines after the n-th header line
// that are indented beyond the header's tag, joined by single blanks.
std::int32_t joined_message(std::int32_t n, std::string& out) {
  // The array is declared outside the loop because deerm4 is handed the same one on each call;
  // resetting it inside would lose what the calls keep there.
  std::array<std::int32_t, retrieval::words> ret{1, 0, 0, 0, 0};
  std::array<char, line_bytes> line{};
  std::int32_t headers = 0;
  for (;;) {
    std::int32_t length = 0;
    deerm4(ret.data(), line.data(), &length);
    if (ret[retrieval::result] == message_code::no_text) return 0;
    if (ret[retrieval::result] < 0) return message_code::descriptor_invalid;
    const std::string_view text(line.data(), static_cast<std::size_t>(std::clamp(length, 0, line_bytes)));
    if (text.starts_with("TAVIK/")) {
      // The count is compared before it is raised. For n = 1 the first header makes it 1 and
      // reading goes on; the second header finds 1 == 1 and ends the message.
      if (headers++ == n) return 0;
      continue;
    }
    if (headers != n) continue;
    const std::size_t first = text.find_first_not_of(' ');
    // Blank lines and lines indented by fewer than 9 blanks add nothing to the message.
    if (first == std::string_view::npos || first < text_column) continue;
    if (!out.empty()) out += ' ';
    out += diag_trimmed(text.substr(first));
  }
}

// Holds the state of one GET DIAGNOSTICS. run() must fix the source and, if a condition is asked
// for, choose it before any item is put, because the item methods rely on count_, server_form_,
// number_, code_ and kind_.
class GetDiagnostics {
 public:
  GetDiagnostics(std::int32_t* control, char* sqlstate, const std::int32_t* params, void* const* addresses)
      : control_(control), sqlstate_(sqlstate), params_(params), addresses_(addresses) {}

  void run();

 private:
  std::int32_t build();
  std::int32_t statement_item(std::int32_t kind, std::int32_t position, std::int32_t index);
  std::int32_t condition_item(std::int32_t kind, std::int32_t position, std::int32_t index);
  std::int32_t choose_condition();
  std::int32_t put_number(std::int32_t position, std::int32_t index, std::int32_t value);
  std::int32_t put_text(std::int32_t position, std::int32_t index, std::string_view text);
  std::int32_t message(std::string& text);
  void fail(std::int32_t code);

  std::int32_t* control_;
  char* sqlstate_;
  const std::int32_t* params_;
  void* const* addresses_;
  std::int32_t* r_ = nullptr;
  // Conditions of a recorded error; 0 means the warning bits decide, or that the statement left
  // neither error nor warning.
  std::int32_t count_ = 0;
  // True when texts and codes are read from the engine's records, false when they come from the
  // error text or the warning bits.
  bool server_form_ = false;
  // Set by put_text and acted on at the end of run(), so one shortened text does not stop the
  // items after it.
  bool truncated_ = false;
  std::int32_t number_ = 0;  // the condition asked for
  std::int32_t code_ = 0;    // its code
  std::int32_t kind_ = 0;    // its warning kind when it is made of a warning bit
};

void GetDiagnostics::fail(std::int32_t code) {
  control_[diagnostics_control::status] = code;
  detec3_c(code, sqlstate_);
}

std::int32_t GetDiagnostics::build() {
  std::int32_t* area = diagnostics_words();
  // Clears what an earlier statement left. If the area is not filled below, server_conditions()
  // then yields 0 and the error text is counted instead.
  area[da::count] = 0;
  std::array<std::int32_t, retrieval::words> ret{1, 0, 0, 0, 0};
  std::array<char, line_bytes> line{};
  std::int32_t length = 0;
  // A client error is described by the error text alone, so the engine is not asked. The line
  // fetched is not used; only a negative result matters.
  if (r_[iface::client_error] != 0) {
    deerm4(ret.data(), line.data(), &length);
  } else {
    deddi3(ret.data(), line.data(), &length);
  }
  if (ret[retrieval::result] < 0) return ret[retrieval::result];
  const std::int32_t from_engine = server_conditions();
  r_[iface::condition_count] = from_engine != 0 ? from_engine : error_text_records();
  return 0;
}

std::int32_t GetDiagnostics::put_number(std::int32_t position, std::int32_t index, std::int32_t value) {
  std::int32_t status = 0;
  desiv2_c(&status, params_, addresses_, position, index, value);
  return status;
}

std::int32_t GetDiagnostics::put_text(std::int32_t position, std::int32_t index, std::string_view text) {
  std::int32_t status = 0;
  // An empty view may hold a null pointer, so the literal is passed in its place with length 0.
  dewst2_c(&status, params_, addresses_, position, index, text.empty() ? "" : text.data(), 0,
           static_cast<std::int32_t>(text.size()));
  // Status 1 means the text was cut to fit its target. It is remembered and turned into success,
  // which lets run() go on to the next item.
  if (status == 1) {
    truncated_ = true;
    status = 0;
  }
  return status;
}

void GetDiagnostics::run() {
  r_ = interface_record();
  if (r_ == nullptr) {
    control_[diagnostics_control::status] = hli_code::bad_interface_record;
    // Copies exactly five characters without a terminating null, so the caller's buffer needs room
    // for five and gets no terminator.
    std::memcpy(sqlstate_, "S1000", 5);
    return;
  }
  // Skipped when the conditions were counted before, so several GET DIAGNOSTICS after one failed
  // statement see the same conditions.
  if (r_[iface::sqlcode] != 0 && r_[iface::condition_count] == 0) {
    if (const std::int32_t status = build(); status != 0) return fail(status);
  }
  count_ = r_[iface::condition_count];
  // Worked out again from the area on each run, since build() may have been skipped and the stored
  // count does not tell where the conditions came from.
  server_form_ = count_ > 0 && server_conditions() > 0;
  std::int32_t condition_index = 0;
  // A position above 0 means the caller named a condition number, and then the items are read as
  // condition items; otherwise they are statement items.
  const std::int32_t condition_position = deppi2_c(params_, addresses_, di::condition, 1, &condition_index);
  if (condition_position > 0) {
    std::int32_t status = 0;
    number_ = degiv2_c(&status, params_, addresses_, condition_position, condition_index);
    if (status == 0) status = choose_condition();
    if (status != 0) return fail(status);
  }
  std::int32_t with_address = 0;
  for (std::int32_t position = 1; position <= params_[0]; ++position) {
    const std::int32_t* e = param_entry(params_, position);
    // index counts only parameters that have a host address, while position counts them all. Types
    // none, number, text at positions 1, 2, 3 get the indexes 0, 1, 2.
    const std::int32_t index = e[param::type] == host_type::none ? 0 : ++with_address;
    const std::int32_t kind = e[param::kind];
    const std::int32_t status = condition_position > 0 ? condition_item(kind, position, index)
                                                       : statement_item(kind, position, index);
    // The first failure ends the statement; variables filled by earlier items keep their new
    // values.
    if (status != 0) return fail(status);
  }
  if (truncated_) {
    control_[diagnostics_control::warning] = 1;
    control_[diagnostics_control::sqlstate_class] = 1;
    std::memcpy(sqlstate_, truncated_state.data(), truncated_state.size());
  }
}

std::int32_t GetDiagnostics::statement_item(std::int32_t kind, std::int32_t position, std::int32_t index) {
  switch (kind) {
    case di::number: {
      std::int32_t n = count_;
      // Without an error each of the warning bits 1 to 8 is a condition: bits 0x0A have 1 and 3
      // set and give 2. With no bits the result is still 1, the successful completion that
      // choose_condition() accepts as number 1.
      if (n == 0) n = std::max(std::popcount(static_cast<std::uint32_t>(warning_bits() & 0x1FEu)), 1);
      return put_number(position, index, n);
    }
    case di::more:
      // The last record of the error text carries a special code when further errors were dropped,
      // so only that record is looked at.
      return put_text(position, index,
                      count_ > 0 && error_text_code(count_) == message_code::too_many_errors ? "Y" : "N");
    case di::row_count: return put_number(position, index, r_[iface::row_count]);
    case di::command_function:
    case di::dynamic_function: {
      const std::int32_t statement = find_statement(r_[iface::current_statement]);
      const std::int32_t type = statement == 0 ? 0 : record(statement)[stmt::type];
      // Stays -1 when no name is found, which puts an empty text instead of failing.
      std::int32_t at = -1;
      demaf3_c(&at, kind, r_[iface::last_statement_code], type);
      return put_text(position, index, at < 0 ? std::string_view() : name_at(at));
    }
    case di::not_implemented:
    case di::unsupported: return dcode::not_implemented;
    default: return dcode::bad_item;
  }
}

// Turns number_ into code_ for an error or kind_ for a warning bit. Both stay 0 for condition 1 of
// a statement without errors or warnings, which later yields SQLSTATE 00000.
std::int32_t GetDiagnostics::choose_condition() {
  if (number_ < 1) return dcode::bad_condition;
  if (count_ > 0) {
    if (number_ > count_) return dcode::bad_condition;
    code_ = server_form_ ? server_code(number_) : error_text_code(number_);
    // From this point native_error and the message fallback see the replacement code, not the one
    // stored with the condition.
    if (lrissqlstate2_c(code_) != 0) code_ = dcode::signalled_sqlstate;
    return 0;
  }
  const std::uint64_t bits = warning_bits();
  if ((bits & 0x1FEu) != 0) {
    std::int32_t seen = 0;
    for (std::int32_t bit = 1; bit <= 8; ++bit) {
      // Counts the set bits from the lowest up. With bits 0x0A, number 1 chooses bit 1 and number
      // 2 chooses bit 3; number 3 runs out of bits and is a bad condition.
      if (((bits >> bit) & 1u) != 0 && ++seen == number_) {
        kind_ = bit;
        return 0;
      }
    }
    return dcode::bad_condition;
  }
  return number_ > 1 ? dcode::bad_condition : 0;
}

std::int32_t GetDiagnostics::message(std::string& text) {
  if (server_form_) {
    text = server_text(number_, condition_word::message);
  } else if (count_ > 0) {
    if (const std::int32_t status = joined_message(number_, text); status != 0) return status;
  } else if (kind_ > 0 && kind_ < static_cast<std::int32_t>(warning_messages.size())) {
    text = warning_messages[static_cast<std::size_t>(kind_)];
  }
  // Covers an engine record without message text as well as an error text without indented lines.
  // A warning or a successful completion has code 0 and may keep an empty message.
  if (text.empty() && code_ != 0) {
    std::array<char, 8> digits{};
    // The width pads short codes with blanks: -204 becomes two blanks and -204. Eight characters
    // leave room for seven plus the terminating null.
    std::snprintf(digits.data(), digits.size(), "%6d", code_);
    text = "Error message text not found for ";
    text += digits.data();
  }
  return 0;
}

std::int32_t GetDiagnostics::condition_item(std::int32_t kind, std::int32_t position, std::int32_t index) {
  switch (kind) {
    // This entry is the caller's input, already read by run(), so nothing is written for it.
    case di::condition: return 0;
    case di::condition_number: return put_number(position, index, number_);
    case di::native_error: return put_number(position, index, code_);
    case di::returned_sqlstate: {
      if (server_form_) return put_text(position, index, server_text(number_, condition_word::sqlstate));
      std::array<char, 5> state{'0', '0', '0', '0', '0'};
      if (code_ != 0) {
        detec3_c(code_, state.data());
      } else if (kind_ > 0) {
        const std::string_view s =
            kind_ < static_cast<std::int32_t>(warning_states.size()) ? warning_states[static_cast<std::size_t>(kind_)]
                                                                      : "01000";
        std::copy(s.begin(), s.end(), state.begin());
      }
      return put_text(position, index, {state.data(), state.size()});
    }
    case di::class_origin:
    case di::subclass_origin: {
      const std::int32_t which = kind == di::class_origin ? 1 : 2;
      if (server_form_) {
        const std::int32_t word = which == 1 ? condition_word::class_origin : condition_word::subclass_origin;
        return put_text(position, index, server_text(number_, word));
      }
      if (code_ == 0) return put_text(position, index, no_origin);
      std::array<char, origin_bytes> origin{};
      // Goes in as the size of the buffer and comes back as the length of the text; it is clamped
      // below so the view cannot reach outside the buffer.
      std::int32_t length = origin_bytes;
      lrxlateclass2_c(origin.data(), 0, &length, dynde3(), r_[iface::error_table], code_, which);
      return put_text(position, index, {origin.data(), static_cast<std::size_t>(std::clamp(length, 0, origin_bytes))});
    }
    case di::message_text:
    case di::message_length:
    case di::message_octet_length: {
      std::string text;
      if (const std::int32_t status = message(text); status != 0) return status;
      if (kind == di::message_text) return put_text(position, index, text);
      // Both length items give the number of bytes, so characters of several bytes count more than
      // once.
      return put_number(position, index, static_cast<std::int32_t>(text.size()));
    }
    case di::connection_name:
    case di::server_name: {
      std::string_view connection;
      std::string_view database;
      // After a connection statement that left an error or warning, the names come from the
      // interface record, as the current connection need not be the one the statement was about.
      if (diag_connection_statement(r_[iface::last_statement_code]) && (code_ != 0 || kind_ != 0)) {
        connection = diag_name_field(r_, iface::connection_name);
        database = diag_name_field(r_, iface::database_name);
      } else if (const std::int32_t* c = current_connection_record(); c != nullptr) {
        connection = diag_name_field(c, conn::connection_name);
        database = diag_name_field(c, conn::database_name);
      }
      if (kind == di::server_name) return put_text(position, index, database);
      // A connection without a name of its own is reported under its database name.
      return put_text(position, index, connection.empty() ? database : connection);
    }
    case di::cursor_name: {
      if (std::ranges::find(cursor_codes, code_) == cursor_codes.end()) return put_text(position, index, {});
      const std::int32_t statement = find_statement(r_[iface::current_statement]);
      const std::int32_t entry = statement == 0 ? 0 : record(statement)[stmt::cursor_name_entry];
      // The name entry of the current statement comes first; the name in the interface record
      // serves when the statement or its entry is not found.
      if (entry != 0) return put_text(position, index, diag_name_field(record(entry), name_entry::name));
      return put_text(position, index, diag_name_field(r_, iface::diagnostic_name));
    }
    case di::not_implemented: return dcode::not_implemented;
    default: break;
  }
  for (const ObjectItem& o : object_items) {
    if (o.item != kind) continue;
    // Object names exist only in the engine's records. For the other sources a known item gives
    // empty text, while an item missing from the table ends in bad_item.
    return put_text(position, index, server_form_ ? server_text(number_, o.word) : std::string_view());
  }
  return dcode::bad_item;
}

}  // namespace
}  // namespace tavik::hli

// When all items succeed and no text is cut, control and sqlstate are left untouched, so the
// caller must set their success values beforehand.
void degdi3(std::int32_t* control, char* sqlstate, const std::int32_t* params, void* const* addresses) {
  tavik::hli::GetDiagnostics(control, sqlstate, params, addresses).run();
}

// Either fills the diagnostics area and returns result 0 with length 0, or returns the first
// deerm4 answer from the error text. Callers tell the two apart by the area's condition count.
void deddi3(std::int32_t* ret, char* line, std::int32_t* length) {
  using namespace tavik::hli;
  const std::int32_t* r = interface_record();
  if (r == nullptr) {
    ret[retrieval::result] = hli_code::bad_interface_record;
    return;
  }
  std::int32_t client = r[iface::client_error];
  std::int32_t server = r[iface::server_error];
  // Treating a communication error as a client error skips the request to the engine below. Only
  // the local copies change, not the interface record.
  if (client == 0 && diag_communication_code(server)) {
    client = server;
    server = 0;
  }
  const std::int32_t* c = current_connection_record();
  if (client == 0 && server != 0 && c != nullptr && c[conn::level] >= first_diagnostics_level &&
      !diag_connection_statement(r[iface::last_statement_code])) {
    for (;;) {
      // Fetched anew on each pass because a successful resize replaces the area.
      std::int32_t* area = diagnostics_words();
      area[da::used] = da::request_words;
      // Bytes rounded up to whole words: 4096 bytes give 1024.
      area[da::capacity] = (decom3().diagnostics_size - 1) / 4 + 1;
      area[da::condition] = 0;
      area[da::item] = 0;
      std::array<std::int32_t, 2> request{0, c[conn::session]};
      dsddi4(request.data(), area);
      const std::int32_t status = request[0];
      if (status == 0) {
        ret[retrieval::result] = 0;
        *length = 0;
        return;
      }
      // The engine answers that the area is too small: it is doubled and asked again.
      const bool more_room = status == -1 || status > 0 || status == engine_reply_too_small;
      if (!more_room || !resize_diagnostics(2 * decom3().diagnostics_size)) break;
    }
    // Reached when the engine gave no usable answer; clearing the count keeps a partial reply from
    // being read as conditions.
    diagnostics_words()[da::count] = 0;
  }
  ret[retrieval::result] = 1;
  deerm4(ret, line, length);
}
