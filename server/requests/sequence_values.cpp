/*
 * Fetches one value of a sequence and writes it into the program's storage as an internal decimal.
 */
#include "server/requests/sequence_values.h"

#include <array>

#include "services/sequences/sequences.h"
#include "types/decimal/decimal_binary.h"

TAVIK_API void dsseq3_c(std::int32_t* record, std::int32_t sequence, std::int32_t* storage,
                        std::int32_t byte_offset) {
  namespace sv = tavik::server::requests::sequence_values;
  std::int32_t value = 0;
  dssequencevalue3_c(record, sequence, 1, &value);
  // A failed fetch ends here with its code in record[0], before the storage is touched.
  if (record[0] != 0) return;
  const std::array<std::int32_t, 3> descriptor{byte_offset, sv::digits, 0};
  std::int32_t status = 0;
  mdrcxi_c(&status, reinterpret_cast<std::uint8_t*>(storage), descriptor.data(), value);
  record[0] = status == 0 ? 0 : status - sv::conversion_base;
}
