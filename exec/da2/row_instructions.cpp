// Row access instructions: the scans, fetches, changes, work-table and read-set
// instructions, the key fill of IGN and IGP, the group buffers of AGB and AGE, and the
// table of row access layer routines they call (row_access_layer.h).
//
// Each instruction hands a TDA of the data area (exec/records/row_access_layout.h) to a
// routine of the row access layer and steers the program by the status the routine leaves
// in the TDA: three-way (0 on, positive branch, negative error), two-way (anything but 0
// is an error) or negative only. Only IGN and IGP reach the kernel themselves, for the
// key fill. The fetches, DLA, DRP and LSR first register the table in the run's
// touched-table list; the registration keeps the TDA's status word unless it fails.
#include <algorithm>
#include <cstring>

#include "exec/da2/group_memory.h"
#include "exec/da2/handlers.h"
#include "exec/da2/instructions.h"
#include "exec/da2/interpreter.h"
#include "exec/da2/mae_codes.h"
#include "exec/da2/opcodes.h"
#include "exec/da2/row_access_layer.h"
#include "exec/datop2/program_check.h"
#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/statement_area_layout.h"
#include "kernel/dkfnd0s/key_search.h"

namespace tavik::exec {
namespace {

// The transaction's READ_WRITE_MODE under which LSR keeps no read set.
constexpr std::int32_t no_read_set_mode = 31;
// The status GUR hands to the row layer: the fetch mode of a search by the whole key.
constexpr std::int32_t search_by_key = 2;

// The row access layer's routines as installed; absent ones until then.
RowAccessLayer installed;

// --- Steering by the status ---------------------------------------------------------------------
enum class Outcome : std::uint8_t {
  three_way,      // 0 on, positive to the branch target, negative an error
  two_way,        // 0 on, any other status an error
  negative_only,  // 0 or positive on, negative an error
};

void steer(Run& run, const std::int32_t* ins, std::int32_t* pc, std::int32_t status, Outcome outcome) {
  const std::int32_t op = ins[0];
  const bool error = outcome == Outcome::two_way ? status != 0 : status < 0;
  if (error) return daerr2_c(ins, run.words, pc, status);
  if (outcome == Outcome::three_way && status > 0) {
    *pc += ins[instruction_info(op).branch];
  } else {
    *pc += instruction_info(op).length;
  }
}

std::int32_t* tda_at(const Run& run, std::int32_t word_index) {
  return run.words + tda::word_of(word_index, 0);
}

// Registers the TDA at `word_index` in the run's touched-table list. The TDA's status word
// is kept across a registration that succeeds; after one that fails it holds the error.
bool register_table(Run& run, std::int32_t word_index) {
  std::int32_t* tda = tda_at(run, word_index);
  const std::int32_t saved = tda[tda::status];
  installed.dustc1_c(tda, word_index, run.thread, &run.touched_entry);
  if (tda[tda::status] < 0) return false;
  tda[tda::status] = saved;
  return true;
}

using Fetch = void(std::int32_t* tda, std::int32_t* session, std::int32_t entry);
using IndexFetch = void(std::int32_t* tda, std::int32_t* index_tda, std::int32_t* session,
                        std::int32_t entry);
using ChangeRoutine = void(std::int32_t* tda, std::int32_t* session, std::intptr_t thread);
using SessionRoutine = void(std::int32_t* tda, std::int32_t* session);

// GNR, GPR, GUR: OP t, b.
void fetch(Run& run, const std::int32_t* ins, std::int32_t* pc, Fetch* routine) {
  std::int32_t* tda = tda_at(run, ins[1]);
  if (register_table(run, ins[1])) routine(tda, run.session, run.touched_entry);
  steer(run, ins, pc, tda[tda::status], Outcome::three_way);
}

// GNX, GPX, GUX: OP i, t, b; the status of the index TDA i steers.
void fetch_through_index(Run& run, const std::int32_t* ins, std::int32_t* pc, IndexFetch* routine) {
  std::int32_t* index_tda = tda_at(run, ins[1]);
  std::int32_t* tda = tda_at(run, ins[2]);
  if (register_table(run, ins[2])) {
    routine(tda, index_tda, run.session, run.touched_entry);
  } else {
    index_tda[tda::status] = tda[tda::status];
  }
  steer(run, ins, pc, index_tda[tda::status], Outcome::three_way);
}

// INS, IND, UPD, DEL: OP t, b.
void change(Run& run, const std::int32_t* ins, std::int32_t* pc, ChangeRoutine* routine) {
  std::int32_t* tda = tda_at(run, ins[1]);
  routine(tda, run.session, run.thread);
  steer(run, ins, pc, tda[tda::status], Outcome::three_way);
}

// PFU, WFR, REF, LOA, MRG, FMS: OP t [, b].
void with_session(Run& run, const std::int32_t* ins, std::int32_t* pc, SessionRoutine* routine,
                  Outcome outcome) {
  std::int32_t* tda = tda_at(run, ins[1]);
  routine(tda, run.session);
  steer(run, ins, pc, tda[tda::status], outcome);
}

// IGN and IGP: the key area filled with the lowest or highest key, the scan started.
void key_fill(Run& run, const std::int32_t* ins, std::int32_t* pc, bool high) {
  std::int32_t* tda = tda_at(run, ins[1]);
  // The key length is a word of the data area, which the program may have written: the
  // fill must stay inside the declared storage.
  const std::int64_t key_end = std::int64_t{4} * tda::word_of(ins[1], tda::key_area) + tda[tda::key_length];
  if (key_end > run.program.storage().data_bytes) return daerr2_c(ins, run.words, pc, err::invalid_program);
  tda[tda::status] = high ? kernel::key_fill_high : kernel::key_fill_low;
  tda[tda::block_word_1] = 0;  // from the key's first byte
  dkigr1(tda + tda::kernel_block);
  if (const std::int32_t s = tda[tda::status]; s < 0) {
    return daerr2_c(ins, run.words, pc, s + err::kernel_band);
  }
  if (high) {
    tda[tda::scan_start] = tda::scan_backward;
  } else if (tda[tda::scan_start] == tda::scan_kept_by_ign) {
    tda[tda::kernel_block] = 0;
  } else {
    tda[tda::scan_start] = tda::scan_forward;
  }
  tda[tda::status] = 1;
  *pc += instruction_info(ins[0]).length;
}

// LSR t: the current row into the transaction's read set, unless nothing would change.
void keep_read_row(Run& run, const std::int32_t* ins, std::int32_t* pc) {
  const std::int32_t at = *pc;
  *pc += instruction_info(op::lsr).length;
  const std::int32_t* tp = pool_record(run.session[usr::tp]);
  if (tp == nullptr || tp[tp::read_write_mode] == no_read_set_mode) return;
  std::int32_t* tda = tda_at(run, ins[1]);
  if (tda[tda::scan_start] <= 0 && tda[tda::read_set_transaction] == tp[tp::transaction_number]) return;
  if (tda[tda::lob_test] <= 0 || tp[tp::transaction_state] == 0) return;
  if (register_table(run, ins[1])) installed.duwrr1_c(tda, run.session, run.touched_entry);
  if (const std::int32_t s = tda[tda::status]; s != 0) {
    *pc = at;
    daerr2_c(ins, run.words, pc, s);
  }
}

// MPR t: the session's prefetched row into the TDA's record area.
void move_prefetched_row(Run& run, const std::int32_t* ins, std::int32_t* pc) {
  std::int32_t* tda = tda_at(run, ins[1]);
  const std::int32_t n = tda[tda::record_length];
  const std::int32_t* row = pool_record(run.session[usr::pfurec]);
  if (n > 0 && row != nullptr) {
    // The record length is a word of the data area, which the program may have written.
    const std::int64_t end = std::int64_t{4} * tda::word_of(ins[1], tda::key_area) + n;
    if (end > run.program.storage().data_bytes) return daerr2_c(ins, run.words, pc, err::invalid_program);
    std::memcpy(tda + tda::key_area, row + tda::key_area, static_cast<std::size_t>(n));
  }
  *pc += instruction_info(op::mpr).length;
}

}  // namespace

// --- The routines until the row access layer is installed ----------------------------------------
namespace absent_row_layer {
void begin_list(std::intptr_t) {}
void end_list(std::int32_t* session, std::intptr_t) { session[usr::trv_cond] = 0; }
void register_table(std::int32_t* tda, std::int32_t, std::intptr_t, std::int32_t* entry) {
  tda[tda::status] = 0;
  *entry = 0;
}
void by_tda(std::int32_t* tda) { tda[tda::status] = err::not_implemented; }
void by_session(std::int32_t* tda, std::int32_t*) { by_tda(tda); }
void by_entry(std::int32_t* tda, std::int32_t*, std::int32_t) { by_tda(tda); }
void by_index(std::int32_t*, std::int32_t* index_tda, std::int32_t*, std::int32_t) { by_tda(index_tda); }
void by_thread(std::int32_t* tda, std::int32_t*, std::intptr_t) { by_tda(tda); }
void delete_all(std::int32_t* tda, std::int32_t*, std::int32_t*, std::intptr_t, std::int32_t) { by_tda(tda); }
void drop(std::int32_t* tda, std::int32_t*, std::intptr_t, std::int32_t) { by_tda(tda); }
}  // namespace absent_row_layer

// --- The installed routines -------------------------------------------------------------------------
void install_row_access_layer(const RowAccessLayer& layer) { installed = layer; }
void remove_row_access_layer() { installed = RowAccessLayer{}; }
const RowAccessLayer& row_access_layer() { return installed; }

// --- The instructions --------------------------------------------------------------------------------
void run_row_instruction(Run& run, const std::int32_t* ins, std::int32_t* pc) {
  const RowAccessLayer& du = installed;
  switch (ins[0]) {
    case op::ign:
      return key_fill(run, ins, pc, false);
    case op::igp:
      return key_fill(run, ins, pc, true);
    case op::gnr:
      return fetch(run, ins, pc, du.dugnr1_c);
    case op::gpr:
      return fetch(run, ins, pc, du.dugpr1_c);
    case op::gur: {
      // A search by the key in the key area, from the scan's start.
      std::int32_t* tda = tda_at(run, ins[1]);
      tda[tda::scan_start] = tda::scan_forward;
      tda[tda::status] = search_by_key;
      return fetch(run, ins, pc, du.dugnr1_c);
    }
    case op::gnx:
      return fetch_through_index(run, ins, pc, du.dugnx1_c);
    case op::gpx:
      return fetch_through_index(run, ins, pc, du.dugpx1_c);
    case op::gux:
      return fetch_through_index(run, ins, pc, du.dugux1_c);
    case op::lsr:
      return keep_read_row(run, ins, pc);
    case op::pfu:
      return with_session(run, ins, pc, du.dupfu1, Outcome::two_way);
    case op::ins:
      return change(run, ins, pc, du.duins1_c);
    case op::ind:
      return change(run, ins, pc, du.duind1_c);
    case op::upd:
      return change(run, ins, pc, du.duupd1_c);
    case op::del:
      return change(run, ins, pc, du.dudel1_c);
    case op::dla: {
      std::int32_t* tda = tda_at(run, ins[1]);
      if (register_table(run, ins[1])) {
        du.dudla1_c(tda, run.session, &run.words[rvec::counter], run.thread, run.touched_entry);
      }
      return steer(run, ins, pc, tda[tda::status], Outcome::three_way);
    }
    case op::fms:
      return with_session(run, ins, pc, du.dufms1, Outcome::three_way);
    case op::loa:
      return with_session(run, ins, pc, du.duloa1, Outcome::two_way);
    case op::drp: {
      std::int32_t* tda = tda_at(run, ins[1]);
      if (register_table(run, ins[1])) du.dudrp1_c(tda, run.session, run.thread, run.touched_entry);
      return steer(run, ins, pc, tda[tda::status], Outcome::two_way);
    }
    case op::wfr:
      return with_session(run, ins, pc, du.duwfr1, Outcome::two_way);
    case op::ref:
      return with_session(run, ins, pc, du.durefresh1_c, Outcome::two_way);
    case op::srt: {
      std::int32_t* tda = tda_at(run, ins[1]);
      du.dusrt1(tda);
      return steer(run, ins, pc, tda[tda::status], Outcome::negative_only);
    }
    case op::mrg:
      return with_session(run, ins, pc, du.dumrg1, Outcome::negative_only);
    case op::rsk:
      tda_at(run, ins[1])[tda::first_word] = 0;
      *pc += instruction_info(op::rsk).length;
      return;
    case op::mpr:
      return move_prefetched_row(run, ins, pc);
    default:
      return daerr2_c(ins, run.words, pc, err_invalid_program);
  }
}

}  // namespace tavik::exec

