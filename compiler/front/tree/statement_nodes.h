// Constructors of statement nodes and query nodes (statement_layout.h).
//
// Each takes the compile context first and the address of the two-word source position
// of the statement's first keyword (null: position 0), then the statement's parts, whose
// words statement_layout.h names (CREATE DOMAIN and the query specification take them
// in another order than their words). Words a constructor does not set are 0. A
// constructor either returns the new node's offset or does not return (lack of
// workspace restarts the compilation).
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
// Builds the tree nodes of SQL statements and queries, one per call, and hands back the offset by
// which a later call can refer to the node. Parts therefore come first: a query is built before
// the view or cursor specification that holds it, and the finished statement goes last into
// qqcsqs, which sets the root over it. An offset has meaning only together with the context it
// came from. Only pointers to the context are passed, so this forward declaration is enough for
// callers.
struct CompileContext;
}

// --- Statement root ------------------------------------------------------------------------
// Statement root over a statement node: the summary words of analysis start cleared
// (the typed-NULL length at 2) and bytes 64-68 hold the version text "V9.2".
TAVIK_API std::int32_t qqcsqs(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t statement);

// --- Schema definition ---------------------------------------------------------------------
TAVIK_API std::int32_t qqccts(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t name, std::int32_t columns, std::int32_t key_name,
                              std::int32_t key_columns, std::int32_t foreign_keys, std::int32_t uniques,
                              std::int32_t checks, std::int32_t databank);
// All four parts have the same type, so the compiler will not notice if unique and columns are
// exchanged.
TAVIK_API std::int32_t qqccxs(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t name, std::int32_t table, std::int32_t unique,
                              std::int32_t columns);
// The query is the third part, after the columns, and its node must exist before this call.
TAVIK_API std::int32_t qqccvs(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t name, std::int32_t columns, std::int32_t query,
                              std::int32_t check_option, std::int32_t table_names);
// The new name comes first and the table it stands for second; exchanging them still compiles.
TAVIK_API std::int32_t qqccss(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t name, std::int32_t table);
// The password is the third part here but the second in qqcais, so arguments cannot be copied
// across by position.
TAVIK_API std::int32_t qqccis(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t name, std::int32_t type, std::int32_t password,
                              std::int32_t schema);
TAVIK_API std::int32_t qqccbs(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t name, std::int32_t location, std::int32_t option,
                              std::int32_t size);
// Both type and declared_type must be passed; neither is filled in from the other.
TAVIK_API std::int32_t qqccds(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t name, std::int32_t type, std::int32_t declared_type,
                              std::int32_t default_value, std::int32_t checks, std::int32_t collation);
// The shadow comes before the databank it belongs to, and the location is last.
TAVIK_API std::int32_t qqcczs(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t shadow, std::int32_t databank, std::int32_t location);
TAVIK_API std::int32_t qqcdrs(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t object, std::int32_t behaviour);
// Every part is a required argument whatever the action, as there are no defaults; keep to the
// order shown, since a slip by one place is not caught by the compiler.
TAVIK_API std::int32_t qqcats(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t table, std::int32_t added_columns, std::int32_t column,
                              std::int32_t default_value, std::int32_t action, std::int32_t type,
                              std::int32_t domain, std::int32_t collation);
TAVIK_API std::int32_t qqcais(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t ident, std::int32_t password);
// The location precedes the option and pages comes last, the same pattern as in qqccbs with its
// size.
TAVIK_API std::int32_t qqcabs(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t databank, std::int32_t location, std::int32_t option,
                              std::int32_t pages);
// Pages comes second here, before the location, unlike in qqcabs.
TAVIK_API std::int32_t qqcass(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t shadow, std::int32_t pages, std::int32_t location,
                              std::int32_t to_master);
// The kind of text goes before the text itself, and the caller must make them agree.
TAVIK_API std::int32_t qqccos(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t object, std::int32_t text_kind, std::int32_t text);
// The unique value stands between the name and the three numeric settings, so initial is the third
// part and not the second.
TAVIK_API std::int32_t qqccse(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t name, std::int32_t unique, std::int32_t initial,
                              std::int32_t increment, std::int32_t maximum);
TAVIK_API std::int32_t qqcasq(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t sequence, std::int32_t restart);
// The caller must pass an element count that matches the elements, because it is not worked out
// from them.
TAVIK_API std::int32_t qqccsc(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t schema, std::int32_t authorization, std::int32_t elements,
                              std::int32_t element_count);
// Parts for several sorts of constraint can be given in one call, each in its own position.
TAVIK_API std::int32_t qqcatc(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t table, std::int32_t key_name, std::int32_t key_columns,
                              std::int32_t foreign_key, std::int32_t unique, std::int32_t check,
                              std::int32_t caller_word);
TAVIK_API std::int32_t qqccco(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t name, std::int32_t source, std::int32_t tailoring,
                              std::int32_t character_text);

