// The seams of the shared pool (see the header).
#include "services/stmtpool/pool_seams.h"

#include <map>
#include <mutex>

#include "services/databanks/databanks.h"

namespace tavik::services::stmtpool::seams {

std::int32_t open_program_tables(std::int32_t usr, std::int32_t com) {
  std::int32_t handler[2] = {0, usr};
  dsosd2_c(handler, com);
  return handler[0];
}

// The close works from the descriptor and data area alone, so 0 is passed in place of a command
// record.
std::int32_t close_program_tables(std::int32_t usr, std::int32_t sd, std::int32_t stg) {
  std::int32_t handler[2] = {0, usr};
  dscsd2_c(handler, 0, sd, stg);
  return handler[0];
}

namespace {
std::mutex registry_mutex;
std::map<std::int32_t, InternalImage>& registry() {
  // Built on first use, so registrations made during static initialization do not depend on the
  // order of the source files.
  static std::map<std::int32_t, InternalImage> images;
  return images;
}
}  // namespace

InternalImage find_internal_image(std::int32_t internal_id) {
  std::lock_guard guard(registry_mutex);
  const auto found = registry().find(internal_id);
  return found == registry().end() ? InternalImage{} : found->second;
}

// Only the span and the pointer are stored, so the image's words must outlive the registration.
// Registering an id again replaces its earlier image.
void register_internal_image(std::int32_t internal_id, InternalImage image) {
  std::lock_guard guard(registry_mutex);
  if (image.code.empty()) {
    registry().erase(internal_id);
  } else {
    registry()[internal_id] = image;
  }
}

}  // namespace tavik::services::stmtpool::seams
