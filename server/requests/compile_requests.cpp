#include "server/requests/compile_requests.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "compiler/front/driver/compile_driver.h"
#include "dictionary/compreaders/compiler_readers.h"
#include "dictionary/compreaders/compreaders_layout.h"
#include "dictionary/ddwork/dd_work.h"
#include "dictionary/ddwork/dd_work_layout.h"
#include "dictionary/executors/alter_table.h"
#include "dictionary/executors/executor_frame.h"
#include "exec/dt2/dump_layout.h"
#include "exec/dt2/tracer.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/encodings.h"
#include "runtime/text/login_password.h"
#include "server/requests/compile_driver.h"
#include "server/requests/compile_record.h"
#include "server/requests/descriptor_reply.h"
#include "server/requests/execution_driver.h"
#include "server/requests/load_requests.h"
#include "server/requests/row_requests.h"
#include "server/requests/statement_attach.h"
#include "server/requests/statement_open.h"
#include "services/databanks/databanks.h"
#include "services/sessions/sessions.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "services/transactions/settings_requests.h"
#include "services/transactions/transactions.h"
#include "types/sqlsupport/statement_types.h"

namespace tavik::server::requests::compile_requests {
namespace {

namespace crec = compile_record;
namespace sd = statement_descriptor;
namespace ub = exec::usr_block;
using services::stmtpool::w;

constexpr std::int32_t pool_exhausted = -11002;
constexpr std::int32_t not_implemented = -19901;
constexpr std::int32_t expansion_truncated = -168;
constexpr std::int32_t statement_ended_first = -4;
constexpr std::int32_t option_execute_at_once = 3;
constexpr std::int32_t option_fetch_early = 7;
constexpr std::int32_t unknown_class = 11;
constexpr std::int32_t class_executed_alter = compile_work::executed_alter_class;
constexpr std::int32_t national_width = 3;
constexpr std::int32_t eight_bit_format = 1;
// The reply area of a retried compile: its first nine words, the record after them, and
// room for the expansion.
constexpr std::int64_t retry_overhead_bytes = 36;
constexpr std::int32_t reply_head_words = 9;

bool open_class(std::int32_t c) {
  return (c >= 1 && c <= 10) || c == 16 || c == 57 || c == 58 || c == 59 || c == 77 || c == 84 || c == 85 ||
         c == 105;
}

// The reply's class word; null when the reply names none inside itself.
std::int32_t* class_word(std::int32_t* reply) {
  const std::int32_t at = reply[sd::at_first_section];
  return at > 0 && at < reply[crec::length] ? &reply[at] : nullptr;
}

// Classes a client of an older protocol level does not know read as class 11.
std::int32_t class_for_client(std::int32_t c, std::int32_t level, bool replace_117) {
  if ((c >= 73 && c <= 76 && level <= 19) || (((c >= 92 && c <= 99) || (c >= 107 && c <= 110)) && level <= 24) ||
      (c >= 111 && c <= 114 && level <= 29) || (c == 116 && level <= 34) || (replace_117 && c == 117 && level <= 34)) {
    return unknown_class;
  }
  return c;
}

// The older form of a data-type code: the national character types read as the 8-bit ones.
std::int32_t old_type(std::int32_t t) {
  const std::int32_t magnitude = t < 0 ? -t : t;
  std::int32_t old = magnitude;
  switch (magnitude) {
    case 28: old = 3; break;
    case 29: old = 6; break;
    case 30: old = 7; break;
    case 31: old = 2; break;
    default: break;
  }
  return t < 0 ? -old : old;
}

// The setting a compiled SET statement names: {item, value}; item 0 for another class.
std::array<std::int32_t, 2> setting_of(std::int32_t c, std::int32_t usr) {
  switch (c) {
    case 78: return {9, 31};
    case 79: return {9, 0};
    case 80: return {8, 6};
    case 81: return {8, 7};
    case 82: return {8, 8};
    case 83: return {8, 9};
    case 86: return {12, 31};
    case 87: return {12, 0};
    case 88: return {11, 6};
    case 89: return {11, 7};
    case 90: return {11, 8};
    case 91: return {11, 9};
    case 103: return {13, w(usr, ub::next_diag_size)};
    case 104: return {14, w(usr, ub::next_diag_size)};
    default: return {0, 0};
  }
}

constexpr std::int32_t class_checked_alter = 35;
constexpr std::int32_t rows_name_bytes = 128;
constexpr std::int32_t check_option = 6;
constexpr std::int32_t check_rows_word = 2;

// The rows of the table an ALTER TABLE left in the session's dictionary work, checked by an
// update of every row; 0 or the error. The statement goes again in either case.
std::int32_t run_row_check(std::int32_t usr, std::int32_t tda) {
  namespace cr = dictionary::compreaders;
  const std::int32_t* area = dictionary::executors::work_area_of(usr);
  if (area == nullptr) return dictionary::ddwork::code::no_work_area;
  const std::int32_t table = area[dictionary::ddwork::work_area::object_id];
  std::array<std::uint8_t, rows_name_bytes> schema{};
  std::array<std::uint8_t, rows_name_bytes> name{};
  std::int32_t schema_length = 0;
  std::int32_t name_length = 0;
  std::int32_t kind = 0;
  std::array<std::int32_t, cr::table_description::words> description{};
  description[cr::table_description::id] = table;
  std::int32_t st[2] = {0, usr};
  ddlta2(st, schema.data(), &schema_length, name.data(), &name_length, &kind, description.data());
  if (st[0] != 0) return st[0] < 0 ? st[0] : services::stmtobj::no_table_control_block;
  // The first column, by number.
  std::array<std::uint8_t, rows_name_bytes> column{};
  std::int32_t column_length = 0;
  std::int32_t column_number = 1;
  std::array<std::int32_t, 12> column_description{};
  std::vector<std::uint8_t> default_text(static_cast<std::size_t>(3 * cr::compiler_default_characters));
  std::int32_t default_length = 0;
  std::array<std::uint8_t, 32> low_high{};
  st[0] = 0;
  ddlca2_c(st, table, column.data(), &column_length, &column_number, column_description.data(), default_text.data(),
           &default_length, low_high.data());
  if (st[0] != 0) return st[0] < 0 ? st[0] : services::stmtobj::no_table_control_block;
  std::array<std::uint8_t, rows_name_bytes> ident{};
  std::int32_t ident_length = 0;
  ddcus2(st, ident.data(), &ident_length);
  const auto view = [](const auto& bytes, std::int32_t n) {
    return std::string_view(reinterpret_cast<const char*>(bytes.data()), static_cast<std::size_t>(std::clamp(n, 0, rows_name_bytes)));
  };
  const std::string sql = row_check_text(view(schema, schema_length), view(name, name_length),
                                         view(column, column_length), view(ident, ident_length));

  const auto characters = static_cast<std::int32_t>(sql.size());
  std::vector<std::int32_t> record(static_cast<std::size_t>(crec::header_words + (characters + 3) / 4), 0);
  record[crec::length] = static_cast<std::int32_t>(record.size());
  record[crec::text_offset] = crec::header_words;
  record[crec::text_length] = characters;
  record[crec::options] = check_option;
  record[crec::statement] = -1;
  record[crec::compiler_word_9] = ddgetcheckrows3_c(usr) != 0 ? check_rows_word : 0;
  std::memcpy(record.data() + crec::header_words, sql.data(), sql.size());
  std::array<std::int32_t, 256> reply{};
  reply[compile_reply::capacity] = static_cast<std::int32_t>(reply.size());
  std::int32_t compiled[3] = {0, usr, 0};
  dqcompileutf2(compiled, record.data(), reply.data());
  const std::int32_t s = compiled[2];
  std::int32_t result = compiled[0] < 0 ? compiled[0] : 0;
  if (result == 0 && s != 0) {
    // The update is opened on the access block that the ALTER holds (its record, not its
    // index), so that it runs on the table as altered.
    std::int32_t opened[3] = {0, usr, s};
    dsocsx3(opened, pool_record(tda));
    result = opened[0];
    if (result >= 0) {
      std::array<std::int32_t, 4> values{0, usr, s, 0};
      dsopn3(values.data());
      result = values[0];
    }
    while (result >= 0) {
      driver::ExecutionRecord run{0, usr, s, 0, 0, 0};
      dsexe3(run.data());
      result = run[driver::execution_record::status];
      if (result != -16234) break;
      result = 0;
    }
    if (result > 0) result = 0;
  }
  if (s != 0) {
    std::int32_t released[3] = {0, usr, s};
    dsrst3(released);
    if (result == 0 && released[0] < 0) result = released[0];
  }
  return result;
}

// The check after class 106, with the end of the dictionary work: 0 when it held, else
// its error. A table whose rows break the new constraint is no success: the ALTER is rolled
// back, and the request answers the violation, not only class 0 under status 0.
std::int32_t check_altered_rows(std::int32_t usr) {
  std::int32_t status[3] = {0, usr, 0};
  std::array<std::int32_t, compile_reply::default_words> reply{};
  reply[compile_reply::capacity] = compile_reply::default_words;
  dqcac2(status, nullptr, reply.data());
  return std::min(status[0], 0);
}

// The data changes and calls: statements that run once and deliver no rows.
bool executed_class(std::int32_t c) { return (c >= 3 && c <= 10) || c == 77 || c == 105; }
// The changes whose row count tells whether they found anything: a searched or inserting
// change of no row is "no data"; a DELETE of every row and the positioned forms are not.
bool counted_change(std::int32_t c) { return c == 3 || c == 4 || c == 6 || c == 7 || c == 9; }
constexpr std::int32_t no_data = 100;
constexpr std::int32_t call_again = -16234;

// Runs the opened statement `s` once, as the compile-and-run request promises its caller:
// its error, 100 when a change found no row, its warning, or 0. A statement that waits for
// parameter values is left open for the execute request.
std::int32_t run_once(std::int32_t usr, std::int32_t s, std::int32_t c) {
  namespace er = driver::execution_record;
  if (w(w(s, exec::stm::active_com), exec::com::iparsz_w) > 0) return 0;
  // Opened with no values, as the execute request opens a statement without parameters.
  std::array<std::int32_t, 4> values{0, usr, s, 0};
  dsopn3(values.data());
  if (values[0] < 0) {
    w(usr, ub::rvec_rcode) = values[0];
    return values[0];
  }
  driver::ExecutionRecord run{};
  do {
    run = {0, usr, s, 0, 0, 0};
    dsexe3(run.data());
  } while (run[er::status] == call_again);
  if (run[er::status] < 0) {
    w(usr, ub::rvec_rcode) = run[er::status];
    return run[er::status];
  }
  if (run[er::status] == 0 && run[er::rows] == 0 && counted_change(c)) return no_data;
  return run[er::status];
}

// What a compiled statement of class `c` does at once; the status. The compile-and-run
// request (`run_changes`) also runs a data change or call compiled with option 3, whose
// caller has no execute request of its own to send.
std::int32_t act_on_class(std::int32_t* status, std::int32_t* reply, std::int32_t c, std::int32_t option,
                          std::int32_t statement_word, std::int32_t input_word, bool run_changes) {
  const std::int32_t usr = status[1];
  const bool at_once = option == option_execute_at_once || option == option_fetch_early;
  if (open_class(c)) {
    if (statement_word == statement_ended_first) {
      std::int32_t ended[3] = {2, usr, status[2]};
      dsstm3(ended);
      if (ended[0] < 0) return ended[0];
    }
    std::int32_t opened[3] = {0, usr, status[2]};
    dsocs3(opened);
    if (opened[0] < 0) return opened[0];
    if (option == option_fetch_early) {
      std::int32_t early[3] = {input_word, usr, status[2]};
      dsearlyarx3(early, reply);
      return early[0];
    }
    if (run_changes && option == option_execute_at_once && executed_class(c)) return run_once(usr, status[2], c);
    return 0;
  }
  if ((c == 12 || c == 13) && option == option_execute_at_once) {
    std::int32_t end[2] = {c == 12 ? 0 : 1, usr};
    dsetr3(end);
    return end[0];
  }
  if (c == 14 && at_once) {
    std::int32_t begin[4] = {0, usr, 0, 0};
    dsbtr3(begin);
    return begin[0];
  }
  if ((c == 52 || c == 53) && at_once) {
    std::int32_t mode[2] = {c == 52 ? 2 : 1, usr};
    dssts3(mode);
    return std::min(mode[0], 0);
  }
  if ((c == 54 || c == 55) && at_once) {
    std::int32_t view[2] = {c == 54 ? 1 : 0, usr};
    dssvt3(view);
    return std::min(view[0], 0);
  }
  if (const auto [item, value] = setting_of(c, usr); item != 0 && at_once) {
    std::int32_t record[3] = {0, usr, services::transactions::settings::count_base + 2};
    std::int32_t pair[2] = {item, value};
    dsstr3(record, pair);
    return record[0];
  }
  // The load brackets: the compile left the table's id in NEXT_DIAG_SIZE. ROLLBACK LOAD
  // abandons the load: it must not graft what COMMIT LOAD would.
  if (c == statement_type::start_load && at_once) {
    std::array<std::int32_t, exec::handler::words> record{0, usr};
    dsstartload3_c(record.data(), w(usr, ub::next_diag_size));
    return record[0];
  }
  if ((c == statement_type::commit_load || c == statement_type::rollback_load) && at_once) {
    std::array<std::int32_t, exec::handler::words> record{
        c == statement_type::commit_load ? load::finish : load::abandon, usr};
    dsendload3_c(record.data(), w(usr, ub::next_diag_size));
    return record[0];
  }
  return 0;
}

// The compile of codes 118 and 85 and their class actions.
void compile_and_act(std::int32_t* status, std::int32_t* record, std::int32_t* reply, bool national, bool replace_117,
                     bool run_changes) {
  const std::int32_t usr = status[1];
  const std::int32_t input_word = status[0];
  const std::int32_t option = crec::option_of(record[crec::options]);
  const std::int32_t statement_word = record[crec::statement];
  status[0] = 0;
  if (national) {
    dqcpl2(status, record, reply);
  } else {
    dqcompileutf2(status, record, reply);
  }
  if (status[0] < 0) return;
  std::int32_t* const class_at = class_word(reply);
  std::int32_t no_class = 0;
  std::int32_t& cls = class_at != nullptr ? *class_at : no_class;
  if (cls == class_executed_alter) {
    const std::int32_t checked = check_altered_rows(usr);
    cls = checked == 0 ? class_checked_alter : 0;
    status[0] = checked;
    return;
  }
  const std::int32_t acted = act_on_class(status, reply, cls, option, statement_word, input_word, run_changes);
  if (acted < 0) {
    status[0] = acted;
    w(usr, ub::rvec_rcode) = acted;
    return;
  }
  // A warning of a statement run at once reaches the caller; the other actions' do not.
  if (acted > 0 && run_changes && option == option_execute_at_once && executed_class(cls)) status[0] = acted;
  if (status[0] >= 0 && cls != 0) {
    const std::int32_t cha = w(usr, ub::cha);
    const std::int32_t level = cha != 0 ? w(cha, exec::cha::protocol_version) : 36;
    if (cls >= 100 && cls <= 102 && level < 30) cls = unknown_class;
    cls = class_for_client(cls, level, replace_117);
  }
}

}  // namespace

std::int64_t retry_area_bytes(std::int32_t needed_characters, std::int32_t text_offset) {
  return std::int64_t{std::max(needed_characters, 0)} * national_width + std::int64_t{std::max(text_offset, 0)} * 4 +
         retry_overhead_bytes;
}

// Rewrites the descriptor in `reply` in place as the older name descriptor: its first
// section's counts and name, entries of five words, the name area moved up behind them.
// Every word moved only goes down, so a forward copy never overwrites what it still reads.
void convert_for_old_client(std::int32_t* reply) {
  namespace sd = statement_descriptor;
  const std::int32_t size = reply[sd::at_size];
  const std::int32_t section = reply[sd::at_first_section];
  if (section < sd::header_words || section + sd::section_header_words > size) return;
  const std::int32_t outputs = std::max(reply[section + sd::at_outputs], 0);
  const std::int32_t inputs = std::max(reply[section + sd::at_inputs], 0);
  const std::int32_t entry_words = reply[sd::at_entry_words];
  const std::int32_t first_entry = section + reply[sd::at_section_header_words];
  const std::int64_t entries_end = std::int64_t{first_entry} + std::int64_t{outputs + inputs} * entry_words;
  if (entry_words < sd::nmd_entry_words || entries_end > size) return;
  const std::int32_t names = reply[sd::at_names];
  const std::int32_t name_words = names >= entries_end && names < size ? size - names : 0;
  const std::int32_t new_names = sd::nmd_at_entries + (outputs + inputs) * sd::nmd_entry_words;
  const std::int32_t shift_bytes = 4 * (names - new_names);
  const std::int32_t name_offset = reply[section + sd::at_name_offset];
  const std::int32_t name_length = reply[section + sd::at_name_length];

  for (std::int32_t k = 0; k < outputs + inputs; ++k) {
    std::int32_t* to = reply + sd::nmd_at_entries + k * sd::nmd_entry_words;
    std::copy_n(reply + first_entry + k * entry_words, sd::nmd_entry_words, to);
    to[sd::at_type] = old_type(to[sd::at_type]);
  }
  if (name_words > 0) std::copy_n(reply + names, name_words, reply + new_names);
  reply[sd::nmd_at_size] = new_names + name_words;
  reply[sd::nmd_at_names] = new_names;
  reply[sd::at_size_again] = new_names + name_words;
  reply[sd::nmd_at_outputs] = outputs;
  reply[sd::nmd_at_inputs] = inputs;
  reply[sd::nmd_at_name_offset] = name_words > 0 && name_offset > 0 ? name_offset - shift_bytes : 0;
  reply[sd::nmd_at_name_length] = name_words > 0 ? name_length : 0;
}

std::string row_check_text(std::string_view schema, std::string_view table, std::string_view column,
                           std::string_view ident) {
  const auto quoted = [](std::string& out, std::string_view name) {
    out += '"';
    for (const char c : name) {
      out += c;
      if (c == '"') out += '"';
    }
    out += '"';
  };
  std::string text = "UPDATE ";
  if (schema != ident) {
    quoted(text, schema);
    text += '.';
  }
  quoted(text, table);
  text += "set ";
  quoted(text, column);
  text += '=';
  quoted(text, column);
  return text;
}

bool fits_the_pool(std::int64_t words) {
  constexpr std::int32_t pool_reach = 47;
  return words > 0 && words <= std::numeric_limits<std::int32_t>::max() / 4 && 4 * words <= dgsta2_c(dbdyn2, pool_reach);
}

}  // namespace tavik::server::requests::compile_requests

