// The syntax actions: the dispatch of qfsema over the action table, the negation stack,
// the statement frame, names and identifiers, column-identifier lists, and the statement
// types. The other grammar areas fill their productions' entries through their
// registration functions (actions_internal.h).
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <iterator>

#include "compiler/front/grammar/sql_grammar.h"
#include "compiler/front/parser/actions_internal.h"
#include "compiler/front/parser/statement_actions_internal.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_nodes.h"
#include "compiler/front/workspace/diagnostics.h"
#include "types/sqlsupport/statement_types.h"

namespace tavik::compiler::parser {

bool cut_name(SemanticValue& v) {
  if (v.word[sv::text_len] <= name_max_chars) return false;
  v.word[sv::text_len] = name_max_chars;
  return true;
}

std::int32_t name_string(const Rhs& rhs, const SemanticValue& v) {
  static constexpr std::uint8_t empty[1] = {0};
  return qqcstr(rhs.context(), v.text != nullptr ? v.text : empty, 0,
                v.text != nullptr ? v.word[sv::text_len] : 0);
}

void set_last_pos(SemanticValue& v, const SemanticValue& from) {
  v.word[sv::last_pos] = from.word[sv::pos];
  v.word[sv::last_pos + 1] = from.word[sv::pos + 1];
}

namespace {

constexpr std::int32_t file_name_max_chars = 256;

// --- Names -------------------------------------------------------------------------------

// Identifier: the token (an IDENTIFIER or a keyword standing as a name) gives its text.
// Productions 811-830 (N311) and 831-849 (N482, without the function names) list the
// ways of writing one in the order of the origins.
void identifier(const Rhs& rhs, std::int32_t production) {
  qfcoid(rhs.context());
  std::int32_t origin = 0;
  if (production >= 831) {
    origin = production - 831;
  } else if (production <= 813) {
    origin = production - 811;
  } else {
    origin = production == 814 ? origin::keyword : production - 812;  // 814: the function names
  }
  rhs.word(1, sv::ident_origin) = origin;
  if (origin == origin::reserved_word) rhs.report(rhs.pos(1), err::reserved_identifier);
}

// Part of a qualified name, or a user or schema name: a simple-name node; a name longer
// than 128 characters is cut and marked for the production that knows what it names.
void name_part(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  v.word[sv::too_long] = cut_name(v) ? 1 : 0;
  v.word[sv::simple_name] = qqcsnm(rhs.context(), rhs.pos(1), name_string(rhs, v), 0);
  set_last_pos(v, v);
}

void unqualified_name(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  v.word[sv::name_ref] = qqcnm(rhs.context(), rhs.pos(1), 0, v.word[sv::simple_name]);
}

void qualified_name(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  const SemanticValue& name = rhs.value(3);
  if (v.word[sv::too_long] != 0) rhs.report(rhs.pos(1), err::user_name_too_long);
  v.word[sv::name_ref] =
      qqcnm(rhs.context(), rhs.pos(1), v.word[sv::simple_name], name.word[sv::simple_name]);
  v.word[sv::too_long] = name.word[sv::too_long];
  v.word[sv::ident_origin] = name.word[sv::ident_origin];
  v.word[sv::text_len] = name.word[sv::text_len];
  v.text = name.text;
  set_last_pos(v, name);
}

// The code that reports a name of this production that is too long.
std::int32_t too_long_code(std::int32_t production) {
  switch (production) {
    case 786:
      return err::synonym_name_too_long;
    case 787:
      return err::index_name_too_long;
    case 788:
      return err::table_name_too_long;
    case 790:
      return err::view_name_too_long;
    case 791:
      return err::domain_name_too_long;
    case 775:
      return err::correlation_name_too_long;
    case 778:
      return err::cursor_name_too_long;
    case 785:
      return err::user_name_too_long;
    case 798:
      return err::databank_name_too_long;
    case 799:
      return err::shadow_name_too_long;
    case 806:
      return err::column_name_too_long;
    default:
      return err::object_name_too_long;  // triggers, routines, sequences, schemas, ...
  }
}

// A qualified object name of a known kind: reports a name part that was too long, once.
void object_name(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  if (v.word[sv::too_long] == 0) return;
  rhs.report(&v.word[sv::last_pos], too_long_code(production));
  v.word[sv::too_long] = 0;
}

// Column, databank, shadow, schema, cursor and correlation names: identifier nodes.
void identifier_name(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  if (cut_name(v)) rhs.report(rhs.pos(1), too_long_code(production));
  v.word[sv::ident_ref] = qqcid(rhs.context(), rhs.pos(1), name_string(rhs, v));
}

// A grantee: a user name as a simple-name node.
void user_name(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  if (cut_name(v)) rhs.report(rhs.pos(1), too_long_code(production));
  v.word[sv::simple_name] = qqcsnm(rhs.context(), rhs.pos(1), name_string(rhs, v), 0);
}

// A file name: at most 256 characters, kept as a statement text {length, bytes}.
void file_name(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  if (v.word[sv::text_len] > file_name_max_chars) {
    rhs.report(rhs.pos(1), err::file_name_too_long);
    v.word[sv::text_len] = file_name_max_chars;
  }
  v.word[sv::string_ref] = counted_text(rhs.context(), v.text, v.text != nullptr ? v.word[sv::text_len] : 0);
}

// A string literal token standing for a name or password.
void string_token(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  v.word[sv::text_len] = rhs.token(1).length;
  v.text = rhs.token(1).text;
  v.word[sv::string_ref] = name_string(rhs, v);
}

// --- Host variables and column references --------------------------------------------------

void host_identifier(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  const StackToken& t = rhs.token(1);
  if (t.length > name_max_chars) rhs.report(rhs.pos(1), err::host_name_too_long);
  v.word[sv::text_len] = t.length;
  v.text = t.text;
  v.word[sv::text_ref] = qqcstr(rhs.context(), t.text, 0, t.length);
}

}  // namespace

// A host variable or parameter marker gets the next number of the statement.
void host_variable(const Rhs& rhs, std::int32_t production) {
  static constexpr std::uint8_t marker[2] = {'?', 0};
  SemanticValue& v = rhs.value(1);
  const bool is_marker = production == 782 || production == 784;
  const std::int32_t name = is_marker ? qqcstr(rhs.context(), marker, 0, 1) : v.word[sv::text_ref];
  const std::int32_t indicator = production == 783 ? rhs.word(2, sv::text_ref) : 0;
  v.word[sv::expr] = qqchox(rhs.context(), rhs.pos(1), name, indicator, ++rhs.scratch().param_count);
}

namespace {

void indicator(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::text_ref) = rhs.word(2, sv::text_ref); }

// Column references: column, table.column or schema.table.column.
void column_reference(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  std::int32_t table = 0;
  std::int32_t column = v.word[sv::ident_ref];
  if (production == 804) {
    if (v.word[sv::too_long] != 0) rhs.report(rhs.pos(1), err::table_name_too_long);
    table = qqcnm(rhs.context(), rhs.pos(1), 0, v.word[sv::simple_name]);
    column = rhs.word(3, sv::ident_ref);
  } else if (production == 805) {
    if (v.word[sv::too_long] != 0) rhs.report(rhs.pos(1), err::user_name_too_long);
    if (rhs.word(3, sv::too_long) != 0) rhs.report(rhs.pos(3), err::table_name_too_long);
    table = qqcnm(rhs.context(), rhs.pos(1), v.word[sv::simple_name], rhs.word(3, sv::simple_name));
    column = rhs.word(5, sv::ident_ref);
  }
  v.word[sv::column_ref] = qqccnm(rhs.context(), table, column);
}

// --- Column-identifier lists ----------------------------------------------------------------

void list_start(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  v.word[sv::list] = qqclst(rhs.context(), 0, v.word[sv::ident_ref]);
  v.word[sv::item_count] = 1;
}

void list_next(const Rhs& rhs, std::int32_t) {
  SemanticValue& v = rhs.value(1);
  v.word[sv::list] = qqclst(rhs.context(), v.word[sv::list], rhs.word(3, sv::ident_ref));
  v.word[sv::item_count] += 1;
}

// --- Statement frame -------------------------------------------------------------------------

void statement(const Rhs& rhs, std::int32_t) {
  CompileContext* c = rhs.context();
  c->root = qqcsqs(c, rhs.pos(2), rhs.word(2, sv::stmt_ref));
  negation_pop(c);
}

void statement_start(const Rhs& rhs, std::int32_t) {
  ParseScratch& s = rhs.scratch();
  s.no_pos = {0, 0};
  s.sign = 0;
  s.param_count = 0;
  s.path_count = 0;
  s.view_tables = -1;
  s.collation_text = 0;
  s.negation_depth = 0;
  negation_push(rhs.context(), 0);
}

void no_separator(const Rhs& rhs, std::int32_t) { rhs.context()->consumed_length = consumed_to_end; }

void separator(const Rhs& rhs, std::int32_t) {
  CompileContext* c = rhs.context();
  if (c->single_statement_option == 1) {
    c->consumed_length = consumed_to_end;
    rhs.report(rhs.pos(1), err::multiple_statements);
  } else {
    c->consumed_length = rhs.token(1).position;
  }
}

// --- Statement types ---------------------------------------------------------------------------

namespace st = tavik::statement_type;

struct FixedType {
  std::int16_t production;
  std::int16_t type;
};

// Productions that recognise a whole statement of one type.
constexpr FixedType fixed_types[] = {
    {11, st::set_path},
    {14, st::comment_on},
    {15, st::create_databank},
    {16, st::create_schema},
    {17, st::create_sequence},
    {18, st::create_domain},
    {19, st::create_ident},
    {20, st::create_synonym},
    {21, st::create_collation},
    {22, st::create_table},
    {23, st::create_index},
    {24, st::create_shadow},
    {25, st::create_view},
    {94, st::drop_ident},
    {95, st::drop_databank},
    {96, st::drop_domain},
    {97, st::drop_view},
    {98, st::drop_trigger},
    {99, st::drop_schema},
    {100, st::drop_sequence},
    {101, st::drop_collation},
    {102, st::drop_statement},
    {103, st::drop_table},
    {104, st::drop_module},
    {105, st::drop_procedure},
    {106, st::drop_function},
    {107, st::drop_index},
    {108, st::drop_synonym},
    {109, st::drop_shadow},
    {113, st::alter_databank},
    {114, st::alter_shadow},
    {115, st::alter_ident},
    {116, st::alter_table},
    {117, st::alter_sequence},
    {234, st::grant_system},
    {235, st::grant_object},
    {236, st::grant_table},
    {237, st::grant_object},
    {238, st::grant_object},
    {239, st::grant_object},
    {240, st::grant_object},
    {241, st::grant_object},
    {242, st::grant_object},
    {243, st::grant_object},
    {244, st::revoke_system},
    {245, st::revoke_object},
    {246, st::revoke_table},
    {247, st::revoke_object},
    {248, st::revoke_object},
    {249, st::revoke_object},
    {250, st::revoke_object},
    {251, st::revoke_object},
    {252, st::revoke_object},
    {253, st::revoke_object},
    {294, st::commit},
    {295, st::rollback},
    {296, st::start_transaction},
    {297, st::start_backup},
    {298, st::commit_backup},
    {299, st::rollback_backup},
    {300, st::start_load},
    {301, st::commit_load},
    {302, st::rollback_load},
    {316, st::leave},
    {317, st::leave_retain},
    {318, st::statistics},
    {320, st::enter},
    {321, st::enter},
    {322, st::transaction_changes_invisible},
    {323, st::transaction_changes_visible},
    {324, st::transaction_read_only},
    {325, st::transaction_read_write},
    {326, st::session_read_only},
    {327, st::session_read_write},
    {330, st::transaction_serializable},
    {331, st::transaction_diagnostics_size},
    {332, st::transaction_diagnostics_size},
    {333, st::session_serializable},
    {334, st::session_diagnostics_size},
    {335, st::session_diagnostics_size},
    {336, st::transaction_read_uncommitted},
    {337, st::transaction_read_committed},
    {338, st::transaction_repeatable_read},
    {339, st::session_read_uncommitted},
    {340, st::session_read_committed},
    {341, st::session_repeatable_read},
    {342, st::transaction_start_explicit},
    {343, st::transaction_start_implicit},
    {344, st::restore_databank},
    {354, st::incremental_backup},
    {381, st::update_current},
    {385, st::insert_values},
    {388, st::insert_values},
    {389, st::insert_query},
    {397, st::delete_current},
};

// The type of each production of the list, by production (0: none): a statement's type is
// one load instead of a walk down the list, at whose end the INSERTs stand. The list is read
// from its end so that a production listed twice keeps its first type, as the walk did.
constexpr auto fixed_type_table = [] {
  constexpr std::int16_t last = std::ranges::max(fixed_types, {}, &FixedType::production).production;
  std::array<std::int16_t, last + 1> by_production{};
  for (auto f = std::rbegin(fixed_types); f != std::rend(fixed_types); ++f) {
    by_production[static_cast<std::size_t>(f->production)] = f->type;
  }
  return by_production;
}();

constexpr std::int32_t fixed_type(std::int32_t production) {
  const auto at = static_cast<std::size_t>(production);
  return at < fixed_type_table.size() ? fixed_type_table[at] : 0;
}

void set_type(const Rhs& rhs, std::int32_t production) {
  rhs.context()->statement_type = fixed_type(production);
}

// DIAGNOSTICS SIZE: a number gives the statement value, a host variable 0.
void diagnostics_size(const Rhs& rhs, std::int32_t production) {
  set_type(rhs, production);
  CompileContext* c = rhs.context();
  c->statement_value = 0;
  if (production != 331 && production != 334) return;
  const StackToken& t = rhs.token(5);
  const char* first = reinterpret_cast<const char*>(t.text);
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(first, first + t.length, value);
  if (error != std::errc() || end != first + t.length) {
    rhs.report(rhs.pos(5), err::invalid_numeric_literal);
    value = 0;
  }
  c->statement_value = value;
}

// Modes of the last SET DATABASE, DATABANK or SHADOW clause (scratch dt_field).
constexpr std::int32_t mode_online_preserve_log = 1;
constexpr std::int32_t mode_online_reset_log = 2;
constexpr std::int32_t mode_offline = 3;

void state_mode(const Rhs& rhs, std::int32_t production) {
  rhs.scratch().dt_field = production == 365   ? mode_offline
                           : production == 366 ? mode_online_preserve_log
                                               : mode_online_reset_log;
}

// SET DATABASE (319), SET DATABANK (328) and SET SHADOW (329): the type of the mode.
void state_type(const Rhs& rhs, std::int32_t production) {
  const std::int32_t base = production == 319   ? st::database_offline
                            : production == 328 ? st::databank_offline
                                                : st::shadow_offline;
  const std::int32_t mode = rhs.scratch().dt_field;
  rhs.context()->statement_type = mode == mode_offline               ? base
                                  : mode == mode_online_preserve_log ? base + 1
                                                                     : base + 2;
}

// Backup kind of CREATE ... BACKUP (word option of N342) and the INCREMENTAL clause (flag
// of N499).
constexpr std::int32_t backup_plain = 0;
constexpr std::int32_t backup_online = 1;
constexpr std::int32_t backup_exclusive = 2;

void backup_kind(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::option) = production == 349   ? backup_plain
                            : production == 350 ? backup_online
                                                : backup_exclusive;
}

