// Constructors of statement nodes and query nodes.
#include "compiler/front/tree/statement_nodes.h"

#include <cstring>

#include "compiler/front/tree/node_builder.h"
#include "compiler/front/tree/statement_layout.h"
#include "compiler/front/workspace/workspace.h"

using namespace tavik::compiler;
using namespace tavik::compiler::stmt;

// --- Statement root ------------------------------------------------------------------------

std::int32_t qqcsqs(CompileContext* ctx, const std::int32_t* pos, std::int32_t statement) {
  // Only two words are named here, so the other summary words of the root stay 0. The typed-NULL
  // length has to be passed because its starting value, 2, differs from that default.
  const std::int32_t node = build_statement(
      *ctx, kind_code::root, pos,
      {{root::statement, statement}, {root::typed_null_length, root::initial_typed_null_length}});
  // The version text goes in after the build because the node's offset is needed first: qqwsad
  // turns the offset into an address, and root::version_byte then counts in bytes, not words.
  // Bytes 64 to 68 are five, one more than the four characters of V9.2, so the copy runs past the
  // word at byte 64 into the next one. The word list above does not mention these bytes, so a new
  // root word must keep clear of them.
  std::memcpy(qqwsad(ctx, node) + root::version_byte, root::version_text, root::version_bytes);
  return node;
}

// --- Schema definition ---------------------------------------------------------------------

std::int32_t qqccts(CompileContext* ctx, const std::int32_t* pos, std::int32_t name, std::int32_t columns,
                    std::int32_t key_name, std::int32_t key_columns, std::int32_t foreign_keys,
                    std::int32_t uniques, std::int32_t checks, std::int32_t databank) {
  // Each value travels with the name of its word, so the names decide where a part lands. The
  // parameters are all std::int32_t: reordering them in the signature without changing the callers
  // would still compile and would file one part in another's word.
  return build_statement(*ctx, kind_code::create_table, pos,
                         {{create_table::name, name},
                          {create_table::columns, columns},
                          {create_table::key_name, key_name},
                          {create_table::key_columns, key_columns},
                          {create_table::foreign_keys, foreign_keys},
                          {create_table::uniques, uniques},
                          {create_table::checks, checks},
                          {create_table::databank, databank}});
}

// The unique value sits between the table and the columns and is stored as passed, with no range
// test here.
std::int32_t qqccxs(CompileContext* ctx, const std::int32_t* pos, std::int32_t name, std::int32_t table,
                    std::int32_t unique, std::int32_t columns) {
  return build_statement(*ctx, kind_code::create_index, pos,
                         {{create_index::name, name},
                          {create_index::table, table},
                          {create_index::unique, unique},
                          {create_index::columns, columns}});
}

// Nothing here compares the column list with the query, so a view whose two lists differ in length
// gets its node like any other. The table names are a separate part that the caller must supply;
// they are not gathered from the query here.
std::int32_t qqccvs(CompileContext* ctx, const std::int32_t* pos, std::int32_t name, std::int32_t columns,
                    std::int32_t query, std::int32_t check_option, std::int32_t table_names) {
  return build_statement(*ctx, kind_code::create_view, pos,
                         {{create_view::name, name},
                          {create_view::columns, columns},
                          {create_view::query, query},
                          {create_view::check_option, check_option},
                          {create_view::table_names, table_names}});
}

// The table is not looked up at this point, so a synonym for a table that does not exist still
// gets a node.
std::int32_t qqccss(CompileContext* ctx, const std::int32_t* pos, std::int32_t name, std::int32_t table) {
  return build_statement(*ctx, kind_code::create_synonym, pos,
                         {{create_synonym::name, name}, {create_synonym::table, table}});
}

// The password is handled like the other parts: its value goes into a word, and this function
// reads no text through it.
std::int32_t qqccis(CompileContext* ctx, const std::int32_t* pos, std::int32_t name, std::int32_t type,
                    std::int32_t password, std::int32_t schema) {
  return build_statement(*ctx, kind_code::create_ident, pos,
                         {{create_ident::name, name},
                          {create_ident::type, type},
                          {create_ident::password, password},
                          {create_ident::schema, schema}});
}

