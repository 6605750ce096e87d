#include "client/hli/host_conversion.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <span>

#include "client/hli/conversion_internal.h"
#include "client/hli/lob_host.h"
#include "client/hli/lob_transfer.h"
#include "client/hli/row_cells.h"
#include "client/hli/state.h"
#include "runtime/text/encodings.h"
#include "types/cast/lob_value.h"
#include "types/datetime/datetime_convert.h"
#include "types/datetime/datetime_form.h"
#include "types/datetime/datetime_format.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_display.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/decimal_packed.h"
#include "types/decimal/decimal_stored.h"
#include "types/decimal/decimal_text.h"
#include "types/decimal/direct_integer.h"
#include "types/decimal/numeric_status.h"

namespace tavik::hli {

std::int32_t server_type_class(std::int32_t server_type) {
  switch (server_type < 0 ? -server_type : server_type) {
    case 1: case 5: return server_class::character;
    case 2: case 3: case 4: case 6: case 7: case 8: case 9: case 10:
    case 28: case 29: case 30: case 31: case 32: case 33: return server_class::number;
    case 11: return server_class::varchar;
    case 12: case 13: case 14: case 15: case 16: case 17: case 18: case 19: case 20:
    case 21: case 22: case 23: case 24: case 25: case 26: case 27: return server_class::datetime;
    case 34: return server_class::binary;
    case 35: return server_class::varbinary;
    case 37: return server_class::blob;
    case 38: return server_class::clob;
    case 39: return server_class::nchar;
    case 40: return server_class::nvarchar;
    case 41: return server_class::nclob;
    default: return server_class::unknown;
  }
}

namespace conv {

std::span<std::uint8_t, work_bytes> work() {
  // One buffer for every conversion: they run one at a time under the interface lock.
  static std::array<std::uint8_t, work_bytes> buffer{};
  return buffer;
}

std::int32_t number_code(std::int32_t k, bool text_source) {
  if (k == num_null && text_source) return conv_code::not_a_number;
  return -(10206 + k);
}

std::int32_t datetime_code(std::int32_t k, std::int32_t type) {
  return (datetime_type(type) >= 4 ? -10330 : -10320) + k;
}

NumberDesc number_desc(const Value& v) { return {0, v.length, v.scale}; }

DateDesc date_desc(const Value& v) {
  return {0, v.length, v.scale, dtcb4m[static_cast<std::size_t>(datetime_type(v.type))]};
}

namespace {
// The length number's descriptor and place behind the data of a varying value.
NumberDesc length_number_desc(const Value& v) { return {1 + v.length * unit_of(v.cls), dgvpr1_c(v.length), 0}; }
}  // namespace

std::int32_t varying_length(const Value& v, std::int32_t& status) {
  status = 0;
  if (v.known_length >= 0) return v.known_length;
  const NumberDesc d = length_number_desc(v);
  // Nearly every length number is in its plain form; the general reader judges the others.
  std::int32_t length = plain_count(v.at + d[desc_base], d[desc_precision]);
  if (length < 0) mdrc32x(&status, &length, v.at, d.data());
  if (status == 0 && (length < 0 || length > v.length)) status = num_bad_arg;
  return length;
}

void set_varying_length(const Value& v, std::int32_t length) {
  const NumberDesc d = length_number_desc(v);
  std::int32_t status = 0;
  mdrcx32_c(&status, v.at, d.data(), length);
}

std::int32_t put_text(const Value& v, const std::uint8_t* text, std::int32_t count, std::int32_t format,
                      std::int32_t varying) {
  if (char_lob(v.cls)) return lob_put(v, text, count * (format == 3 ? 3 : format), format);
  if (!text_class(v.cls)) return conv_code::restricted;
  v.at[0] = 0;
  const std::int32_t unit = unit_of(v.cls);
  const std::int32_t bytes = count * (format == 3 ? 3 : format);
  std::int32_t result = 0;
  if (unit == 3) {
    result = mdrmnt_c(v.at, 1, v.length * 3, text, 0, bytes, format);
  } else if (format == 3) {
    result = mdrmtn_c(v.at, 1, v.length, 1, text, 0, bytes);
  } else {
    result = mdrmct_c(v.at, 1, v.length, text, 0, bytes, format);
  }
  if (result == 1) return conv_code::too_long;
  if (result < 0) return result == -4 ? conv_code::length_error : conv_code::unrepresentable;
  if (varying_class(v.cls)) set_varying_length(v, varying >= 0 ? std::min(v.length, varying) : std::min(v.length, count));
  return 0;
}

std::int32_t text_of(const Value& v, std::span<const std::uint8_t>& text, std::int32_t work_offset,
                     std::int32_t capacity) {
  std::int32_t length = v.length;
  if (varying_class(v.cls)) {
    std::int32_t status = 0;
    length = varying_length(v, status);
    if (status != 0) return number_code(status, false);
  }
  if (unit_of(v.cls) == 1) {
    text = std::span<const std::uint8_t>(v.at + 1, static_cast<std::size_t>(length));
    return 0;
  }
  std::int32_t skip = 0;
  while (skip < length && mdrcin_c(v.at, 1 + 3 * skip) == ' ') ++skip;
  const std::int32_t chars = std::min(length - skip, capacity);
  std::uint8_t* out = work().data() + work_offset;
  if (mdrmtn_c(out, 0, chars, 1, v.at, 1 + 3 * skip, 3 * chars) < 0) return conv_code::unrepresentable;
  text = std::span<const std::uint8_t>(out, static_cast<std::size_t>(chars));
  return 0;
}

std::int32_t number_text(const Value& v, std::uint8_t* out, std::int32_t length, std::int32_t& needed) {
  NumberDesc d = number_desc(v);
  std::int32_t marker = v.scale;
  if (float_type(v.type)) {
    marker = -1;
    needed = v.length + 7;
  } else if (integer_type(v.type)) {
    marker = -2;
    needed = v.length + 1;
  } else {
    needed = v.length + 2;
  }
  const std::uint8_t* value = v.at;
  Number rounded{};
  if (v.type == 8 || v.type == 10) {
    // FLOAT and DOUBLE PRECISION carry one digit more than a double holds exactly: show 15.
    std::int32_t status = 0;
    std::memcpy(rounded.data(), v.at, static_cast<std::size_t>((v.length + 4) / 2));
    mdrtnx_c(&status, rounded.data(), d.data(), 1, 15);
    Number shorter{};
    const NumberDesc shorter_desc{0, std::max(1, v.length - 1), -1};
    mdrmvx(&status, shorter.data(), shorter_desc.data(), rounded.data(), d.data());
    rounded = shorter;
    d = shorter_desc;
    value = rounded.data();
  }
  std::int32_t status = 0;
  mdrccx_c(&status, out, 0, length, marker, value, d.data());
  return status == 0 || status == num_lost ? 0 : status;
}

}  // namespace conv

namespace {

using conv::Value;

std::int32_t storage_length(std::int32_t type, std::int32_t length, std::int32_t scale) {
  const auto length_bytes = [](std::int32_t n) { return (dgvpr1_c(n) + 4) / 2; };
  switch (server_type_class(type)) {
    case server_class::character: return type == 5 ? length + 3 : length + 1;
    case server_class::number:
    case server_class::datetime: return length / 2 + 2;
    case server_class::varchar:
    case server_class::varbinary: return length + 1 + length_bytes(length);
    case server_class::binary: return length + 1;
    case server_class::nchar: return 3 * length + 1;
    case server_class::nvarchar: return 3 * length + 1 + length_bytes(length);
    case server_class::blob:
    case server_class::clob:
    case server_class::nclob: {
      // The LOB column value: its id, then its length as a number of the maximum's digits.
      const auto low = static_cast<std::uint32_t>(length);
      std::int32_t digits = 1;
      for (std::uint32_t rest = low / 10; rest != 0; rest /= 10) ++digits;
      if (scale > 0) digits = 19;
      return 12 + (digits + 4) / 2;
    }
    default: return 0;
  }
}

// Indicators: 32-bit when the length is 4, else 16-bit.
std::int32_t read_indicator(const void* at, std::int32_t length) {
  if (length == 4) {
    std::int32_t v = 0;
    std::memcpy(&v, at, 4);
    return v;
  }
  std::int16_t v = 0;
  std::memcpy(&v, at, 2);
  return v;
}

// Stores the value into an indicator of 4 bytes, or else of 2; false for a null address. Every
// fetched value sets its indicator, so the conversions store it here rather than through the
// exported entry, which only forwards.
inline bool store_indicator(void* const* indicator, std::int32_t indicator_length, std::int32_t value) {
  if (indicator == nullptr || *indicator == nullptr) return false;
  if (indicator_length == 4) {
    std::memcpy(*indicator, &value, 4);
  } else {
    const auto v = static_cast<std::int16_t>(value);
    std::memcpy(*indicator, &v, 2);
  }
  return true;
}

// The truncation of a value that did not fit: the flag, and the indicator when there is one.
std::int32_t mark_truncated(std::int32_t* status, void* const* indicator, bool has_indicator,
                            std::int32_t indicator_length, std::int32_t full) {
  status[conv_status::truncated] = -1;
  if (!has_indicator) return 0;
  return store_indicator(indicator, indicator_length, full) ? 0 : conv_code::bad_address;
}

void store_host16(std::uint8_t* host, std::int32_t v) {
  const auto s = static_cast<std::int16_t>(v);
  std::memcpy(host, &s, 2);
}

// Stores a 32-bit integer into a host integer of type 1, 7 or 10 (16-bit for 7).
std::int32_t store_integer(std::uint8_t* host, std::int32_t host_type, std::int32_t value) {
  if (host_type == host_var::int16) {
    if (value > 32767) return conv_code::positive_overflow;
    if (value < -32768) return conv_code::negative_overflow;
    store_host16(host, value);
  } else {
    std::memcpy(host, &value, 4);
  }
  return 0;
}

// A number value (or a number made from text or an interval) into an integer host variable.
std::int32_t number_to_integer(std::uint8_t* host, std::int32_t host_type, const std::uint8_t* value,
                               const std::int32_t* desc, bool text_source) {
  std::int32_t status = 0;
  if (host_type == host_var::int64) {
    std::int64_t big = 0;
    mdrc64x(&status, &big, value, desc);
    if (status != 0 && status != num_lost) return conv::number_code(status, text_source);
    std::memcpy(host, &big, 8);
    return 0;
  }
  std::int32_t integer = 0;
  mdrc32x(&status, &integer, value, desc);
  if (status != 0 && status != num_lost) return conv::number_code(status, text_source);
  return store_integer(host, host_type, integer);
}

std::int32_t number_to_float(std::uint8_t* host, std::int32_t host_length, const std::uint8_t* value,
                             const std::int32_t* desc, bool text_source) {
  std::int32_t status = 0;
  double d = 0;
  mdrcfx(&status, &d, value, desc);
  if (status != 0 && status != num_lost) return conv::number_code(status, text_source);
  if (host_length == 8) {
    std::memcpy(host, &d, 8);
    return 0;
  }
  if (d > FLT_MAX) return conv_code::positive_overflow;
  if (d < -FLT_MAX) return conv_code::negative_overflow;
  const auto f = static_cast<float>(d);
  std::memcpy(host, &f, 4);
  return 0;
}

std::int32_t number_to_packed(std::uint8_t* host, std::int32_t host_length, const std::uint8_t* value,
                              const std::int32_t* desc, bool text_source) {
  std::int32_t status = 0;
  mdrcpx_c(&status, host, 0, host_length & 0xFF, (host_length >> 8) & 0xFF, value, desc);
  if (status != 0 && status != num_lost) return conv::number_code(status, text_source);
  return 0;
}

// A single-field interval as an exact number of precision 22 and scale 9.
std::int32_t interval_number(const Value& v, conv::Number& number, conv::NumberDesc& desc) {
  if (!conv::single_field_interval(v.type)) return conv_code::restricted;
  static constexpr std::array<std::int32_t, 10> field_of = {0, 0, 0, 0, dt_extract_year, dt_extract_month,
                                                            dt_extract_day, dt_extract_hour, dt_extract_minute,
                                                            dt_extract_second};
  const auto code = conv::datetime_type(v.type);
  const conv::DateDesc source = conv::date_desc(v);
  desc = {0, 22, 9};
  std::int32_t status = 0;
  mdrtnd_c(&status, number.data(), desc.data(), v.at, source.data(), field_of[static_cast<std::size_t>(code)],
           code);
  if (status < 0) return conv::datetime_code(status, v.type);
  return 0;
}

// The regular text of a datetime value in the work buffer.
std::int32_t datetime_text(const Value& v, std::span<const std::uint8_t>& text) {
  const conv::DateDesc d = conv::date_desc(v);
  std::int32_t status = 0;
  std::int32_t length = 0;
  std::uint8_t* out = conv::work().data();
  constexpr std::int32_t datetime_room = 16004;
  mdrtcd2_c(&status, &length, out, 0, datetime_room, v.at, d.data(), conv::datetime_type(v.type));
  if (status == dt_no_room) return conv_code::internal_truncation;
  if (status < 0) return conv::datetime_code(status, v.type);
  text = std::span<const std::uint8_t>(out, static_cast<std::size_t>(length));
  return 0;
}

// Finishes a string host variable (decvpcharterminate2_c), in line for the conversions here:
// every string value of a fetched row ends through it.
inline void terminate_string(std::uint8_t* buf, std::int32_t host_length, std::int32_t width,
                             std::int32_t written, std::int32_t host_type) {
  const std::int32_t terminator = decom3().terminator;
  if (host_type == host_var::c_string || host_type == host_var::wide_string) {
    // One unit after the characters, stored in place: a string host variable's units are in
    // the machine's own order.
    std::uint8_t* end = buf + std::min(written, host_length) * width;
    if (width == 4) {
      const auto unit = static_cast<std::uint32_t>(terminator);
      std::memcpy(end, &unit, 4);
    } else if (width == 1 || width == 2) {
      tavik::store_unit(end, width, static_cast<std::uint32_t>(terminator), tavik::host_order);
    } else {
      mdrflt_c(end, 0, 1, terminator, width);
    }
  } else if (host_type == host_var::c_padded || host_type == host_var::wide_padded) {
    if (written < host_length) mdrflt_c(buf, written * width, host_length - written, ' ', width);
    mdrflt_c(buf, host_length * width, 1, terminator, width);
  }
}

// Characters (8-bit, or national when `format` is 3) into the host in width 1, 2 or 4;
// returns the bytes written into *written.
std::int32_t chars_to_host(std::uint8_t* host, std::int32_t width, const std::uint8_t* src, std::int32_t chars,
                           std::int32_t format, std::int32_t& written) {
  written = 0;
  if (chars <= 0) return 0;
  std::int32_t result = 0;
  if (format == 3) {
    result = mdrmtnnopad_c(&written, host, 0, chars * width, width, src, 0, chars * 3);
  } else if (width == 1) {
    std::memcpy(host, src, static_cast<std::size_t>(chars));
    written = chars;
  } else if (width == 4) {
    // Every 8-bit character is its own code point, a unit in the machine's order: the few
    // characters of a fetched value are widened here rather than through the general move,
    // whose padding and truncation test have nothing to do when the counts are equal.
    for (std::int32_t i = 0; i < chars; ++i) {
      const std::uint32_t unit = src[i];
      std::memcpy(host + 4 * static_cast<std::size_t>(i), &unit, 4);
    }
    written = chars * 4;
  } else {
    result = mdrmtc_c(host, 0, chars * width, width, src, 0, chars);
    written = chars * width;
  }
  return result < 0 ? conv_code::unrepresentable : 0;
}

// The characters of a character-family value: where they are, their format and count.
struct ValueChars {
  const std::uint8_t* data;
  std::int32_t format;
  std::int32_t chars;
};
std::int32_t value_chars(const Value& v, ValueChars& out) {
  std::int32_t length = v.length;
  if (conv::varying_class(v.cls)) {
    std::int32_t status = 0;
    length = conv::varying_length(v, status);
    if (status != 0) return conv::number_code(status, false);
  }
  out = {v.at + 1, conv::unit_of(v.cls), length};
  return 0;
}

// Copies a character, binary or national value into buf[start..] for at most `max_bytes`
// bytes in width 1, 2 or 4; `full` receives the whole value's length in bytes of that width.
std::int32_t copy_value_chars(const Value& v, std::uint8_t* buf, std::int32_t start, std::int32_t max_bytes,
                              std::int32_t width, std::int32_t& full) {
  full = 0;
  if (v.cls == server_class::blob) {
    return width == 1 ? conv::lob_read(v, buf, start, max_bytes, lob_mode::bytes, 0, full) : conv_code::restricted;
  }
  if (conv::char_lob(v.cls)) {
    return conv::lob_read(v, buf, start, max_bytes, width == 1 ? lob_mode::narrow : width, 0, full);
  }
  if (!conv::text_class(v.cls) && v.cls != server_class::binary && v.cls != server_class::varbinary) {
    return conv_code::restricted;
  }
  ValueChars c{};
  if (const auto st = value_chars(v, c); st != 0) return st;
  full = c.chars * width;
  const std::int32_t chars = std::min(c.chars, max_bytes / width);
  std::int32_t written = 0;
  return chars_to_host(buf + start, width, c.data, chars, c.format, written);
}

// The text a number is read from: the value's own characters, or those of its LOB.
std::int32_t text_for_number(const Value& v, std::span<const std::uint8_t>& text, std::int32_t capacity) {
  return conv::char_lob(v.cls) ? conv::lob_text(v, text, capacity) : conv::text_of(v, text, 0, capacity);
}
// Text that is no number is "not a number" only from 8-bit character values.
bool narrow_chars(std::int32_t cls) {
  return cls == server_class::character || cls == server_class::varchar || cls == server_class::clob;
}

// Everything one server-to-host conversion needs.
struct ToHost {
  std::int32_t* status;
  const Value& v;
  std::uint8_t* host;
  std::int32_t host_type;
  std::int32_t e;
  void* const* indicator;
  bool has_indicator;
  std::int32_t indicator_length;

