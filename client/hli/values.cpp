#include "client/hli/values.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <string_view>
#include <vector>

#include "client/hli/client_types.h"
#include "client/hli/cursors.h"
#include "client/hli/host_conversion.h"
#include "client/hli/names.h"
#include "client/hli/params.h"
#include "client/hli/row_cells.h"
#include "client/hli/sqlda.h"
#include "client/hli/sqlda_access.h"
#include "client/hli/state.h"
#include "client/hli/statements.h"
#include "types/cast/statement_descriptor.h"

namespace tavik::hli {
namespace {

namespace vsd = tavik::statement_descriptor;

// Parameter-list kinds of the value actions.
namespace value_kind {
inline constexpr std::int32_t input = 7;
inline constexpr std::int32_t indicator = 8;
inline constexpr std::int32_t sqlda = 19;
inline constexpr std::int32_t output = 53;
}  // namespace value_kind

constexpr std::int32_t call_statement_code = 107;
constexpr std::int32_t assignment_statement_code = 121;
constexpr std::int32_t truncation_warning_bit = 1;
constexpr std::int32_t empty_sqlda_warning_bit = 3;
constexpr std::int32_t sqlda_invalid = -14301;
constexpr std::int32_t sqlda_indicator_bytes = 2;

void set_value_warning(std::int32_t bit) {
  std::int32_t* r = interface_record();
  r[iface::warning_bits + bit / 32] |= static_cast<std::int32_t>(1u << (bit % 32));
}

// The values of one direction of a statement: how many, and the descriptor entries walked
// for them (for a call every parameter, of which those of the direction's mode are values).
struct ValueWalk {
  std::int32_t descriptor = 0;
  std::int32_t section = 0;
  std::int32_t values = 0;
  std::int32_t entries = 0;
  bool call = false;
  bool output = false;
  // The first entry of a statement's own values, which lie one after another in the checked
  // section: found once, so that a row of many values does not look up the section again for
  // each. 0 for a call, whose entries of both modes are walked through the descriptor.
  std::int32_t first = 0;

