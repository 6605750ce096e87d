#include "psm/forward_stubs.h"

#include "psm/psm_records.h"

namespace tavik::psm {

StubState& stub_state() {
  static StubState state;
  return state;
}

void spcmp3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t statement, const std::uint8_t*) {
  constexpr std::int32_t compiled = 17;
  wr(pool, statement, compiled, 1);
  *status = 0;
  if (stub_state().compile_sql != nullptr) stub_state().compile_sql(status, pool, ccb);
}

void spgen3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  ++stub_state().generations;
  *status = 0;
  if (stub_state().generate != nullptr) stub_state().generate(status, pool, ccb);
}

}  // namespace tavik::psm
