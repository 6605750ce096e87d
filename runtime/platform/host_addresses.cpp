// Address routines of the host-language interface (see host_addresses.h).
#include "runtime/platform/host_addresses.h"

#include <cstring>

#include "runtime/platform/status.h"

namespace tavik {
namespace {

// Except for mdradc, the routines come in pairs: the _c form does the work and its twin forwards
// to it, first reading through a pointer any number it receives that way. Results that are codes
// pass through report, which writes the caller's status words and returns the same code. The two
// copy routines ask check_copy for that code before they touch memory. Nothing is kept between
// calls.
constexpr std::int32_t no_address = -1;
constexpr std::int32_t not_supported = -2;

// Returns what it stores, so a routine can set the status and end in one expression. The tests
// expect the second status word to change too, so callers pass room for two words.
std::int32_t report(std::int32_t* status, std::int32_t result) {
  set_status(status, result);
  return result;
}

// Result of a copy of n bytes to or from the address held in the variable: -1 when
// there is something to copy and no address.
std::int32_t check_copy(std::int32_t* status, void* const* address, std::int32_t n) {
  // The length is tested first: with n of 0 or less the address is not even read, and a null one
  // gives 0.
  return report(status, n > 0 && *address == nullptr ? no_address : 0);
}

}  // namespace
}  // namespace tavik

TAVIK_API void lrasz0_c(std::int32_t* word, std::int32_t value) { *word = value; }

TAVIK_API void lrasz0(std::int32_t* word, const std::int32_t* value, const void*, const void*) {
  lrasz0_c(word, *value);
}

TAVIK_API std::int32_t mdradp_c(std::int32_t* status, std::intptr_t* field, const void* address) {
  *field = reinterpret_cast<std::intptr_t>(address);
  return tavik::report(status, 0);
}

TAVIK_API std::int32_t mdradp(std::int32_t* status, std::intptr_t* field, const void* address) {
  return mdradp_c(status, field, address);
}

// The subtraction is done on integers because C++ defines pointer subtraction only within one
// array. With a at byte 10 and b at byte 50 the result is 40, and -40 the other way round.
TAVIK_API std::intptr_t mdrcra_c(std::intptr_t* field, const void* a, const void* b) {
  *field = reinterpret_cast<std::intptr_t>(b) - reinterpret_cast<std::intptr_t>(a);
  return *field;
}

TAVIK_API std::intptr_t mdrcra(std::intptr_t* field, const void* a, const void* b) { return mdrcra_c(field, a, b); }

TAVIK_API std::int32_t mdrmar_c(std::int32_t* status, void* const* address, const std::uint8_t* buffer,
                                std::int32_t offset, std::int32_t n) {
  // A result of 0 also covers n of 0 or less, so n is tested again; -3 cast to size_t would become
  // a huge length.
  if (tavik::check_copy(status, address, n) == 0 && n > 0) {
    std::memcpy(*address, buffer + offset, static_cast<std::size_t>(n));
  }
  return status[0];
}

TAVIK_API std::int32_t mdrmar(std::int32_t* status, void* const* address, const std::uint8_t* buffer,
                              const std::int32_t* offset, const std::int32_t* n) {
  return mdrmar_c(status, address, buffer, *offset, *n);
}

TAVIK_API std::int32_t mdrmra_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t offset,
                                void* const* address, std::int32_t n) {
  // The same guard as in mdrmar_c with the direction reversed. As memcpy is used, the two ranges
  // must not overlap.
  if (tavik::check_copy(status, address, n) == 0 && n > 0) {
    std::memcpy(buffer + offset, *address, static_cast<std::size_t>(n));
  }
  return status[0];
}

TAVIK_API std::int32_t mdrmra(std::int32_t* status, std::uint8_t* buffer, const std::int32_t* offset,
                              void* const* address, const std::int32_t* n) {
  return mdrmra_c(status, buffer, *offset, address, *n);
}

TAVIK_API std::int32_t mdradc(std::int32_t* status, std::int32_t* first, std::int32_t* second) {
  *first = 0;
  *second = 0;
  return tavik::report(status, tavik::not_supported);
}