  // The k-th entry walked (1-based); 0 when there is none.
  std::int32_t entry(std::int32_t k) const {
    if (!call) return first != 0 && k >= 1 && k <= entries ? first + (k - 1) * vsd::entry_words : 0;
    return looked_up(k);
  }
  std::int32_t looked_up(std::int32_t k) const {
    std::int32_t e = 0;
    if (output && !call) {
      lrsndsndentnth2_c(&e, dynde3(), descriptor, section, k);
    } else {
      lrsndsndentinth2_c(&e, dynde3(), descriptor, section, k);
    }
    return e;
  }
  bool of_direction(std::int32_t e) const { return !call || lrsndparmmode2_c(dynde3(), e, output ? 2 : 1) != 0; }
};

// `outputs_of_call`: whether the output of a call with no output parameters still walks them
// (the host-variable walk) or falls back to the result columns (the SQLDA walk).
ValueWalk walk_of(std::int32_t statement, bool output, bool outputs_of_call) {
  ValueWalk w;
  w.output = output;
  const std::int32_t* s = record(statement);
  w.descriptor = s[stmt::descriptor];
  if (w.descriptor != 0) lrsndsndstmnth2_c(&w.section, dynde3(), w.descriptor, 1);
  if (w.section == 0) return w;
  const std::int32_t* sec = record(w.section);
  w.call = call_with_parameters(s[stmt::type]);
  if (w.call) {
    const std::int32_t parameters = std::max(lrsndcountparm2_c(dynde3(), w.descriptor, w.section, output ? 2 : 1), 0);
    if (!output || outputs_of_call || parameters > 0) {
      w.values = parameters;
      w.entries = std::max(sec[vsd::at_inputs], 0);
      return w;
    }
    w.call = false;
  }
  w.values = std::max(output ? sec[vsd::at_outputs] : sec[vsd::at_inputs], 0);
  w.entries = w.values;
  w.first = w.looked_up(1);
  return w;
}

bool mode_admits(std::int32_t kind, std::int32_t mode) {
  if (kind == value_kind::input) return mode != host_mode::output_only;
  if (kind == value_kind::output) return mode != host_mode::input_only;
  return false;
}

// The value descriptor of a descriptor entry; `place` is the value's place among the
// statement's inputs or outputs, from 1. A LOB's number counts from 0: the LOB transfer adds
// one when it names the value to the engine.
std::array<std::int32_t, value_desc::words> value_descriptor_of(std::int32_t entry, std::int32_t width,
                                                                std::int32_t place) {
  const std::int32_t* e = record(entry);
  std::array<std::int32_t, value_desc::words> v{};
  v[value_desc::length] = e[vsd::at_length];
  v[value_desc::scale] = e[vsd::at_scale];
  v[value_desc::server_type] = std::abs(e[vsd::at_type]);
  v[value_desc::lob_number] = place - 1;
  v[value_desc::char_width] = width;
  return v;
}

bool is_dynamic_open_code(std::int32_t code) {
  std::int32_t at = 0;
  demaf3_c(&at, maf_mode::code_name, code, 0);
  return name_at(at) == "DYNAMIC OPEN";
}

// The SQLDA named by the parameter list: 0 none, 1 found (in *sqlda), or the null-address code.
std::int32_t sqlda_operand(const std::int32_t* params, void* const* addresses, void** s) {
  std::int32_t index = 0;
  if (find_param(params, value_kind::sqlda, 1, &index) <= 0) return 0;
  *s = index > 0 ? addresses[index - 1] : nullptr;
  return *s == nullptr ? param_code::null_address : 1;
}

// One host variable and its value as the walk of the parameter list and the statement's
// descriptor pairs them: all a conversion needs but the addresses and the value's bytes.
struct HostValueStep {
  std::int32_t ordinal = 0;  // the host variable's address, from 1; its indicator's follows
  std::int32_t length = 0;
  std::int32_t indicator_length = 0;
  std::array<std::int32_t, value_desc::words> value{};
  ValuePlan plan;
};

// The step of operand `operand` (the `ordinal`-th address) with the descriptor entry `entry`,
// the value_number-th value; 0, or the code of an operand no value goes into.
std::int32_t host_value_step(HostValueStep& step, const std::int32_t* params, std::int32_t operand,
                             std::int32_t operands, std::int32_t ordinal, std::int32_t entry,
                             std::int32_t value_number) {
  const std::int32_t* e = param_entry(params, operand);
  std::int32_t host = 0;
  declienttype2_c(&host, e[param::type], e[param::length], e[param::fourth]);
  if (host == 0) return value_code::no_host_type;
  step.length = e[param::length];
  if (e[param::type] == 2 || e[param::type] == 3) {
    step.length = (e[param::length] & 0xFF) | ((e[param::fourth] & 0xFF) << 8);
  }
  step.indicator_length = 0;
  if (operand < operands) {
    const std::int32_t* next = param_entry(params, operand + 1);
    if (next[param::kind] == value_kind::indicator) {
      const std::int32_t t = next[param::type];
      if (t != 4 && t != 5 && t != 25 && t != -5) return value_code::bad_indicator;
      host += host_var::with_indicator;
      step.indicator_length = next[param::length];
    }
  }
  step.ordinal = ordinal;
  const std::int32_t fourth = e[param::fourth];
  step.value =
      value_descriptor_of(entry, fourth == 1 || fourth == 2 || fourth == 4 ? fourth : 1, value_number);
  step.plan = plan_value(step.value.data(), host);
  return 0;
}

// Converts the value of one step between its host variable and the value area.
void run_step(std::int32_t* status, const HostValueStep& step, void* const* addresses,
              std::int32_t identifier) {
  auto value = step.value;
  void* const* indicator = step.plan.has_indicator ? &addresses[step.ordinal] : nullptr;
  convert_planned(status, step.plan, value.data(), &addresses[step.ordinal - 1], step.length, indicator,
                  step.indicator_length, identifier);
}

// What the steps kept for a statement depend on besides the operands: the steps depend on the
// statement's descriptor; a descriptor is not changed once made, and a statement that gets
// another one frees the old, so the statement record, its descriptor and type and the area's
// free count name the same descriptor words while they are unchanged.
struct StatementKey {
  std::uint64_t frees = 0;
  std::int32_t statement = 0;
  std::int32_t descriptor = 0;
  std::int32_t type = 0;

