// Value moves of internal statements: the parameters a caller puts into the statement's
// data area before it runs and the results it takes out after each execution or fetch.
//
// A value lies in slot k of the parameter (or result) slot table of the statement's active
// program: the section descriptor's word 12 (14) gives the table's distance from the
// descriptor, and slot k is the word pair {byte offset in the data area, length L}. Slot
// forms: an indicator byte (0 present, 255 NULL) and L-1 bytes for character and binary
// values (3 bytes a character for national ones); an internal decimal number of precision
// 2L-3 filling all L bytes for numbers; a varying value takes slot k for the characters and
// k+1 for the length. The routines trust k: the caller moves into the slots of the internal
// statement it loaded itself. Status: the first word, 0 on success.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

// --- Into parameter slots -------------------------------------------------------------
// Indicator 0 and the L-1 data bytes from source + offset.
TAVIK_API void dsmsa2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, const std::uint8_t* source,
                        std::int32_t offset);
TAVIK_API void dsmsa2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      const std::uint8_t* source, const std::int32_t* offset);
TAVIK_API void dsmsc2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, const std::uint8_t* source,
                        std::int32_t offset);
TAVIK_API void dsmsc2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      const std::uint8_t* source, const std::int32_t* offset);
// Indicator 0, min(n, L-1) bytes, the rest zero bytes (al) or blanks (cl).
TAVIK_API void dsmsal2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, const std::uint8_t* source,
                         std::int32_t offset, std::int32_t n);
TAVIK_API void dsmsal2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                       const std::uint8_t* source, const std::int32_t* offset, const std::int32_t* n);
TAVIK_API void dsmscl2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, const std::uint8_t* source,
                         std::int32_t offset, std::int32_t n);
TAVIK_API void dsmscl2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                       const std::uint8_t* source, const std::int32_t* offset, const std::int32_t* n);
// Varying characters: as dsmscl2_c into slot k, then the number of bytes stored into k+1.
TAVIK_API void dsmsv2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, const std::uint8_t* source,
                        std::int32_t offset, std::int32_t n);
TAVIK_API void dsmsv2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      const std::uint8_t* source, const std::int32_t* offset, const std::int32_t* n);
// Varying national characters: n characters of 3 bytes from source + 3c, national blank
// padded, then the number of characters stored into k+1.
TAVIK_API void dsmsvn2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, const std::uint8_t* source,
                         std::int32_t c, std::int32_t n);
TAVIK_API void dsmsvn2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                       const std::uint8_t* source, const std::int32_t* c, const std::int32_t* n);
// NULL: all L bytes 255.
TAVIK_API void dsmsn2_c(std::int32_t* status, std::int32_t stm, std::int32_t k);
TAVIK_API void dsmsn2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k);
// All L bytes from source + offset.
TAVIK_API void dsmsb2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, const std::uint8_t* source,
                        std::int32_t offset);
TAVIK_API void dsmsb2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      const std::uint8_t* source, const std::int32_t* offset);
// A 32-bit integer, or a 64-bit one as high and low word, as a number of precision 2L-3.
TAVIK_API void dsmsi2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::int32_t value);
TAVIK_API void dsmsi2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      const std::int32_t* value);
TAVIK_API void dsmsbi2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::int32_t high,
                         std::int32_t low);
TAVIK_API void dsmsbi2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                       const std::int32_t* high, const std::int32_t* low);
// The session's current SQL path (387 bytes); -19052 for a slot of another length.
TAVIK_API void dslph2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::int32_t session);
TAVIK_API void dslph2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      const std::int32_t* session);

// --- Out of result slots --------------------------------------------------------------
// The L-1 data bytes to destination + offset; -1 for NULL.
TAVIK_API void dsmas2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::uint8_t* destination,
                        std::int32_t offset);
TAVIK_API void dsmas2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      std::uint8_t* destination, const std::int32_t* offset);
TAVIK_API void dsmcs2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::uint8_t* destination,
                        std::int32_t offset);
TAVIK_API void dsmcs2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      std::uint8_t* destination, const std::int32_t* offset);
// All L bytes.
TAVIK_API void dsmbs2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::uint8_t* destination,
                        std::int32_t offset);
TAVIK_API void dsmbs2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      std::uint8_t* destination, const std::int32_t* offset);
// The number as a 32-bit or 64-bit integer; the conversion's status.
TAVIK_API void dsmis2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::int32_t* value);
TAVIK_API void dsmis2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      std::int32_t* value);
TAVIK_API void dsmbis2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::int32_t* high,
                         std::int32_t* low);
TAVIK_API void dsmbis2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                       std::int32_t* high, std::int32_t* low);
// Varying values: the length from slot k+1, at most what slot k holds, and that many bytes
// (characters of 3 bytes for the national forms); -1 and length 0 for NULL.
TAVIK_API void dsmvs2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::uint8_t* destination,
                        std::int32_t offset, std::int32_t* length);
TAVIK_API void dsmvs2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                      std::uint8_t* destination, const std::int32_t* offset, std::int32_t* length);
TAVIK_API void dsmvsn2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::uint8_t* destination,
                         std::int32_t c, std::int32_t* length);
TAVIK_API void dsmvsn2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                       std::uint8_t* destination, const std::int32_t* c, std::int32_t* length);
TAVIK_API void dsmvsnb2_c(std::int32_t* status, std::int32_t stm, std::int32_t k, std::uint8_t* destination,
                          std::int32_t offset, std::int32_t* length);
TAVIK_API void dsmvsnb2(std::int32_t* status, const std::int32_t* stm, const std::int32_t* k,
                        std::uint8_t* destination, const std::int32_t* offset, std::int32_t* length);
