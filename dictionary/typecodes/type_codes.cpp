// The type specification check and the conversion between type codes and their catalog
// names, both driven by the table of codes in type_codes.h.
#include "dictionary/typecodes/type_codes.h"

#include <algorithm>

#include "types/decimal/decimal_display.h"

namespace {

using namespace tavik::dictionary::typecodes;

// find_type_code indexes the table by code, and every name fits a name field.
constexpr bool table_is_sound() {
  for (std::size_t i = 0; i < type_codes.size(); ++i) {
    const TypeCode& t = type_codes[i];
    if (t.code != first_code + static_cast<std::int32_t>(i)) return false;
    constexpr auto field = static_cast<std::size_t>(name_field_bytes);
    if (t.name.size() > field || t.qualifier.size() > field) return false;
  }
  return true;
}
static_assert(table_is_sound());

// Whether lo <= v <= hi. The values are widened so that lengths near the ends of the word
// range cannot wrap into a valid range; 0 and negative lengths fail like any other.
constexpr bool in_range(std::int64_t v, std::int64_t lo, std::int64_t hi) { return v >= lo && v <= hi; }

// Bytes of an internal decimal number of that many digits.
constexpr std::int32_t decimal_bytes(std::int32_t digits) { return (digits + 4) / 2; }

// The outcome of a check: a status, and for an accepted specification its description.
struct Description {
  std::int32_t status = accepted;
  std::int32_t size = 0;
  std::int32_t decimals = 0;
  std::int32_t storage = 0;
};

constexpr Description refused(std::int32_t status) { return {status}; }

// A length word of -1 means none was written where the type has a default.
constexpr std::int32_t or_default(std::int32_t word, std::int32_t fallback) {
  return word == -1 ? fallback : word;
}

Description describe(const TypeCode& type, std::int32_t length, std::int32_t scale) {
  switch (type.rule) {
    case SizeRule::fixed:
      return {accepted, type.size, type.decimals, type.storage};
    case SizeRule::length:
    case SizeRule::binary_varying: {
      length = or_default(length, 1);
      if (!in_range(length, 1, type.max_length)) return refused(bad_length);
      std::int32_t storage = type.factor * length + 1;
      // The varying binary value's length prefix counts here; the character types'
      // prefixes are added by the callers.
      if (type.rule == SizeRule::binary_varying) storage += dgvbl1_c(length);
      return {accepted, length, 0, storage};
    }
    case SizeRule::decimal_precision: {
      // A scale without a precision is not written by the compiler; the scale is 0 then.
      if (length == -1) scale = 0;
      length = or_default(length, default_precision);
      if (!in_range(length, 1, max_precision)) return refused(bad_length);
      scale = or_default(scale, 0);
      if (!in_range(scale, 0, length)) return refused(bad_scale);
      return {accepted, length, scale, decimal_bytes(length)};
    }
    case SizeRule::precision:
      if (!in_range(length, 1, max_precision)) return refused(bad_length);
      return {accepted, length, type.decimals, decimal_bytes(length)};
    case SizeRule::date:
      if (length != date_length) return refused(bad_length);
      if (scale != 0) return refused(bad_scale);
      return {accepted, length, 0, decimal_bytes(length)};
    case SizeRule::time_fraction:
      // The length counts the fixed digits and the fraction digits.
      if (std::int64_t{length} - type.digits != scale) return refused(bad_length);
      if (!in_range(scale, 0, max_fraction)) return refused(bad_scale);
      return {accepted, length, scale, decimal_bytes(length)};
    case SizeRule::interval:
      if (!in_range(std::int64_t{length} - type.digits, 1, max_leading_precision)) return refused(bad_length);
      return {accepted, length, 0, decimal_bytes(length)};
    case SizeRule::interval_seconds:
      if (!in_range(scale, 0, max_fraction)) return refused(bad_scale);
      if (!in_range(std::int64_t{length} - scale - type.digits, 1, max_leading_precision)) {
        return refused(bad_length);
      }
      return {accepted, length, scale, decimal_bytes(length)};
    case SizeRule::large_object: {
      // The scale word is the high word of the 64-bit length; it is kept as the decimals.
      const std::int32_t high = scale;
      const std::int32_t low = high == 0 && length == 0 ? default_lob_length : length;
      return {accepted, low, high, dglbl1_c(high, low) + lob_id_bytes};
    }
  }
  return refused(bad_code);
}

// Whether a blank-padded field holds the text: equal once the text is padded with blanks.
bool field_holds(const std::uint8_t* field, std::string_view text) {
  for (std::size_t i = 0; i < static_cast<std::size_t>(name_field_bytes); ++i) {
    const auto expected = static_cast<std::uint8_t>(i < text.size() ? text[i] : ' ');
    if (field[i] != expected) return false;
  }
  return true;
}

void fill_field(std::uint8_t* field, std::string_view text) {
  std::uint8_t* end = std::copy(text.begin(), text.end(), field);
  std::fill(end, field + name_field_bytes, static_cast<std::uint8_t>(' '));
}

}  // namespace

TAVIK_API void ddtps2(std::int32_t* status, const std::int32_t* specification, std::int32_t* description,
                      std::int32_t* flag) {
  const std::int32_t code = specification[type_spec::code];
  const TypeCode* type = find_type_code(code);
  if (type == nullptr) {
    status[0] = bad_code;
    return;
  }
  const Description d = describe(*type, specification[type_spec::length], specification[type_spec::scale]);
  status[0] = d.status;
  if (d.status != accepted) return;
  description[desc::code] = code;
  description[desc::size] = d.size;
  description[desc::decimals] = d.decimals;
  description[desc::storage] = d.storage;
  *flag = type->level2 ? 1 : 0;
}

TAVIK_API void ddndt2_c(std::int32_t direction, std::int32_t* code, std::uint8_t* name,
                        std::uint8_t* qualifier) {
  if (direction == name_to_code) {
    // Table order decides: the interval entries share one name and differ in qualifier.
    const auto* match = std::find_if(type_codes.begin(), type_codes.end(), [&](const TypeCode& t) {
      return field_holds(name, t.name) && (t.qualifier.empty() || field_holds(qualifier, t.qualifier));
    });
    *code = match == type_codes.end() ? unknown : match->code;
  } else if (direction == code_to_name) {
    const TypeCode* type = find_type_code(*code);
    if (type == nullptr) return;
    fill_field(name, type->name);
    if (!type->qualifier.empty()) fill_field(qualifier, type->qualifier);
  }
}
