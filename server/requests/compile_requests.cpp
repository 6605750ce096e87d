#include "server/requests/compile_requests.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/encodings.h"
#include "runtime/text/login_password.h"
#include "server/requests/compile_driver.h"
#include "server/requests/compile_record.h"
#include "server/requests/row_requests.h"
#include "server/requests/statement_open.h"
#include "services/databanks/databanks.h"
#include "services/stmtpool/pool_support.h"
#include "services/transactions/settings_requests.h"
#include "services/transactions/transactions.h"

namespace tavik::server::requests::compile_requests {
namespace {

namespace crec = compile_record;
namespace sd = statement_descriptor;
namespace ub = exec::usr_block;
using services::stmtpool::w;

constexpr std::int32_t pool_exhausted = -11002;
constexpr std::int32_t not_implemented = -19901;
constexpr std::int32_t expansion_truncated = -168;
constexpr std::int32_t statement_ended_first = -4;
constexpr std::int32_t option_execute_at_once = 3;
constexpr std::int32_t option_fetch_early = 7;
constexpr std::int32_t unknown_class = 11;
constexpr std::int32_t class_executed_alter = 106;
constexpr std::int32_t national_width = 3;
constexpr std::int32_t eight_bit_format = 1;
// The reply area of a retried compile: its first nine words, the record after them, and
// room for the expansion.
constexpr std::int64_t retry_overhead_bytes = 36;
constexpr std::int32_t reply_head_words = 9;

bool open_class(std::int32_t c) {
  return (c >= 1 && c <= 10) || c == 16 || c == 57 || c == 58 || c == 59 || c == 77 || c == 84 || c == 85 ||
         c == 105;
}

// The reply's class word; null when the reply names none inside itself.
std::int32_t* class_word(std::int32_t* reply) {
  const std::int32_t at = reply[sd::at_first_section];
  return at > 0 && at < reply[crec::length] ? &reply[at] : nullptr;
}

// Classes a client of an older protocol level does not know read as class 11.
std::int32_t class_for_client(std::int32_t c, std::int32_t level, bool replace_117) {
  if ((c >= 73 && c <= 76 && level <= 19) || (((c >= 92 && c <= 99) || (c >= 107 && c <= 110)) && level <= 24) ||
      (c >= 111 && c <= 114 && level <= 29) || (c == 116 && level <= 34) || (replace_117 && c == 117 && level <= 34)) {
    return unknown_class;
  }
  return c;
}

// The setting a compiled SET statement names: {item, value}; item 0 for another class.
std::array<std::int32_t, 2> setting_of(std::int32_t c, std::int32_t usr) {
  switch (c) {
    case 78: return {9, 31};
    case 79: return {9, 0};
    case 80: return {8, 6};
    case 81: return {8, 7};
    case 82: return {8, 8};
    case 83: return {8, 9};
    case 86: return {12, 31};
    case 87: return {12, 0};
    case 88: return {11, 6};
    case 89: return {11, 7};
    case 90: return {11, 8};
    case 91: return {11, 9};
    case 103: return {13, w(usr, ub::next_diag_size)};
    case 104: return {14, w(usr, ub::next_diag_size)};
    default: return {0, 0};
  }
}

// What a compiled statement of class `c` does at once; the status.
std::int32_t act_on_class(std::int32_t* status, std::int32_t* reply, std::int32_t c, std::int32_t option,
                          std::int32_t statement_word, std::int32_t input_word) {
  const std::int32_t usr = status[1];
  const bool at_once = option == option_execute_at_once || option == option_fetch_early;
  if (open_class(c)) {
    if (statement_word == statement_ended_first) {
      std::int32_t ended[3] = {2, usr, status[2]};
      dsstm3(ended);
      if (ended[0] < 0) return ended[0];
    }
    std::int32_t opened[3] = {0, usr, status[2]};
    dsocs3(opened);
    if (opened[0] < 0) return opened[0];
    if (option == option_fetch_early) {
      std::int32_t early[3] = {input_word, usr, status[2]};
      dsearlyarx3(early, reply);
      return early[0];
    }
    return 0;
  }
  if ((c == 12 || c == 13) && option == option_execute_at_once) {
    std::int32_t end[2] = {c == 12 ? 0 : 1, usr};
    dsetr3(end);
    return end[0];
  }
  if (c == 14 && at_once) {
    std::int32_t begin[4] = {0, usr, 0, 0};
    dsbtr3(begin);
    return begin[0];
  }
  if ((c == 52 || c == 53) && at_once) {
    std::int32_t mode[2] = {c == 52 ? 2 : 1, usr};
    dssts3(mode);
    return std::min(mode[0], 0);
  }
  if ((c == 54 || c == 55) && at_once) {
    std::int32_t view[2] = {c == 54 ? 1 : 0, usr};
    dssvt3(view);
    return std::min(view[0], 0);
  }
  if (const auto [item, value] = setting_of(c, usr); item != 0 && at_once) {
    std::int32_t record[3] = {0, usr, services::transactions::settings::count_base + 2};
    std::int32_t pair[2] = {item, value};
    dsstr3(record, pair);
    return record[0];
  }
  if (c >= 100 && c <= 102 && at_once) return not_implemented;  // loads arrive with their own requests
  if (c == class_executed_alter) return not_implemented;
  return 0;
}

// The compile of codes 118 and 85 and their class actions.
void compile_and_act(std::int32_t* status, std::int32_t* record, std::int32_t* reply, bool national, bool replace_117) {
  const std::int32_t usr = status[1];
  const std::int32_t input_word = status[0];
  const std::int32_t option = crec::option_of(record[crec::options]);
  const std::int32_t statement_word = record[crec::statement];
  status[0] = 0;
  if (national) {
    dqcpl2(status, record, reply);
  } else {
    dqcompileutf2(status, record, reply);
  }
  if (status[0] < 0) return;
  std::int32_t* const class_at = class_word(reply);
  std::int32_t no_class = 0;
  std::int32_t& cls = class_at != nullptr ? *class_at : no_class;
  const std::int32_t acted = act_on_class(status, reply, cls, option, statement_word, input_word);
  if (acted < 0) {
    status[0] = acted;
    w(usr, ub::rvec_rcode) = acted;
    return;
  }
  if (status[0] >= 0 && cls != 0) {
    const std::int32_t cha = w(usr, ub::cha);
    const std::int32_t level = cha != 0 ? w(cha, exec::cha::protocol_version) : 36;
    if (cls >= 100 && cls <= 102 && level < 30) cls = unknown_class;
    cls = class_for_client(cls, level, replace_117);
  }
}

}  // namespace

std::int64_t retry_area_bytes(std::int32_t needed_characters, std::int32_t text_offset) {
  return std::int64_t{std::max(needed_characters, 0)} * national_width + std::int64_t{std::max(text_offset, 0)} * 4 +
         retry_overhead_bytes;
}

bool fits_the_pool(std::int64_t words) {
  constexpr std::int32_t pool_reach = 47;
  return words > 0 && words <= std::numeric_limits<std::int32_t>::max() / 4 && 4 * words <= dgsta2_c(dbdyn2, pool_reach);
}

}  // namespace tavik::server::requests::compile_requests

