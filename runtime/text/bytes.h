// Byte and character buffer primitives: move, fill, compare, search, translate, mask and
// bit-address fixed-length fields, and set or test NULL indicator bytes.
//
// A field is a buffer, a 0-based byte offset and a signed length. Every engine layer keeps
// its character data in such blank-padded fields and relies on the exact results at the
// edges: a move or fill with a length below 1 writes nothing, positions are 1-based with 0
// for "none", bytes compare as unsigned values. The routines allocate nothing, never fail
// and keep no state but the two process-wide case tables.
//
// Routines ending in _c take scalars by value; their twins without the suffix (and the
// routines that have no _c form) take every argument by reference. Character arguments
// (fill, pad, search, case-table entries, class mask) are the address of one byte in both
// forms.
#pragma once

#include <array>
#include <cstdint>

#include "runtime/platform/api.h"

// --- Moves and fills ---------------------------------------------------------------

// Copy min(d, s) bytes from the source field and fill the rest of the d bytes with *fill.
TAVIK_API void mdrmvc_c(std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len,
                        const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len,
                        const std::uint8_t* fill);
TAVIK_API void mdrmvc(std::uint8_t* dst, const std::int32_t* dst_off, const std::int32_t* dst_len,
                      const std::uint8_t* src, const std::int32_t* src_off,
                      const std::int32_t* src_len, const std::uint8_t* fill);
// Set n bytes to *fill.
TAVIK_API void mdrmvf(std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
                      const std::uint8_t* fill);
// Copy n bytes between fields that do not overlap.
TAVIK_API void mdrmvb(std::uint8_t* dst, const std::int32_t* dst_off, const std::uint8_t* src,
                      const std::int32_t* src_off, const std::int32_t* n);
// Copy n bytes between fields that may overlap.
TAVIK_API void mdrmbb(std::uint8_t* dst, const std::int32_t* dst_off, const std::uint8_t* src,
                      const std::int32_t* src_off, const std::int32_t* n);
// Copy n 32-bit words.
TAVIK_API void mdrmvw(std::int32_t* dst, const std::int32_t* src, const std::int32_t* n);
// Store the low-order byte of *value at buf[*off].
TAVIK_API void mdrmbi(std::uint8_t* buf, const std::int32_t* off, const std::int32_t* value);
// Set *value to buf[*off] (0..255).
TAVIK_API void mdrmib(std::int32_t* value, const std::uint8_t* buf, const std::int32_t* off);

// --- Compares ------------------------------------------------------------------------

// -1, 0 or 1 by the first differing byte of two n-byte strings; 0 when n < 1.
TAVIK_API std::int32_t mdrclbf_c(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n);
// mdrclbf_c on two fields; the result is stored and returned.
TAVIK_API std::int32_t mdrclb(const std::uint8_t* buf1, const std::int32_t* off1,
                              const std::uint8_t* buf2, const std::int32_t* off2,
                              const std::int32_t* n, std::int32_t* result);
// Padded compare: 0 when equal, else +-(1-based position of the first difference).
TAVIK_API void mdrclc_c(const std::uint8_t* buf1, std::int32_t off1, std::int32_t len1,
                        const std::uint8_t* buf2, std::int32_t off2, std::int32_t len2,
                        const std::uint8_t* pad, std::int32_t* result);
TAVIK_API void mdrclc(const std::uint8_t* buf1, const std::int32_t* off1, const std::int32_t* len1,
                      const std::uint8_t* buf2, const std::int32_t* off2, const std::int32_t* len2,
                      const std::uint8_t* pad, std::int32_t* result);
// NULL-aware compare of equal-length values: 1 NULL, 2 less, 3 equal, 4 greater.
TAVIK_API std::int32_t mdrcmb_c(const std::uint8_t* buf1, std::int32_t off1,
                                const std::uint8_t* buf2, std::int32_t off2, std::int32_t n);
// NULL-aware blank-padded compare of character values: 1 NULL, 2 less, 3 equal, 4 greater.
TAVIK_API std::int32_t mdrcmc_c(const std::uint8_t* buf1, std::int32_t off1, std::int32_t len1,
                                const std::uint8_t* buf2, std::int32_t off2, std::int32_t len2);

