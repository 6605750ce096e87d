// Catalog access for sequences (see the header).
#include "server/requests/execution_driver.h"
#include "server/requests/internal_statements.h"
#include "services/sequences/sequences.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "services/moves/value_moves.h"
#include "services/stmtobj/statement_objects.h"
#include "services/stmtpool/pool_seams.h"
#include "services/transactions/transactions.h"

namespace tavik::services::sequences {

namespace {

namespace ub = exec::usr_block;
namespace sd = exec::section_descriptor;

// Passed to mdrthg_c; dsseq2 takes the value it gets back as the pool index of the thread record.
constexpr std::int32_t thread_record_variable = 1;
// The sequence statement's entry point.
constexpr std::int32_t first_pc = 2;
// The update statement is opened with the databank bookkeeping of an ordinary statement, so
// that SYSDB joins the transaction's databanks and its commit carries the update.
constexpr std::int32_t with_bookkeeping = 0;
// First byte of a character result when the value is null; the characters start at byte 1.
constexpr std::uint8_t indicator_null = 0xFF;

// Update statement parameters and sequence statement results.
namespace parameter {
inline constexpr std::int32_t id = 1;
inline constexpr std::int32_t a = 2;
inline constexpr std::int32_t flag = 3;
inline constexpr std::int32_t b = 4;
}  // namespace parameter
namespace result {
inline constexpr std::int32_t schema = 1;  // varying: 1 the characters, 2 the length
inline constexpr std::int32_t name = 3;
inline constexpr std::int32_t id = 5;
inline constexpr std::int32_t first_flag = 6;
inline constexpr std::int32_t first_value = 7;  // 7..10 into record +2..+5
// Lies inside the 7..10 run, so result 8 fills two words: its value goes to record +3 and the
// outcome of its move to record +6.
inline constexpr std::int32_t converted = 8;
inline constexpr std::int32_t second_flag = 11;
inline constexpr std::int32_t last_value = 12;
}  // namespace result
namespace word {
inline constexpr std::int32_t id = 0;
inline constexpr std::int32_t first_flag = 1;
inline constexpr std::int32_t first_value = 2;
inline constexpr std::int32_t converted = 6;
inline constexpr std::int32_t second_flag = 7;
inline constexpr std::int32_t last_value = 8;
}  // namespace word


// Whether result slot k of the statement holds a value whose first character is "Y".
bool starts_with_y(std::int32_t stm, std::int32_t k) {
  // The descriptor holds a pair of words for each result slot, counted from 1: slot 6 lies 2 * 5 =
  // 10 words past the output start. The first word of a pair is a byte offset into the statement's
  // storage, the second is compared with the two bytes needed here.
  const std::int32_t* com = pool_record(pool_record(stm)[exec::stm::active_com]);
  const std::int32_t descriptor = com[exec::com::sd];
  const std::int32_t* pair = pool_record(descriptor + pool_record(descriptor)[sd::output_start] + 2 * (k - 1));
  // The indicator and one character take two bytes; a shorter slot has no character to test.
  if (pair[1] < 2) return false;
  const auto* value = reinterpret_cast<const std::uint8_t*>(pool_record(com[exec::com::stg])) + pair[0];
  return value[0] != indicator_null && value[1] == 'Y';
}

// A varying result into `out` (name_bytes bytes, blank-padded).
void take_name(std::int32_t stm, std::int32_t k, std::uint8_t* out) {
  // Blanks go in first, so a failed move leaves an all-blank name and a short value is already
  // padded.
  std::fill_n(out, name_bytes, ' ');
  std::vector<std::uint8_t> value(4 * name_bytes);
  std::int32_t status = 0;
  std::int32_t length = 0;
  dsmvs2_c(&status, stm, k, value.data(), 0, &length);
  // The clamp bounds the copy to the 128 bytes of `out`: a length of 200 copies 128, a negative
  // one copies nothing.
  if (status == 0) std::copy_n(value.begin(), std::clamp(length, 0, name_bytes), out);
}

// Puts the error both in the caller's status word and in the session's return code; without a
// session record only the status word is set.
void fail(std::int32_t* status, std::int32_t usr, std::int32_t error) {
  status[0] = error;
  if (std::int32_t* u = pool_record(usr); u != nullptr) u[ub::rvec_rcode] = error;
}

}  // namespace

// Each move runs only while the status is still 0, so the first failure leaves the later
// parameters unset and its code is what the caller gets.
std::int32_t set_update_parameters(std::int32_t stm, std::int32_t id, std::int32_t a, std::int32_t f,
                                   std::int32_t b) {
  static constexpr std::array<std::uint8_t, 3> yes{'Y', 'E', 'S'};
  static constexpr std::array<std::uint8_t, 3> no{'N', 'O', ' '};
  std::int32_t status = 0;
  dsmsi2_c(&status, stm, parameter::id, id);
  if (status == 0) dsmsi2_c(&status, stm, parameter::a, a);
  // The flag is passed without a length, so both texts are three bytes and "NO" carries a trailing
  // blank.
  if (status == 0) dsmsa2_c(&status, stm, parameter::flag, (f >= 1 ? yes : no).data(), 0);
  if (status == 0) dsmsi2_c(&status, stm, parameter::b, b);
  return status;
}

}  // namespace tavik::services::sequences

using namespace tavik::services::sequences;

