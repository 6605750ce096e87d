// Internal decimal numbers: the work form and the helpers every conversion shares (inside
// this module; other modules use the exported routines and, for the stored form itself,
// decimal_stored.h).
//
// Work form: the unpacked value every conversion goes through: sign, exponent and 46
// digit characters '0'..'9' (positions from p on hold '0').
#pragma once

#include <array>
#include <cstdint>

#include "types/decimal/decimal_stored.h"

namespace tavik {

// Digit positions of the work form.
inline constexpr int dec_work_digits = 46;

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