// --- Searches and scans -------------------------------------------------------------

// Skip: position of the first (n > 0) or last (n < 0) byte differing from *ch; 0 if none.
TAVIK_API void mdrskc_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n,
                        const std::uint8_t* ch, std::int32_t* result);
TAVIK_API void mdrskc(const std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
                      const std::uint8_t* ch, std::int32_t* result);
// Search: position of the first (n >= 0) or last (n < 0) occurrence of *ch; 0 if absent.
TAVIK_API void mdrstc_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n,
                        const std::uint8_t* ch, std::int32_t* result);
TAVIK_API void mdrstc(const std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
                      const std::uint8_t* ch, std::int32_t* result);
// String search, leftmost (n > 0) or rightmost (n < 0): 1-based position of the match's
// last byte; 0 when absent.
TAVIK_API void mdrsmc_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n,
                        const std::uint8_t* pat, std::int32_t pat_off, std::int32_t m,
                        std::int32_t* result);
TAVIK_API void mdrsmc(const std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
                      const std::uint8_t* pat, const std::int32_t* pat_off, const std::int32_t* m,
                      std::int32_t* result);
// Position of the first byte whose class-table entry shares a bit with *mask; 0 if none.
TAVIK_API void mdrscc_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n,
                        const std::uint8_t* classes, const std::uint8_t* mask,
                        std::int32_t* result);
// Position of the first byte whose class-table entry shares no bit with *mask; 0 if none.
TAVIK_API void mdrspc_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n,
                        const std::uint8_t* classes, const std::uint8_t* mask,
                        std::int32_t* result);

// --- Translation and case -----------------------------------------------------------

// Replace each of the n bytes b by table[b].
TAVIK_API void mdrtrc_c(std::uint8_t* buf, std::int32_t off, std::int32_t n,
                        const std::uint8_t* table);
TAVIK_API void mdrtrc(std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
                      const std::uint8_t* table);
// Mode 1: lower case, mode 2: upper case through the case tables; other modes: nothing.
TAVIK_API void mdralc_c(std::uint8_t* buf, std::int32_t off, std::int32_t n, std::int32_t mode);
TAVIK_API void mdralc(std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
                      const std::int32_t* mode);
// Set one case-table entry: mode 1 the lower-case table, mode 2 the upper-case table.
TAVIK_API void mdrsct_c(const std::uint8_t* from, const std::uint8_t* to, std::int32_t mode);
TAVIK_API void mdrsct(const std::uint8_t* from, const std::uint8_t* to, const std::int32_t* mode);

// --- Byte masks: each of the n bytes combined with the one byte mask[mask_off] -----------

TAVIK_API void mdrand_c(std::uint8_t* buf, std::int32_t off, std::int32_t n,
                        const std::uint8_t* mask, std::int32_t mask_off);
TAVIK_API void mdrand(std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
                      const std::uint8_t* mask, const std::int32_t* mask_off);
TAVIK_API void mdrior_c(std::uint8_t* buf, std::int32_t off, std::int32_t n,
                        const std::uint8_t* mask, std::int32_t mask_off);
TAVIK_API void mdrior(std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
                      const std::uint8_t* mask, const std::int32_t* mask_off);
TAVIK_API void mdrxor_c(std::uint8_t* buf, std::int32_t off, std::int32_t n,
                        const std::uint8_t* mask, std::int32_t mask_off);
TAVIK_API void mdrxor(std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
                      const std::uint8_t* mask, const std::int32_t* mask_off);

// --- Bit strings: bit i is 0x80 >> (i % 8) of byte i / 8 ----------------------------------

// Set bit i; *result 0 when it was clear, 1 when already set, -2 when i < 0.
TAVIK_API void mdrsbt_c(std::int32_t* result, std::uint8_t* bits, std::int32_t i);
TAVIK_API void mdrsbt(std::int32_t* result, std::uint8_t* bits, const std::int32_t* i);
// Clear bit i; *result 0 when it was set, 1 when already clear, -2 when i < 0.
TAVIK_API void mdrcbt_c(std::int32_t* result, std::uint8_t* bits, std::int32_t i);
TAVIK_API void mdrcbt(std::int32_t* result, std::uint8_t* bits, const std::int32_t* i);
// 1 when bit i is set, 0 when clear, -2 when i < 0.
TAVIK_API std::int32_t mdrxbt_c(const std::uint8_t* bits, std::int32_t i);
TAVIK_API std::int32_t mdrxbt(const std::uint8_t* bits, const std::int32_t* i);