  std::int32_t truncated(std::int32_t full) const {
    return mark_truncated(status, indicator, has_indicator, indicator_length, full);
  }
  bool c_string() const { return host_type == host_var::c_padded || host_type == host_var::c_string; }
  bool wide() const { return host_type == host_var::wide_string || host_type == host_var::wide_padded; }

  std::int32_t run() const;
  std::int32_t to_integer() const;
  std::int32_t to_float() const;
  std::int32_t to_packed() const;
  std::int32_t to_fixed_chars() const;
  std::int32_t to_varying() const;
  std::int32_t to_terminated() const;
  std::int32_t to_trimmed_chars() const;
  std::int32_t number_into_chars() const;
  std::int32_t text_into_host(const std::uint8_t* src, std::int32_t chars, std::int32_t format,
                              std::int32_t full) const;
};

// The blanks in front of a number's text, eight at a time while they last: the text stands
// right-aligned in a field far wider than most numbers.
std::int32_t number_text_blanks(std::span<const std::uint8_t> text) {
  constexpr std::uint64_t eight_blanks = 0x2020202020202020;
  std::size_t skip = 0;
  for (std::uint64_t w = 0; skip + sizeof w <= text.size(); skip += sizeof w) {
    std::memcpy(&w, text.data() + skip, sizeof w);
    if (w != eight_blanks) break;
  }
  while (skip < text.size() && text[skip] == ' ') ++skip;
  return static_cast<std::int32_t>(skip);
}

// The widest a number's text is written before its blanks are skipped.
constexpr std::int32_t number_text_room = 60;

// A field that holds every form the number's type prints in, and not much more, so that few
// blanks are written and skipped: the sign and the digits of an integer; the sign, point,
// exponent and digits of a float; the sign, point and digits of a fixed-point number and the
// zero before the point that a field of only those would leave out. A number whose text does
// not fit (its value beyond its type) is written into the widest field instead.
std::int32_t number_text_field(const Value& v) {
  constexpr std::int32_t sign = 1;
  constexpr std::int32_t exponent_form = 7;
  constexpr std::int32_t sign_zero_and_point = 3;
  std::int32_t field = number_text_room;
  if (conv::float_type(v.type)) {
    field = v.length + exponent_form;
  } else if (conv::integer_type(v.type)) {
    field = v.length + sign;
  } else if (v.scale >= 0) {
    field = std::max(v.length, v.scale) + sign_zero_and_point;
  }
  return std::min(field, number_text_room);
}

// The integer form of a value of an integer type, or the fixed form of a fixed-point one,
// written straight from its stored digits (see types/decimal/decimal_stored.h): a minus sign
// when negative, the integer digits, and for the fixed form the point and `scale` fraction
// digits, as the general text writer prints them. False for what that writer shows otherwise
// or what is best left to it: zero, a value below 1 or beyond its type, digits beyond the form,
// an integer of more than 19 digits, a fixed form longer than `room`. `fixed` tells the form.
bool stored_digits_text(const Value& v, std::int32_t room, std::span<char> out, std::int32_t& chars,
                        bool& fixed) {
  fixed = !conv::integer_type(v.type);
  if (fixed && (conv::float_type(v.type) || v.scale < 0)) return false;
  const std::uint8_t* at = v.at;
  const std::int32_t p = v.length;
  if (!valid_precision(p) || is_null(at) || is_zero(at)) return false;
  const std::int32_t scale = fixed ? v.scale : 0;
  const bool negative = is_negative(at);
  const std::uint8_t flip = negative ? 0xFF : 0x00;
  const std::int32_t e = (((at[0] ^ flip) << 4) | ((at[1] ^ flip) >> 4)) - dec_exponent_bias;
  constexpr std::int32_t longest_integer = 19;
  if (e < 1 || e > p - scale || (!fixed && e > longest_integer)) return false;
  const std::int32_t length = (negative ? 1 : 0) + e + (fixed ? 1 + scale : 0);
  if (length > std::ssize(out) || (fixed && length > room)) return false;
  // Digit 0 is the low nibble of byte 1; after it each byte holds two, high nibble first. The
  // digits shown are written two a byte, the point put in after them; every digit after them,
  // the spare nibble of an even precision included, must be 0.
  char* text = out.data();
  if (negative) *text++ = '-';
  const std::int32_t shown = e + scale;
  const auto digit_char = [](std::uint32_t d) { return static_cast<char>('0' + d); };
  const std::uint8_t first = at[1] ^ flip;
  if ((first & 0x0F) == 0) return false;
  text[0] = digit_char(first & 0x0Fu);
  std::int32_t n = 1;
  const std::uint8_t* byte = at + 2;
  for (; n + 2 <= shown; n += 2, ++byte) {
    const std::uint8_t b = *byte ^ flip;
    text[n] = digit_char(b >> 4u);
    text[n + 1] = digit_char(b & 0x0Fu);
  }
  if (n < shown) {
    const std::uint8_t b = *byte++ ^ flip;
    if ((b & 0x0F) != 0) return false;
    text[n++] = digit_char(b >> 4u);
  }
  for (const std::uint8_t* end = at + stored_length(p); byte < end; ++byte) {
    if ((*byte ^ flip) != 0) return false;
  }
  if (fixed) {
    std::memmove(text + e + 1, text + e, static_cast<std::size_t>(scale));
    text[e] = '.';
  }
  chars = length;
  return true;
}

// The text a value of the number, datetime or character classes shows as a string of `room`
// characters: its characters (8-bit, or national when the format is 3), their count, and the
// count a cut reports (a number's whole width, else the characters). The one rule for the string
// host variables and for the cells of a listed row.
struct ValueText {
  std::array<std::uint8_t, number_text_room> number;  // a number's own text
  const std::uint8_t* data = nullptr;
  std::int32_t format = 1;
  std::int32_t chars = 0;
  std::int32_t full = 0;
  // False for a text written from stored digits, which holds only a sign, digits and a point:
  // it needs no search for a zero character.
  bool may_hold_zero = true;
};

std::int32_t value_text(const Value& v, std::int32_t room, ValueText& t) {
  if (v.cls == server_class::number) {
    std::int32_t needed = 0;
    std::int32_t skip = 0;
    std::int32_t chars = 0;
    bool fixed = false;
    if (stored_digits_text(v, room, std::span(reinterpret_cast<char*>(t.number.data()), t.number.size()),
                           chars, fixed)) {
      needed = v.length + (fixed ? 2 : 1);
      t.may_hold_zero = false;
    } else {
      std::int32_t field = number_text_field(v);
      std::int32_t st = conv::number_text(v, t.number.data(), field, needed);
      if (st != 0 && field < number_text_room) {
        field = number_text_room;
        st = conv::number_text(v, t.number.data(), field, needed);
      }
      if (st != 0) return conv::number_code(st, false);
      skip = number_text_blanks(std::span(t.number).first(static_cast<std::size_t>(field)));
      chars = field - skip;
      if (chars > room && room >= needed) {
        // A number whose digits are all fraction digits has a zero before the point that its
        // type's width leaves out: a string of that width takes the text without it, whole,
        // rather than a cut that reads as another number.
        std::int32_t tight_needed = 0;
        std::array<std::uint8_t, number_text_room> tight;
        if (conv::number_text(v, tight.data(), room, tight_needed) == 0) {
          t.number = tight;
          skip = number_text_blanks(std::span(t.number).first(static_cast<std::size_t>(room)));
          chars = room - skip;
        }
      }
    }
    t.data = t.number.data() + skip;
    t.format = 1;
    t.chars = chars;
    t.full = needed;
    return 0;
  }
  if (v.cls == server_class::datetime) {
    std::span<const std::uint8_t> text;
    if (const auto st = datetime_text(v, text); st != 0) return st;
    t.data = text.data();
    t.format = 1;
    t.chars = t.full = static_cast<std::int32_t>(text.size());
    return 0;
  }
  if (!conv::text_class(v.cls)) return conv_code::restricted;
  ValueChars c{};
  if (const auto st = value_chars(v, c); st != 0) return st;
  t.data = c.data;
  t.format = c.format;
  t.chars = t.full = c.chars;
  return 0;
}

// Rules for integer host variables: text parsed, numbers cut, single-field intervals.
std::int32_t ToHost::to_integer() const {
  const std::int32_t digits = host_type == host_var::int64 ? 19 : host_type == host_var::int16 ? 5 : 10;
  if (conv::text_class(v.cls) || conv::char_lob(v.cls)) {
    std::span<const std::uint8_t> text;
    if (const auto st = text_for_number(v, text, 200); st != 0) return st;
    conv::Number number{};
    const conv::NumberDesc d{0, digits, 0};
    std::int32_t st = 0;
    mdrcxc_c(&st, number.data(), d.data(), text.data(), 0, static_cast<std::int32_t>(text.size()));
    const bool from_chars = narrow_chars(v.cls);
    if (st != 0 && st != num_lost) return conv::number_code(st, from_chars);
    return number_to_integer(host, host_type, number.data(), d.data(), from_chars);
  }
  if (v.cls == server_class::number) {
    const conv::NumberDesc d = conv::number_desc(v);
    return number_to_integer(host, host_type, v.at, d.data(), false);
  }
  if (v.cls == server_class::datetime) {
    conv::Number number{};
    conv::NumberDesc d{};
    if (const auto st = interval_number(v, number, d); st != 0) return st;
    return number_to_integer(host, host_type, number.data(), d.data(), false);
  }
  return conv_code::restricted;
}

std::int32_t ToHost::to_float() const {
  if (v.cls == server_class::nvarchar) return conv_code::restricted;
  if (v.cls == server_class::datetime && !conv::single_field_interval(v.type)) return conv_code::restricted;
  if (!conv::text_class(v.cls) && !conv::char_lob(v.cls) && v.cls != server_class::number &&
      v.cls != server_class::datetime) {
    return conv_code::restricted;
  }
  if (e != 4 && e != 8) return conv_code::float_length;
  if (conv::text_class(v.cls) || conv::char_lob(v.cls)) {
    std::span<const std::uint8_t> text;
    if (const auto st = text_for_number(v, text, 16004); st != 0) return st;
    conv::Number number{};
    const conv::NumberDesc d{0, e == 8 ? 16 : 7, -1};
    std::int32_t st = 0;
    mdrcxc_c(&st, number.data(), d.data(), text.data(), 0, static_cast<std::int32_t>(text.size()));
    const bool from_chars = narrow_chars(v.cls);
    if (st != 0 && st != num_lost) return conv::number_code(st, from_chars);
    return number_to_float(host, e, number.data(), d.data(), from_chars);
  }
  if (v.cls == server_class::number) {
    const conv::NumberDesc d = conv::number_desc(v);
    return number_to_float(host, e, v.at, d.data(), false);
  }
  conv::Number number{};
  conv::NumberDesc d{};
  if (const auto st = interval_number(v, number, d); st != 0) return st;
  return number_to_float(host, e, number.data(), d.data(), false);
}

std::int32_t ToHost::to_packed() const {
  if (v.cls == server_class::nvarchar) return conv_code::restricted;
  if (conv::text_class(v.cls) || conv::char_lob(v.cls)) {
    std::span<const std::uint8_t> text;
    if (const auto st = text_for_number(v, text, 200); st != 0) return st;
    conv::Number number{};
    const conv::NumberDesc d{0, 45, -1};
    std::int32_t st = 0;
    mdrcxc_c(&st, number.data(), d.data(), text.data(), 0, static_cast<std::int32_t>(text.size()));
    const bool from_chars = narrow_chars(v.cls);
    if (st != 0 && st != num_lost) return conv::number_code(st, from_chars);
    return number_to_packed(host, e, number.data(), d.data(), from_chars);
  }
  if (v.cls == server_class::number) {
    const conv::NumberDesc d = conv::number_desc(v);
    return number_to_packed(host, e, v.at, d.data(), false);
  }
  if (v.cls == server_class::datetime) {
    conv::Number number{};
    conv::NumberDesc d{};
    if (const auto st = interval_number(v, number, d); st != 0) return st;
    return number_to_packed(host, e, number.data(), d.data(), false);
  }
  return conv_code::restricted;
}

// A number as text in the e characters of a fixed, varying or padded C string host variable.
std::int32_t ToHost::number_into_chars() const {
  const bool varying = host_type == host_var::varying;
  std::uint8_t* out = varying ? host + 2 : host;
  std::int32_t needed = 0;
  std::int32_t st = conv::number_text(v, out, e, needed);
  if (st != 0) {
    // Too narrow for any form of the number: its leading characters, cut.
    std::array<std::uint8_t, 60> full{};
    const std::int32_t room = std::min<std::int32_t>(60, std::max(needed, 1));
    if (const auto st2 = conv::number_text(v, full.data(), room, needed); st2 != 0) return conv::number_code(st2, false);
    std::int32_t skip = 0;
    while (skip < room && full[static_cast<std::size_t>(skip)] == ' ') ++skip;
    std::memset(out, ' ', static_cast<std::size_t>(e));
    std::memcpy(out, full.data() + skip, static_cast<std::size_t>(std::min(e, room - skip)));
  }
  std::int32_t written = e;
  if (varying) {
    std::int32_t skip = 0;
    while (skip < e && out[skip] == ' ') ++skip;
    std::memmove(out, out + skip, static_cast<std::size_t>(e - skip));
    written = e - skip;
    store_host16(host, written);
  }
  if (host_type == host_var::c_padded) host[e] = 0;
  if (e < needed) return truncated(needed);
  return 0;
}

// Characters into an 8-bit or wide string host variable, finished with its terminator; a cut
// reports `full`.
std::int32_t ToHost::text_into_host(const std::uint8_t* src, std::int32_t chars, std::int32_t format,
                                    std::int32_t full) const {
  const std::int32_t width = wide() ? v.width : 1;
  const std::int32_t moved = std::min(chars, e);
  std::int32_t bytes = 0;
  if (const auto st = chars_to_host(host, width, src, moved, format, bytes); st != 0) return st;
  terminate_string(host, e, width, bytes / width, host_type);
  if (chars > e) return truncated(full);
  return 0;
}

// Host types 3 and 4.
std::int32_t ToHost::to_fixed_chars() const {
  if (v.cls == server_class::number) return number_into_chars();
  if (v.cls == server_class::datetime) {
    std::span<const std::uint8_t> text;
    if (const auto st = datetime_text(v, text); st != 0) return st;
    if (static_cast<std::int32_t>(text.size()) > e) return conv_code::string_truncated;
    std::memset(host, ' ', static_cast<std::size_t>(e));
    std::memcpy(host, text.data(), text.size());
    return 0;
  }
  if (v.cls == server_class::binary || v.cls == server_class::varbinary) {
    ValueChars c{};
    if (const auto st = value_chars(v, c); st != 0) return st;
    std::memset(host, 0, static_cast<std::size_t>(e));
    std::memcpy(host, c.data, static_cast<std::size_t>(std::min(c.chars, e)));
    if (c.chars > e) status[conv_status::truncated] = -1;
    return 0;
  }
  if (conv::char_lob(v.cls) && host_type != host_var::chars_any) return conv_code::restricted;
  if (!conv::text_class(v.cls) && !conv::char_lob(v.cls)) return conv_code::restricted;
  std::int32_t full = 0;
  if (const auto st = copy_value_chars(v, host, 0, e, 1, full); st != 0) return st;
  if (full < e) std::memset(host + full, ' ', static_cast<std::size_t>(e - full));
  if (full > e) return truncated(full);
  return 0;
}

// Host type 5: a 16-bit length word, then the characters.
std::int32_t ToHost::to_varying() const {
  if (v.cls == server_class::number) return number_into_chars();
  if (v.cls == server_class::datetime) {
    std::span<const std::uint8_t> text;
    if (const auto st = datetime_text(v, text); st != 0) return st;
    auto length = static_cast<std::int32_t>(text.size());
    if (length > e) return conv_code::string_truncated;
    std::memset(host + 2, ' ', static_cast<std::size_t>(e));
    std::memcpy(host + 2, text.data(), text.size());
    while (length > 0 && host[2 + length - 1] == ' ') --length;
    store_host16(host, length);
    return 0;
  }
  if (v.cls == server_class::nvarchar || (!conv::text_class(v.cls) && !conv::char_lob(v.cls))) {
    return conv_code::restricted;
  }
  std::int32_t full = 0;
  if (const auto st = copy_value_chars(v, host, 2, e, 1, full); st != 0) return st;
  store_host16(host, std::min(e, full));
  if (full > e) return truncated(full);
  return 0;
}

// Host types 8, 11, 14 and 15.
std::int32_t ToHost::to_terminated() const {
  if (v.cls == server_class::number && host_type == host_var::c_padded) return number_into_chars();
  if (c_string() && (v.cls == server_class::binary || v.cls == server_class::varbinary)) {
    ValueChars c{};
    if (const auto st = value_chars(v, c); st != 0) return st;
    std::memset(host, 0, static_cast<std::size_t>(e));
    std::memcpy(host, c.data, static_cast<std::size_t>(std::min(c.chars, e)));
    host[e] = 0;
    if (c.chars > e) status[conv_status::truncated] = -1;
    return 0;
  }
  if (conv::char_lob(v.cls)) {
    const std::int32_t width = wide() ? v.width : 1;
    std::int32_t full = 0;
    if (const auto st = copy_value_chars(v, host, 0, e * width, width, full); st != 0) return st;
    const std::int32_t chars = full / width;
    terminate_string(host, e, width, std::min(chars, e), host_type);
    if (chars > e) return truncated(chars);
    return 0;
  }
  ValueText t;
  if (const auto st = value_text(v, e, t); st != 0) return st;
  return text_into_host(t.data, t.chars, t.format, t.full);
}

// Host type 12: truncation is judged against the column's declared length.
std::int32_t ToHost::to_trimmed_chars() const {
  if (v.cls != server_class::character && v.cls != server_class::varchar) return conv_code::restricted;
  ValueChars c{};
  if (const auto st = value_chars(v, c); st != 0) return st;
  std::memset(host, ' ', static_cast<std::size_t>(e));
  std::memcpy(host, c.data, static_cast<std::size_t>(std::min(c.chars, e)));
  if (e < v.length) return truncated(v.length);
  return 0;
}

std::int32_t ToHost::run() const {
  switch (host_type) {
    case host_var::int32:
    case host_var::int16:
    case host_var::int32_second:
    case host_var::int64: return to_integer();
    case host_var::floating: return to_float();
    case host_var::chars:
    case host_var::chars_any: return to_fixed_chars();
    case host_var::varying: return to_varying();
    case host_var::packed: return to_packed();
    case host_var::c_padded:
    case host_var::c_string:
    case host_var::wide_string:
    case host_var::wide_padded: return to_terminated();
    case host_var::chars_trimmed: return to_trimmed_chars();
    case host_var::binary: {
      std::int32_t st = 0;
      std::int32_t full = 0;
      decvpfromsrvblob1_c(&st, host, 0, e, &full, v.type, v.descriptor, v.area, v.connection);
      if (st != 0) return st;
      return full > e ? truncated(full) : 0;
    }
    case host_var::clob_narrow:
    case host_var::clob_wide: {
      const std::int32_t width = host_type == host_var::clob_wide ? v.width : 1;
      std::int32_t st = 0;
      std::int32_t full = 0;
      decvpfromsrvclob1_c(&st, host, 0, e * width, &full, width, v.type, v.descriptor, v.area, v.connection);
      if (st != 0) return st;
      return full > e ? truncated(full) : 0;
    }
    default: return conv_code::restricted;
  }
}

}  // namespace
}  // namespace tavik::hli

