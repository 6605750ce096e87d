// Byte and character buffer primitives: the field routines every layer calls on hot paths.
//
// Each routine is one pass over the caller's bytes, with no allocation; moves and fills go
// through the C library's block routines. The only state is the pair of case tables,
// statically initialised for Latin-1 and changed only through mdrsct_c.
#include "runtime/text/bytes.h"

#include <emmintrin.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <string_view>
#include <type_traits>

namespace tavik {

// A byte without a case partner maps to itself, so translation needs no letter test: alc_tolow
// holds 0x61 at both 0x41 and 0x61, and 0x35 at 0x35.
CaseTable alc_tolow = latin1_case_table(LetterCase::lower);
CaseTable alc_toupp = latin1_case_table(LetterCase::upper);

}  // namespace tavik

namespace {

// Shared by the routine that stores the indicator and those that test it, so both sides change
// together.
constexpr std::uint8_t kNullIndicator = 255;
constexpr std::uint8_t kBlank = 0x20;

// The |n| bytes at the offset; the sign of n only chooses the scan direction. The
// magnitude is taken in unsigned arithmetic so that the most negative length is no overflow.
std::string_view field(const std::uint8_t* buf, std::int32_t off, std::int32_t n) {
  // The view starts at the offset for either sign; a negative n does not mean bytes before it. For
  // n = -5 the cast gives 4294967291, and subtracting that from 0 modulo 2^32 gives 5.
  auto len = static_cast<std::uint32_t>(n);
  if (n < 0) len = 0u - len;
  return {reinterpret_cast<const char*>(buf + off), len};
}

// A 0-based index as a 1-based position, "not found" as 0.
std::int32_t position(std::size_t index) {
  return index == std::string_view::npos ? 0 : static_cast<std::int32_t>(index + 1);
}

// padded_compare adds its lengths to pointers and needs them non-negative; a negative length
// passed through here counts as an empty string.
std::int32_t at_least_zero(std::int32_t n) { return n < 0 ? 0 : n; }

// Compare of two strings, the shorter extended with the pad byte: 0 when equal, otherwise
// +p or -p for the first differing 1-based position p, + when string a is the greater.
std::int32_t padded_compare(const std::uint8_t* a, std::int32_t len_a, const std::uint8_t* b,
                            std::int32_t len_b, std::uint8_t pad) {
  std::int32_t common = std::min(len_a, len_b);
  // Only a's range is given an end, which is enough because b also holds at least `common` bytes.
  // For "abc" against "abd" the scan stops at index 2, so p is 3 and the result -3.
  auto [pa, pb] = std::mismatch(a, a + common, b);
  if (pa != a + common) {
    auto p = static_cast<std::int32_t>(pa - a) + 1;
    return *pa > *pb ? p : -p;
  }
  // Only the longer string has bytes left; the shorter one contributes the pad there.
  bool a_longer = len_a > len_b;
  // With equal lengths b is picked, but the range left to scan is then empty and the result is 0.
  const std::uint8_t* longer = a_longer ? a : b;
  const std::uint8_t* end = longer + (a_longer ? len_a : len_b);
  const std::uint8_t* diff = std::find_if(longer + common, end, [pad](std::uint8_t c) { return c != pad; });
  if (diff == end) return 0;
  auto p = static_cast<std::int32_t>(diff - longer) + 1;
  // The surplus byte may sort below the pad, so the longer string is not always the greater. With
  // a blank pad, "a" plus a tab (0x09) against "a" gives -2, while "a!" (0x21) against "a" gives
  // +2.
  bool a_greater = a_longer ? *diff > pad : pad > *diff;
  return a_greater ? p : -p;
}

// Compare class of an ordered comparison result: 2 less, 3 equal, 4 greater.
std::int32_t compare_class(std::int32_t order) { return order < 0 ? 2 : order == 0 ? 3 : 4; }

// Looks only at the byte at each offset. The value proper starts one byte later, which is why the
// callers add 1 before comparing.
bool either_null(const std::uint8_t* buf1, std::int32_t off1, const std::uint8_t* buf2,
                 std::int32_t off2) {
  return buf1[off1] == kNullIndicator || buf2[off2] == kNullIndicator;
}

// 1-based position of the first byte whose class entry shares a bit with the mask (when
// `shares`) or shares none (otherwise); 0 when there is no such byte.
std::int32_t first_of_class(const std::uint8_t* bytes, std::int32_t n, const std::uint8_t* classes,
                            std::uint8_t mask, bool shares) {
  // The index into the class table is an unsigned byte, so the table needs 256 entries. For n
  // below 1 the loop does not run and the result is 0.
  for (std::int32_t i = 0; i < n; ++i) {
    if (((classes[bytes[i]] & mask) != 0) == shares) return i + 1;
  }
  return 0;
}

// The mask comes by value, so the whole run uses one mask even when the mask byte itself lies
// among the bytes being changed. The operators yield int, hence the cast back to a byte.
template <typename Op>
void combine(std::uint8_t* bytes, std::int32_t n, std::uint8_t mask, Op op) {
  for (std::int32_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(op(bytes[i], mask));
}

// Set or clear the bit under `mask` in one unit (byte of a bit string or word of a bit
// map): 1 when the bit already had the wanted state, else 0.
template <typename Unit>
std::int32_t change_bit(Unit& unit, std::uint32_t mask, bool set) {
  // Widening goes through the unsigned type of the same size, so the value is never sign-extended
  // and one 32-bit mask type serves both bytes and words.
  auto old = static_cast<std::uint32_t>(static_cast<std::make_unsigned_t<Unit>>(unit));
  bool was_set = (old & mask) != 0;
  // For a byte unit, ~mask also has ones above bit 7; old has zeros there, so the cast back loses
  // nothing.
  unit = static_cast<Unit>(set ? old | mask : old & ~mask);
  return was_set == set ? 1 : 0;
}

// Lies outside the 0 and 1 of the bit routines and the -1 of mdrfcm_c, so a caller can tell a
// negative argument from a real answer.
constexpr std::int32_t kNegativeBit = -2;

// Bit 0 is the high-order bit of its byte: i = 10 falls in byte 1 with mask 0x80 >> 2 = 0x20. The
// index must be non-negative, since i % 8 would otherwise be a negative shift count.
std::uint8_t string_bit_mask(std::int32_t i) { return static_cast<std::uint8_t>(0x80u >> (i % 8)); }
// Bit 0 is the low-order bit here, the reverse of bit strings, so the two layouts cannot be mixed
// over the same storage. For i = 33 the mask is 2, in word 1.
std::uint32_t map_bit_mask(std::int32_t i) { return 1u << (i % 32); }

// The sign has to be tested before the division: i / 8 rounds toward zero, so -1 would otherwise
// land in byte 0. There is no upper limit check; the caller must own byte i / 8.
void change_string_bit(std::int32_t* result, std::uint8_t* bits, std::int32_t i, bool set) {
  *result = i < 0 ? kNegativeBit : change_bit(bits[i / 8], string_bit_mask(i), set);
}

void change_map_bit(std::int32_t* result, std::int32_t* map, std::int32_t i, bool set) {
  *result = i < 0 ? kNegativeBit : change_bit(map[i / 32], map_bit_mask(i), set);
}

// Shift counts modulo 32 in unsigned arithmetic; a width of 0 (or 32) gives an empty mask.
std::uint32_t field_shift(std::int32_t p) { return static_cast<std::uint32_t>(p) % 32u; }
// For p = 4 and n = 3 this is 7 << 4 = 0x70. A field running past bit 31 loses its upper part: p =
// 30 and n = 4 leave 0xC0000000. A width of 32 counts as 0, so no mask covers the whole word.
std::uint32_t field_mask(std::int32_t p, std::int32_t n) {
  std::uint32_t width = static_cast<std::uint32_t>(n) % 32u;
  return ((1u << width) - 1u) << field_shift(p);
}

// Bits outside the mask keep their old value, and a value too wide for the field is cut rather
// than spilling into its neighbours.
void replace_field(std::int32_t* word, std::uint32_t mask, std::uint32_t bits) {
  auto old = static_cast<std::uint32_t>(*word);
  *word = static_cast<std::int32_t>((old & ~mask) | (bits & mask));
}

}  // namespace

// --- Moves and fills ---------------------------------------------------------------

void mdrmvc_c(std::uint8_t* dst, std::int32_t dst_off, std::int32_t dst_len,
              const std::uint8_t* src, std::int32_t src_off, std::int32_t src_len,
              const std::uint8_t* fill) {
  // Leaving early also keeps the clamp below valid, as its upper bound must not be less than its
  // lower bound of 0.
  if (dst_len < 1) return;
  // A negative source length copies nothing and the whole destination is filled. With dst_len 8
  // and src_len 3, three bytes are copied and five filled.
  std::int32_t copied = std::clamp(src_len, 0, dst_len);
  // memcpy requires that the two ranges do not overlap.
  if (copied > 0) std::memcpy(dst + dst_off, src + src_off, static_cast<std::size_t>(copied));
  // The fill byte is read only when the source is too short, and only after the copy.
  if (copied < dst_len) {
    std::memset(dst + dst_off + copied, *fill, static_cast<std::size_t>(dst_len - copied));
  }
}

// The offsets and lengths are loaded before the call, so they keep their old values even if they
// are stored inside the destination.
void mdrmvc(std::uint8_t* dst, const std::int32_t* dst_off, const std::int32_t* dst_len,
            const std::uint8_t* src, const std::int32_t* src_off, const std::int32_t* src_len,
            const std::uint8_t* fill) {
  mdrmvc_c(dst, *dst_off, *dst_len, src, *src_off, *src_len, fill);
}

void mdrmvf(std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
            const std::uint8_t* fill) {
  // The test must come before the cast, because a negative count would become a huge size_t.
  if (*n > 0) std::memset(buf + *off, *fill, static_cast<std::size_t>(*n));
}

void mdrmvb(std::uint8_t* dst, const std::int32_t* dst_off, const std::uint8_t* src,
            const std::int32_t* src_off, const std::int32_t* n) {
  if (*n > 0) std::memcpy(dst + *dst_off, src + *src_off, static_cast<std::size_t>(*n));
}

void mdrmbb(std::uint8_t* dst, const std::int32_t* dst_off, const std::uint8_t* src,
            const std::int32_t* src_off, const std::int32_t* n) {
  // memmove gives the result of copying through a temporary, so a field can be shifted by a few
  // bytes within its own buffer in either direction.
  if (*n > 0) std::memmove(dst + *dst_off, src + *src_off, static_cast<std::size_t>(*n));
}

void mdrmvw(std::int32_t* dst, const std::int32_t* src, const std::int32_t* n) {
  // The count is widened before the multiplication, so the byte size is not computed in 32 bits.
  if (*n > 0) std::memcpy(dst, src, static_cast<std::size_t>(*n) * sizeof(std::int32_t));
}

void mdrmbi(std::uint8_t* buf, const std::int32_t* off, const std::int32_t* value) {
  // Values outside 0..255 wrap modulo 256: 300 stores 44, and -1 stores 255, the same byte as the
  // NULL indicator.
  buf[*off] = static_cast<std::uint8_t>(*value);
}

void mdrmib(std::int32_t* value, const std::uint8_t* buf, const std::int32_t* off) {
  *value = buf[*off];
}

// --- Compares ------------------------------------------------------------------------

std::int32_t mdrclbf_c(const std::uint8_t* a, const std::uint8_t* b, std::int32_t n) {
  if (n < 1) return 0;
  int order = std::memcmp(a, b, static_cast<std::size_t>(n));
  // memcmp promises only the sign of its result, so it is reduced to -1, 0 or 1 here.
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

std::int32_t mdrclb(const std::uint8_t* buf1, const std::int32_t* off1, const std::uint8_t* buf2,
                    const std::int32_t* off2, const std::int32_t* n, std::int32_t* result) {
  *result = mdrclbf_c(buf1 + *off1, buf2 + *off2, *n);
  return *result;
}

void mdrclc_c(const std::uint8_t* buf1, std::int32_t off1, std::int32_t len1,
              const std::uint8_t* buf2, std::int32_t off2, std::int32_t len2,
              const std::uint8_t* pad, std::int32_t* result) {
  *result = padded_compare(buf1 + off1, at_least_zero(len1), buf2 + off2, at_least_zero(len2), *pad);
}

void mdrclc(const std::uint8_t* buf1, const std::int32_t* off1, const std::int32_t* len1,
            const std::uint8_t* buf2, const std::int32_t* off2, const std::int32_t* len2,
            const std::uint8_t* pad, std::int32_t* result) {
  mdrclc_c(buf1, *off1, *len1, buf2, *off2, *len2, pad, result);
}

std::int32_t mdrcmb_c(const std::uint8_t* buf1, std::int32_t off1, const std::uint8_t* buf2,
                      std::int32_t off2, std::int32_t n) {
  // One NULL is enough for class 1, and two NULLs also give 1 rather than 3 for equal.
  if (either_null(buf1, off1, buf2, off2)) return 1;
  // n counts the value bytes only, without the indicator in front of them.
  return compare_class(mdrclbf_c(buf1 + off1 + 1, buf2 + off2 + 1, n));
}

std::int32_t mdrcmc_c(const std::uint8_t* buf1, std::int32_t off1, std::int32_t len1,
                      const std::uint8_t* buf2, std::int32_t off2, std::int32_t len2) {
  if (either_null(buf1, off1, buf2, off2)) return 1;
  // As with mdrcmb_c, the lengths leave out the indicator. Only the sign of the padded compare
  // matters here, so "ab" against "ab" with three trailing blanks is class 3.
  return compare_class(padded_compare(buf1 + off1 + 1, at_least_zero(len1), buf2 + off2 + 1,
                                      at_least_zero(len2), kBlank));
}

// --- Searches and scans -------------------------------------------------------------

void mdrskc_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n, const std::uint8_t* ch,
              std::int32_t* result) {
  std::string_view bytes = field(buf, off, n);
  auto c = static_cast<char>(*ch);
  if (n >= 0) {
    *result = position(bytes.find_first_not_of(c));
    return;
  }
  // A backward skip mostly measures a blank-padded name field, whose tail is the pad: it is
  // passed sixteen bytes at a time, the last non-pad byte of a block found from the mask of
  // its bytes that equal the pad, and then eight at a time while they last.
  std::size_t end = bytes.size();
  constexpr std::size_t block = sizeof(__m128i);
  constexpr unsigned all_pads = (1u << block) - 1;
  const __m128i pads = _mm_set1_epi8(c);
  for (; end >= block; end -= block) {
    // The unaligned load is needed because a field may start at any address; the loop condition
    // keeps all sixteen bytes inside the field.
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + end - block));
    // Bit k of the mask stands for byte k of the block. Inverting also sets the 16 bits above the
    // block, which must be masked off or `others` would never be 0.
    const unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, pads))) & all_pads;
    // bit_width gives the 1-based place of the highest set bit, the last non-pad byte. For 40
    // bytes of which the first 20 are non-pad, the first block is all pad and `end` drops to 24;
    // the next has bits 0 to 11 set, so the result is 24 - 16 + 12 = 20.
    if (others != 0) {
      *result = static_cast<std::int32_t>(end - block + static_cast<std::size_t>(std::bit_width(others)));
      return;
    }
  }
  // The multiplication copies the byte into all eight places without carries: 0x20 gives
  // 0x2020202020202020. As all bytes are equal, the machine's byte order does not matter.
  const std::uint64_t eight_pads = 0x0101010101010101u * *ch;
  // Fewer than 16 bytes remain, so at most one step succeeds. On a mismatch `end` stays put and
  // the byte loop finds the exact place within those eight.
  for (std::uint64_t eight = 0; end >= sizeof eight; end -= sizeof eight) {
    std::memcpy(&eight, bytes.data() + end - sizeof eight, sizeof eight);
    if (eight != eight_pads) break;
  }
  while (end > 0 && bytes[end - 1] == c) --end;
  *result = static_cast<std::int32_t>(end);
}

