// What the session services' sources share: words of SQL-pool records, the answer of a
// failing service, the table descriptors of a statement and the scroll position slot of a
// scrollable cursor. For this module and the statement objects only; nothing here is
// exported.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/section_descriptor_layout.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::services::sessions {

// The SQL-pool record at index p (its word 0).
inline std::int32_t* record(std::int32_t p) { return dbdyn2 + (p - 1); }

// A failing service: the code into status word 0 and the session status[1]'s RVEC_RCODE.
inline void answer(std::int32_t* status, std::int32_t code) {
  status[0] = code;
  if (status[1] > 0) record(status[1])[exec::usr_block::rvec_rcode] = code;
}

// Calls f(tda) with the SQL-pool index of each table descriptor of the command record
// `command` (the statement's own at STM + 20, or another of its chain) in the order of its
// table list, until f answers true; answers that TDA, or 0. The list's entries are word
// offsets into the command's data area and a negative one ends it; a list that reaches
// past its section descriptor is taken as empty.
template <typename F>
std::int32_t find_table(std::int32_t command, F&& f) {
  namespace sd = exec::section_descriptor;
  const std::int32_t d = record(command)[exec::com::sd];
  const std::int32_t stg = record(command)[exec::com::stg];
  if (d <= 0 || stg <= 0) return 0;
  const std::int32_t* descriptor = record(d);
  const std::int32_t start = descriptor[sd::permanent_start];
  const std::int32_t count = descriptor[sd::permanent_size];
  if (start <= 0 || count <= 0 || start + count > sql_pool_record_words(dbdyn2, d)) return 0;
  for (std::int32_t i = 0; i < count && descriptor[start + i] >= 0; ++i) {
    const std::int32_t tda = stg + descriptor[start + i];
    if (f(tda)) return tda;
  }
  return 0;
}

// The statement's own command record.
inline std::int32_t own_command(std::int32_t stm) { return stm + exec::stm::com; }

// The scroll position of a scrollable cursor: input parameter 1 of the statement's active
// command, a 10-digit internal decimal (7 bytes) in its data area.
struct ScrollSlot {
  std::uint8_t* area = nullptr;              // the data area
  std::array<std::int32_t, 3> descriptor{};  // {byte offset, precision 10, scale 0}
};
inline constexpr std::int32_t scroll_row_precision = 10;
inline constexpr std::int32_t scroll_row_bytes = 7;
inline constexpr std::int32_t scroll_conversion_base = 10300;  // a conversion error e is answered e - 10300

// The slot, or nothing when the command has no input parameter or the first is shorter
// than 7 bytes or lies outside the data area.
inline std::optional<ScrollSlot> scroll_slot(std::int32_t stm) {
  namespace sd = exec::section_descriptor;
  const std::int32_t command = record(stm)[exec::stm::active_com];
  if (command <= 0) return std::nullopt;
  const std::int32_t d = record(command)[exec::com::sd];
  const std::int32_t stg = record(command)[exec::com::stg];
  if (d <= 0 || stg <= 0) return std::nullopt;
  const std::int32_t* descriptor = record(d);
  const std::int32_t start = descriptor[sd::input_start];
  if (start <= 0 || descriptor[sd::input_size] <= 0 || start + 2 > sql_pool_record_words(dbdyn2, d)) {
    return std::nullopt;
  }
  // The data area may lie inside the record of its program (a loaded image): the section's
  // storage size bounds it.
  const std::int32_t offset = descriptor[start];
  if (offset < 0 || descriptor[start + 1] < scroll_row_bytes ||
      offset + scroll_row_bytes > 4 * descriptor[sd::storage_size]) {
    return std::nullopt;
  }
  return ScrollSlot{reinterpret_cast<std::uint8_t*>(record(stg)), {offset, scroll_row_precision, 0}};
}

}  // namespace tavik::services::sessions
