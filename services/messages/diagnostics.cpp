// The session's diagnostics area and the saving of its error record.
//
// The first diagnostic record lies inline in USR (at DIA_NEXT); further ones, and every one
// with a substitution text, are pool records pushed at the head of the chain that the
// inline record's DIA_NEXT starts. DIA_ERROR_NUMBER ranks the records by their position in
// the statement text (1 first, 0 unused), so that a reader can list them in order without
// sorting. A record is named by its pool index; the inline one by usr + DIA_NEXT.
#include <algorithm>

#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "services/messages/messages.h"

namespace tavik::services {
namespace {

namespace ub = exec::usr_block;
namespace dia = exec::dia;

std::int32_t* record(std::int32_t p) { return dbdyn2 + (p - 1); }

// Calls visit(record) for the inline record and then each allocated one, newest first.
template <typename Visit>
void for_each_record(std::int32_t session, Visit visit) {
  for (std::int32_t p = session + ub::dia_next; p != 0; p = record(p)[dia::next]) visit(record(p));
}

}  // namespace
}  // namespace tavik::services

TAVIK_API void dsrep2_c(std::int32_t* status, std::int32_t position, std::int32_t code, std::int32_t severity,
                        const std::uint8_t* base, std::int32_t offset, std::int32_t length) {
  using namespace tavik::services;
  const std::int32_t session = status[1];
  std::int32_t* u = record(session);
  std::int32_t* inline_record = u + ub::dia_next;
  if (u[ub::dia_added_flag] == 1) {
    while (inline_record[dia::next] != 0) dgspc2_c(dbdyn2, &inline_record[dia::next], 0);
    inline_record[dia::error_number] = 0;
    u[ub::total_error_count] = 0;
    u[ub::dia_added_flag] = 2;
  }
  const std::int32_t count = u[ub::total_error_count];
  if (count == u[ub::tran_diag_size]) return;
  if (count == 0) u[ub::rvec_rcode] = code;
  length = std::max(length, 0);
  std::int32_t* r = inline_record;
  std::int32_t rank = count + 1;
  if (count != 0 || length != 0) {
    std::int32_t p = 0;
    if (dgspc2_c(dbdyn2, &p, dia::header_bytes + length) == 0) {
      status[0] = code::pool_exhausted;
      u[ub::rvec_rcode] = code::pool_exhausted;
      return;
    }
    // The first record in use, in chain order, that lies behind the new one gives up its
    // rank; it and every later-ranked record move up by one.
    std::int32_t behind = 0;
    for_each_record(session, [&](const std::int32_t* d) {
      if (behind == 0 && d[dia::error_number] != 0 && d[dia::position] > position)
        behind = d[dia::error_number];
    });
    if (behind != 0) {
      rank = behind;
      for_each_record(session, [&](std::int32_t* d) {
        if (d[dia::error_number] >= rank) ++d[dia::error_number];
      });
    }
    r = record(p);
    r[dia::next] = inline_record[dia::next];
    inline_record[dia::next] = p;
    std::copy_n(base + offset, length, reinterpret_cast<std::uint8_t*>(r + dia::substitution));
  }
  r[dia::native_error] = code;
  r[dia::position] = position;
  r[dia::severity] = severity;
  r[dia::substitution_length] = length;
  r[dia::error_number] = rank;
  u[ub::total_error_count] = count + 1;
  status[0] = 0;
}

TAVIK_API void dsrep2(std::int32_t* status, const std::int32_t* position, const std::int32_t* code,
                      const std::int32_t* severity, const std::uint8_t* base, const std::int32_t* offset,
                      const std::int32_t* length) {
  dsrep2_c(status, *position, *code, *severity, base, *offset, *length);
}

TAVIK_API void dserr2_c(std::int32_t operation, std::int32_t session, std::int32_t* buffer) {
  namespace ub = tavik::exec::usr_block;
  std::int32_t* error = tavik::services::record(session) + ub::rvec_rcode;
  constexpr std::int32_t words = ub::rvec_rows - ub::rvec_rcode + 1;
  if (operation == 0 && buffer[0] == 0) std::copy_n(error, words, buffer);
  if (operation == 1 && buffer[0] != 0) std::copy_n(buffer, words, error);
}

TAVIK_API void dserr2(const std::int32_t* operation, const std::int32_t* session, std::int32_t* buffer) {
  dserr2_c(*operation, *session, buffer);
}
