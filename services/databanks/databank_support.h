// What the databank services share between their sources.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tavik::services::databanks {

// One catalog row of a databank's files, as STM_MOS_DATABANK delivers it.
struct CatalogRow {
  std::string databank_name;  // up to 128 characters
  std::string file_name;      // up to 256 characters
  char option = 'N';          // one of "NTLWS"; S a shadow
  std::int32_t seqno = 0;
  bool shadow_in_use = false;  // the flag "Y" that opens a shadow with option code 6
  bool offline = false;
  std::int32_t lobdir_tname = 0;  // 0 when the databank has no LOB directory table
};

// The calling thread's record THR (thread variable 1), 0 when it cannot be read.
std::int32_t thread_record();

// The catalog rows of databank `lid`, the master last, read by the thread's internal
// statement STM_MOS_DATABANK (parameter 2 `master_seqno` when the open re-reads the
// catalog, else NULL): 0, -18515 without a thread record, -19039 when the thread has not
// loaded the statement, -19010 for a row whose columns cannot be read, or the statement's
// error.
std::int32_t read_catalog_rows(std::int32_t lid, std::optional<std::int32_t> master_seqno,
                               std::vector<CatalogRow>& rows);

// Binds the transaction table handle `handle` to the DCB of `lid` (building a placeholder
// block, ACCESS_MODE 10 without a file, when the databank has none) and counts that use
// when the handle had no DCB yet: 0, -19040 or -11002.
std::int32_t bind_placeholder(std::int32_t lid, std::int32_t handle);

// The close loop of one table: close steps (state 5, or with `keep_state` the state a
// failed open left, whose locks only its own close steps give back) until the row layer is
// done, one databank use released after each step that hands one back; the first error
// met, which the session's error words (`usr`, 0 for none) hold again at the end.
std::int32_t close_table(std::int32_t usr, std::int32_t* tda, std::int32_t* control, bool keep_state = false);

}  // namespace tavik::services::databanks
