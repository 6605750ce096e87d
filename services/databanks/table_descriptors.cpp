// The close side of a running statement's table descriptors: every TDA of a section's
// permanent or temporary list closed through the close loop, and the close of a LOAD table.
#include <array>
#include <cstdint>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "services/databanks/databank_support.h"
#include "services/databanks/databanks.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::services::databanks {

namespace {

namespace sdl = exec::section_descriptor;
using stmtpool::w;

// Closes every TDA of the list at word `list_start` of descriptor `sd` (storage `stg`); all
// are closed, the first error is answered and left in the session's error words.
std::int32_t close_list(std::int32_t usr, std::int32_t sd, std::int32_t stg, std::int32_t list_start,
                        std::int32_t list_size) {
  if (sd == 0 || w(sd, list_size) <= 0) return 0;
  std::array<std::int32_t, 12> keeper{};
  std::int32_t first = 0;
  const std::int32_t list = sd + w(sd, list_start);
  for (std::int32_t i = 0; w(list, i) >= 0; ++i) {
    std::int32_t* t = &w(stg, w(list, i));
    t[exec::tda::status] = 0;
    std::array<std::int32_t, exec::ocr::words> control{};
    if (const std::int32_t e = close_table(usr, t, control.data()); e < 0) {
      if (usr > 0) {
        w(usr, exec::usr_block::rvec_rcode) = t[exec::tda::status] < 0 ? t[exec::tda::status] : e;
        dserr2_c(0, usr, keeper.data());
      }
      if (first == 0) first = e;
    }
  }
  if (first != 0 && usr > 0) dserr2_c(1, usr, keeper.data());
  return first;
}

}  // namespace

}  // namespace tavik::services::databanks

namespace db = tavik::services::databanks;

TAVIK_API void dscsd2_c(std::int32_t* handler, std::int32_t com, std::int32_t sd, std::int32_t stg) {
  namespace sdl = tavik::exec::section_descriptor;
  using tavik::services::stmtpool::w;
  if (com != 0) {
    sd = w(com, tavik::exec::com::sd);
    stg = w(com, tavik::exec::com::stg);
  }
  handler[0] = db::close_list(handler[1], sd, stg, sdl::permanent_start, sdl::permanent_size);
}

TAVIK_API void dscstg2_c(std::int32_t* handler, std::int32_t com) {
  namespace sdl = tavik::exec::section_descriptor;
  using tavik::services::stmtpool::w;
  handler[0] = db::close_list(handler[1], w(com, tavik::exec::com::sd), w(com, tavik::exec::com::stg),
                              sdl::temporary_start, sdl::temporary_size);
}

TAVIK_API void dsctd2(std::int32_t* handler, std::int32_t* tda, std::int32_t* control) {
  handler[0] = db::close_table(handler[1], tda, control);
}