void mdrskc(const std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
            const std::uint8_t* ch, std::int32_t* result) {
  mdrskc_c(buf, *off, *n, ch, result);
}

void mdrstc_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n, const std::uint8_t* ch,
              std::int32_t* result) {
  // An empty field finds nothing in either direction and gives 0.
  std::string_view bytes = field(buf, off, n);
  auto c = static_cast<char>(*ch);
  *result = position(n < 0 ? bytes.rfind(c) : bytes.find(c));
}

void mdrstc(const std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
            const std::uint8_t* ch, std::int32_t* result) {
  mdrstc_c(buf, *off, *n, ch, result);
}

void mdrsmc_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n, const std::uint8_t* pat,
              std::int32_t pat_off, std::int32_t m, std::int32_t* result) {
  *result = 0;
  // An empty pattern counts as absent; the string_view searches would instead report a match.
  if (m < 1 || n == 0) return;
  std::string_view bytes = field(buf, off, n);
  std::string_view pattern = field(pat, pat_off, m);
  // For "bc" in "abcabc" the forward search starts its match at 1 and yields 3, the backward one
  // starts at 4 and yields 6. A pattern longer than the field leaves the 0 stored above.
  std::size_t start = n < 0 ? bytes.rfind(pattern) : bytes.find(pattern);
  // The end position of the match: callers subtract m to count the bytes before it.
  if (start != std::string_view::npos) *result = static_cast<std::int32_t>(start) + m;
}

