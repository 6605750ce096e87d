// Test-only: the shapes of the statement nodes for the tree dump
// (tree_dump_test_support.h). The fields follow statement_layout.h.
#pragma once

#include "compiler/front/parser/tree_dump_schema_test_support.h"
#include "compiler/front/tree/statement_layout.h"

namespace tavik::compiler::testing {

namespace dump_detail {

namespace sk = stmt::kind_code;

// Tables that tell the tree dump how to print each statement kind. Every array gives the words of
// one node layout in print order, and statement_schemas at the end ties a kind code to a printed
// name and one of these arrays. The dumper finds the row by kind and walks its fields, following
// each reference by the field's shape, so nested queries and schema elements come back through the
// same table. Reordering fields, or giving or removing a label, changes the printed text and with
// it the trees that tests expect. The arrays must stand before the schema table, which refers to
// them by name.
inline constexpr Field create_table_fields[] = {
    {stmt::create_table::name, nullptr, Shape::qname},
    {stmt::create_table::columns, nullptr, Shape::column_def, true},
    {stmt::create_table::key_name, "pkname", Shape::qname},
    {stmt::create_table::key_columns, "pk", Shape::ident, true},
    {stmt::create_table::foreign_keys, "fk", Shape::foreign_key, true},
    {stmt::create_table::uniques, "unique", Shape::key, true},
    {stmt::create_table::checks, "check", Shape::check, true},
    {stmt::create_table::databank, "in", Shape::ident}};
// The unique word has no label, so it prints even when it is 0. A plain index on one column comes
// out as (CREATE_INDEX i t 0 [(IXCOL "a" 0)]).
inline constexpr Field create_index_fields[] = {
    {stmt::create_index::name, nullptr, Shape::qname},
    {stmt::create_index::table, nullptr, Shape::qname},
    {stmt::create_index::unique, nullptr, Shape::word},
    {stmt::create_index::columns, nullptr, Shape::index_column, true}};
// The query is read as a statement, so the whole query tree is printed inside the view. The check
// option after it is a positional word and always prints, which means an absent query would show
// as "-" and not vanish.
inline constexpr Field create_view_fields[] = {
    {stmt::create_view::name, nullptr, Shape::qname},
    {stmt::create_view::columns, "cols", Shape::view_column, true},
    {stmt::create_view::query, nullptr, Shape::stmt},
    {stmt::create_view::check_option, nullptr, Shape::word},
    {stmt::create_view::table_names, "tables", Shape::qname, true}};
// Both names are positional references. If the second is 0 it is trailing and is left out, which
// gives (CREATE_SYNONYM s).
inline constexpr Field create_synonym_fields[] = {{stmt::create_synonym::name, nullptr, Shape::qname},
                                                  {stmt::create_synonym::table, nullptr, Shape::qname}};
// The secret shape shows that a password is present but not what it holds: password=*** when the
// word is set, nothing when it is 0. A test can therefore not tell two passwords apart through the
// dump.
inline constexpr Field create_ident_fields[] = {{stmt::create_ident::name, nullptr, Shape::sname},
                                                {stmt::create_ident::type, nullptr, Shape::word},
                                                {stmt::create_ident::password, "password", Shape::secret},
                                                {stmt::create_ident::schema, nullptr, Shape::word}};
// The option prints as a number even when it is 0, while the size after it is a trailing reference
// and disappears when absent. With neither location nor size the result is (CREATE_DATABANK d 0).
inline constexpr Field create_databank_fields[] = {{stmt::create_databank::name, nullptr, Shape::ident},
                                                   {stmt::create_databank::location, "in", Shape::value},
                                                   {stmt::create_databank::option, nullptr, Shape::word},
                                                   {stmt::create_databank::size, nullptr, Shape::value}};
// The declared type is a plain number beside the type node, so it follows the
// <code,length,scale,subcode> group in every dump, 0 included.
inline constexpr Field create_domain_fields[] = {{stmt::create_domain::name, nullptr, Shape::qname},
                                                 {stmt::create_domain::type, nullptr, Shape::type},
                                                 {stmt::create_domain::declared_type, nullptr, Shape::word},
                                                 {stmt::create_domain::default_value, "default", Shape::expr},
                                                 {stmt::create_domain::checks, "check", Shape::check, true},
                                                 {stmt::create_domain::collation, "collate", Shape::qname}};
// All three are references, so an absent databank prints as "-" only when a location follows it.
inline constexpr Field create_shadow_fields[] = {{stmt::create_shadow::name, nullptr, Shape::ident},
                                                 {stmt::create_shadow::databank, nullptr, Shape::ident},
                                                 {stmt::create_shadow::location, nullptr, Shape::value}};
// The object prints as a nested record whose name is read by its class, for example (DROP (OBJECT
// 4 d) 0) for class 4 with a behaviour of 0.
inline constexpr Field drop_fields[] = {{stmt::drop::object, nullptr, Shape::object},
                                        {stmt::drop::behaviour, nullptr, Shape::word}};
// Only the table and the action number print unconditionally. The labels say which part of the
// node was filled in, so a part set by mistake for some action shows up in the expected text as an
// extra label.
inline constexpr Field alter_table_fields[] = {
    {stmt::alter_table::table, nullptr, Shape::qname},
    {stmt::alter_table::action, nullptr, Shape::word},
    {stmt::alter_table::added_columns, "add", Shape::column_def, true},
    {stmt::alter_table::column, "column", Shape::ident},
    {stmt::alter_table::default_value, "default", Shape::expr},
    {stmt::alter_table::type, "type", Shape::type},
    {stmt::alter_table::domain, "domain", Shape::qname},
    {stmt::alter_table::collation, "collate", Shape::qname}};
// As in CREATE_IDENT, the password is masked: (ALTER_IDENT u password=***).
inline constexpr Field alter_ident_fields[] = {{stmt::alter_ident::name, nullptr, Shape::sname},
                                               {stmt::alter_ident::password, "password", Shape::secret}};
// Unlike in CREATE_DATABANK the option is labelled here, so a value of 0 prints nothing, and
// option=2 appears only when the word holds 2.
inline constexpr Field alter_databank_fields[] = {{stmt::alter_databank::name, nullptr, Shape::ident},
                                                  {stmt::alter_databank::location, "into", Shape::value},
                                                  {stmt::alter_databank::option, "option", Shape::word},
                                                  {stmt::alter_databank::pages, "add", Shape::value}};
// The last word is a number and not a reference. Its label hides it at 0, and a value of 1 prints
// master=1.
inline constexpr Field alter_shadow_fields[] = {{stmt::alter_shadow::name, nullptr, Shape::ident},
                                                {stmt::alter_shadow::pages, "add", Shape::value},
                                                {stmt::alter_shadow::location, "into", Shape::value},
                                                {stmt::alter_shadow::to_master, "master", Shape::word}};
// The text is the trailing reference. Without it the record ends at the text kind, as in (COMMENT
// (OBJECT 4 d) 0).
inline constexpr Field comment_fields[] = {{stmt::comment_on::object, nullptr, Shape::object},
                                           {stmt::comment_on::text_kind, nullptr, Shape::word},
                                           {stmt::comment_on::text, nullptr, Shape::value}};
// Each privilege is a record of its own and the grantees are simple names, for example
// (GRANT_SYSTEM [(SYSPRIV 1)] [u] 0).
inline constexpr Field grant_system_fields[] = {
    {stmt::grant_system::privileges, nullptr, Shape::system_priv, true},
    {stmt::grant_system::grantees, nullptr, Shape::sname, true},
    {stmt::grant_system::option, nullptr, Shape::word}};
// Read through the word positions of the grant, since both kinds share one layout here. Only the
// behaviour word is added, so a change to the grant_system layout affects both arrays.
inline constexpr Field revoke_system_fields[] = {
    {stmt::grant_system::privileges, nullptr, Shape::system_priv, true},
    {stmt::grant_system::grantees, nullptr, Shape::sname, true},
    {stmt::grant_system::option, nullptr, Shape::word},
    {stmt::grant_system::behaviour, nullptr, Shape::word}};
// The first word is read as a plain number here, whereas the GRANT_TABLE fields read the same word
// as a list. The kind code alone decides which reading applies.
inline constexpr Field grant_object_fields[] = {{stmt::grant_object::what, nullptr, Shape::word},
                                                {stmt::grant_object::objects, nullptr, Shape::qname, true},
                                                {stmt::grant_object::grantees, nullptr, Shape::sname, true},
                                                {stmt::grant_object::option, nullptr, Shape::word}};
// The same words as in the grant plus the behaviour, which is printed for the revoke only.
inline constexpr Field revoke_object_fields[] = {{stmt::grant_object::what, nullptr, Shape::word},
                                                 {stmt::grant_object::objects, nullptr, Shape::qname, true},
                                                 {stmt::grant_object::grantees, nullptr, Shape::sname, true},
                                                 {stmt::grant_object::option, nullptr, Shape::word},
                                                 {stmt::grant_object::behaviour, nullptr, Shape::word}};
// Here the first word is the head of a list of table privileges. Reading it with the GRANT_OBJECT
// fields would print the offset of the list as if it were a number.
inline constexpr Field grant_table_fields[] = {{stmt::grant_object::what, nullptr, Shape::table_priv, true},
                                               {stmt::grant_object::objects, nullptr, Shape::qname, true},
                                               {stmt::grant_object::grantees, nullptr, Shape::sname, true},
                                               {stmt::grant_object::option, nullptr, Shape::word}};
// The list reading of the table grant, with the behaviour added at the end as in the other
// revokes.
inline constexpr Field revoke_table_fields[] = {{stmt::grant_object::what, nullptr, Shape::table_priv, true},
                                                {stmt::grant_object::objects, nullptr, Shape::qname, true},
                                                {stmt::grant_object::grantees, nullptr, Shape::sname, true},
                                                {stmt::grant_object::option, nullptr, Shape::word},
                                                {stmt::grant_object::behaviour, nullptr, Shape::word}};
// A delete without a condition prints just its table, (DELETE (TABLE t)), because the label hides
// the zero word.
inline constexpr Field delete_fields[] = {{stmt::change::table, nullptr, Shape::table_expr},
                                          {stmt::delete_::condition, "where", Shape::expr}};
// The positioned form has its own kind and names a cursor in place of a condition, so the two
// deletes differ both in the record name and in the label.
inline constexpr Field delete_current_fields[] = {{stmt::change::table, nullptr, Shape::table_expr},
                                                  {stmt::delete_::cursor, "cursor", Shape::ident}};
// Assignments are ordinary expressions of the assignment kind, so setting a to 1 prints as [(:= a
// 1)], with further header parts inside the brackets if the expression carries them.
inline constexpr Field update_fields[] = {{stmt::change::table, nullptr, Shape::table_expr},
                                          {stmt::update::assignments, nullptr, Shape::expr, true},
                                          {stmt::update::condition, "where", Shape::expr}};
// The assignments print as in the searched form; only the last field changes, from a condition to
// a cursor identifier.
inline constexpr Field update_current_fields[] = {{stmt::change::table, nullptr, Shape::table_expr},
                                                  {stmt::update::assignments, nullptr, Shape::expr, true},
                                                  {stmt::update::cursor, "cursor", Shape::ident}};
// The final flag always prints, which forces out the placeholders before it. An insert with
// neither columns nor source gives (INSERT (TABLE t) - - 0).
inline constexpr Field insert_fields[] = {{stmt::insert::table, nullptr, Shape::table_expr},
                                          {stmt::insert::columns, nullptr, Shape::ident, true},
                                          {stmt::insert::source, nullptr, Shape::expr, true},
                                          {stmt::insert::source_flag, nullptr, Shape::word}};
// Both sides are read as statements, so an operand can be a SELECT or another QUERYEXPR and nests
// to whatever depth the tree has.
inline constexpr Field query_expression_fields[] = {
    {stmt::query_expression::operator_word, nullptr, Shape::word},
    {stmt::query_expression::all, nullptr, Shape::word},
    {stmt::query_expression::left, nullptr, Shape::stmt},
    {stmt::query_expression::right, nullptr, Shape::stmt}};
// The quantifier and the select list are positional and the clauses are labelled, so a simple
// query stays short: (SELECT 0 [(ITEM a)] from=[(TABLE t)]). The three words that describe order
// and flags appear only when they are not 0.
inline constexpr Field query_spec_fields[] = {
    {stmt::query_spec::quantifier, nullptr, Shape::word},
    {stmt::query_spec::select_list, nullptr, Shape::select_item, true},
    {stmt::query_spec::from, "from", Shape::table_expr, true},
    {stmt::query_spec::from_order, "fromorder", Shape::word},
    {stmt::query_spec::where, "where", Shape::expr},
    {stmt::query_spec::group_by, "group", Shape::expr, true},
    {stmt::query_spec::having, "having", Shape::expr},
    {stmt::query_spec::from_flag, "fromflag", Shape::word},
    {stmt::query_spec::select_flag, "selectflag", Shape::word}};
// Wraps the query, which prints first as a nested statement. The update columns are read as
// expressions, not as bare identifiers, so they must be expression nodes in the tree.
inline constexpr Field cursor_spec_fields[] = {
    {stmt::cursor_spec::query, nullptr, Shape::stmt},
    {stmt::cursor_spec::order_by, "order", Shape::order_item, true},
    {stmt::cursor_spec::update_columns, "update", Shape::expr, true},
    {stmt::cursor_spec::read_only, "readonly", Shape::word}};
inline constexpr Field set_path_fields[] = {{stmt::set_path::schemas, nullptr, Shape::sname, true}};
// The ident is an expression, so it may print as a host variable such as :h, while the password is
// masked like the others.
inline constexpr Field enter_fields[] = {{stmt::enter::ident, nullptr, Shape::expr},
                                         {stmt::enter::password, "password", Shape::secret}};
// The online word always prints and keeps an absent location visible: (CREATE_BACKUP d - 0).
inline constexpr Field create_backup_fields[] = {
    {stmt::create_backup::databank, nullptr, Shape::ident},
    {stmt::create_backup::location, nullptr, Shape::value},
    {stmt::create_backup::incremental_location, "incremental", Shape::value},
    {stmt::create_backup::online, nullptr, Shape::word}};
inline constexpr Field restore_fields[] = {{stmt::restore::databank, nullptr, Shape::ident},
                                           {stmt::restore::location, nullptr, Shape::value},
                                           {stmt::restore::range, "range", Shape::expr}};
// The state number comes first and always prints; databank and shadows are labelled because either
// may be 0.
inline constexpr Field set_state_fields[] = {{stmt::set_state::state, nullptr, Shape::word},
                                             {stmt::set_state::databank, "databank", Shape::ident},
                                             {stmt::set_state::shadows, "shadows", Shape::ident, true}};
// The two plain numbers enclose the labelled lists. When both lists are absent the numbers stand
// side by side, as in (STATISTICS 0 0), so only their order tells them apart.
inline constexpr Field statistics_fields[] = {{stmt::statistics::delete_, nullptr, Shape::word},
                                              {stmt::statistics::tables, "tables", Shape::qname, true},
                                              {stmt::statistics::idents, "idents", Shape::sname, true},
                                              {stmt::statistics::index_check, nullptr, Shape::word}};
// Start, step and maximum are numbers held in the node's own words, not value nodes, so a 0 prints
// as 0 and not as "-".
inline constexpr Field create_sequence_fields[] = {{stmt::create_sequence::name, nullptr, Shape::qname},
                                                   {stmt::create_sequence::unique, nullptr, Shape::word},
                                                   {stmt::create_sequence::initial, nullptr, Shape::word},
                                                   {stmt::create_sequence::increment, nullptr, Shape::word},
                                                   {stmt::create_sequence::maximum, nullptr, Shape::word}};
// The elements are statements and print in full inside the list. The stored count prints after
// them without being compared with the list, so a test sees both and has to agree with both.
inline constexpr Field create_schema_fields[] = {{stmt::create_schema::name, nullptr, Shape::ident},
                                                 {stmt::create_schema::authorization, "auth", Shape::ident},
                                                 {stmt::create_schema::elements, nullptr, Shape::stmt, true},
                                                 {stmt::create_schema::element_count, nullptr, Shape::word}};
// One array serves three kinds, START_LOAD, COMMIT_LOAD and ROLLBACK_LOAD, which differ only in
// the printed name.
inline constexpr Field load_fields[] = {{stmt::load::table, nullptr, Shape::qname}};
// Foreign key, unique and check are single nodes here, while CREATE_TABLE holds lists of them. The
// dump shows it: fk=(FOREIGN ...) here against fk=[(FOREIGN ...)] there. The key columns are a
// list in both.
inline constexpr Field alter_constraint_fields[] = {
    {stmt::alter_constraint::table, nullptr, Shape::qname},
    {stmt::alter_constraint::key_name, "name", Shape::qname},
    {stmt::alter_constraint::key_columns, "pk", Shape::ident, true},
    {stmt::alter_constraint::foreign_key, "fk", Shape::foreign_key},
    {stmt::alter_constraint::unique, "unique", Shape::key},
    {stmt::alter_constraint::check, "check", Shape::check},
    {stmt::alter_constraint::caller_word, nullptr, Shape::word}};
// The last word always prints, so an absent tailoring shows as "-" before it.
inline constexpr Field create_collation_fields[] = {
    {stmt::create_collation::name, nullptr, Shape::qname},
    {stmt::create_collation::source, nullptr, Shape::qname},
    {stmt::create_collation::tailoring, nullptr, Shape::value},
    {stmt::create_collation::character_text, nullptr, Shape::word}};
// The restart value is read as a number in place, so 0 prints like any other value.
inline constexpr Field alter_sequence_fields[] = {{stmt::alter_sequence::name, nullptr, Shape::qname},
                                                  {stmt::alter_sequence::restart, nullptr, Shape::word}};
// Statements without parts print as their name alone.
inline constexpr std::span<const Field> no_fields = {};

// Searched from the top by kind, and the first match wins, so each kind needs one row and the
// order of rows carries no meaning. A kind without a row prints as (STMTn) with its number. The
// root kind has no row because the dumper steps through it to the statement it holds.
inline constexpr Schema statement_schemas[] = {
    {sk::create_table, "CREATE_TABLE", create_table_fields},
    {sk::create_index, "CREATE_INDEX", create_index_fields},
    {sk::create_view, "CREATE_VIEW", create_view_fields},
    {sk::create_synonym, "CREATE_SYNONYM", create_synonym_fields},
    {sk::create_ident, "CREATE_IDENT", create_ident_fields},
    {sk::create_databank, "CREATE_DATABANK", create_databank_fields},
    {sk::create_domain, "CREATE_DOMAIN", create_domain_fields},
    {sk::create_shadow, "CREATE_SHADOW", create_shadow_fields},
    {sk::drop, "DROP", drop_fields},
    {sk::alter_table, "ALTER_TABLE", alter_table_fields},
    {sk::alter_ident, "ALTER_IDENT", alter_ident_fields},
    {sk::alter_databank, "ALTER_DATABANK", alter_databank_fields},
    {sk::alter_shadow, "ALTER_SHADOW", alter_shadow_fields},
    {sk::comment_on, "COMMENT", comment_fields},
    {sk::grant_system, "GRANT_SYSTEM", grant_system_fields},
    {sk::grant_object, "GRANT_OBJECT", grant_object_fields},
    {sk::grant_table, "GRANT_TABLE", grant_table_fields},
    {sk::revoke_system, "REVOKE_SYSTEM", revoke_system_fields},
    {sk::revoke_object, "REVOKE_OBJECT", revoke_object_fields},
    {sk::revoke_table, "REVOKE_TABLE", revoke_table_fields},
    {sk::cursor_spec, "CURSOR", cursor_spec_fields},
    {sk::delete_searched, "DELETE", delete_fields},
    {sk::delete_positioned, "DELETE_CURRENT", delete_current_fields},
    {sk::update_searched, "UPDATE", update_fields},
    {sk::update_positioned, "UPDATE_CURRENT", update_current_fields},
    {sk::insert, "INSERT", insert_fields},
    {sk::query_expression, "QUERYEXPR", query_expression_fields},
    {sk::query_spec, "SELECT", query_spec_fields},
    {sk::commit, "COMMIT", no_fields},
    {sk::rollback, "ROLLBACK", no_fields},
    {sk::start, "START", no_fields},
    {sk::set_path, "SET_PATH", set_path_fields},
    {sk::enter, "ENTER", enter_fields},
    {sk::create_backup, "CREATE_BACKUP", create_backup_fields},
    {sk::restore, "RESTORE", restore_fields},
    {sk::set_state, "SET_STATE", set_state_fields},
    {sk::statistics, "STATISTICS", statistics_fields},
    {sk::create_sequence, "CREATE_SEQUENCE", create_sequence_fields},
    {sk::create_schema, "CREATE_SCHEMA", create_schema_fields},
    {sk::start_load, "START_LOAD", load_fields},
    {sk::commit_load, "COMMIT_LOAD", load_fields},
    {sk::rollback_load, "ROLLBACK_LOAD", load_fields},
    {sk::alter_constraint, "ALTER_CONSTRAINT", alter_constraint_fields},
    {sk::start_backup, "START_BACKUP", no_fields},
    {sk::commit_backup, "COMMIT_BACKUP", no_fields},
    {sk::rollback_backup, "ROLLBACK_BACKUP", no_fields},
    {sk::create_collation, "CREATE_COLLATION", create_collation_fields},
    {sk::commit_backup_export, "COMMIT_BACKUP_EXPORT", no_fields},
    {sk::alter_sequence, "ALTER_SEQUENCE", alter_sequence_fields},
};

}  // namespace dump_detail

}  // namespace tavik::compiler::testing