void incremental_clause(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::flag) = production == 353 ? 1 : 0;
}

void create_backup(const Rhs& rhs, std::int32_t) {
  CompileContext* c = rhs.context();
  if (rhs.word(2, sv::option) == backup_exclusive) {
    c->statement_type = st::exclusive_backup;
    return;
  }
  c->statement_type = st::online_backup;
  if (rhs.word(6, sv::flag) != 0) rhs.report(rhs.pos(1), err::incremental_backup);
}

// WHERE clause of UPDATE and DELETE: whether a condition is given (flag of N426).
void where_clause(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::flag) = production == 466 ? 1 : 0;
}

void update_type(const Rhs& rhs, std::int32_t) {
  rhs.context()->statement_type = rhs.word(5, sv::flag) != 0 ? st::update_searched : st::update_all;
}

void delete_type(const Rhs& rhs, std::int32_t) {
  rhs.context()->statement_type = rhs.word(4, sv::flag) != 0 ? st::delete_searched : st::delete_all;
}

// Queries are typed at their FOR clause: 410 none, 411 FOR READ ONLY, 412 FOR UPDATE.
void query_type(const Rhs& rhs, std::int32_t production) {
  CompileContext* c = rhs.context();
  const bool variant = c->cursor_variant_option != 0;
  const bool read_only = c->read_only_cursor_option != 0;
  std::int32_t type = 0;
  if (production == 412) {
    type = variant ? st::scroll_query_updatable : st::query_updatable;
    if (read_only) rhs.report(rhs.pos(1), err::read_only_for_update);
  } else if (production == 411) {
    type = variant ? st::scroll_query_read_only : st::query_read_only;
  } else if (variant) {
    type = read_only ? st::scroll_query_read_only : st::scroll_query_updatable;
  } else {
    type = read_only ? st::query_read_only : st::query_updatable;
  }
  c->statement_type = type;
}

