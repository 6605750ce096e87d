// Precompiled statement images loaded into statement objects through the shared pool: one
// copy of each internal statement's program for all threads, a private data area for every
// thread after the first.
#include <array>
#include <span>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "services/images/image_expansion.h"
#include "services/messages/messages.h"
#include "services/stmtpool/pool_seams.h"
#include "services/stmtpool/pool_support.h"
#include "services/stmtpool/shared_pool.h"

namespace tavik::services::stmtpool {
namespace {

namespace stm = exec::stm;
namespace com = exec::com;
namespace section = exec::section_descriptor;

// SYS MODE of the database generator's special start: internal statements stay private.
constexpr std::int32_t generator_mode = -242;

// The thread's internal statements in their load order: id and THR field.
struct ThreadStatement {
  // Key of the program in the pool. Being negative, it makes publishing open the program's
  // permanent tables and keeps it out of the routine statistics.
  std::int32_t internal_id;
  std::int32_t thr_field;
};
constexpr std::array<ThreadStatement, 8> thread_statements{{
    {-254, exec::thr::stm_mos_tablex},
    {-255, exec::thr::stm_mos_databank},
    {-253, exec::thr::stm_mos_message},
    {-252, exec::thr::stm_mos_severity},
    {-251, exec::thr::stm_mos_table},
    {-250, exec::thr::stm_mos_ident},
    {-249, exec::thr::stm_mos_object},
    {-244, exec::thr::stm_mos_sequence},
}};

// Undoes the allocation and its count. The command record is embedded in the statement, so a pool
// entry held through it has to be closed first.
void drop_statement(std::int32_t system, std::int32_t stm_record) {
  free_record(stm_record);
  count(w(system, exec::sys::st_statements), -1);
}

// status[1] is the session and status[2] receives the statement. A pool hit only fills in the
// command record; otherwise the image is built here, and published unless it stays private.
void load(std::int32_t* status, std::int32_t internal_id, std::span<const std::int16_t> code,
          const std::int32_t* storage, std::int32_t m) {
  status[0] = 0;
  const std::int32_t system = system_record();
  if (system == 0) return fail(status, code::invalid_system);
  const std::int32_t usr = status[1];
  const std::int32_t s = allocate_bytes(stm::bytes);
  if (s == 0) return fail(status, code::pool_exhausted);
  count(w(system, exec::sys::st_statements), 1);
  const std::int32_t c = s + stm::com;
  w(s, stm::active_com) = c;
  const bool shared = w(system, exec::sys::mode) != generator_mode;
  // 1 is the open's answer when the caller must supply the program, so a private load takes the
  // same path as the first shared one.
  std::int32_t opened = 1;
  if (shared) {
    std::array<std::int32_t, exec::program_ref::words> reference{};
    std::int32_t open_status[2] = {0, usr};
    dsosp2_c(open_status, reference.data(), internal_id, 0);
    if (open_status[0] < 0) {
      drop_statement(system, s);
      status[0] = open_status[0];
      return;
    }
    opened = open_status[0];
    // Needed on answer 1 too, as publish and close both find the entry through this word.
    w(c, com::shp) = reference[exec::program_ref::shp];
    if (opened == 0) {
      w(c, com::sd) = reference[exec::program_ref::sd];
      w(c, com::stg) = reference[exec::program_ref::stg];
    }
  }
  if (opened == 1) {
    const auto n = static_cast<std::int32_t>(code.size());
    std::int32_t image = 0;
    // One record holds n words of section, then m words of storage: n = 1000 and m = 50 take 4200
    // bytes, with the storage at image + 1000.
    if (n > section::storage_size && m >= 0) dgspa2_c(dbdyn2, &image, 4 * (n + m));
    if (image == 0) {
      // The open left this thread holding the entry's compile lock. Closing gives it back, so that
      // a waiting thread can take over the load.
      if (shared) {
        std::int32_t close_status[2] = {0, usr};
        dscsh2_c(close_status, c);
      }
      drop_statement(system, s);
      return fail(status, code::pool_exhausted);
    }
    images::expand_image(code, storage, std::span(&w(image, 0), static_cast<std::size_t>(n + m)));
    w(image, section::storage_offset) = n;
    // Later openers copy this many words from the template when they need a private data area.
    w(image, section::storage_size) = m;
    w(image, section::constant_size) = m;
    w(c, com::sd) = image;
    w(c, com::stg) = image + n;
    if (shared) {
      std::int32_t publish_status[2] = {0, usr};
      dsbsh2_c(publish_status, c);
      if (publish_status[0] != 0) {
        // The error record is kept across the close, which could otherwise replace the publish
        // error. That close also frees the image, since the entry never received it.
        std::array<std::int32_t, 12> saved{};
        dserr2_c(0, usr, saved.data());
        std::int32_t close_status[2] = {0, usr};
        dscsh2_c(close_status, c);
        drop_statement(system, s);
        dserr2_c(1, usr, saved.data());
        status[0] = publish_status[0];
        return;
      }
    }
  }
  const std::int32_t sd = w(c, com::sd);
  w(c, com::pgm) = sd + w(sd, section::program_start);
  const std::int32_t level = w(usr, exec::usr_block::lvl);
  // Linked in last, so a failed load never appears in the level's statement list.
  w(s, stm::next) = w(level, exec::lvl::stm);
  w(level, exec::lvl::stm) = s;
  w(s, stm::lvl) = level;
  w(s, stm::status) = stm::status_loaded;
  status[2] = s;
}

}  // namespace
}  // namespace tavik::services::stmtpool

namespace sp = tavik::services::stmtpool;

TAVIK_API void dslmp2_c(std::int32_t* status, std::int32_t internal_id, const std::int16_t* code,
                        std::int32_t n, const std::int32_t* storage, std::int32_t m) {
  // A negative n would convert to a huge size, so it becomes an empty span.
  sp::load(status, internal_id, std::span(code, static_cast<std::size_t>(n < 0 ? 0 : n)), storage, m);
}

// Stops at the first missing image or failed load. Earlier statements stay loaded with their THR
// fields set: a failure at -253 leaves -254 and -255 in place.
TAVIK_API void dsimp2_c(std::int32_t* status, std::int32_t thr) {
  for (const sp::ThreadStatement& t : sp::thread_statements) {
    const sp::seams::InternalImage image = sp::seams::find_internal_image(t.internal_id);
    if (image.code.empty()) return sp::fail(status, sp::code::invalid_parameter);
    std::int32_t load_status[3] = {0, status[1], 0};
    sp::load(load_status, t.internal_id, image.code, image.storage, image.storage_words);
    status[0] = load_status[0];
    if (status[0] != 0) return;
    sp::w(thr, t.thr_field) = load_status[2];
  }
}