// --- Bit maps: bit i is 1 << (i % 32) of word i / 32 --------------------------------------

// Set, clear and test bit i, with the results of the bit-string routines.
TAVIK_API void mdrsbm_c(std::int32_t* result, std::int32_t* map, std::int32_t i);
TAVIK_API void mdrsbm(std::int32_t* result, std::int32_t* map, const std::int32_t* i);
TAVIK_API void mdrcbm_c(std::int32_t* result, std::int32_t* map, std::int32_t i);
TAVIK_API void mdrcbm(std::int32_t* result, std::int32_t* map, const std::int32_t* i);
TAVIK_API std::int32_t mdrxbm_c(const std::int32_t* map, std::int32_t i);
TAVIK_API std::int32_t mdrxbm(const std::int32_t* map, const std::int32_t* i);
// Number of the first clear bit of w words; -1 when all are set or w = 0, -2 when w < 0.
TAVIK_API std::int32_t mdrfcm_c(const std::int32_t* map, std::int32_t w);
TAVIK_API std::int32_t mdrfcm(const std::int32_t* map, const std::int32_t* w);

// --- Bit fields of a word: mask ((1 << n) - 1) << p, shift counts modulo 32 ---------------

// The word masked to the field, left in place.
TAVIK_API std::int32_t mdrxbts_c(std::int32_t word, std::int32_t p, std::int32_t n);
TAVIK_API std::int32_t mdrxbts(const std::int32_t* word, const std::int32_t* p,
                               const std::int32_t* n);
// The field shifted down to bit 0.
TAVIK_API std::int32_t mdrxbts0_c(std::int32_t word, std::int32_t p, std::int32_t n);
// Replace the field by the bits of value under the mask (value already in position).
TAVIK_API void mdrsbts_c(std::int32_t* word, std::int32_t p, std::int32_t n, std::int32_t value);
// Replace the field by value shifted up by p.
TAVIK_API void mdrsbts0_c(std::int32_t* word, std::int32_t p, std::int32_t n, std::int32_t value);

// --- NULL indicator byte (255 marks NULL) ---------------------------------------------

// Store 255 at buf[off].
TAVIK_API void mdrsnv_c(std::uint8_t* buf, std::int32_t off);
TAVIK_API void mdrsnv(std::uint8_t* buf, const std::int32_t* off);
// 1 when buf[off] is 255, 2 when it is 0, 3 otherwise.
TAVIK_API std::int32_t mdrtnv_c(const std::uint8_t* buf, std::int32_t off);

namespace tavik {

using CaseTable = std::array<std::uint8_t, 256>;

enum class LetterCase { lower, upper };

// Latin-1 case mapping: the initial contents of the process-wide case tables, also used
// where a fixed mapping is wanted. Capitals sit 0x20 below their small letters in both
// halves of the code; 0xD7 and 0xF7 (multiplication and division signs) share the accented
// block without being letters, and 0xDF and 0xFF have no single-byte partner.
constexpr CaseTable latin1_case_table(LetterCase to) {
  CaseTable table{};
  for (unsigned b = 0; b < 256; ++b) table[b] = static_cast<std::uint8_t>(b);
  for (unsigned cap = 0; cap < 256; ++cap) {
    bool letter = (cap >= 0x41 && cap <= 0x5A) || (cap >= 0xC0 && cap <= 0xDE && cap != 0xD7);
    if (!letter) continue;
    if (to == LetterCase::lower) {
      table[cap] = static_cast<std::uint8_t>(cap + 0x20);
    } else {
      table[cap + 0x20] = static_cast<std::uint8_t>(cap);
    }
  }
  return table;
}

// The process-wide case tables read by mdralc_c and changed entry by entry by mdrsct_c
// (without a lock: callers change them only while one thread runs).
extern CaseTable alc_tolow;
extern CaseTable alc_toupp;

}  // namespace tavik
