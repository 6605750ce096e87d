/*
 * Compares INTO targets, fetch orientations and positioned statements with what is known of the
 * SQL statement behind them, and files each finding as a diagnostic in the ccb instead of
 * returning it. Records are offsets in the pool, with 0 for none, and attributes form chains
 * linked by their next word. For SELECT INTO, spsis3_c finds the descriptor and first target and
 * hands them to spsis2_c; for FETCH, spsfs3_c goes from the cursor symbol to its SELECT, which
 * also ends in spsis2_c, or to its CALL. The error position lives in the ccb, so it is set before
 * the check that may report.
 */
#include "psm/spsis3.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spchk3.h"
#include "psm/spgen3.h"
#include "psm/sprsr3.h"
#include "psm/spsym3.h"
#include "psm/sptra3.h"
#include "psm/sptypes3.h"

namespace tavik::psm {

namespace {

namespace sis_ri = result_items;
namespace sis_tw = type_word;

constexpr std::int32_t sis_select_into = 137;
constexpr std::int32_t sis_single_row = 138;
constexpr std::int32_t sis_cursor_select = 139;
constexpr std::int32_t sis_update_current = 143;
constexpr std::int32_t sis_cursor_call = 146;
constexpr std::int32_t sis_assignment = 135;
constexpr std::int32_t sis_temporary = 1;
// Attribute kinds: 6, 9 and 13 are looked up on a symbol through spgsa3_c, while 8 is searched for
// directly in the chain of the FETCH.
constexpr std::int32_t sis_kind_cursor = 6;
constexpr std::int32_t sis_kind_orientation = 8;
constexpr std::int32_t sis_kind_query = 9;
constexpr std::int32_t sis_kind_routine = 13;
constexpr std::int32_t sis_marker_type = 40;
constexpr std::int32_t sis_role_cursor = 15;
// Cursor attribute words.
constexpr std::int32_t sis_scroll = 3;
// Source and updatability are word offsets in the declaration attribute; the three constants after
// them are values found there, 2 in the source word, 1 and 3 in the updatability word.
constexpr std::int32_t sis_source = 4;
constexpr std::int32_t sis_updatability = 6;
constexpr std::int32_t sis_source_call = 2;
constexpr std::int32_t sis_read_only = 1;
constexpr std::int32_t sis_listed_columns = 3;
// Orientations.
constexpr std::int32_t sis_next = 1;
constexpr std::int32_t sis_absolute = 5;
constexpr std::int32_t sis_relative = 6;

constexpr std::int32_t sis_record_mismatch = -12858;  // "The record <%> is not compatible with the <%>"
// More and fewer count the targets against the values: three targets for two items is more, one
// target for two items is fewer.
constexpr std::int32_t sis_into_more = -12758;
constexpr std::int32_t sis_into_fewer = -12757;
constexpr std::int32_t sis_fetch_more = -12760;
constexpr std::int32_t sis_fetch_fewer = -12759;
constexpr std::int32_t sis_not_scrollable = -12761;
constexpr std::int32_t sis_position_not_integer = -12762;
constexpr std::int32_t sis_not_deterministic = -12832;
constexpr std::int32_t sis_call_cursor = -12764;
constexpr std::int32_t sis_read_only_cursor = -12765;
constexpr std::int32_t sis_other_table = -12766;
constexpr std::int32_t sis_column_not_listed = -12767;

void sis_report(MemPool* pool, std::int32_t ccb, std::int32_t code, std::string_view text) {
  spbed3_c(pool, ccb, code, reinterpret_cast<const std::uint8_t*>(text.data()), 0,
           static_cast<std::int32_t>(text.size()), 1);
}
std::string_view sis_name(MemPool* pool, std::int32_t symbol) {
  // A symbol of 0 or below gives an empty name, and a negative stored length counts as 0. The view
  // refers to the pool's bytes and copies nothing.
  if (symbol <= 0) return {};
  return {reinterpret_cast<const char*>(address(pool, symbol, symbol::name)),
          static_cast<std::size_t>(std::max(rd(pool, symbol, symbol::name_length), 0))};
}
// The position stays in the ccb until it is set again, so later reports also point at this
// reference.
void sis_position(MemPool* pool, std::int32_t ccb, std::int32_t reference) {
  wr(pool, ccb, ccb::error_position, rd(pool, reference, attribute::source));
}
std::int32_t sis_symbol_attribute(MemPool* pool, std::int32_t symbol, std::int32_t kind) {
  // Starts at 0 so that callers can test for a symbol without the attribute.
  std::int32_t a = 0;
  spgsa3_c(pool, symbol, kind, &a);
  return a;
}
bool sis_is_reference(MemPool* pool, std::int32_t a, std::int32_t role) {
  return rd(pool, a, attribute::kind) == attribute::reference && rd(pool, a, attribute::role) == role;
}
// Returns the given attribute itself when it is already a target, so a caller that wants the
// following one must pass the attribute's next word.
std::int32_t sis_next_target(MemPool* pool, std::int32_t a) {
  while (a != 0 && !sis_is_reference(pool, a, reference_into)) a = rd(pool, a, attribute::next);
  return a;
}

// A data-type record of the compile pool, freed with its scope.
struct SisType {
  MemPool* pool;
  std::int32_t record;
  explicit SisType(MemPool* p) : pool(p), record(new_record(p, 4 * attribute_words(attribute::data_type))) {
    wr(pool, record, attribute::kind, attribute::data_type);
  }
  // Two copies would both free the same record.
  SisType(const SisType&) = delete;
  SisType& operator=(const SisType&) = delete;
  ~SisType() {
    if (record != 0) free_record(pool, record);
  }
};

// The result items of a descriptor, in order.
struct SisItems {
  MemPool* pool;
  std::int32_t descriptor;
  std::int32_t count;
  std::int32_t next = 0;
  // A missing descriptor or a negative count acts as an empty list, so left is false from the
  // start.
  SisItems(MemPool* p, std::int32_t d)
      : pool(p), descriptor(d), count(d == 0 ? 0 : std::max(rd(p, d, sis_ri::count), 0)) {}
  bool left() const { return next < count; }
  // Writes the next item's type into the record.
  void take(std::int32_t record) {
    // The item size comes from the descriptor: with 9 words an item, the second one starts at 17 +
    // 1 * 9 = 26. Call this only while left is true, since the index is not checked here.
    const std::int32_t item = sis_ri::first + next * rd(pool, descriptor, sis_ri::item_words);
    ++next;
    const std::int32_t code = rd(pool, descriptor, item + sis_ri::type);
    // The sign only marks a nullable item, so it is dropped before the front-end code is converted
    // to the compiler's. Just code, length and scale are written; the record's other words stay as
    // they were.
    wr(pool, record, sis_tw::code, spdtt3_c(code < 0 ? -code : code, 1));
    wr(pool, record, sis_tw::length, rd(pool, descriptor, item + sis_ri::length));
    wr(pool, record, sis_tw::scale, rd(pool, descriptor, item + sis_ri::scale));
  }
};

// Checks the assignment of a value of type `value` to a target of type `target`; reports
// a failure's code with one blank.
bool sis_assign(MemPool* pool, std::int32_t ccb, std::int32_t value, std::int32_t target) {
  // The check needs a record for its result type; only the status matters here, so the record goes
  // away on return. A nonzero status is itself the diagnostic code.
  const SisType result(pool);
  std::int32_t status = 0;
  spchkexpr2_c(&status, pool, result.record, value, sis_assignment, target);
  if (status == 0) return true;
  sis_report(pool, ccb, status, " ");
  return false;
}

// The ROW target's fields against the values `next_value` delivers (false when none is
// left), each checked by `check`; -12858 when the counts differ or a field is a row.
template <typename Next, typename Check>
void sis_row_walk(MemPool* pool, std::int32_t ccb, std::int32_t row_symbol, std::int32_t row_type,
                  std::string_view specification, Next next_value, Check check) {
  // The message takes two parameters in one text, parted by an FF byte: the row variable's name,
  // then the kind of specification.
  std::string parameters(sis_name(pool, row_symbol));
  parameters += '\xFF';
  parameters += specification;
  // These variables hold the traversal's state between calls, so the same set has to go into each
  // step of one walk.
  std::int32_t frames = 0, depth = 0, number = 0, current = 0, field = 0, position = 0;
  std::int32_t status = 0;
  // The walk's first step is the row itself.
  sptraversetype3_c(&status, pool, ccb, row_type, &frames, &depth, &number, &current, &field, &position);
  bool mismatch = false;
  bool stopped = false;
  while (!stopped) {
    status = 0;
    sptraversetype3_c(&status, pool, ccb, row_type, &frames, &depth, &number, &current, &field, &position);
    if (current == 0) break;
    // A field that is itself a row cannot take a single value, so it counts as a mismatch without
    // drawing one from the source.
    const std::int32_t value = rd(pool, current, attribute::type_code) == attribute::row_type_code ? 0 : next_value();
    if (value == 0) {
      mismatch = stopped = true;
    } else if (!check(value, current)) {
      // The check has reported its own diagnostic by now, so the walk ends without adding the
      // mismatch on top.
      stopped = true;
    }
  }
  // Reached with each field filled: a value still to come means the row is too short, as when
  // ROW(f, g) meets three items.
  if (!stopped && next_value() != 0) mismatch = true;
  // If the walk still holds frames, it is called once more with status 1 on entry instead of the 0
  // that asks for a step.
  if (frames != 0) {
    status = 1;
    sptraversetype3_c(&status, pool, ccb, row_type, &frames, &depth, &number, &current, &field, &position);
  }
  if (mismatch) sis_report(pool, ccb, sis_record_mismatch, parameters);
}

// The node of kind 139 or 146 in a cursor's query statement list, or 0.
std::int32_t sis_cursor_statement(MemPool* pool, std::int32_t query) {
  for (std::int32_t n = rd(pool, query, attribute::value); n != 0; n = rd(pool, n, node::next)) {
    const std::int32_t kind = rd(pool, n, node::kind);
    if (kind == sis_cursor_select || kind == sis_cursor_call) return n;
  }
  return 0;
}

std::int32_t sis_statement_record(MemPool* pool, std::int32_t node) {
  std::int32_t q = 0;
  spgpa3_c(pool, node, attribute::sql_statement, &q);
  return q;
}

// Count check of an INTO list: the first target left over, or items left over.
void sis_count_check(MemPool* pool, std::int32_t ccb, bool fetch, std::int32_t target_left, bool values_left) {
  // A leftover target takes precedence over leftover values. FETCH moves the error position to
  // that target; SELECT INTO keeps the position set earlier, normally that of the last target
  // compared.
  if (target_left != 0) {
    if (fetch) sis_position(pool, ccb, target_left);
    sis_report(pool, ccb, fetch ? sis_fetch_more : sis_into_more, " ");
  } else if (values_left) {
    sis_report(pool, ccb, fetch ? sis_fetch_fewer : sis_into_fewer, " ");
  }
}

// The FETCH INTO list against the result types of a result-set procedure's CALL.
void sis_fetch_from_call(MemPool* pool, std::int32_t ccb, std::int32_t call, std::int32_t first_target) {
  std::int32_t procedure_reference = 0;
  spsymboltype3_c(pool, rd(pool, call, node::attributes), symbol_type::procedure, &procedure_reference);
  // The result types sit among the procedure symbol's own attributes, as data type attributes in
  // column order.
  std::int32_t result_type = rd(pool, rd(pool, procedure_reference, attribute::symbol), symbol::attributes);
  // Skips attributes of other kinds and steps past the one it returns, so each call consumes a
  // result. Once the chain ends it keeps returning 0.
  const auto next_result = [&]() -> std::int32_t {
    while (result_type != 0 && rd(pool, result_type, attribute::kind) != attribute::data_type) {
      result_type = rd(pool, result_type, attribute::next);
    }
    const std::int32_t r = result_type;
    if (r != 0) result_type = rd(pool, r, attribute::next);
    return r;
  };
  const auto check_class = [&](std::int32_t result, std::int32_t target) {
    // The type check returns nothing used here, so a failure is recognised by a change in the
    // diagnostics word.
    const std::int32_t before = rd(pool, ccb, ccb::diagnostics);
    spchktype2_c(pool, ccb, spgdc3_c(rd(pool, result, attribute::type_code)), target);
    if (rd(pool, ccb, ccb::diagnostics) != before) return false;
    // A target with this type code has no type of its own yet to keep: it takes over code, length
    // and scale from the result column.
    if (rd(pool, target, attribute::type_code) == sis_marker_type) {
      for (std::int32_t k : {sis_tw::code, sis_tw::length, sis_tw::scale}) wr(pool, target, k, rd(pool, result, k));
    }
    return true;
  };
  std::int32_t target = first_target;
  if (target == 0) {
    if (next_result() != 0) sis_report(pool, ccb, sis_fetch_fewer, " ");
    return;
  }
  sis_position(pool, ccb, target);
  const std::int32_t first_symbol = rd(pool, target, attribute::symbol);
  const std::int32_t first_type = sis_symbol_attribute(pool, first_symbol, attribute::data_type);
  if (rd(pool, first_type, attribute::type_code) == attribute::row_type_code) {
    const std::int32_t before = rd(pool, ccb, ccb::diagnostics);
    sis_row_walk(pool, ccb, first_symbol, first_type, "cursor specification", next_result, check_class);
    // When the walk has reported something, the count check is left out so that one bad row does
    // not yield two errors.
    if (rd(pool, ccb, ccb::diagnostics) != before) return;
    target = sis_next_target(pool, rd(pool, target, attribute::next));
    // The walk has already tested for surplus results, so only further targets behind the row can
    // be wrong here.
    sis_count_check(pool, ccb, true, target, false);
    return;
  }
  for (std::int32_t result = next_result(); result != 0 && target != 0; result = next_result()) {
    sis_position(pool, ccb, target);
    const std::int32_t type = sis_symbol_attribute(pool, rd(pool, target, attribute::symbol), attribute::data_type);
    // The outcome is ignored on purpose of the loop: a column that does not fit is reported and
    // the following pairs are still checked.
    check_class(result, type);
    target = sis_next_target(pool, rd(pool, target, attribute::next));
    // Must be decided inside the loop, because its step would consume the next result. With two
    // targets and three results, the third is drawn here and gives -12759.
    if (target == 0) {
      sis_count_check(pool, ccb, true, 0, next_result() != 0);
      return;
    }
  }
  // Here the results ran out first, so the current target, if there is one, has no value.
  sis_count_check(pool, ccb, true, target, false);
}

}  // namespace

void spsis2_c(MemPool* pool, std::int32_t ccb, std::int32_t descriptor, std::int32_t first_target, std::int32_t node) {
  const bool fetch = rd(pool, node, node::kind) == sis_cursor_select;
  SisItems items(pool, descriptor);
  const std::int32_t first_symbol = rd(pool, first_target, attribute::symbol);
  if (rd(pool, first_symbol, symbol::type) == sis_temporary) {
    // A temporary of the expression linearizer takes the first item's type.
    const std::int32_t type = sis_symbol_attribute(pool, first_symbol, attribute::data_type);
    // Without a type record or an item there is nothing to copy, and the temporary stays as it is.
    if (type == 0 || !items.left()) return;
    items.take(type);
    std::int32_t collation = 0;
    // The descriptor items carry no collation that is read here, so it comes from a collation
    // reference in the statement's own chain and is marked as explicit.
    spsymboltype3_c(pool, rd(pool, node, node::attributes), symbol_type::collation, &collation);
    if (collation != 0) {
      wr(pool, type, sis_tw::collation, rd(pool, rd(pool, collation, attribute::symbol), symbol::identifier));
      wr(pool, type, sis_tw::explicit_collation, 1);
    }
    return;
  }
  sis_position(pool, ccb, first_target);
  const std::int32_t first_type = sis_symbol_attribute(pool, first_symbol, attribute::data_type);
  if (rd(pool, first_type, attribute::type_code) == attribute::row_type_code) {
    // One record serves all the items: each call overwrites it, so a value is valid only until the
    // next one is taken.
    SisType item(pool);
    const auto next_item = [&]() -> std::int32_t {
      if (!items.left()) return 0;
      items.take(item.record);
      return item.record;
    };
    const auto check = [&](std::int32_t value, std::int32_t field) { return sis_assign(pool, ccb, value, field); };
    sis_row_walk(pool, ccb, first_symbol, first_type, fetch ? "cursor specification" : "select into specification",
                 next_item, check);
    return;
  }
  std::int32_t target = sis_next_target(pool, first_target);
  SisType item(pool);
  // Stops at the end of the shorter list, so at most one side has something left for the count
  // check. A failed assignment does not end the loop.
  while (target != 0 && items.left()) {
    sis_position(pool, ccb, target);
    items.take(item.record);
    sis_assign(pool, ccb, item.record, sis_symbol_attribute(pool, rd(pool, target, attribute::symbol), attribute::data_type));
    target = sis_next_target(pool, rd(pool, target, attribute::next));
  }
  sis_count_check(pool, ccb, fetch, target, items.left());
}

void spsis3_c(MemPool* pool, std::int32_t ccb, std::int32_t node) {
  const std::int32_t q = sis_statement_record(pool, node);
  const std::int32_t descriptor = rd(pool, q, embedded::descriptor);
  // A statement without a descriptor has no items to compare with, so its INTO list passes
  // unreported.
  if (descriptor == 0) return;
  const std::int32_t target = sis_next_target(pool, rd(pool, node, node::attributes));
  if (target != 0) spsis2_c(pool, ccb, descriptor, target, node);
}

void spsfs3_c(MemPool* pool, std::int32_t ccb, std::int32_t chain) {
  std::int32_t cursor_reference = 0;
  spsymboltype3_c(pool, chain, symbol_type::cursor, &cursor_reference);
  if (cursor_reference == 0) {
    internal_error("ASY mismatch SPSFS3");
    sis_report(pool, ccb, status_internal, "");
    return;
  }
  sis_position(pool, ccb, cursor_reference);
  const std::int32_t cursor = rd(pool, cursor_reference, attribute::symbol);
  const std::int32_t declaration = sis_symbol_attribute(pool, cursor, sis_kind_cursor);
  const std::int32_t query = sis_symbol_attribute(pool, cursor, sis_kind_query);
  // The declaration supplies the scroll word and the query the statement list; the checks below
  // need both.
  if (declaration == 0 || query == 0) return;

  std::int32_t orientation = chain;
  while (orientation != 0 && rd(pool, orientation, attribute::kind) != sis_kind_orientation) {
    orientation = rd(pool, orientation, attribute::next);
  }
  // A FETCH without an orientation counts as NEXT, the one direction a cursor without SCROLL
  // accepts.
  const std::int32_t direction = orientation != 0 ? rd(pool, orientation, attribute::value) : sis_next;
  const bool scroll = rd(pool, declaration, sis_scroll) == 1;
  // The position value is examined only when this test passes, so a cursor that cannot scroll gets
  // one error, not two.
  if (direction != sis_next && !scroll) {
    sis_report(pool, ccb, sis_not_scrollable, sis_name(pool, cursor));
  } else if (direction == sis_absolute || direction == sis_relative) {
    // The position value is the first reference of the chain that names neither the
    // cursor nor an INTO target.
    std::int32_t value = chain;
    // In FETCH RELATIVE x FROM k INTO x, y the variable x is referenced twice; the role tells the
    // position value from the target.
    while (value != 0 && (rd(pool, value, attribute::kind) != attribute::reference || value == cursor_reference ||
                          rd(pool, value, attribute::role) == reference_into)) {
      value = rd(pool, value, attribute::next);
    }
    if (value != 0) {
      sis_position(pool, ccb, value);
      const std::int32_t type = sis_symbol_attribute(pool, rd(pool, value, attribute::symbol), attribute::data_type);
      const std::int32_t code = rd(pool, type, attribute::type_code);
      if (code != 3 && code != 7) sis_report(pool, ccb, sis_position_not_integer, sis_name(pool, cursor));
    }
  }

  // An orientation error does not end the check: the INTO list is still compared.
  const std::int32_t statement = sis_cursor_statement(pool, query);
  if (statement == 0) return;
  const std::int32_t first_target = sis_next_target(pool, chain);
  if (rd(pool, statement, node::kind) == sis_cursor_select) {
    const std::int32_t routine = sis_symbol_attribute(pool, rd(pool, ccb, ccb::routine_symbol), sis_kind_routine);
    if (rd(pool, routine, routine_attribute::deterministic) == 1) sis_report(pool, ccb, sis_not_deterministic, "");
    const std::int32_t descriptor = rd(pool, sis_statement_record(pool, statement), embedded::descriptor);
    if (descriptor == 0) return;
    if (first_target == 0) {
      // With no INTO target, even one item is too many; a descriptor with no items passes.
      if (SisItems(pool, descriptor).left()) sis_report(pool, ccb, sis_fetch_fewer, " ");
      return;
    }
    // Passes the cursor's SELECT instead of the FETCH node: its kind, 139, is what makes spsis2_c
    // use the FETCH codes.
    spsis2_c(pool, ccb, descriptor, first_target, statement);
    return;
  }
  // The statement search returns only kinds 139 and 146, so this one is a CALL.
  sis_fetch_from_call(pool, ccb, statement, first_target);
}

void spudc3_c(MemPool* pool, std::int32_t ccb, std::int32_t node) {
  const std::int32_t chain = rd(pool, node, node::attributes);
  std::int32_t cursor_reference = 0;
  spsymbolref3_c(pool, chain, sis_role_cursor, &cursor_reference);
  const std::int32_t cursor = rd(pool, cursor_reference, attribute::symbol);
  const std::int32_t declaration = sis_symbol_attribute(pool, cursor, sis_kind_cursor);
  if (declaration == 0) return;
  if (rd(pool, declaration, sis_source) == sis_source_call) {
    return sis_report(pool, ccb, sis_call_cursor, sis_name(pool, cursor));
  }
  if (rd(pool, declaration, sis_updatability) == sis_read_only) {
    return sis_report(pool, ccb, sis_read_only_cursor, sis_name(pool, cursor));
  }
  const std::int32_t select = sis_cursor_statement(pool, sis_symbol_attribute(pool, cursor, sis_kind_query));
  // The table comparison below needs a SELECT, so a cursor without one ends here.
  if (select == 0 || rd(pool, select, node::kind) != sis_cursor_select) return;
  const std::int32_t select_chain = rd(pool, select, node::attributes);
  std::int32_t cursor_table = 0;
  std::int32_t own_table = 0;
  spsymboltype3_c(pool, select_chain, symbol_type::table, &cursor_table);
  spsymboltype3_c(pool, chain, symbol_type::table, &own_table);
  const bool update = rd(pool, node, node::kind) == sis_update_current;
  const std::string_view statement = update ? "UPDATE CURRENT" : "DELETE CURRENT";
  // If either statement has no table reference, the tables cannot be matched, and this is reported
  // like a different table.
  if (cursor_table == 0 || own_table == 0) return sis_report(pool, ccb, sis_other_table, statement);
  // Each statement files its target table as a symbol of its own: they are compared by
  // name.
  if (sis_name(pool, rd(pool, cursor_table, attribute::symbol)) != sis_name(pool, rd(pool, own_table, attribute::symbol))) {
    sis_position(pool, ccb, own_table);
    return sis_report(pool, ccb, sis_other_table, statement);
  }
  // Only an UPDATE through a cursor with a column list has more to check; a DELETE names no
  // columns.
  if (!update || rd(pool, declaration, sis_updatability) != sis_listed_columns) return;
  std::int32_t listed = 0;
  spsymboltype3_c(pool, select_chain, symbol_type::column, &listed);
  std::int32_t set = 0;
  spsymboltype3_c(pool, chain, symbol_type::column, &set);
  // Runs from the first column reference to the end of the chain, so each column outside the list
  // gets its own report at its own position.
  for (; set != 0; set = rd(pool, set, attribute::next)) {
    if (rd(pool, set, attribute::kind) != attribute::reference) continue;
    const std::int32_t column = rd(pool, set, attribute::symbol);
    const std::int32_t type = rd(pool, column, symbol::type);
    // References to other symbols, such as variables, also occur in the chain and are not columns
    // to look up.
    if (type != symbol_type::column && type != symbol_type::sql_name) continue;
    bool found = false;
    for (std::int32_t l = listed; l != 0 && !found; l = rd(pool, l, attribute::next)) {
      if (rd(pool, l, attribute::kind) != attribute::reference) continue;
      // Columns are matched by name, like the tables above, not by symbol offset.
      found = sis_name(pool, rd(pool, l, attribute::symbol)) == sis_name(pool, column);
    }
    if (!found) {
      sis_position(pool, ccb, set);
      sis_report(pool, ccb, sis_column_not_listed, sis_name(pool, column));
    }
  }
}

}  // namespace tavik::psm
