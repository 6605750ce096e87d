// Forward stubs of the request layer (see the header).
#include "services/transactions/request_stubs.h"

#include <atomic>

#include "services/transactions/transaction_support.h"
#include "services/transactions/transactions.h"

namespace tavik::services::transactions {
namespace {

std::atomic<std::int32_t> xa_class{0};

}  // namespace

void stubs::set_xa_class(std::int32_t value) { xa_class.store(value); }

}  // namespace tavik::services::transactions

using namespace tavik::services::transactions;

TAVIK_API std::int32_t dsxaistransxa2_c(std::int32_t /*session*/) {  // STUB
  const std::int32_t value = xa_class.load();
  return value == 0 ? 1 : value;
}
