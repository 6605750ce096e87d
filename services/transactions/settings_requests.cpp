// The end-transaction and settings requests (see the header).
#include "services/transactions/settings_requests.h"

#include "services/stmtobj/statement_objects.h"
#include "services/transactions/transaction_support.h"
#include "services/transactions/transactions.h"

namespace tavik::services::transactions::settings {
namespace {

// FTR_START of the engine's own short transactions, which an XA branch does not own.
constexpr std::int32_t engine_start = 82;
constexpr std::int32_t scope_backup = 4;
constexpr std::int32_t view_visible = 2;
constexpr std::int32_t view_invisible = 3;

std::int32_t settings_fail(std::int32_t usr, std::int32_t error) {
  rec(usr)[ub::rvec_rcode] = error;
  return error;
}

// The settings request's answer to an unknown item or a value out of its range: the
// offending word is the error's context.
std::int32_t settings_refuse(std::int32_t usr, std::int32_t error, std::int32_t offending) {
  rec(usr)[ub::rvec_opcode] = offending;
  rec(usr)[ub::rvec_bitvec] = exec::dscsu2[exec::su::class_no_table];
  return settings_fail(usr, error);
}

bool in_range(const Setting& s, std::int32_t value) {
  return s.two_values ? value == s.low || value == s.high : value >= s.low && value <= s.high;
}

}  // namespace

// The steps of ending a session's transaction on its request: `rollback` false commits.
std::int32_t end_on_request(std::int32_t usr, bool rollback) {
  const std::int32_t t = top_context(usr);
  if (rec(usr)[ub::xaent] != 0 && t != 0 && rec(t)[tp::ftr_start] != engine_start) {
    return settings_fail(usr, code::not_started);
  }
  // A backup's transaction ends with its backup.
  if (dstpscope2_c(usr) == scope_backup) return 0;
  std::int32_t end[hr::words] = {rollback ? end_kind::rollback : end_kind::commit_request, usr, 0, 0};
  dstpendtrans2(end);
  return end[hr::status];
}

std::int32_t apply(std::int32_t usr, const std::int32_t* pairs, std::int32_t count) {
  std::int32_t* u = rec(usr);
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t item = pairs[2 * k];
    const std::int32_t value = pairs[2 * k + 1];
    const std::optional<Setting> s = setting_of(item);
    if (!s) return settings_refuse(usr, code::invalid_item, item);
    if (!in_range(*s, value)) {
      return s->range_error == code::invalid_item ? settings_refuse(usr, code::invalid_item, value)
                                                  : settings_fail(usr, s->range_error);
    }
    if (s->between_transactions && state_of(top_context(usr)) != state_none) {
      return settings_fail(usr, code::already_started);
    }
    if (s->held_isolation && u[ub::wht] != 0 && value != u[ub::next_isolation_level]) {
      return settings_fail(usr, code::held_isolation);
    }
    u[s->word] = value;
    if (s->also >= 0) u[s->also] = value;
  }
  return 0;
}

}  // namespace tavik::services::transactions::settings

namespace tts = tavik::services::transactions::settings;

TAVIK_API void dsetr3(std::int32_t* record) { record[0] = tts::end_on_request(record[1], record[0] != 0); }

TAVIK_API void dsstr3(std::int32_t* record, std::int32_t* list) {
  const std::int32_t usr = record[1];
  // A finished DDL statement's commit waits for the session's next request: this one.
  if (dstpscope2_c(usr) == tavik::services::transactions::scope_ddl_done) {
    if (const std::int32_t r = tts::end_on_request(usr, false); r != 0) {
      record[0] = r;
      tavik::services::transactions::rec(usr)[tavik::exec::usr_block::rvec_rcode] = r;
      return;
    }
  }
  const std::int32_t count = (record[tts::count_word] - tts::count_base) / 2;
  record[0] = tts::apply(usr, list, count > 0 ? count : 0);
}

TAVIK_API void dssts3(std::int32_t* record) {
  std::int32_t& start = tavik::services::transactions::rec(record[1])[tavik::exec::usr_block::transaction_start];
  const std::int32_t previous = start;
  if (record[0] >= 1 && record[0] <= 3) start = record[0];
  record[0] = previous;
}

TAVIK_API void dssvt3(std::int32_t* record) {
  std::int32_t& view = tavik::services::transactions::rec(record[1])[tavik::exec::usr_block::transaction_view];
  const std::int32_t previous = view;
  view = record[0] != 0 ? tts::view_visible : tts::view_invisible;
  if (previous == tts::view_visible) {
    record[0] = 1;
  } else if (previous == tts::view_invisible) {
    record[0] = 0;
  }
}
