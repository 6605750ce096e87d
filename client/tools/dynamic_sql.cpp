// The Unicode dynamic-SQL module of the tool services: one prepared statement at a time, its
// result described into an SQLDA, its values exchanged as UTF-32 texts through host variables
// of the national type (the interface converts to and from the column's type), its rows laid
// out by the column layout. Everything a row needs is sized when the header is laid out, so
// a fetch allocates nothing.
#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "client/hli/sqlda.h"
#include "client/hli/state.h"
#include "client/hli/statements.h"
#include "client/tools/column_layout.h"
#include "client/tools/module_calls.h"
#include "client/tools/tool_services.h"
#include "types/sqlsupport/statement_types.h"

namespace {

using tavik::tools::ColumnPlace;
using tavik::tools::ColumnShape;
using tavik::tools::Operand;
namespace op = tavik::tools::operand;
namespace t = tavik::tools;

// Statement codes of the statement entry.
namespace dyn_code {
inline constexpr std::int32_t prepare_describe = 2;
inline constexpr std::int32_t describe_output = 3;
inline constexpr std::int32_t describe_input = 4;
inline constexpr std::int32_t execute_plain = 5;
inline constexpr std::int32_t execute_with_inputs = 6;
inline constexpr std::int32_t open_plain = 13;
inline constexpr std::int32_t open_with_inputs = 14;
inline constexpr std::int32_t fetch = 100;
inline constexpr std::int32_t close = 101;
inline constexpr std::int32_t release = 41;
inline constexpr std::int32_t get_diagnostics = 75;
}  // namespace dyn_code

// Host types and kinds of the value operands.
constexpr std::int32_t input_variable = 7;
constexpr std::int32_t indicator_kind = 8;
constexpr std::int32_t national_type = -8;
constexpr std::int32_t utf32_width = 4;
constexpr std::int32_t first_entries = 64;
constexpr std::int32_t input_characters = 4000;
constexpr std::int32_t no_data = 100;

// Errors of the module itself.
constexpr std::int32_t module_not_ready = -1;
constexpr std::int32_t does_not_fit = -2;
constexpr std::int32_t no_statement = -3;

// Items of GET DIAGNOSTICS.
namespace item {
inline constexpr std::int32_t number = 20;
inline constexpr std::int32_t sqlstate = 23;
inline constexpr std::int32_t class_origin = 24;
inline constexpr std::int32_t subclass_origin = 25;
inline constexpr std::int32_t message = 26;
inline constexpr std::int32_t condition = 30;
}  // namespace item
constexpr std::int32_t origin_bytes = 128;
constexpr std::int32_t message_bytes = 2000;

// An SQLDA of n entries in storage aligned for its addresses.
class Sqlda {
 public:
  // Room for `entries` entries; storage that is large enough is kept.
  void reserve(std::int32_t entries) {
    if (!words_.empty() && get()->sqln >= entries) {
      get()->sqld = 0;
      return;
    }
    const std::size_t bytes =
        TAVIK_SQLDA_HEADER_BYTES + static_cast<std::size_t>(entries) * TAVIK_SQLDA_ENTRY_BYTES;
    words_.assign((bytes + 7) / 8, 0);
    std::memcpy(get(), "SQLDA   ", 8);
    get()->sqln = static_cast<std::int16_t>(entries);
  }
  tavik_sqlda* get() { return reinterpret_cast<tavik_sqlda*>(words_.data()); }
  std::int32_t allocated() { return words_.empty() ? 0 : get()->sqln; }
  std::int32_t needed() { return words_.empty() ? 0 : get()->sqld; }
  tavik_sqlvar& entry(std::int32_t k) {
    return *reinterpret_cast<tavik_sqlvar*>(reinterpret_cast<std::uint8_t*>(words_.data()) +
                                            TAVIK_SQLDA_HEADER_BYTES +
                                            static_cast<std::size_t>(k) * TAVIK_SQLDA_ENTRY_BYTES);
  }

