// The Unicode dynamic-SQL module of the tool services: one prepared statement at a time, its
// inputs and result described into the module's two SQL descriptor areas (they carry whole
// names and every column type, national, binary and LOB ones too), its values exchanged as
// UTF-32 texts through host variables of the national type (the interface converts to and from
// the column's type) except binary values, which come as bytes and are shown in hexadecimal;
// its rows laid out by the column layout. Everything a row needs is sized when the header is
// laid out, so a fetch allocates nothing.
#include <algorithm>
#include <array>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include "client/hli/describe.h"
#include "client/hli/descriptor_areas.h"
#include "client/hli/lob_transfer.h"
#include "client/hli/row_cells.h"
#include "client/hli/state.h"
#include "client/hli/statements.h"
#include "client/tools/column_layout.h"
#include "client/tools/module_calls.h"
#include "client/tools/tool_services.h"
#include "runtime/text/wide_search.h"
#include "types/sqlsupport/statement_types.h"

namespace {

using tavik::tools::ColumnPlace;
using tavik::tools::ColumnShape;
using tavik::tools::Operand;
namespace op = tavik::tools::operand;
namespace t = tavik::tools;

// Statement codes of the statement entry.
namespace dyn_code {
inline constexpr std::int32_t prepare = 1;
inline constexpr std::int32_t describe_input = 80;
inline constexpr std::int32_t describe_output = 81;
inline constexpr std::int32_t allocate_descriptor = 83;
inline constexpr std::int32_t deallocate_descriptor = 84;
inline constexpr std::int32_t get_descriptor = 85;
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
// Fetched values come zero-terminated rather than blank-padded to their holder: the blanks
// would only be written by the interface to be cut off again before the row is laid out.
constexpr std::int32_t national_terminated_type = -9;
constexpr std::int32_t binary_holder_type = 30;
constexpr std::int32_t utf32_width = 4;
constexpr std::int32_t no_data = 100;
constexpr std::int32_t input_characters = 4000;

// The module's descriptor areas and the operands of the descriptor statements.
namespace descriptor {
inline constexpr std::string_view output_name = "TAVIK_UNI_OUTPUT";
inline constexpr std::string_view input_name = "TAVIK_UNI_INPUT";
inline constexpr std::int32_t first_items = 64;
inline constexpr std::int32_t most_items = 1000;
inline constexpr std::int32_t too_many_items = 55;  // more columns than the area holds
inline constexpr std::int32_t not_found = -14641;   // dropped with its connection
inline constexpr std::int32_t name_kind = 1;
inline constexpr std::int32_t value_kind = 2;
inline constexpr std::int32_t count_kind = 3;  // also WITH MAX of ALLOCATE
inline constexpr std::int32_t type_kind = 10;
inline constexpr std::int32_t length_kind = 11;
inline constexpr std::int32_t precision_kind = 12;
inline constexpr std::int32_t scale_kind = 13;
inline constexpr std::int32_t nullable_kind = 14;
inline constexpr std::int32_t item_name_kind = 16;
inline constexpr std::int32_t name_bytes = 128;
inline constexpr std::int32_t terminated_text = -3;
inline constexpr std::int32_t narrow_width = 1;
}  // namespace descriptor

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

// One of the module's descriptor areas; `max` is 0 until it is allocated.
struct ItemsArea {
  std::string_view name;
  std::int32_t max = 0;
};

// A described item: its shape, its name (UTF-32, in the module's name characters) and whether
// it may be NULL.
struct DescribedItem {
  ColumnShape shape;
  std::int32_t name_at = 0;
  bool nullable = true;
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
  ItemsArea output_area{descriptor::output_name}, input_area{descriptor::input_name};
  std::vector<DescribedItem> columns, inputs;
  std::vector<std::uint32_t> names;
  t::LayoutLimits limits{};
  std::vector<ColumnShape> shapes;
  std::vector<ColumnPlace> places;
  std::int32_t row_length = 0;
  bool laid_out = false;
  // Values of the result columns and of the inputs, and their operand lists.
  std::vector<std::uint32_t> column_chars, input_chars;
  std::vector<ValueSlot> column_values, input_values;
  // Binary columns: their value holders (a length, then the bytes), and for each column the
  // holder's offset, or -1 for a column fetched as text.
  std::vector<std::uint8_t> holders;
  std::vector<std::int32_t> holder_at;
  t::OperandList fetch_list, input_list;
  // A row fetched into its line: each value straight into its cell, a binary or LOB value into
  // its host variable as through fetch_list. Not for a call, whose output values are its
  // parameters.
  tavik::hli::RowCells cells;
  bool cells_usable = false;
  // The stretches of the line between and around the cells, as offset and width: a fetch into
  // the cells fills only these.
  std::vector<std::array<std::int32_t, 2>> cell_gaps;
  // The columns a fetch into the cells leaves in host variables (binary and LOB values), to be
  // shown after it.
  std::vector<std::size_t> host_columns;
  t::OperandList no_operands;
  // GET DIAGNOSTICS: the next condition and the count.
  std::int32_t next_condition = 1;
  std::int32_t conditions = 0;
  std::uint64_t diagnosed_statement = 0;  // statements_run() when the conditions were counted
  std::vector<std::uint32_t> statement_text;
};

// The stretches of a line of `length` characters that no cell of the targets covers.
std::vector<std::array<std::int32_t, 2>> gaps_between_cells(std::span<const tavik::hli::CellTarget> targets,
                                                            std::int32_t length) {
  std::vector<bool> covered(static_cast<std::size_t>(std::max(length, 0)), false);
  for (const tavik::hli::CellTarget& c : targets) {
    if (c.host_type != 0) continue;
    const std::int32_t begin = std::clamp(c.offset, 0, length);
    const std::int32_t end = std::clamp(c.offset + c.width, begin, length);
    std::fill(covered.begin() + begin, covered.begin() + end, true);
  }
  std::vector<std::array<std::int32_t, 2>> gaps;
  for (std::int32_t i = 0; i < length;) {
    if (covered[static_cast<std::size_t>(i)]) {
      ++i;
      continue;
    }
    const std::int32_t begin = i;
    while (i < length && !covered[static_cast<std::size_t>(i)]) ++i;
    gaps.push_back({begin, i - begin});
  }
  return gaps;
}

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

Operand area_name(const ItemsArea& a) {
  return {descriptor::name_kind, op::fixed_text, static_cast<std::int32_t>(a.name.size()), 0,
          const_cast<char*>(a.name.data())};
}

// Allocates the area afresh with room for `items` items (a name left from before is dropped
// first).
std::int32_t allocate_area(DynamicModule& m, ItemsArea& a, std::int32_t items) {
  m.calls.run(dyn_code::deallocate_descriptor, nullptr, {area_name(a)});
  a.max = 0;
  const t::CallOutcome out = m.calls.run(dyn_code::allocate_descriptor, nullptr,
                                         {area_name(a), {descriptor::count_kind, 0, items, 0, nullptr}});
  if (out.sqlcode >= 0) a.max = items;
  return out.sqlcode;
}

void drop_area(DynamicModule& m, ItemsArea& a) {
  if (a.max > 0) m.calls.run(dyn_code::deallocate_descriptor, nullptr, {area_name(a)});
  a.max = 0;
}

// Decodes a name's UTF-8 bytes; a byte that begins no valid sequence stands for itself.
void append_name(std::vector<std::uint32_t>& out, std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto b = static_cast<unsigned char>(bytes[i]);
    const std::size_t extra = b >= 0xF0 && b < 0xF8 ? 3 : b >= 0xE0 ? 2 : b >= 0xC2 && b < 0xE0 ? 1 : 0;
    std::uint32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1Fu) : extra == 2 ? (b & 0x0Fu) : (b & 0x07u);
    bool valid = b < 0x80 || extra > 0;
    for (std::size_t k = 1; valid && k <= extra; ++k) {
      if (i + k >= bytes.size() || (static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) {
        valid = false;
      } else {
        c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3Fu);
      }
    }
    out.push_back(valid ? c : b);
    i += valid ? extra + 1 : 1;
  }
}