// --- The action table ----------------------------------------------------------------------------

// This file's own entries: the statement frame, names and statement types.
ActionTable make_base_actions() {
  ActionTable a{};
  a[1] = statement;
  a[2] = statement_start;
  a[3] = no_separator;
  a[4] = separator;
  for (const FixedType& f : fixed_types) a[static_cast<std::size_t>(f.production)] = set_type;
  for (std::size_t p : {331u, 332u, 334u, 335u}) a[p] = diagnostics_size;
  for (std::size_t p : {319u, 328u, 329u}) a[p] = state_type;
  for (std::size_t p : {365u, 366u, 367u}) a[p] = state_mode;
  for (std::size_t p : {349u, 350u, 351u}) a[p] = backup_kind;
  a[348] = create_backup;
  a[352] = incremental_clause;
  a[353] = incremental_clause;
  a[380] = update_type;
  a[396] = delete_type;
  a[465] = where_clause;
  a[466] = where_clause;
  for (std::size_t p : {410u, 411u, 412u}) a[p] = query_type;

  a[750] = list_start;
  a[751] = list_next;
  a[773] = file_name;
  for (std::size_t p : {775u, 778u, 796u, 797u, 798u, 799u, 806u}) a[p] = identifier_name;
  a[776] = string_token;
  for (std::size_t p : {781u, 782u, 783u, 784u}) a[p] = host_variable;
  a[785] = user_name;
  for (std::size_t p = 786; p <= 795; ++p) a[p] = object_name;
  a[801] = indicator;
  a[802] = host_identifier;
  for (std::size_t p : {803u, 804u, 805u}) a[p] = column_reference;
  a[807] = unqualified_name;
  a[808] = qualified_name;
  a[809] = name_part;
  a[810] = name_part;
  for (std::size_t p = 811; p <= 849; ++p) a[p] = identifier;
  return a;
}

