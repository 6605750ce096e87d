// Predicates on native codes. The list of transaction-ending errors is part of the
// contract with the drivers, which roll back their own state on these codes.
#include "types/sqlsupport/error_predicates.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::int32_t, 14> transaction_ending = {
    -18026, -16194, -14021, -14015, -14013, -14012, -14011, -14005, -11014, -10001, -117, -115, -107, -34,
};

}  // namespace

std::int32_t lristranserr1_c(std::int32_t code) {
  return std::find(transaction_ending.begin(), transaction_ending.end(), code) != transaction_ending.end() ? 1 : 0;
}
std::int32_t lristranserr1(const std::int32_t* code) { return lristranserr1_c(*code); }
std::int32_t lriswarning1_c(std::int32_t code) { return code > 0 ? 1 : 0; }
std::int32_t lriswarning1(const std::int32_t* code) { return lriswarning1_c(*code); }
std::int32_t lrisnodata1_c(std::int32_t code) { return code == 100 || code == 101 ? 1 : 0; }
std::int32_t lrisnodata1(const std::int32_t* code) { return lrisnodata1_c(*code); }
