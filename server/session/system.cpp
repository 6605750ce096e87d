/*
 * Begins and ends the server system, and the thread records that belong to it. A begin checks the
 * request, sets up the system record, starts the kernel, gives the calling thread a record and
 * then runs the start for the requested mode; a failure marks the system as failed or is
 * classified, which may let it run restricted. Thread records hang on a chain in the system
 * record, which is changed here under the system lock, and a thread finds its own through thread
 * variable 1. The end goes the other way and frees the system record last, because the earlier
 * steps still read it.
 */
#include "server/session/system.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "kernel/dkenvs/kernel_start.h"
#include "runtime/platform/thread_vars.h"
#include "server/requests/xa_branches.h"
#include "server/session/session_support.h"
#include "services/engine/engine.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/shared_pool.h"
#include "types/sqlsupport/error_translation.h"
#include "types/sqlsupport/info_area.h"

namespace tavik::server::session {
namespace {

namespace sy = exec::sys;
namespace th = exec::thr;
namespace ub = exec::usr_block;
namespace es = services::engine;

// The thread's internal statements after TABLEX, in the order they are opened.
constexpr std::array<std::int32_t, 7> system_other_thread_statements{
    th::stm_mos_databank, th::stm_mos_message, th::stm_mos_severity, th::stm_mos_table,
    th::stm_mos_ident,    th::stm_mos_object,  th::stm_mos_sequence};

// The thread's statements are opened without databank bookkeeping, as the catalog's are.
constexpr std::int32_t system_open_without_bookkeeping = -1;

void system_status_to(std::int32_t system, std::int32_t status) {
  const SystemHold hold(system);
  w(system, sy::system_status) = status;
}

// A failed step of the begin: its error in SYS RVEC and the start failed.
std::int32_t system_start_failed(std::int32_t system, std::int32_t error) {
  w(system, sy::rvec) = error;
  system_status_to(system, es::system_status::start_failed);
  return error;
}

// The recovery choice after a failed start step: 0 when the system may run restricted.
std::int32_t system_classified(std::int32_t error) {
  // The status of dsgbs2 is not looked at; the choice is read from the system status it leaves
  // behind.
  std::array<std::int32_t, exec::recovery::words> action{};
  std::int32_t s[2] = {};
  dsgbs2(s, action.data());
  return w(system_record(), sy::system_status) == es::system_status::recovery_only ? 0 : error;
}

// Copies the begin request into the kernel's own start record. Kernel and request use the same
// mode word for input and result, so the outcome is read from where the mode was put.
std::int32_t system_start_kernel(const std::int32_t* record) {
  const std::int32_t bytes = record[begin_record::home_length] + record[begin_record::name_length];
  // The text is rounded up to whole words: 10 bytes take 3 words.
  std::vector<std::int32_t> start(static_cast<std::size_t>(kernel::start_record::text_byte / 4 + (bytes + 3) / 4), 0);
  start[kernel::start_record::mode] = kernel::start_engine;
  start[kernel::start_record::path_list_length] = record[begin_record::home_length];
  start[kernel::start_record::name_length] = record[begin_record::name_length];
  // One copy is enough for both texts, since the name follows the home directly in either record.
  std::memcpy(reinterpret_cast<std::uint8_t*>(start.data()) + kernel::start_record::text_byte,
              reinterpret_cast<const std::uint8_t*>(record) + begin_record::text_byte, static_cast<std::size_t>(bytes));
  dkbeg1(start.data());
  return start[kernel::start_record::mode];
}

std::int32_t system_begin(std::int32_t* record) {
  const std::int32_t mode = record[begin_record::mode];
  const std::int32_t home = record[begin_record::home_length];
  const std::int32_t name = record[begin_record::name_length];
  // Checked before any use, because both texts are later copied into fields of the system record
  // and their lengths are added up.
  if (home < 0 || home > begin_record::home_bytes || name < 0 || name > exec::name_bytes) {
    return code::invalid_parameter;
  }
  std::int32_t s[2] = {};
  dsics2(s);
  if (s[0] != 0) return s[0];

  const bool generator = mode == es::start_mode::generator_new || mode == es::start_mode::generator;
  // Any mode but the two generator ones sets the system up as a normal start; dsbeg2_c further
  // down still gets the mode as requested.
  s[0] = generator ? mode : es::start_mode::normal;
  dsini2(s);
  std::int32_t system = system_record();
  // dsini2 can fail before or after a system record exists, and only in the second case is there a
  // place to note the error.
  if (s[0] != 0) return system == 0 ? s[0] : system_start_failed(system, s[0]);

  w(system, sy::mlen) = home;
  w(system, sy::dlen) = name;
  const auto* text = reinterpret_cast<const std::uint8_t*>(record) + begin_record::text_byte;
  if (home > 0) std::memcpy(&w(system, sy::multidir), text, static_cast<std::size_t>(home));
  if (name > 0) std::memcpy(&w(system, sy::database), text + home, static_cast<std::size_t>(name));
  w(system, sy::threads_server) = 1;

  // Kernel errors are negative and are moved into a range of their own: -3 becomes kernel_base -
  // 3.
  if (const std::int32_t k = system_start_kernel(record); k < 0) {
    return system_start_failed(system, k + code::kernel_base);
  }
  s[0] = 0;
  dsosy2(s);
  if (s[0] != 0) return system_classified(s[0]);

  std::int32_t thr = 0;
  dsbth3(s, &thr);
  if (s[0] != 0) {
    const std::int32_t error = s[0];
    // dsbth3 hands back the record even when filling it failed, so the details of the error can be
    // copied from its session block. With 0 there was no record to copy from.
    if (thr != 0) exec::copy_session_error_to_system(&w(thr + th::usr_start, 0), &w(system, 0));
    w(system, sy::rvec) = error;
    system_status_to(system, es::system_status::start_failed);
    return error;
  }

  dsbeg2_c(s, mode);
  if (s[0] == 0) {
    // Status and action change under one hold, so whoever takes the lock sees both or neither.
    const SystemHold hold(system);
    w(system, sy::system_status) = es::system_status::running;
    w(system, sy::gbs_action) = 1;
    return 0;
  }
  const std::int32_t error = s[0];
  const std::int32_t classified = system_classified(error);
  // Read after the classification: the test below goes by the code noted in the system record, not
  // by the status the start returned.
  const std::int32_t recorded = w(system, sy::rvec);
  if (mode == es::start_mode::generator_new &&
      (recorded == code::databank_file_missing || recorded == code::databank_not_in_dictionary) &&
      w(system, sy::rvec_lid) == 2) {
    // The generator creates these databanks itself: the system runs without them.
    const SystemHold hold(system);
    w(system, sy::gbs_action) = 1;
    w(system, sy::system_status) = es::system_status::running;
    // The caller still gets the error, although the system status now says running.
    return error;
  }
  return classified;
}

// Releases statement field `field` of the thread, which was loaded but is not to run.
void system_release_statement(std::int32_t thr, std::int32_t field) {
  // A reference, so that the field in the thread record itself is cleared and no longer names the
  // released statement.
  std::int32_t& stm = w(thr, field);
  if (stm == 0) return;
  std::int32_t block[3] = {0, thr + th::usr_start, stm};
  dsrst3(block);
  stm = 0;
}

std::int32_t system_open_statement(std::int32_t thr, std::int32_t field) {
  std::int32_t block[3] = {system_open_without_bookkeeping, thr + th::usr_start, w(thr, field)};
  dsost3(block);
  return block[0];
}

// Sets up the session block and first level, which lie inside the thread record at fixed offsets
// and are not allocated apart. Then it gets the work area, loads the internal statements and opens
// them; the result is the first error that counts.
std::int32_t system_fill_thread(std::int32_t thr) {
  const std::int32_t u = thr + th::usr_start;
  w(u, ub::usr) = u;
  w(u, ub::lvl) = thr + th::lvl_start;
  w(u, ub::cursor_order_number) = 1;
  w(u, ub::transaction_view) = 2;
  w(thr + th::lvl_start, exec::lvl::usr) = u;

  w(thr, th::cditcb) = allocate_bytes(thread_work_area_bytes);
  if (w(thr, th::cditcb) == 0) {
    w(u, ub::rvec_rcode) = code::pool_exhausted;
    return code::pool_exhausted;
  }
  w(thr, th::cditcb_size) = thread_work_area_bytes;

  std::int32_t load[2] = {0, u};
  dsimp2_c(load, thr);
  if (load[0] != 0) return load[0];

  // A failure to open TABLEX is not reported; the statement is released and the thread goes on
  // without it.
  if (system_open_statement(thr, th::stm_mos_tablex) != 0) system_release_statement(thr, th::stm_mos_tablex);
  const std::int32_t system = system_record();
  std::int32_t first_failure = 0;
  if (w(system, sy::mode) != es::start_mode::generator_new) {
    for (const std::int32_t field : system_other_thread_statements) {
      if (first_failure != 0) {
        // After the first failure the rest are released unopened. If the third of the seven fails,
        // two stay open and five are released.
        system_release_statement(thr, field);
      } else if (const std::int32_t e = system_open_statement(thr, field); e != 0) {
        first_failure = e;
        system_release_statement(thr, field);
      }
    }
  }
  return first_failure;
}

// Takes the thread record off the SYS THR chain: whether it was there.
bool system_unlink_thread(std::int32_t system, std::int32_t thr) {
  // Walks by the address of each link, so the first record is taken off like any other. The caller
  // must hold the system lock.
  for (std::int32_t* link = &w(system, sy::thr); *link != 0; link = &w(*link, th::next)) {
    if (*link == thr) {
      *link = w(thr, th::next);
      return true;
    }
  }
  return false;
}

}  // namespace
}  // namespace tavik::server::session

