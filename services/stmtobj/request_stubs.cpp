// Forward stubs of the request layer (see the header).
#include "services/stmtobj/request_stubs.h"

#include <algorithm>
#include <array>
#include <memory>
#include <span>

#include "exec/da2/interpreter.h"
#include "exec/da2/mae_program.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "exec/records/statement_area_layout.h"
#include "services/messages/messages.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtobj/statement_support.h"
#include "services/stmtpool/shared_pool.h"

namespace {

namespace stm = tavik::exec::stm;
namespace ub = tavik::exec::usr_block;
namespace sd = tavik::exec::section_descriptor;
using tavik::services::stmtobj::record;

// The program of a statement's active command, checked for the interpreter; null (with the
// check's error in *error) when it does not pass or its section does not describe it.
std::unique_ptr<const tavik::exec::MaeProgram> active_program(std::int32_t s, std::int32_t* error) {
  const std::int32_t* command = record(record(s)[stm::active_com]);
  const std::int32_t d = command[tavik::exec::com::sd];
  const std::int32_t stg = command[tavik::exec::com::stg];
  *error = tavik::services::code::invalid_parameter;
  if (d == 0 || stg == 0) return nullptr;
  const std::int32_t* section = record(d);
  const std::int32_t start = section[sd::program_start];
  const std::int32_t end = section[sd::storage_offset];
  if (start < sd::image_words || end <= start || end > tavik::services::stmtobj::record_words(d)) return nullptr;
  const std::int32_t data_words = section[sd::storage_size];
  const std::int32_t constants = data_words > tavik::exec::constant_area_word
                                     ? record(stg)[tavik::exec::constant_area_word]
                                     : 0;
  auto loaded = tavik::exec::load_program(std::span(section + start, static_cast<std::size_t>(end - start)),
                                          {4 * data_words, constants});
  *error = loaded.check.code;
  return std::move(loaded.program);
}

}  // namespace

TAVIK_API void dslmo3_c(std::int32_t* request, std::int32_t internal_id, const std::int16_t* section,
                        std::int32_t n, const std::int32_t* storage, std::int32_t m) {  // STUB
  const std::int32_t usr = request[1];
  std::int32_t load[3] = {0, usr, 0};
  dslmp2_c(load, internal_id, section, n, storage, m);
  request[2] = 0;
  if (load[0] != 0) {
    request[0] = load[0];
    return;
  }
  std::int32_t open[3] = {request[0], usr, load[2]};
  dsost3(open);
  if (open[0] != 0) {
    std::array<std::int32_t, 12> kept{};
    dserr2_c(0, usr, kept.data());
    // The failed open has closed what it opened: the statement is released as loaded.
    std::int32_t step[3] = {0, usr, load[2]};
    std::int32_t flag = 1;
    dsrsa3(step, &flag);
    dserr2_c(1, usr, kept.data());
    request[0] = open[0];
    return;
  }
  request[0] = 0;
  request[2] = load[2];
}

TAVIK_API void dsopi3_c(std::int32_t* request, std::int32_t session) {  // STUB
  namespace tp = tavik::exec::tp;
  std::int32_t* st = record(request[2]);
  st[stm::status] = 2;
  const std::int32_t t = record(session)[ub::tp];
  st[stm::cursor_order_number] = t == 0 ? 0 : ++record(t)[tp::cursor_order_counter];
  request[0] = 0;
}

TAVIK_API void dsexe3(std::int32_t* request) {  // STUB
  namespace rvec = tavik::exec::rvec;
  const std::int32_t usr = request[1];
  const std::int32_t s = request[2];
  std::array<std::int32_t, rvec::words> status{};
  std::int32_t error = 0;
  if (const auto program = active_program(s, &error); program != nullptr) {
    const std::int32_t stg = record(record(s)[stm::active_com])[tavik::exec::com::stg];
    std::int32_t* session = record(usr);
    damae2(status.data(), program.get(), record(stg), &record(s)[stm::pc],
           reinterpret_cast<const std::uint8_t*>(session + ub::current_user), session + ub::trv_cond);
  } else {
    status[rvec::rcode] = error;
  }
  if (status[rvec::rcode] >= 0) {
    if (status[rvec::action] == tavik::exec::action::end) {
      request[0] = status[rvec::rcode];
      return;
    }
    if (status[rvec::action] == tavik::exec::action::suspend) {
      request[0] = 0;
      return;
    }
    // A service the request layer would carry out: not served before that layer exists.
    status = {};
    status[rvec::rcode] = tavik::services::code::invalid_parameter;
  }
  // The result vector and the session's error record agree up to the row counter.
  std::int32_t* errors = record(usr) + ub::rvec_rcode;
  std::copy_n(status.begin(), rvec::counter + 1, errors);
  request[0] = status[rvec::rcode];
}

TAVIK_API void dscls3(std::int32_t* request) {  // STUB
  record(request[2])[stm::status] = 5;
  request[0] = 0;
}
