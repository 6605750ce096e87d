#include "psm/forward_stubs.h"

#include "psm/psm_records.h"

namespace tavik::psm {

StubState& stub_state() {
  static StubState state;
  return state;
}

void spgen3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  ++stub_state().generations;
  *status = 0;
  if (stub_state().generate != nullptr) stub_state().generate(status, pool, ccb);
}

}  // namespace tavik::psm
