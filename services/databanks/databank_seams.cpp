#include "services/databanks/databank_seams.h"

#include <map>
#include <mutex>

namespace tavik::services::databanks {

namespace {
std::mutex registry_mutex;
std::map<std::int32_t, std::vector<CatalogRow>>& registry() {
  static std::map<std::int32_t, std::vector<CatalogRow>> rows;
  return rows;
}
}  // namespace

std::int32_t read_catalog_rows(std::int32_t lid, std::optional<std::int32_t>, std::vector<CatalogRow>& rows) {
  std::lock_guard guard(registry_mutex);
  const auto found = registry().find(lid);
  rows = found == registry().end() ? std::vector<CatalogRow>{} : found->second;
  return 0;
}

void register_catalog_rows(std::int32_t lid, std::vector<CatalogRow> rows) {
  std::lock_guard guard(registry_mutex);
  if (rows.empty()) {
    registry().erase(lid);
  } else {
    registry()[lid] = std::move(rows);
  }
}

std::int32_t open_lob_directory(std::int32_t, std::int32_t) { return 0; }
void close_lob_directory(std::int32_t) {}

}  // namespace tavik::services::databanks
