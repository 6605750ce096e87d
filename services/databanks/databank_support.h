// What the databank services share between their sources.
#pragma once

#include <cstdint>

namespace tavik::services::databanks {

// Binds the transaction table handle `handle` to the DCB of `lid` (building a placeholder
// block, ACCESS_MODE 10 without a file, when the databank has none) and counts that use
// when the handle had no DCB yet: 0, -19040 or -11002.
std::int32_t bind_placeholder(std::int32_t lid, std::int32_t handle);

// The close loop of one table: close steps (state 5) until the row layer is done, one
// databank use released after each step that hands one back; the first error met, which
// the session's error words (`usr`, 0 for none) hold again at the end.
std::int32_t close_table(std::int32_t usr, std::int32_t* tda, std::int32_t* control);

}  // namespace tavik::services::databanks