void dqcompileutf2(std::int32_t* status, std::int32_t* record, std::int32_t* reply) {
  namespace cq = tavik::server::requests::compile_requests;
  namespace crec = tavik::server::requests::compile_record;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = status[1];
  if ((record[crec::options] & crec::escape_bit) != 0) {
    status[0] = cq::not_implemented;
    w(usr, tavik::exec::usr_block::rvec_rcode) = cq::not_implemented;
    return;
  }
  const std::int32_t characters = record[crec::text_length];
  const std::int64_t text_end = std::int64_t{record[crec::text_offset]} + (std::int64_t{characters} + 3) / 4;
  if (characters < 0 || record[crec::text_offset] < crec::header_words || text_end > record[crec::length]) {
    status[0] = -16183;
    w(usr, tavik::exec::usr_block::rvec_rcode) = -16183;
    return;
  }
  // The copy in the national form: the header, then three bytes a character.
  const std::int64_t words = crec::header_words + (std::int64_t{characters} * cq::national_width + 3) / 4;
  const std::int32_t copy = words <= (1 << 28) ? tavik::pool_allocate(static_cast<std::int32_t>(words)) : 0;
  if (copy == 0) {
    status[0] = cq::pool_exhausted;
    w(usr, tavik::exec::usr_block::rvec_rcode) = cq::pool_exhausted;
    return;
  }
  std::int32_t* national = tavik::live_pool_record(copy);
  std::copy_n(record, crec::header_words, national);
  national[crec::length] = static_cast<std::int32_t>(words);
  national[crec::text_offset] = crec::header_words;
  auto* text = reinterpret_cast<std::uint8_t*>(national + crec::header_words);
  mdrmnt_c(text, 0, characters * cq::national_width, reinterpret_cast<const std::uint8_t*>(record + record[crec::text_offset]),
           0, characters, cq::eight_bit_format);
  dqcpl2(status, national, reply);
  // A text may carry a password: its copy is cleared before the pool takes it back.
  tavik::login::wipe({reinterpret_cast<std::uint8_t*>(national), 4 * static_cast<std::size_t>(words)});
  tavik::pool_free(copy);
}