// --- Group buffers ---------------------------------------------------------------------------------
using namespace tavik::exec;

TAVIK_API void daagb2(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc) {
  const std::int32_t t = instruction[1], slot = instruction[2], mode = instruction[3];
  std::int32_t& buffer = data_area[slot - 1];
  if (buffer == 0) {
    // A key length below 0 is data the program wrote: it gets the buffer of an empty key.
    const std::int32_t key_length = std::max(data_area[tda::word_of(t, tda::key_length)], 0);
    std::int32_t record = 0;
    if (dbdyn2 == nullptr || dgspc2_c(dbdyn2, &record, group_buffer::bytes(key_length)) == 0) {
      return daerr2_c(instruction, data_area, pc, err::pool_exhausted);
    }
    buffer = record;
    pool_record(buffer)[group_buffer::memory_base] = group_buffer::bytes(key_length) / 4;
  }
  group_memory::start(buffer);
  std::int32_t* b = pool_record(buffer);
  b[group_buffer::mode] = mode;
  b[group_buffer::pending] = group_buffer::opened;
  b[group_buffer::tda] = t;
  *pc += instruction_info(op::agb).length;
}

TAVIK_API void daage2_c(const std::int32_t* instruction, std::int32_t* data_area, std::int32_t* pc,
                        std::int32_t* session, std::intptr_t thread) {
  std::int32_t& slot = data_area[instruction[1] - 1];
  std::int32_t* b = pool_record(slot);
  if (b == nullptr || b[group_buffer::pending] != group_buffer::waiting) {
    *pc += instruction_info(op::age).length;
    return;
  }
  std::int32_t* tda = data_area + tda::word_of(b[group_buffer::tda], 0);
  const std::int32_t status = group_memory::hand_over(slot, tda, session, thread);
  if (status == 0) {
    pool_record(slot)[group_buffer::pending] = group_buffer::written;
    *pc += instruction_info(op::age).length;
    return;
  }
  daerr2_c(instruction, data_area, pc, status > 0 ? err::primary_key_violation : status);
}
