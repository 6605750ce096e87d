// Unicode strings: small string objects of 32-bit code points for names, rule texts and
// identifiers, and the memory routines through which they (and the collation compiler)
// take SQL-pool storage.
//
// A memory handle is the address of the caller's recovery point. memoryNew never returns
// on exhaustion: it jumps to that point with the value 1. Every operation allocates before
// it changes its object, so an object is left as it was when the jump happens; frames
// between the recovery point and memoryNew must be trivially destructible.
//
// A string owns its value (capacity > 0, freed or grown only then) or borrows the
// caller's array (capacity 0). Owned values built by copying or appending keep a code
// point 0 after the last one, not counted in the length.
#pragma once

#include <csetjmp>
#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik {

using MemoryHandle = std::jmp_buf*;

struct UnicodeString {
  MemoryHandle handle;
  std::uint32_t* value;
  std::int32_t length;    // code points
  std::int32_t capacity;  // bytes of owned storage, 0 when borrowed or none
};

}  // namespace tavik

// n bytes from the process's SQL pool (not cleared), aligned for any object; null for
// n < 1; on exhaustion control goes to the handle's recovery point.
TAVIK_API void* memoryNew(tavik::MemoryHandle handle, std::int32_t n);
// Frees an area of memoryNew; null is ignored.
TAVIK_API void memoryDelete(tavik::MemoryHandle handle, void* address);

TAVIK_API tavik::UnicodeString* unistrNew(tavik::MemoryHandle handle, std::int32_t n);
TAVIK_API tavik::UnicodeString* unistrNewFromLiteral(tavik::MemoryHandle handle, const char* text);
TAVIK_API tavik::UnicodeString* unistrNewFromConstant(tavik::MemoryHandle handle, const std::uint8_t* bytes,
                                                      std::int32_t n);
TAVIK_API tavik::UnicodeString* unistrNewFromValue(tavik::MemoryHandle handle, std::uint32_t* value, std::int32_t n);
TAVIK_API tavik::UnicodeString* unistrNewFromUniChr(tavik::MemoryHandle handle, const std::uint32_t* value,
                                                    std::int32_t n);
TAVIK_API tavik::UnicodeString* unistrNewFromNCHAR(tavik::MemoryHandle handle, const std::uint8_t* bytes,
                                                   std::int32_t n);
TAVIK_API tavik::UnicodeString* unistrNewQuoted(tavik::MemoryHandle handle, const tavik::UnicodeString* string);

TAVIK_API tavik::UnicodeString* unistrReplaceValue(tavik::UnicodeString* string, std::uint32_t* value,
                                                   std::int32_t n);
TAVIK_API tavik::UnicodeString* unistrAppend(tavik::UnicodeString* string, const tavik::UnicodeString* other);
TAVIK_API tavik::UnicodeString* unistrAppendLiteral(tavik::UnicodeString* string, const char* text);
TAVIK_API tavik::UnicodeString* unistrAppendQuoted(tavik::UnicodeString* string, const tavik::UnicodeString* other);
TAVIK_API tavik::UnicodeString* unistrToIdentifier(tavik::UnicodeString* string);
TAVIK_API tavik::UnicodeString* unistrToUpperCase(tavik::UnicodeString* string);
TAVIK_API tavik::UnicodeString* unistrToLowerCase(tavik::UnicodeString* string);
TAVIK_API tavik::UnicodeString* unistrNormalizeToNFC(tavik::UnicodeString* string);
TAVIK_API tavik::UnicodeString* unistrNormalizeToNFD(tavik::UnicodeString* string);

TAVIK_API std::int32_t unistrIsEqual(const tavik::UnicodeString* string, const tavik::UnicodeString* other);
TAVIK_API std::int32_t unistrIsEqualLiteral(const tavik::UnicodeString* string, const char* text);
TAVIK_API std::uint32_t* unistrValue(const tavik::UnicodeString* string);
TAVIK_API std::int32_t unistrLength(const tavik::UnicodeString* string);
// The decimal value of at most 9 digits of any script; -1 otherwise; 0 when empty.
TAVIK_API std::int32_t unistrInteger(const tavik::UnicodeString* string);
TAVIK_API void unistrDelete(tavik::UnicodeString* string);
