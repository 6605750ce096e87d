#include "services/databanks/databank_seams.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "services/databanks/databank_support.h"
#include "services/databanks/databanks.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::services::databanks {

// The size of a thread's definition work area.
inline constexpr std::int32_t cditcb_bytes = 5000;
// The LID under which the statements of an upgrade read the SYSDB of an older release.
inline constexpr std::int32_t old_sysdb_lid = 2147400001;

std::int32_t open_lob_directory(std::int32_t, std::int32_t) { return 0; }
void close_lob_directory(std::int32_t) {}

namespace {
std::mutex registry_mutex;
std::map<std::int32_t, std::vector<std::int32_t>>& definitions() {
  static std::map<std::int32_t, std::vector<std::int32_t>> records;
  return records;
}

// The thread's definition work area (THR CDITCB) of at least `words` words, made on first
// use; 0 without pool space.
std::int32_t definition_area(std::int32_t thr, std::int32_t words) {
  std::int32_t& area = stmtpool::w(thr, exec::thr::cditcb);
  std::int32_t& bytes = stmtpool::w(thr, exec::thr::cditcb_size);
  if (area != 0 && bytes >= 4 * words) return area;
  stmtpool::free_record(area);
  bytes = std::max(cditcb_bytes, 4 * words);
  area = stmtpool::allocate_bytes(bytes);
  if (area == 0) bytes = 0;
  return area;
}
}  // namespace

void register_table_definition(std::int32_t tname, std::vector<std::int32_t> definition) {
  std::lock_guard guard(registry_mutex);
  if (definition.empty()) {
    definitions().erase(tname);
  } else {
    definitions()[tname] = std::move(definition);
  }
}

}  // namespace tavik::services::databanks

// STUB: answers the definitions registered above; the catalog lookups replace it.
TAVIK_API void dsltd2(std::int32_t* status, std::int32_t* control) {
  namespace db = tavik::services::databanks;
  namespace ocr = tavik::exec::ocr;
  namespace tdef = tavik::exec::tdef;
  std::vector<std::int32_t> found;
  if (control[ocr::lid] == db::old_sysdb_lid) {
    // The SYSDB of an older release, read by the upgrade's statements: its tables have no
    // rows in this catalog, and a primary key over the given lengths describes each.
    const std::int32_t tname = control[ocr::tname];
    found = {tavik::exec::tcb::primary_key, tname, db::old_sysdb_lid, 1, control[ocr::keylen],
             control[ocr::reclen], 3, 0, tname + 1, tdef::end};
  } else {
    std::lock_guard guard(db::registry_mutex);
    const auto at = db::definitions().find(control[ocr::tname]);
    if (at != db::definitions().end()) found = at->second;
  }
  if (found.size() <= static_cast<std::size_t>(tdef::reclen)) {
    status[0] = db::code::dictionary_inconsistent;
    return;
  }
  const std::int32_t thr = db::thread_record();
  if (thr == 0) {
    status[0] = db::code::no_thread_variable;
    return;
  }
  const std::int32_t area = db::definition_area(thr, static_cast<std::int32_t>(found.size()));
  if (area == 0) {
    status[0] = tavik::services::stmtpool::code::pool_exhausted;
    return;
  }
  std::copy(found.begin(), found.end(), &tavik::services::stmtpool::w(area, 0));
  control[ocr::lid] = found[tdef::lid];
  control[ocr::keylen] = found[tdef::keylen];
  control[ocr::reclen] = found[tdef::reclen];
  control[ocr::definition] = area;
  status[0] = 0;
}
