// The syntax actions of access control, sessions and administration: GRANT and REVOKE,
// COMMIT, ROLLBACK and START, SET PATH, ENTER, the backups, RESTORE, the online and
// offline states, statistics and the load brackets, with their lists.
//
// Value words: list the privileges, objects, grantees, tables, idents, shadows and schema
// names (each turned into source order by the statement that takes it), flag the grant
// option or GRANT OPTION FOR, drop_behaviour CASCADE or RESTRICT, string_ref file texts,
// option the backup kind or index-check option.
#include <array>

#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/parser/statement_actions_internal.h"
#include "compiler/front/tree/clause_layout.h"
#include "compiler/front/tree/clause_nodes.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/expression_nodes.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/tree/statement_nodes.h"
#include "compiler/front/values/compiler_types.h"

namespace tavik::compiler::parser {

namespace {

namespace sk = stmt::kind_code;

constexpr std::int32_t max_path_names = 3;

// --- GRANT and REVOKE ---------------------------------------------------------------------------

// Object classes of GRANT and REVOKE on named objects, by the GRANT production.
std::int32_t object_class(std::int32_t grant_production) {
  switch (grant_production) {
    case 235:
      return 1;  // MEMBER ON [GROUP]
    case 237:
      return 3;  // USAGE ON DOMAIN
    case 238:
      return 6;  // USAGE ON SEQUENCE
    case 239:
      return 2;  // TABLE ON [DATABANK]
    case 241:
      return 7;  // EXECUTE ON STATEMENT
    case 242:
      return 4;  // EXECUTE ON PROCEDURE
    case 243:
      return 5;  // EXECUTE ON FUNCTION
    default:
      return 0;  // EXECUTE ON [PROGRAM]
  }
}

// 234-243: GRANT what TO grantees [WITH GRANT OPTION].
void grant(const Rhs& rhs, std::int32_t production) {
  CompileContext* c = rhs.context();
  const std::int32_t option = rhs.word(production == 234 ? 5 : 7, sv::flag);
  const std::int32_t grantees = source_order(rhs, production == 234 ? 4 : 6);
  std::int32_t node = 0;
  if (production == 234) {
    node = qqcgss(c, rhs.pos(1), source_order(rhs, 2), grantees, option);
  } else if (production == 236) {
    node = qqcgts(c, rhs.pos(1), rhs.word(2, sv::list), source_order(rhs, 4), grantees, option);
  } else {
    node = qqcgds(c, rhs.pos(1), object_class(production), source_order(rhs, 4), grantees, option);
  }
  rhs.word(1, sv::stmt_ref) = node;
  run_base_action(rhs, production);
}

// 244-253: REVOKE [GRANT OPTION FOR] what FROM grantees [CASCADE or RESTRICT]; each
// mirrors the GRANT production numbered ten less, one symbol further on.
void revoke(const Rhs& rhs, std::int32_t production) {
  CompileContext* c = rhs.context();
  const std::int32_t grant_option = rhs.word(2, sv::flag);
  const std::int32_t behaviour = rhs.word(production == 244 ? 6 : 8, sv::drop_behaviour);
  const std::int32_t grantees = source_order(rhs, production == 244 ? 5 : 7);
  std::int32_t node = 0;
  if (production == 244) {
    node = qqcrss(c, rhs.pos(1), source_order(rhs, 3), grantees, grant_option, behaviour);
  } else if (production == 246) {
    node =
        qqcrts(c, rhs.pos(1), rhs.word(3, sv::list), source_order(rhs, 5), grantees, grant_option, behaviour);
  } else {
    node = qqcrds(c, rhs.pos(1), object_class(production - 10), source_order(rhs, 5), grantees, grant_option,
                  behaviour);
  }
  rhs.word(1, sv::stmt_ref) = node;
  run_base_action(rhs, production);
}

// 254, 292: no option; 255: GRANT OPTION FOR; 293: WITH GRANT OPTION.
void option_flag(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::flag) = production == 255 || production == 293 ? 1 : 0;
}

// 257, 259, 261-266, 268: the object list after its class keyword.
void list_at_2(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::list) = rhs.word(2, sv::list); }

