// CREATE TABLE: the executor, the columns and the table constraints.
#include "compiler/ddlexec/create_table.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/ddlexec/analysis/definition_analysis.h"
#include "compiler/ddlexec/analysis/type_classes.h"
#include "compiler/ddlexec/ddl_executor.h"
#include "compiler/ddlexec/executor_support.h"
#include "compiler/ddlexec/regen/literal_text.h"
#include "compiler/ddlexec/regen/sql_text.h"
#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/semantic/analysers.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/values/value_routines.h"
#include "compiler/front/workspace/workspace.h"
#include "runtime/parse/memory_pool.h"
#include "runtime/text/encodings.h"

namespace tavik::compiler::ddl {
namespace create_table_exec {

using namespace support;

namespace ct = stmt::create_table;

namespace code {
// Reported for a column defined twice and also for a name repeated inside a key, unique or foreign
// key list.
constexpr std::int32_t duplicate_column = -12511;
constexpr std::int32_t key_column_unknown = -12536;
constexpr std::int32_t default_incompatible = -12577;
constexpr std::int32_t table_exists = -12560;
constexpr std::int32_t no_databank = -12507;
constexpr std::int32_t no_privilege_on = -12503;
constexpr std::int32_t databank_unknown = -12523;
constexpr std::int32_t null_databank = -12550;
constexpr std::int32_t too_many_columns = -12544;
constexpr std::int32_t constraint_exists = -12848;
constexpr std::int32_t invalid_type = -12512;
constexpr std::int32_t domain_unknown = -12561;
constexpr std::int32_t row_too_long = -12566;
constexpr std::int32_t lob_in_key = -12639;
constexpr std::int32_t collation_unknown = -12632;
constexpr std::int32_t collation_not_character = -12636;
constexpr std::int32_t lob_with_shadow = -12645;
// Reported in two places: by qrctak itself when a list exceeds list_capacity, and for the
// catalog's answer 4.
constexpr std::int32_t unique_too_many = -12581;
constexpr std::int32_t not_a_column = -12540;
constexpr std::int32_t key_row_too_long = -12565;
constexpr std::int32_t foreign_too_many = -12572;
constexpr std::int32_t foreign_column_unknown = -12585;
constexpr std::int32_t foreign_count_differs = -12547;
constexpr std::int32_t table_unknown = -12200;
constexpr std::int32_t null_databank_reference = -12551;
constexpr std::int32_t no_unique_constraint = -12579;
constexpr std::int32_t not_type_compatible = -12546;
}  // namespace code

// Defaults of these two kinds do not go through the plain type check in qrctcc: NULL is judged by
// whether the column may be null, and a sequence value by sequence_default.
constexpr std::int32_t null_value_kind = expr::kind_code::null_value;
constexpr std::int32_t sequence_value_kind = expr::kind_code::sequence_value;

// The 1-based place of an element in a list; 0 when it is not there.
std::int32_t place_of(CompileContext& c, std::int32_t list, std::int32_t element) {
  // The comparison is by node and not by name, so of two definitions with the same name each has
  // its own place.
  std::int32_t k = 0;
  for (std::int32_t cell = list; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    ++k;
    if (get_word(c, cell, ws::cell_element) == element) return k;
  }
  return 0;
}

// The catalog's marks of a foreign key's columns.
using Marks = std::array<std::int32_t, list_capacity>;

// The column definitions named `name`: how many, the first and the last.
struct Named {
  // The count separates the three cases callers care about: 0 is an unknown name, 1 a good one,
  // more than 1 a repeated definition. With one match, first and last are the same node.
  std::int32_t count = 0;
  std::int32_t first = 0;
  std::int32_t last = 0;
};
// The whole list is scanned and the search does not stop at a match, since both the count and the
// last definition are needed.
Named definitions_named(CompileContext& c, std::int32_t root, std::string_view name) {
  Named named;
  for_each_element(c, get_word(c, root, ct::columns), [&](std::int32_t d) {
    if (!same_name(name_text(c, get_word(c, d, column_def::name)), name)) return;
    if (named.count++ == 0) named.first = d;
    named.last = d;
  });
  return named;
}

// The name node of the list before `name` that has the same text; 0 for none.
std::int32_t earlier_same(CompileContext& c, std::int32_t list, std::int32_t name) {
  const std::string_view text = name_text(c, name);
  for (std::int32_t cell = list; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t other = get_word(c, cell, ws::cell_element);
    // The search ends at the node itself, so only the later of two equal names is reported. In the
    // list A, B, A the first A gives 0 and the third element gives the first A. The node has to be
    // an element of the list for this to hold.
    if (other == name) return 0;
    if (same_name(name_text(c, other), text)) return other;
  }
  return 0;
}

// Copies the names of a list of at most list_capacity names into an adapter name array,
// refusing a repeated name.
bool name_array(CompileContext& c, std::int32_t list, NameArray& array) {
  // The array holds entries of a fixed width, the k-th name at k * list_entry_bytes. Filling it
  // with zeros first ends each name with a zero byte and leaves the unused entries empty. The
  // number of names is not checked here: callers must compare it with list_capacity before the
  // call, or the copy would run past the array.
  array.fill('\0');
  std::size_t k = 0;
  for (std::int32_t cell = list; cell != 0; cell = get_word(c, cell, ws::cell_next), ++k) {
    const std::int32_t name = get_word(c, cell, ws::cell_element);
    if (earlier_same(c, list, name) != 0) {
      refuse(c, at(c, name), code::duplicate_column);
      return false;
    }
    // At most list_entry_bytes - 1 bytes are copied, so a longer name is cut and the last byte of
    // its entry stays zero.
    name_text(c, name).substr(0, list_entry_bytes - 1).copy(array.data() + k * list_entry_bytes, list_entry_bytes - 1);
  }
  return true;
}

// Regenerates, stores and records one check constraint; 0 or the refusal's status.
std::int32_t create_check(CompileContext& c, std::int32_t root, std::int32_t table_id, const Pair& table,
                          std::int32_t check) {
  // Reset for each check, so that nothing noted for an earlier constraint of the table carries
  // over into this one.
  c.referenced_objects = 0;
  const std::int32_t name_node = get_word(c, check, constraint::name);
  Pair name = read_pair(c, name_node);
  if (!constraint_schema_ok(c, name_node, name, table)) return refused;
  const std::int32_t condition = get_word(c, check, constraint::body);

  // One pool buffer carries the regenerated condition to both the catalog call and store_check. It
  // must live until the second of them is done, and each return on the way has to free it.
  std::uint8_t* buffer = pool_buffer(c, text_buffer_bytes);
  const std::int32_t length = qrprin(&c, condition, print::expression, buffer, text_buffer_bytes);
  if (length < 0) {
    MemFree(&c.pool, buffer);
    refuse(c, statement_start(c, root), msg::invalid_construction);
    return refused;
  }
  std::int32_t status = 0;
  std::int32_t id = table_id;
  std::int32_t deferrable = 0;
  std::int32_t deferred = 0;
  std::int32_t constraint_id = 0;
  // The catalog assigns the constraint's id here through the last argument, and the two steps
  // after it depend on that id.
  qqdcth(&c, &status, &id, name.data() + pair_name_offset, buffer, length, &deferrable, &deferred, &constraint_id);
  if (status != 0) {
    MemFree(&c.pool, buffer);
    // Status 1 is the one answer with a message of its own, a constraint name already in use; the
    // remaining ones are treated as unexpected.
    if (status == 1) {
      refuse(c, at(c, name_node), code::constraint_exists, 'B', shown(name));
      return status;
    }
    unexpected(c, statement_start(c, root), status);
    return status;
  }
  // The id is written into the condition's node before store_check is given that node. When the
  // statement is repeated, the new id replaces the old one.
  set_word(c, condition, condition_constraint_id, constraint_id);
  status = store_check(c, statement_start(c, root), table_id, table, condition, constraint_id, buffer, length);
  MemFree(&c.pool, buffer);
  return status;
}

}  // namespace create_table_exec
}  // namespace tavik::compiler::ddl

