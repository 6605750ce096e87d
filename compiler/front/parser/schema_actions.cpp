// The syntax actions of schema definition: CREATE SCHEMA, TABLE, VIEW, INDEX, DOMAIN,
// SYNONYM, SEQUENCE, IDENT, DATABANK, SHADOW and COLLATION; ALTER TABLE, IDENT, DATABANK,
// SHADOW and SEQUENCE; DROP; COMMENT ON. They make the checks the grammar cannot: one
// primary key per table, no duplicate key constraints on a column, at least one column,
// at most 32 index columns, valid sequence values and passwords.
//
// A table element list is collected in one value record while its elements are reduced
// (TableElements below), and so are the constraints of one column (ColumnConstraints).
// Both are built backwards and turned into source order when the statement is reduced.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

#include "compiler/front/parser/statement_actions_internal.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_nodes.h"
#include "compiler/front/values/compiler_types.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::parser {

namespace {

constexpr std::int32_t max_index_columns = 32;
constexpr std::int32_t max_password_chars = 18;
constexpr std::string_view default_pages = "1000";

// Constraint kinds (word constraint_kind); a column definition in a table element list is 0.
namespace ck {
constexpr std::int32_t column = 0;
constexpr std::int32_t not_null = 1;
constexpr std::int32_t check = 2;
constexpr std::int32_t unique = 3;
constexpr std::int32_t primary_key = 4;
constexpr std::int32_t references = 5;
}  // namespace ck

// Word 6 of a column definition: the kind of the column's key constraint.
constexpr std::int32_t key_kind_primary = 1;
constexpr std::int32_t key_kind_unique = 2;

// Referential actions of ON DELETE; NO ACTION also when none is written.
constexpr std::int32_t delete_cascade = 1;
constexpr std::int32_t delete_set_null = 2;
constexpr std::int32_t delete_set_default = 3;
constexpr std::int32_t delete_no_action = 4;

// Databank options: WITH LOG, TRANS or NULL OPTION.
constexpr std::int32_t option_log = 3;
constexpr std::int32_t option_trans = 2;
constexpr std::int32_t option_null = 1;

// ALTER TABLE action words.
constexpr std::int32_t alter_default = -1;  // ADD, SET DEFAULT, DROP DEFAULT
constexpr std::int32_t alter_type = -2;
constexpr std::int32_t caller_word_parser = -1;

// Drop behaviour: 0 CASCADE, 1 RESTRICT or none written; DROP INDEX, SYNONYM and SHADOW
// take none and give 0.
constexpr std::int32_t cascade = 0;
constexpr std::int32_t restrict_ = 1;
constexpr std::int32_t no_behaviour = 0;

std::int32_t element_of(CompileContext* c, std::int32_t cell) { return get_word(*c, cell, ws::cell_element); }
std::int32_t next_of(CompileContext* c, std::int32_t cell) { return get_word(*c, cell, ws::cell_next); }

// A constraint written without a name has no CONSTRAINT clause: its value then starts at
// the constraint's keyword, at position 2.
void take_keyword_position(const Rhs& rhs) {
  SemanticValue& v = rhs.value(1);
  if (v.word[sv::name_ref] != 0) return;
  v.word[sv::pos] = rhs.word(2, sv::pos);
  v.word[sv::pos + 1] = rhs.word(2, sv::pos + 1);
}

// A collection kept in $1's value record (its load, add and store): the first element, at
// $1, starts it; a further one, at $K, joins it.
template <class Collection>
void collect_first(const Rhs& rhs, std::int32_t) {
  Collection all;
  all.add(rhs, 1);
  all.store(rhs.value(1));
}

template <class Collection, std::int32_t K>
void collect_next(const Rhs& rhs, std::int32_t) {
  Collection all = Collection::load(rhs.value(1));
  all.add(rhs, K);
  all.store(rhs.value(1));
}

// --- Column constraints ---------------------------------------------------------------------------

// The constraints of one column as they are reduced. Lists hold the last written first.
struct ColumnConstraints {
  std::int32_t not_null = 0;
  std::int32_t primary_key = 0;  // PRIMARY KEY written
  std::int32_t unique = 0;       // UNIQUE written
  std::int32_t key_name = 0;
  std::int32_t unique_name = 0;
  std::int32_t foreign_keys = 0;
  std::int32_t checks = 0;

  static ColumnConstraints load(const SemanticValue& v) {
    return {v.word[sv::flag],     v.word[sv::primary_key],  v.word[sv::unique_keys], v.word[sv::pk_name],
            v.word[sv::name_ref], v.word[sv::foreign_keys], v.word[sv::expr]};
  }
  void store(SemanticValue& v) const {
    v.word[sv::flag] = not_null;
    v.word[sv::primary_key] = primary_key;
    v.word[sv::unique_keys] = unique;
    v.word[sv::pk_name] = key_name;
    v.word[sv::name_ref] = unique_name;
    v.word[sv::foreign_keys] = foreign_keys;
    v.word[sv::expr] = checks;
  }

