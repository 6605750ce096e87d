// STUB entries of the tool services (issue 73). The SQL tool's commands that call them come
// later: the LIST and DESCRIBE builders, the 8-bit module and the line helpers are replaced by
// the sqlrun issue that builds LIST and DESCRIBE, and LOAD/UNLOAD (loall3, clcll3, v82_inimi4,
// v82_endmi4) by the sqlrun issue of the older LOAD and UNLOAD. Until then each answers a
// negative status where it has one and writes nothing.
#include "client/tools/tool_services.h"

namespace {
constexpr std::int32_t stub_not_built = -1;
}  // namespace

// STUB (issue 73), until the sqlrun issue of the older LOAD and UNLOAD replaces it.
void loall3(std::int32_t* status, const std::uint8_t*, const std::uint8_t*, const std::int32_t*,
            std::int32_t*, std::int32_t*) {
  if (status != nullptr) *status = stub_not_built;
}
// STUB (issue 73), until the sqlrun issue of the older LOAD and UNLOAD replaces it.
void clcll3(std::int32_t* status) {
  if (status != nullptr) *status = stub_not_built;
}
// STUB (issue 73), until the sqlrun issue of the older LOAD and UNLOAD replaces it.
void v82_inimi4() {}
// STUB (issue 73), until the sqlrun issue of the older LOAD and UNLOAD replaces it.
void v82_endmi4() {}
// STUB (issue 73), until the sqlrun issue of LIST and DESCRIBE replaces it.
void bsdme2(std::int32_t* status, std::uint8_t*, std::int32_t*, const std::int32_t*, const std::uint8_t*) {
  if (status != nullptr) *status = stub_not_built;
}
// STUB (issue 73), until the sqlrun issue of LIST and DESCRIBE replaces it.
void bslme2(std::int32_t* status, std::uint8_t*, const std::int32_t*, const std::uint8_t*) {
  if (status != nullptr) *status = stub_not_built;
}
// STUB (issue 73), until the sqlrun issue of LIST and DESCRIBE replaces it; the first word is ignored, so
// there is no status to set.
void uni_bslme2(std::int32_t*, std::uint8_t*, const std::int32_t*, const std::uint8_t*) {}
// STUB (issue 73), until the sqlrun issue of LIST and DESCRIBE replaces it.
void v82_bsdme2_c(std::int32_t* status, std::uint8_t*, std::int32_t*, std::int32_t*, const std::int32_t*,
                  const std::uint8_t*, std::int32_t) {
  if (status != nullptr) *status = stub_not_built;
}
// STUB (issue 73), until the sqlrun issue of LIST and DESCRIBE replaces it.
void splmi4(std::int32_t* status, std::uint8_t*, std::uint8_t*, const std::uint8_t*) {
  if (status != nullptr) *status = stub_not_built;
}
// STUB (issue 73), until the sqlrun issue of LIST and DESCRIBE replaces it.
void v82_splmi4(std::int32_t* status, std::uint8_t*, std::uint8_t*, const std::uint8_t*) {
  if (status != nullptr) *status = stub_not_built;
}
// STUB (issue 73), until the sqlrun issue of LIST and DESCRIBE replaces it.
void sizmi4(std::int32_t* status, const std::uint8_t*, std::uint8_t*, std::int32_t*, std::uint8_t*,
            std::int32_t*) {
  if (status != nullptr) *status = stub_not_built;
}
// STUB (issue 73), until the sqlrun issue of LIST and DESCRIBE replaces it; its status is the handle's first
// word.
void cmpmi4_c(std::int32_t* handle, const std::uint8_t*, std::int32_t, std::int32_t) {
  if (handle != nullptr) handle[tavik::tools::handle_status] = stub_not_built;
}
// STUB (issue 73), until the sqlrun issue of LIST and DESCRIBE replaces it.
void opnmi4_c(std::int32_t* handle, std::int32_t, std::int32_t) {
  if (handle != nullptr) handle[tavik::tools::handle_status] = stub_not_built;
}
// STUB (issue 73), until the sqlrun issue of LIST and DESCRIBE replaces it.
void fetmi4_c(std::int32_t* handle, std::int32_t, std::uint8_t*, std::int32_t) {
  if (handle != nullptr) handle[tavik::tools::handle_status] = stub_not_built;
}
// STUB (issue 73), until the sqlrun issue of LIST and DESCRIBE replaces it.
void clomi4(std::int32_t* handle) {
  if (handle != nullptr) handle[tavik::tools::handle_status] = stub_not_built;
}
// STUB (issue 73), until the sqlrun issue of LIST and DESCRIBE replaces it; no status word, the line is left
// as it is.
void conme2_c(std::uint8_t*, std::int32_t*, const std::uint8_t*, std::int32_t, const std::uint8_t*,
              std::int32_t, std::int32_t) {}
// STUB (issue 73), until the sqlrun issue of LIST and DESCRIBE replaces it; no status word, the line is left
// as it is.
void exame2_c(std::uint8_t*, std::int32_t*, const std::uint8_t*, const std::uint8_t*, std::int32_t,
              const std::uint8_t*, std::int32_t) {}
// STUB (issue 73), until the sqlrun issue of LIST and DESCRIBE replaces it.
void fchme2(std::int32_t* status, const std::uint8_t*, std::int32_t*, std::int32_t*) {
  if (status != nullptr) *status = stub_not_built;
}
// STUB (issue 73), until the sqlrun issue of LIST and DESCRIBE replaces it; no status word, nothing is
// written.
void glnme2_c(const std::uint8_t*, std::int32_t, std::int32_t, std::int32_t*, std::int32_t*) {}
// STUB (issue 73), until the sqlrun issue of LIST and DESCRIBE replaces it; no status word, the field is left
// as it is.
void datme1_c(std::uint8_t*, std::int32_t, std::int32_t) {}