void dqcompileutf2(std::int32_t* status, std::int32_t* record, std::int32_t* reply) {
  namespace cq = tavik::server::requests::compile_requests;
  namespace crec = tavik::server::requests::compile_record;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = status[1];
  if ((record[crec::options] & crec::escape_bit) != 0) {
    status[0] = cq::not_implemented;
    w(usr, tavik::exec::usr_block::rvec_rcode) = cq::not_implemented;
    return;
  }
  const std::int32_t characters = record[crec::text_length];
  const std::int64_t text_end = std::int64_t{record[crec::text_offset]} + (std::int64_t{characters} + 3) / 4;
  if (characters < 0 || record[crec::text_offset] < crec::header_words || text_end > record[crec::length]) {
    status[0] = -16183;
    w(usr, tavik::exec::usr_block::rvec_rcode) = -16183;
    return;
  }
  // The copy in the national form: the header, then three bytes a character.
  const std::int64_t words = crec::header_words + (std::int64_t{characters} * cq::national_width + 3) / 4;
  const std::int32_t copy = words <= (1 << 28) ? tavik::pool_allocate(static_cast<std::int32_t>(words)) : 0;
  if (copy == 0) {
    status[0] = cq::pool_exhausted;
    w(usr, tavik::exec::usr_block::rvec_rcode) = cq::pool_exhausted;
    return;
  }
  std::int32_t* national = tavik::pool_record(copy);
  std::copy_n(record, crec::header_words, national);
  national[crec::length] = static_cast<std::int32_t>(words);
  national[crec::text_offset] = crec::header_words;
  auto* text = reinterpret_cast<std::uint8_t*>(national + crec::header_words);
  mdrmnt_c(text, 0, characters * cq::national_width, reinterpret_cast<const std::uint8_t*>(record + record[crec::text_offset]),
           0, characters, cq::eight_bit_format);
  dqcpl2(status, national, reply);
  // A text may carry a password: its copy is cleared before the pool takes it back.
  tavik::login::wipe({reinterpret_cast<std::uint8_t*>(national), 4 * static_cast<std::size_t>(words)});
  tavik::pool_free(copy);
}