// DESCRIBE INPUT or OUTPUT of the prepared statement into the area, then its items.
std::int32_t describe_items(DynamicModule& m, std::int32_t code, ItemsArea& a, std::vector<DescribedItem>& items) {
  items.clear();
  if (a.max == 0) {
    if (const std::int32_t st = allocate_area(m, a, descriptor::first_items); st < 0) return st;
  }
  t::CallOutcome out = m.calls.run(code, m.area.data(), {area_name(a)});
  if (out.sqlcode == descriptor::not_found || out.sqlcode == descriptor::too_many_items) {
    const std::int32_t room = out.sqlcode == descriptor::not_found ? descriptor::first_items : descriptor::most_items;
    if (const std::int32_t st = allocate_area(m, a, room); st < 0) return st;
    out = m.calls.run(code, m.area.data(), {area_name(a)});
  }
  if (out.sqlcode < 0) return out.sqlcode;
  if (out.sqlcode == descriptor::too_many_items) return does_not_fit;
  std::int32_t count = 0;
  out = m.calls.run(dyn_code::get_descriptor, nullptr,
                    {area_name(a), {descriptor::count_kind, op::integer, 4, 0, &count}});
  if (out.sqlcode < 0) return out.sqlcode;
  std::array<char, descriptor::name_bytes + 1> name{};
  for (std::int32_t k = 1; k <= count; ++k) {
    DescribedItem d;
    std::int32_t nullable = 1;
    name.fill(0);
    out = m.calls.run(dyn_code::get_descriptor, nullptr,
                      {area_name(a),
                       {descriptor::value_kind, 0, k, 0, nullptr},
                       {descriptor::type_kind, op::integer, 4, 0, &d.shape.type},
                       {descriptor::length_kind, op::integer, 4, 0, &d.shape.length},
                       {descriptor::precision_kind, op::integer, 4, 0, &d.shape.precision},
                       {descriptor::scale_kind, op::integer, 4, 0, &d.shape.scale},
                       {descriptor::nullable_kind, op::integer, 4, 0, &nullable},
                       {descriptor::item_name_kind, descriptor::terminated_text, descriptor::name_bytes,
                        descriptor::narrow_width, name.data()}});
    if (out.sqlcode < 0) return out.sqlcode;
    std::string_view text(name.data(), std::strlen(name.data()));
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    d.name_at = static_cast<std::int32_t>(m.names.size());
    append_name(m.names, text);
    d.shape.name_length = static_cast<std::int32_t>(m.names.size()) - d.name_at;
    d.nullable = nullable != 0;
    items.push_back(d);
  }
  return 0;
}

