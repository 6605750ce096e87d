// Handler condition-class sets: bit operations on unsigned words, so that class 31 (the
// sign bit) behaves like any other.
#include "types/sqlsupport/handler_classes.h"

namespace {

// The mask keeps the shift count within 0 to 31; shifting a 32-bit value by 32 or more would be
// undefined. Class 33 becomes bit 1, value 2, and class 63 shares bit 31 with class 31.
std::uint32_t bit_of(std::int32_t condition_class) {
  return std::uint32_t{1} << (static_cast<std::uint32_t>(condition_class) & 31U);
}

}  // namespace

void lrehdclassinit1_c(std::int32_t* set) { *set = 0; }
void lrehdclassinit1(std::int32_t* set) { lrehdclassinit1_c(set); }
std::int32_t lrehdclasssize1_c() { return 1; }
std::int32_t lrehdclasssize1() { return lrehdclasssize1_c(); }

// The word is read before it is written, so the set must have been initialised. Adding a class
// twice changes nothing.
void lrehdclassadd1_c(std::int32_t* set, std::int32_t condition_class) {
  *set = static_cast<std::int32_t>(static_cast<std::uint32_t>(*set) | bit_of(condition_class));
}

void lrehdclassadd1(std::int32_t* set, const std::int32_t* condition_class) { lrehdclassadd1_c(set, *condition_class); }

std::int32_t lrehdclasscheck1_c(const std::int32_t* set, std::int32_t condition_class) {
  return (static_cast<std::uint32_t>(*set) & bit_of(condition_class)) != 0 ? 1 : 0;
}

std::int32_t lrehdclasscheck1(const std::int32_t* set, const std::int32_t* condition_class) {
  return lrehdclasscheck1_c(set, *condition_class);
}
