// Conversion of databank files written at structure levels 6 to 9 to the current level,
// in place: only the table directory changes (shorter records, type digits that no longer
// exist); bitmap, B-tree and sequential pages are used as they are. The system databanks
// TRANSDB, LOGDB and SQLDB are tidied instead, since their contents are not carried over.
// Also the identifier shift that lets an old system databank be opened beside a new one.
//
// The databank is opened beforehand by create-or-open in the mode that accepts older
// levels and closed afterwards by the caller.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::kernel {

// Request record of dkcnv1, dkcvs1 and dkcvr0.
namespace conversion_request {
inline constexpr std::int32_t status = 0;  // out; in dkcnv1 also the check mode handed on
inline constexpr std::int32_t entry = 1;   // the databank control entry
inline constexpr std::int32_t stamp = 4;   // dkcvs1 out: the header's system stamp
inline constexpr std::int32_t words = 5;
}  // namespace conversion_request

// Identifier shift of an old system databank.
inline constexpr std::int32_t shifted_id_base = 2147400000;
inline constexpr std::int32_t shifted_table_id_last = 255;

}  // namespace tavik::kernel

// Converts the databank to the current structure level: status 0 or a kernel error.
TAVIK_API void dkcnv1(std::int32_t* request);
// Shifts the table and databank identifiers of an old system databank and returns its
// stamp: status 0 or a kernel error.
TAVIK_API void dkcvs1(std::int32_t* request);
// Rewrites a level 6 to 9 table directory into current records; at the current level it
// only clears LOGDB's registry link. Status 0 or a kernel error.
TAVIK_API void dkcvr0(std::int32_t* request);
