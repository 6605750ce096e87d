// ALTER TABLE: the column changes and the table constraints.
#include "compiler/ddlexec/alter_table.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "compiler/ddlexec/executor_support.h"
#include "compiler/ddlexec/regen/sql_text.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_nodes.h"

namespace tavik::compiler::ddl {
namespace alter_table_exec {

using namespace support;

namespace code {
// Statuses are numbered by each catalog adapter for itself, so these codes can't be looked up from
// a status alone. Status 4, for one, is key_with_rows after qqdacu but key_column_unknown after
// qqdatu. Every function below keeps the mapping that belongs to the adapter it calls.
constexpr std::int32_t table_unknown = -12501;
constexpr std::int32_t no_privilege_on = -12503;
constexpr std::int32_t duplicate_column = -12511;
constexpr std::int32_t invalid_type = -12512;
constexpr std::int32_t object_unknown = -12517;
constexpr std::int32_t not_null_without_default = -12526;
constexpr std::int32_t foreign_count_differs = -12547;
constexpr std::int32_t null_databank = -12550;
constexpr std::int32_t null_databank_reference = -12551;
constexpr std::int32_t domain_unknown = -12561;
constexpr std::int32_t key_row_too_long = -12565;
constexpr std::int32_t row_too_long = -12566;
constexpr std::int32_t foreign_too_many = -12572;
constexpr std::int32_t default_incompatible = -12577;
constexpr std::int32_t no_unique_constraint = -12579;
constexpr std::int32_t unique_too_many = -12581;
constexpr std::int32_t too_many_columns = -12590;
constexpr std::int32_t column_unknown = -12593;
constexpr std::int32_t only_column = -12594;
constexpr std::int32_t column_has_dependants = -12595;
constexpr std::int32_t no_default = -12596;
constexpr std::int32_t type_in_key = -12597;
constexpr std::int32_t domain_change = -12598;
constexpr std::int32_t type_change_unsupported = -12599;
constexpr std::int32_t type_used_elsewhere = -12600;
constexpr std::int32_t primary_key_exists = -12623;
constexpr std::int32_t unique_duplicates = -12624;
constexpr std::int32_t referential_criteria = -12625;
constexpr std::int32_t check_criteria = -12626;
constexpr std::int32_t key_column_unknown = -12627;
constexpr std::int32_t referenced_unknown = -12628;
constexpr std::int32_t foreign_not_unique = -12629;
constexpr std::int32_t constraint_has_dependants = -12630;
constexpr std::int32_t key_with_rows = -12631;
constexpr std::int32_t collation_unknown = -12632;
constexpr std::int32_t collation_not_character = -12636;
constexpr std::int32_t lob_in_key = -12639;
constexpr std::int32_t lob_with_shadow = -12645;
constexpr std::int32_t constraint_exists = -12848;
constexpr std::int32_t lob_with_trigger = -12856;
}  // namespace code

namespace at_ = stmt::alter_table;
namespace ac = stmt::alter_constraint;

// Defaults of these two kinds aren't compared with the column's type by value_fits_type: NULL is
// judged by whether the column allows it, and a sequence value is left to the catalog.
constexpr std::int32_t null_value_kind = expr::kind_code::null_value;
constexpr std::int32_t sequence_value_kind = expr::kind_code::sequence_value;

// What every step of one statement needs: the root, the table and its id, and whether a
// check written in the statement asks for the table's rows to be checked.
struct Alteration {
  CompileContext& c;
  std::int32_t root;
  std::int32_t table_node;
  // Read once from table_node and kept unchanged, since messages and the schema check of
  // constraint names refer to it throughout the statement.
  Pair table;
  // Stays 0 until begin_change has succeeded. The adapters that follow identify the table by this
  // id and not by its name, so none of them may be called earlier.
  std::int32_t table_id = 0;
  // Set by add_column_checks and add_table_check, and read by run_alteration once the change has
  // gone through, to decide whether the transaction stays open.
  bool rows_to_check = false;

