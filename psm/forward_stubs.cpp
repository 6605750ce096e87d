#include "psm/forward_stubs.h"

#include <algorithm>

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"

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

void spcpt3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text, std::int32_t length) {
  ++stub_state().parses;
  *status = 0;
  if (stub_state().parse != nullptr) stub_state().parse(status, pool, ccb, text, length);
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

std::int32_t spdtt3_c(std::int32_t code, std::int32_t direction) {
  return stub_state().type_code != nullptr ? stub_state().type_code(code, direction) : code;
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