// Operand pairs (value, indicator) for `count` SQLDA entries of `kind`, with their texts.
void bind_values(t::OperandList& list, std::vector<std::uint32_t>& chars, std::vector<ValueSlot>& slots,
                 std::int32_t kind, std::int32_t type, std::span<const std::int32_t> capacities) {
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
    list.add({kind, type, capacities[k], utf32_width, chars.data() + slots[k].offset});
    list.add({indicator_kind, op::integer, 4, 0, &slots[k].indicator});
  }
}

// A value's text up to its terminator, without the trailing blanks a fixed-length value carries
// (a number's leading ones too: it is aligned by the layout).
std::span<const std::uint32_t> slot_text(const std::vector<std::uint32_t>& chars, const ValueSlot& s,
                                         bool number) {
  const std::uint32_t* begin = chars.data() + s.offset;
  const std::uint32_t* end = std::find(begin, begin + s.capacity, 0u);
  while (end > begin && end[-1] == U' ') --end;
  while (number && begin < end && *begin == U' ') ++begin;
  return {begin, end};
}

// A binary column's bytes as two hexadecimal digits each, into the column's text.
void show_hex(DynamicModule& m, std::size_t k) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  const std::uint8_t* holder = m.holders.data() + m.holder_at[k];
  std::int32_t st = 0;
  std::int32_t bytes = 0;
  debingetlength1_c(&st, &bytes, holder, 0);
  const ValueSlot& s = m.column_values[k];
  bytes = std::clamp(st == 0 ? bytes : 0, 0, std::min(m.shapes[k].length, s.capacity / 2));
  const std::uint8_t* data = holder + debingetdataoff1_c(0, 0);
  std::uint32_t* text = m.column_chars.data() + s.offset;
  for (std::int32_t i = 0; i < bytes; ++i) {
    text[2 * i] = static_cast<unsigned char>(digits[data[i] >> 4]);
    text[2 * i + 1] = static_cast<unsigned char>(digits[data[i] & 0x0F]);
  }
  text[2 * bytes] = 0;
}

}  // namespace

void uni_inimi4() {
  DynamicModule& m = module();
  m.ready = true;
  m.area = {};
  m.prepared = false;
  m.laid_out = false;
  m.output_area.max = 0;
  m.input_area.max = 0;
}

