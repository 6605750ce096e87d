// Character encodings: moving text between the system's four character shapes, and the
// small routines that fill, compare, skip and search in them, decode UTF-8 and tell
// whether the user's locale is a UTF-8 locale.
//
// The shapes are identified by the character format code, which is also the unit size:
//   1  8-bit, the byte is the Latin-1 code point
//   2  UTF-16 in host order (little-endian on this platform)
//   3  the NCHAR storage form: the code point in 3 bytes, most significant first
//   4  UCS-4 in host order (little-endian)
// The NCHAR storage form is what NCHAR columns hold on disk, and the UTF-16 and UCS-4
// buffers are exchanged with clients: their byte layouts are part of stored and exchanged
// formats and are built byte by byte in the stated order, never through struct overlays.
//
// Every routine works on the caller's buffers, allocates nothing and keeps no state.
// Destinations are filled and sources read in whole units only, so a byte length that
// is not a multiple of the unit size never leads to a partial unit being read or written.
// Results of the moves: 0 done, 1 non-blank source characters did not fit, -1 a character
// became 0xBF (191) in an 8-bit destination, -2 an invalid code point became U+FFFD,
// -4 bad format code (nothing written). Truncation together with a replacement gives 1.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

#include "runtime/platform/api.h"

// --- Moves between formats: blank-padded, truncation reported --------------------------

// Format 1, 2 or 4 into an 8-bit field; code points above 255 become 191.
TAVIK_API std::int32_t mdrmct_c(std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len,
                                const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len,
                                std::int32_t format);
// An 8-bit field into format 1, 2 or 4, one unit per byte.
TAVIK_API std::int32_t mdrmtc_c(std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len,
                                std::int32_t format, const std::uint8_t* src, std::int32_t src_off,
                                std::int32_t src_len);
// Format 1..4 into the NCHAR storage form.
TAVIK_API std::int32_t mdrmnt_c(std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len,
                                const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len,
                                std::int32_t format);
// The NCHAR storage form into format 1..4.
TAVIK_API std::int32_t mdrmtn_c(std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len,
                                std::int32_t format, const std::uint8_t* src, std::int32_t src_off,
                                std::int32_t src_len);
// As mdrmtn_c for formats 1, 2 and 4 without padding; *produced receives the bytes written.
TAVIK_API std::int32_t mdrmtnnopad_c(std::int32_t* produced, std::uint8_t* dst, std::int32_t dst_off,
                                     std::int32_t dst_len, std::int32_t format, const std::uint8_t* src,
                                     std::int32_t src_off, std::int32_t src_len);
// NCHAR storage form to NCHAR storage form with the code-point check; lengths in characters.
TAVIK_API std::int32_t mdrmnn_c(std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_chars,
                                const std::uint8_t* src, std::int32_t src_off, std::int32_t src_chars);

// --- Fixed-format arrays (counts in units or characters) --------------------------------

// n UCS-4 units to n bytes (191 above 255); -1 when any became 191, else 0.
TAVIK_API std::int32_t mdrmcu_c(std::uint8_t* dst, const std::uint32_t* src, std::int32_t n);
// n UTF-16 units to 8-bit characters (a surrogate pair is one character, 191); returns the
// number of characters produced.
TAVIK_API std::int32_t mdrmcw_c(std::uint8_t* dst, const std::uint16_t* src, std::int32_t n);
// n bytes to n UCS-4 units; returns 0.
TAVIK_API std::int32_t mdrmuc_c(std::uint32_t* dst, const std::uint8_t* src, std::int32_t n);
// n UTF-16 units to at most `capacity` code points; returns the number the whole source yields.
TAVIK_API std::int32_t mdrmuw_c(std::uint32_t* dst, std::int32_t capacity, const std::uint16_t* src,
                                std::int32_t n);
// n code points to at most `capacity` UTF-16 units; returns the number the whole source needs.
TAVIK_API std::int32_t mdrmwu_c(std::uint16_t* dst, std::int32_t capacity, const std::uint32_t* src,
                                std::int32_t n);