void mdrsmc(const std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
            const std::uint8_t* pat, const std::int32_t* pat_off, const std::int32_t* m,
            std::int32_t* result) {
  mdrsmc_c(buf, *off, *n, pat, *pat_off, *m, result);
}

// A negative n is no backward scan here, unlike in mdrskc_c and mdrstc_c; it gives 0.
void mdrscc_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n,
              const std::uint8_t* classes, const std::uint8_t* mask, std::int32_t* result) {
  *result = first_of_class(buf + off, n, classes, *mask, true);
}

void mdrspc_c(const std::uint8_t* buf, std::int32_t off, std::int32_t n,
              const std::uint8_t* classes, const std::uint8_t* mask, std::int32_t* result) {
  *result = first_of_class(buf + off, n, classes, *mask, false);
}

// --- Translation and case -----------------------------------------------------------

void mdrtrc_c(std::uint8_t* buf, std::int32_t off, std::int32_t n, const std::uint8_t* table) {
  std::uint8_t* bytes = buf + off;
  // Each position is read and replaced once, so a mapped byte is not mapped again, and the field
  // keeps its length.
  for (std::int32_t i = 0; i < n; ++i) bytes[i] = table[bytes[i]];
}

void mdrtrc(std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
            const std::uint8_t* table) {
  mdrtrc_c(buf, *off, *n, table);
}