using namespace tavik::compiler;
using namespace tavik::compiler::ddl;
using namespace tavik::compiler::ddl::create_table_exec;

// Creates one column: resolves its type, checks the default and turns it into text, calls the
// catalog and maps its answer to a message. A nonzero status means that the column failed and the
// caller must stop. The key flag is used here only to refuse a NULL default.
void qrctcc(CompileContext* context, std::int32_t* status, std::int32_t* table_id, std::int32_t definition,
            std::int32_t* column_number, std::int32_t* key_flag, const std::int32_t* position) {
  CompileContext& c = *context;
  *status = 0;
  const std::int32_t name_node = get_word(c, definition, column_def::name);
  const std::string_view column = name_text(c, name_node);
  // Work-space names end with a zero byte.
  const char* column_text = column.empty() ? "" : column.data();
  // The domain below is a reference into this object, so the object has to stay alive until the
  // messages are written.
  const ColumnType column_type = column_type_of(c, definition);
  const std::int32_t type = column_type.type;
  const Pair& domain = column_type.domain;
  const bool of_domain = column_type.of_domain;
  const std::int32_t collation_node = get_word(c, definition, column_def::collation);
  Pair collation = read_pair(c, collation_node);

  // Stays null when the column has no default. The catalog then gets a null text with length 0,
  // and the same pointer decides later whether there is a buffer to free.
  std::uint8_t* text = nullptr;
  std::int32_t default_chars = 0;
  if (const std::int32_t value = get_word(c, definition, column_def::default_value); value != 0) {
    const std::int32_t kind = get_word(c, value, expr::kind);
    if (kind == sequence_value_kind && sequence_default(c, position, *table_id, column_text, value) != 0) {
      *status = refused;
      return;
    }
    const std::int32_t value_code = value_type_code(c, value);
    const bool is_null = kind == null_value_kind;
    // A NULL default fits only a column that is neither in the key nor declared NOT NULL, so a key
    // column is refused even without NOT NULL. Columns of a domain, columns with type 0 and
    // sequence values are let through without a type comparison here; other values must fit the
    // type.
    const bool fits = [&] {
      if (is_null) return *key_flag == 0 && get_word(c, definition, column_def::not_null) == 0;
      if (of_domain || type == 0 || kind == sequence_value_kind) return true;
      return value_fits_type(c, type, value);
    }();
    if (!fits) {
      refuse(c, at(c, value, expr::position), code::default_incompatible);
      *status = 7;
      return;
    }
    // From here on the buffer belongs to this call: it is freed at once if the default cannot be
    // written as text, otherwise right after the catalog call.
    text = pool_buffer(c, text_buffer_bytes);
    default_chars = default_text(c, value, value_code == national_type_code, text);
    if (default_chars < 0) {
      MemFree(&c.pool, text);
      refuse(c, position, msg::invalid_construction);
      *status = refused;
      return;
    }
  }

  std::int32_t answer = 0;
  // Optional parts are passed as null pointers: the domain when the type is given directly, the
  // text when there is no default, and the collation when none is named.
  qqdctc(&c, &answer, table_id, *column_number, column_text, type, of_domain ? domain.data() : nullptr,
         get_word(c, definition, column_def::not_null), 0, &default_chars, text,
         collation_node != 0 ? collation.data() : nullptr);
  // Freed before the answer is examined, so none of the returns below has to clean up.
  if (text != nullptr) MemFree(&c.pool, text);
  if (answer == 0) return;
  *status = answer;
  // The statement's root is not at hand here: the statement start is the position given.
  const std::int32_t* start = position;
  // Answers about the row or the statement as a whole point at its start, while those about one
  // column point at its name, or at the domain's name when the domain is unknown.
  switch (answer) {
    case 3: return refuse(c, start, code::invalid_type);
    case 6: return refuse(c, start, code::row_too_long);
    case 8: return refuse(c, start, code::too_many_columns, 'N', "CREATE TABLE");
    case 10: return refuse(c, start, code::collation_unknown, 'O', shown(collation));
    case 4:
      return refuse(c, at(c, get_word(c, definition, column_def::domain)), code::domain_unknown, 'G', shown(domain));
    case 1: return refuse(c, at(c, name_node), code::duplicate_column);
    case 9: return refuse(c, at(c, name_node), code::lob_in_key, 'E', column);
    case 11: return refuse(c, at(c, name_node), code::collation_not_character);
    case 12: return refuse(c, at(c, name_node), code::lob_with_shadow);
    default: unexpected(c, start, answer);
  }
}

