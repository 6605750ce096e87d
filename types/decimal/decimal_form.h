// Internal decimal numbers: the stored form, the work form and the helpers every
// conversion shares (inside this module; other modules use the exported routines).
//
// Stored form (a stored format: it sits in records and index keys and travels to clients;
// it must not change). A value of precision p (1..45) takes (p+4)/2 bytes and stands for
// 0.d1 d2 ... dp x 10^e with d1 != 0:
//   byte 0 and the high nibble of byte 1: the exponent field F = e + 3072 (12 bits);
//   the low nibble of byte 1: d1; every further byte: two digits, high nibble first;
//   for an even p the last low nibble is a spare position that always holds 0.
//   Zero is 0x80 followed by 0x00 bytes, NULL is 0xFF in every byte, and a negative value
//   is the bitwise complement of every byte of its magnitude's form.
// An unsigned byte comparison of two values of one precision gives their numeric order
// (NULL above every value); indexes and sort keys rely on it.
//
// Work form: the unpacked value every conversion goes through: sign, exponent and 46
// digit characters '0'..'9' (positions from p on hold '0').
#pragma once

#include <array>
#include <cstdint>

namespace tavik {

// Stored-form constants (part of the stored format).
inline constexpr std::int32_t dec_max_precision = 45;
inline constexpr std::int32_t dec_max_bytes = 24;        // (45 + 4) / 2
inline constexpr std::int32_t dec_exponent_bias = 3072;  // F = e + 3072
inline constexpr std::uint8_t dec_null_byte = 0xFF;
inline constexpr std::uint8_t dec_zero_byte = 0x80;
inline constexpr std::uint8_t dec_sign_bit = 0x80;  // set in byte 0 of zero and positive values
// Exponents of well-formed stored values, and the wider range the conversions and the
// arithmetic accept for results (smaller results become zero, larger ones overflow).
inline constexpr std::int32_t dec_min_stored_exponent = -999;
inline constexpr std::int32_t dec_max_stored_exponent = 999;
inline constexpr std::int32_t dec_min_exponent = -998;
inline constexpr std::int32_t dec_max_exponent = 1000;
// Exponents that still encode with byte 0 in 0x81..0xFE (so never as zero or NULL).
inline constexpr std::int32_t dec_min_encodable_exponent = 0x810 - dec_exponent_bias;
inline constexpr std::int32_t dec_max_encodable_exponent = 0xFEF - dec_exponent_bias;
// Digit positions of the work form.
inline constexpr int dec_work_digits = 46;

// Descriptor words: base (added to the value's address), precision, scale (-1 floating).
inline constexpr int desc_base = 0;
inline constexpr int desc_precision = 1;
inline constexpr int desc_scale = 2;

constexpr bool valid_precision(std::int32_t p) { return p >= 1 && p <= dec_max_precision; }
constexpr bool valid_scale(std::int32_t s, std::int32_t p) { return s >= -1 && s <= p; }
constexpr int stored_length(std::int32_t p) { return (p + 4) / 2; }

// The value a descriptor addresses in a buffer.
inline std::uint8_t* value_at(std::uint8_t* buf, const std::int32_t* desc) { return buf + desc[desc_base]; }
inline const std::uint8_t* value_at(const std::uint8_t* buf, const std::int32_t* desc) {
  return buf + desc[desc_base];
}

constexpr bool is_null(const std::uint8_t* v) { return v[0] == dec_null_byte; }
constexpr bool is_zero(const std::uint8_t* v) { return v[0] == dec_zero_byte; }
constexpr bool is_negative(const std::uint8_t* v) { return v[0] < dec_sign_bit; }

// The digits of a stored value that is neither NULL nor zero can be computed with: the
// first digit 1..9 and every later nibble (the spare one of an even precision included)
// 0..9. Only damaged or foreign bytes fail it.
bool digits_well_formed(const std::uint8_t* v, std::int32_t p);

// NULL: (p+4)/2 bytes of 0xFF, at most 24, one byte when p is 0 or less.
void setnull(std::uint8_t* v, std::int32_t p);
// Zero: 0x80, then 0x00 bytes.
void setzero(std::uint8_t* v, std::int32_t p);

struct WorkForm {
  std::int32_t precision = 0;
  std::int32_t sign = 1;  // 1 positive or zero, 0 negative
  std::int32_t even = 0;  // 1 when the precision is even
  std::int32_t exponent = 0;
  std::array<char, dec_work_digits> digits{};

  bool negative() const { return sign == 0; }
  // Sets precision, sign and exponent and fills every digit with '0'.
  void reset(std::int32_t p, bool negative_value = false, std::int32_t e = 0);
  bool all_zero() const;
  // Number of digits up to the last one that is not '0' (0 for zero).
  int significant() const;
  // Clears the digits from position k on; true when one of them was not '0'.
  bool clear_from(int k);
  // True when a digit from position k on is not '0'.
  bool any_from(int k) const;
  // Rounds at position k (0..45): a digit of '5' or more there adds one at k - 1 with
  // decimal carry (a carry out of the first digit gives 1 and raises the exponent); the
  // digits from k on are cleared. k = 0 makes the value one unit of the next power of ten
  // or zero. Returns true when it rounded up.
  bool round_at(int k);
};

// Unpacks a stored value (not NULL) of precision p. Zero unpacks as sign 1, exponent 0.
void movetowa(const std::uint8_t* v, std::int32_t p, WorkForm& wa);
// Packs the work form into (p+4)/2 bytes. Leading '0' digits are taken out (the exponent
// follows), an all-zero value packs as zero, and for an even precision a digit in the
// spare position is cleared and raises `lost`. Returns false, with the value NULL, when the
// exponent cannot be encoded at all.
bool movefromwa(WorkForm& wa, std::uint8_t* v, bool& lost);

// The start of a routine that changes a value in place: bad arguments (a bad precision,
// or `args_ok` false) make the value NULL with status -5, NULL stays NULL (status 1) and
// zero stays zero (status 0). Returns true when the value is nonzero and the routine
// goes on.
bool in_place_start(std::int32_t* status, std::uint8_t* v, std::int32_t p, bool args_ok = true);

// Digits to keep for a target scale (-1 floating): the first p, or s + e; when the
// integer part does not fit (s > p - e) it is p and `overflow` is set.
int digits_to_keep(std::int32_t p, std::int32_t s, std::int64_t e, bool& overflow);

// Fills a text field with '.', the text form of NULL (nothing for a length below 1).
void setnullc(std::uint8_t* buf, std::int32_t offset, std::int32_t length);

// Longest text field the text conversions accept.
inline constexpr std::int32_t dec_max_text = 32768;

// The text parser behind mdrcxc_c: parses text[start, start + length) into the value the
// descriptor addresses in buf and sets the status word. Rounding off truncates; rounding on
// keeps one more digit and rounds half away from zero (the double conversion uses it).
void cxc(std::int32_t* status, std::uint8_t* buf, const std::int32_t* desc, const std::uint8_t* text,
         std::int32_t start, std::int32_t length, bool rounding);

}  // namespace tavik