// Widen the n 8-bit characters at the start of the buffer in place to UTF-16 (2n bytes)
// or UCS-4 (4n bytes) units in host order.
TAVIK_API void mdrmwcb_c(std::uint8_t* buf, std::int32_t n);
TAVIK_API void mdrmucb_c(std::uint8_t* buf, std::int32_t n);
// Store the value into n bytes, 16-bit units or 32-bit units.
TAVIK_API void mdrflc_c(std::uint8_t* buf, std::int32_t n, std::int32_t value);
TAVIK_API void mdrflw_c(std::uint16_t* buf, std::int32_t n, std::int32_t value);
TAVIK_API void mdrflu_c(std::uint32_t* buf, std::int32_t n, std::int32_t value);
// Store the character n times in format 1..4; 0, or -4 for a bad format.
TAVIK_API std::int32_t mdrflt_c(std::uint8_t* buf, std::int32_t off, std::int32_t n, std::int32_t value,
                                std::int32_t format);
// The code point of the NCHAR character at the offset.
TAVIK_API std::int32_t mdrcin_c(const std::uint8_t* buf, std::int32_t off);
// -1, 0 or 1 by the first differing unit of two UCS-4 arrays (unsigned).
TAVIK_API std::int32_t mdrclu_c(const std::uint32_t* a, const std::uint32_t* b, std::int32_t n);

// --- Compare, skip and search (positions count from 0) ----------------------------------

// Compare two NCHAR strings (lengths in characters): 2 less, 3 equal, 4 greater.
TAVIK_API std::int32_t mdrcmn_c(const std::uint8_t* buf1, std::int32_t off1, std::int32_t len1,
                                const std::uint8_t* buf2, std::int32_t off2, std::int32_t len2);
// Skip: index of the first (n >= 0) or last (n < 0) character differing from the value;
// n, or -1 backwards, when there is none; -4 for a bad format.
TAVIK_API std::int32_t mdrskct_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n,
                                 std::int32_t value, std::int32_t format);
// Search: index of the first (n >= 0) or last (n < 0) occurrence of the value; n, or -1
// backwards, when absent; -4 for a bad format.
TAVIK_API std::int32_t mdrstct_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n,
                                 std::int32_t value, std::int32_t format);

// --- UTF-8 and the locale ----------------------------------------------------------------

// Decode UTF-8; store the first `capacity` code points; returns the number of valid
// characters in the source (may exceed the capacity).
TAVIK_API std::int32_t mdrmu8_c(std::uint32_t* dst, std::int32_t capacity, const std::uint8_t* src,
                                std::int32_t len);
// 1 when the first of LC_ALL, LC_CTYPE, LANG that is set names UTF-8, else 0.
TAVIK_API std::int32_t tavutf8();

// --- Wide characters of 1 to 4 bytes in host order ---------------------------------------

// Condition of walk_wchars: non-zero when the walk stops at the character.
using WideCondition = std::int32_t (*)(std::int32_t character, std::int32_t value);

// Visit the whole characters of width w of a field of |n| bytes (n < 0: `start` is the
// last character and the walk goes backwards); returns the byte position just past the
// first character for which the condition holds, counted from the field's start, or 0.
TAVIK_API std::int32_t walk_wchars(const std::uint8_t* start, std::int32_t n, std::int32_t value,
                                   std::int32_t width, WideCondition condition);
// Conditions: the character differs from the value (skip) or equals it (search).
TAVIK_API std::int32_t skw_condition(std::int32_t character, std::int32_t value);
TAVIK_API std::int32_t stw_condition(std::int32_t character, std::int32_t value);
// Skip and search in a field; the result is stored and returned.
TAVIK_API std::int32_t mdrskcw_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n,
                                 std::int32_t value, std::int32_t width, std::int32_t* result);
TAVIK_API std::int32_t mdrskcw(const std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
                               const std::int32_t* value, const std::int32_t* width, std::int32_t* result);
TAVIK_API std::int32_t mdrstcw_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n,
                                 std::int32_t value, std::int32_t width, std::int32_t* result);
TAVIK_API std::int32_t mdrstcw(const std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
                               const std::int32_t* value, const std::int32_t* width, std::int32_t* result);
// Fill the field with the character (whole characters only).
TAVIK_API void mdrmvfw_c(std::uint8_t* buf, std::int32_t off, std::int32_t n, std::int32_t value,
                         std::int32_t width);
TAVIK_API void mdrmvfw(std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
                       const std::int32_t* value, const std::int32_t* width);