  const std::int32_t* start() const { return statement_start(c, root); }
  std::string table_shown() const { return shown(table); }
};

// A zero-terminated work-space name as the adapters take it.
const char* adapter_text(std::string_view name) { return name.empty() ? "" : name.data(); }
// Points into the pair itself, past the schema, so the pair must outlive the adapter call that
// uses it.
const char* name_part(const Pair& pair) { return pair.data() + pair_name_offset; }

// Where a message about a constraint points: its name when the statement gives one, else
// the table name.
const std::int32_t* constraint_at(Alteration& a, std::int32_t name_node) {
  return at(a.c, name_node != 0 ? name_node : a.table_node);
}

// The table change begins: the catalog answers the table's id.
std::int32_t begin_change(Alteration& a, std::int32_t columns, std::int32_t keys, std::int32_t uniques,
                          std::int32_t foreigns, std::int32_t checks) {
  std::int32_t status = 0;
  // The adapter works on a copy, so a.table keeps the name as the statement gave it for the
  // messages below.
  Pair name = a.table;
  // The catalog is told in advance how many columns, keys, uniques, foreign keys and checks will
  // follow, so the callers must count them before the first one is added. On success it fills in
  // a.table_id.
  qqdbat(&a.c, &status, &a.table_id, name.data(), columns, keys, uniques, foreigns, checks);
  switch (status) {
    case 0: return 0;
    case 1: refuse(a.c, at(a.c, a.table_node), code::table_unknown, 'A', a.table_shown()); break;
    case 2: refuse(a.c, at(a.c, a.table_node), msg::no_schema, 'I', object_schema(a.c, a.table)); break;
    default: unexpected(a.c, a.start(), status);
  }
  return status;
}

// Closes what begin_change opened. run_alteration calls it only when the change answered 0; after
// a refusal the change is left to the transaction's rollback.
std::int32_t end_change(Alteration& a) {
  std::int32_t status = 0;
  qqdeat(&a.c, &status, &a.table_id);
  if (status != 0) unexpected(a.c, a.start(), status);
  return status;
}

// The text of a default into a pool buffer (nullptr and 0 without a default): its length
// in characters, or refused after a report.
struct DefaultText {
  std::uint8_t* text = nullptr;
  std::int32_t chars = 0;
};
std::int32_t make_default_text(Alteration& a, std::int32_t value, DefaultText& out) {
  // No default is a success, with out left at nullptr and 0; the adapters are then given exactly
  // these two values.
  if (value == 0) return 0;
  out.text = pool_buffer(a.c, text_buffer_bytes);
  // The flag asks for the text in national form when the value has the national type. A negative
  // answer means that no text could be made from the value.
  out.chars = default_text(a.c, value, value_type_code(a.c, value) == national_type_code, out.text);
  if (out.chars >= 0) return 0;
  // The buffer is released here because callers return at once on a refusal. After a success it
  // belongs to the caller, who must pass it to free_default_text.
  MemFree(&a.c.pool, out.text);
  out = {};
  refuse(a.c, a.start(), msg::invalid_construction);
  return refused;
}
void free_default_text(Alteration& a, DefaultText& d) {
  if (d.text != nullptr) MemFree(&a.c.pool, d.text);
  // Clearing the pointer makes a second call harmless, but it also clears chars, so a caller that
  // still needs the length must take it beforehand, as change_default does.
  d = {};
}

// A default before it goes to the catalog: a sequence's use recorded, the value's type code
// completed in the node (the catalog reads it there). 0, or nonzero after a refusal.
std::int32_t prepare_default(Alteration& a, const char* column, std::int32_t value) {
  // The sequence's use is recorded against the table's id and the column, so begin_change must
  // have run. Values of other kinds skip the call, because the second operand is evaluated for
  // sequences only.
  if (get_word(a.c, value, expr::kind) == sequence_value_kind &&
      sequence_default(a.c, a.start(), a.table_id, column, value) != 0)
    return refused;
  // Only a missing type code is filled in; one already present in the node stays as it is.
  if (get_word(a.c, value, expr::type_class) == 0) set_word(a.c, value, expr::type_class, value_type_code(a.c, value));
  return 0;
}

// A constraint named with a schema must name the table's; the name pair, or false.
bool constraint_name(Alteration& a, std::int32_t name_node, Pair& name) {
  // The name is filled in before the schema is judged, so it holds the pair read even when the
  // answer is false. Callers then return refused without adding a message of their own.
  name = read_pair(a.c, name_node);
  return constraint_schema_ok(a.c, name_node, name, a.table);
}

// The condition of a check: analysed, regenerated, taken by the catalog (`add` calls the
// adapter with the text and answers the catalog's status and the check id) and stored with
// its source and tree. 0, or nonzero after a refusal.
template <typename Add>
std::int32_t add_check(Alteration& a, std::int32_t condition, std::int32_t mode, std::int32_t name_node,
                       const Pair& name, const Add& add) {
  CompileContext& c = a.c;
  std::uint8_t* buffer = pool_buffer(c, text_buffer_bytes);
  // The text is made before the analysis because the catalog wants it first: its answer supplies
  // the check id, and the analysis and the stored tree come after that id.
  const std::int32_t length = qrprin(&c, condition, print::expression, buffer, text_buffer_bytes);
  if (length < 0) {
    MemFree(&c.pool, buffer);
    refuse(c, a.start(), msg::invalid_construction);
    return refused;
  }
  std::int32_t check_id = 0;
  std::int32_t status = add(buffer, length, check_id);
  if (status == 0) {
    // The id goes into the condition before the tree is analysed and stored, so the stored tree
    // carries the number the catalog gave the check.
    set_word(c, condition, condition_constraint_id, check_id);
    qreana(&c, condition, mode, a.root);
    // The outcome of the analysis is read from the highest severity reported so far: warnings let
    // the check be stored, anything worse refuses it. The catalog has already taken the check by
    // then, so the nonzero answer is needed to have it rolled back.
    status = c.highest_severity > severity_warning
                 ? refused
                 : store_check(c, a.start(), a.table_id, a.table, condition, check_id, buffer, length);
  } else if (status == 2) {
    refuse(c, constraint_at(a, name_node), code::constraint_exists, 'B', shown(name));
  } else if (status == 3) {
    refuse(c, a.start(), code::check_criteria);
  } else {
    // This branch leaves early and therefore frees the buffer itself; the other branches share the
    // release at the end, after store_check has used the text.
    MemFree(&c.pool, buffer);
    unexpected(c, a.start(), status);
    return status;
  }
  MemFree(&c.pool, buffer);
  return status;
}

// --- Columns ------------------------------------------------------------------------------

// The condition of a NOT NULL check, built here: the complement the tree holds, column IS
// NULL, written as "column is not null".
std::int32_t not_null_condition(CompileContext& c, std::int32_t column_name) {
  const std::int32_t* pos = c.current_position.data();
  const std::int32_t name = qqccnm(&c, 0, column_name);
  // The comparison with a null operand is the tree's form of IS NULL. For a column QTY the tree
  // holds QTY IS NULL, while the regenerated text reads as the opposite, so the two must not be
  // brought into line with each other.
  return qqcbix(&c, pos, expr::kind_code::eq, qqccmx(&c, pos, name), qqcnux(&c, pos), 0, 0);
}

// Adds the checks of one column definition in list order and stops at the first that fails. The
// column must already be in the catalog, since qqdach names it.
std::int32_t add_column_checks(Alteration& a, std::int32_t definition, const char* column) {
  CompileContext& c = a.c;
  for (std::int32_t cell = get_word(c, definition, column_def::checks); cell != 0;
       cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t check = get_word(c, cell, ws::cell_element);
    std::int32_t condition = get_word(c, check, constraint::body);
    // A check without a body stands for NOT NULL. Its condition is built now and hung into the
    // check, so from here on it is treated like a written one.
    if (condition == 0) {
      condition = not_null_condition(c, get_word(c, definition, column_def::name));
      set_word(c, check, constraint::body, condition);
    } else {
      // Only a written condition asks for the existing rows to be checked. For NOT NULL the
      // catalog has already answered in add_column, where a column that needs a default and has
      // none is refused.
      a.rows_to_check = true;
    }
    // Each check starts its own count, so that objects named by an earlier check of the same
    // statement aren't taken for this one's.
    c.referenced_objects = 0;
    const std::int32_t name_node = get_word(c, check, constraint::name);
    Pair name{};
    if (!constraint_name(a, name_node, name)) return refused;
    const std::int32_t status =
        add_check(a, condition, analysis_mode::column_check, name_node, name,
                  [&](const std::uint8_t* text, std::int32_t bytes, std::int32_t& check_id) {
                    std::int32_t answer = 0;
                    qqdach(&c, &answer, &a.table_id, column, name_part(name), text, bytes, &check_id);
                    return answer;
                  });
    if (status != 0) return status;
  }
  return 0;
}

// Adds the key written with a single column, if there is one. The kind word goes to the catalog as
// it stands: 1 for a primary key, 2 for a unique one, the same values qreatb counts by.
std::int32_t add_column_key(Alteration& a, std::int32_t definition, const char* column,
                            const std::int32_t* column_at) {
  CompileContext& c = a.c;
  std::int32_t kind = get_word(c, definition, column_def::key_kind);
  if (kind == 0) return 0;
  const std::int32_t name_node = get_word(c, definition, column_def::key_name);
  Pair name{};
  if (!constraint_name(a, name_node, name)) return refused;
  std::int32_t status = 0;
  qqdacu(&c, &status, &a.table_id, name_part(name), column, &kind);
  switch (status) {
    case 0: return 0;
    case 2: refuse(c, constraint_at(a, name_node), code::constraint_exists, 'B', shown(name)); break;
    case 3: refuse(c, a.start(), code::primary_key_exists); break;
    case 4: refuse(c, a.start(), code::key_with_rows); break;
    case 7: refuse(c, a.start(), code::unique_too_many); break;
    case 8: refuse(c, a.start(), code::key_row_too_long); break;
    case 9: refuse(c, a.start(), code::null_databank, 'A', a.table_shown()); break;
    // Points at the column, because its type is what rules out the key; the other refusals without
    // a name concern the table as a whole.
    case 10: refuse(c, column_at, code::lob_in_key, 'E', column); break;
    default: unexpected(c, a.start(), status);
  }
  return status;
}

// Takes each REFERENCES clause of the column to the catalog in turn. The first refusal ends the
// loop, and the clauses already taken are undone with the whole statement.
std::int32_t add_column_foreign_keys(Alteration& a, std::int32_t definition, const char* column,
                                     const std::int32_t* column_at) {
  CompileContext& c = a.c;
  for (std::int32_t cell = get_word(c, definition, column_def::references); cell != 0;
       cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t foreign = get_word(c, cell, ws::cell_element);
    const std::int32_t name_node = get_word(c, foreign, foreign_key::name);
    Pair name{};
    if (!constraint_name(a, name_node, name)) return refused;
    const std::int32_t referenced_node = get_word(c, foreign, foreign_key::referenced_table);
    Pair referenced = read_pair(c, referenced_node);
    const std::int32_t targets = get_word(c, foreign, foreign_key::referenced_columns);
    // The foreign key consists of this one column, so it can match at most one target. REFERENCES
    // T(A, B) has two and is refused here without asking the catalog; a clause with one target or
    // none goes on.
    if (element_count(c, targets) > 1) {
      refuse(c, a.start(), code::foreign_count_differs);
      return refused;
    }
    const std::string_view target = name_text(c, first_element(c, targets));
    std::int32_t status = 0;
    qqdacf(&c, &status, &a.table_id, name_part(name), column, referenced.data(), adapter_text(target),
           get_word(c, foreign, foreign_key::delete_rule));
    const std::int32_t* referenced_at = at(c, referenced_node);
    switch (status) {
      // Goes on with the next clause of the for loop, not past the switch. The return below the
      // switch is therefore reached only by failures.
      case 0: continue;
      case 2: refuse(c, constraint_at(a, name_node), code::constraint_exists, 'B', shown(name)); break;
      case 3: privilege_refused(c, referenced_at, code::no_privilege_on, "REFERENCES", shown(referenced)); break;
      case 4: refuse(c, a.start(), code::referenced_unknown); break;
      case 5: refuse(c, referenced_at, code::no_unique_constraint); break;
      case 6: refuse(c, a.start(), code::referential_criteria); break;
      case 7: refuse(c, a.start(), code::foreign_too_many); break;
      case 8: refuse(c, a.start(), code::key_row_too_long); break;
      // The referenced table lies in a databank with the NULL option.
      case 9: refuse(c, referenced_at, code::null_databank_reference, 'A', shown(referenced)); break;
      case 10: refuse(c, column_at, code::lob_in_key, 'E', column); break;
      default: unexpected(c, a.start(), status);
    }
    return status;
  }
  return 0;
}

// Adds one column together with everything written in its definition. The default is completed and
// checked first, then the catalog creates the column, and only then can the key, the foreign keys
// and the checks refer to it by name.
std::int32_t add_column(Alteration& a, std::int32_t definition) {
  CompileContext& c = a.c;
  const std::int32_t name_node = get_word(c, definition, column_def::name);
  const char* column = adapter_text(name_text(c, name_node));
  const std::int32_t* column_at = at(c, name_node);

  const std::int32_t domain_node = get_word(c, definition, column_def::domain);
  const ColumnType column_type = column_type_of(c, definition);
  const std::int32_t type = column_type.type;
  const Pair& domain = column_type.domain;
  const bool of_domain = column_type.of_domain;

  const std::int32_t value = get_word(c, definition, column_def::default_value);
  const std::int32_t not_null = get_word(c, definition, column_def::not_null);
  if (value != 0) {
    if (prepare_default(a, column, value) != 0) return refused;
    const std::int32_t kind = get_word(c, value, expr::kind);
    // A NULL default fits unless the column is NOT NULL, so NOT NULL with DEFAULT NULL is refused
    // here. When type is 0, as for a domain, or the value comes from a sequence, nothing can be
    // compared yet and the catalog decides, with status 4 for a misfit. Other values are tested
    // against the written type.
    const bool fits = kind == null_value_kind ? not_null == 0
                      : type == 0 || kind == sequence_value_kind ? true
                                                                 : value_fits_type(c, type, value);
    if (!fits) {
      refuse(c, at(c, value, expr::position), code::default_incompatible);
      return refused;
    }
  }
  DefaultText text;
  if (make_default_text(a, value, text) != 0) return refused;
  const std::int32_t collation_node = get_word(c, definition, column_def::collation);
  Pair collation = read_pair(c, collation_node);

  std::int32_t status = 0;
  // Null pointers tell the catalog that no domain or no collation was given. The value node goes
  // along with the text because the catalog reads the type code that prepare_default completed
  // there.
  qqdacc(&c, &status, &a.table_id, column, type, of_domain ? domain.data() : nullptr, &text.chars, text.text,
         not_null, value, collation_node != 0 ? collation.data() : nullptr);
  // Released before the status is looked at, since nearly every case below returns at once.
  free_default_text(a, text);
  switch (status) {
    case 0: break;
    case 2: refuse(c, column_at, code::duplicate_column); return status;
    case 3: refuse(c, a.start(), code::invalid_type); return status;
    case 4: refuse(c, at(c, value, expr::position), code::default_incompatible); return status;
    case 5: refuse(c, at(c, domain_node), code::domain_unknown, 'G', shown(domain)); return status;
    case 6: refuse(c, column_at, code::not_null_without_default, 'E', column); return status;
    case 7: refuse(c, a.start(), code::too_many_columns); return status;
    case 8: refuse(c, a.start(), code::row_too_long); return status;
    case 10: refuse(c, a.start(), code::collation_unknown, 'O', shown(collation)); return status;
    case 11: refuse(c, column_at, code::collation_not_character, 'E', column); return status;
    case 12: refuse(c, column_at, code::lob_with_trigger); return status;
    case 13: refuse(c, column_at, code::lob_with_shadow); return status;
    default: unexpected(c, a.start(), status); return status;
  }
  // The order is key, foreign keys, checks, and the first nonzero answer is handed up unchanged.
  // Each step has already reported its own refusal, so no message is added here.
  if (const std::int32_t s = add_column_key(a, definition, column, column_at); s != 0) return s;
  if (const std::int32_t s = add_column_foreign_keys(a, definition, column, column_at); s != 0) return s;
  return add_column_checks(a, definition, column);
}

// SET DEFAULT or DROP DEFAULT: the catalog takes the text and answers the column's type,
// against which a value is checked afterwards (the rollback takes a refused one back).
std::int32_t change_default(Alteration& a, const char* column, const std::int32_t* column_at) {
  CompileContext& c = a.c;
  // A value of 0 means DROP DEFAULT: nothing is prepared, and the catalog receives a null text of
  // length 0.
  const std::int32_t value = get_word(c, a.root, at_::default_value);
  if (value != 0 && prepare_default(a, column, value) != 0) return refused;
  DefaultText text;
  if (make_default_text(a, value, text) != 0) return refused;
  std::int32_t status = 0;
  std::int32_t type = 0;
  qqdald(&c, &status, &a.table_id, column, text.text, &text.chars, &type);
  // Noted now because free_default_text sets the length back to 0.
  const bool stored_text = text.chars > 0;
  free_default_text(a, text);
  switch (status) {
    case 0: break;
    case 2: refuse(c, column_at, code::column_unknown, 'E', column); return status;
    case 3: refuse(c, column_at, code::no_default, 'E', column); return status;
    default: unexpected(c, a.start(), status); return status;
  }
  // There is nothing to compare after a DROP DEFAULT, or when the catalog answers no type for the
  // column.
  if (!stored_text || type == 0) return 0;
  const std::int32_t kind = get_word(c, value, expr::kind);
  if (kind == null_value_kind || kind == sequence_value_kind || value_fits_type(c, type, value)) return 0;
  refuse(c, at(c, value, expr::position), code::default_incompatible);
  // The catalog has stored the new default by now, so this must not be 0: only a failing answer
  // makes the transaction take it back.
  return refused;
}

// Gives the column a new type or a new domain, with an optional collation. Nothing is judged here;
// whether the change is possible is wholly the catalog's answer.
std::int32_t change_type(Alteration& a, const char* column, const std::int32_t* column_at) {
  CompileContext& c = a.c;
  const std::int32_t type = get_word(c, a.root, at_::type);
  // A type word of 0 means that a domain was written instead. Only then is the domain read, and
  // only then does its pointer go to the catalog, so the call carries one or the other.
  Pair domain = type == 0 ? read_pair(c, get_word(c, a.root, at_::domain)) : Pair{};
  const std::int32_t collation_node = get_word(c, a.root, at_::collation);
  Pair collation = read_pair(c, collation_node);
  std::int32_t status = 0;
  qqdalt(&c, &status, &a.table_id, column, type, type == 0 ? domain.data() : nullptr,
         collation_node != 0 ? collation.data() : nullptr);
  switch (status) {
    case 0: return 0;
    case 2: refuse(c, column_at, code::column_unknown, 'E', column); break;
    case 3: refuse(c, column_at, code::invalid_type, 'E', column); break;
    case 4: refuse(c, column_at, code::type_in_key, 'E', column); break;
    case 5: refuse(c, column_at, code::row_too_long, 'E', column); break;
    case 6: refuse(c, column_at, code::domain_change, 'E', column); break;
    case 7: refuse(c, column_at, code::type_change_unsupported, 'E', column); break;
    case 8: refuse(c, column_at, code::type_used_elsewhere, 'E', column); break;
    // The collation is unknown, or the column's type takes none.
    case 10: refuse(c, a.start(), code::collation_unknown, 'O', shown(collation)); break;
    case 11: refuse(c, column_at, code::collation_not_character, 'E', column); break;
    default: unexpected(c, a.start(), status);
  }
  return status;
}

std::int32_t drop_column(Alteration& a, const char* column, const std::int32_t* column_at) {
  // The word that chose this branch in alter_column doubles as the drop behaviour, so it is 0 or
  // greater here and is passed on as it is.
  std::int32_t behaviour = get_word(a.c, a.root, at_::action);
  std::int32_t status = 0;
  qqddrc(&a.c, &status, &a.table_id, column, &behaviour);
  switch (status) {
    case 0: return 0;
    case 2: refuse(a.c, column_at, code::column_unknown, 'E', column); break;
    case 3: refuse(a.c, column_at, code::only_column, 'E', column); break;
    case 4: refuse(a.c, column_at, code::column_has_dependants, 'E', column); break;
    default: unexpected(a.c, a.start(), status);
  }
  return status;
}

std::int32_t alter_column(Alteration& a) {
  const std::int32_t name_node = get_word(a.c, a.root, at_::column);
  const char* column = adapter_text(name_text(a.c, name_node));
  const std::int32_t* column_at = at(a.c, name_node);
  const std::int32_t action = get_word(a.c, a.root, at_::action);
  // The action word separates three changes: -1 for the default, anything lower for the type, 0
  // and above for a drop. DROP DEFAULT also has -1 and is told from SET DEFAULT by its missing
  // value.
  constexpr std::int32_t set_default = -1;
  if (action == set_default) return change_default(a, column, column_at);
  if (action < set_default) return change_type(a, column, column_at);
  return drop_column(a, column, column_at);
}

// --- Table constraints --------------------------------------------------------------------

// The names of a list into an adapter array; false after -message when there are too many.
bool constraint_columns(Alteration& a, std::int32_t list, NameArray& array, std::int32_t message) {
  // Zeros everywhere first: the copy below writes no terminator, and entries beyond the last name
  // have to be empty.
  array.fill('\0');
  // Tested before anything is copied, because the array has room for list_capacity names and the
  // loop below has no limit of its own.
  if (element_count(a.c, list) > list_capacity) {
    refuse(a.c, a.start(), message);
    return false;
  }
  std::size_t k = 0;
  for_each_element(a.c, list, [&](std::int32_t name) {
    // Name k starts at k times list_entry_bytes, so the first two names lie at 0 and at
    // list_entry_bytes. At most list_entry_bytes - 1 characters are copied, which keeps the last
    // byte of each entry zero; a longer name is cut off.
    name_text(a.c, name).substr(0, list_entry_bytes - 1).copy(array.data() + k++ * list_entry_bytes, list_entry_bytes - 1);
  });
  return true;
}

// Serves both PRIMARY KEY and UNIQUE; kind tells the catalog which. The statuses aren't those of
// add_column_key: 8 means a databank with the NULL option here, but a key row that is too long
// there.
std::int32_t add_key(Alteration& a, std::int32_t name_node, std::int32_t columns, std::int32_t kind) {
  CompileContext& c = a.c;
  Pair name{};
  if (!constraint_name(a, name_node, name)) return refused;
  NameArray array;
  if (!constraint_columns(a, columns, array, code::unique_too_many)) return refused;
  std::int32_t count = element_count(c, columns);
  std::int32_t status = 0;
  qqdatu(&c, &status, &a.table_id, name_part(name), &kind, &count, array.data());
  switch (status) {
    case 0: return 0;
    case 2: refuse(c, constraint_at(a, name_node), code::constraint_exists, 'B', shown(name)); break;
    case 3: refuse(c, a.start(), code::primary_key_exists); break;
    case 4: refuse(c, a.start(), code::key_column_unknown); break;
    case 5: refuse(c, a.start(), code::unique_duplicates); break;
    // The key's index record would be too long.
    case 6: refuse(c, a.start(), code::key_row_too_long); break;
    case 7: refuse(c, a.start(), code::unique_too_many); break;
    case 8: refuse(c, a.start(), code::null_databank, 'A', a.table_shown()); break;
    case 9: refuse(c, a.start(), code::lob_in_key); break;
    default: unexpected(c, a.start(), status);
  }
  return status;
}

// Passes both column lists to the catalog as fixed arrays with their counts. The counts aren't
// compared here, unlike in add_column_foreign_keys, so whether the lists match is for the catalog
// to answer.
std::int32_t add_foreign_key(Alteration& a, std::int32_t foreign) {
  CompileContext& c = a.c;
  const std::int32_t name_node = get_word(c, foreign, foreign_key::name);
  Pair name{};
  if (!constraint_name(a, name_node, name)) return refused;
  const std::int32_t names = get_word(c, foreign, foreign_key::columns);
  NameArray columns;
  if (!constraint_columns(a, names, columns, code::foreign_too_many)) return refused;
  const std::int32_t referenced_node = get_word(c, foreign, foreign_key::referenced_table);
  Pair referenced = read_pair(c, referenced_node);
  const std::int32_t targets = get_word(c, foreign, foreign_key::referenced_columns);
  // A second array is needed because both lists are handed over in the same call.
  NameArray referenced_columns;
  if (!constraint_columns(a, targets, referenced_columns, code::foreign_too_many)) return refused;
  std::int32_t count = element_count(c, names);
  std::int32_t referenced_count = element_count(c, targets);
  std::int32_t status = 0;
  qqdatf(&c, &status, &a.table_id, name_part(name), &count, columns.data(), referenced.data(), &referenced_count,
         referenced_columns.data(), get_word(c, foreign, foreign_key::delete_rule));
  const std::int32_t* referenced_at = at(c, referenced_node);
  switch (status) {
    case 0: return 0;
    case 2: refuse(c, constraint_at(a, name_node), code::constraint_exists, 'B', shown(name)); break;
    case 3: refuse(c, referenced_at, code::key_column_unknown); break;
    case 4: privilege_refused(c, referenced_at, code::no_privilege_on, "REFERENCES", shown(referenced)); break;
    case 5: refuse(c, a.start(), code::referenced_unknown); break;
    case 6: refuse(c, referenced_at, code::foreign_not_unique); break;
    case 7: refuse(c, a.start(), code::referential_criteria); break;
    case 8: refuse(c, a.start(), code::key_row_too_long); break;
    case 9: refuse(c, a.start(), code::foreign_too_many); break;
    // The referenced table lies in a databank with the NULL option.
    case 10: refuse(c, referenced_at, code::null_databank_reference, 'A', shown(referenced)); break;
    case 11: refuse(c, a.start(), code::lob_in_key); break;
    default: unexpected(c, a.start(), status);
  }
  return status;
}

std::int32_t add_table_check(Alteration& a, std::int32_t check) {
  CompileContext& c = a.c;
  const std::int32_t name_node = get_word(c, check, constraint::name);
  Pair name{};
  if (!constraint_name(a, name_node, name)) return refused;
  // Cleared before the analysis in add_check, as is done for each column check.
  c.referenced_objects = 0;
  const std::int32_t status =
      add_check(a, get_word(c, check, constraint::body), analysis_mode::table_check, name_node, name,
                [&](const std::uint8_t* text, std::int32_t bytes, std::int32_t& check_id) {
                  std::int32_t answer = 0;
                  // Differs from the column form only in naming no column, since the condition may
                  // concern several.
                  qqdath(&c, &answer, &a.table_id, name_part(name), text, bytes, &check_id);
                  return answer;
                });
  // Set only after a success. A table check has no built-in NOT NULL form, so the existing rows
  // have to be checked every time.
  if (status == 0) a.rows_to_check = true;
  return status;
}

std::int32_t drop_constraint(Alteration& a) {
  CompileContext& c = a.c;
  // The name comes from the same word that holds a primary key's name in qreatc. That causes no
  // clash, because a drop is recognised by the absence of any constraint to add.
  const std::int32_t name_node = get_word(c, a.root, ac::key_name);
  Pair name{};
  if (!constraint_name(a, name_node, name)) return refused;
  // Decides in the catalog what happens to objects that depend on the constraint; status 3 is the
  // answer when they prevent the drop.
  std::int32_t behaviour = get_word(c, a.root, ac::caller_word);
  std::int32_t status = 0;
  qqddrt(&c, &status, &a.table_id, name_part(name), &behaviour);
  switch (status) {
    case 0: return 0;
    case 2: refuse(c, constraint_at(a, name_node), code::object_unknown, 'B', shown(name)); break;
    case 3: refuse(c, constraint_at(a, name_node), code::constraint_has_dependants, 'B', shown(name)); break;
    default: unexpected(c, a.start(), status);
  }
  return status;
}

// Runs the change in the statement's transaction, which a check of the table's rows keeps
// open for the caller of the compile.
template <typename Change>
void run_alteration(Alteration& a, const Change& change) {
  CompileContext& c = a.c;
  in_dictionary_transaction(
      c, a.start(),
      [&]() -> std::int32_t {
        // Reset inside the callback and not before it, so that each run of the callback starts
        // without a mark left by an earlier one.
        a.rows_to_check = false;
        if (const std::int32_t status = change(); status != 0) return status;
        // The change counts as done only when the catalog has also closed it, so a failure here
        // fails the statement too.
        return end_change(a);
      },
      [&] {
        // The second callback answers whether the transaction stays open. Without a check to apply
        // to the rows it is false and the transaction ends here.
        if (!a.rows_to_check) return false;
        c.row_conversion_needed = 1;
        // The table's id is left in the context along with the flag, so that the caller knows
        // which table's rows to check before it ends the transaction.
        c.statement_value = a.table_id;
        return true;
      });
}

}  // namespace alter_table_exec
}  // namespace tavik::compiler::ddl

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;
using namespace tavik::compiler::ddl::support;
namespace ate = tavik::compiler::ddl::alter_table_exec;