void mdralc_c(std::uint8_t* buf, std::int32_t off, std::int32_t n, std::int32_t mode) {
  if (mode == 1) mdrtrc_c(buf, off, n, tavik::alc_tolow.data());
  if (mode == 2) mdrtrc_c(buf, off, n, tavik::alc_toupp.data());
}

void mdralc(std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
            const std::int32_t* mode) {
  mdralc_c(buf, *off, *n, *mode);
}

void mdrsct_c(const std::uint8_t* from, const std::uint8_t* to, std::int32_t mode) {
  // Only one direction changes. To add a letter pair, call once with mode 1 from capital to small
  // and once with mode 2 from small to capital.
  if (mode == 1) tavik::alc_tolow[*from] = *to;
  if (mode == 2) tavik::alc_toupp[*from] = *to;
}

void mdrsct(const std::uint8_t* from, const std::uint8_t* to, const std::int32_t* mode) {
  mdrsct_c(from, to, *mode);
}

// --- Byte masks ---------------------------------------------------------------------

void mdrand_c(std::uint8_t* buf, std::int32_t off, std::int32_t n, const std::uint8_t* mask,
              std::int32_t mask_off) {
  // The mask byte is read even when n is below 1, so its address must be valid. A mask of 0xDF
  // turns 0x61 into 0x41.
  combine(buf + off, n, mask[mask_off], std::bit_and<>{});
}