namespace tavik::hli {
namespace {
// The area of a ValueAreaScope, null when values go to the parameter area.
std::uint8_t* scoped_value_area = nullptr;
std::int32_t scoped_value_bytes = 0;
}  // namespace

ValueAreaScope::ValueAreaScope(std::uint8_t* area, std::int32_t bytes)
    : saved_area_(scoped_value_area), saved_bytes_(scoped_value_bytes),
      saved_offset_(decom3().assembled_input_length) {
  scoped_value_area = area;
  scoped_value_bytes = bytes;
  decom3().assembled_input_length = 0;
}

ValueAreaScope::~ValueAreaScope() {
  scoped_value_area = saved_area_;
  scoped_value_bytes = saved_bytes_;
  decom3().assembled_input_length = saved_offset_;
}

ValuePlan plan_value(const std::int32_t* descriptor, std::int32_t host_type) {
  ValuePlan plan;
  if (host_type > host_var::with_indicator) {
    host_type -= host_var::with_indicator;
    plan.has_indicator = true;
  }
  plan.host_type = host_type;
  plan.type = std::abs(descriptor[value_desc::server_type]);
  plan.cls = server_type_class(plan.type);
  if (plan.cls == server_class::unknown) {
    plan.code = conv_code::type_unsupported;
    return plan;
  }
  // A descriptor from a reply is checked before its length sizes any copy: no value is longer
  // than the largest value area.
  constexpr std::int32_t longest_value = 1200000;
  const std::int32_t length = descriptor[value_desc::length];
  const bool numeric_form = plan.cls == server_class::number || plan.cls == server_class::datetime;
  plan.lob =
      plan.cls == server_class::blob || plan.cls == server_class::clob || plan.cls == server_class::nclob;
  if ((!plan.lob && (length < 0 || length > longest_value)) ||
      (numeric_form && (length < 1 || length > 45))) {
    plan.code = conv_code::length_error;
    return plan;
  }
  plan.storage = storage_length(plan.type, length, descriptor[value_desc::scale]);
  const std::int32_t width = host_type == host_var::wide_string || host_type == host_var::wide_padded ||
                                     host_type == host_var::clob_wide
                                 ? descriptor[value_desc::char_width]
                                 : 1;
  plan.width = width == 2 || width == 4 ? width : 1;
  return plan;
}

namespace {

// The value a descriptor names, placed at the running offset of the value area in use, which
// advances by its storage; the descriptor gets its offset and storage. 0, or the code of a
// descriptor that cannot be converted or of a value that would lie outside the area.
std::int32_t place_value(const ValuePlan& plan, std::int32_t* descriptor, std::int32_t connection, Value& v) {
  if (plan.code != 0) return plan.code;
  Decom3& common = decom3();
  const std::int32_t storage = plan.storage;
  descriptor[value_desc::storage] = storage;
  if (conv::float_type(plan.type)) descriptor[value_desc::scale] = -1;
  std::uint8_t* area = nullptr;
  if (scoped_value_area != nullptr) {
    if (common.assembled_input_length < 0 ||
        common.assembled_input_length + static_cast<std::int64_t>(storage) > scoped_value_bytes) {
      return conv_code::length_error;
    }
    area = scoped_value_area;
    common.assembled_input_length += storage;
  } else if (common.parameter_data != 0) {
    // The value must lie inside the parameter area: a reply or a descriptor that claims more
    // is refused rather than read or written past the area.
    const std::int64_t room = static_cast<std::int64_t>(common.parameter_area_capacity - 3) * 4;
    if (common.assembled_input_length < 0 || common.assembled_input_length + static_cast<std::int64_t>(storage) > room) {
      return conv_code::length_error;
    }
    area = reinterpret_cast<std::uint8_t*>(record(common.parameter_data));
    common.assembled_input_length += storage;
  }
  v.type = plan.type;
  v.cls = plan.cls;
  v.length = descriptor[value_desc::length];
  v.scale = descriptor[value_desc::scale];
  v.width = plan.width;
  v.at = area == nullptr ? nullptr : area + descriptor[value_desc::offset];
  v.area = area;
  v.descriptor = descriptor;
  v.connection = connection;
  return 0;
}

// The bytes of a cell's character.
constexpr std::int32_t cell_unit_bytes = sizeof(std::uint32_t);

// Whether a placed value on its way out is NULL: a LOB column value's NULL byte leads its
// length number, after the LOB id.
bool fetched_value_null(const ValuePlan& plan, const Value& v) {
  const std::int32_t null_byte = plan.lob ? tavik::lob_id_bytes : 0;
  return v.at == nullptr || v.at[null_byte] == 0xFF;
}

// Reads a varying value's length number once, checked; 0 or the code of a bad one.
std::int32_t read_varying_length(Value& v) {
  if (!conv::varying_class(v.cls)) return 0;
  std::int32_t st = 0;
  v.known_length = conv::varying_length(v, st);
  return st != 0 ? conv::number_code(st, false) : 0;
}

}  // namespace

void convert_planned(std::int32_t* status, const ValuePlan& plan, std::int32_t* descriptor,
                     void* const* host_address, std::int32_t host_length, void* const* indicator_address,
                     std::int32_t indicator_length, std::int32_t connection) {
  status[conv_status::code] = 0;
  descriptor[value_desc::offset] = decom3().assembled_input_length;
  const std::int32_t host_type = plan.host_type;
  const bool has_indicator = plan.has_indicator;
  if (has_indicator && (indicator_address == nullptr || *indicator_address == nullptr)) {
    status[conv_status::code] = conv_code::null_address;
    return;
  }
  Value v;
  if (const std::int32_t st = place_value(plan, descriptor, connection, v); st != 0) {
    status[conv_status::code] = st;
    return;
  }

  if (status[conv_status::direction] != conv_status::to_host) {
    if (has_indicator && read_indicator(*indicator_address, indicator_length) < 0) {
      if (v.at != nullptr) std::memset(v.at, 0xFF, static_cast<std::size_t>(plan.storage));
      return;
    }
    if (v.at == nullptr) return;
    if (host_address == nullptr || *host_address == nullptr) {
      status[conv_status::code] = conv_code::null_address;
      return;
    }
    status[conv_status::code] =
        convert_to_server(v, static_cast<const std::uint8_t*>(*host_address), host_type, host_length, connection);
    return;
  }

  if (fetched_value_null(plan, v)) {
    if (!has_indicator) {
      status[conv_status::code] = conv_code::null_without_indicator;
      return;
    }
    if (!store_indicator(indicator_address, indicator_length, -1))
      status[conv_status::code] = conv_code::bad_address;
    return;
  }
  if (const std::int32_t st = read_varying_length(v); st != 0) {
    status[conv_status::code] = st;
    return;
  }
  if (has_indicator && !store_indicator(indicator_address, indicator_length, 0)) {
    status[conv_status::code] = conv_code::bad_address;
    return;
  }
  if (host_address == nullptr || *host_address == nullptr) {
    status[conv_status::code] = conv_code::null_address;
    return;
  }
  if (plan.type == 5) {
    status[conv_status::code] = conv_code::restricted;
    return;
  }
  const ToHost step{status, v, static_cast<std::uint8_t*>(*host_address), host_type, host_length,
                    indicator_address, has_indicator, indicator_length};
  status[conv_status::code] = step.run();
}

void convert_into_cell(std::int32_t* status, const ValuePlan& plan, std::int32_t* descriptor,
                       std::span<std::uint32_t> cell, bool right_aligned, std::uint32_t null_mark,
                       std::int32_t connection) {
  status[conv_status::code] = 0;
  descriptor[value_desc::offset] = decom3().assembled_input_length;
  Value v;
  if (const std::int32_t st = place_value(plan, descriptor, connection, v); st != 0) {
    status[conv_status::code] = st;
    return;
  }
  if (fetched_value_null(plan, v)) {
    put_cell_null(cell, right_aligned, null_mark);
    return;
  }
  if (const std::int32_t st = read_varying_length(v); st != 0) {
    status[conv_status::code] = st;
    return;
  }
  if (plan.type == 5) {
    status[conv_status::code] = conv_code::restricted;
    return;
  }
  ValueText t;
  if (const std::int32_t st = value_text(v, static_cast<std::int32_t>(cell.size()), t); st != 0) {
    status[conv_status::code] = st;
    return;
  }
  // The characters a string host variable of the cell's width would take are shown as that
  // variable's text is: up to a zero character, a right-aligned one without the blanks around
  // it. 8-bit characters are placed from where they are; national ones widened into the cell
  // first.
  const auto width = static_cast<std::int32_t>(cell.size());
  const std::int32_t moved = std::min(t.chars, width);
  if (t.format == 1) {
    std::span<const std::uint8_t> text(t.data, static_cast<std::size_t>(std::max(moved, 0)));
    const void* zero = t.may_hold_zero ? std::memchr(text.data(), 0, text.size()) : nullptr;
    if (zero != nullptr) {
      text = text.first(static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - text.data()));
    }
    if (right_aligned) {
      while (!text.empty() && text.back() == ' ') text = text.first(text.size() - 1);
      while (!text.empty() && text.front() == ' ') text = text.subspan(1);
    }
    put_cell_text(cell, right_aligned, text);
  } else {
    std::int32_t bytes = 0;
    if (const std::int32_t st = chars_to_host(reinterpret_cast<std::uint8_t*>(cell.data()), cell_unit_bytes,
                                              t.data, moved, t.format, bytes);
        st != 0) {
      status[conv_status::code] = st;
      return;
    }
    const std::uint32_t* begin = cell.data();
    const std::uint32_t* end = std::find(begin, begin + bytes / cell_unit_bytes, 0u);
    if (right_aligned) {
      while (end > begin && end[-1] == U' ') --end;
      while (begin < end && *begin == U' ') ++begin;
    }
    put_cell_text(cell, right_aligned, std::span<const std::uint32_t>(begin, end));
  }
  if (t.chars > width) status[conv_status::truncated] = -1;
}

}  // namespace tavik::hli

