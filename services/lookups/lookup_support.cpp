// The runs of the lookups' internal statements (lookup_support.h).
#include "server/requests/execution_driver.h"
#include "server/requests/internal_statements.h"
#include "services/lookups/lookup_support.h"

#include "services/lookups/lookups.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/platform/thread_vars.h"
#include "runtime/pool/sql_pool.h"
#include "services/moves/value_moves.h"
#include "services/stmtpool/pool_seams.h"
#include "types/decimal/numeric_status.h"

namespace tavik::services::lookups {
namespace {

namespace ub = exec::usr_block;
namespace sd = exec::section_descriptor;

constexpr std::int32_t first_pc = 2;         // behind the program's BEG
constexpr std::int32_t no_bookkeeping = -1;  // open without databank bookkeeping
constexpr std::int32_t null_value = -1;      // the varying move's answer for NULL

}  // namespace

// Records are named by 1-based pool index and their words count from 0: word 3 of record 101 is
// dbdyn2[103]. Record 0 means none, so callers test for it first; its word 0 would be index -1.
std::int32_t& w(std::int32_t record, std::int32_t k) { return dbdyn2[record - 1 + k]; }

std::int32_t thread_record() {
  std::int32_t s[2] = {};
  std::intptr_t thr = 0;
  mdrthg_c(s, &thr, 1);
  // A value that is not positive counts as no record too, so callers need only test for 0.
  return s[0] == 0 && thr > 0 ? static_cast<std::int32_t>(thr) : 0;
}

std::int32_t load_internal(std::int32_t session, std::int32_t internal_id, std::int32_t& stm) {
  // Cleared first so that every error return leaves the caller with 0 instead of an old statement.
  stm = 0;
  const stmtpool::seams::InternalImage image = stmtpool::seams::find_internal_image(internal_id);
  if (image.code.empty()) return code::invalid_statement;
  // The first word works both ways: it carries the open mode in and the result out. The third
  // receives the statement.
  std::array<std::int32_t, 3> load{no_bookkeeping, session, 0};
  dslmo3_c(load.data(), internal_id, image.code.data(), static_cast<std::int32_t>(image.code.size()),
           image.storage, image.storage_words);
  if (load[0] != 0) return load[0];
  stm = load[2];
  return 0;
}

std::int32_t thread_statement(std::int32_t thr, std::int32_t field, std::int32_t internal_id, std::int32_t& stm) {
  stm = w(thr, field);
  if (stm != 0) return 0;
  const std::int32_t r = load_internal(thr + exec::thr::usr_start, internal_id, stm);
  // Only a successful load is kept; after an error the field stays 0 and the next call tries
  // again.
  if (r == 0) w(thr, field) = stm;
  return r;
}

void note_system_error(std::int32_t error) {
  // Without a system record there is nowhere to note the error and it is dropped.
  if (const std::int32_t system = sql_pool_system_record(dbdyn2); system != 0) w(system, exec::sys::rvec) = error;
}

std::int32_t InternalRun::integer(std::int32_t k, std::int32_t value) {
  std::int32_t s = 0;
  dsmsi2_c(&s, stm_, k, value);
  return s;
}
std::int32_t InternalRun::null(std::int32_t k) {
  std::int32_t s = 0;
  dsmsn2_c(&s, stm_, k);
  return s;
}

std::int32_t InternalRun::start() {
  // next() goes on from the statement's pc, so resetting it is what makes the run begin again.
  w(stm_, exec::stm::pc) = first_pc;
  return next();
}

std::int32_t InternalRun::next() {
  // A reference into the session block: the assignments below change the session itself. The old
  // value must go back before returning, and since the run's result is only looked at afterwards,
  // this also happens when the run fails.
  std::int32_t& tp = w(session_, ub::tp);
  const std::int32_t kept = tp;
  tp = 0;
  std::array<std::int32_t, 6> run{0, session_, stm_};
  // The statement runs unopened: it reads as of the session's current statement.
  w(stm_, exec::stm::cursor_order_number) = w(session_, ub::cursor_order_number);
  dsexe3(run.data());
  tp = kept;
  return run[0];
}

// Tells a row from the end of the program, which leaves pc at 0. The collation loops look at the
// run's result first and ask this only when it is 0.
bool InternalRun::delivered() const { return w(stm_, exec::stm::pc) != 0; }

// Finds the slot's byte length, indicator byte included, in the section's output list of two-word
// entries. For k = 3 it is the word at output_start + 5. A k outside the list gives 0, which
// fixed() and varying() turn into nullopt.
std::int32_t InternalRun::slot_length(std::int32_t k) const {
  const std::int32_t d = w(w(stm_, exec::stm::active_com), exec::com::sd);
  if (k < 1 || k > w(d, sd::output_size)) return 0;
  return w(d, w(d, sd::output_start) + 2 * (k - 1) + 1);
}

std::optional<std::int32_t> InternalRun::integer(std::int32_t k) const {
  std::int32_t s = 0;
  std::int32_t value = 0;
  dsmis2_c(&s, stm_, k, &value);
  // Any status but num_exact counts as no value, so NULL and a failed move look the same to the
  // caller.
  if (s != num_exact) return std::nullopt;
  return value;
}

// The high word is fetched but not returned: 4294967301, which is 2^32 + 5, comes back as 5.
std::optional<std::int32_t> InternalRun::low_word(std::int32_t k) const {
  std::int32_t s = 0;
  std::int32_t high = 0;
  std::int32_t low = 0;
  dsmbis2_c(&s, stm_, k, &high, &low);
  if (s != num_exact) return std::nullopt;
  return low;
}

std::optional<std::vector<std::uint8_t>> InternalRun::fixed(std::int32_t k) const {
  const std::int32_t length = slot_length(k);
  if (length < 1) return std::nullopt;
  // One byte less than the slot, for the indicator: a slot of 129 gives 128 characters. A slot of
  // 1 still gets a one-byte buffer so that the move has a valid address; the resize below then
  // makes the result empty, which is not nullopt.
  std::vector<std::uint8_t> value(static_cast<std::size_t>(std::max(length - 1, 1)));
  std::int32_t s = 0;
  dsmas2_c(&s, stm_, k, value.data(), 0);
  if (s != 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(length - 1));
  return value;
}

// The unit picks the move and turns its character count into bytes: 8 characters of unit 3 in a
// slot of 25 give 24 bytes.
std::optional<std::vector<std::uint8_t>> InternalRun::varying(std::int32_t k, std::int32_t unit) const {
  const std::int32_t length = slot_length(k);
  if (length < 1) return std::nullopt;
  std::vector<std::uint8_t> value(static_cast<std::size_t>(std::max(length - 1, 1)));
  std::int32_t s = 0;
  std::int32_t characters = 0;
  constexpr std::int32_t national_unit = 3;
  if (unit == national_unit) {
    dsmvsnb2_c(&s, stm_, k, value.data(), 0, &characters);
  } else {
    dsmvs2_c(&s, stm_, k, value.data(), 0, &characters);
  }
  if (s == null_value || s != 0) return std::nullopt;
  // The reported count is not relied on: 9 national characters in a slot of 25 would be 27 bytes
  // and are held to 24, and a negative count gives an empty value.
  value.resize(static_cast<std::size_t>(std::clamp(characters * unit, 0, length - 1)));
  return value;
}

bool InternalRun::starts_with(std::int32_t k, std::string_view text) const {
  const auto value = fixed(k);
  // The size test comes first because std::equal reads as many bytes of the value as the text has.
  return value && value->size() >= text.size() && std::equal(text.begin(), text.end(), value->begin());
}

}  // namespace tavik::services::lookups