 private:
  std::vector<std::uint64_t> words_;
};

// One value exchanged with the interface: a UTF-32 text ended by a zero character, and its
// indicator.
struct ValueSlot {
  std::int32_t offset = 0;    // in the module's value characters
  std::int32_t capacity = 0;  // characters, without the terminating zero
  std::int32_t indicator = 0;
};

struct DynamicModule {
  bool ready = false;
  t::ModuleCalls calls;
  std::array<std::int32_t, 4> area{};
  bool prepared = false;
  Sqlda outputs, inputs;
  t::LayoutLimits limits{};
  std::vector<ColumnShape> shapes;
  std::vector<ColumnPlace> places;
  std::int32_t row_length = 0;
  bool laid_out = false;
  // Values of the result columns and of the inputs, and their operand lists.
  std::vector<std::uint32_t> column_chars, input_chars;
  std::vector<ValueSlot> column_values, input_values;
  t::OperandList fetch_list, input_list;
  // GET DIAGNOSTICS: the next condition and the count.
  std::int32_t next_condition = 1;
  std::int32_t conditions = 0;
  std::uint64_t diagnosed_statement = 0;  // statements_run() when the conditions were counted
  std::vector<std::uint32_t> statement_text;
};

DynamicModule& module() {
  static DynamicModule m;
  return m;
}

void set_status(std::int32_t* handle, std::int32_t status) {
  if (handle != nullptr) handle[t::handle_status] = status;
}

// Statement kind of a prepared statement, from the statement type its record holds.
std::int32_t kind_of_type(std::int32_t type, std::int32_t columns) {
  namespace st = tavik::statement_type;
  if (columns > 0) return t::kind_query;
  switch (type) {
    case st::start_transaction:
      return t::kind_start;
    case st::commit:
      return t::kind_commit;
    case st::rollback:
      return t::kind_rollback;
    case st::insert_values:
    case st::insert_query:
      return t::kind_insert;
    case st::delete_current:
    case st::delete_searched:
    case st::delete_all:
      return t::kind_delete;
    case st::update_current:
    case st::update_searched:
    case st::update_all:
      return t::kind_update;
    case st::call:
    case st::routine_assignment:
      return t::kind_call;
    default:
      return t::kind_other;
  }
}

// The statement type of the prepared statement of a statement area.
std::int32_t prepared_type(std::int32_t identifier) {
  using namespace tavik::hli;
  const InterfaceEntry entry;
  if (!entry.usable()) return 0;
  const std::int32_t statement = find_statement(identifier);
  return statement == 0 ? 0 : record(statement)[stmt::type];
}

std::int32_t describe_into(DynamicModule& m, std::int32_t describe_code, Sqlda& sqlda) {
  const auto run = [&](std::int32_t c) {
    return m.calls.run(c, m.area.data(), {{op::sqlda, op::sqlda_type, 0, 0, sqlda.get()}});
  };
  t::CallOutcome out = run(describe_code);
  if (out.sqlcode >= 0 && sqlda.needed() > sqlda.allocated()) {
    sqlda.reserve(sqlda.needed());
    out =
        run(describe_code == dyn_code::describe_input ? dyn_code::describe_input : dyn_code::describe_output);
  }
  return out.sqlcode;
}

// The name of an SQLDA entry as UTF-32.
std::int32_t entry_name(tavik_sqlvar& v, std::uint32_t* out, std::int32_t capacity) {
  const std::int32_t n =
      std::clamp<std::int32_t>(v.sqlnamel, 0, std::min<std::int32_t>(capacity, TAVIK_SQLVAR_NAME_BYTES));
  for (std::int32_t i = 0; i < n; ++i) out[i] = static_cast<unsigned char>(v.sqlname[i]);
  return n;
}

// Operand pairs (value, indicator) for `count` SQLDA entries of `kind`, with their texts.
void bind_values(t::OperandList& list, std::vector<std::uint32_t>& chars, std::vector<ValueSlot>& slots,
                 std::int32_t kind, std::span<const std::int32_t> capacities) {
  std::int32_t total = 0;
  for (std::int32_t c : capacities) total += c + 1;
  chars.assign(static_cast<std::size_t>(total), 0);
  slots.assign(capacities.size(), {});
  list.clear();
  std::int32_t at = 0;
  for (std::size_t k = 0; k < capacities.size(); ++k) {
    slots[k].offset = at;
    slots[k].capacity = capacities[k];
    at += capacities[k] + 1;
    list.add({kind, national_type, capacities[k], utf32_width, chars.data() + slots[k].offset});
    list.add({indicator_kind, op::integer, 4, 0, &slots[k].indicator});
  }
}

// A value's text without the trailing blanks the conversion may add (a number's leading ones
// too: it is aligned by the layout).
std::span<const std::uint32_t> slot_text(const std::vector<std::uint32_t>& chars, const ValueSlot& s,
                                         bool number) {
  const std::uint32_t* begin = chars.data() + s.offset;
  const std::uint32_t* end = std::find(begin, begin + s.capacity, 0u);
  while (end > begin && end[-1] == U' ') --end;
  while (number && begin < end && *begin == U' ') ++begin;
  return {begin, end};
}

}  // namespace