// Creates the key columns first, in the order of the key, and then the others in the order of the
// text. Each keeps its place in the column list as its number: for columns A, B, C with the key
// (C, A) the calls are C with 3, A with 1 and B with 2.
void qrctbc(CompileContext* context, std::int32_t* status, std::int32_t* table_id, std::int32_t root) {
  CompileContext& c = *context;
  *status = 0;
  const std::int32_t* start = statement_start(c, root);
  const std::int32_t columns = get_word(c, root, ct::columns);
  const std::int32_t key = get_word(c, root, ct::key_columns);
  // The definition a key column names; 0 after a refusal.
  const auto key_definition = [&](std::int32_t name_node) {
    const std::string_view name = name_text(c, name_node);
    // A name repeated in the key is refused before the definitions are searched; otherwise the
    // same column would be created twice.
    if (earlier_same(c, key, name_node) != 0) {
      refuse(c, at(c, name_node), code::duplicate_column);
      return 0;
    }
    const Named named = definitions_named(c, root, name);
    if (named.count == 0) {
      refuse(c, at(c, name_node), code::key_column_unknown, 'E', name);
      return 0;
    }
    // The message points at the last definition of that name, the repetition, and not at the key.
    // A repeated column outside the key is not looked for here; it is reported through the
    // catalog's answer 1 in qrctcc.
    if (named.count > 1) {
      refuse(c, at(c, get_word(c, named.last, column_def::name)), code::duplicate_column);
      return 0;
    }
    return named.first;
  };
  for (std::int32_t cell = key; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    const std::int32_t definition = key_definition(get_word(c, cell, ws::cell_element));
    if (definition == 0) {
      *status = refused;
      return;
    }
    // The definition was found in this very list, so the place is at least 1.
    std::int32_t number = place_of(c, columns, definition);
    std::int32_t key_flag = 1;
    qrctcc(&c, status, table_id, definition, &number, &key_flag, start);
    if (*status != 0) return;
  }
  // Each key column names exactly one definition by now: a definition is a key column when
  // its name is in the key.
  const auto in_key = [&](std::int32_t definition) {
    const std::string_view name = name_text(c, get_word(c, definition, column_def::name));
    for (std::int32_t cell = key; cell != 0; cell = get_word(c, cell, ws::cell_next))
      if (same_name(name_text(c, get_word(c, cell, ws::cell_element)), name)) return true;
    return false;
  };
  // Counts the key columns too, although they are skipped below, so the remaining columns keep the
  // numbers of their places in the text.
  std::int32_t number = 0;
  for (std::int32_t cell = columns; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
    ++number;
    const std::int32_t definition = get_word(c, cell, ws::cell_element);
    if (in_key(definition)) continue;
    // A copy is handed over because the callee takes a pointer, and the running number must not
    // depend on what is done with it.
    std::int32_t place = number;
    std::int32_t key_flag = 0;
    qrctcc(&c, status, table_id, definition, &place, &key_flag, start);
    if (*status != 0) return;
  }
}

