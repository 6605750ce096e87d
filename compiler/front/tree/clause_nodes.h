// Constructors of the clause nodes (clause_layout.h): select-list items, table
// expressions, table references, column descriptors, ORDER BY items, index columns,
// column definitions, constraints, privilege and object nodes.
//
// Each takes the compile context first, allocates its node in the current work-space
// area and returns the node's offset; words a constructor does not set are 0.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// --- Queries -------------------------------------------------------------------------------
// Select-list item. Kind 0: word 2 the caller's word; kind 1: word 2 the qualifier; kind 2:
// the value, its alias and alias flag, and a value holder (the given one or a new one at
// the current position) whose data type becomes a new, zeroed data type node.
TAVIK_API std::int32_t qqcsel(tavik::compiler::CompileContext* ctx, std::int32_t kind, std::int32_t word2,
                              std::int32_t value, std::int32_t alias, std::int32_t alias_written,
                              std::int32_t holder);
// Table primary: table name, correlation name, index hint.
TAVIK_API std::int32_t qqctdf(tavik::compiler::CompileContext* ctx, std::int32_t table_name,
                              std::int32_t correlation, std::int32_t index_hint);
// Joined table. The preserved operand of an outer join goes to word 12 (a RIGHT join's
// operands are exchanged) and is marked preserved.
TAVIK_API std::int32_t qqcjtb(tavik::compiler::CompileContext* ctx, std::int32_t join_type, std::int32_t left,
                              std::int32_t right, std::int32_t using_columns, std::int32_t on_condition);
// Table reference: the 516-byte name block, the correlation name's string, the object
// identifier, the nine table-description words (LID to VIEW_UPDATABLE), word 143, the
// query level, the three storage-statistics words and word 195.
TAVIK_API std::int32_t qqcsco(tavik::compiler::CompileContext* ctx, const std::uint8_t* names,
                              std::int32_t correlation, std::int32_t table_id,
                              const std::int32_t* description, std::int32_t word143, std::int32_t query_level,
                              const std::int32_t* storage_statistics, std::int32_t word195);
// Column descriptor of a sort or grouping key (direction 1: descending); a varying binary
// key's width takes in its length word. qqccln rebuilds one from its five words.
TAVIK_API std::int32_t qqccll(tavik::compiler::CompileContext* ctx, std::int32_t type, std::int32_t length,
                              std::int32_t collation, std::int32_t direction, std::int32_t number);
TAVIK_API std::int32_t qqccln(tavik::compiler::CompileContext* ctx, std::int32_t w0, std::int32_t w1,
                              std::int32_t w2, std::int32_t w3, std::int32_t w4);
TAVIK_API std::int32_t qqcoby(tavik::compiler::CompileContext* ctx, std::int32_t key, std::int32_t direction,
                              std::int32_t collation);
// Pair node {table reference, word}.
TAVIK_API std::int32_t qqctmp(tavik::compiler::CompileContext* ctx, std::int32_t table_reference,
                              std::int32_t word);

// --- Schema definition ----------------------------------------------------------------------
TAVIK_API std::int32_t qqcixc(tavik::compiler::CompileContext* ctx, const std::int32_t* pos,
                              std::int32_t name, std::int32_t collation, std::int32_t direction);
TAVIK_API std::int32_t qqccod(tavik::compiler::CompileContext* ctx, std::int32_t name, std::int32_t type,
                              std::int32_t domain, std::int32_t not_null, std::int32_t checks,
                              std::int32_t default_value, std::int32_t collation);
// Unique or primary key (column list) and check (condition).
TAVIK_API std::int32_t qqcaky(tavik::compiler::CompileContext* ctx, std::int32_t name,
                              const std::int32_t* pos, std::int32_t columns);
TAVIK_API std::int32_t qqcchk(tavik::compiler::CompileContext* ctx, std::int32_t name,
                              const std::int32_t* pos, std::int32_t condition);
TAVIK_API std::int32_t qqcfky(tavik::compiler::CompileContext* ctx, std::int32_t name, std::int32_t columns,
                              std::int32_t referenced_table, std::int32_t referenced_columns,
                              std::int32_t delete_rule);
// View-column item; its value expression is set by analysis.
TAVIK_API std::int32_t qqcvip(tavik::compiler::CompileContext* ctx, std::int32_t name);

// --- Access control ---------------------------------------------------------------------------
TAVIK_API std::int32_t qqcobj(tavik::compiler::CompileContext* ctx, std::int32_t object_class,
                              std::int32_t name);
TAVIK_API std::int32_t qqctbp(tavik::compiler::CompileContext* ctx, std::int32_t privilege,
                              std::int32_t columns);
TAVIK_API std::int32_t qqcsyp(tavik::compiler::CompileContext* ctx, std::int32_t privilege);
