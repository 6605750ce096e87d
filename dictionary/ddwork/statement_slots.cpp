// The statement slots of the dictionary work area: an image loaded into a slot and opened
// for the slot's session (`ddldp1_c`), and its close and release (`ddcdp1`).
#include <span>

#include "dictionary/ddwork/dd_work.h"
#include "dictionary/ddwork/dd_work_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/platform/enqdeq.h"
#include "runtime/pool/sql_pool.h"
#include "services/images/image_expansion.h"
#include "services/images/image_layout.h"
#include "services/stmtobj/statement_objects.h"

namespace tavik::dictionary::ddwork {
namespace {

constexpr std::int32_t stm_loaded = 1;
constexpr std::int32_t release_closing = 1;  // dsrsa3: close the object's shared entries

std::int32_t& pw(std::int32_t record, std::int32_t k) { return dbdyn2[record - 1 + k]; }

void release(std::int32_t record) {
  if (record != 0) dgspc2_c(dbdyn2, &record, 0);
}

void load(std::int32_t* s, const std::int16_t* section, std::int32_t n, const std::int32_t* storage,
          std::int32_t m) {
  const std::int64_t image_bytes = (static_cast<std::int64_t>(n) + m) * 4;
  std::int32_t image = 0;
  std::int32_t statement = 0;
  if (n > images::sd::words && m >= 0 && image_bytes <= INT32_MAX) {
    dgspa2_c(dbdyn2, &image, static_cast<std::int32_t>(image_bytes));
  }
  dgspc2_c(dbdyn2, &statement, exec::stm::words * 4);
  if (image == 0 || statement == 0) {
    release(image);
    release(statement);
    s[slot::result] = code::pool_exhausted;
    return;
  }
  const std::span<std::int32_t> words(&pw(image, 0),
                                      static_cast<std::size_t>(n) + static_cast<std::size_t>(m));
  images::expand_image(std::span(section, static_cast<std::size_t>(n)), storage, words);
  // The data area is the m words the storage expanded to, as for the internal statements'
  // loader: the image's descriptor counts only whole words in use, and the machine refuses
  // an operand that reaches into the last, partly used word.
  words[exec::section_descriptor::storage_size] = m;
  words[exec::section_descriptor::constant_size] = m;
  pw(statement, exec::stm::sd) = image;
  pw(statement, exec::stm::pgm) = image + words[exec::section_descriptor::program_start];
  pw(statement, exec::stm::stg) = image + n;
  pw(statement, exec::stm::lvl) = pw(s[slot::session], exec::usr_block::lvl);
  pw(statement, exec::stm::status) = stm_loaded;
  s[slot::statement] = statement;
  if (s[slot::result] == slot::load_only) {
    s[slot::result] = 0;
  } else {
    dsost3(s);
    if (s[slot::result] < 0) {
      release(statement);
      release(image);
      s[slot::statement] = 0;
      return;
    }
  }
  if (const std::int32_t system = sql_pool_system_record(dbdyn2); system != 0) {
    mdrali_c(&pw(system, exec::sys::st_statements), 1);
  }
}

}  // namespace
}  // namespace tavik::dictionary::ddwork

TAVIK_API void ddldp1_c(std::int32_t* slot, const std::int16_t* section, std::int32_t n,
                        const std::int32_t* storage, std::int32_t m) {
  tavik::dictionary::ddwork::load(slot, section, n, storage, m);
}

TAVIK_API void ddldp1(std::int32_t* slot, const std::int16_t* section, const std::int32_t* n,
                      const std::int32_t* storage, const std::int32_t* m) {
  ddldp1_c(slot, section, *n, storage, *m);
}

TAVIK_API void ddcdp1(std::int32_t* slot) {
  namespace s = tavik::dictionary::ddwork::slot;
  if (slot[s::statement] == 0) return;
  dscst3(slot);
  std::int32_t flag = tavik::dictionary::ddwork::release_closing;
  dsrsa3(slot, &flag);
  slot[s::statement] = 0;
}