  bool same(std::int32_t h) const {
    if (h != statement || frees != area_frees()) return false;
    const std::int32_t* s = record(h);
    return s[stmt::descriptor] == descriptor && s[stmt::type] == type;
  }
  // `before`: the free count when the walk that found the steps began.
  void take(std::uint64_t before, std::int32_t h) {
    const std::int32_t* s = record(h);
    frees = before;
    statement = h;
    descriptor = s[stmt::descriptor];
    type = s[stmt::type];
  }
};

// The steps decvh3_c found for the last statement it walked, kept for the next call with the
// same parameter list: a fetch loop converts row after row with the same host variables.
struct HostValueLayout {
  bool kept = false;
  StatementKey key;
  bool output = false;
  std::int32_t mode = 0;
  std::vector<std::int32_t> params;
  std::vector<HostValueStep> steps;

  bool serves(std::int32_t h, bool out, std::int32_t m, const std::int32_t* list) const {
    if (!kept || out != output || m != mode || !key.same(h)) return false;
    const std::size_t words = 1 + param::words * static_cast<std::size_t>(std::max(list[0], 0));
    return words == params.size() && std::equal(params.begin(), params.end(), list);
  }
  void keep(std::uint64_t before, std::int32_t h, bool out, std::int32_t m, const std::int32_t* list) {
    kept = true;
    key.take(before, h);
    output = out;
    mode = m;
    params.assign(list, list + 1 + param::words * std::max(list[0], 0));
  }
};

HostValueLayout& host_value_layout() {
  // One for the interface: every value action runs under the interface lock.
  static HostValueLayout layout;
  return layout;
}

// The steps of a fetch into row cells, one per target, planned for one statement and one
// assignment of targets and kept as the host-variable steps are.
struct RowCellsLayout {
  bool kept = false;
  StatementKey key;
  std::uint64_t version = 0;
  std::vector<HostValueStep> steps;

  bool serves(std::int32_t h, std::uint64_t cells_version) const {
    return kept && cells_version == version && key.same(h);
  }
};

RowCellsLayout& row_cells_layout() {
  static RowCellsLayout layout;
  return layout;
}

// The indicator that goes with a host target: a four-byte integer (host data type 4).
constexpr std::int32_t integer_host_type = 4;
constexpr std::int32_t indicator_bytes = 4;
constexpr std::array<std::int32_t, param::words> cell_indicator_entry{value_kind::indicator,
                                                                      integer_host_type, indicator_bytes, 0};

// Pairs the targets with the statement's output values one to one, as decvh3_c pairs output host
// variables with a query's values: a cell takes its value's text as a four-byte wide string, a
// host target the conversion its parameter entry names. A call's parameters are not listed in
// cells. 0, or the code of a target no value goes into; a mismatch is noted.
std::int32_t plan_row_cells(std::int32_t* status, RowCellsLayout& layout, std::int32_t statement,
                            const RowCells& cells) {
  const std::span<const CellTarget> targets = cells.targets();
  layout.kept = false;
  layout.steps.clear();
  const std::uint64_t frees = area_frees();
  const ValueWalk w = walk_of(statement, true, true);
  if (w.call || w.values != std::ssize(targets)) {
    status[conv_status::note] = value_note::mismatch;
    return 0;
  }
  constexpr std::int32_t cell_char_width = 4;
  for (std::int32_t k = 1; k <= w.values; ++k) {
    const std::int32_t entry = w.entry(k);
    if (entry == 0) {
      status[conv_status::note] = value_note::mismatch;
      return 0;
    }
    const CellTarget& t = targets[static_cast<std::size_t>(k - 1)];
    HostValueStep& step = layout.steps.emplace_back();
    if (t.host_type == 0) {
      step.value = value_descriptor_of(entry, cell_char_width, k);
      step.plan = plan_value(step.value.data(), host_var::wide_string);
      continue;
    }
    std::array<std::int32_t, 1 + 2 * param::words> list{2, value_kind::output, t.host_type, t.host_length,
                                                        t.host_fourth};
    std::copy(cell_indicator_entry.begin(), cell_indicator_entry.end(), list.begin() + 1 + param::words);
    if (const std::int32_t code = host_value_step(step, list.data(), 1, 2, 1, entry, k); code != 0)
      return code;
  }
  layout.kept = true;
  layout.key.take(frees, statement);
  layout.version = cells.version();
  return 0;
}

// The output values of the fetched row into the line of the scope in force.
void row_into_cells(std::int32_t* status, std::int32_t statement, RowCellsScope& scope) {
  status[conv_status::code] = 0;
  status[conv_status::note] = value_note::matched;
  const RowCells& cells = scope.cells();
  const std::span<const CellTarget> targets = cells.targets();
  RowCellsLayout& layout = row_cells_layout();
  if (!layout.serves(statement, cells.version())) {
    status[conv_status::code] = plan_row_cells(status, layout, statement, cells);
    if (status[conv_status::code] != 0 || !layout.kept) return;
  }
  const std::span<std::uint32_t> line = scope.line();
  const std::int32_t identifier = record(statement)[stmt::identifier];
  for (std::size_t k = 0; k < targets.size(); ++k) {
    const CellTarget& t = targets[k];
    HostValueStep& step = layout.steps[k];
    if (t.host_type == 0) {
      if (t.offset < 0 || t.width < 0 || t.offset > std::ssize(line) - t.width) {
        status[conv_status::note] = value_note::mismatch;
        return;
      }
      // The step's descriptor takes this row's offset and storage: nothing else of it changes.
      convert_into_cell(status, step.plan, step.value.data(),
                        line.subspan(static_cast<std::size_t>(t.offset), static_cast<std::size_t>(t.width)),
                        t.right_aligned, t.null_mark, identifier);
    } else {
      const std::array<void*, 2> addresses{t.host, t.indicator};
      run_step(status, step, addresses.data(), identifier);
    }
    if (status[conv_status::code] < 0) return;
  }
  scope.note_written();
}

}  // namespace
}  // namespace tavik::hli

