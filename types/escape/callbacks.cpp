// Call-back slots of the escape-clause rewriter. The slots are process-wide and written
// without a lock (the engine sets them once, the ODBC driver rewrites the same value);
// relaxed atomics keep those writes free of data races at no cost.
#include "types/escape/callbacks.h"

#include <atomic>

namespace {

std::atomic<tavik::NasDatabaseNameFn> database_name_slot{nullptr};
std::atomic<tavik::NasPostErrorFn> post_error_slot{nullptr};

}  // namespace

void lrnassetdbnamefunc1_c(tavik::NasDatabaseNameFn routine) {
  database_name_slot.store(routine, std::memory_order_relaxed);
}

void lrnassetperror1_c(tavik::NasPostErrorFn routine) {
  post_error_slot.store(routine, std::memory_order_relaxed);
}

void lrnasgetdatabasename1_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t* position,
                             std::int32_t capacity, std::int32_t* length, std::int32_t context,
                             std::int32_t width) {
  const tavik::NasDatabaseNameFn routine = database_name_slot.load(std::memory_order_relaxed);
  if (routine == nullptr) {
    status[0] = tavik::nas_no_callback;
    status[1] = -1;
    *length = 0;
    return;
  }
  routine(status, buffer, position, capacity, length, context, width);
}

std::int32_t lrnasposterror1_c(std::int32_t connection, std::int32_t code, std::int32_t word,
                               const std::uint8_t* text1, std::int32_t length1,
                               const std::uint8_t* text2, std::int32_t length2) {
  const tavik::NasPostErrorFn routine = post_error_slot.load(std::memory_order_relaxed);
  if (routine == nullptr) return tavik::nas_no_callback;
  return routine(connection, code, word, text1, length1, text2, length2);
}
