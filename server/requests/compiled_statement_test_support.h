// Compiled statements attached to a session as the request layer's compile path attaches
// them, for tests and benchmarks that compile SQL text themselves: the compile's result
// goes through the compile driver's own attachment (dqesc2_c), which makes a new
// statement object on the session's current level and publishes the shared-pool entry.
// Opening, running and releasing then go through the statement services and the
// execution driver as for any other statement.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "compiler/front/driver/compile_records.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/called_programs.h"
#include "server/requests/compile_unit.h"
#include "server/requests/execution_driver.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"

namespace tavik::testing::compiled_statements {

inline constexpr std::int32_t pool_exhausted = server::requests::driver::code::pool_exhausted;
inline constexpr std::int32_t no_program = server::requests::driver::code::no_program;

// A result column or a parameter as the compile's descriptor describes it to a client.
struct Item {
  std::int32_t type = 0;    // host type code; negative when the value may be NULL
  std::int32_t length = 0;  // length or precision
  std::int32_t scale = 0;
};
struct Described {
  std::vector<Item> results;
  std::vector<Item> parameters;  // in the order of their numbers
};

// The items of a compile's descriptor (an SQL-pool block of byte offsets).
inline Described described(std::int32_t descriptor) {
  namespace sp = services::stmtpool;
  namespace d = compiler::descriptor;
  Described out;
  const std::int32_t results = sp::w(descriptor, d::result_count / 4);
  const std::int32_t parameters = sp::w(descriptor, d::parameter_count / 4);
  for (std::int32_t k = 0; k < results + parameters; ++k) {
    const std::int32_t at = d::header_bytes / 4 + k * d::item::words;
    const Item item{sp::w(descriptor, at + d::item::client_type), sp::w(descriptor, at + d::item::length),
                    sp::w(descriptor, at + d::item::scale)};
    (k < results ? out.results : out.parameters).push_back(item);
  }
  return out;
}

// Attaches the program of a compile result (compiler::result words) to a new statement of
// session `usr`: the statement's index, or a negative error. A fresh compile's descriptor
// is read into `items` when asked for, as the request layer answers a client with it, and
// becomes the frame's descriptor, as the compile request attaches it (the caller keeps the
// items for later statements of the same text). A compile that found the text in the
// shared pool (result code 5) hands over the pool entry and the data area the look-up gave
// out; the entry's descriptor serves then. Either way the result's program and entry
// become the statement's.
inline std::int32_t attach(std::int32_t usr, std::span<std::int32_t, compiler::result::words> result,
                           Described* items = nullptr) {
  namespace cu = server::requests::compile_unit;
  namespace cw = server::requests::compile_work;
  const bool pooled = result[compiler::result::code] == compiler::result_published && result[compiler::result::entry] != 0;
  const bool attachable = pooled || result[compiler::result::program] != 0;
  if (std::int32_t& d = result[compiler::result::descriptor]; d != 0) {
    if (items != nullptr) *items = described(d);
    if (pooled || !attachable) {
      dgspc2_c(dbdyn2, &d, 0);
      d = 0;
    }
  }
  if (!attachable) return no_program;
  std::array<std::int32_t, cw::words> work{};
  std::copy(result.begin(), result.end(), work.begin());
  if (!pooled) work[cw::status] = 0;
  std::int32_t unit = pool_allocate(cu::words);
  if (unit == 0) return pool_exhausted;
  std::fill_n(pool_record(unit), cu::words, 0);
  pool_record(unit)[cu::statement] = -1;
  pool_record(unit)[cu::mark] = cu::mark_to_publish;
  std::int32_t chain = unit;
  std::array<std::int32_t, 3> status{0, usr, 0};
  // A fresh program's triggers and functions get their programs as the compile request gives
  // them; a pooled one has them attached with it.
  std::int32_t loaded = 0;
  if (const std::int32_t sd = work[cw::program]; !pooled && sd != 0) {
    loaded = server::requests::called_programs::load(
        usr, chain, unit, sd, sd + services::stmtpool::w(sd, exec::section_descriptor::storage_offset), 0, 0);
  }
  dqesc2_c(status.data(), work.data(), 0, 0, &unit, &chain, 0, 0);
  // The statement (or, after a failure, the compile's clean-up) owns program, descriptor and
  // entry now.
  result[compiler::result::program] = 0;
  result[compiler::result::descriptor] = 0;
  result[compiler::result::entry] = 0;
  dqend2(status.data(), work.data(), &chain);
  if (status[0] < 0) return status[0];
  if (loaded < 0 && status[2] != 0) {
    std::array<std::int32_t, 3> block{0, usr, status[2]};
    dscst3(block.data());
    block = {0, usr, status[2]};
    dsrst3(block.data());
    return loaded;
  }
  return status[2] != 0 ? status[2] : no_program;
}

// Closes and releases a statement that attach() made.
inline std::int32_t release(std::int32_t usr, std::int32_t statement) {
  std::array<std::int32_t, 3> block{0, usr, statement};
  dscst3(block.data());
  const std::int32_t closed = block[0];
  block = {0, usr, statement};
  dsrst3(block.data());
  return closed != 0 ? closed : block[0];
}

}  // namespace tavik::testing::compiled_statements
