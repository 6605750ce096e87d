// Forward stubs of the request layer (see the header).
#include "services/transactions/request_stubs.h"

#include "services/databanks/databanks.h"
#include "services/transactions/transaction_support.h"
#include "services/transactions/transactions.h"

namespace tavik::services::transactions {
namespace {

namespace trs = tavik::exec::trs;

void store_error(std::int32_t usr, std::int32_t code, std::int32_t lid, std::int32_t seqno) {
  if (usr <= 0) return;
  std::int32_t* u = rec(usr);
  u[ub::rvec_rcode] = code;
  u[ub::rvec_lid] = lid;
  u[ub::rvec_seqno] = seqno;
  u[ub::rvec_bitvec] = exec::dscsu2[exec::su::class_4];
}

}  // namespace

}  // namespace tavik::services::transactions

using namespace tavik::services::transactions;

TAVIK_API void dsodb3(std::int32_t* record) {  // STUB
  namespace db = tavik::services::databanks;
  namespace trs = tavik::exec::trs;
  const std::int32_t usr = record[1];
  const std::int32_t mode = record[0];
  std::int32_t open[db::open_block::words] = {mode, record[2], 0, 0, -1, 0, 0, 0};
  dsodb2(open);
  if (open[db::open_block::mode] < 0) {
    store_error(usr, open[db::open_block::mode], record[2], open[db::open_block::failed_seqno]);
    record[0] = open[db::open_block::mode];
    return;
  }
  record[3] = open[db::open_block::did];
  record[4] = open[db::open_block::dcb];
  record[0] = 0;
  if (mode == db::open_mode::look_up) return;
  const std::int32_t t = top_context(usr);
  if (t == 0 || rec(t)[tp::transaction_state] != 1) return;
  for (std::int32_t e = rec(usr)[ub::trs]; e != 0; e = rec(e)[trs::next])
    if (rec(e)[trs::dcb] == record[4]) return;
  const std::int32_t e = allocate(trs::words);
  if (e == 0) {
    std::int32_t close[db::close_block::words] = {0, record[2], db::close_block::release_one};
    dscdb2(close);
    store_error(usr, tavik::services::transactions::code::pool_exhausted, record[2], -1);
    record[0] = tavik::services::transactions::code::pool_exhausted;
    return;
  }
  rec(e)[trs::dcb] = record[4];
  rec(e)[trs::next] = rec(usr)[ub::trs];
  rec(usr)[ub::trs] = e;
}