std::int32_t qqccbs(CompileContext* ctx, const std::int32_t* pos, std::int32_t name, std::int32_t location,
                    std::int32_t option, std::int32_t size) {
  // The fourth part goes to create_databank::size, while qqcabs files its fourth under
  // alter_databank::pages. The two kinds use separate sets of word names, so a change to one
  // constructor does not carry over to the other.
  return build_statement(*ctx, kind_code::create_databank, pos,
                         {{create_databank::name, name},
                          {create_databank::location, location},
                          {create_databank::option, option},
                          {create_databank::size, size}});
}

std::int32_t qqccds(CompileContext* ctx, const std::int32_t* pos, std::int32_t name, std::int32_t type,
                    std::int32_t declared_type, std::int32_t default_value, std::int32_t checks,
                    std::int32_t collation) {
  // The pairs make the differing orders of parameters and words harmless: default_value is the
  // fourth part passed, yet it lands in whichever word create_domain::default_value names. Code
  // that filled the words by position instead would misplace parts.
  return build_statement(*ctx, kind_code::create_domain, pos,
                         {{create_domain::name, name},
                          {create_domain::type, type},
                          {create_domain::declared_type, declared_type},
                          {create_domain::default_value, default_value},
                          {create_domain::checks, checks},
                          {create_domain::collation, collation}});
}

// The shadow parameter is filed under create_shadow::name, so a reader of the node finds the new
// shadow there and the databank in a word of its own.
std::int32_t qqcczs(CompileContext* ctx, const std::int32_t* pos, std::int32_t shadow, std::int32_t databank,
                    std::int32_t location) {
  return build_statement(*ctx, kind_code::create_shadow, pos,
                         {{create_shadow::name, shadow},
                          {create_shadow::databank, databank},
                          {create_shadow::location, location}});
}

// No word for the class of the object is set, so whoever reads a drop node has only the object
// part to learn what is being dropped. The behaviour value is passed on untested.
std::int32_t qqcdrs(CompileContext* ctx, const std::int32_t* pos, std::int32_t object,
                    std::int32_t behaviour) {
  return build_statement(*ctx, kind_code::drop, pos, {{drop::object, object}, {drop::behaviour, behaviour}});
}

std::int32_t qqcats(CompileContext* ctx, const std::int32_t* pos, std::int32_t table,
                    std::int32_t added_columns, std::int32_t column, std::int32_t default_value,
                    std::int32_t action, std::int32_t type, std::int32_t domain, std::int32_t collation) {
  // One node shape serves the different actions, and no part is checked against the action. A
  // caller that passes both added_columns and column gets a node with both words filled, so code
  // that reads it should go by the action word.
  return build_statement(*ctx, kind_code::alter_table, pos,
                         {{alter_table::table, table},
                          {alter_table::added_columns, added_columns},
                          {alter_table::column, column},
                          {alter_table::default_value, default_value},
                          {alter_table::action, action},
                          {alter_table::type, type},
                          {alter_table::domain, domain},
                          {alter_table::collation, collation}});
}

// The ident is filed under alter_ident::name. Of the parts qqccis takes, only the name and the
// password have a counterpart here; type and schema cannot be recorded in this node through this
// call.
std::int32_t qqcais(CompileContext* ctx, const std::int32_t* pos, std::int32_t ident, std::int32_t password) {
  return build_statement(*ctx, kind_code::alter_ident, pos,
                         {{alter_ident::name, ident}, {alter_ident::password, password}});
}

// The databank goes to alter_databank::name. Location, option and pages are independent words, and
// nothing here requires that just one of them be given.
std::int32_t qqcabs(CompileContext* ctx, const std::int32_t* pos, std::int32_t databank,
                    std::int32_t location, std::int32_t option, std::int32_t pages) {
  return build_statement(*ctx, kind_code::alter_databank, pos,
                         {{alter_databank::name, databank},
                          {alter_databank::location, location},
                          {alter_databank::option, option},
                          {alter_databank::pages, pages}});
}

