// Rows of temporary tables and the query rewrites that go through them. A query that cannot
// deliver its rows in one pass (an ORDER BY no index delivers) fills a temporary table
// keyed on its leading columns, and a new outer query, put in the rewritten query's place
// in the tree, reads that table.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"
#include "runtime/platform/api.h"

// The width in bytes of an expression's value in a temporary row, and its declared length.
TAVIK_API std::int32_t qoiwdt(tavik::compiler::CompileContext* context, std::int32_t expression);
TAVIK_API std::int32_t qotsiz(tavik::compiler::CompileContext* context, std::int32_t expression);

// Lays the select list's items out as the row of a temporary table, its first `items` items
// the key: each value's offset and length word in its item, and the key length, the row
// length and the offset of the row's read-set slot (0 without one) in the outputs. With
// `lengths_at_end` set the length words of varying character values follow all values;
// with `length_limit` set character values are cut to the compile's character-length
// limit. A row longer than a temporary table takes is error -11114.
TAVIK_API void qoarof(tavik::compiler::CompileContext* context, std::int32_t select_list, std::int32_t items,
                      std::int32_t* key_length, std::int32_t* row_length, std::int32_t* extra_offset,
                      std::int32_t lengths_at_end, std::int32_t length_limit);

// A temporary-table reference node: `columns` key columns, the key and row lengths, the scan
// condition applied when it is read and the offset of the row's read-set slot.
TAVIK_API std::int32_t qoctso(tavik::compiler::CompileContext* context, std::int32_t columns, std::int32_t key_length,
                              std::int32_t row_length, std::int32_t scan_condition, std::int32_t extra_offset);
// A new, empty query node (no quantifier written).
TAVIK_API std::int32_t qocrnq(tavik::compiler::CompileContext* context);
// Column references to the temporary table, one per item of the select list, as a new select
// list; with a mode other than 1 a sequence item follows them.
TAVIK_API std::int32_t qocsil(tavik::compiler::CompileContext* context, std::int32_t select_list, std::int32_t mode,
                              std::int32_t table);
// The rows of an ORDER BY through a temporary table: the ordered items first (with their
// column descriptions), a sequence item that keeps equal keys apart unless the query is
// DISTINCT, then the other items.
TAVIK_API void qoosel(tavik::compiler::CompileContext* context, std::int32_t select_list, std::int32_t quantifier,
                      std::int32_t* rows, std::int32_t* key_count, std::int32_t* columns);

// The select item holding a column reference equal to the column, or 0; whether an item of
// the list has the expression; whether the expression is a set function.
TAVIK_API std::int32_t qoscol(tavik::compiler::CompileContext* context, std::int32_t column, std::int32_t select_list);
TAVIK_API std::int32_t qoceis(tavik::compiler::CompileContext* context, std::int32_t expression, std::int32_t select_list);
TAVIK_API std::int32_t qocagg(tavik::compiler::CompileContext* context, std::int32_t expression);
// Points every set function and column of the grouped row's non-key items at its value in
// the grouping table, where the outer query reads it.
TAVIK_API void qorele(tavik::compiler::CompileContext* context, std::int32_t select_list, std::int32_t key_count,
                      std::int32_t table);

// SELECT DISTINCT below INSERT: the query writes its rows into a temporary table keyed on
// the whole row, where duplicates meet, and the INSERT takes its values from the outer query
// that reads the table.
TAVIK_API void qodisr(tavik::compiler::CompileContext* context);
// A scrollable cursor: the statement's query writes its rows into a temporary table keyed on a
// leading row number, and the outer query that takes its place reads that table by row number.
TAVIK_API void qoscrr(tavik::compiler::CompileContext* context);
// The rows of a scrollable cursor: a row-number item, then the select list's items; the key
// is the row number alone.
TAVIK_API void qossel(tavik::compiler::CompileContext* context, std::int32_t select_list, std::int32_t* rows,
                      std::int32_t* key_count);
// ORDER BY without an order-delivering plan: the level-0 query writes its rows into a
// temporary table that an outer query reads in key order.
TAVIK_API void qoobyr(tavik::compiler::CompileContext* context);
// GROUP BY: the query writes one row per group (the grouping columns as the key, then the
// values and set functions the groups carry) into a temporary table; the HAVING condition
// becomes the condition the outer query reads that table with.
// UNION: the query blocks of the set operation write their rows into one temporary table
// keyed on the whole row (a UNION ALL adds a sequence column); a new outer query reads it. A
// UNION ALL that is not ordered, kept for a view or scrolled needs no table: its query blocks
// write their rows straight into the result columns. Called once per query block.
TAVIK_API void qounir(tavik::compiler::CompileContext* context);
// Copies the row layout of the UNION's result items onto another select list (mode 0), or
// takes it from the list's column references (mode 1).
TAVIK_API void qocofs(tavik::compiler::CompileContext* context, std::int32_t select_list, std::int32_t mode);
TAVIK_API void qogbyr(tavik::compiler::CompileContext* context, std::int32_t groups_match, std::int32_t direction);

namespace tavik::compiler::optimizer {

struct RowLayout {
  std::int32_t key_length = 0;
  std::int32_t row_length = 0;
  std::int32_t extra_offset = 0;
};

// Assigns the offsets of a select list's items in a temporary row; `key_items` leading items
// form the key. With `lengths_at_end` the length words of varying character values follow
// all values, outside the key; a varying binary value's length word follows the value and
// belongs to the key. With `length_limit` character values are cut to the compile's limit. A row of
// a `temporary` table longer than the kernel takes is error -11114.
RowLayout lay_out_row(CompileContext& c, std::int32_t select_list, std::int32_t key_items,
                      bool lengths_at_end, bool length_limit, bool temporary = true);

}  // namespace tavik::compiler::optimizer