  // One constraint, as 192 left it at position k.
  void add(const Rhs& rhs, std::int32_t k) {
    CompileContext* c = rhs.context();
    const SemanticValue& e = rhs.value(k);
    const std::int32_t name = e.word[sv::constraint_name];
    switch (e.word[sv::constraint_kind]) {
      case ck::not_null:
        not_null = 1;
        checks = qqclst(c, checks, e.word[sv::expr]);
        break;
      case ck::check:
        checks = qqclst(c, checks, e.word[sv::expr]);
        break;
      case ck::unique:
        if (unique != 0) {
          rhs.report(rhs.pos(k), err::unique_twice);
        } else if (primary_key != 0) {
          rhs.report(rhs.pos(k), err::unique_as_primary_key);
        }
        unique = 1;
        unique_name = name;
        break;
      case ck::primary_key:
        if (primary_key != 0) {
          rhs.report(rhs.pos(k), err::second_primary_key);
        } else if (unique != 0) {
          rhs.report(rhs.pos(k), err::unique_as_primary_key);
        }
        primary_key = 1;
        key_name = name;
        break;
      default:
        foreign_keys = qqclst(c, foreign_keys, e.word[sv::foreign_key]);
        break;
    }
  }
};

// 188: a column without constraints.
void no_column_constraints(const Rhs& rhs, std::int32_t) { ColumnConstraints{}.store(rhs.value(1)); }

// 192: [CONSTRAINT name] constraint [INITIALLY IMMEDIATE NOT DEFERRABLE].
void column_constraint(const Rhs& rhs, std::int32_t) {
  CompileContext* c = rhs.context();
  take_keyword_position(rhs);
  SemanticValue& v = rhs.value(1);
  const SemanticValue& e = rhs.value(2);
  const std::int32_t name = v.word[sv::name_ref];
  const std::int32_t kind = e.word[sv::constraint_kind];
  v.word[sv::constraint_kind] = kind;
  v.word[sv::constraint_name] = name;
  v.word[sv::expr] = 0;
  v.word[sv::foreign_key] = 0;
  if (kind == ck::not_null) {
    v.word[sv::expr] = qqcchk(c, name, rhs.pos(2), 0);  // the condition follows with the table
  } else if (kind == ck::check) {
    v.word[sv::expr] = qqcchk(c, name, rhs.pos(2), e.word[sv::expr]);
  } else if (kind == ck::references) {
    v.word[sv::foreign_key] = qqcfky(c, name, 0, e.word[sv::name_ref], e.word[sv::list], e.word[sv::option]);
  }
}

// 193-197: REFERENCES ..., UNIQUE, PRIMARY KEY, NOT NULL, CHECK (...).
void constraint_kind(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  switch (production) {
    case 193:
      v.word[sv::constraint_kind] = ck::references;
      if (v.word[sv::item_count] > 1) rhs.report(rhs.pos(1), err::one_column_only);
      break;
    case 194:
      v.word[sv::constraint_kind] = ck::unique;
      break;
    case 195:
      v.word[sv::constraint_kind] = ck::primary_key;
      break;
    case 196:
      v.word[sv::constraint_kind] = ck::not_null;
      break;
    default:
      v.word[sv::constraint_kind] = ck::check;
      break;
  }
}

// 206: REFERENCES table [( columns )] [referential actions].
void references(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  const SemanticValue& columns = rhs.value(3);
  v.word[sv::name_ref] = rhs.word(2, sv::name_ref);
  v.word[sv::list] = columns.word[sv::list];
  v.word[sv::item_count] = columns.word[sv::item_count];
  v.word[sv::option] = rhs.word(4, sv::option);
}

// 207: no referenced columns; 208: ( columns ).
void referenced_columns(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  if (production == 207) {
    v.word[sv::list] = 0;
    v.word[sv::item_count] = 0;
    return;
  }
  v.word[sv::item_count] = rhs.word(2, sv::item_count);
  v.word[sv::list] = source_order(rhs, 2);
}

// 209, 211: NO ACTION; 212: ON UPDATE NO ACTION then ON DELETE; 215: ON DELETE rule;
// 216-219: the rules.
void referential_action(const Rhs& rhs, std::int32_t production) {
  std::int32_t& option = rhs.word(1, sv::option);
  switch (production) {
    case 212:
      option = rhs.word(2, sv::option);
      break;
    case 215:
      option = rhs.word(3, sv::option);
      break;
    case 216:
      option = delete_cascade;
      break;
    case 218:
      option = delete_set_null;
      break;
    case 219:
      option = delete_set_default;
      break;
    default:
      option = delete_no_action;
      break;
  }
}

// 226: CHECK ( condition ), held negated: 227 pushed a yes entry in front of it.
void check_condition(const Rhs& rhs, std::int32_t) {
  rhs.word(1, sv::expr) = rhs.word(4, sv::expr);
  negation_pop(rhs.context());
}

void negated_context(const Rhs& rhs, std::int32_t) { negation_push(rhs.context(), 1); }

// 228: no constraint name; 229: CONSTRAINT name.
void constraint_name(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::name_ref) = production == 228 ? 0 : rhs.word(2, sv::name_ref);
}

// --- Column definitions -------------------------------------------------------------------------

// 177: column-name type-or-domain.
void column_and_type(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  v.word[sv::type_ref] = rhs.word(2, sv::type_ref);
  v.word[sv::name_ref] = rhs.word(2, sv::name_ref);
}

