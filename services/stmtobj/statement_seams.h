// What opening and closing a statement object asks of the table descriptor services of
// running statements (services/databanks): the opens and closes of a command's tables.
#pragma once

#include <cstdint>

namespace tavik::services::stmtobj::seams {

// Opens the section of command record `com` privately for the statement of `block` (its
// permanent tables); 0 or the error.
std::int32_t open_private_section(std::int32_t* block, std::int32_t com);
// Opens the storage of command record `com` (its temporary tables); 0 or the error, after
// which a private section's permanent tables are closed again.
std::int32_t open_storage(std::int32_t* block, std::int32_t com);
// Closes a private section of command record `com` and the tables of its second table
// list, releasing the databanks the closes report; 0 or the first error (also recorded in
// the session's error record).
std::int32_t close_tables(std::int32_t* block, std::int32_t com);

}  // namespace tavik::services::stmtobj::seams
