/*
 * Lets LOB directory opens succeed and closes pass, keeping no state.
 */
#include "services/databanks/databank_seams.h"

namespace tavik::services::databanks {

std::int32_t open_lob_directory(std::int32_t, std::int32_t) { return 0; }
void close_lob_directory(std::int32_t) {}

}  // namespace tavik::services::databanks
