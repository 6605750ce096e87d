// Compiled statements attached to a session as the request layer's compile path attaches
// them, for tests and benchmarks that run SQL text end to end before that path exists:
// the program that the compile driver copied into the SQL pool becomes a new statement
// object on the session's current level, with a private copy of its storage image and its
// shared-pool entry published. Opening, running and releasing then go through the
// statement services and the execution driver as for any other statement.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "compiler/front/driver/compile_records.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/pool/sql_pool.h"
#include "server/requests/execution_driver.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_support.h"
#include "services/stmtpool/shared_pool.h"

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
// becomes the frame's descriptor, then its shared-pool entry's (the caller keeps the items
// for later statements of the same text); its copied program becomes the statement's own
// and is published. A compile that found the text in
// the shared pool (result code 5) hands over the pool entry, whose program stays the
// entry's, and the data area the look-up gave out: the statement uses them, and the
// look-up has already counted the use. A failed
// publication leaves the statement on the session's level, where the level's release
// finds it.
inline std::int32_t attach(std::int32_t usr, std::span<std::int32_t, compiler::result::words> result,
                           Described* items = nullptr) {
  namespace sp = services::stmtpool;
  namespace stm = exec::stm;
  namespace com = exec::com;
  namespace sd = exec::section_descriptor;
  const std::int32_t entry = result[compiler::result::entry];
  const bool pooled = result[compiler::result::code] == compiler::result_published && entry != 0;
  // A fresh compile's descriptor goes with the frame, as the compile request attaches it; a
  // published program's is its shared-pool entry's.
  std::int32_t descriptor = 0;
  if (std::int32_t& d = result[compiler::result::descriptor]; d != 0) {
    if (items != nullptr) *items = described(d);
    descriptor = d;
    d = 0;
  }
  const auto drop_descriptor = [&descriptor] {
    if (descriptor != 0) dgspc2_c(dbdyn2, &descriptor, 0);
    descriptor = 0;
  };
  if (pooled) drop_descriptor();
  const std::int32_t program = pooled ? sp::w(entry, exec::shp::sd) : result[compiler::result::program];
  if (program == 0) {
    drop_descriptor();
    return no_program;
  }
  const std::int32_t system = sp::system_record();
  const std::int32_t s = sp::allocate_bytes(stm::bytes);
  if (s == 0) {
    drop_descriptor();
    return pool_exhausted;
  }
  sp::count(sp::w(system, exec::sys::st_statements), 1);
  const std::int32_t c = s + stm::com;
  sp::w(s, stm::active_com) = c;
  // Every run writes into the data area, so a fresh program's is a copy: the program keeps
  // the image that later statements of the same text start from. A look-up in the shared
  // pool has handed out a data area of its own (result word 6).
  std::int32_t storage = pooled ? result[compiler::result::second] : 0;
  if (!pooled) {
    const std::int32_t storage_words = sp::w(program, sd::storage_size);
    dgspa2_c(dbdyn2, &storage, 4 * std::max(storage_words, 1));
    if (storage != 0) {
      std::copy_n(&sp::w(program, sp::w(program, sd::storage_offset)), storage_words, &sp::w(storage, 0));
    }
  }
  if (storage == 0) {
    sp::free_record(s);
    sp::count(sp::w(system, exec::sys::st_statements), -1);
    drop_descriptor();
    return pool_exhausted;
  }
  sp::w(c, com::sd) = program;
  sp::w(c, com::pgm) = program + sp::w(program, sd::program_start);
  sp::w(c, com::stg) = storage;
  sp::w(c, com::snd) = descriptor;
  result[compiler::result::program] = 0;
  const std::int32_t level = sp::w(usr, exec::usr_block::lvl);
  sp::w(s, stm::next) = sp::w(level, exec::lvl::stm);
  sp::w(level, exec::lvl::stm) = s;
  sp::w(s, stm::lvl) = level;
  sp::w(s, stm::status) = stm::status_loaded;
  if (entry != 0) {
    sp::w(c, com::shp) = entry;
    result[compiler::result::entry] = 0;
    if (pooled) return s;
    std::array<std::int32_t, 2> publish{0, usr};
    dsbsh2_c(publish.data(), c);
    if (publish[0] != 0) return publish[0];
    // The entry keeps the descriptor now.
    sp::w(c, com::snd) = 0;
  }
  return s;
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