// Creates the unique constraints one at a time and stops at the first that fails, with its message
// reported and a nonzero status. The columns must already exist in the catalog, so this runs after
// qrctbc.
void qrctak(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* table,
            std::int32_t root) {
  CompileContext& c = *context;
  *status = 0;
  Pair owner{};
  // Copies the full size of a Pair, so the argument must point at a whole schema and name pair and
  // not just at a zero-terminated name.
  std::memcpy(owner.data(), table, owner.size());
  for (std::int32_t unique_cell = get_word(c, root, ct::uniques); unique_cell != 0;
       unique_cell = get_word(c, unique_cell, ws::cell_next)) {
    const std::int32_t unique = get_word(c, unique_cell, ws::cell_element);
    const std::int32_t names = get_word(c, unique, constraint::body);
    const std::int32_t count = element_count(c, names);
    // Must come before name_array, which writes one entry for each name without checking the
    // capacity.
    if (count > list_capacity) {
      refuse(c, statement_start(c, root), code::unique_too_many);
      *status = refused;
      return;
    }
    NameArray columns;
    if (!name_array(c, names, columns)) {
      *status = refused;
      return;
    }
    // The names are checked against the definitions in the statement's own tree, so the message
    // can point at the unknown name itself.
    for (std::int32_t cell = names; cell != 0; cell = get_word(c, cell, ws::cell_next)) {
      const std::int32_t n = get_word(c, cell, ws::cell_element);
      if (definitions_named(c, root, name_text(c, n)).count == 0) {
        refuse(c, at(c, n), code::not_a_column, 'E', name_text(c, n));
        *status = refused;
        return;
      }
    }
    const std::int32_t name_node = get_word(c, unique, constraint::name);
    Pair name = read_pair(c, name_node);
    if (!constraint_schema_ok(c, name_node, name, owner)) {
      *status = refused;
      return;
    }
    std::int32_t answer = 0;
    qqdctu(&c, &answer, table_id, name.data() + pair_name_offset, count, columns.data());
    if (answer == 0) continue;
    *status = answer;
    // The catalog answers for the constraint as a whole, so its messages point at the first column
    // of the list; only a name already in use points at the constraint's name.
    const std::int32_t* first = at(c, first_element(c, names));
    switch (answer) {
      case 3: return refuse(c, first, code::key_row_too_long);
      case 4: return refuse(c, first, code::unique_too_many);
      case 6: return refuse(c, at(c, name_node), code::constraint_exists, 'B', shown(name));
      case 7: return refuse(c, first, code::lob_in_key);
      default: return unexpected(c, first, answer);
    }
  }
}