// 269: the privileges in source order; 270: ALL [PRIVILEGES].
void table_privileges(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::list) = source_order(rhs, 1); }

void all_privileges(const Rhs& rhs, std::int32_t) {
  CompileContext* c = rhs.context();
  rhs.word(1, sv::list) = qqclst(c, 0, qqctbp(c, 0, 0));
}

// 275-283: one table privilege, the column lists in source order.
void table_privilege(const Rhs& rhs, std::int32_t production) {
  // By production from 275; 1 SELECT, 2 INSERT, 3 DELETE, 4 UPDATE, 5 REFERENCES, 6 LOAD.
  static constexpr std::int32_t privileges[] = {6, 5, 5, 3, 2, 1, 4, 2, 4};
  const std::int32_t privilege = privileges[production - 275];
  const bool columns = production == 277 || production == 282 || production == 283;
  rhs.word(1, sv::table_priv) = qqctbp(rhs.context(), privilege, columns ? source_order(rhs, 3) : 0);
}

// 286-291: IDENT, DATABANK, SCHEMA, BACKUP, SHADOW, STATISTICS.
void system_privilege(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::system_priv) = qqcsyp(rhs.context(), production - 286);
}

// 110-112 are the schema actions' drop behaviour, which REVOKE shares.

// --- Transactions, backups and loads -----------------------------------------------------------

// 303-305: COMMIT, ROLLBACK, START [TRANSACTION or WORK].
void transaction(const Rhs& rhs, std::int32_t production) {
  CompileContext* c = rhs.context();
  rhs.word(1, sv::stmt_ref) = production == 303   ? qqccms(c, rhs.pos(1))
                              : production == 304 ? qqcrbs(c, rhs.pos(1))
                                                  : qqcsts(c, rhs.pos(1));
}

// 309-312: START BACKUP, COMMIT BACKUP [FOR EXPORT], ROLLBACK BACKUP.
void backup_bracket(const Rhs& rhs, std::int32_t production) {
  const std::int32_t kind = production == 309   ? sk::start_backup
                            : production == 310 ? sk::commit_backup
                            : production == 311 ? sk::commit_backup_export
                                                : sk::rollback_backup;
  rhs.word(1, sv::stmt_ref) = qqcbak(rhs.context(), kind, rhs.pos(1));
}

// 313-315: START, COMMIT, ROLLBACK LOAD FOR table.
void load_bracket(const Rhs& rhs, std::int32_t production) {
  const std::int32_t kind = sk::start_load + (production - 313);
  rhs.word(1, sv::stmt_ref) = qqclod(rhs.context(), kind, rhs.pos(1), rhs.word(4, sv::name_ref));
}

// 348: CREATE [ONLINE or EXCLUSIVE] BACKUP IN file [INCREMENTAL BACKUP IN file2] FOR
// DATABANK name. Backup kinds of word option: 0 none written, 1 ONLINE, 2 EXCLUSIVE.
void create_backup(const Rhs& rhs, std::int32_t production) {
  const std::int32_t online = rhs.word(2, sv::option) == 2 ? 0 : 1;
  rhs.word(1, sv::stmt_ref) = qqcbck(rhs.context(), rhs.pos(1), rhs.word(9, sv::ident_ref),
                                     rhs.word(5, sv::string_ref), rhs.word(6, sv::string_ref), online);
  run_base_action(rhs, production);
}

// 352: no INCREMENTAL clause; 353: the clause's file.
void incremental_clause(const Rhs& rhs, std::int32_t production) {
  if (production == 352) rhs.word(1, sv::string_ref) = 0;
  run_base_action(rhs, production);
}

// 354: CREATE INCREMENTAL BACKUP IN file FOR DATABANK name.
void incremental_backup(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::stmt_ref) =
      qqcbck(rhs.context(), rhs.pos(1), rhs.word(5, sv::ident_ref), 0, rhs.word(2, sv::string_ref), 0);
  run_base_action(rhs, production);
}

// 355: INCREMENTAL BACKUP IN file.
void incremental_file(const Rhs& rhs, std::int32_t) {
  rhs.word(1, sv::string_ref) = rhs.word(4, sv::string_ref);
}