using namespace tavik::hli;

void decvhconvert3_c(std::int32_t* status, const std::int32_t* params, std::int32_t operand,
                     std::int32_t operands, void* const* addresses, std::int32_t ordinal,
                     std::int32_t descriptor, std::int32_t entry, std::int32_t value_number,
                     std::int32_t statement) {
  static_cast<void>(descriptor);
  HostValueStep step;
  status[conv_status::code] = host_value_step(step, params, operand, operands, ordinal, entry, value_number);
  if (status[conv_status::code] != 0) return;
  run_step(status, step, addresses, record(statement)[stmt::identifier]);
}

void decvh3_c(std::int32_t* status, std::int32_t statement, const std::int32_t* params, void* const* addresses,
              std::int32_t mode) {
  status[conv_status::code] = 0;
  status[conv_status::note] = value_note::matched;
  const bool output = status[conv_status::direction] == conv_status::to_host;
  HostValueLayout& layout = host_value_layout();
  if (layout.serves(statement, output, mode, params)) {
    const std::int32_t identifier = record(statement)[stmt::identifier];
    for (const HostValueStep& step : layout.steps) {
      run_step(status, step, addresses, identifier);
      if (status[conv_status::code] < 0) return;
    }
    return;
  }
  layout.kept = false;
  layout.steps.clear();
  const std::uint64_t frees = area_frees();
  const ValueWalk w = walk_of(statement, output, true);
  const std::int32_t operands = std::max(params[0], 0);
  const std::int32_t code = interface_record()[iface::last_statement_code];
  if (w.values == 0 && code != call_statement_code && code != assignment_statement_code) {
    std::int32_t host_variables = 0;
    for (std::int32_t p = 1; p <= operands; ++p) {
      const std::int32_t kind = param_entry(params, p)[param::kind];
      if (kind == value_kind::input || kind == value_kind::output) ++host_variables;
    }
    const std::int32_t other =
        w.call ? std::max(lrsndcountparm2_c(dynde3(), w.descriptor, w.section, output ? 1 : 2), 0) : 0;
    if (host_variables > other) {
      status[conv_status::note] = value_note::mismatch;
    } else {
      status[conv_status::note] = output && w.call && mode == host_mode::any ? value_note::matched : value_note::no_values;
    }
    return;
  }
  const std::int32_t identifier = record(statement)[stmt::identifier];
  std::int32_t converted = 0;
  std::int32_t walked = 0;
  std::int32_t ordinal = 0;
  for (std::int32_t p = 1; p <= operands; ++p) {
    const std::int32_t* e = param_entry(params, p);
    if (e[param::type] != 0) ++ordinal;
    if (!mode_admits(e[param::kind], mode)) continue;
    std::int32_t entry = 0;
    if (!w.call) {
      if (converted >= w.values) {
        status[conv_status::note] = value_note::mismatch;
        return;
      }
      entry = w.entry(++walked);
    } else {
      // A call's host variables stand for all its parameters in mode 0; otherwise for the
      // parameters of the direction only.
      for (;;) {
        if (walked >= w.entries) {
          status[conv_status::note] = value_note::mismatch;
          return;
        }
        const std::int32_t candidate = w.entry(++walked);
        if (candidate != 0 && w.of_direction(candidate)) {
          entry = candidate;
          break;
        }
        if (mode == host_mode::any) break;
      }
      if (entry == 0) continue;
    }
    if (entry == 0) {
      status[conv_status::note] = value_note::mismatch;
      return;
    }
    HostValueStep& step = layout.steps.emplace_back();
    status[conv_status::code] = host_value_step(step, params, p, operands, ordinal, entry, walked);
    if (status[conv_status::code] != 0) return;
    run_step(status, step, addresses, identifier);
    if (status[conv_status::code] < 0) return;
    ++converted;
  }
  if (converted < w.values) {
    status[conv_status::note] = value_note::mismatch;
    return;
  }
  // A statement without values is judged by the statement code of the call as well: it is
  // walked every time.
  if (w.values > 0) layout.keep(frees, statement, output, mode, params);
}