void mdrand(std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
            const std::uint8_t* mask, const std::int32_t* mask_off) {
  mdrand_c(buf, *off, *n, mask, *mask_off);
}

void mdrior_c(std::uint8_t* buf, std::int32_t off, std::int32_t n, const std::uint8_t* mask,
              std::int32_t mask_off) {
  combine(buf + off, n, mask[mask_off], std::bit_or<>{});
}

void mdrior(std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
            const std::uint8_t* mask, const std::int32_t* mask_off) {
  mdrior_c(buf, *off, *n, mask, *mask_off);
}

void mdrxor_c(std::uint8_t* buf, std::int32_t off, std::int32_t n, const std::uint8_t* mask,
              std::int32_t mask_off) {
  // Applying the same mask a second time restores the field.
  combine(buf + off, n, mask[mask_off], std::bit_xor<>{});
}

void mdrxor(std::uint8_t* buf, const std::int32_t* off, const std::int32_t* n,
            const std::uint8_t* mask, const std::int32_t* mask_off) {
  mdrxor_c(buf, *off, *n, mask, *mask_off);
}

// --- Bit strings --------------------------------------------------------------------

void mdrsbt_c(std::int32_t* result, std::uint8_t* bits, std::int32_t i) {
  change_string_bit(result, bits, i, true);
}

void mdrsbt(std::int32_t* result, std::uint8_t* bits, const std::int32_t* i) {
  mdrsbt_c(result, bits, *i);
}

void mdrcbt_c(std::int32_t* result, std::uint8_t* bits, std::int32_t i) {
  change_string_bit(result, bits, i, false);
}

