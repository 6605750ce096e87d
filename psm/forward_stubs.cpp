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

namespace {
void stub_node_code(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t node,
                    std::int32_t which) {
  ++stub_state().nodes;
  *status = 0;
  if (stub_state().node_code != nullptr) stub_state().node_code(status, pool, ccb, program, node, which);
}
}  // namespace

void spics3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t node) {
  stub_node_code(status, pool, ccb, program, node, 2);
}

void spicr3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t node) {
  stub_node_code(status, pool, ccb, program, node, 3);
}

}  // namespace tavik::psm