void dqcac2(std::int32_t* status, std::int32_t* /*record*/, std::int32_t* reply) {
  namespace cq = tavik::server::requests::compile_requests;
  namespace rpl = tavik::server::requests::compile_reply;
  const std::int32_t usr = status[1];
  const std::int32_t tda = ddgetxdesc3_c(usr);
  const std::int32_t checked = tda != 0 ? cq::run_row_check(usr, tda) : 0;
  std::int32_t end[2] = {checked < 0 ? 1 : 0, usr};
  ddetr3(end);
  std::int32_t needed = 0;
  const std::span<std::int32_t> area(reply, static_cast<std::size_t>(std::max(reply[rpl::capacity], rpl::capacity + 1)));
  const std::int32_t written =
      tavik::server::requests::descriptor_reply::write_default(area, cq::class_checked_alter, 0, 0, &needed);
  status[0] = checked < 0 ? checked : end[0] < 0 ? end[0] : written;
  if (status[0] < 0) tavik::services::stmtpool::w(usr, tavik::exec::usr_block::rvec_rcode) = status[0];
}

void dqcpm3(std::int32_t* status, std::int32_t* record, std::int32_t* reply) {
  tavik::server::requests::compile_requests::compile_and_act(status, record, reply, false, false, true);
}

void dqcpn3(std::int32_t* status, std::int32_t* record, std::int32_t* reply) {
  namespace cq = tavik::server::requests::compile_requests;
  namespace crec = tavik::server::requests::compile_record;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = status[1];
  const std::int32_t input_word = status[0];
  const std::int32_t statement = status[2];
  cq::compile_and_act(status, record, reply, true, true, false);
  if (status[0] != cq::expansion_truncated) return;
  // The expanded text did not fit the reply area: again in an area as large as it needs. The
  // size comes from the client's words, so it is reckoned in 64 bits and refused when no
  // pool area can hold it.
  const std::int64_t bytes = cq::retry_area_bytes(status[1], record[crec::text_offset]);
  const std::int64_t record_words = std::max(record[crec::length], crec::header_words);
  const std::int64_t area_words = std::max<std::int64_t>((bytes + 3) / 4, cq::reply_head_words + record_words);
  const std::int32_t area = cq::fits_the_pool(area_words) ? tavik::pool_allocate(static_cast<std::int32_t>(area_words)) : 0;
  status[1] = usr;
  if (area == 0) {
    status[0] = cq::pool_exhausted;
    w(usr, tavik::exec::usr_block::rvec_rcode) = cq::pool_exhausted;
    return;
  }
  std::int32_t* copy = tavik::pool_record(area);
  std::copy_n(reply, cq::reply_head_words, copy);
  std::copy_n(record, record_words, copy + cq::reply_head_words);
  // The reply may fill the area, and no more: it starts at the area's first word.
  copy[tavik::server::requests::compile_reply::capacity] = static_cast<std::int32_t>(area_words);
  status[0] = input_word;
  status[2] = statement;
  cq::compile_and_act(status, copy + cq::reply_head_words, copy, true, true, false);
  if (status[0] >= 0) {
    const std::int32_t n = std::clamp(copy[crec::length], 0, reply[tavik::server::requests::compile_reply::capacity]);
    std::copy_n(copy, n, reply);
  }
  tavik::login::wipe({reinterpret_cast<std::uint8_t*>(copy), 4 * static_cast<std::size_t>(area_words)});
  tavik::pool_free(area);
}