// 174-176: column-name type [COLLATE c] [NULL] [constraints] [default]. The definition
// takes over the column's key constraints into its words 5-7, and its value carries them
// on to the table.
void column_definition(const Rhs& rhs, std::int32_t production) {
  CompileContext* c = rhs.context();
  SemanticValue& v = rhs.value(1);
  ColumnConstraints constraints;
  std::int32_t default_value = 0;
  if (production == 175) {
    constraints = ColumnConstraints::load(rhs.value(4));
    default_value = rhs.word(5, sv::expr);
  } else if (production == 176) {
    constraints = ColumnConstraints::load(rhs.value(5));
    default_value = rhs.word(4, sv::expr);
  }
  const std::int32_t node =
      qqccod(c, v.word[sv::ident_ref], v.word[sv::type_ref], v.word[sv::name_ref], constraints.not_null,
             constraints.checks, default_value, rhs.word(2, sv::name_ref));
  const std::int32_t key_kind = constraints.unique != 0        ? key_kind_unique
                                : constraints.primary_key != 0 ? key_kind_primary
                                                               : 0;
  set_word(*c, node, column_def::key_name,
           key_kind == key_kind_unique ? constraints.unique_name : constraints.key_name);
  set_word(*c, node, column_def::key_kind, key_kind);
  set_word(*c, node, column_def::references, constraints.foreign_keys);
  v.word[sv::constraint_kind] = ck::column;
  v.word[sv::column_def] = node;
  v.word[sv::primary_key] = constraints.primary_key;
  v.word[sv::pk_name] = constraints.key_name;
  v.word[sv::unique_keys] = constraints.unique;
  v.word[sv::name_ref] = constraints.unique_name;
  v.word[sv::foreign_keys] = constraints.foreign_keys;
}

// 131, 132: a column of ALTER TABLE ... ADD ( ... ): name, type or domain, collation,
// default only.
void added_column(const Rhs& rhs, std::int32_t production) {
  const std::int32_t k = production == 131 ? 1 : 3;
  const SemanticValue& column = rhs.value(k);
  const std::int32_t node =
      qqccod(rhs.context(), column.word[sv::ident_ref], column.word[sv::type_ref], column.word[sv::name_ref],
             0, 0, rhs.word(k + 2, sv::expr), rhs.word(k + 1, sv::name_ref));
  SemanticValue& v = rhs.value(1);
  if (production == 131) {
    v.word[sv::list] = qqclst(rhs.context(), 0, node);
  } else {
    v.word[sv::list] = qqclst(rhs.context(), v.word[sv::list], node);
  }
}

// The NOT NULL check constraints of the columns get their condition: column IS NULL, the
// negated form of the constraint.
void complete_not_null(CompileContext* c, std::int32_t columns) {
  const std::int32_t* at = c->current_position.data();
  for (std::int32_t cell = columns; cell != 0; cell = next_of(c, cell)) {
    const std::int32_t column = element_of(c, cell);
    for (std::int32_t check = get_word(*c, column, column_def::checks); check != 0;
         check = next_of(c, check)) {
      const std::int32_t constraint_node = element_of(c, check);
      if (get_word(*c, constraint_node, constraint::body) != 0) continue;
      const std::int32_t name = qqccnm(c, 0, get_word(*c, column, column_def::name));
      const std::int32_t condition =
          qqcbix(c, at, expr::kind_code::eq, qqccmx(c, at, name), qqcnux(c, at), 0, 0);
      set_word(*c, constraint_node, constraint::body, condition);
    }
  }
}

// --- Table elements ---------------------------------------------------------------------------------

// The elements of a table as they are reduced; lists hold the last reduced first.
struct TableElements {
  std::int32_t columns = 0;
  std::int32_t column_count = 0;
  std::int32_t checks = 0;
  std::int32_t uniques = 0;
  std::int32_t foreign_keys = 0;
  std::int32_t key_name = 0;
  std::int32_t key_columns = 0;

  static TableElements load(const SemanticValue& v) {
    return {v.word[sv::column_defs],  v.word[sv::item_count], v.word[sv::expr],       v.word[sv::unique_keys],
            v.word[sv::foreign_keys], v.word[sv::pk_name],    v.word[sv::primary_key]};
  }
  void store(SemanticValue& v) const {
    v.word[sv::column_defs] = columns;
    v.word[sv::item_count] = column_count;
    v.word[sv::expr] = checks;
    v.word[sv::unique_keys] = uniques;
    v.word[sv::foreign_keys] = foreign_keys;
    v.word[sv::pk_name] = key_name;
    v.word[sv::primary_key] = key_columns;
  }

  // The table's primary key; a second one is reported and the later one kept.
  void set_primary_key(const Rhs& rhs, std::int32_t k, std::int32_t name, std::int32_t columns_list) {
    if (key_columns != 0) rhs.report(rhs.pos(k), err::second_primary_key);
    key_name = name;
    key_columns = columns_list;
  }

  // The element at position k: a column definition (with its key constraints) or a table
  // constraint.
  void add(const Rhs& rhs, std::int32_t k) {
    CompileContext* c = rhs.context();
    const SemanticValue& e = rhs.value(k);
    switch (e.word[sv::constraint_kind]) {
      case ck::column: {
        columns = qqclst(c, columns, e.word[sv::column_def]);
        ++column_count;
        const std::int32_t column = e.word[sv::ident_ref];
        if (e.word[sv::primary_key] != 0) set_primary_key(rhs, k, e.word[sv::pk_name], qqclst(c, 0, column));
        if (e.word[sv::unique_keys] != 0)
          uniques = qqclst(c, uniques, qqcaky(c, e.word[sv::name_ref], rhs.pos(k), qqclst(c, 0, column)));
        for (std::int32_t cell = e.word[sv::foreign_keys]; cell != 0; cell = next_of(c, cell)) {
          const std::int32_t key = element_of(c, cell);
          set_word(*c, key, foreign_key::columns, qqclst(c, 0, column));
          foreign_keys = qqclst(c, foreign_keys, key);
        }
        break;
      }
      case ck::primary_key:
        set_primary_key(rhs, k, e.word[sv::pk_name], e.word[sv::primary_key]);
        break;
      case ck::unique:
        uniques = qqclst(c, uniques, e.word[sv::unique_key]);
        break;
      case ck::references:
        foreign_keys = qqclst(c, foreign_keys, e.word[sv::foreign_key]);
        break;
      default:
        checks = qqclst(c, checks, e.word[sv::expr]);
        break;
    }
  }
};

