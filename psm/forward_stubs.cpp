/*
 * Holds the process's one shared set of hooks and counters.
 */
#include "psm/forward_stubs.h"

#include "psm/psm_records.h"

namespace tavik::psm {

StubState& stub_state() {
  // Hooks and counts persist across tests until reset.
  static StubState state;
  return state;
}

}  // namespace tavik::psm
