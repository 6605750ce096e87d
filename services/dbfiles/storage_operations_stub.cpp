// STUB of the storage operation record of the write set: until the row access layer
// writes every operation code itself, this one writes the records of the databank
// services' operations 8, 13, 14, 15 and 19 in their full layout and refuses other codes.
#include <algorithm>
#include <vector>

#include "exec/records/engine_services_layout.h"
#include "exec/records/request_layout.h"
#include "exec/records/row_access_layout.h"
#include "exec/rowlayer/write_sets.h"
#include "services/dbfiles/databank_files.h"
#include "services/dbfiles/databank_files_layout.h"
#include "services/dbfiles/dbfiles_support.h"

namespace tavik::services::dbfiles {

namespace {

inline constexpr std::int32_t failed_state = 2;
inline constexpr std::int32_t code_19_parameters = 32;

// The record words after the code and the transaction number; empty for a code not written here.
std::vector<std::int32_t> operation_words(std::int32_t operation, const std::int32_t* tda, const std::int32_t* p) {
  namespace t = exec::tda;
  switch (operation) {
    case operation::mark_dropped:  // the table's identification, TDA +21..+28
      return {tda + t::lid, tda + t::lid + 8};
    case operation::registry_mark:
    case operation::registry_io_mark:
      return {p[1], p[2], p[0], p[3], p[4], p[5], p[6], p[7]};
    case operation::state_mark:
      return {p + 1, p + 8};
    case operation::clear_restart: {
      std::vector<std::int32_t> out{tda[t::lid], tda[t::get_function]};
      out.insert(out.end(), p, p + code_19_parameters);
      return out;
    }
    default:
      return {};
  }
}

std::int32_t write_record(std::int32_t* tda, std::int32_t* session, const std::int32_t* p) {
  const std::int32_t operation = tda[exec::tda::status];
  const std::vector<std::int32_t> words = operation_words(operation, tda, p);
  if (words.empty()) return code::invalid_table_type;
  const std::int32_t tp_index = session[exec::usr::tp];
  if (tp_index == 0) return code::transaction_required;
  std::int32_t* tp = &pool_word(tp_index, 0);
  std::vector<std::int32_t> record{operation, tp[exec::tp::transaction_number]};
  record.insert(record.end(), words.begin(), words.end());
  const std::int32_t r = exec::rowlayer::append_words(tp, exec::tp::ws_queue, record);
  if (r == 0) return 0;
  tp[exec::tp::transaction_state] = failed_state;
  return code::rebase(r);
}

}  // namespace

}  // namespace tavik::services::dbfiles

TAVIK_API void dulpo1(std::int32_t* tda, std::int32_t* session, const std::int32_t* parameters) {
  tda[tavik::exec::tda::status] = tavik::services::dbfiles::write_record(tda, session, parameters);
}