// 203: [CONSTRAINT name] PRIMARY KEY ( columns ).
void primary_key_constraint(const Rhs& rhs, std::int32_t) {
  take_keyword_position(rhs);
  SemanticValue& v = rhs.value(1);
  v.word[sv::constraint_kind] = ck::primary_key;
  v.word[sv::pk_name] = v.word[sv::name_ref];
  v.word[sv::primary_key] = source_order(rhs, 5);
}

// 204: [CONSTRAINT name] UNIQUE ( columns ).
void unique_constraint(const Rhs& rhs, std::int32_t) {
  take_keyword_position(rhs);
  SemanticValue& v = rhs.value(1);
  v.word[sv::constraint_kind] = ck::unique;
  v.word[sv::unique_key] = qqcaky(rhs.context(), v.word[sv::name_ref], rhs.pos(2), source_order(rhs, 4));
}

// 205: [CONSTRAINT name] FOREIGN KEY ( columns ) REFERENCES ...
void foreign_key_constraint(const Rhs& rhs, std::int32_t) {
  take_keyword_position(rhs);
  SemanticValue& v = rhs.value(1);
  const SemanticValue& referenced = rhs.value(7);
  v.word[sv::constraint_kind] = ck::references;
  v.word[sv::foreign_key] =
      qqcfky(rhs.context(), v.word[sv::name_ref], source_order(rhs, 5), referenced.word[sv::name_ref],
             referenced.word[sv::list], referenced.word[sv::option]);
}

// 220: [CONSTRAINT name] CHECK ( condition ) as a table constraint; 225: as a domain
// constraint.
void check_constraint(const Rhs& rhs, std::int32_t) {
  take_keyword_position(rhs);
  SemanticValue& v = rhs.value(1);
  v.word[sv::constraint_kind] = ck::check;
  v.word[sv::expr] = qqcchk(rhs.context(), v.word[sv::name_ref], rhs.pos(2), rhs.word(2, sv::expr));
}

// 41: CREATE TABLE name ( elements ) [IN databank].
void create_table(const Rhs& rhs, std::int32_t) {
  CompileContext* c = rhs.context();
  const TableElements all = TableElements::load(rhs.value(5));
  if (all.column_count == 0) rhs.report(rhs.pos(1), err::no_column);
  const std::int32_t columns = qqrevl(c, all.columns);
  complete_not_null(c, columns);
  rhs.word(1, sv::stmt_ref) = qqccts(c, rhs.pos(1), rhs.word(3, sv::name_ref), columns, all.key_name,
                                     all.key_columns, qqrevl(c, all.foreign_keys), qqrevl(c, all.uniques),
                                     qqrevl(c, all.checks), rhs.word(7, sv::ident_ref));
}

// 42: no IN clause; 43: IN databank. 59: no location; 60: IN file.
void no_databank(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::ident_ref) = 0; }
void databank(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::ident_ref) = rhs.word(2, sv::ident_ref); }
void no_location(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::string_ref) = 0; }
void location(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::string_ref) = rhs.word(2, sv::string_ref); }

// --- ALTER TABLE ------------------------------------------------------------------------------------

// 129: [COLUMN] column-definition; 130: ( columns ).
void added_columns(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  v.word[sv::list] =
      production == 129 ? qqclst(rhs.context(), 0, rhs.word(2, sv::column_def)) : source_order(rhs, 2);
}

// 119-126: ALTER TABLE table action.
void alter_table(const Rhs& rhs, std::int32_t production) {
  CompileContext* c = rhs.context();
  const std::int32_t* at = rhs.pos(1);
  const std::int32_t table = rhs.word(3, sv::name_ref);
  std::int32_t node = 0;
  switch (production) {
    case 119:
      // The executor builds the NOT NULL conditions of added columns itself: it tells them
      // from checks written in the statement, which the table's rows must be checked against.
      node = qqcats(c, at, table, rhs.word(5, sv::list), 0, 0, alter_default, 0, 0, 0);
      break;
    case 120:
      node = qqcats(c, at, table, 0, rhs.word(6, sv::ident_ref), 0, rhs.word(7, sv::drop_behaviour), 0, 0, 0);
      break;
    case 122:
      node = qqcats(c, at, table, 0, rhs.word(6, sv::ident_ref), 0, alter_type, rhs.word(7, sv::type_ref),
                    rhs.word(7, sv::name_ref), rhs.word(8, sv::name_ref));
      break;
    case 123: {
      const SemanticValue& e = rhs.value(5);
      const std::int32_t kind = e.word[sv::constraint_kind];
      const bool key = kind == ck::primary_key;
      node = qqcatc(c, at, table, key ? e.word[sv::pk_name] : 0, key ? e.word[sv::primary_key] : 0,
                    kind == ck::references ? e.word[sv::foreign_key] : 0,
                    kind == ck::unique ? e.word[sv::unique_key] : 0, kind == ck::check ? e.word[sv::expr] : 0,
                    caller_word_parser);
      break;
    }
    case 124:
      node = qqcatc(c, at, table, rhs.word(6, sv::name_ref), 0, 0, 0, 0, rhs.word(7, sv::drop_behaviour));
      break;
    case 126:
      node =
          qqcats(c, at, table, 0, rhs.word(6, sv::ident_ref), rhs.word(7, sv::expr), alter_default, 0, 0, 0);
      break;
    default:  // 121 INTO databank, 125 ALTER column TO column
      rhs.report(rhs.pos(production == 121 ? 4 : 7), err::invalid_construction);
      break;
  }
  rhs.word(1, sv::stmt_ref) = node;
}