// --- The older compile requests -----------------------------------------------------------

namespace tavik::server::requests::compile_requests {
namespace {

namespace stm = exec::stm;

constexpr std::int32_t bad_parameter = -16183;
constexpr std::int32_t not_recompilable = -14401;
constexpr std::int32_t refused_for_oldest = -18511;
// An older text record: its three header words, then the 8-bit text.
constexpr std::int32_t old_length = 0;
constexpr std::int32_t old_text_offset = 1;
constexpr std::int32_t old_text_length = 2;
constexpr std::int32_t old_header_words = 3;
constexpr std::int32_t old_least_words = 4;
// The status record of codes 69 and 66: after {status, session, statement} the words that
// become words 5 to 7 of the compile record; the first also takes the class.
constexpr std::int32_t old_first_passed = 3;
constexpr std::int32_t old_class = 3;
// Words of the compile record the older forms fill themselves.
constexpr std::int32_t old_kind_word = 3;
constexpr std::int32_t old_kind = 7;
constexpr std::int32_t old_trailing = 1;

bool recompilable_class(std::int32_t c) { return c == 1 || c == 2 || c == 16 || c == 57 || c == 58 || c == 59; }


// Step 1: a statement named for a compile must be a query's on the session's current
// level. An object that holds no program yet (one the older forms made after a statement
// without a program) may take one. 0, or the error already answered.
std::int32_t check_named_statement(std::int32_t* status) {
  const std::int32_t usr = status[1];
  const std::int32_t s = status[2];
  if (s == 0) return 0;
  if (!statement_open::session_statement(usr, s) || w(s, stm::lvl) != w(usr, ub::lvl)) {
    dssec2(status);
    status[2] = 0;
    return status[0];
  }
  const std::int32_t section = w(s, stm::sd);
  if (section != 0 && !recompilable_class(w(section, exec::section_descriptor::program_type))) {
    status[0] = not_recompilable;
    w(usr, ub::rvec_rcode) = not_recompilable;
    return not_recompilable;
  }
  return 0;
}

// Codes 69 and 66. `passed` words of the request go to words 5 on of the compile record;
// code 66 has its reply area where code 69 has the last two of them.
void compile_old_form(std::int32_t* status, const std::int32_t* text, std::int32_t* reply, std::int32_t passed) {
  const std::int32_t usr = status[1];
  const std::int32_t options = status[0];
  status[0] = 0;
  if (check_named_statement(status) != 0) return;
  const std::int32_t length = text[old_length];
  const std::int32_t offset = text[old_text_offset];
  const std::int32_t characters = text[old_text_length];
  if (length < old_least_words || offset < old_header_words || characters < 0 ||
      std::int64_t{offset} + (std::int64_t{characters} + 3) / 4 > length) {
    status[0] = bad_parameter;
    w(usr, ub::rvec_rcode) = bad_parameter;
    return;
  }
  // The text goes behind the compile record's full header: an older record may start it
  // right after its own three header words, where the compile record has its word 11.
  const std::int32_t text_words = (characters + 3) / 4;
  std::vector<std::int32_t> record(static_cast<std::size_t>(crec::header_words + text_words), 0);
  record[crec::length] = static_cast<std::int32_t>(record.size());
  record[crec::text_offset] = crec::header_words;
  record[crec::text_length] = characters;
  record[old_kind_word] = old_kind;
  record[crec::options] = options;
  std::copy_n(status + old_first_passed, passed, record.data() + crec::statement);
  record[crec::trailing] = old_trailing;
  std::memcpy(record.data() + crec::header_words, text + offset, static_cast<std::size_t>(characters));
  const std::int32_t statement_word = record[crec::statement];

  dqcompileutf2(status, record.data(), reply);
  // A text may carry a password.
  login::wipe({reinterpret_cast<std::uint8_t*>(record.data()), 4 * record.size()});
  if (status[0] < 0) return;

  const std::int32_t* class_at = class_word(reply);
  std::int32_t cls = class_at != nullptr ? *class_at : 0;
  convert_for_old_client(reply);
  if (open_class(cls)) {
    if (statement_word == statement_ended_first) {
      status[0] = not_implemented;
      w(usr, ub::rvec_rcode) = not_implemented;
      return;
    }
    std::int32_t opened[3] = {0, usr, status[2]};
    dsocs3(opened);
    if (opened[0] < 0) {
      status[0] = opened[0];
      return;
    }
  } else if ((cls >= 60 && cls <= 72) || (cls >= 100 && cls <= 102) || (cls >= 111 && cls <= 114)) {
    cls = unknown_class;
  } else if (cls == class_executed_alter) {
    const std::int32_t checked = check_altered_rows(usr);
    cls = checked == 0 ? unknown_class : 0;
    status[0] = checked;
  }
  status[old_class] = cls;

  if (status[2] == 0) {
    const std::int32_t s = statement_attach::new_statement(usr);
    if (s == 0) {
      status[0] = pool_exhausted;
      w(usr, ub::rvec_rcode) = pool_exhausted;
      return;
    }
    status[2] = s;
  }
}

bool oldest_refused_class(std::int32_t c) {
  return c == 42 || c == 43 || c == 47 || c == 48 || (c >= 52 && c <= 55) || (c >= 57 && c <= 59) ||
         (c >= 78 && c <= 83) || (c >= 86 && c <= 91) || (c >= 100 && c <= 102);
}

bool oldest_unknown_class(std::int32_t c) {
  return (c >= 17 && c <= 41) || (c >= 44 && c <= 46) || (c >= 49 && c <= 51) || c == 56 || (c >= 73 && c <= 76) ||
         (c >= 92 && c <= 99) || (c >= 107 && c <= 114);
}

// --- Trace switches -------------------------------------------------------------------------

constexpr std::int32_t unknown_switch = -2;

// The session's trace block, made when it has none; 0 when the pool has no room.
std::int32_t trace_block_of(std::int32_t usr) {
  namespace trace = exec::trace;
  std::int32_t& index = w(usr, ub::traceflags);
  if (index != 0 && sql_pool_record_words(dbdyn2, index) >= trace::words) return index;
  const std::int32_t block = pool_allocate(trace::words);
  if (block == 0) return 0;
  std::fill_n(pool_record(block), trace::words, 0);
  index = block;
  return block;
}

std::int32_t switch_trace(std::int32_t usr, std::int32_t which, std::int32_t argument) {
  namespace trace = exec::trace;
  const std::int32_t index = trace_block_of(usr);
  if (index == 0) return unknown_switch;
  std::int32_t* block = pool_record(index);
  std::int32_t result = 0;
  switch (which) {
    case 8:
      // The counts gathered so far are reported, then start again from nothing.
      dtiec2(block);
      std::fill(block + trace::first_count, block + trace::words, 0);
      break;
    case 9: argument != 0 ? dtron2(block) : dtrof2(block); break;
    case 10:
      if (argument != 0) {
        result = dtson2(block);
      } else {
        dtsof2(block);
      }
      break;
    default:
      if (argument != 0) {
        result = dtton2(block);
      } else {
        dttof2(block);
      }
      break;
  }
  // A block with every trace off is not kept.
  if (std::all_of(block, block + trace::print_next, [](std::int32_t v) { return v == 0; })) {
    pool_free(index);
    w(usr, ub::traceflags) = 0;
  }
  return result;
}

}  // namespace
}  // namespace tavik::server::requests::compile_requests