// Here pages comes before location, the reverse of qqcabs. A call copied from there would compile
// and store the location under alter_shadow::pages.
std::int32_t qqcass(CompileContext* ctx, const std::int32_t* pos, std::int32_t shadow, std::int32_t pages,
                    std::int32_t location, std::int32_t to_master) {
  return build_statement(*ctx, kind_code::alter_shadow, pos,
                         {{alter_shadow::name, shadow},
                          {alter_shadow::pages, pages},
                          {alter_shadow::location, location},
                          {alter_shadow::to_master, to_master}});
}

std::int32_t qqccos(CompileContext* ctx, const std::int32_t* pos, std::int32_t object, std::int32_t text_kind,
                    std::int32_t text) {
  // The text and its kind are two words that must agree. The caller is responsible for that, since
  // neither is derived from the other here.
  return build_statement(
      *ctx, kind_code::comment_on, pos,
      {{comment_on::object, object}, {comment_on::text_kind, text_kind}, {comment_on::text, text}});
}

std::int32_t qqccse(CompileContext* ctx, const std::int32_t* pos, std::int32_t name, std::int32_t unique,
                    std::int32_t initial, std::int32_t increment, std::int32_t maximum) {
  // The initial value, increment and maximum are not related to one another here. A sequence that
  // starts beyond its maximum gets its node too, so readers must not take the three as already
  // tested.
  return build_statement(*ctx, kind_code::create_sequence, pos,
                         {{create_sequence::name, name},
                          {create_sequence::unique, unique},
                          {create_sequence::initial, initial},
                          {create_sequence::increment, increment},
                          {create_sequence::maximum, maximum}});
}

// A restart passed as 0 cannot be told afterwards from a word that was never set, because both
// read 0.
std::int32_t qqcasq(CompileContext* ctx, const std::int32_t* pos, std::int32_t sequence,
                    std::int32_t restart) {
  return build_statement(*ctx, kind_code::alter_sequence, pos,
                         {{alter_sequence::name, sequence}, {alter_sequence::restart, restart}});
}

// The element count is taken from the caller, not counted from the elements. If three elements are
// passed with a count of 2, the node says 2, so the two arguments must be kept in step.
std::int32_t qqccsc(CompileContext* ctx, const std::int32_t* pos, std::int32_t schema,
                    std::int32_t authorization, std::int32_t elements, std::int32_t element_count) {
  return build_statement(*ctx, kind_code::create_schema, pos,
                         {{create_schema::name, schema},
                          {create_schema::authorization, authorization},
                          {create_schema::elements, elements},
                          {create_schema::element_count, element_count}});
}

std::int32_t qqcatc(CompileContext* ctx, const std::int32_t* pos, std::int32_t table, std::int32_t key_name,
                    std::int32_t key_columns, std::int32_t foreign_key, std::int32_t unique,
                    std::int32_t check, std::int32_t caller_word) {
  // Key, foreign key, unique and check parts each have their own word, so one call can fill
  // several of them, and no choice between them is enforced. The caller's word is stored as it
  // comes; this function attaches no meaning to it.
  return build_statement(*ctx, kind_code::alter_constraint, pos,
                         {{alter_constraint::table, table},
                          {alter_constraint::key_name, key_name},
                          {alter_constraint::key_columns, key_columns},
                          {alter_constraint::foreign_key, foreign_key},
                          {alter_constraint::unique, unique},
                          {alter_constraint::check, check},
                          {alter_constraint::caller_word, caller_word}});
}

std::int32_t qqccco(CompileContext* ctx, const std::int32_t* pos, std::int32_t name, std::int32_t source,
                    std::int32_t tailoring, std::int32_t character_text) {
  // Source, tailoring and character text are stored side by side, and none is worked out from the
  // others, so any dependence between them has to be settled before the call.
  return build_statement(*ctx, kind_code::create_collation, pos,
                         {{create_collation::name, name},
                          {create_collation::source, source},
                          {create_collation::tailoring, tailoring},
                          {create_collation::character_text, character_text}});
}