// 133-135: ALTER DOMAIN in every form.
void alter_domain(const Rhs& rhs, std::int32_t) {
  rhs.report(rhs.pos(2), err::invalid_construction);
  rhs.word(1, sv::stmt_ref) = 0;
}

// 136: DROP DEFAULT; 137: SET DEFAULT value.
void alter_default_value(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::expr) = production == 136 ? 0 : rhs.word(3, sv::expr);
}

// --- Idents and passwords ------------------------------------------------------------------------

// A user name (IDENT) longer than 128 characters.
void check_user_name(const Rhs& rhs, std::int32_t k) {
  if (rhs.word(k, sv::too_long) != 0) rhs.report(rhs.pos(k), err::user_name_too_long);
}

// Clears a parse-time copy of a password in the compile's memory pool.
void clear_copy(const std::uint8_t* copy, std::int32_t length) {
  if (copy != nullptr && length > 0)
    std::memset(const_cast<std::uint8_t*>(copy), 0, static_cast<std::size_t>(length));
}

// 50: USING or IDENTIFIED BY password: 1 to 18 characters without a blank. The statement
// keeps the one copy it needs; the parse-time copies of the literal (its joined text and
// its first token's text) are cleared.
void password(const Rhs& rhs, std::int32_t) {
  SemanticValue& text = rhs.value(2);
  const std::int32_t length = text.text != nullptr ? text.word[sv::text_len] : 0;
  const std::string_view chars(reinterpret_cast<const char*>(text.text), static_cast<std::size_t>(length));
  if (length < 1 || length > max_password_chars || chars.find(' ') != std::string_view::npos)
    rhs.report(rhs.pos(2), err::invalid_password);
  rhs.word(1, sv::string_ref) = counted_text(rhs.context(), text.text, length);
  const StackToken& first = rhs.token(2);
  if (first.text != text.text) clear_copy(first.text, first.length);
  clear_copy(text.text, length);
}

// 44: CREATE IDENT name AS kind.
void create_ident(const Rhs& rhs, std::int32_t) {
  check_user_name(rhs, 3);
  const SemanticValue& kind = rhs.value(5);
  rhs.word(1, sv::stmt_ref) =
      qqccis(rhs.context(), rhs.pos(1), rhs.word(3, sv::simple_name), kind.word[sv::ident_kind],
             kind.word[sv::string_ref], kind.word[sv::flag]);
}

// 45-49: OS_USER, GROUP, PROGRAM, OS_USER and USER, with password and schema clauses.
void ident_kind(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  const bool with_password = production >= 47;
  v.word[sv::ident_kind] = production == 46 ? 0 : production == 47 ? 2 : production == 49 ? 1 : 3;
  v.word[sv::string_ref] = with_password ? rhs.word(2, sv::string_ref) : 0;
  v.word[sv::flag] = production == 46 ? 0 : rhs.word(with_password ? 3 : 2, sv::flag);
}

// 53: WITH SCHEMA by default; 54: WITHOUT SCHEMA; 55: WITH SCHEMA.
void schema_flag(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::flag) = production == 54 ? 0 : 1;
}

// 138: ALTER IDENT name USING password.
void alter_ident(const Rhs& rhs, std::int32_t) {
  check_user_name(rhs, 3);
  rhs.word(1, sv::stmt_ref) =
      qqcais(rhs.context(), rhs.pos(1), rhs.word(3, sv::simple_name), rhs.word(4, sv::string_ref));
}

// --- Databanks and shadows -----------------------------------------------------------------------

// 56: CREATE DATABANK name [OF n PAGES] [IN file] [WITH option OPTION].
void create_databank(const Rhs& rhs, std::int32_t) {
  rhs.word(1, sv::stmt_ref) =
      qqccbs(rhs.context(), rhs.pos(1), rhs.word(3, sv::ident_ref), rhs.word(5, sv::string_ref),
             rhs.word(6, sv::log_option), rhs.word(4, sv::string_ref));
}

// 57: the default size; 58: OF n PAGES.
void databank_size(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::string_ref) =
      production == 57
          ? counted_text(rhs.context(), reinterpret_cast<const std::uint8_t*>(default_pages.data()),
                         static_cast<std::int32_t>(default_pages.size()))
          : token_text(rhs, 2);
}

// 61: TRANS by default; 62: WITH option OPTION; 145-147: LOG, TRANS, NULL.
void log_option(const Rhs& rhs, std::int32_t production) {
  std::int32_t& option = rhs.word(1, sv::log_option);
  switch (production) {
    case 62:
      option = rhs.word(2, sv::log_option);
      break;
    case 145:
      option = option_log;
      break;
    case 147:
      option = option_null;
      break;
    default:
      option = option_trans;
      break;
  }
}

// 77: CREATE SHADOW name FOR databank IN file.
void create_shadow(const Rhs& rhs, std::int32_t) {
  rhs.word(1, sv::stmt_ref) = qqcczs(rhs.context(), rhs.pos(1), rhs.word(3, sv::ident_ref),
                                     rhs.word(5, sv::ident_ref), rhs.word(7, sv::string_ref));
}

