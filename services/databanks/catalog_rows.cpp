// The catalog rows of a databank's files, read by the thread's internal statement
// STM_MOS_DATABANK: its program delivers one row per run and is run again while its
// program counter is not 0.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/platform/thread_vars.h"
#include "server/requests/execution_driver.h"
#include "services/databanks/databank_support.h"
#include "services/databanks/databanks.h"
#include "services/messages/messages.h"
#include "services/moves/value_moves.h"
#include "services/stmtpool/pool_support.h"
#include "types/decimal/numeric_status.h"

namespace tavik::services::databanks {

namespace {

using stmtpool::w;

inline constexpr std::int32_t first_pc = 2;

// The statement's parameters and the result columns the open reads.
namespace parameter {
inline constexpr std::int32_t lid = 1;
inline constexpr std::int32_t master_seqno = 2;  // NULL unless the open re-reads the catalog
}  // namespace parameter
namespace column {
inline constexpr std::int32_t databank_name = 1;  // varying: 2 holds its length
inline constexpr std::int32_t file_name = 3;      // varying: 4 holds its length
inline constexpr std::int32_t option = 5;
inline constexpr std::int32_t seqno = 6;
inline constexpr std::int32_t shadow_in_use = 7;
inline constexpr std::int32_t offline = 8;
inline constexpr std::int32_t lobdir_tname = 9;  // NULL when the databank has none
}  // namespace column

// The length L of result slot k of the statement's active program. The moves copy up to L-1
// bytes out of a slot, so the caller's buffer is made that large.
std::int32_t result_length(std::int32_t stm, std::int32_t k) {
  const std::int32_t sd = w(w(stm, exec::stm::active_com), exec::com::sd);
  return w(sd, w(sd, exec::section_descriptor::output_start) + 2 * (k - 1) + 1);
}

std::vector<std::uint8_t> result_buffer(std::int32_t stm, std::int32_t k) {
  return std::vector<std::uint8_t>(static_cast<std::size_t>(std::max(result_length(stm, k) - 1, 1)), ' ');
}

// A varying character result: its characters, the empty text for NULL; false when its
// length cannot be read.
bool varying(std::int32_t stm, std::int32_t k, std::string& out) {
  constexpr std::int32_t null_value = -1;
  std::vector<std::uint8_t> bytes = result_buffer(stm, k);
  std::int32_t status = 0;
  std::int32_t length = 0;
  dsmvs2_c(&status, stm, k, bytes.data(), 0, &length);
  if (status != 0 && status != null_value) return false;
  out.assign(bytes.begin(), bytes.begin() + std::clamp(length, 0, static_cast<std::int32_t>(bytes.size())));
  return true;
}

// The first character of a character result, 0 for NULL.
char first_character(std::int32_t stm, std::int32_t k) {
  std::vector<std::uint8_t> bytes = result_buffer(stm, k);
  std::int32_t status = 0;
  dsmas2_c(&status, stm, k, bytes.data(), 0);
  return status == 0 ? static_cast<char>(bytes[0]) : '\0';
}

// The row the statement delivered; false when a column cannot be read. The option
// character is checked by the open.
bool take_row(std::int32_t stm, CatalogRow& row) {
  if (!varying(stm, column::databank_name, row.databank_name) || !varying(stm, column::file_name, row.file_name)) {
    return false;
  }
  row.option = first_character(stm, column::option);
  row.shadow_in_use = first_character(stm, column::shadow_in_use) == 'Y';
  row.offline = first_character(stm, column::offline) == 'Y';
  std::int32_t status = 0;
  dsmis2_c(&status, stm, column::seqno, &row.seqno);
  if (status != num_exact) return false;
  dsmis2_c(&status, stm, column::lobdir_tname, &row.lobdir_tname);
  if (status == num_null) row.lobdir_tname = 0;
  return status == num_exact || status == num_null;
}

}  // namespace

std::int32_t thread_record() {
  constexpr std::int32_t thread_record_variable = 1;
  std::int32_t s[2] = {};
  std::intptr_t thr = 0;
  mdrthg_c(s, &thr, thread_record_variable);
  return s[0] == 0 && thr > 0 ? static_cast<std::int32_t>(thr) : 0;
}

std::int32_t read_catalog_rows(std::int32_t lid, std::optional<std::int32_t> master_seqno,
                               std::vector<CatalogRow>& rows) {
  rows.clear();
  const std::int32_t thr = thread_record();
  if (thr == 0) return code::no_thread_variable;
  const std::int32_t stm = w(thr, exec::thr::stm_mos_databank);
  if (stm == 0) return services::code::invalid_statement;

  std::int32_t moved = 0;
  dsmsi2_c(&moved, stm, parameter::lid, lid);
  if (moved == 0) {
    if (master_seqno.has_value()) {
      dsmsi2_c(&moved, stm, parameter::master_seqno, *master_seqno);
    } else {
      dsmsn2_c(&moved, stm, parameter::master_seqno);
    }
  }
  if (moved != 0) return code::bad_catalog_row;

  // The statement runs in the thread's own session.
  std::array<std::int32_t, 6> run{0, thr + exec::thr::usr_start, stm};
  w(stm, exec::stm::pc) = first_pc;
  // The statement runs unopened: it reads as of the session's current statement.
  w(stm, exec::stm::cursor_order_number) = w(run[1], exec::usr_block::cursor_order_number);
  do {
    run[0] = 0;
    dsexe3(run.data());
    if (run[0] < 0) return run[0];
    if (run[0] > 0) break;  // ended without a row
    CatalogRow& row = rows.emplace_back();
    if (!take_row(stm, row)) return code::bad_catalog_row;
  } while (w(stm, exec::stm::pc) != 0);
  return 0;
}

}  // namespace tavik::services::databanks