void dqcos3(std::int32_t* status, const std::int32_t* text, std::int32_t* reply) {
  tavik::server::requests::compile_requests::compile_old_form(status, text, reply, 3);
}

void dqcpo3(std::int32_t* status, const std::int32_t* text, std::int32_t* reply) {
  namespace cq = tavik::server::requests::compile_requests;
  // The reply area starts where code 69 has words 6 and 7: only word 5 is passed on.
  cq::compile_old_form(status, text, reply, 1);
  if (status[0] < 0) return;
  std::int32_t& cls = status[cq::old_class];
  if (cq::oldest_refused_class(cls)) {
    status[0] = cq::refused_for_oldest;
    tavik::services::stmtpool::w(status[1], tavik::exec::usr_block::rvec_rcode) = cq::refused_for_oldest;
  } else if (cq::oldest_unknown_class(cls)) {
    cls = cq::unknown_class;
  }
}

void dqsdf3(std::int32_t* status) {
  namespace cq = tavik::server::requests::compile_requests;
  const std::int32_t which = status[0];
  const std::int32_t usr = status[1];
  const std::int32_t argument = status[2];
  status[0] = 0;
  if (which >= 1 && which <= 7) {
    dqsdf2(status, &which, &argument);
  } else if (which >= 8 && which <= 11) {
    status[0] = cq::switch_trace(usr, which, argument);
  } else if (which == 12 || which == 13) {
    tavik::services::stmtpool::w(usr, tavik::exec::usr_block::psm_dump_flag) = argument == 0 ? 0 : which - 11;
  } else {
    status[0] = cq::unknown_switch;
  }
}
