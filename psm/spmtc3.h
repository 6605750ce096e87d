// Name matching of an embedded SQL statement: every name the statement's text holds is a
// column of one of its tables or a variable, parameter or row field of the routine. The
// variables become references of the statement (bound at run time); every table and
// column becomes a usage entry on the routine symbol's attribute chain, registered with
// the routine in the dictionary.
#pragma once

#include <cstdint>

#include "runtime/parse/memory_pool.h"
#include "runtime/platform/api.h"

namespace tavik::psm {

// Usage codes the matching writes into references (role word).
namespace usage {
inline constexpr std::int32_t read = 3;
inline constexpr std::int32_t deleted = 4;
inline constexpr std::int32_t inserted = 5;
inline constexpr std::int32_t updated = 6;
inline constexpr std::int32_t target_table = 12;
inline constexpr std::int32_t target_column = 13;
inline constexpr std::int32_t column_table = 14;
}  // namespace usage

// Clause codes of a name reference of an embedded statement.
namespace clause {
inline constexpr std::int32_t select_list = 11;
inline constexpr std::int32_t for_update_of = 18;
inline constexpr std::int32_t order_by = 22;
}  // namespace clause

inline constexpr std::int32_t status_not_a_name =
    -12773;  // "<%> is not a column and is not declared as a variable or parameter"
inline constexpr std::int32_t status_not_a_column =
    -12202;  // "<%> is not a column of an inserted table, updated table or any table identified in a FROM
             // clause"

// Matches the names collected for the statement q (kind 4) whose node is `node`, and files
// them: the chains CCB +30 (names) and +28 (tables) are emptied. A name that cannot be
// resolved is reported and marks q not to be compiled (+17 := 1). Status 0, or a negative
// failure of the dictionary or the pool.
TAVIK_API void spmtc3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t node,
                        std::int32_t q);

// Resolves one name reference against the statement's tables (the chain from `tables`) and
// the routine's symbols. *found: the PSM symbol or select-list alias it names (0 when
// none); *type: 36 when it is a column of *table, 44 an alias, else 17. A name found in the
// symbol table as a column of that table becomes the reference's symbol. `change` is 0 for
// a query, else the node kind of the changing statement. Status 0, 1 when
// an error was reported (the statement must not be compiled), or negative.
TAVIK_API void spmtc2_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t reference,
                        std::int32_t tables, std::int32_t change, std::int32_t* found, std::int32_t* type,
                        std::int32_t* table);

}  // namespace tavik::psm
