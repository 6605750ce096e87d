#include "psm/forward_stubs.h"

#include <algorithm>

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/sppar3.h"

namespace tavik::psm {

namespace {
constexpr std::int32_t stub_table_words = 1002;
constexpr std::int32_t stub_table_buckets = 1000;
constexpr std::int32_t stub_table_chain = 1;
}  // namespace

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

void spcst3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  const std::int32_t table = new_record(pool, 4 * stub_table_words);
  if (table == 0) {
    *status = status_out_of_memory;
    return;
  }
  wr(pool, table, 0, stub_table_buckets);
  wr(pool, ccb, ccb::symbol_table, table);
  wr(pool, ccb, ccb::symbol_table + 1, ccb::slot_symbol_table);
  *status = 0;
}

void spdst3_c(MemPool* pool, std::int32_t ccb, std::int32_t* table) {
  if (*table == 0) return;
  for (std::int32_t s = rd(pool, *table, stub_table_chain); s != 0;) {
    const std::int32_t next = rd(pool, s, 0);
    wr(pool, s, 0, 0);
    wr(pool, s, symbol::uses, rd(pool, s, symbol::uses) - 1);
    std::int32_t status = 0;
    spdal3_c(&status, pool, ccb, s, item_symbol, 1);
    s = next;
  }
  free_record(pool, *table);
  *table = 0;
}

void spcsy2_c(std::int32_t* status, MemPool* pool, std::int32_t* result, const std::uint8_t* text, std::int32_t offset,
              std::int32_t length, std::int32_t routine, std::int32_t block, std::int32_t type, std::int32_t) {
  const std::int32_t bytes = std::max(length, 0);
  const std::int32_t s = new_record(pool, 4 * symbol::name + bytes);
  *result = s;
  if (s == 0) {
    *status = status_out_of_memory;
    return;
  }
  wr(pool, s, symbol::type, type);
  wr(pool, s, symbol::routine, routine);
  wr(pool, s, symbol::block, block);
  wr(pool, s, symbol::name_length, bytes);
  std::copy(text + offset, text + offset + bytes, reinterpret_cast<std::uint8_t*>(address(pool, s, symbol::name)));
  *status = 0;
}

void spisy2_c(MemPool* pool, std::int32_t ccb, std::int32_t symbol) {
  const std::int32_t table = rd(pool, ccb, ccb::symbol_table);
  wr(pool, symbol, 0, rd(pool, table, stub_table_chain));
  wr(pool, table, stub_table_chain, symbol);
  wr(pool, symbol, symbol::uses, rd(pool, symbol, symbol::uses) + 1);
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