// 141: ALTER DATABANK name clause; 148: ALTER SHADOW name clause. The clause leaves the
// location in string_ref, the added pages in string_ref2, the option in log_option and
// TO MASTER in flag.
void alter_databank(const Rhs& rhs, std::int32_t production) {
  CompileContext* c = rhs.context();
  const SemanticValue& clause = rhs.value(4);
  const std::int32_t name = rhs.word(3, sv::ident_ref);
  rhs.word(1, sv::stmt_ref) = production == 141
                                  ? qqcabs(c, rhs.pos(1), name, clause.word[sv::string_ref],
                                           clause.word[sv::log_option], clause.word[sv::string_ref2])
                                  : qqcass(c, rhs.pos(1), name, clause.word[sv::string_ref2],
                                           clause.word[sv::string_ref], clause.word[sv::flag]);
}

// 142, 149: ADD n PAGES; 143, 150: INTO file; 144: TO option OPTION; 151: TO MASTER.
void alter_clause(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  const std::int32_t pages = production == 142 || production == 149 ? token_text(rhs, 2) : 0;
  const std::int32_t file = production == 143 || production == 150 ? rhs.word(2, sv::string_ref) : 0;
  v.word[sv::log_option] = production == 144 ? rhs.word(2, sv::log_option) : 0;
  v.word[sv::flag] = production == 151 ? 1 : 0;
  v.word[sv::string_ref] = file;
  v.word[sv::string_ref2] = pages;
}

// --- Sequences ---------------------------------------------------------------------------------------

// 78: CREATE [UNIQUE] SEQUENCE name [INITIAL_VALUE] [INCREMENT] [MAX_VALUE].
void create_sequence(const Rhs& rhs, std::int32_t) {
  const std::int32_t initial = rhs.word(5, sv::count);
  const std::int32_t increment = rhs.word(6, sv::count);
  const std::int32_t maximum = rhs.word(7, sv::count);
  if ((maximum > initial && increment < 0) || (maximum < initial && increment > 0))
    rhs.report(rhs.pos(1), err::sequence_values);
  rhs.word(1, sv::stmt_ref) = qqccse(rhs.context(), rhs.pos(1), rhs.word(4, sv::name_ref),
                                     rhs.word(2, sv::flag), initial, increment, maximum);
}

// 81, 83, 85: the defaults; 82, 84, 86: a written value; INCREMENT may not be 0.
void sequence_value(const Rhs& rhs, std::int32_t production) {
  std::int32_t& value = rhs.word(1, sv::count);
  switch (production) {
    case 81:
    case 83:
      value = 1;
      break;
    case 85:
      value = std::numeric_limits<std::int32_t>::max();
      break;
    default:
      value = signed_integer(rhs, 4);
      if (production == 84 && value == 0) rhs.report(rhs.pos(1), err::zero_increment);
      break;
  }
}

// 139: ALTER SEQUENCE name RESTART WITH value; 140: [sign] n.
void alter_sequence(const Rhs& rhs, std::int32_t) {
  rhs.word(1, sv::stmt_ref) =
      qqcasq(rhs.context(), rhs.pos(1), rhs.word(3, sv::name_ref), rhs.word(6, sv::count));
}

void restart_value(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::count) = signed_integer(rhs, 2); }

// 79: not UNIQUE; 80: UNIQUE (index and sequence).
void unique_flag(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::flag) = production == 80 ? 1 : 0;
}

// --- Views, indexes, domains, synonyms, collations --------------------------------------------------

// 67: CREATE VIEW name [( columns )] AS query [WITH [CASCADED] CHECK OPTION].
void create_view(const Rhs& rhs, std::int32_t) {
  CompileContext* c = rhs.context();
  ParseScratch& s = rhs.scratch();
  const std::int32_t tables = qqrevl(c, s.view_tables);
  s.view_tables = -1;
  rhs.word(1, sv::stmt_ref) = qqccvs(c, rhs.pos(1), rhs.word(3, sv::name_ref), rhs.word(4, sv::list),
                                     rhs.word(6, sv::stmt_ref), rhs.word(7, sv::flag), tables);
}

// 68, 69: the view's column list, reduced between the view name and its query: from here
// on every table name is collected for the view.
void view_columns(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::list) = production == 68 ? 0 : source_order(rhs, 2);
  rhs.scratch().view_tables = 0;
}

// 72: a view column.
void view_column(const Rhs& rhs, std::int32_t) {
  rhs.word(1, sv::view_column) = qqcvip(rhs.context(), rhs.word(1, sv::ident_ref));
}

// 73: no check option; 74, 75: WITH [CASCADED] CHECK OPTION.
void check_option(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::flag) = production == 73 ? 0 : 1;
}

// 66: CREATE [UNIQUE] INDEX name ON table ( columns ).
void create_index(const Rhs& rhs, std::int32_t) {
  if (rhs.word(8, sv::item_count) > max_index_columns)
    report_with_item(rhs, rhs.pos(8), err::too_many_columns, "CREATE INDEX");
  rhs.word(1, sv::stmt_ref) = qqccxs(rhs.context(), rhs.pos(1), rhs.word(4, sv::name_ref),
                                     rhs.word(6, sv::name_ref), rhs.word(2, sv::flag), source_order(rhs, 8));
}