const ActionTable base_actions = make_base_actions();

ActionTable make_actions() {
  ActionTable a = base_actions;
  add_expression_actions(a);
  add_query_actions(a);
  add_change_actions(a);
  add_access_actions(a);
  add_schema_actions(a);
  return a;
}

}  // namespace

// Filled once, before any parse runs.
const ActionTable syntax_actions = make_actions();

void run_base_action(const Rhs& rhs, std::int32_t production) {
  const Action action = base_actions[static_cast<std::size_t>(production)];
  if (action != nullptr) action(rhs, production);
}

// --- Negation stack ---------------------------------------------------------------------------

void negation_push(CompileContext* context, std::int32_t negated) {
  ParseScratch& s = syntax_record(context).scratch;
  if (s.negation_depth >= negation_entries - 1)
    internal_error(*context, "QSA: qfnpsh", err::negation_overflow);
  s.negation[static_cast<std::size_t>(++s.negation_depth)] = negated != 0 ? 1 : 0;
}

void negation_push_top(CompileContext* context, std::int32_t invert) {
  negation_push(context, negation_top(context) ^ (invert != 0 ? 1 : 0));
}

void negation_pop(CompileContext* context) {
  ParseScratch& s = syntax_record(context).scratch;
  if (s.negation_depth <= 0) internal_error(*context, "QSA: qfnpop", err::negation_underflow);
  --s.negation_depth;
}

std::int32_t negation_top(CompileContext* context) {
  const ParseScratch& s = syntax_record(context).scratch;
  if (s.negation_depth <= 0) internal_error(*context, "QSA: qfntop", err::negation_underflow);
  return s.negation[static_cast<std::size_t>(s.negation_depth)];
}

}  // namespace tavik::compiler::parser

using namespace tavik::compiler;
using namespace tavik::compiler::parser;

void qfsema(CompileContext* context, std::int32_t production) {
  if (production < 1 || production > sql_rules) return;
  run_syntax_action(context, production);
}

std::int32_t qfnope(CompileContext* context, std::int32_t operator_code) {
  if (negation_top(context) == 0) return operator_code;
  switch (operator_code) {
    case 8:
      return 9;  // AND, OR
    case 9:
      return 8;
    case 10:
      return 11;  // equal, not equal
    case 11:
      return 10;
    case 12:
      return 15;  // less, greater or equal
    case 15:
      return 12;
    case 13:
      return 14;  // greater, less or equal
    case 14:
      return 13;
    case 102:
      return 103;  // the range operators of LIKE prefixes
    case 103:
      return 102;
    default:
      internal_error(*context, "QSA: qfnope", parser::err::switch_case);
  }
}