using namespace tavik::server::session;
namespace sy = tavik::exec::sys;
namespace th = tavik::exec::thr;

// The word that brought the mode in carries the status out, so the mode is gone after the call.
TAVIK_API void dsbss3(std::int32_t* record) { record[begin_record::mode] = system_begin(record); }

TAVIK_API void dsess3(std::int32_t* status) {
  namespace es = tavik::services::engine;
  const std::int32_t system = system_record();
  if (system == 0) {
    status[0] = code::system_closed;
    return;
  }
  status[0] = 0;
  // Set before anything is taken down, so that the status shows the ending while the steps run.
  system_status_to(system, es::system_status::ending);
  dsxas2_c(system);
  std::int32_t s[2] = {};
  mdrths_c(s, 0, 2);
  dsend2_c(s, 0);
  // The statuses of the single steps are dropped and reset in between, so an error in one does not
  // pass into the next and the end runs to its finish.
  s[0] = 0;
  lrkillerrtable2(s, dbdyn2, &w(system, sy::error_translation_table));
  s[0] = 0;
  // Ends the calling thread's record while the system record, which holds the chain, still exists.
  dseth3(s);
  free_chain(w(system + sy::usr_start, tavik::exec::usr_block::pfurec));
  s[0] = 0;
  lrsiiakill2(s, dbdyn2, &w(system, sy::siia));
  free_record(system);
  // The pool's index of the system record is cleared so that it does not name the freed record.
  tavik::set_sql_pool_system_record(dbdyn2, 0);
}

