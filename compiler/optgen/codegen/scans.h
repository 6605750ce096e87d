// Table scans, joins and grouping: the walk's handlers of a FROM list (action 13), its
// elements (12), the scan of one table reference (17) and an outer join (38).
//
// The FROM list becomes nested loops, the first table outermost. Every read instruction heads
// a loop: a nested scan's exit resumes the scan around it and the outermost one's goes to the
// query's end label. The optimizer's annotations on each table reference decide the access
// path and which restrictions are tested where; this generator only reads them.
#pragma once

#include <cstdint>

#include "compiler/front/workspace/compile_context.h"

namespace tavik::compiler::codegen {

void from_list(CompileContext& c, std::int32_t list);
void from_element(CompileContext& c, std::int32_t sub, std::int32_t element);
void table_scan(CompileContext& c, std::int32_t sub, std::int32_t sco);
void outer_join(CompileContext& c, std::int32_t sub, std::int32_t join);

// A scrollable cursor's program keeps its row counter (10 digits) and, right after it, a
// one-digit flag that is null while the query filling its result table runs and set once that
// query has ended. The bytes the two take, and the flag's offset given the counter's.
std::int32_t row_counter_bytes();
std::int32_t fill_ended_flag(std::int32_t row_counter);

// Query record words of a query's scans and grouping (1-based, as WorkArea::q names them).
namespace query_word {
inline constexpr std::int32_t mode = 1;
inline constexpr std::int32_t query_class = 2;
inline constexpr std::int32_t result_mode = 3;
inline constexpr std::int32_t result_table = 6;
inline constexpr std::int32_t loop_start = 7;
inline constexpr std::int32_t kept_items = 8;      // the select list kept for the grouped items
inline constexpr std::int32_t end_label = 9;
inline constexpr std::int32_t exit_label = 10;
inline constexpr std::int32_t row_failure_label = 11;
inline constexpr std::int32_t grouping_label = 12;
inline constexpr std::int32_t kept_functions = 13;  // the set-function list kept for its next pass
inline constexpr std::int32_t select_list = 14;
inline constexpr std::int32_t output_count = 15;
inline constexpr std::int32_t set_functions = 16;
inline constexpr std::int32_t single_value = 17;    // 17 to 19: the value location
inline constexpr std::int32_t single_flag = 20;
inline constexpr std::int32_t single_width = 21;
inline constexpr std::int32_t single_row_flag = 22;
inline constexpr std::int32_t key_only = 23;
inline constexpr std::int32_t distinct_function = 24;
inline constexpr std::int32_t group_by = 25;
inline constexpr std::int32_t first_table_id = 26;
inline constexpr std::int32_t join_stack = 27;      // 256 entries {join node, marker}
inline constexpr std::int32_t count_only = 540;
}  // namespace query_word

// Result modes (query word `result_mode`) that more than one generator tests.
namespace result_modes {
inline constexpr std::int32_t grouped = 1;  // the query forms groups
}  // namespace result_modes

// Scan record words (1-based, as WorkArea::s names them).
namespace scan_word {
inline constexpr std::int32_t innermost = 1;
inline constexpr std::int32_t kind = 2;
inline constexpr std::int32_t key_skip = 3;
inline constexpr std::int32_t continue_at = 5;
inline constexpr std::int32_t tda = 6;
inline constexpr std::int32_t parked_late = 4;  // 1: the innermost scan of an outer join, not yet queued
inline constexpr std::int32_t key_save = 7;
inline constexpr std::int32_t index_tda = 8;
inline constexpr std::int32_t table = 11;
inline constexpr std::int32_t lock_mode = 12;
}  // namespace scan_word

// Evaluation modes the walk sets (query word 1).
namespace eval_mode {
inline constexpr std::int32_t describe = 0;
inline constexpr std::int32_t start_key = 1;
inline constexpr std::int32_t branch = 3;
inline constexpr std::int32_t row = 5;
inline constexpr std::int32_t scan_end = 6;
inline constexpr std::int32_t after_rows = 7;
inline constexpr std::int32_t grouped_items = 10;
inline constexpr std::int32_t kept_functions = 11;
inline constexpr std::int32_t kept_items = 12;
inline constexpr std::int32_t key_skip = 13;
inline constexpr std::int32_t group_keys = 14;
}  // namespace eval_mode

// The query's end label, allocated on first use.
std::int32_t end_label(CompileContext& c);

}  // namespace tavik::compiler::codegen
