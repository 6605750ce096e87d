// The guard of the record operations (data_page_guard.h).
#include "kernel/dkveds/data_page_guard.h"

#include "kernel/dkhmrs/kernel_errors.h"
#include "kernel/dkveds/verification.h"

namespace tavik::kernel {

std::int32_t check_held_data_page(const HeldDataPage& held) {
  // Without a bound the checks take no key from the bound area.
  const std::int32_t bound_offset = held.bound != nullptr ? 0 : -1;
  const auto bytes = static_cast<std::int32_t>(held.page.size());
  const std::int32_t code = held.compression == 0
                                ? dkvbp0_c(held.page.data(), held.bound, bound_offset, held.key_length,
                                           held.record_length, bytes, held.key_description)
                                : dkvvp0_c(held.page.data(), held.bound, bound_offset, held.key_length,
                                           held.record_length, bytes, held.compression, held.key_description);
  if (code == 0) return 0;
  dkerr0_c(held.function, err::corrupt_data_page, report_error, &held.page_id, held.databank);
  return err::corrupt_data_page;
}

}  // namespace tavik::kernel