// --- Access control ------------------------------------------------------------------------

std::int32_t qqcgss(CompileContext* ctx, const std::int32_t* pos, std::int32_t privileges,
                    std::int32_t grantees, std::int32_t option) {
  // The word grant_system::behaviour is left out of this list and so reads 0 in a grant node;
  // qqcrss is the call that fills it.
  return build_statement(*ctx, kind_code::grant_system, pos,
                         {{grant_system::privileges, privileges},
                          {grant_system::grantees, grantees},
                          {grant_system::option, option}});
}

std::int32_t qqcgds(CompileContext* ctx, const std::int32_t* pos, std::int32_t object_class,
                    std::int32_t objects, std::int32_t grantees, std::int32_t option) {
  // The object class goes into the word called what, which the table form of the grant uses for
  // something else.
  return build_statement(*ctx, kind_code::grant_object, pos,
                         {{grant_object::what, object_class},
                          {grant_object::objects, objects},
                          {grant_object::grantees, grantees},
                          {grant_object::option, option}});
}

std::int32_t qqcgts(CompileContext* ctx, const std::int32_t* pos, std::int32_t privileges,
                    std::int32_t tables, std::int32_t grantees, std::int32_t option) {
  // This borrows the words of grant_object: what holds the privileges here, but the object class
  // in a node from qqcgds. The same number in that word therefore means different things under the
  // two kinds, and a reader must look at the kind before the word.
  return build_statement(*ctx, kind_code::grant_table, pos,
                         {{grant_object::what, privileges},
                          {grant_object::objects, tables},
                          {grant_object::grantees, grantees},
                          {grant_object::option, option}});
}

std::int32_t qqcrss(CompileContext* ctx, const std::int32_t* pos, std::int32_t privileges,
                    std::int32_t grantees, std::int32_t option, std::int32_t behaviour) {
  // Revoking uses the same word names as granting, so moving a word in grant_system moves it for
  // both kinds at once. Behaviour is the one part that only the revoke form sets.
  return build_statement(*ctx, kind_code::revoke_system, pos,
                         {{grant_system::privileges, privileges},
                          {grant_system::grantees, grantees},
                          {grant_system::option, option},
                          {grant_system::behaviour, behaviour}});
}

// Apart from the kind and the added behaviour, this matches qqcgds part for part. A part added to
// one of them usually has to be weighed for the other, since both write through grant_object.
std::int32_t qqcrds(CompileContext* ctx, const std::int32_t* pos, std::int32_t object_class,
                    std::int32_t objects, std::int32_t grantees, std::int32_t option,
                    std::int32_t behaviour) {
  return build_statement(*ctx, kind_code::revoke_object, pos,
                         {{grant_object::what, object_class},
                          {grant_object::objects, objects},
                          {grant_object::grantees, grantees},
                          {grant_object::option, option},
                          {grant_object::behaviour, behaviour}});
}

std::int32_t qqcrts(CompileContext* ctx, const std::int32_t* pos, std::int32_t privileges,
                    std::int32_t tables, std::int32_t grantees, std::int32_t option, std::int32_t behaviour) {
  // As in the table grant, the privileges go into what. Four kinds in all write through
  // grant_object, two that grant and two that revoke, so a change to its words touches each of
  // them.
  return build_statement(*ctx, kind_code::revoke_table, pos,
                         {{grant_object::what, privileges},
                          {grant_object::objects, tables},
                          {grant_object::grantees, grantees},
                          {grant_object::option, option},
                          {grant_object::behaviour, behaviour}});
}

// The ident has a word of its own name here, unlike in qqcais, where it is filed under name. The
// password is only recorded; it is not compared with anything in this function.
std::int32_t qqcetr(CompileContext* ctx, const std::int32_t* pos, std::int32_t ident, std::int32_t password) {
  return build_statement(*ctx, kind_code::enter, pos, {{enter::ident, ident}, {enter::password, password}});
}