// 774: column [COLLATE name] [ASC or DESC].
void index_column(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  if (cut_name(v)) rhs.report(rhs.pos(1), err::column_name_too_long);
  v.word[sv::index_column] = qqcixc(rhs.context(), rhs.pos(1), name_string(rhs, v), rhs.word(2, sv::name_ref),
                                    rhs.word(3, sv::ordering));
}

// The declared-type word of a domain: the subcode of a plain numeric type keyword; 0 for
// DECIMAL, NUMERIC and parameterised types (whose node keeps telling DECIMAL from NUMERIC).
std::int32_t declared_type(CompileContext* c, std::int32_t type) {
  if (type == 0) return 0;
  const std::int32_t code = get_word(*c, type, data_type::subcode);
  return code == subcode::decimal || code == subcode::numeric ? 0 : code;
}

// 63: CREATE DOMAIN name [AS or IS] type [COLLATE c] [DEFAULT value] [checks].
void create_domain(const Rhs& rhs, std::int32_t) {
  CompileContext* c = rhs.context();
  const std::int32_t type = rhs.word(5, sv::type_ref);
  rhs.word(1, sv::stmt_ref) = qqccds(c, rhs.pos(1), rhs.word(3, sv::name_ref), type, declared_type(c, type),
                                     rhs.word(7, sv::expr), source_order(rhs, 8), rhs.word(6, sv::name_ref));
}

// 180: no default; 221: no domain checks.
void no_default(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::expr) = 0; }
void no_checks(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::list) = 0; }

// 76: CREATE SYNONYM name FOR table.
void create_synonym(const Rhs& rhs, std::int32_t) {
  rhs.word(1, sv::stmt_ref) =
      qqccss(rhs.context(), rhs.pos(1), rhs.word(3, sv::name_ref), rhs.word(5, sv::name_ref));
}

// 88: CREATE COLLATION lifts the limit of joined string literals for its rule text.
void collation_definition(const Rhs& rhs, std::int32_t) { rhs.scratch().collation_text = 1; }

// 87: CREATE COLLATION name FROM source [USING text]. The tailoring text is a data value
// node; its second word says whether it was a character literal.
void create_collation(const Rhs& rhs, std::int32_t) {
  const SemanticValue& text = rhs.value(5);
  rhs.word(1, sv::stmt_ref) = qqccco(rhs.context(), rhs.pos(1), rhs.word(2, sv::name_ref),
                                     rhs.word(4, sv::name_ref), value_text(rhs, 5), text.word[sv::flag]);
}

// 89: no USING; 90: USING a national literal; 91: USING a character literal.
void tailoring(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  if (production == 89) {
    v.text = nullptr;
    v.word[sv::text_len] = 0;
  } else {
    v.text = rhs.value(2).text;
    v.word[sv::text_len] = rhs.word(2, sv::text_len);
  }
  v.word[sv::flag] = production == 91 ? 1 : 0;
}

// --- Schemas ----------------------------------------------------------------------------------------

// 26-28: CREATE SCHEMA [name] [AUTHORIZATION ident] elements.
void create_schema(const Rhs& rhs, std::int32_t production) {
  const std::int32_t schema = production == 27 ? 0 : rhs.word(3, sv::ident_ref);
  const std::int32_t authorization = production == 26 ? 0 : rhs.word(production == 27 ? 4 : 5, sv::ident_ref);
  const SemanticValue& elements = rhs.value(production == 26 ? 4 : production == 27 ? 5 : 6);
  rhs.word(1, sv::stmt_ref) = qqccsc(rhs.context(), rhs.pos(1), schema, authorization,
                                     elements.word[sv::list], elements.word[sv::count]);
}

// 29: no elements; 30: the elements in source order.
void schema_elements(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  if (production == 29) {
    v.word[sv::list] = 0;
    v.word[sv::count] = 0;
  } else {
    v.word[sv::list] = source_order(rhs, 1);
  }
}

// 31, 32: each element in its own statement root.
void schema_element(const Rhs& rhs, std::int32_t production) {
  const std::int32_t k = production == 31 ? 1 : 2;
  rhs.word(k, sv::stmt_ref) = qqcsqs(rhs.context(), rhs.pos(k), rhs.word(k, sv::stmt_ref));
  if (production == 31) {
    list_first<sv::stmt_ref>(rhs, production);
  } else {
    list_next<sv::stmt_ref, 2>(rhs, production);
  }
}

// --- DROP and COMMENT ON ------------------------------------------------------------------------------

struct ObjectProduction {
  std::int16_t production;
  std::int16_t object_class;
};

// Object classes: 0 TABLE, 1 INDEX, 2 COLUMN, 3 IDENT, 4 DATABANK, 5 DOMAIN, 6 VIEW,
// 7 SYNONYM, 8 SHADOW, 9 MODULE, 10 PROCEDURE, 11 FUNCTION, 12 TRIGGER, 13 SEQUENCE,
// 14 SCHEMA, 15 STATEMENT, 16 COLLATION.
constexpr ObjectProduction object_productions[] = {
    {94, 3},   {95, 4},   {96, 5},  {97, 6},   {98, 12},  {99, 14},  {100, 13}, {101, 16},
    {102, 15}, {103, 0},  {104, 9}, {105, 10}, {106, 11}, {107, 1},  {108, 7},  {109, 8},
    {155, 3},  {156, 4},  {157, 5}, {158, 6},  {159, 12}, {160, 1},  {161, 7},  {162, 8},
    {163, 14}, {164, 13}, {165, 0}, {166, 9},  {167, 10}, {168, 11}, {169, 2},
};