void uni_endmi4() {
  DynamicModule& m = module();
  if (m.prepared) m.calls.run(dyn_code::release, m.area.data(), {});
  drop_area(m, m.output_area);
  drop_area(m, m.input_area);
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
  if (text != nullptr) {
    const std::span<const std::uint32_t> given(text, static_cast<std::size_t>(n));
    n = static_cast<std::int32_t>(tavik::find_wide(given, 0) - given.begin());
  }
  std::vector<std::uint32_t>& statement = m.statement_text;
  statement.clear();
  if (text != nullptr) statement.assign(text, text + n);
  statement.push_back(0);
  m.laid_out = false;
  m.columns.clear();
  m.inputs.clear();
  m.names.clear();
  // The shape of the prepared statement is read under the prepare's own hold of the lock.
  tavik::hli::StatementShape shape;
  const t::CallOutcome out =
      m.calls.run(dyn_code::prepare, m.area.data(),
                  {{op::statement_text, op::wide_text, n, utf32_width, statement.data()}}, &shape);
  m.prepared = out.sqlcode >= 0 && m.area[0] != 0;
  if (out.sqlcode < 0) return set_status(handle, out.sqlcode);
  // A statement that can have no result columns (an INSERT, a COMMIT ...) or that has no
  // input values is not described for them: the interface would answer with no item. A
  // statement that is not there is described, so that the interface reports it.
  const bool known = shape.type != 0;
  m.cells_usable = known && !tavik::hli::call_with_parameters(shape.type);
  if (!known || tavik::hli::describes_outputs(shape.type)) {
    if (const std::int32_t st = describe_items(m, dyn_code::describe_output, m.output_area, m.columns);
        st < 0) {
      return set_status(handle, st);
    }
  }
  if (!known || shape.inputs) {
    if (const std::int32_t st = describe_items(m, dyn_code::describe_input, m.input_area, m.inputs); st < 0) {
      return set_status(handle, st);
    }
  }
  const auto columns = static_cast<std::int32_t>(m.columns.size());
  handle[t::handle_status] = out.sqlcode;
  handle[t::handle_inputs] = static_cast<std::int32_t>(m.inputs.size());
  handle[t::handle_columns] = columns;
  handle[t::handle_kind] = kind_of_type(shape.type, columns);

  // Input values: UTF-32 texts that the interface converts to the parameters' types.
  std::vector<std::int32_t> capacities(m.inputs.size(), input_characters);
  bind_values(m.input_list, m.input_chars, m.input_values, input_variable, national_type, capacities);
  m.shapes.clear();
  for (const DescribedItem& d : m.columns) m.shapes.push_back(d.shape);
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
  // Every column's value is fetched as text of its column's width, a binary one as the bytes
  // that width shows, into a holder of its own.
  std::vector<std::int32_t> capacities;
  capacities.reserve(m.places.size());
  for (const ColumnPlace& p : m.places) capacities.push_back(p.width);
  bind_values(m.fetch_list, m.column_chars, m.column_values, op::output_variable, national_terminated_type,
              capacities);
  m.holder_at.assign(m.places.size(), -1);
  std::int32_t holder_bytes = 0;
  for (std::size_t k = 0; k < m.places.size(); ++k) {
    if (!t::is_binary(m.shapes[k].type)) continue;
    m.holder_at[k] = holder_bytes;
    holder_bytes += tavik::hli::holder_header_bytes + std::min(m.shapes[k].length, m.places[k].width / 2);
  }
  m.holders.assign(static_cast<std::size_t>(holder_bytes), 0);
  if (holder_bytes > 0) {
    m.fetch_list.clear();
    for (std::size_t k = 0; k < m.places.size(); ++k) {
      ValueSlot& s = m.column_values[k];
      if (m.holder_at[k] < 0) {
        m.fetch_list.add({op::output_variable, national_terminated_type, s.capacity, utf32_width,
                          m.column_chars.data() + s.offset});
      } else {
        m.fetch_list.add({op::output_variable, binary_holder_type, std::min(m.shapes[k].length, m.places[k].width / 2),
                          0, m.holders.data() + m.holder_at[k]});
      }
      m.fetch_list.add({indicator_kind, op::integer, 4, 0, &s.indicator});
    }
  }

  std::vector<tavik::hli::CellTarget> targets(m.places.size());
  for (std::size_t k = 0; k < m.places.size(); ++k) {
    tavik::hli::CellTarget& c = targets[k];
    ValueSlot& s = m.column_values[k];
    if (m.holder_at[k] >= 0) {
      c.host_type = binary_holder_type;
      c.host_length = std::min(m.shapes[k].length, m.places[k].width / 2);
      c.host = m.holders.data() + m.holder_at[k];
      c.indicator = &s.indicator;
    } else if (tavik::hli::lob_item(m.shapes[k].type)) {
      c.host_type = national_terminated_type;
      c.host_length = s.capacity;
      c.host_fourth = utf32_width;
      c.host = m.column_chars.data() + s.offset;
      c.indicator = &s.indicator;
    } else {
      c.offset = m.places[k].offset;
      c.width = m.places[k].width;
      c.right_aligned = m.places[k].right_aligned;
      c.null_mark = t::null_mark;
    }
  }
  m.cells.assign(targets);
  m.cell_gaps = gaps_between_cells(targets, m.row_length);
  m.host_columns.clear();
  for (std::size_t k = 0; k < targets.size(); ++k) {
    if (targets[k].host_type != 0) m.host_columns.push_back(k);
  }

  if (header == nullptr || m.row_length > *length) return set_status(handle, does_not_fit);
  std::span<std::uint32_t> line(header, static_cast<std::size_t>(m.row_length));
  t::put_fill(line, U' ');
  for (std::size_t k = 0; k < m.places.size(); ++k) {
    ColumnPlace left = m.places[k];
    left.right_aligned = false;
    const DescribedItem& d = m.columns[k];
    t::put_value(line, left,
                 std::span<const std::uint32_t>(m.names.data() + d.name_at, static_cast<std::size_t>(d.shape.name_length)),
                 false);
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
  // A row that does not fit the caller's buffer is fetched, and refused rather than cut.
  const bool fits = row != nullptr && row_length != nullptr && m.row_length <= *row_length;
  const std::span<std::uint32_t> line =
      fits ? std::span<std::uint32_t>(row, static_cast<std::size_t>(m.row_length))
           : std::span<std::uint32_t>{};
  const bool into_cells = fits && m.cells_usable;
  std::int32_t sqlcode = 0;
  bool cells_written = false;
  if (into_cells) {
    // The cells are written while the row is fetched, each in full: the line is laid out first,
    // only its stretches between the cells filled.
    for (const auto& [offset, width] : m.cell_gaps) {
      // Most gaps are the one blank between two columns, which a fill's set-up would outweigh.
      if (width == 1) {
        line[static_cast<std::size_t>(offset)] = fill;
      } else {
        t::put_fill(line.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(width)), fill);
      }
    }
    tavik::hli::RowCellsScope scope(m.cells, line);
    sqlcode =
        m.calls.run_status(dyn_code::fetch, m.area.data(), m.no_operands.params(), m.no_operands.addresses());
    cells_written = scope.written();
  } else {
    sqlcode =
        m.calls.run_status(dyn_code::fetch, m.area.data(), m.fetch_list.params(), m.fetch_list.addresses());
  }
  if (sqlcode < 0 || sqlcode == no_data) return set_status(handle, sqlcode);
  if (!fits) return set_status(handle, does_not_fit);
  // A row whose cells were not written shows them blank, as a line filled whole before.
  if (!cells_written) t::put_fill(line, fill);
  const auto show_column = [&](std::size_t k) {
    const ValueSlot& s = m.column_values[k];
    if (m.holder_at[k] >= 0 && s.indicator >= 0) show_hex(m, k);
    t::put_value(line, m.places[k], slot_text(m.column_chars, s, m.places[k].right_aligned), s.indicator < 0);
  };
  if (into_cells) {
    for (const std::size_t k : m.host_columns) show_column(k);
  } else {
    for (std::size_t k = 0; k < m.places.size(); ++k) show_column(k);
  }
  *row_length = m.row_length;
  set_status(handle, sqlcode);
  if (handle != nullptr) ++handle[t::handle_row_count];
}

void uni_gdvmi4_c(std::int32_t* handle, std::int32_t n, std::uint32_t* name, std::int32_t* name_length,
                  std::int32_t* nullable) {
  DynamicModule& m = module();
  if (!m.prepared || n < 1 || n > std::ssize(m.inputs)) return set_status(handle, 1);
  const DescribedItem& d = m.inputs[static_cast<std::size_t>(n - 1)];
  const std::int32_t capacity = name_length == nullptr ? 0 : std::max(*name_length, 0);
  const std::int32_t got = name == nullptr ? 0 : std::min(capacity, d.shape.name_length);
  if (got > 0) std::copy_n(m.names.data() + d.name_at, got, name);
  if (name_length != nullptr) *name_length = got;
  if (nullable != nullptr) *nullable = d.nullable ? 1 : 0;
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