void dqcpm3(std::int32_t* status, std::int32_t* record, std::int32_t* reply) {
  tavik::server::requests::compile_requests::compile_and_act(status, record, reply, false, false);
}

void dqcpn3(std::int32_t* status, std::int32_t* record, std::int32_t* reply) {
  namespace cq = tavik::server::requests::compile_requests;
  namespace crec = tavik::server::requests::compile_record;
  using tavik::services::stmtpool::w;
  const std::int32_t usr = status[1];
  const std::int32_t input_word = status[0];
  const std::int32_t statement = status[2];
  cq::compile_and_act(status, record, reply, true, true);
  if (status[0] != cq::expansion_truncated) return;
  // The expanded text did not fit the reply area: again in an area as large as it needs. The
  // size comes from the client's words, so it is reckoned in 64 bits and refused when no
  // pool area can hold it.
  const std::int64_t bytes = cq::retry_area_bytes(status[1], record[crec::text_offset]);
  const std::int64_t record_words = std::max(record[crec::length], crec::header_words);
  const std::int64_t area_words = std::max<std::int64_t>((bytes + 3) / 4, cq::reply_head_words + record_words);
  const std::int32_t area = cq::fits_the_pool(area_words) ? tavik::pool_allocate(static_cast<std::int32_t>(area_words)) : 0;
  status[1] = usr;
  if (area == 0) {
    status[0] = cq::pool_exhausted;
    w(usr, tavik::exec::usr_block::rvec_rcode) = cq::pool_exhausted;
    return;
  }
  std::int32_t* copy = tavik::pool_record(area);
  std::copy_n(reply, cq::reply_head_words, copy);
  std::copy_n(record, record_words, copy + cq::reply_head_words);
  // The reply may fill the area, and no more: it starts at the area's first word.
  copy[tavik::server::requests::compile_reply::capacity] = static_cast<std::int32_t>(area_words);
  status[0] = input_word;
  status[2] = statement;
  cq::compile_and_act(status, copy + cq::reply_head_words, copy, true, true);
  if (status[0] >= 0) {
    const std::int32_t n = std::clamp(copy[crec::length], 0, reply[tavik::server::requests::compile_reply::capacity]);
    std::copy_n(copy, n, reply);
  }
  tavik::login::wipe({reinterpret_cast<std::uint8_t*>(copy), 4 * static_cast<std::size_t>(area_words)});
  tavik::pool_free(area);
}