using namespace tavik::hli;

void decvp3_c(std::int32_t* status, std::int32_t* descriptor, void* const* host_address,
              std::int32_t host_type, std::int32_t host_length, void* const* indicator_address,
              std::int32_t indicator_length, std::int32_t connection) {
  convert_planned(status, plan_value(descriptor, host_type), descriptor, host_address, host_length,
                  indicator_address, indicator_length, connection);
}

void decvptosrvchar1_c(std::int32_t* status, std::int32_t server_type, const std::int32_t* descriptor,
                       std::uint8_t* area, std::int32_t connection, const std::uint8_t* text, std::int32_t start,
                       std::int32_t count, std::int32_t format) {
  conv::Value v;
  v.type = std::abs(server_type);
  v.cls = server_type_class(v.type);
  v.length = descriptor[value_desc::length];
  v.scale = descriptor[value_desc::scale];
  v.at = area + descriptor[value_desc::offset];
  v.area = area;
  v.descriptor = descriptor;
  v.connection = connection;
  *status = conv::put_text(v, text + start, count, format);
}

void decvpfromsrvchar1_c(std::int32_t* status, std::int32_t server_type, const std::int32_t* descriptor,
                         const std::uint8_t* area, std::int32_t connection, std::uint8_t* buf, std::int32_t start,
                         std::int32_t max_bytes, std::int32_t width, std::int32_t* full_length) {
  conv::Value v;
  v.type = std::abs(server_type);
  v.cls = server_type_class(v.type);
  v.length = descriptor[value_desc::length];
  v.scale = descriptor[value_desc::scale];
  v.at = const_cast<std::uint8_t*>(area + descriptor[value_desc::offset]);
  v.area = const_cast<std::uint8_t*>(area);
  v.descriptor = descriptor;
  v.connection = connection;
  *full_length = 0;
  *status = copy_value_chars(v, buf, start, max_bytes, width, *full_length);
}

void decvpcharterminate2_c(std::uint8_t* const* host, std::int32_t host_length, std::int32_t width,
                           std::int32_t written, std::int32_t host_type) {
  tavik::hli::terminate_string(*host, host_length, width, written, host_type);
}

void desetindicator2_c(std::int32_t* status, void* const* indicator, std::int32_t indicator_length,
                       std::int32_t value) {
  *status = store_indicator(indicator, indicator_length, value) ? 0 : -1;
}