// 356: ALTER DATABANK name RESTORE [range] USING file or LOG.
void restore(const Rhs& rhs, std::int32_t) {
  rhs.word(1, sv::stmt_ref) = qqcres(rhs.context(), rhs.pos(1), rhs.word(3, sv::ident_ref),
                                     rhs.word(7, sv::string_ref), rhs.word(5, sv::expr));
}

// 357: no range; 358: BETWEEN TIMESTAMP 'a' AND LOCALTIMESTAMP or CURRENT_TIMESTAMP;
// 359: BETWEEN TIMESTAMP 'a' AND TIMESTAMP 'b'.
void restore_range(const Rhs& rhs, std::int32_t production) {
  CompileContext* c = rhs.context();
  SemanticValue& v = rhs.value(1);
  if (production == 357) {
    v.word[sv::expr] = 0;
    return;
  }
  const std::int32_t from = qqcvax(c, rhs.pos(2), ctype::timestamp, token_text(rhs, 3), 0);
  if (production == 358) {
    v.word[sv::expr] = from;
    return;
  }
  const std::int32_t to = qqcvax(c, rhs.pos(5), ctype::timestamp, token_text(rhs, 6), 0);
  v.word[sv::expr] = qqcbix(c, rhs.pos(1), expr::kind_code::and_, from, to, 0, 0);
}

// 361: USING LOG.
void log_source(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::string_ref) = 0; }

// 362: SET DATABASE state; 363: SET DATABANK name state; 364: SET SHADOW names state. The
// state is the mode of the last clause (scratch dt_field).
void set_state(const Rhs& rhs, std::int32_t production) {
  const std::int32_t databank = production == 363 ? rhs.word(3, sv::ident_ref) : 0;
  const std::int32_t shadows = production == 364 ? source_order(rhs, 3) : 0;
  rhs.word(1, sv::stmt_ref) = qqcset(rhs.context(), rhs.pos(1), rhs.scratch().dt_field, databank, shadows);
}

// 368: UPDATE STATISTICS; 369: DELETE STATISTICS [FOR IDENT or TABLE list] [index check].
// The FOR clause leaves its list and flag 1 for idents, 0 for tables.
void statistics(const Rhs& rhs, std::int32_t production) {
  const SemanticValue& scope = rhs.value(3);
  const std::int32_t list = scope.word[sv::list];
  const bool idents = scope.word[sv::flag] != 0;
  rhs.word(1, sv::stmt_ref) = qqcust(rhs.context(), rhs.pos(1), production == 368 ? 0 : 1, idents ? 0 : list,
                                     idents ? list : 0, rhs.word(4, sv::option));
}

// 370: the whole databank; 371: FOR IDENT idents; 372: FOR TABLE tables.
void statistics_scope(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  v.word[sv::list] = production == 370 ? 0 : source_order(rhs, 3);
  v.word[sv::flag] = production == 371 ? 1 : 0;
}

// 373: no index check written (2); 374: WITHOUT INDEX CHECK (3); 375: WITH INDEX CHECK (1).
void index_check(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::option) = production == 373 ? 2 : production == 374 ? 3 : 1;
}

// --- Sessions --------------------------------------------------------------------------------------

// 11: SET PATH names.
void set_path(const Rhs& rhs, std::int32_t production) {
  rhs.word(1, sv::stmt_ref) = qqcsep(rhs.context(), rhs.pos(1), source_order(rhs, 3));
  run_base_action(rhs, production);
}

// 756, 757: at most three names; every further one is reported and left out.
void path_name(const Rhs& rhs, std::int32_t production) {
  ParseScratch& s = rhs.scratch();
  if (production == 756) {
    s.path_count = 1;
    list_first<sv::simple_name>(rhs, production);
    return;
  }
  if (s.path_count >= max_path_names) {
    rhs.report(rhs.pos(3), err::too_many_names);
    return;
  }
  ++s.path_count;
  list_next<sv::simple_name, 3>(rhs, production);
}

// 760, 761: the idents of DELETE or UPDATE STATISTICS, user names.
void ident_list(const Rhs& rhs, std::int32_t production) {
  const std::int32_t k = production == 760 ? 1 : 3;
  if (rhs.word(k, sv::too_long) != 0) rhs.report(rhs.pos(k), err::user_name_too_long);
  if (production == 760) {
    list_first<sv::simple_name>(rhs, production);
  } else {
    list_next<sv::simple_name, 3>(rhs, production);
  }
}

