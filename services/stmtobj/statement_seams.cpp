// The seams of the statement objects (see the header).
#include "services/stmtobj/statement_seams.h"

namespace tavik::services::stmtobj::seams {

std::int32_t open_private_section(std::int32_t* /*block*/, std::int32_t /*com*/) { return 0; }  // STUB
std::int32_t open_storage(std::int32_t* /*block*/, std::int32_t /*com*/) { return 0; }          // STUB
std::int32_t close_tables(std::int32_t* /*block*/, std::int32_t /*com*/) { return 0; }          // STUB

}  // namespace tavik::services::stmtobj::seams