// There is a single part, so a path of several schemas must already be gathered into one value
// when this is called.
std::int32_t qqcsep(CompileContext* ctx, const std::int32_t* pos, std::int32_t schemas) {
  return build_statement(*ctx, kind_code::set_path, pos, {{set_path::schemas, schemas}});
}

// --- Queries and data change ---------------------------------------------------------------

std::int32_t qqcses(CompileContext* ctx, const std::int32_t* pos, std::int32_t query, std::int32_t order_by,
                    std::int32_t update_columns, std::int32_t read_only) {
  // Ordering, update columns and the read-only value belong to this node and not to the query
  // below it, as qqcqus and qqcqxs have no parameters for them. The query has to be built first,
  // because its value is stored here.
  return build_statement(*ctx, kind_code::cursor_spec, pos,
                         {{cursor_spec::query, query},
                          {cursor_spec::order_by, order_by},
                          {cursor_spec::update_columns, update_columns},
                          {cursor_spec::read_only, read_only}});
}

std::int32_t qqcqxs(CompileContext* ctx, const std::int32_t* pos, std::int32_t operator_word,
                    std::int32_t all, std::int32_t left, std::int32_t right) {
  // The operands must exist before the node that joins them, so a chain is built from the inside
  // out. Three queries joined from left to right take two calls, with the result of the first
  // passed as left to the second.
  return build_statement(*ctx, kind_code::query_expression, pos,
                         {{query_expression::operator_word, operator_word},
                          {query_expression::all, all},
                          {query_expression::left, left},
                          {query_expression::right, right}});
}

std::int32_t qqcqus(CompileContext* ctx, const std::int32_t* pos, std::int32_t quantifier,
                    std::int32_t select_list, std::int32_t from, std::int32_t where, std::int32_t group_by,
                    std::int32_t having, std::int32_t from_flag, std::int32_t select_flag) {
  // The parameters follow the order in which SQL writes the clauses, from quantifier to having,
  // with the two flags at the end. Since the pairs name their words, check this list against the
  // signature and not against the order of the words.
  return build_statement(*ctx, kind_code::query_spec, pos,
                         {{query_spec::quantifier, quantifier},
                          {query_spec::select_list, select_list},
                          {query_spec::from, from},
                          {query_spec::where, where},
                          {query_spec::group_by, group_by},
                          {query_spec::having, having},
                          {query_spec::from_flag, from_flag},
                          {query_spec::select_flag, select_flag}});
}

std::int32_t qqcdes(CompileContext* ctx, const std::int32_t* pos, std::int32_t table,
                    std::int32_t condition) {
  // Two sets of names index the same node: change::table is shared with the updates, while delete_
  // holds what is particular to deletes. The trailing underscore is needed because delete is a C++
  // keyword.
  return build_statement(*ctx, kind_code::delete_searched, pos,
                         {{change::table, table}, {delete_::condition, condition}});
}

// The positioned form has its own kind, so code that reads a delete should branch on the kind
// rather than test which of condition and cursor is filled.
std::int32_t qqcdcs(CompileContext* ctx, const std::int32_t* pos, std::int32_t table, std::int32_t cursor) {
  return build_statement(*ctx, kind_code::delete_positioned, pos,
                         {{change::table, table}, {delete_::cursor, cursor}});
}

std::int32_t qqcups(CompileContext* ctx, const std::int32_t* pos, std::int32_t table,
                    std::int32_t assignments, std::int32_t condition) {
  // The table goes through change and the rest through update, so a word added to update must not
  // fall on change::table. The assignments are not matched against the table's columns here.
  return build_statement(
      *ctx, kind_code::update_searched, pos,
      {{change::table, table}, {update::assignments, assignments}, {update::condition, condition}});
}

// This has the same shape as qqcups, but the last part is filed under update::cursor and the kind
// differs. Both must change together, or a reader would take a cursor for a condition.
std::int32_t qqcucs(CompileContext* ctx, const std::int32_t* pos, std::int32_t table,
                    std::int32_t assignments, std::int32_t cursor) {
  return build_statement(
      *ctx, kind_code::update_positioned, pos,
      {{change::table, table}, {update::assignments, assignments}, {update::cursor, cursor}});
}