TAVIK_API void dsbeg3(std::int32_t* status) { status[0] = 0; }
TAVIK_API void dsend3(std::int32_t* status) { status[0] = 0; }

// Makes a record for the calling thread, links it, stores it in thread variable 1 and has it
// filled. If only the filling fails, the record stays linked and is handed back in `thr`, and
// dseth3 can end it.
TAVIK_API void dsbth3(std::int32_t* status, std::int32_t* thr) {
  namespace es = tavik::services::engine;
  *thr = 0;
  const std::int32_t system = system_record();
  if (system == 0) {
    status[0] = code::invalid_system;
    return;
  }
  const std::int32_t t = allocate_bytes(4 * th::words);
  if (t == 0) {
    status[0] = code::pool_exhausted;
    return;
  }
  {
    // THR_COUNT counts the records on the chain, filled or not, as the end of a thread
    // takes its record off the chain whichever it was.
    const SystemHold hold(system);
    w(t, th::next) = w(system, sy::thr);
    w(system, sy::thr) = t;
    ++w(system, sy::thr_count);
  }
  std::int32_t s[2] = {};
  mdrths_c(s, t, 1);
  if (s[0] != 0) {
    {
      // Undoes the linking, count included, before the record is freed; otherwise the chain would
      // lead into freed memory.
      const SystemHold hold(system);
      system_unlink_thread(system, t);
      --w(system, sy::thr_count);
    }
    free_record(t);
    w(system, sy::rvec) = code::thread_initialization;
    status[0] = code::thread_initialization;
    return;
  }
  *thr = t;
  dsthr3_c(status, t);
}