// 771: a schema or user name; 772: USER, the current ident's name.
void path_element(const Rhs& rhs, std::int32_t production) {
  SemanticValue& v = rhs.value(1);
  if (production == 771) {
    if (v.word[sv::too_long] != 0) rhs.report(rhs.pos(1), err::user_name_too_long);
    return;
  }
  std::array<std::uint8_t, name_field_bytes> name{};
  qqddus(rhs.context(), name.data());
  std::int32_t length = 0;
  while (length < name_max_chars && name[static_cast<std::size_t>(length)] != 0) ++length;
  v.word[sv::simple_name] =
      qqcsnm(rhs.context(), rhs.pos(1), qqcstr(rhs.context(), name.data(), 0, length), 0);
}

// 320: ENTER ident USING password; 321: ENTER ident USING host-variable. The ident is a
// character literal or a host variable or parameter marker.
void enter(const Rhs& rhs, std::int32_t production) {
  CompileContext* c = rhs.context();
  const SemanticValue& ident = rhs.value(2);
  const std::int32_t ident_expr = ident.word[sv::expr] != 0
                                      ? ident.word[sv::expr]
                                      : qqcvax(c, rhs.pos(2), ctype::character, value_text(rhs, 2), 0);
  const SemanticValue& password = rhs.value(3);
  const std::int32_t password_expr =
      production == 321 ? password.word[sv::expr]
                        : qqcvax(c, rhs.pos(3), ctype::character, password.word[sv::string_ref], 0);
  rhs.word(1, sv::stmt_ref) = qqcetr(c, rhs.pos(1), ident_expr, password_expr);
  run_base_action(rhs, production);
}

// 347: USING or IDENTIFIED BY host-variable.
void host_password(const Rhs& rhs, std::int32_t) { rhs.word(1, sv::expr) = rhs.word(2, sv::expr); }

}  // namespace

void add_access_actions(ActionTable& a) {
  a[11] = set_path;
  set_action_range(a, 234, 243, grant);
  set_action_range(a, 244, 253, revoke);
  set_actions(a, {254, 255, 292, 293}, option_flag);
  set_actions(a, {257, 259, 261, 262, 263, 264, 265, 266, 268}, list_at_2);
  a[269] = table_privileges;
  a[270] = all_privileges;
  a[273] = list_first<sv::table_priv>;
  a[274] = list_next<sv::table_priv, 3>;
  set_action_range(a, 275, 283, table_privilege);
  a[284] = list_first<sv::system_priv>;
  a[285] = list_next<sv::system_priv, 3>;
  set_action_range(a, 286, 291, system_privilege);
  set_action_range(a, 303, 305, transaction);
  set_action_range(a, 309, 312, backup_bracket);
  set_action_range(a, 313, 315, load_bracket);
  set_actions(a, {320, 321}, enter);
  a[347] = host_password;
  a[348] = create_backup;
  set_actions(a, {352, 353}, incremental_clause);
  a[354] = incremental_backup;
  a[355] = incremental_file;
  a[356] = restore;
  set_action_range(a, 357, 359, restore_range);
  a[361] = log_source;
  set_action_range(a, 362, 364, set_state);
  set_actions(a, {368, 369}, statistics);
  set_action_range(a, 370, 372, statistics_scope);
  set_action_range(a, 373, 375, index_check);
  a[754] = list_first<sv::simple_name>;
  a[755] = list_next<sv::simple_name, 3>;
  set_actions(a, {756, 757}, path_name);
  a[758] = list_first<sv::name_ref>;
  a[759] = list_next<sv::name_ref, 3>;
  set_actions(a, {760, 761}, ident_list);
  a[762] = list_first<sv::ident_ref>;
  a[763] = list_next<sv::ident_ref, 3>;
  a[764] = list_first<sv::name_ref>;
  a[765] = list_next<sv::name_ref, 3>;
  set_actions(a, {771, 772}, path_element);
}

}  // namespace tavik::compiler::parser