void decvd3(std::int32_t* status, const std::int32_t* statement, void* s) {
  status[conv_status::code] = 0;
  status[conv_status::truncated] = 0;
  status[conv_status::note] = value_note::matched;
  const bool output = status[conv_status::direction] == conv_status::to_host;
  const ValueWalk w = walk_of(*statement, output, false);
  if (w.values < 1) {
    status[conv_status::note] = value_note::no_values;
    return;
  }
  const std::int32_t used = sqlda::used(s);
  const std::int32_t allocated = sqlda::allocated(s);
  if (used < 1 || allocated < 1) {
    status[conv_status::note] = value_note::empty_sqlda;
    return;
  }
  // More entries than values is a mismatch; so is, for input, an SQLDA that gives fewer
  // values than the statement takes: the engine would read values nobody wrote.
  if (used > w.values || (!output && used < w.values)) status[conv_status::note] = value_note::mismatch;
  const std::int32_t stride = sqlda::entry_stride(s);
  if (stride == 0 || used > allocated) {
    status[conv_status::code] = sqlda_invalid;
    return;
  }
  decom3().assembled_input_length = 0;
  const std::int32_t count = std::min(w.values, used);
  std::int32_t walked = 0;
  for (std::int32_t k = 0; k < count; ++k) {
    std::int32_t entry = 0;
    while (entry == 0 && walked < w.entries) {
      const std::int32_t candidate = w.entry(++walked);
      if (candidate != 0 && w.of_direction(candidate)) entry = candidate;
    }
    if (entry == 0) {
      status[conv_status::note] = value_note::mismatch;
      return;
    }
    std::uint8_t* v = sqlda::entry(s, stride, k);
    const std::int32_t sqltype = sqlda::get<std::int16_t>(v, TAVIK_SQLVAR_SQLTYPE);
    const std::int32_t index = sqltype / 4 - first_sqlda_type / 4;
    const std::int32_t low = sqltype & 3;
    std::int32_t host = sqltype < first_sqlda_type || index >= sqlda_type_words || low > 1
                            ? -1
                            : decsp3[static_cast<std::size_t>(index)];
    if (host < 0) {
      status[conv_status::code] = value_code::no_host_type;
      return;
    }
    if (low == 1) host += host_var::with_indicator;
    const std::int32_t length = (sqltype & ~1) == 484 ? sqlda::get<std::uint16_t>(v, TAVIK_SQLVAR_SQLLEN)
                                                        : sqlda::get<std::int16_t>(v, TAVIK_SQLVAR_SQLLEN);
    void* const data = sqlda::get<void*>(v, TAVIK_SQLVAR_SQLDATA);
    void* const indicator = sqlda::get<void*>(v, TAVIK_SQLVAR_SQLIND);
    auto value = value_descriptor_of(entry, 1, walked);
    decvp3_c(status, value.data(), &data, host, length, &indicator, sqlda_indicator_bytes,
             record(*statement)[stmt::identifier]);
    if (status[conv_status::code] < 0) return;
  }
}

