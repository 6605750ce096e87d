// Address routines of the host-language interface: storing a value at an address,
// taking an address or the distance of two addresses into a variable, and copying
// bytes between a buffer and an address held in a variable.
//
// Addresses are held in pointer-sized fields, never in a 32-bit word.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// Stores the value at the word address; the twin ignores its two last arguments.
TAVIK_API void lrasz0_c(std::int32_t* word, std::int32_t value);
TAVIK_API void lrasz0(std::int32_t* word, const std::int32_t* value, const void* ignored1, const void* ignored2);
// Stores the address into *field; result 0.
TAVIK_API std::int32_t mdradp_c(std::int32_t* status, std::intptr_t* field, const void* address);
TAVIK_API std::int32_t mdradp(std::int32_t* status, std::intptr_t* field, const void* address);
// Stores b - a (in bytes) into *field and returns it.
TAVIK_API std::intptr_t mdrcra_c(std::intptr_t* field, const void* a, const void* b);
TAVIK_API std::intptr_t mdrcra(std::intptr_t* field, const void* a, const void* b);
// Copies n bytes from buffer + offset to the address held in *address (mdrmar) or from
// there to buffer + offset (mdrmra). Result -1 when n > 0 and *address is null, else 0.
TAVIK_API std::int32_t mdrmar_c(std::int32_t* status, void* const* address, const std::uint8_t* buffer,
                                std::int32_t offset, std::int32_t n);
TAVIK_API std::int32_t mdrmar(std::int32_t* status, void* const* address, const std::uint8_t* buffer,
                              const std::int32_t* offset, const std::int32_t* n);
TAVIK_API std::int32_t mdrmra_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t offset,
                                void* const* address, std::int32_t n);
TAVIK_API std::int32_t mdrmra(std::int32_t* status, std::uint8_t* buffer, const std::int32_t* offset,
                              void* const* address, const std::int32_t* n);
// Not supported on this platform: both words 0, result -2.
TAVIK_API std::int32_t mdradc(std::int32_t* status, std::int32_t* first, std::int32_t* second);