constexpr std::int32_t object_class_of(std::int32_t production) {
  for (const ObjectProduction& o : object_productions) {
    if (o.production == production) return o.object_class;
  }
  return 0;
}

// 94-109, 155-169: the object designator. IDENT names are user names; DATABANK, SHADOW and
// SCHEMA names identifiers; COLUMN a column name; the others qualified names. A DROP
// production also types the statement.
void object(const Rhs& rhs, std::int32_t production) {
  const std::int32_t object_class = object_class_of(production);
  std::int32_t name = 0;
  switch (object_class) {
    case 2:
      name = rhs.word(2, sv::column_ref);
      break;
    case 3:
      check_user_name(rhs, 2);
      name = rhs.word(2, sv::simple_name);
      break;
    case 4:
    case 8:
    case 14:
      name = rhs.word(2, sv::ident_ref);
      break;
    default:
      name = rhs.word(2, sv::name_ref);
      break;
  }
  rhs.word(1, sv::object_ref) = qqcobj(rhs.context(), object_class, name);
  run_base_action(rhs, production);
}

// 92: DROP object [CASCADE or RESTRICT]; 93: DROP INDEX, SYNONYM or SHADOW.
void drop(const Rhs& rhs, std::int32_t production) {
  const std::int32_t behaviour = production == 92 ? rhs.word(3, sv::drop_behaviour) : no_behaviour;
  rhs.word(1, sv::stmt_ref) = qqcdrs(rhs.context(), rhs.pos(1), rhs.word(2, sv::object_ref), behaviour);
}

// 110: none written; 111: CASCADE; 112: RESTRICT (also REVOKE's behaviour).
void drop_behaviour(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::drop_behaviour) = production == 111 ? cascade : restrict_;
}

// 152: COMMENT ON object IS text; 153, 154: a national or Unicode text as written.
void comment_on(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::stmt_ref) = qqccos(rhs.context(), rhs.pos(1), rhs.word(3, sv::object_ref),
                                     production == 152 ? 0 : 1, value_text(rhs, 5));
}

}  // namespace

void add_schema_actions(ActionTable& a) {
  set_action_range(a, 26, 28, create_schema);
  set_actions(a, {29, 30}, schema_elements);
  set_actions(a, {31, 32}, schema_element);
  a[41] = create_table;
  a[42] = no_databank;
  a[43] = databank;
  a[44] = create_ident;
  set_action_range(a, 45, 49, ident_kind);
  a[50] = password;
  set_action_range(a, 53, 55, schema_flag);
  a[56] = create_databank;
  set_actions(a, {57, 58}, databank_size);
  a[59] = no_location;
  a[60] = location;
  set_actions(a, {61, 62, 145, 146, 147}, log_option);
  a[63] = create_domain;
  a[66] = create_index;
  a[67] = create_view;
  set_actions(a, {68, 69}, view_columns);
  a[70] = list_first<sv::view_column>;
  a[71] = list_next<sv::view_column, 3>;
  a[72] = view_column;
  set_action_range(a, 73, 75, check_option);
  a[76] = create_synonym;
  a[77] = create_shadow;
  a[78] = create_sequence;
  set_actions(a, {79, 80}, unique_flag);
  set_action_range(a, 81, 86, sequence_value);
  a[87] = create_collation;
  a[88] = collation_definition;
  set_action_range(a, 89, 91, tailoring);
  set_actions(a, {92, 93}, drop);
  set_action_range(a, 94, 109, object);
  set_action_range(a, 110, 112, drop_behaviour);
  set_action_range(a, 119, 126, alter_table);
  set_actions(a, {129, 130}, added_columns);
  set_actions(a, {131, 132}, added_column);
  set_action_range(a, 133, 135, alter_domain);
  set_actions(a, {136, 137}, alter_default_value);
  a[138] = alter_ident;
  a[139] = alter_sequence;
  a[140] = restart_value;
  set_actions(a, {141, 148}, alter_databank);
  set_actions(a, {142, 143, 144, 149, 150, 151}, alter_clause);
  set_action_range(a, 152, 154, comment_on);
  set_action_range(a, 155, 169, object);
  a[170] = collect_first<TableElements>;  // the first table element; 171: a further one
  a[171] = collect_next<TableElements, 3>;
  set_action_range(a, 174, 176, column_definition);
  a[177] = column_and_type;
  a[180] = no_default;
  a[188] = no_column_constraints;
  a[190] = collect_first<ColumnConstraints>;  // the first constraint of a column; 191: a further one
  a[191] = collect_next<ColumnConstraints, 2>;
  a[192] = column_constraint;
  set_action_range(a, 193, 197, constraint_kind);
  a[203] = primary_key_constraint;
  a[204] = unique_constraint;
  a[205] = foreign_key_constraint;
  a[206] = references;
  set_actions(a, {207, 208}, referenced_columns);
  set_actions(a, {209, 211, 212, 215, 216, 217, 218, 219}, referential_action);
  set_actions(a, {220, 225}, check_constraint);
  a[221] = no_checks;
  a[223] = list_first<sv::expr>;
  a[224] = list_next<sv::expr, 2>;
  a[226] = check_condition;
  a[227] = negated_context;
  set_actions(a, {228, 229}, constraint_name);
  a[752] = list_first<sv::index_column, sv::item_count>;
  a[753] = list_next<sv::index_column, 3, sv::item_count>;
  a[774] = index_column;
}

}  // namespace tavik::compiler::parser