// Creates the foreign keys one at a time: checks the columns against this statement's definitions,
// passes both lists to the catalog and turns its answer, with the marks it sets for single
// columns, into messages. The first key that fails ends the work with a nonzero status.
void qrctfk(CompileContext* context, std::int32_t* status, std::int32_t* table_id, const char* table,
            std::int32_t root) {
  CompileContext& c = *context;
  *status = 0;
  Pair owner{};
  std::memcpy(owner.data(), table, owner.size());
  const std::int32_t* start = statement_start(c, root);
  for (std::int32_t foreign_cell = get_word(c, root, ct::foreign_keys); foreign_cell != 0;
       foreign_cell = get_word(c, foreign_cell, ws::cell_next)) {
    const std::int32_t foreign = get_word(c, foreign_cell, ws::cell_element);
    const std::int32_t referenced_node = get_word(c, foreign, foreign_key::referenced_table);
    const Pair referenced = read_pair(c, referenced_node);
    const std::int32_t* referenced_at = at(c, referenced_node);
    const std::int32_t names = get_word(c, foreign, foreign_key::columns);
    const std::int32_t targets = get_word(c, foreign, foreign_key::referenced_columns);
    const std::int32_t count = element_count(c, names);
    // Zero means that the statement names no referenced columns; the catalog then gets a null list
    // and a 0 flag in its place.
    const std::int32_t target_count = element_count(c, targets);
    if (count > list_capacity) {
      refuse(c, start, code::foreign_too_many);
      *status = refused;
      return;
    }
    NameArray columns;
    NameArray referenced_columns;
    // Once this is false the later checks are skipped, so a bad column is not followed by further
    // messages about the same key. The capacity check above must come first, as name_array relies
    // on it.
    bool ok = name_array(c, names, columns);
    for (std::int32_t cell = names; ok && cell != 0; cell = get_word(c, cell, ws::cell_next)) {
      const std::int32_t n = get_word(c, cell, ws::cell_element);
      const Named named = definitions_named(c, root, name_text(c, n));
      if (named.count == 0) {
        refuse(c, at(c, n), code::foreign_column_unknown, 'E', name_text(c, n));
        ok = false;
      } else if (named.count > 1) {
        refuse(c, at(c, n), code::duplicate_column);
        ok = false;
      }
    }
    ok = ok && target_count <= list_capacity && name_array(c, targets, referenced_columns);
    // The lengths can be compared here only when referenced columns are given. Without them the
    // same code is reported through the catalog's answer 4.
    if (ok && target_count != 0 && target_count != count) {
      refuse(c, referenced_at, code::foreign_count_differs);
      ok = false;
    }
    const std::int32_t name_node = get_word(c, foreign, foreign_key::name);
    Pair name = read_pair(c, name_node);
    // The order of the two conditions matters: after an earlier refusal the constraint's schema is
    // not examined any more.
    if (!ok || !constraint_schema_ok(c, name_node, name, owner)) {
      *status = refused;
      return;
    }
    // Starts at zero, which reads as unmarked, so entries that the catalog leaves alone cause no
    // message.
    Marks marks{};
    std::int32_t answer = 0;
    // The call takes a writable name, so it gets a copy, and the messages below show the name as
    // the statement gave it.
    Pair target = referenced;
    qqdctf(&c, &answer, table_id, name.data() + pair_name_offset, count, target.data(), columns.data(),
           target_count == 0 ? nullptr : referenced_columns.data(), target_count == 0 ? 0 : 1,
           get_word(c, foreign, foreign_key::delete_rule), marks.data());
    if (answer == 0) continue;
    *status = answer;
    // One message for each column the catalog marked.
    const auto each_marked = [&](std::int32_t list, bool negative, std::int32_t message, char item,
                                 bool name_items) {
      // The k-th mark belongs to the k-th name of the list, so both advance together. Negative
      // marks are read for the table's own columns and positive ones for the referenced columns.
      // With the columns A, B, C and the marks 0, -1, 0 there is one message, at B. The result
      // tells whether a column was reported.
      bool any = false;
      std::size_t k = 0;
      for (std::int32_t cell = list; cell != 0 && k < marks.size(); cell = get_word(c, cell, ws::cell_next), ++k) {
        if (negative ? marks[k] >= 0 : marks[k] <= 0) continue;
        any = true;
        const std::int32_t n = get_word(c, cell, ws::cell_element);
        // Either the column is named in a plain message, or the refusal is one of the REFERENCES
        // privilege on that column.
        if (name_items) {
          refuse(c, at(c, n), message, item, name_text(c, n));
        } else {
          privilege_refused(c, at(c, n), message, "REFERENCES", std::string(name_text(c, n)));
        }
      }
      return any;
    };
    const auto privilege_on = [&](const std::int32_t* position, const std::string& object) {
      privilege_refused(c, position, code::no_privilege_on, "REFERENCES", object);
    };
    // Answers about the referenced table point at its name. Answers 10, 12 and 15 can concern
    // single columns and go through the marks.
    switch (answer) {
      case 1: return refuse(c, referenced_at, code::table_unknown, 'A', shown(referenced));
      case 3: return privilege_on(referenced_at, shown(referenced));
      case 4: return refuse(c, referenced_at, code::foreign_count_differs);
      case 5: return refuse(c, start, code::key_row_too_long);
      case 7: return refuse(c, referenced_at, code::null_databank_reference, 'A', shown(referenced));
      case 8: return refuse(c, referenced_at, code::too_many_columns, 'N', "REFERENCES");
      case 9: return refuse(c, at(c, first_element(c, targets)), code::no_unique_constraint);
      case 10: each_marked(names, true, code::not_type_compatible, 'E', true); return;
      case 12:
        // Without a list of referenced columns there is no node for a mark to point at, so the
        // refusal names the whole table.
        if (target_count == 0) return privilege_on(referenced_at, shown(referenced));
        each_marked(targets, false, code::no_privilege_on, 'A', false);
        return;
      case 14: return refuse(c, at(c, name_node), code::constraint_exists, 'B', shown(name));
      case 15:
        // The catalog may flag no column: one message for the statement then.
        if (!each_marked(names, true, code::lob_in_key, 'E', true)) refuse(c, start, code::lob_in_key);
        return;
      default: return unexpected(c, start, answer);
    }
  }
}