// Fills a record that is already linked. On failure the session's error is copied to the system
// record first and the code written after it, so the code is what remains there.
TAVIK_API void dsthr3_c(std::int32_t* status, std::int32_t thr) {
  const std::int32_t system = system_record();
  if (system == 0) {
    status[0] = code::invalid_system;
    return;
  }
  status[0] = system_fill_thread(thr);
  if (status[0] != 0) {
    tavik::exec::copy_session_error_to_system(&w(thr + th::usr_start, 0), &w(system, 0));
    w(system, sy::rvec) = status[0];
  }
}

// Ends the calling thread's record: variable cleared, record off the chain, contents released,
// record freed. A thread without a record, or with one not on the chain, gets thread_inconsistent.
TAVIK_API void dseth3(std::int32_t* status) {
  const std::int32_t system = system_record();
  if (system == 0) {
    status[0] = code::invalid_system;
    return;
  }
  std::int32_t s[2] = {};
  std::intptr_t value = 0;
  mdrthg_c(s, &value, 1);
  const auto fail = [&](std::int32_t error) {
    w(system, sy::rvec) = error;
    status[0] = error;
  };
  if (s[0] != 0) return fail(code::thread_initialization);
  const auto thr = static_cast<std::int32_t>(value);
  if (thr <= 0) return fail(code::thread_inconsistent);
  // The status is looked at only at the end, so the record is released even when the variable
  // could not be cleared.
  mdrths_c(s, 0, 1);
  bool listed = false;
  {
    const SystemHold hold(system);
    listed = system_unlink_thread(system, thr);
    if (listed) --w(system, sy::thr_count);
  }
  // A record that is not on the chain is not freed, and the count stays as it was.
  if (!listed) return fail(code::thread_inconsistent);
  // Runs once the record is off the chain and the lock is given back, and before the free, as it
  // works on the record.
  dsdth2_c(thr);
  free_record(thr);
  status[0] = s[0] != 0 ? code::thread_initialization : 0;
}

// Sets or asks for the login mode; the answer in status[0] is the mode now in force. With mode 1
// stored, -1 answers 1 and changes nothing, while 0 stores 0 and answers 0.
TAVIK_API void dsulm3_c(std::int32_t* status, std::int32_t mode) {
  const std::int32_t system = system_record();
  if (system == 0) {
    status[0] = code::invalid_system;
    return;
  }
  if (mode != -1 && mode != 0 && mode != 1) {
    status[0] = code::invalid_parameter;
    return;
  }
  const SystemHold hold(system);
  if (mode != -1) w(system, sy::login_mode) = mode;
  status[0] = w(system, sy::login_mode);
}
