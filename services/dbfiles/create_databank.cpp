// dscrd2: a file operation of the databank file block for the engine's callers. Compiled
// statements of the shared pool refer to a databank's open tables; before the file of a
// user databank that some session still uses is changed under them, the pool drops every
// statement nobody runs at that moment. The system databanks (LIDs 1..4), which every
// session uses, are left out.
#include "services/databanks/databanks.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/stmtpool/shared_pool.h"

namespace tavik::services::dbfiles {
namespace {

inline constexpr std::int32_t last_system_lid = 4;
inline constexpr std::int32_t flush_kind_databank = 3;  // the flush's object is a databank

// 0, or the negative answer of a flush made for databank `lid`.
std::int32_t flush_if_used(std::int32_t lid) {
  if (lid >= sysdb && lid <= last_system_lid) return 0;
  std::int32_t uses = 0;
  dsdcbuc2_c(&uses, lid);
  if (uses <= 0) return 0;  // without a DCB list the file operation gives the answer itself
  std::int32_t status[2] = {0, 0};
  dsfsh2_c(status, flush_kind_databank, lid);
  return status[0] < 0 ? status[0] : 0;
}

}  // namespace
}  // namespace tavik::services::dbfiles

TAVIK_API void dscrd2(std::int32_t* block) {
  namespace df = tavik::services::dbfiles;
  if (const std::int32_t e = df::flush_if_used(block[df::file_block::lid]); e != 0) {
    block[df::file_block::function] = e;
    return;
  }
  dscrl2(block);
}