void uni_inimi4() {
  DynamicModule& m = module();
  m.ready = true;
  m.area = {};
  m.prepared = false;
  m.laid_out = false;
}

void uni_endmi4() {
  DynamicModule& m = module();
  if (m.prepared) m.calls.run(dyn_code::release, m.area.data(), {});
  m.prepared = false;
  m.laid_out = false;
  m.area = {};
  m.ready = false;
}

void uni_cmpmi4_c(std::int32_t* handle, const std::uint32_t* text, std::int32_t length) {
  DynamicModule& m = module();
  if (handle == nullptr) return;
  std::fill(handle, handle + t::handle_words, 0);
  if (!m.ready) return set_status(handle, module_not_ready);
  // The text goes to the interface as four-byte characters ended by a zero character.
  std::int32_t n = std::max(length, 0);
  if (text != nullptr) n = static_cast<std::int32_t>(std::find(text, text + n, 0u) - text);
  std::vector<std::uint32_t>& statement = m.statement_text;
  statement.clear();
  if (text != nullptr) statement.assign(text, text + n);
  statement.push_back(0);
  m.laid_out = false;
  m.outputs.reserve(first_entries);
  m.inputs.reserve(first_entries);
  const t::CallOutcome out =
      m.calls.run(dyn_code::prepare_describe, m.area.data(),
                  {{op::statement_text, op::wide_text, n, utf32_width, statement.data()},
                   {op::sqlda, op::sqlda_type, 0, 0, m.outputs.get()}});
  m.prepared = out.sqlcode >= 0 && m.area[0] != 0;
  if (out.sqlcode < 0) return set_status(handle, out.sqlcode);
  std::int32_t status = out.sqlcode;
  if (m.outputs.needed() > m.outputs.allocated()) {
    m.outputs.reserve(m.outputs.needed());
    status = describe_into(m, dyn_code::describe_output, m.outputs);
    if (status < 0) return set_status(handle, status);
  }
  const std::int32_t inputs_status = describe_into(m, dyn_code::describe_input, m.inputs);
  if (inputs_status < 0) return set_status(handle, inputs_status);
  handle[t::handle_status] = status;
  handle[t::handle_inputs] = m.inputs.needed();
  handle[t::handle_columns] = m.outputs.needed();
  handle[t::handle_kind] = kind_of_type(prepared_type(m.area[0]), m.outputs.needed());

  // Input values: UTF-32 texts that the interface converts to the parameters' types.
  std::vector<std::int32_t> capacities(static_cast<std::size_t>(m.inputs.needed()), input_characters);
  bind_values(m.input_list, m.input_chars, m.input_values, input_variable, capacities);
  m.shapes.assign(static_cast<std::size_t>(m.outputs.needed()), {});
  for (std::int32_t k = 0; k < m.outputs.needed(); ++k) {
    tavik_sqlvar& v = m.outputs.entry(k);
    m.shapes[static_cast<std::size_t>(k)] = {
        v.sqltype, v.sqllen, std::clamp<std::int32_t>(v.sqlnamel, 0, TAVIK_SQLVAR_NAME_BYTES)};
  }
}

void uni_exemi4(std::int32_t* handle) {
  DynamicModule& m = module();
  if (!m.prepared) return set_status(handle, no_statement);
  const t::CallOutcome out = m.input_values.empty()
                                 ? m.calls.run(dyn_code::execute_plain, m.area.data(), {})
                                 : m.calls.run_list(dyn_code::execute_with_inputs, m.area.data(),
                                                    m.input_list.params(), m.input_list.addresses());
  set_status(handle, out.sqlcode);
  if (handle != nullptr) handle[t::handle_row_count] = out.row_count;
}

void uni_opnmi4(std::int32_t* handle) {
  DynamicModule& m = module();
  if (!m.prepared) return set_status(handle, no_statement);
  const t::CallOutcome out = m.input_values.empty()
                                 ? m.calls.run(dyn_code::open_plain, m.area.data(), {})
                                 : m.calls.run_list(dyn_code::open_with_inputs, m.area.data(),
                                                    m.input_list.params(), m.input_list.addresses());
  set_status(handle, out.sqlcode);
  if (handle != nullptr) handle[t::handle_row_count] = 0;
}