void dewdv3_c(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses,
              std::int32_t flag) {
  Decom3& d = decom3();
  std::int32_t& result = control[1];
  result = 0;
  std::int32_t h = 0;
  std::int32_t identifier = area[0];
  std::int32_t looked = 0;
  const bool opening = is_dynamic_open_code(control[0]);
  if (opening) {
    deluc2_c(&looked, &h, &identifier, params, addresses, control[3]);
  } else {
    std::array<char, name_bytes> name{};
    std::int32_t length = 0;
    delus2_c(&looked, &h, &identifier, name.data(), &length, params, addresses, control[3],
             stmt_code::unknown_statement);
  }
  if (looked != 0 || h == 0) {
    result = looked < 0 ? looked : 0;
    return;
  }
  if (d.pending_statement != 0 && d.pending_kind == pending_open) {
    std::int32_t st = 0;
    delop3_c(&st, d.pending_statement);
    if (st != 0) {
      result = st;
      return;
    }
  }
  if (!compiled_for_use(control, h, opening ? stmt_code::unknown_open : stmt_code::unknown_statement)) return;
  // The values of this statement start the value area.
  d.assembled_input_length = 0;
  std::array<std::int32_t, conv_status::words> status{0, 1, 0, 0};
  void* s = nullptr;
  const std::int32_t found = sqlda_operand(params, addresses, &s);
  if (found < 0) {
    status[conv_status::code] = found;
  } else if (found > 0) {
    decvd3(status.data(), &h, s);
  } else {
    decvh3_c(status.data(), h, params, addresses, flag == 0 ? host_mode::any : host_mode::input_only);
  }
  if (status[conv_status::code] < 0) {
    result = status[conv_status::code];
  } else if (status[conv_status::note] == value_note::matched || status[conv_status::note] == value_note::no_values) {
    d.pending_statement = h;
    d.pending_kind = pending_execute;
    return;
  } else {
    result = value_code::input_mismatch;
  }
  d.assembled_input_length = 0;
}

void tavik::hli::read_output_values(std::int32_t* control, std::int32_t* area, const std::int32_t* params,
                                    void* const* addresses, std::int32_t flag, std::int32_t fetched) {
  std::int32_t& result = control[1];
  result = 0;
  std::int32_t* r = interface_record();
  if (r == nullptr || dynde3() == nullptr) {
    result = hli_code::not_connected;
    return;
  }
  std::int32_t h = 0;
  if (fetched != 0 && params[0] <= 0 && area[0] > 0 && record(fetched)[stmt::identifier] == area[0]) {
    // With no operand to name a statement, the lookup by name would find the one statement of
    // the connection with this identifier: the one the fetch found.
    h = fetched;
    r[iface::current_statement] = area[0];
  } else {
    std::int32_t identifier = area[0];
    std::array<char, name_bytes> name;  // blank-filled by the lookup before anything reads it
    std::int32_t length = 0;
    std::int32_t looked = 0;
    delus2_c(&looked, &h, &identifier, name.data(), &length, params, addresses, control[3],
             value_code::no_statement);
    if (h == 0 && looked == value_code::no_statement) {
      // A cursor the fetch found by its name is the statement whose row is read.
      std::int32_t by_cursor = 0;
      identifier = area[0];
      deluc2_c(&by_cursor, &h, &identifier, params, addresses, control[3]);
    }
    if (h == 0) {
      result = looked < 0 ? looked : value_code::no_statement;
      return;
    }
  }
  if (const std::int32_t request = record(h)[stmt::server_status]; request != 0) {
    result = request;
    return;
  }
  std::array<std::int32_t, conv_status::words> status{0, conv_status::to_host, 0, 0};
  void* s = nullptr;
  const std::int32_t found = sqlda_operand(params, addresses, &s);
  decom3().assembled_input_length = 0;
  if (found < 0) {
    status[conv_status::code] = found;
  } else if (found > 0) {
    decvd3(status.data(), &h, s);
  } else if (RowCellsScope* cells = row_cells_in_force(); cells != nullptr && params[0] == 0) {
    row_into_cells(status.data(), h, *cells);
  } else {
    decvh3_c(status.data(), h, params, addresses, flag == 0 ? host_mode::any : host_mode::output_only);
  }
  decom3().assembled_input_length = 0;
  result = status[conv_status::code];
  if (result >= 0) {
    if (status[conv_status::note] == value_note::empty_sqlda) {
      set_value_warning(empty_sqlda_warning_bit);
    } else if (status[conv_status::note] != value_note::matched) {
      result = value_code::output_mismatch;
    }
  }
  if (status[conv_status::truncated] != 0) set_value_warning(truncation_warning_bit);
}

void derdv3_c(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses,
              std::int32_t flag) {
  read_output_values(control, area, params, addresses, flag, 0);
}