void qreatb(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  const std::int32_t table_node = get_word(c, root, ate::at_::table);
  ate::Alteration a{c, root, table_node, read_pair(c, table_node)};
  // An answer of 0 ends the statement before any transaction is begun.
  if (qrcusr(&c, a.table.data()) == 0) return;
  const std::int32_t columns = get_word(c, root, ate::at_::added_columns);
  // Totals over all definitions, needed because qqdbat is told them up front. Two columns, the
  // first with key kind 1 and the second with one check, give 2 columns, 1 key, 0 uniques, 0
  // foreign keys and 1 check.
  std::int32_t added = 0, keys = 0, uniques = 0, foreigns = 0, checks = 0;
  for_each_element(c, columns, [&](std::int32_t definition) {
    ++added;
    const std::int32_t kind = get_word(c, definition, column_def::key_kind);
    if (kind == 1) ++keys;
    if (kind == 2) ++uniques;
    foreigns += element_count(c, get_word(c, definition, column_def::references));
    checks += element_count(c, get_word(c, definition, column_def::checks));
  });
  ate::run_alteration(a, [&]() -> std::int32_t {
    if (const std::int32_t status = ate::begin_change(a, added, keys, uniques, foreigns, checks); status != 0)
      return status;
    // Without added columns the statement changes or drops an existing one, and all five totals
    // were passed as 0.
    if (columns == 0) return ate::alter_column(a);
    std::int32_t status = 0;
    // The loop ends at the first column that fails, and its status becomes the answer for the
    // whole statement, so either all columns are added or none.
    for (std::int32_t cell = columns; cell != 0 && status == 0; cell = get_word(c, cell, ws::cell_next))
      status = ate::add_column(a, get_word(c, cell, ws::cell_element));
    return status;
  });
}

