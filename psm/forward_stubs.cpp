#include "psm/forward_stubs.h"

#include <algorithm>

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/sppar3.h"

namespace tavik::psm {

StubState& stub_state() {
  static StubState state;
  return state;
}

namespace {
// The category routines' record of a dispatched action.
void stub_record(MemPool* pool, std::int32_t ccb) {
  const std::int32_t action = rd(pool, ccb, ccb::current_action);
  stub_state().action_calls.push_back(
      {action, spcat3_c(action), rd(pool, ccb, ccb::sql_depth), rd(pool, ccb, ccb::source_line)});
}
}  // namespace

namespace {
// What the stubs of the parse actions do: record the call and run the hook.
void stub_action(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  stub_record(pool, ccb);
  *status = 0;
  if (stub_state().action != nullptr) stub_state().action(status, pool, ccb, rd(pool, ccb, ccb::current_action));
}
}  // namespace

void spmtc3_c(std::int32_t* status, MemPool*, std::int32_t, std::int32_t, std::int32_t) { *status = 0; }
void spcmp3_c(std::int32_t* status, MemPool* pool, std::int32_t, std::int32_t statement, const std::uint8_t*) {
  constexpr std::int32_t compiled = 17;
  wr(pool, statement, compiled, 1);
  *status = 0;
}
void spcnt3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t action, Parser* parser) {
  constexpr std::int32_t begin = 56;
  stub_action(status, pool, ccb);
  if (*status != 0) return;
  if (action == begin) {
    // The compound statement's attribute, which END and the handlers read.
    constexpr std::int32_t compound_kind = 17;
    std::int32_t compound = 0;
    spbat3_c(status, pool, rd(pool, ccb, ccb::token_offset), compound_kind, &compound, 0);
    if (*status == 0) sppus3_c(status, pool, ccb + ccb::scope_save_stack, rd(pool, ccb, ccb::compound));
    if (*status != 0) return;
    wr(pool, ccb, ccb::compound, compound);
  }
  if (stub_state().statement != nullptr) stub_state().statement(pool, ccb, action, parser);
  constexpr std::int32_t call = 48;
  if (action == call) {
    // The CALL takes the argument list the expression actions left on the attribute stack.
    std::int32_t scratch = 0;
    spdal3_c(&scratch, pool, ccb, sppop3_c(pool, ccb + ccb::saved_attribute_stack), item_attribute, 0);
  }
}
void spcpa3_c(std::int32_t* status, MemPool*, std::int32_t, const std::uint8_t*) { *status = 0; }

void spsem3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  ++stub_state().checks;
  *status = 0;
  if (stub_state().check != nullptr) stub_state().check(status, pool, ccb);
}

void spsso3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t handle) {
  ++stub_state().stores;
  *status = 0;
  if (stub_state().store != nullptr) stub_state().store(status, pool, ccb, handle);
}

void spgen3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  ++stub_state().generations;
  *status = 0;
  if (stub_state().generate != nullptr) stub_state().generate(status, pool, ccb);
}

}  // namespace tavik::psm
