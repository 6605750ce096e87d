// UPDATE STATISTICS: the figures that the optimizer reads from the catalog, gathered in one
// pass over each base table of the statement's scope: the row count, for each column the
// number of non-NULL values, an estimate of its distinct values and its lowest and highest
// value, and for each index its row count. Afterwards the cached descriptors are dropped
// and the shared-pool time stamp raised, so that compiled statements are built again.
//
// The distinct values of a column are estimated in constant memory: an adaptive sample of
// at most 100 hash values, thinned by one more hash bit each time it is full; the estimate
// is the sample's size times two to the number of bits.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::dictionary::executors::statistics {
inline constexpr std::int32_t missing = 1;  // the table, or the ident, does not exist
inline constexpr std::int32_t no_privilege = 2;
inline constexpr std::int32_t view = 3;
inline constexpr std::int32_t cancelled = -16229;  // "Cancel requested"
// Status word 0 on entry: 0 gathers; any other value stores NULL figures without scanning.
inline constexpr std::int32_t gather = 0;
// Index options.
inline constexpr std::int32_t no_index_work = 3;
inline constexpr std::int32_t dirty_indexes = 2;
}  // namespace tavik::dictionary::executors::statistics

// Tests stand a lasting write conflict in for the commit that marks an index consistent:
// while a mark is set, its answer for the index's constraint id replaces a successful mark
// (0 keeps it) and the mark's transaction is rolled back, as a refused commit leaves it.
namespace tavik::dictionary::executors::statistics_seam {
using ConsistencyMark = std::int32_t (*)(std::int32_t constraint);
void set_consistency_mark(ConsistencyMark mark);
}  // namespace tavik::dictionary::executors::statistics_seam

// The column statistics record: one SQL-pool record per column, chained through its first
// word; the sample is a 100-word SQL-pool record named by its word index.
namespace tavik::dictionary::executors::column_statistics {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t distinct = 1;
inline constexpr std::int32_t non_null = 2;
inline constexpr std::int32_t sample = 3;
inline constexpr std::int32_t sample_count = 4;
inline constexpr std::int32_t level = 5;
inline constexpr std::int32_t pattern = 6;
inline constexpr std::int32_t internal_length = 7;
inline constexpr std::int32_t offset = 8;  // of the column in the stored row, in bytes
inline constexpr std::int32_t comparison_length = 9;
inline constexpr std::int32_t kind = 10;
inline constexpr std::int32_t name_length = 11;
inline constexpr std::int32_t name = 12;  // up to 128 bytes
inline constexpr std::int32_t words = 44;
inline constexpr std::int32_t sample_words = 100;
// Kinds: the bytes of a string, or a stored number or datetime.
inline constexpr std::int32_t string_kind = 1;
inline constexpr std::int32_t number_kind = 2;
}  // namespace tavik::dictionary::executors::column_statistics

// Status {result, session}; status word 0 on entry: 0 gathers, else NULL figures. A table
// name gives one table (of the named schema, else along the SQL path); an ident name alone
// all tables of that ident; neither all tables. Index option: 3 no index work, 2 the
// indexes marked not consistent, else all.
TAVIK_API void v82_ddust3(std::int32_t* status, const std::uint8_t* ident, const std::int32_t* ident_length,
                          const std::uint8_t* table, const std::int32_t* table_length,
                          const std::int32_t* index_option);

// The figures of one base table: status {entry mode, session}; `areas` the four work areas
// of the statement (two row buffers, the low and the high buffer). *index_work receives 1
// when the scan found indexes to check.
TAVIK_API void ddust2_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* table, std::int32_t table_length, std::int32_t table_id,
                        std::int32_t index_option, const std::int32_t* areas, std::int32_t* index_work);
// The scan of one base table: the row count into *rows and each column's counts, extremes
// and sample (`columns` the first column record).
TAVIK_API void ddstc2_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* table, std::int32_t table_length, std::int32_t columns,
                        std::int32_t index_option, const std::int32_t* areas, std::int32_t* rows,
                        std::int32_t* index_work);
// The check of one base table's indexes against its rows, after its figures were written:
// status {result, session}. Entries that rows lack are made, entries without their row are
// removed, each step in a transaction of its own, and each index verified is marked
// consistent. All indexes, or with index option 2 those marked not consistent.
TAVIK_API void ddcli2_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* table, std::int32_t table_length, std::int32_t index_option);
// The value of column record *column in the stored row: sampled.
TAVIK_API void ddccc2(const std::int32_t* column, const std::uint8_t* row);
// The 32-bit hash of *length bytes.
TAVIK_API void ddhcv2(std::int32_t* hash, const std::uint8_t* value, const std::int32_t* length);