void uni_clomi4(std::int32_t* handle) {
  DynamicModule& m = module();
  if (!m.prepared) return set_status(handle, no_statement);
  set_status(handle, m.calls.run(dyn_code::close, m.area.data(), {}).sqlcode);
}

void uni_mxlmi4(std::int32_t* handle, const std::int32_t* max_binary, const std::int32_t* max_character) {
  DynamicModule& m = module();
  m.limits.max_binary = max_binary == nullptr ? 0 : *max_binary;
  m.limits.max_character = max_character == nullptr ? 0 : *max_character;
  m.laid_out = false;
  set_status(handle, 0);
}

void uni_hdrmi4_c(std::int32_t* handle, std::uint32_t* header, std::int32_t* length, std::int32_t) {
  DynamicModule& m = module();
  if (!m.prepared || length == nullptr) return set_status(handle, no_statement);
  m.places.assign(m.shapes.size(), {});
  m.row_length = t::place_columns(m.shapes, m.limits, m.places);
  m.laid_out = true;
  // Every column's value is fetched as text of its column's width.
  std::vector<std::int32_t> capacities;
  capacities.reserve(m.places.size());
  for (const ColumnPlace& p : m.places) capacities.push_back(p.width);
  bind_values(m.fetch_list, m.column_chars, m.column_values, op::output_variable, capacities);

  if (header == nullptr || m.row_length > *length) return set_status(handle, does_not_fit);
  std::span<std::uint32_t> line(header, static_cast<std::size_t>(m.row_length));
  t::put_fill(line, U' ');
  std::array<std::uint32_t, TAVIK_SQLVAR_NAME_BYTES> name{};
  for (std::size_t k = 0; k < m.places.size(); ++k) {
    const std::int32_t n =
        entry_name(m.outputs.entry(static_cast<std::int32_t>(k)), name.data(), std::ssize(name));
    ColumnPlace left = m.places[k];
    left.right_aligned = false;
    t::put_value(line, left, std::span<const std::uint32_t>(name.data(), static_cast<std::size_t>(n)), false);
  }
  *length = m.row_length;
  set_status(handle, 0);
}

void uni_oflmi4_c(std::int32_t* status, std::int32_t* offset, std::int32_t* length, std::int32_t n) {
  DynamicModule& m = module();
  if (!m.laid_out || n < 1 || n > std::ssize(m.places)) {
    if (status != nullptr) *status = 1;
    return;
  }
  const ColumnPlace& p = m.places[static_cast<std::size_t>(n - 1)];
  if (offset != nullptr) *offset = p.offset;
  if (length != nullptr) *length = p.width;
  if (status != nullptr) *status = 0;
}

void uni_fetmi4_c(std::int32_t* handle, std::int32_t, std::uint32_t* row, std::int32_t* row_length,
                  std::uint32_t fill) {
  DynamicModule& m = module();
  if (!m.prepared || !m.laid_out) return set_status(handle, no_statement);
  const t::CallOutcome out =
      m.calls.run_list(dyn_code::fetch, m.area.data(), m.fetch_list.params(), m.fetch_list.addresses());
  if (out.sqlcode < 0 || out.sqlcode == no_data) return set_status(handle, out.sqlcode);
  // A row that does not fit the caller's buffer is refused rather than cut.
  if (row == nullptr || row_length == nullptr || m.row_length > *row_length)
    return set_status(handle, does_not_fit);
  std::span<std::uint32_t> line(row, static_cast<std::size_t>(m.row_length));
  t::put_fill(line, fill);
  for (std::size_t k = 0; k < m.places.size(); ++k) {
    const ValueSlot& s = m.column_values[k];
    t::put_value(line, m.places[k], slot_text(m.column_chars, s, m.places[k].right_aligned), s.indicator < 0);
  }
  *row_length = m.row_length;
  set_status(handle, out.sqlcode);
  if (handle != nullptr) ++handle[t::handle_row_count];
}