// Runs the thread's own sequence statement for the id in record word 0, then unpacks its results
// into the two names and the nine words. A thread without a record or without that statement gets
// invalid_program, and `names` and `record` stay untouched.
TAVIK_API void dsseq2(std::int32_t* status, std::uint8_t* names, std::int32_t* record) {
  const std::int32_t usr = status[1];
  std::array<std::int32_t, 2> s{};
  std::intptr_t thread = 0;
  mdrthg_c(s.data(), &thread, thread_record_variable);
  const std::int32_t* thr = s[0] == 0 ? pool_record(static_cast<std::int32_t>(thread)) : nullptr;
  const std::int32_t stm = thr != nullptr ? thr[tavik::exec::thr::stm_mos_sequence] : 0;
  if (stm == 0) return fail(status, usr, invalid_program);
  std::int32_t moved = 0;
  dsmsi2_c(&moved, stm, parameter::id, record[word::id]);
  pool_record(stm)[tavik::exec::stm::pc] = first_pc;
  std::array<std::int32_t, 6> run{0, usr, stm};
  // The statement runs unopened: it reads as of the session's current statement.
  pool_record(stm)[tavik::exec::stm::cursor_order_number] = pool_record(usr)[tavik::exec::usr_block::cursor_order_number];
  dsexe3(run.data());
  take_name(stm, result::schema, names);
  take_name(stm, result::name, names + name_bytes);
  // Word 0 is input and output: the id was bound as the parameter before the run, so result 5 can
  // now replace it.
  dsmis2_c(&moved, stm, result::id, &record[word::id]);
  record[word::first_flag] = starts_with_y(stm, result::first_flag) ? 1 : 0;
  // Results 7..10 go to words 2..5. At k = 1 the status of the move of result 8 also sets word 6,
  // which has to happen before the next move reuses `moved`.
  for (std::int32_t k = 0; k < 4; ++k) {
    dsmis2_c(&moved, stm, result::first_value + k, &record[word::first_value + k]);
    if (result::first_value + k == result::converted) record[word::converted] = moved <= 0 ? 1 : 0;
  }
  record[word::second_flag] = starts_with_y(stm, result::second_flag) ? 1 : 0;
  dsmis2_c(&moved, stm, result::last_value, &record[word::last_value]);
  status[0] = 0;
}

// Loads the update statement's image, binds the four values, runs it under a new order number and
// resets the statement. A failed load returns early, since there is no statement to reset; every
// later failure still passes through dsrst3.
TAVIK_API void dsusq2_c(std::int32_t* status, std::int32_t id, std::int32_t a, std::int32_t f, std::int32_t b) {
  const std::int32_t usr = status[1];
  std::int32_t* u = pool_record(usr);
  namespace seams = tavik::services::stmtpool::seams;
  const seams::InternalImage image = seams::find_internal_image(update_statement_id);
  const std::int32_t kept_statement = status[2];
  std::array<std::int32_t, 3> load{with_bookkeeping, usr, 0};
  dslmo3_c(load.data(), update_statement_id, image.code.data(), static_cast<std::int32_t>(image.code.size()),
           image.storage, image.storage_words);
  status[2] = kept_statement;
  if (load[0] != 0) return fail(status, usr, load[0]);
  const std::int32_t stm = load[2];
  std::array<std::int32_t, 6> block{0, usr, stm};
  std::int32_t result = set_update_parameters(stm, id, a, f, b);
  if (result == 0) {
    pool_record(stm)[tavik::exec::stm::pc] = first_pc;
    // One new order number goes into both the session and the statement, so the two agree when the
    // update runs.
    const std::int32_t order = dstpinccon2_c(usr);
    u[ub::cursor_order_number] = order;
    pool_record(stm)[tavik::exec::stm::cursor_order_number] = order;
    dstpimplstart2_c(&result, stm, usr);
    // Only a negative start result skips the run; it then becomes the answer.
    if (result >= 0) {
      // The program's row work may reuse the update scratch area.
      std::vector<std::int32_t> kept;
      std::int32_t* scratch = pool_record(u[ub::pfurec]);
      // The record length is in bytes and is rounded up to whole words: 10 bytes give (10 + 3) / 4
      // = 3 words. A negative length counts as 0, which leaves just the header to keep.
      if (scratch != nullptr) {
        // Its header and the row its record length names, never past the record.
        const std::int32_t row_words = (std::max(scratch[tavik::exec::tda::record_length], 0) + 3) / 4;
        const std::int32_t words =
            std::min(tavik::sql_pool_record_words(dbdyn2, u[ub::pfurec]), tavik::exec::tda::key_area + row_words);
        kept.assign(scratch, scratch + words);
      }
      block[0] = 0;
      dsexe3(block.data());
      result = block[0];
      // The scratch index is looked up again after the run instead of reusing the earlier pointer.
      if (scratch != nullptr) std::copy(kept.begin(), kept.end(), pool_record(u[ub::pfurec]));
    }
  }
  // The outcome sits in `result`, apart from `block`, so clearing word 0 for dsrst3 and whatever
  // that call writes there do not change what the caller is told.
  block[0] = 0;
  dsrst3(block.data());
  status[0] = result;
}

// By-reference form of dsusq2_c; the four pointers are read unconditionally, so none may be null.
TAVIK_API void dsusq2(std::int32_t* status, const std::int32_t* id, const std::int32_t* a, const std::int32_t* f,
                      const std::int32_t* b) {
  dsusq2_c(status, *id, *a, *f, *b);
}
