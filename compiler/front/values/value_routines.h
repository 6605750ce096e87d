// Compiler value routines: small services that every phase of the SQL compiler, the
// optimizer, the code generator and the DDL executors share. Storage widths by data
// type, conversions of literal texts, the classification of numeric literals, the maps
// between the catalog's, the compiler's and the client's type codes, constant values and
// capped division for cost estimates, and the push of a whole list onto the traversal
// stack.
//
// Texts are a byte buffer, an offset and a length. Statuses are 0 on success.
#pragma once

#include <cstdint>

#include "runtime/platform/api.h"

namespace tavik::compiler {
struct CompileContext;
}

// --- Storage widths in bytes ---------------------------------------------------------------
// By compiler type and length or precision; the high word completes a large object's
// 64-bit maximum length.
TAVIK_API std::int32_t qqxwdt(std::int32_t type, std::int32_t length, std::int32_t high);
TAVIK_API std::int32_t qqnwdt(std::int32_t precision);
TAVIK_API std::int32_t qqcwdt(std::int32_t length);
TAVIK_API std::int32_t qquwdt(std::int32_t length);
// Decimal digits of v (1 for every v up to 9); width of v as an internal decimal.
TAVIK_API std::int32_t qqlsiz(std::int32_t v);
TAVIK_API std::int32_t qqlwdt(std::int32_t v);

// --- Literal conversions -------------------------------------------------------------------
// A datetime or interval literal text for compiler type 10-25 into its stored form in a
// destination of `length` bytes; `value_length` is the converter's value length in/out.
// `signed_` keeps an interval's sign.
TAVIK_API void qqmtdc(std::int32_t* status, std::uint8_t* destination, std::int32_t length,
                      const std::uint8_t* text, std::int32_t offset, std::int32_t text_length,
                      std::int32_t* value_length, std::int32_t type, std::int32_t signed_);
// Text or 32-bit integer to an internal decimal of the given precision and scale.
TAVIK_API void qqmcxc(std::int32_t* status, std::uint8_t* destination, std::int32_t precision,
                      const std::uint8_t* text, std::int32_t offset, std::int32_t length, std::int32_t scale);
TAVIK_API void qqmcxi(std::int32_t* status, std::uint8_t* destination, std::int32_t precision,
                      std::int32_t scale, std::int32_t value);
// Truncates an internal decimal value of the given precision to precision a and scale b.
TAVIK_API void qqmtrx(std::int32_t* status, std::uint8_t* value, std::int32_t precision, std::int32_t a,
                      std::int32_t b);
// A counted string (length word, then the characters) to a 32-bit integer; failure gives
// result -1 and status -1.
TAVIK_API void qqcosi(std::int32_t* status, std::int32_t* result, const std::uint8_t* counted);
// An integer as 11 right-aligned characters and a zero byte (12 bytes from offset).
TAVIK_API void qqcois(tavik::compiler::CompileContext* ctx, std::uint8_t* buffer, std::int32_t offset,
                      std::int32_t value);
// Classifies a numeric literal: status 0 with its precision and scale (-1 for floating
// point), 1 when it is not a number, -8 when it is empty.
TAVIK_API void qqmprx(std::int32_t* status, std::int32_t* precision, std::int32_t* scale,
                      const std::uint8_t* text, std::int32_t offset, std::int32_t length);

namespace tavik::compiler {
// Whether a literal that qqmprx classified (its status, precision and scale) is an exact
// number with at most `room` digits before its point, which converts at that precision and
// scale 0 without fault: the scan alone vouches for it, no conversion needs to try.
constexpr bool exact_literal_fits(std::int32_t status, std::int32_t precision, std::int32_t scale,
                                  std::int32_t room) {
  return status == 0 && scale >= 0 && precision - scale <= room;
}
}  // namespace tavik::compiler

// --- Cost arithmetic and comparisons ---------------------------------------------------------
// The value of a constant of the given compiler type for cost estimates.
TAVIK_API double qqsvtf(tavik::compiler::CompileContext* ctx, const std::uint8_t* value, std::int32_t offset,
                        std::int32_t length, std::int32_t type);
// a / b, capped at +-1.7e37.
TAVIK_API double qqsdiv(double a, double b);
// 0 when the zero-terminated texts are equal, else the difference of the first differing
// bytes.
TAVIK_API std::int32_t qqstcm(const std::uint8_t* a, const std::uint8_t* b);

// --- Type code maps --------------------------------------------------------------------------
// Client type code of a data type node (four words), negated when nullable.
TAVIK_API std::int32_t qqtycv(const std::int32_t* type, std::int32_t nullable, std::int32_t non_negative);
// 1..16 for the datetime and interval types, 0 otherwise.
TAVIK_API std::int32_t qqcdop(std::int32_t type);
// Compiler type of a catalog (dictionary) type code.
TAVIK_API std::int32_t qqctct(std::int32_t dictionary_type);

namespace tavik::compiler {
// Compiler type of a client type code of a caller's host-variable list: the eight codes
// that qqtycv gives CHARACTER, DECIMAL, INTEGER, FLOAT, VARCHAR, BLOB, CLOB and NCLOB;
// 0 for every other code.
std::int32_t compiler_type_of_host(std::int32_t host);
}  // namespace tavik::compiler

// --- Traversal stack ---------------------------------------------------------------------------
// Pushes (action, sub-action, element) for every element of the list so that the elements
// come off in list order; returns the list unchanged and its length in `count`.
TAVIK_API std::int32_t qqxlps(tavik::compiler::CompileContext* ctx, std::int32_t action,
                              std::int32_t sub_action, std::int32_t list, std::int32_t* count);