void qreatc(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  const std::int32_t check = get_word(c, root, ate::ac::check);
  if (c.compile_mode == mode_private_recompile) {
    // The stored source of a check compiled again: only its tree is stored anew.
    if (check == 0) return;
    // The check already exists in the catalog, so this way needs no table, no transaction and no
    // new id. The condition is analysed again and, unless that reports more than a warning, its
    // tree is written.
    const std::int32_t condition = get_word(c, check, constraint::body);
    qreana(&c, condition, analysis_mode::table_check, root);
    if (c.highest_severity > severity_warning) return;
    std::int32_t status = 0;
    // In this mode dictionary_option carries the id of the check being compiled again, and the new
    // tree is stored under it.
    std::int32_t id = c.dictionary_option;
    qrcast(&c, &status, &id, 3, condition);
    return;
  }
  const std::int32_t table_node = get_word(c, root, ate::ac::table);
  ate::Alteration a{c, root, table_node, read_pair(c, table_node)};
  if (qrcusr(&c, a.table.data()) == 0) return;
  const std::int32_t key = get_word(c, root, ate::ac::key_columns);
  const std::int32_t unique = get_word(c, root, ate::ac::unique);
  const std::int32_t foreign = get_word(c, root, ate::ac::foreign_key);
  const auto flag = [](std::int32_t word) { return word != 0 ? 1 : 0; };
  ate::run_alteration(a, [&]() -> std::int32_t {
    // The statement adds no columns and at most one constraint, so each flag is a count of 0 or 1.
    // For a drop all of them are 0.
    if (const std::int32_t status =
            ate::begin_change(a, 0, flag(key), flag(unique), flag(foreign), flag(check));
        status != 0)
      return status;
    constexpr std::int32_t primary_key_kind = 1;
    constexpr std::int32_t unique_kind = 2;
    // A primary key keeps its name in the root and its columns directly in the key word, whereas a
    // unique constraint is a node of its own with name and body. Both end up in add_key.
    if (key != 0) return ate::add_key(a, get_word(c, root, ate::ac::key_name), key, primary_key_kind);
    if (unique != 0)
      return ate::add_key(a, get_word(c, unique, constraint::name), get_word(c, unique, constraint::body), unique_kind);
    if (foreign != 0) return ate::add_foreign_key(a, foreign);
    if (check != 0) return ate::add_table_check(a, check);
    // None of the four kinds is present, which is how a DROP CONSTRAINT is told from an ADD.
    return ate::drop_constraint(a);
  });
}
