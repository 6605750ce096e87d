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

void spmis3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t action) {
  *status = 0;
  if (stub_state().action != nullptr) stub_state().action(status, pool, ccb, action);
}

std::int32_t sptyp3_c(std::int32_t) { return 0; }
std::int32_t spslt3_c(std::int32_t) { return 0; }

void spdeclaresymbol3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t, std::int32_t) {
  stub_record(pool, ccb);
  *status = 0;
}
void spfindsymbol3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t, std::int32_t) {
  stub_record(pool, ccb);
  *status = 0;
}
void spsid3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t*) {
  stub_record(pool, ccb);
  *status = 0;
}
void spili3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t*, std::int32_t, std::int32_t,
              std::int32_t, std::int32_t) {
  stub_record(pool, ccb);
  *status = 0;
}
void sphsd3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  stub_record(pool, ccb);
  *status = 0;
}
void sphed3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, Parser*) {
  stub_record(pool, ccb);
  *status = 0;
}
void sphss3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, Parser*) {
  stub_record(pool, ccb);
  *status = 0;
}
void sphes3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t*) {
  stub_record(pool, ccb);
  *status = 0;
}
void spc1n3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, Parser* parser) {
  stub_record(pool, ccb);
  *status = 0;
  if (stub_state().operator_keyword != nullptr) {
    stub_state().operator_keyword(pool, ccb, rd(pool, ccb, ccb::current_action), parser);
  }
}
void spbuildsymbollist3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t, std::int32_t) {
  stub_record(pool, ccb);
  *status = 0;
}
void spcnt3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t, Parser*) {
  stub_record(pool, ccb);
  *status = 0;
}
void spcpa3_c(std::int32_t* status, MemPool*, std::int32_t, const std::uint8_t*) { *status = 0; }
void spd1a3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t*) {
  stub_record(pool, ccb);
  *status = 0;
}
void spcna3_c(MemPool* pool, std::int32_t ccb, Parser*) { stub_record(pool, ccb); }
void spzap3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t*) {
  stub_record(pool, ccb);
  *status = 0;
}
void spcnn3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t, Parser*) {
  stub_record(pool, ccb);
  *status = 0;
}
void spcfi3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t, Parser*) {
  stub_record(pool, ccb);
  *status = 0;
}
void spiex3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t, Parser*) {
  stub_record(pool, ccb);
  *status = 0;
}
void spsql3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, Parser*, const std::uint8_t*) {
  stub_record(pool, ccb);
  *status = 0;
}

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