// Wide to 8-bit, stopping with status -1 at the first character above 255.
TAVIK_API void mdrucslatin1_c(std::int32_t* status, std::uint8_t* dst, std::int32_t dst_off,
                              std::int32_t dst_len, const std::uint8_t* src, std::int32_t src_off,
                              std::int32_t src_len, std::int32_t width);
// 8-bit to wide, one character per byte.
TAVIK_API void mdrlatin1ucs_c(std::int32_t* status, std::uint8_t* dst, std::int32_t dst_off,
                              std::int32_t dst_len, const std::uint8_t* src, std::int32_t src_off,
                              std::int32_t src_len, std::int32_t width);
// Wide to 8-bit, characters above 255 written as \x and 2w upper-case hex digits;
// *count receives the bytes written.
TAVIK_API void mdrucslatin1i_c(std::int32_t* status, std::int32_t* count, std::uint8_t* dst,
                               std::int32_t dst_off, std::int32_t dst_len, const std::uint8_t* src,
                               std::int32_t src_off, std::int32_t src_len, std::int32_t width);
// 8-bit text with escapes to wide characters; *count receives the characters written;
// status -1 on a malformed escape.
TAVIK_API void mdrlatin1ucsi_c(std::int32_t* status, std::int32_t* count, std::uint8_t* dst,
                               std::int32_t dst_off, std::int32_t dst_len, const std::uint8_t* src,
                               std::int32_t src_off, std::int32_t src_len, std::int32_t width);

namespace tavik {

// Byte order of multi-byte units. The host forms (UTF-16 and UCS-4 buffers, wide
// characters) are little-endian on this platform; files and the NCHAR storage form state
// their own order.
enum class ByteOrder : std::uint8_t { big, little };
inline constexpr ByteOrder host_order = ByteOrder::little;

// The unsigned integer of `size` (1..4) bytes at p in the given order.
constexpr std::uint32_t load_unit(const std::uint8_t* p, int size, ByteOrder order) {
  std::uint32_t v = 0;
  for (int i = 0; i < size; ++i) {
    int at = order == ByteOrder::big ? i : size - 1 - i;
    v = v << 8 | p[at];
  }
  return v;
}

// Store the low `size` (1..4) bytes of v at p in the given order.
constexpr void store_unit(std::uint8_t* p, int size, std::uint32_t v, ByteOrder order) {
  for (int i = 0; i < size; ++i) {
    int at = order == ByteOrder::little ? i : size - 1 - i;
    p[at] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

// UTF-16 surrogates.
constexpr bool is_high_surrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_low_surrogate(std::uint32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }
constexpr bool is_surrogate(std::uint32_t u) { return u >= 0xD800 && u <= 0xDFFF; }
constexpr std::uint32_t combine_surrogates(std::uint32_t high, std::uint32_t low) {
  return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00);
}
// The pair of a code point in U+10000..U+10FFFF.
constexpr std::uint32_t high_surrogate_of(std::uint32_t cp) { return 0xD800 + ((cp - 0x10000) >> 10); }
constexpr std::uint32_t low_surrogate_of(std::uint32_t cp) { return 0xDC00 + ((cp - 0x10000) & 0x3FF); }

inline constexpr std::uint32_t kReplacementCharacter = 0xFFFD;
inline constexpr std::uint8_t kLatin1Replacement = 0xBF;  // inverted question mark
inline constexpr std::uint32_t kMaxCodePoint = 0x10FFFF;

// Whether each of the four NCHAR storage-form characters in the twelve bytes at `at` is below
// U+0100 (its two high bytes zero): read as two words at once, as texts mostly are such.
inline bool four_nchars_below_256(const std::uint8_t* at) {
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::uint64_t high_bytes_of_eight = 0xFFFF00FFFF00FFFF;
    constexpr std::uint32_t high_bytes_of_four = 0x00FFFF00;
    std::uint64_t first = 0;
    std::uint32_t last = 0;
    std::memcpy(&first, at, sizeof first);
    std::memcpy(&last, at + sizeof first, sizeof last);
    return (first & high_bytes_of_eight) == 0 && (last & high_bytes_of_four) == 0;
  } else {
    return (at[0] | at[1] | at[3] | at[4] | at[6] | at[7] | at[9] | at[10]) == 0;
  }
}

}  // namespace tavik