// The insert names its table word through insert::table, whereas deletes and updates use
// change::table. Code that wants the table of any data change must not assume one name covers all
// three. The source flag is stored beside the source without being checked against it.
std::int32_t qqcins(CompileContext* ctx, const std::int32_t* pos, std::int32_t table, std::int32_t columns,
                    std::int32_t source, std::int32_t source_flag) {
  return build_statement(*ctx, kind_code::insert, pos,
                         {{insert::table, table},
                          {insert::columns, columns},
                          {insert::source, source},
                          {insert::source_flag, source_flag}});
}

// --- Transactions, loads and administration ------------------------------------------------

std::int32_t qqccms(CompileContext* ctx, const std::int32_t* pos) {
  // The empty list means that no part is set: the node carries its kind and position, and its
  // other words stay 0.
  return build_statement(*ctx, kind_code::commit, pos, {});
}

// Rollback passes on the same input as commit except for the kind, which alone tells the two
// statements apart.
std::int32_t qqcrbs(CompileContext* ctx, const std::int32_t* pos) {
  return build_statement(*ctx, kind_code::rollback, pos, {});
}

// The signature has no room for options, so none can reach the node through this call.
std::int32_t qqcsts(CompileContext* ctx, const std::int32_t* pos) {
  return build_statement(*ctx, kind_code::start, pos, {});
}

std::int32_t qqclod(CompileContext* ctx, std::int32_t kind, const std::int32_t* pos, std::int32_t table) {
  // Three kinds share one layout, which is why the kind comes from the caller: 41, for example,
  // gives a COMMIT LOAD node with its table in load::table. The kind is not checked, and another
  // number would be passed on just the same.
  return build_statement(*ctx, kind, pos, {{load::table, table}});
}

std::int32_t qqcbck(CompileContext* ctx, const std::int32_t* pos, std::int32_t databank,
                    std::int32_t location, std::int32_t incremental_location, std::int32_t online) {
  // The ordinary and the incremental location have separate words, and nothing here demands that
  // either be given. The online value is stored as passed.
  return build_statement(*ctx, kind_code::create_backup, pos,
                         {{create_backup::databank, databank},
                          {create_backup::location, location},
                          {create_backup::incremental_location, incremental_location},
                          {create_backup::online, online}});
}

std::int32_t qqcbak(CompileContext* ctx, std::int32_t kind, const std::int32_t* pos) {
  // No parts are set, so only the kind separates these statements. The accepted kinds are not
  // contiguous: a range test from 44 to 48 would also let 47 through.
  return build_statement(*ctx, kind, pos, {});
}

std::int32_t qqcres(CompileContext* ctx, const std::int32_t* pos, std::int32_t databank,
                    std::int32_t location, std::int32_t range) {
  // The range is not interpreted or tested here, so readers of the node must not take it as valid
  // for the databank.
  return build_statement(
      *ctx, kind_code::restore, pos,
      {{restore::databank, databank}, {restore::location, location}, {restore::range, range}});
}

// Databank and shadows are separate words, and this function does not insist that exactly one be
// given. The state value is likewise not tested.
std::int32_t qqcset(CompileContext* ctx, const std::int32_t* pos, std::int32_t state, std::int32_t databank,
                    std::int32_t shadows) {
  return build_statement(
      *ctx, kind_code::set_state, pos,
      {{set_state::state, state}, {set_state::databank, databank}, {set_state::shadows, shadows}});
}

std::int32_t qqcust(CompileContext* ctx, const std::int32_t* pos, std::int32_t delete_, std::int32_t tables,
                    std::int32_t idents, std::int32_t index_check) {
  // The parameter delete_ has the same spelling as the namespace used by the delete constructors.
  // This works because a name before :: is looked up among namespaces and types only, while
  // statistics::delete_ is the word and the bare delete_ is the argument.
  return build_statement(*ctx, kind_code::statistics, pos,
                         {{statistics::delete_, delete_},
                          {statistics::tables, tables},
                          {statistics::idents, idents},
                          {statistics::index_check, index_check}});
}