void mdrcbt(std::int32_t* result, std::uint8_t* bits, const std::int32_t* i) {
  mdrcbt_c(result, bits, *i);
}

std::int32_t mdrxbt_c(const std::uint8_t* bits, std::int32_t i) {
  // Must precede the indexing, for the same reason as in change_string_bit.
  if (i < 0) return kNegativeBit;
  return (bits[i / 8] & string_bit_mask(i)) != 0 ? 1 : 0;
}

std::int32_t mdrxbt(const std::uint8_t* bits, const std::int32_t* i) { return mdrxbt_c(bits, *i); }

// --- Bit maps -----------------------------------------------------------------------

void mdrsbm_c(std::int32_t* result, std::int32_t* map, std::int32_t i) {
  change_map_bit(result, map, i, true);
}

void mdrsbm(std::int32_t* result, std::int32_t* map, const std::int32_t* i) {
  mdrsbm_c(result, map, *i);
}

void mdrcbm_c(std::int32_t* result, std::int32_t* map, std::int32_t i) {
  change_map_bit(result, map, i, false);
}

void mdrcbm(std::int32_t* result, std::int32_t* map, const std::int32_t* i) {
  mdrcbm_c(result, map, *i);
}

std::int32_t mdrxbm_c(const std::int32_t* map, std::int32_t i) {
  if (i < 0) return kNegativeBit;
  return (static_cast<std::uint32_t>(map[i / 32]) & map_bit_mask(i)) != 0 ? 1 : 0;
}

std::int32_t mdrxbm(const std::int32_t* map, const std::int32_t* i) { return mdrxbm_c(map, *i); }

std::int32_t mdrfcm_c(const std::int32_t* map, std::int32_t w) {
  if (w < 0) return kNegativeBit;
  // A word of -1 has all 32 bits set, so full words are passed over without looking at single
  // bits.
  const std::int32_t* full_end = std::find_if(map, map + w, [](std::int32_t word) { return word != -1; });
  // An empty map ends up here too, because the search over no words returns its end.
  if (full_end == map + w) return -1;
  auto word = static_cast<std::uint32_t>(*full_end);
  // The count of trailing ones is the index of the lowest clear bit, and is below 32 since the
  // word is not full. For the words -1 and 7 this is 1 * 32 + 3 = 35.
  return static_cast<std::int32_t>((full_end - map) * 32 + std::countr_one(word));
}

std::int32_t mdrfcm(const std::int32_t* map, const std::int32_t* w) { return mdrfcm_c(map, *w); }

// --- Bit fields of a word -----------------------------------------------------------

std::int32_t mdrxbts_c(std::int32_t word, std::int32_t p, std::int32_t n) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(word) & field_mask(p, n));
}

std::int32_t mdrxbts(const std::int32_t* word, const std::int32_t* p, const std::int32_t* n) {
  return mdrxbts_c(*word, *p, *n);
}

std::int32_t mdrxbts0_c(std::int32_t word, std::int32_t p, std::int32_t n) {
  std::uint32_t bits = static_cast<std::uint32_t>(word) & field_mask(p, n);
  // The shift is done unsigned, so a field that reaches bit 31 comes down with zeros above it. For
  // word 0xAB0 with p = 4 and n = 4 the result is 0xB, where mdrxbts_c gives 0xB0.
  return static_cast<std::int32_t>(bits >> field_shift(p));
}

void mdrsbts_c(std::int32_t* word, std::int32_t p, std::int32_t n, std::int32_t value) {
  replace_field(word, field_mask(p, n), static_cast<std::uint32_t>(value));
}

void mdrsbts0_c(std::int32_t* word, std::int32_t p, std::int32_t n, std::int32_t value) {
  // The value is shifted before masking, so 5 at p = 4 equals passing 0x50 to mdrsbts_c. A width
  // of 0 leaves the word as it was.
  replace_field(word, field_mask(p, n), static_cast<std::uint32_t>(value) << field_shift(p));
}

// --- NULL indicator byte ------------------------------------------------------------

void mdrsnv_c(std::uint8_t* buf, std::int32_t off) { buf[off] = kNullIndicator; }

void mdrsnv(std::uint8_t* buf, const std::int32_t* off) { mdrsnv_c(buf, *off); }

std::int32_t mdrtnv_c(const std::uint8_t* buf, std::int32_t off) {
  std::uint8_t indicator = buf[off];
  return indicator == kNullIndicator ? 1 : indicator == 0 ? 2 : 3;
}