// --- Access control ------------------------------------------------------------------------
TAVIK_API std::int32_t qqcgss(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t privileges, std::int32_t grantees, std::int32_t option);
// The signature has the same types as that of qqcgts, so calling the wrong one compiles and yields
// a node of the wrong kind.
TAVIK_API std::int32_t qqcgds(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t object_class, std::int32_t objects, std::int32_t grantees,
                              std::int32_t option);
// The first part is the privileges, where qqcgds expects an object class.
TAVIK_API std::int32_t qqcgts(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t privileges, std::int32_t tables, std::int32_t grantees,
                              std::int32_t option);
// Behaviour follows the option as the last part; the matching grant call, qqcgss, has no such
// argument.
TAVIK_API std::int32_t qqcrss(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t privileges, std::int32_t grantees, std::int32_t option,
                              std::int32_t behaviour);
TAVIK_API std::int32_t qqcrds(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t object_class, std::int32_t objects, std::int32_t grantees,
                              std::int32_t option, std::int32_t behaviour);
// The order is that of qqcgts with behaviour added at the end, and the first part is again the
// privileges.
TAVIK_API std::int32_t qqcrts(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t privileges, std::int32_t tables, std::int32_t grantees,
                              std::int32_t option, std::int32_t behaviour);
TAVIK_API std::int32_t qqcetr(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t ident, std::int32_t password);
// Several schemas must be passed as one value.
TAVIK_API std::int32_t qqcsep(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t schemas);

// --- Queries and data change ---------------------------------------------------------------
TAVIK_API std::int32_t qqcses(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t query, std::int32_t order_by, std::int32_t update_columns,
                              std::int32_t read_only);
// Both operands have to be built before this call, and they are kept apart as left and right, so
// their order matters for operators that are not symmetric, such as EXCEPT.
TAVIK_API std::int32_t qqcqxs(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t operator_word, std::int32_t all, std::int32_t left,
                              std::int32_t right);
// The two flags come last, from_flag before select_flag, although the select list itself comes
// before the from part.
TAVIK_API std::int32_t qqcqus(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t quantifier, std::int32_t select_list, std::int32_t from,
                              std::int32_t where, std::int32_t group_by, std::int32_t having,
                              std::int32_t from_flag, std::int32_t select_flag);
// The types are the same as in qqcdcs, so only the function name decides whether the last argument
// is taken as a condition or a cursor.
TAVIK_API std::int32_t qqcdes(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t table, std::int32_t condition);
TAVIK_API std::int32_t qqcdcs(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t table, std::int32_t cursor);
TAVIK_API std::int32_t qqcups(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t table, std::int32_t assignments, std::int32_t condition);
// The last argument is a cursor; a condition passed here by mistake would compile and be stored in
// the cursor word.
TAVIK_API std::int32_t qqcucs(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t table, std::int32_t assignments, std::int32_t cursor);
// The table comes first and the source third, followed by its flag; unlike the searched update, an
// insert takes no condition of its own.
TAVIK_API std::int32_t qqcins(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t table, std::int32_t columns, std::int32_t source,
                              std::int32_t source_flag);

// --- Transactions, loads and administration ------------------------------------------------
TAVIK_API std::int32_t qqccms(tavik::compiler::CompileContext* ctx, const std::int32_t* pos);
// Context and position are the whole input, since the statement has no parts to record.
TAVIK_API std::int32_t qqcrbs(tavik::compiler::CompileContext* ctx, const std::int32_t* pos);
TAVIK_API std::int32_t qqcsts(tavik::compiler::CompileContext* ctx, const std::int32_t* pos);
// START, COMMIT or ROLLBACK LOAD (kind 40, 41 or 42).
TAVIK_API std::int32_t qqclod(tavik::compiler::CompileContext* ctx, std::int32_t kind,
                              const std::int32_t* pos, std::int32_t table);
// No kind is passed, because this call has a single fixed one, unlike qqcbak for the other backup
// statements.
TAVIK_API std::int32_t qqcbck(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t databank, std::int32_t location, std::int32_t incremental_location,
                              std::int32_t online);
// START, COMMIT, ROLLBACK BACKUP or COMMIT BACKUP FOR EXPORT (kind 44, 45, 46 or 48).
TAVIK_API std::int32_t qqcbak(tavik::compiler::CompileContext* ctx, std::int32_t kind,
                              const std::int32_t* pos);
// The databank, location and range must be passed in this order, and none of them has a default.
TAVIK_API std::int32_t qqcres(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t databank, std::int32_t location, std::int32_t range);
// The state comes before the databank and the shadows, so the thing acted on is not the first part
// here.
TAVIK_API std::int32_t qqcset(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t state, std::int32_t databank, std::int32_t shadows);
// The delete_ value leads, ahead of the tables and idents it is stored with, and index_check
// closes the list.
TAVIK_API std::int32_t qqcust(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t delete_, std::int32_t tables, std::int32_t idents,
                              std::int32_t index_check);
