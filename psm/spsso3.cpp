/*
 * Stores a compiled module, routine or trigger in the catalog through the dictionary's creators.
 * spsso3_c opens a dictionary transaction and sso_walk visits the symbols from the CCB's root
 * symbol, creating each definition it meets and then its parameters. sso_finish closes a
 * definition when the next one starts or the walk ends, since its uses and result columns need the
 * identifier the creator returned. SsoWork carries the walk's place and the names for a message,
 * and sso_report turns a failure into a diagnostic. With a caller's handle nothing is created: the
 * first definition's uses are recorded and the walk stops.
 */
#include "psm/spsso3.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "dictionary/ddwork/dd_work.h"
#include "dictionary/executors/level2_rows.h"
#include "dictionary/executors/routines.h"
#include "dictionary/primitives/routines.h"
#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spdlk3.h"
#include "psm/spgen3.h"
#include "psm/spsym3.h"

namespace tavik::psm {

namespace {

namespace ex = dictionary::executors;
namespace rd_desc = dictionary::primitives::routine_description;
namespace tr_desc = dictionary::primitives::trigger_description;
namespace par = ex::routine_parameter;

namespace sso_rd = routine_attribute;

namespace sso_tr = trigger_attribute;
// Words of the creator's trigger record that keep the transition rows' positions.
constexpr std::int32_t sso_record_old_row = 8;
constexpr std::int32_t sso_record_new_row = 9;
constexpr std::int32_t sso_when_most = 1200;  // characters of a WHEN condition stored

// A text span (attribute kind 3): its start and length in characters.
constexpr std::int32_t sso_kind_span = 3;
constexpr std::int32_t sso_span_start = 2;
constexpr std::int32_t sso_span_length = 3;
constexpr std::int32_t sso_parameter_mode = 3;  // of attribute kind 5

// Owner kind that goes with a caller's handle, in place of the kind of routine or trigger.
constexpr std::int32_t sso_handle_kind = 22;

constexpr std::int32_t sso_not_in_transaction = -12504;
constexpr std::int32_t sso_module_exists = -12749;
constexpr std::int32_t sso_procedure_exists = -12750;
constexpr std::int32_t sso_function_exists = -12830;
constexpr std::int32_t sso_no_schema = -12844;
constexpr std::int32_t sso_module_schema = -12845;
constexpr std::int32_t sso_trigger_schema = -12850;
constexpr std::int32_t sso_no_table = -12200;
constexpr std::int32_t sso_no_domain = -12561;
constexpr std::int32_t sso_no_routine = -12743;
constexpr std::int32_t sso_no_sequence = -12834;
constexpr std::int32_t sso_duplicate_parameter = -12751;
// Reported when ddior3 answers 1 or 3 for a use; its answers 2 and 4 mean that the used object was
// not found.
constexpr std::int32_t sso_use_not_stored = -19292;

// Blank-padded fixed name field of the creators.
using SsoPadded = std::array<std::uint8_t, name_bytes>;

// The name as a view into the symbol's record, not a copy, so it holds only as long as the record
// does. No symbol gives an empty view, and the stored length is clamped to 0 to name_bytes.
std::string_view sso_name(MemPool* pool, std::int32_t s) {
  if (s <= 0) return {};
  return {reinterpret_cast<const char*>(address(pool, s, symbol::name)),
          static_cast<std::size_t>(std::clamp(rd(pool, s, symbol::name_length), 0, name_bytes))};
}
const std::uint8_t* sso_bytes(std::string_view name) { return reinterpret_cast<const std::uint8_t*>(name.data()); }
std::int32_t sso_length(std::string_view name) { return static_cast<std::int32_t>(name.size()); }
// Cuts a longer name at name_bytes and fills a shorter one with blanks: ddcpa3_c and ddcrc3_c are
// given such a name without a length.
SsoPadded sso_padded(std::string_view name) {
  SsoPadded out;
  out.fill(' ');
  std::copy_n(name.begin(), std::min<std::size_t>(name.size(), out.size()), out.begin());
  return out;
}

// The schema symbol of the symbol's qualifier, 0 without one; *position its source offset.
std::int32_t sso_qualifier(MemPool* pool, std::int32_t s, std::int32_t* position = nullptr) {
  // Stays 0 when the symbol has no qualifier. Callers test the result against 0, so they rely on
  // reads through record 0 giving 0.
  std::int32_t reference = 0;
  if (s > 0) spsymbolref3_c(pool, rd(pool, s, symbol::attributes), role::qualifier, &reference);
  if (position != nullptr) *position = rd(pool, reference, attribute::source);
  return rd(pool, reference, attribute::symbol);
}

// The character at position p of a national text.
std::uint32_t sso_char(const std::uint8_t* text, std::int32_t p) {
  // A character takes three bytes, most significant first, so character p starts at byte 3 * p:
  // position 5 is bytes 15 to 17, and the bytes 00 00 28 there give 0x28, "(".
  const std::uint8_t* c = text + 3 * p;
  return (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
}

// The position just after the first "(" at or after `from` that is a token of its own:
// delimited identifiers and string literals (their doubled quotes included) are passed over,
// so a "(" inside a quoted table name does not count.
std::int32_t sso_after_parenthesis(const std::uint8_t* text, std::int32_t length, std::int32_t from) {
  // For the text "a(b" (x from 0, the quoted part covers positions 0 to 4, its "(" is not counted,
  // the one at position 6 is, and the result is 7. A negative start counts as 0.
  std::int32_t p = std::max(from, 0);
  while (p < length) {
    const std::uint32_t c = sso_char(text, p);
    if (c == '(') return p + 1;
    if (c == '"' || c == '\'') {
      // A doubled quote inside stands for the quote itself and stays inside.
      ++p;
      while (p < length) {
        if (sso_char(text, p) == c) {
          if (p + 1 < length && sso_char(text, p + 1) == c) {
            p += 2;
            continue;
          }
          // Leaves p on the closing quote; the step at the end of the outer loop moves past it.
          // Without that step the closing quote would be taken as the start of a new quoted part.
          break;
        }
        ++p;
      }
    }
    ++p;
  }
  // Also the answer for a quote that is never closed. The caller then gets a start at the end of
  // the text instead of a position past it.
  return length;
}

// The state of one registration: the walk's place and what the messages name.
struct SsoWork {
  // The first six members are given by spsso3_c in this order; the rest start at zero and change
  // as the walk goes on.
  MemPool* pool;
  std::int32_t ccb;
  const std::uint8_t* text;
  std::int32_t length;
  std::int32_t handle;
  std::int32_t* status;
  // Zero while no module was created; sso_routine then takes the whole text as the routine's own.
  std::int32_t module_id = 0;
  std::int32_t module_schema = 0;
  std::int32_t span = 0;            // text span of the next routine of a module
  std::int32_t ordinal = 0;         // routine ordinal of this walk
  std::int32_t parameter = 0;       // parameter ordinal within the current routine
  std::int32_t current = 0;         // the routine or trigger being stored
  std::int32_t owner_kind = 0;
  std::int32_t remembered = 0;      // the symbol messages name
  std::int32_t named = 0;           // the message parameter's symbol when not the remembered one
  std::int32_t named_reference = 0; // a reference whose qualified name is the message parameter
  bool table_named = false;         // the trigger's table names the message
  // Set once the current definition's uses are being recorded, so that sso_finish works once per
  // definition and later parameter symbols are no longer added to it.
  bool uses_done = false;

  // The two-word status area of the dictionary calls: the status goes in word 0, the session in
  // word 1. A fresh one is made for each call, so an earlier result cannot be taken for a new one.
  std::array<std::int32_t, 2> record() const { return {0, rd(pool, ccb, ccb::session)}; }
  std::int32_t default_schema() const { return rd(pool, ccb, ccb::default_schema); }
  // Const although it writes: the position goes into the CCB and not into this object.
  void at(std::int32_t position) const { wr(pool, ccb, ccb::error_position, position); }
  // Returns false so that a step can set the status and leave with one statement; false passes up
  // through sso_walk and ends the registration.
  bool fail(std::int32_t code) const {
    *status = code;
    return false;
  }
};

// Records every use on the routine's or trigger's chain.
bool sso_record_uses(SsoWork& w, std::int32_t owner) {
  MemPool* pool = w.pool;
  // A caller's handle replaces the owner's own identifier, because with a handle the owner was
  // never created here and has no identifier from a creator.
  const std::int32_t owner_id = w.handle != 0 ? w.handle : rd(pool, owner, symbol::identifier);
  const std::int32_t owner_kind = w.handle != 0 ? sso_handle_kind : w.owner_kind;
  for (std::int32_t a = rd(pool, owner, symbol::attributes); a > 0; a = rd(pool, a, attribute::next)) {
    if (rd(pool, a, attribute::kind) != attribute::reference) continue;
    std::int32_t use = 0;
    std::int32_t missing = 0;
    // The role gives the kind of use and the status to report if the object is missing. The four
    // table roles get uses 1 to 4, domains, routines and sequences keep 0, and references in other
    // roles are not recorded.
    switch (rd(pool, a, attribute::role)) {
      case 3: use = 1, missing = sso_no_table; break;
      case 5: use = 2, missing = sso_no_table; break;
      case 4: use = 3, missing = sso_no_table; break;
      case 6: use = 4, missing = sso_no_table; break;
      case 7: missing = sso_no_domain; break;
      case 8: missing = sso_no_routine; break;
      case 21: missing = sso_no_sequence; break;
      default: continue;
    }
    w.at(rd(pool, a, attribute::source));
    std::int32_t used = rd(pool, a, attribute::symbol);
    const std::int32_t type = rd(pool, used, symbol::type);
    std::array<std::uint8_t, key_bytes> key{};
    SsoPadded column_key{};
    std::int32_t table_id = 0;
    // Fills the blank-padded key of the used object, the separate column name and the identifier
    // of the column's table; both names are needed further down.
    spgob3_c(w.status, pool, w.ccb, used, key.data(), column_key.data(), &table_id);
    if (*w.status != 0) return false;
    // The column's table answers for it: the use is recorded against the table's id, under
    // the column's name.
    const bool column = type == symbol_type::column;
    if (column) wr(pool, used, symbol::identifier, table_id);
    // No identifier yet means the object was neither created in this walk nor looked up before. A
    // positive status of the lookup is cleared here, as the identifier left below 1 then leads to
    // the message for a missing object; a negative one ends the walk.
    if (rd(pool, used, symbol::identifier) == 0) {
      spddl3_c(w.status, pool, w.ccb, &used, key.data(), table_id, 0);
      if (*w.status < 0) return false;
      *w.status = 0;
    }
    // Kind 6 covers the types the switch does not name. Columns are among them, because their use
    // is recorded with the table's identifier.
    std::int32_t kind = 6;
    switch (type) {
      case symbol_type::trigger: kind = ex::routine_kind::trigger; break;
      case symbol_type::procedure: kind = ex::routine_kind::procedure; break;
      case symbol_type::function: kind = ex::routine_kind::function; break;
      case symbol_type::sequence: kind = 14; break;
      case symbol_type::domain: kind = 2; break;
      case symbol_type::collation: kind = 18; break;
      default: break;
    }
    const std::int32_t used_id = rd(pool, used, symbol::identifier);
    // Preset to "not found": without a handle an identifier below 1 skips the call to ddior3 and
    // is reported as missing. With a handle ddior3 is asked even then.
    std::int32_t result = 2;
    if (w.handle != 0 || used_id >= 1) {
      const auto* name = column ? column_key.data() : key.data();
      std::int32_t name_length = name_bytes;
      while (name_length > 0 && name[name_length - 1] == ' ') --name_length;
      if (!column) name_length = 0;  // only a column use names what it uses
      auto s = w.record();
      const std::int32_t none = 0;
      ddior3(s.data(), &owner_id, &owner_kind, nullptr, &none, &used_id, &kind, name, &name_length, &use);
      result = s[0];
    }
    if (result == 1 || result == 3) return w.fail(sso_use_not_stored);
    if (result == 2 || result == 4) {
      std::int32_t reference = a;
      // For a column the message names its table, taken from the column's qualifier reference, as
      // the missing status of the table roles speaks of a table. A column without a qualifier is
      // named itself.
      if (column) {
        std::int32_t table_reference = 0;
        spsymbolref3_c(pool, rd(pool, used, symbol::attributes), role::qualifier, &table_reference);
        if (table_reference != 0) reference = table_reference;
      }
      w.named_reference = reference;
      return w.fail(missing);
    }
    if (result < 0) return w.fail(result);
  }
  return true;
}

// The result columns of a procedure or function with result data types.
bool sso_result_columns(SsoWork& w, std::int32_t routine, std::int32_t descriptor) {
  MemPool* pool = w.pool;
  const std::int32_t count = rd(pool, descriptor, sso_rd::result_items);
  if (count <= 0) return true;
  std::int32_t type = 0;
  // The chain holds the data types of the items in one run and the references with their names
  // after it. With two items the order is type 1, type 2, name 1, name 2, so the loop below looks
  // for the first reference and both positions then advance in step.
  spgat3_c(pool, routine + symbol::attributes, attribute::data_type, &type, 2, 3);
  std::int32_t name = 0;
  for (std::int32_t a = rd(pool, type, attribute::next); a > 0 && name == 0; a = rd(pool, a, attribute::next)) {
    if (rd(pool, a, attribute::kind) == attribute::reference) name = a;
  }
  const bool function = rd(pool, descriptor, sso_rd::routine_class) == sso_rd::function;
  for (std::int32_t i = 0; i < count; ++i) {
    const SsoPadded padded = sso_padded(sso_name(pool, rd(pool, name, attribute::symbol)));
    std::array<std::int32_t, par::words> column{};
    // A function's result items are numbered from 0 and a procedure's from 1: two items get 0 and
    // 1, or 1 and 2.
    column[par::ordinal] = function ? i : i + 1;
    column[par::type] = rd(pool, type, attribute::type_code);
    column[par::length] = rd(pool, type, attribute::type_length);
    column[par::scale] = rd(pool, type, attribute::type_scale);
    auto s = w.record();
    ddcrc3_c(s.data(), rd(pool, routine, symbol::identifier), padded.data(), column.data());
    if (s[0] < 0) return w.fail(s[0]);
    type = rd(pool, type, attribute::next);
    name = rd(pool, name, attribute::next);
  }
  return true;
}

// The end of the routine or trigger being stored: its uses, result columns and end call.
bool sso_finish(SsoWork& w) {
  // The walk calls this at each definition, module and bracket and once more at its end, so a call
  // with nothing open or with the work already done has to be harmless.
  if (w.current == 0 || w.uses_done) return true;
  w.uses_done = true;
  if (!sso_record_uses(w, w.current)) return false;
  // With a handle the uses are all that is stored; the result columns and the end call belong to a
  // definition created here.
  if (w.handle != 0) return true;
  MemPool* pool = w.pool;
  // A trigger has no routine descriptor to read result items from.
  if (w.owner_kind != ex::routine_kind::trigger) {
    std::int32_t descriptor = 0;
    spgsa3_c(pool, w.current, attribute::routine, &descriptor);
    if (!sso_result_columns(w, w.current, descriptor)) return false;
  }
  auto s = w.record();
  const std::int32_t id = rd(pool, w.current, symbol::identifier);
  dderd3(s.data(), &id, &w.owner_kind);
  // Any answer but 0 is a failure here. A positive one is not a status of its own and becomes
  // status_dictionary_read; a negative one is passed on. For a trigger the error position is
  // cleared first.
  if (s[0] != 0) {
    if (w.owner_kind == ex::routine_kind::trigger) w.at(0);
    return w.fail(s[0] > 0 ? status_dictionary_read : s[0]);
  }
  return true;
}

// Creates the module and keeps its identifier both in the work area, where sso_routine reads it,
// and in the symbol.
bool sso_module(SsoWork& w, std::int32_t module) {
  MemPool* pool = w.pool;
  // The module's schema, written or the default one, is the schema of all its routines.
  const std::int32_t qualifier = sso_qualifier(pool, module);
  const std::int32_t schema = qualifier != 0 ? qualifier : w.default_schema();
  w.module_schema = schema;
  const std::string_view schema_name = sso_name(pool, schema);
  const std::string_view name = sso_name(pool, module);
  auto s = w.record();
  ddcmo3_c(s.data(), sso_bytes(schema_name), sso_length(schema_name), sso_bytes(name), sso_length(name),
           &w.module_id, w.text, w.length, rd(pool, w.ccb, ccb::routine_counter) + 1);
  if (s[0] == ex::create_module::exists) return w.fail(sso_module_exists);
  // Reported as a missing schema, so the message has to name the schema and not the module, which
  // is the remembered symbol.
  if (s[0] == ex::create_module::not_owner) {
    w.named = schema;
    return w.fail(sso_no_schema);
  }
  if (s[0] < 0) return w.fail(s[0]);
  wr(pool, module, symbol::identifier, w.module_id);
  return true;
}

// Creates one procedure or function from its descriptor. The ordinal counts the routines of this
// walk from 1, and the parameter count restarts so that each routine's parameters are numbered
// from 1.
bool sso_routine(SsoWork& w, std::int32_t routine) {
  MemPool* pool = w.pool;
  ++w.ordinal;
  w.parameter = 0;
  const bool function = rd(pool, routine, symbol::type) == symbol_type::function;
  std::int32_t descriptor = 0;
  spgsa3_c(pool, routine, attribute::routine, &descriptor);
  const std::int32_t qualifier = sso_qualifier(pool, routine);
  std::int32_t schema = qualifier;
  if (w.module_schema != 0) {
    // Compared by name and not by record number, as the same schema may be held by two symbols. A
    // routine written without a schema takes the module's.
    if (qualifier != 0 && sso_name(pool, qualifier) != sso_name(pool, w.module_schema)) {
      return w.fail(sso_module_schema);
    }
    schema = w.module_schema;
  } else if (schema == 0) {
    schema = w.default_schema();
  }
  std::array<std::int32_t, rd_desc::words> record{};
  if (w.module_id == 0) {
    record[rd_desc::module_offset] = 0;
    record[rd_desc::module_length] = w.length;
  } else {
    // The span comes from the last bracket before the routine. Leading blanks are cut from it
    // while its end stays put: start 40 and length 25 with two blanks become 42 and 23, both
    // ending at 65.
    std::int32_t start = rd(pool, w.span, sso_span_start);
    std::int32_t length = rd(pool, w.span, sso_span_length);
    while (length > 0 && start < w.length && sso_char(w.text, start) == ' ') ++start, --length;
    record[rd_desc::module_offset] = start;
    record[rd_desc::module_length] = length;
  }
  record[rd_desc::total_params] = rd(pool, descriptor, sso_rd::parameters);
  record[rd_desc::result_params] = rd(pool, descriptor, sso_rd::result_items);
  record[rd_desc::input_params] = rd(pool, descriptor, sso_rd::in_parameters);
  record[rd_desc::output_params] = rd(pool, descriptor, sso_rd::out_parameters);
  record[ex::routine_record::module_position] = w.ordinal;
  record[rd_desc::data_access] = rd(pool, descriptor, sso_rd::access);
  record[rd_desc::deterministic] = rd(pool, descriptor, sso_rd::deterministic);
  record[rd_desc::text_offset] = rd(pool, descriptor, sso_rd::text_start);
  record[rd_desc::text_length] = rd(pool, descriptor, sso_rd::text_length);
  const std::string_view schema_name = sso_name(pool, schema);
  const std::string_view name = sso_name(pool, routine);
  std::int32_t id = 0;
  auto s = w.record();
  w.owner_kind = function ? ex::routine_kind::function : ex::routine_kind::procedure;
  ddcrr3_c(s.data(), w.module_id, sso_bytes(schema_name), sso_length(schema_name), sso_bytes(name), sso_length(name),
           &id, w.text, record.data(), w.owner_kind);
  if (s[0] == ex::create_routine::exists) return w.fail(function ? sso_function_exists : sso_procedure_exists);
  if (s[0] == ex::create_routine::name_taken) {
    w.named = schema;
    return w.fail(sso_no_schema);
  }
  if (s[0] != 0) return w.fail(s[0]);
  // sso_parameter, sso_finish and the recording of uses read the identifier from the symbol. A
  // later use of this same routine also finds it here and needs no lookup in the dictionary.
  wr(pool, routine, symbol::identifier, id);
  return true;
}

// Creates the trigger from the CCB's trigger attribute and subject table, then stores its UPDATE
// OF columns one by one.
bool sso_trigger(SsoWork& w, std::int32_t trigger_symbol) {
  MemPool* pool = w.pool;
  const std::int32_t trigger = rd(pool, w.ccb, ccb::trigger);
  const std::int32_t qualifier = sso_qualifier(pool, trigger_symbol);
  const std::int32_t schema = qualifier != 0 ? qualifier : w.default_schema();
  // On entry when_length holds the position where the condition ends, not a length. With the "("
  // found at 56 and an end of 80, the start becomes 57 and the length 23; the length is kept
  // within 0 and sso_when_most. Both values go back into the attribute and from there into the
  // record.
  if (rd(pool, trigger, sso_tr::when_length) > 0) {
    const std::int32_t start =
        sso_after_parenthesis(w.text, w.length, rd(pool, trigger, sso_tr::column_list_end));
    wr(pool, trigger, sso_tr::when_start, start);
    wr(pool, trigger, sso_tr::when_length,
       std::clamp(rd(pool, trigger, sso_tr::when_length) - start, 0, sso_when_most));
  }
  const std::int32_t table = rd(pool, w.ccb, ccb::subject_table);
  std::int32_t table_qualifier_position = 0;
  const std::int32_t table_schema = sso_qualifier(pool, table, &table_qualifier_position);
  // A table written without a schema passes. One written with a schema must name the trigger's
  // own, whether that was written or is the default.
  if (table_schema != 0 && sso_name(pool, table_schema) != sso_name(pool, schema)) {
    return w.fail(sso_trigger_schema);
  }
  std::array<std::int32_t, tr_desc::words> record{};
  record[tr_desc::event] = rd(pool, trigger, sso_tr::event);
  record[tr_desc::timing] = rd(pool, trigger, sso_tr::time);
  record[tr_desc::orientation] = rd(pool, trigger, sso_tr::granularity);
  record[ex::trigger_record::text_length] = w.length;
  record[tr_desc::old_values] = rd(pool, trigger, sso_tr::old_table);
  record[tr_desc::new_values] = rd(pool, trigger, sso_tr::new_table);
  record[sso_record_old_row] = rd(pool, trigger, sso_tr::old_row);
  record[sso_record_new_row] = rd(pool, trigger, sso_tr::new_row);
  record[tr_desc::condition_offset] = rd(pool, trigger, sso_tr::when_start);
  record[tr_desc::condition_length] = rd(pool, trigger, sso_tr::when_length);
  record[tr_desc::action_offset] = rd(pool, trigger, sso_tr::action_start);
  record[tr_desc::action_length] = rd(pool, trigger, sso_tr::action_length);
  // The columns of UPDATE OF follow the trigger attribute on its chain.
  std::vector<std::int32_t> columns;
  for (std::int32_t a = rd(pool, trigger, attribute::next); a > 0; a = rd(pool, a, attribute::next)) {
    if (rd(pool, a, attribute::kind) == attribute::reference &&
        rd(pool, a, attribute::role) == role::trigger_column) {
      columns.push_back(rd(pool, a, attribute::symbol));
    }
  }
  record[tr_desc::column_list] = columns.empty() ? 0 : 1;
  // A statement trigger takes its aliases from the transition tables, any other from the
  // transition rows. A missing alias is passed as an empty name.
  const bool whole_table = rd(pool, trigger, sso_tr::granularity) == sso_tr::for_each_statement;
  const std::string_view old_alias =
      sso_name(pool, rd(pool, trigger, whole_table ? sso_tr::old_table_symbol : sso_tr::old_row_symbol));
  const std::string_view new_alias =
      sso_name(pool, rd(pool, trigger, whole_table ? sso_tr::new_table_symbol : sso_tr::new_row_symbol));
  const std::string_view schema_name = sso_name(pool, schema);
  const std::string_view name = sso_name(pool, trigger_symbol);
  const std::string_view table_name = sso_name(pool, table);
  std::int32_t id = 0;
  auto s = w.record();
  w.owner_kind = ex::routine_kind::trigger;
  ddcrt3_c(s.data(), sso_bytes(schema_name), sso_length(schema_name), sso_bytes(name), sso_length(name),
           sso_bytes(table_name), sso_length(table_name), &id, w.text, record.data(), sso_bytes(old_alias),
           sso_length(old_alias), sso_bytes(new_alias), sso_length(new_alias));
  // Moves the error position to the part at fault: the schema written on the table, or for other
  // answers above 1 the table itself. An answer of 1 or a negative one leaves the position as it
  // was.
  if (s[0] == ex::create_trigger::not_owner) {
    if (table_qualifier_position > 0) w.at(table_qualifier_position);
  } else if (s[0] > 1) {
    w.at(rd(pool, trigger, sso_tr::table_position));
  }
  switch (s[0]) {
    case 0:
      wr(pool, trigger_symbol, symbol::identifier, id);
      // The columns can be stored only now, since they are filed under the identifier the creator
      // has just returned. A positive answer becomes status_internal.
      for (const std::int32_t column : columns) {
        const std::string_view column_name = sso_name(pool, column);
        auto c = w.record();
        dditrc1_c(c.data(), id, sso_bytes(column_name), sso_length(column_name));
        if (c[0] != 0) return w.fail(c[0] < 0 ? c[0] : status_internal);
      }
      return true;
    case ex::create_trigger::name_taken: return w.fail(-12813);
    case ex::create_trigger::no_table: w.table_named = true; return w.fail(sso_no_table);
    case ex::create_trigger::through_synonym: return w.fail(-12810);
    case ex::create_trigger::view_not_instead_of: return w.fail(-12808);
    case ex::create_trigger::instead_of_on_table: return w.fail(-12809);
    case ex::create_trigger::null_databank: return w.fail(-12811);
    case ex::create_trigger::not_owner: w.named = schema; return w.fail(sso_no_schema);
    case ex::create_trigger::large_object_column: return w.fail(-12856);
    default: return w.fail(s[0]);
  }
}

// Stores one parameter of the current routine. The ordinal counts up from 1 in the order the walk
// meets them, whatever their mode.
bool sso_parameter(SsoWork& w, std::int32_t parameter) {
  MemPool* pool = w.pool;
  std::int32_t mode = 0;
  std::int32_t type = 0;
  spgsa3_c(pool, parameter, attribute::parameter_mode, &mode);
  spgsa3_c(pool, parameter, attribute::data_type, &type);
  std::array<std::int32_t, par::words> description{};
  description[par::ordinal] = ++w.parameter;
  description[par::mode] = rd(pool, mode, sso_parameter_mode);
  description[par::type] = rd(pool, type, attribute::type_code);
  description[par::length] = rd(pool, type, attribute::type_length);
  description[par::scale] = rd(pool, type, attribute::type_scale);
  const SsoPadded padded = sso_padded(sso_name(pool, parameter));
  auto s = w.record();
  ddcpa3_c(s.data(), rd(pool, w.current, symbol::identifier), padded.data(), description.data());
  if (s[0] == ex::parameter_refusal::duplicate) return w.fail(sso_duplicate_parameter);
  // Only the refusal for a duplicate has a message of its own; other answers above 1 become
  // status_internal and negative ones pass unchanged.
  if (s[0] > 1) return w.fail(status_internal);
  if (s[0] < 0) return w.fail(s[0]);
  return true;
}

// One walk over the definition; false at the first failure (its status in *w.status).
bool sso_walk(SsoWork& w) {
  MemPool* pool = w.pool;
  std::int32_t item = rd(pool, w.ccb, ccb::root_symbol);
  std::int32_t kind = item_symbol;
  std::int32_t stamp = 0;
  // Everything counted during a walk starts afresh, because spsso3_c may walk the same definition
  // again in a new transaction.
  w.ordinal = 0;
  w.parameter = 0;
  w.module_id = 0;
  w.current = 0;
  w.uses_done = false;
  while (true) {
    // Steps to the next symbol or attribute and says in kind which of the two it is; item 0 marks
    // the end.
    sptra3_c(w.status, pool, w.ccb, &item, &kind, 3, &stamp);
    if (*w.status != 0) return false;
    if (item == 0) break;
    if (kind == item_attribute) {
      const std::int32_t type = rd(pool, rd(pool, item, attribute::symbol), symbol::type);
      // Keeps the position of the reference that leads to a parameter or trigger, so that a
      // failure while storing that symbol has a place in the source.
      if (type == symbol_type::parameter || type == symbol_type::trigger) w.at(rd(pool, item, attribute::source));
      continue;
    }
    if (kind != item_symbol) continue;
    const std::int32_t type = rd(pool, item, symbol::type);
    // Only the definitions of this compile: a called routine has no routine descriptor.
    std::int32_t descriptor = 0;
    if (type == symbol_type::procedure || type == symbol_type::function) spgsa3_c(pool, item, attribute::routine, &descriptor);
    // A trigger symbol counts as a definition while the CCB holds a trigger, the symbol has no
    // identifier and no trigger has been taken. Once sso_trigger has run, meeting the symbol again
    // does not create it twice.
    const bool owner = descriptor != 0 || (type == symbol_type::trigger && rd(pool, w.ccb, ccb::trigger) != 0 &&
                                           rd(pool, item, symbol::identifier) == 0 && w.owner_kind != ex::routine_kind::trigger);
    if (owner || type == symbol_type::module || type == symbol_type::bracket) {
      // What came before is complete once the next definition starts.
      if (!sso_finish(w)) return false;
      // With a handle the first definition is the only one wanted, and its uses have just been
      // recorded.
      if (w.handle != 0 && w.uses_done) return true;
    }
    if (type == symbol_type::bracket) {
      std::int32_t span = 0;
      spgsa3_c(pool, item, sso_kind_span, &span);
      if (span != 0) {
        // Kept for the routine that follows this bracket; sso_routine takes its text from it.
        w.span = span;
        w.at(rd(pool, span, sso_span_start));
      }
      continue;
    }
    if (type == symbol_type::module) {
      w.remembered = item;
      if (w.handle == 0 && !sso_module(w, item)) return false;
      continue;
    }
    if (owner) {
      w.remembered = item;
      if (w.handle == 0) {
        const bool made = type == symbol_type::trigger ? sso_trigger(w, item) : sso_routine(w, item);
        if (!made) return false;
      }
      // Set after the creation succeeded, so sso_finish never works on a definition that has no
      // identifier. With a handle nothing was created and the handle stands in.
      w.current = item;
      w.uses_done = false;
      continue;
    }
    // A parameter is stored while its routine is open. With a handle, before the first definition
    // or after a definition was finished, parameter symbols are passed over.
    if (type == symbol_type::parameter && w.handle == 0 && w.current != 0 && !w.uses_done) {
      w.remembered = item;
      if (!sso_parameter(w, item)) return false;
    }
  }
  // The last definition has no successor that would have closed it.
  return sso_finish(w);
}

// The failure's report: the rolled-back transaction and one diagnostic naming what failed.
void sso_report(SsoWork& w) {
  MemPool* pool = w.pool;
  const std::int32_t code = *w.status;
  // A missing used object is named through its reference, and spbqd3_c gets that instead of a
  // finished name.
  if (w.named_reference != 0) {
    spbqd3_c(pool, w.ccb, code, w.named_reference);
    return;
  }
  std::string_view name = sso_name(pool, w.named != 0 ? w.named : w.remembered);
  // Room for a schema and a table name of full length with the dot between them; the name built
  // below is a view into this array.
  std::array<char, 2 * name_bytes + 1> dotted{};
  if (w.table_named) {
    const std::int32_t table = rd(pool, w.ccb, ccb::subject_table);
    const std::string_view schema = sso_name(pool, sso_qualifier(pool, table));
    const std::string_view table_name = sso_name(pool, table);
    std::size_t n = 0;
    if (!schema.empty()) {
      n = std::copy(schema.begin(), schema.end(), dotted.begin()) - dotted.begin();
      dotted[n++] = '.';
    }
    n = std::copy(table_name.begin(), table_name.end(), dotted.begin() + n) - dotted.begin();
    name = {dotted.data(), n};
  }
  // The message parameter is never empty: a single blank takes the place of a missing name.
  if (name.empty()) name = " ";
  spbed3_c(pool, w.ccb, code, sso_bytes(name), 0, sso_length(name), 1);
}

}  // namespace

// Without a handle the loop begins a transaction, walks, and ends it. A failed walk leads to a
// rollback and a diagnostic, and *status keeps the walk's failure.
void spsso3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text, std::int32_t length,
              std::int32_t handle) {
  *status = 0;
  // The driver's tests plan what the store answers without a catalog to store in.
  ++stub_state().stores;
  if (stub_state().store != nullptr) return stub_state().store(status, pool, ccb, handle);
  SsoWork w{pool, ccb, text, length, handle, status};
  // The transaction is the caller's: it is neither begun nor ended here and no diagnostic is made,
  // so the caller learns of a failure from *status alone.
  if (handle != 0) {
    sso_walk(w);
    sprsp3_c(pool, ccb + ccb::walk_stack);
    return;
  }
  while (true) {
    std::array<std::int32_t, 2> s{1, rd(pool, ccb, ccb::session)};
    ddbtr3(s.data());
    if (s[0] != 0) {
      *status = s[0] < 0 ? s[0] : sso_not_in_transaction;
      w.at(0);
      sso_report(w);
      return;
    }
    // These belong to one attempt; left over from an earlier one they would put the wrong name
    // into the message.
    w.named = 0;
    w.named_reference = 0;
    w.table_named = false;
    if (!sso_walk(w)) {
      sprsp3_c(pool, ccb + ccb::walk_stack);
      // The first word tells ddetr3 how to end: 1 rolls back, while the successful path below
      // passes 0. The answer to the rollback is not looked at, so the first failure stays in
      // *status.
      std::array<std::int32_t, 2> back{1, rd(pool, ccb, ccb::session)};
      ddetr3(back.data());
      sso_report(w);
      return;
    }
    std::array<std::int32_t, 2> end{0, rd(pool, ccb, ccb::session)};
    ddetr3(end.data());
    if (end[0] < 0) {
      *status = end[0];
      sso_report(w);
      return;
    }
    // A positive answer means the transaction did not end as stored, and the loop starts the
    // registration over in a new one.
    if (end[0] == 0) return;
  }
}

}  // namespace tavik::psm
