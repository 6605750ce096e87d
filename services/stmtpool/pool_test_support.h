// Test fixture of the shared pool: the engine fixture's system record with the two lists of
// the pool, and the caller's side of a compile: a program record (section descriptor,
// code and data area) published through a COM record, and closes that evict what they owe.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "exec/dt2/dump_layout.h"
#include "exec/records/call_status_layout.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/rowlayer/engine_fixture.h"
#include "services/stmtpool/pool_support.h"
#include "services/stmtpool/shared_pool.h"

namespace tavik::testing {

// A call of a program: the data-area word of the called statement, the called entry, and
// whether the call is recursive.
struct Call {
  std::int32_t stm_offset = 0;
  std::int32_t entry = 0;
  bool recursive = false;
};

// What an SQL open answers.
struct Opened {
  std::int32_t status = 0;
  std::int32_t entry = 0;
  std::int32_t area = 0;
};

// Word k of a shared-pool entry, read under its bucket lock while other threads open and
// close it.
inline std::int32_t locked_shp(std::int32_t e, std::int32_t k) {
  namespace sp = services::stmtpool;
  const bool sql = sp::w(e, exec::shp::sql_sqllen) >= 2;
  const std::int32_t list =
      sp::w(sp::system_record(), sql ? exec::sys::shp_sql_list : exec::sys::shp_psm_list);
  exec::rowlayer::Hold hold(sp::bucket(list, sp::w(e, exec::shp::cbkey)).lock);
  return sp::w(e, k);
}

class SharedPoolTest : public EngineTest {
 protected:
  SharedPoolTest() { build_ = kernel::build_multi_user; }

  void SetUp() override {
    EngineTest::SetUp();
    if (HasFatalFailure()) return;
    install_shared_pool_lists();
    in_use_ = records_in_use();
  }

  // A new session; the records counted as leaked start after it.
  std::int32_t session() {
    const std::int32_t usr = new_session();
    in_use_ = records_in_use();
    return usr;
  }

  static std::int64_t records_in_use() { return dgsta2_c(dbdyn2, 48) - dgsta2_c(dbdyn2, 49); }
  // Records allocated since the fixture's start and not freed.
  std::int64_t leaked() const { return records_in_use() - in_use_; }

  static std::int32_t& shp(std::int32_t e, std::int32_t k) { return word(e, k); }

  // A program record: the section descriptor with `calls` as its call list, then a data
  // area of `storage` words numbered 1000, 1001, ...
  static std::int32_t program(std::int32_t storage, const std::vector<Call>& calls = {}) {
    namespace sd = exec::section_descriptor;
    const std::int32_t list = sd::image_words;
    const std::int32_t n = list + exec::csd::words * static_cast<std::int32_t>(calls.size()) + 1;
    const std::int32_t p = alloc(n + storage);
    word(p, sd::program_start) = list;
    word(p, sd::storage_offset) = n;
    word(p, sd::storage_size) = storage;
    word(p, sd::call_status) = calls.empty() ? -1 : list;
    std::int32_t at = list;
    for (const Call& c : calls) {
      word(p, at + exec::csd::csdstg) = c.stm_offset;
      word(p, at + exec::csd::shp) = c.entry;
      word(p, at + exec::csd::recursive) = c.recursive ? 1 : 0;
      at += exec::csd::words;
    }
    word(p, at + exec::csd::type) = exec::csd::end;
    for (std::int32_t k = 0; k < storage; ++k) word(p, n + k) = 1000 + k;
    return p;
  }
  static std::int32_t storage_of(std::int32_t sd) {
    return sd + word(sd, exec::section_descriptor::storage_offset);
  }

  // Publishes a program into the entry the caller compiled; the COM record is returned
  // (the caller closes through it).
  std::int32_t publish(std::int32_t usr, std::int32_t entry, std::int32_t sd) {
    const std::int32_t c = alloc(exec::com::words);
    word(c, exec::com::sd) = sd;
    word(c, exec::com::pgm) = sd + word(sd, exec::section_descriptor::program_start);
    word(c, exec::com::stg) = storage_of(sd);
    word(c, exec::com::shp) = entry;
    std::int32_t status[2] = {0, usr};
    dsbsh2_c(status, c);
    EXPECT_EQ(status[0], 0);
    return c;
  }

  static Opened open_text(std::int32_t usr, std::string_view text, std::string_view qualifier = "QUALIFY1") {
    Opened o;
    std::int32_t status[2] = {0, usr};
    dsoss2_c(status, &o.entry, &o.area, 0, reinterpret_cast<const std::uint8_t*>(qualifier.data()), 0,
             static_cast<std::int32_t>(qualifier.size()), reinterpret_cast<const std::uint8_t*>(text.data()),
             0, static_cast<std::int32_t>(text.size()));
    o.status = status[0];
    return o;
  }

  // Opens numbered program `key` (second key 0): the result, the entry and the data area.
  static Opened open_routine(std::int32_t usr, std::int32_t key) {
    std::array<std::int32_t, exec::program_ref::words> ref{};
    std::int32_t status[2] = {0, usr};
    dsosp2_c(status, ref.data(), key, 0);
    return {status[0], ref[exec::program_ref::shp], ref[exec::program_ref::stg]};
  }

  // Closes a use of an entry with its data area in `mode` and evicts what the close made
  // owing, as the statement release does; frees a removed program. The close's result.
  static std::int32_t close_use(std::int32_t usr, std::int32_t entry, std::int32_t area,
                                std::int32_t mode = 1) {
    std::int32_t status[2] = {0, usr};
    std::int32_t sd = 0;
    std::int32_t snd = 0;
    std::int32_t dbginf = 0;
    std::array<std::int32_t, exec::eviction::words> context{};
    dscsl2_c(status, mode, &entry, &sd, &snd, &area, &dbginf, context.data());
    const std::int32_t result = status[0];
    if (sd != 0) dgspc2_c(dbdyn2, &sd, 0);
    evict(usr, context);
    return result;
  }
  static void evict(std::int32_t usr, std::array<std::int32_t, exec::eviction::words>& context) {
    while (context[exec::eviction::owed] > 0) {
      std::int32_t status[2] = {0, usr};
      std::int32_t v = 0;
      dsrsh2_c(status, 2, &v, context.data());
    }
  }

  // The entries of a list, all buckets, each walked under its lock.
  std::vector<std::int32_t> entries(std::int32_t list_field) const {
    const std::int32_t list = sys(list_field);
    std::vector<std::int32_t> found;
    for (std::int32_t k = 0; k < word(list, exec::hash_list::bucket_count); ++k) {
      const services::stmtpool::Bucket b = services::stmtpool::bucket_at(list, k);
      exec::rowlayer::Hold hold(b.lock);
      for (std::int32_t e = *b.head; e != 0; e = word(e, exec::shp::next)) found.push_back(e);
    }
    return found;
  }

  // Flushes the pool.
  static std::int32_t flush(std::int32_t usr) {
    std::int32_t status[2] = {0, usr};
    dsfsh2_c(status, 0, 0);
    return status[0];
  }

 private:
  std::int64_t in_use_ = 0;
};

}  // namespace tavik::testing