void uni_gdvmi4_c(std::int32_t* handle, std::int32_t n, std::uint32_t* name, std::int32_t* name_length,
                  std::int32_t* nullable) {
  DynamicModule& m = module();
  if (!m.prepared || n < 1 || n > m.inputs.needed()) return set_status(handle, 1);
  tavik_sqlvar& v = m.inputs.entry(n - 1);
  const std::int32_t capacity = name_length == nullptr ? 0 : *name_length;
  const std::int32_t got = name == nullptr ? 0 : entry_name(v, name, capacity);
  if (name_length != nullptr) *name_length = got;
  if (nullable != nullptr) *nullable = (v.sqltype & 1) != 0 ? 1 : 0;
  set_status(handle, 0);
}

void uni_sdvmi4_c(std::int32_t* handle, std::int32_t n, const std::uint32_t* value, std::int32_t length,
                  std::int32_t not_null) {
  DynamicModule& m = module();
  if (!m.prepared || n < 1 || n > std::ssize(m.input_values)) return set_status(handle, no_statement);
  ValueSlot& s = m.input_values[static_cast<std::size_t>(n - 1)];
  std::uint32_t* text = m.input_chars.data() + s.offset;
  if (not_null == 0) {
    s.indicator = -1;
    text[0] = 0;
    return set_status(handle, 0);
  }
  if (length > s.capacity || (length > 0 && value == nullptr)) return set_status(handle, does_not_fit);
  const std::int32_t count = std::max(length, 0);
  if (count > 0) std::copy_n(value, count, text);
  text[count] = 0;
  s.indicator = 0;
  set_status(handle, 0);
}

void uni_gdimi4_c(std::int32_t* handle, std::uint32_t* text, std::int32_t* length, std::int32_t width) {
  DynamicModule& m = module();
  if (handle == nullptr) return;
  if (handle[t::handle_status] > 0 || m.diagnosed_statement != t::statements_run()) {
    std::int32_t count = 0;
    const t::CallOutcome info =
        m.calls.run(dyn_code::get_diagnostics, nullptr, {{item::number, op::integer, 4, 0, &count}});
    if (info.sqlcode < 0) return set_status(handle, info.sqlcode);
    m.conditions = count;
    m.next_condition = 1;
    m.diagnosed_statement = t::statements_run();
  }
  if (m.next_condition > m.conditions) return set_status(handle, no_data);
  std::int32_t n = m.next_condition;
  std::array<char, 5> state{};
  std::array<char, origin_bytes> class_origin{}, subclass_origin{};
  std::array<char, message_bytes> message{};
  const t::CallOutcome out =
      m.calls.run(dyn_code::get_diagnostics, nullptr,
                  {{item::condition, op::integer, 4, 0, &n},
                   {item::sqlstate, op::fixed_text, static_cast<std::int32_t>(state.size()), 0, state.data()},
                   {item::class_origin, op::fixed_text, origin_bytes, 0, class_origin.data()},
                   {item::subclass_origin, op::fixed_text, origin_bytes, 0, subclass_origin.data()},
                   {item::message, op::fixed_text, message_bytes, 0, message.data()}});
  if (out.sqlcode < 0) return set_status(handle, out.sqlcode);
  ++m.next_condition;

  // Lines of the given width: a label and its text, continued on further lines when longer.
  const std::int32_t capacity = length == nullptr ? 0 : *length;
  const std::int32_t w = std::max(width, 1);
  std::int32_t used = 0;
  bool fits = true;
  const auto put_line = [&](std::string_view label, std::string_view value) {
    while (!value.empty() && (value.back() == ' ' || value.back() == '\0')) value.remove_suffix(1);
    const auto total = static_cast<std::int32_t>(label.size() + value.size());
    const std::int32_t lines = std::max((total + w - 1) / w, 1);
    if (!fits || text == nullptr || used + lines * w > capacity) {
      fits = false;
      return;
    }
    std::fill(text + used, text + used + lines * w, U' ');
    std::int32_t at = used;
    for (char c : label) text[at++] = static_cast<unsigned char>(c);
    for (char c : value) text[at++] = static_cast<unsigned char>(c);
    used += lines * w;
  };
  put_line("RETURNED_SQLSTATE: ", std::string_view(state.data(), state.size()));
  put_line("CLASS_ORIGIN: ", std::string_view(class_origin.data(), class_origin.size()));
  put_line("SUBCLASS_ORIGIN: ", std::string_view(subclass_origin.data(), subclass_origin.size()));
  put_line("MESSAGE: ", std::string_view(message.data(), message.size()));
  if (!fits) return set_status(handle, does_not_fit);
  *length = used;
  set_status(handle, 0);
}