// Analyses the statement first and then creates the table in one dictionary transaction: the table
// row, its columns, the unique constraints, the foreign keys, the checks and the closing call. The
// later steps use the table id from the first, and a nonzero status from one of them ends the
// sequence.
void qrectb(CompileContext* context, std::int32_t /*statement*/, std::int32_t root) {
  CompileContext& c = *context;
  std::int32_t result = 0;
  // This and the two checks below run before the transaction, so a statement refused by them has
  // nothing to take back.
  qratbl(&c, &result, root);
  if (result != 0) return;
  const std::int32_t table_node = get_word(c, root, ct::name);
  const Pair table = read_pair(c, table_node);
  if (qrcusr(&c, table.data()) == 0) return;
  const std::int32_t databank_node = get_word(c, root, ct::databank);
  const std::string_view databank_name = name_text(c, databank_node);
  // Work-space names end with a zero byte.
  const char* databank = databank_name.empty() ? "" : databank_name.data();
  if (qratkp(&c, get_word(c, root, ct::key_columns), get_word(c, root, ct::uniques)) == 0) return;

  const auto count = [&](std::int32_t word) { return element_count(c, get_word(c, root, word)); };
  // Looks at the table's own list only; checks written on columns do not change this flag, but
  // they are part of the count below.
  const bool no_table_checks = get_word(c, root, ct::checks) == 0;
  // The table's checks, then the columns' in column order. The tree is left as it is, so
  // that a repeated statement creates each check once.
  std::int32_t checks = count(ct::checks);
  // The catalog is told the total before a single check is created. One check on the table and
  // columns with 1 and 2 checks give 4.
  for (std::int32_t cell = get_word(c, root, ct::columns); cell != 0; cell = get_word(c, cell, ws::cell_next))
    checks += element_count(c, get_word(c, get_word(c, cell, ws::cell_element), column_def::checks));
  const std::int32_t columns = count(ct::columns);
  const std::int32_t* start = statement_start(c, root);
  const std::int32_t key_name_node = get_word(c, root, ct::key_name);

  // The body can run again for a repeated statement, so the names, the status and the table id are
  // set up inside it and start fresh each time. The values computed above depend only on the tree
  // and can be reused.
  in_dictionary_transaction(c, start, [&]() -> std::int32_t {
    Pair key_name = read_pair(c, key_name_node);
    if (!constraint_schema_ok(c, key_name_node, key_name, table)) return refused;
    Pair name = table;
    std::int32_t status = 0;
    std::int32_t table_id = 0;
    // Opens the definition and yields the table id. The catalog gets the counts of columns, key
    // columns, uniques, foreign keys and checks in advance, before the parts themselves follow.
    qqdctb(&c, &status, &table_id, name.data(), key_name.data() + pair_name_offset, databank, no_table_checks ? 1 : 0,
           columns, count(ct::key_columns), count(ct::uniques),
           count(ct::foreign_keys), checks);
    if (status != 0) {
      const std::int32_t* at_table = at(c, table_node);
      switch (status) {
        case 1: refuse(c, at_table, code::table_exists, 'A', shown(table)); break;
        case 2:
          // With no databank named there is no object to put into the privilege message, so a
          // different code without items is used.
          if (databank_node == 0) {
            privilege_refused(c, start, code::no_databank, "", "");
          } else {
            privilege_refused(c, start, code::no_privilege_on, "TABLE", databank);
          }
          break;
        case 4: refuse(c, at(c, databank_node), code::databank_unknown, 'J', databank); break;
        case 5:
        case 6: refuse(c, at_table, code::null_databank, 'A', shown(table)); break;
        case 7: refuse(c, start, code::too_many_columns, 'N', "CREATE TABLE"); break;
        case 8: refuse(c, at_table, msg::no_schema, 'I', object_schema(c, table)); break;
        case 9:
          // An unnamed key has no position of its own, so the message falls back to the table's
          // name.
          refuse(c, key_name_node != 0 ? at(c, key_name_node) : at_table, code::constraint_exists, 'B',
                 shown(key_name));
          break;
        default: unexpected(c, start, status);
      }
      return status;
    }
    // Columns go first, because the unique constraints and foreign keys that follow refer to them
    // by name.
    qrctbc(&c, &status, &table_id, root);
    if (status != 0) return status;
    if (get_word(c, root, ct::uniques) != 0) {
      qrctak(&c, &status, &table_id, name.data(), root);
      if (status != 0) return status;
    }
    if (get_word(c, root, ct::foreign_keys) != 0) {
      qrctfk(&c, &status, &table_id, name.data(), root);
      if (status != 0) return status;
    }
    // Stops at the first check that fails and leaves its status for the tests that follow. The
    // loop over the columns looks at the same status, so no later column's checks are tried.
    const auto create_checks = [&](std::int32_t list) {
      for (std::int32_t cell = list; cell != 0 && status == 0; cell = get_word(c, cell, ws::cell_next))
        status = create_check(c, root, table_id, table, get_word(c, cell, ws::cell_element));
    };
    // The table's checks come before those of the columns, the order in which they were counted
    // above.
    create_checks(get_word(c, root, ct::checks));
    for (std::int32_t cell = get_word(c, root, ct::columns); cell != 0 && status == 0;
         cell = get_word(c, cell, ws::cell_next))
      create_checks(get_word(c, get_word(c, cell, ws::cell_element), column_def::checks));
    if (status != 0) return status;
    // Closes the definition once all its parts are in. The catalog can still answer 1 here, so an
    // existing table of that name is reported at this point as well as after the opening call.
    qqdcte(&c, &status, &table_id);
    if (status == 1) {
      refuse(c, at(c, table_node), code::table_exists, 'A', shown(table));
      return status;
    }
    if (status != 0) unexpected(c, start, status);
    return status;
  });
}
