// The host-to-server half of the conversion matrix, and the number and integer steps between
// internal decimal numbers and character-family values that both halves use.
#include <algorithm>
#include <cstring>

#include "client/hli/conversion_internal.h"
#include "client/hli/host_conversion.h"
#include "client/hli/lob_host.h"
#include "client/hli/lob_transfer.h"
#include "types/datetime/datetime_convert.h"
#include "types/datetime/datetime_parse.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_packed.h"
#include "types/decimal/decimal_text.h"
#include "types/decimal/direct_integer.h"
#include "types/decimal/numeric_status.h"
#include "runtime/text/encodings.h"

namespace tavik::hli {
namespace {

using conv::Value;

// Besides 0, num_lost counts as success, so a step that ends with it goes on and its caller gets
// 0. Any other status is turned into a conversion code.
bool numeric_accepted(std::int32_t numeric_status) { return numeric_status == 0 || numeric_status == num_lost; }

// Writes a number as text into a CHARACTER or CHARACTER VARYING value: left-aligned and blank
// padded; a varying value's length number is the text's length.
std::int32_t number_into_text_value(const Value& v, const std::uint8_t* number, const std::int32_t* desc) {
  // CHARACTER, VARCHAR, CLOB and NCLOB pass this test. NCHAR and NCHAR VARYING are refused, as are
  // the classes that hold no characters.
  const bool lob = conv::char_lob(v.cls);
  if (!lob && v.cls != server_class::character && v.cls != server_class::varchar) return conv_code::restricted;
  const std::int32_t scale = desc[2];
  // A scale of 0 is handed to the text routine as -2. Other scales go through unchanged, among
  // them the -1 with which from_float asks for a number without a fixed scale.
  const std::int32_t marker = scale == 0 ? -2 : scale;
  constexpr std::int32_t lob_field = 100;
  // The field never exceeds the 100 bytes of the local text, nor the declared length of a value
  // that is not a LOB. CHARACTER(10) gets 10, CHARACTER(200) gets 100 and VARCHAR(200) gets 60.
  const std::int32_t field =
      lob ? lob_field : v.cls == server_class::varchar ? std::min(v.length, 60) : std::min(v.length, 100);
  std::array<std::uint8_t, 100> text{};
  std::int32_t status = 0;
  mdrccx_c(&status, text.data(), 0, field, marker, number, desc);
  if (!numeric_accepted(status)) return conv::number_code(status, false);
  // An asterisk anywhere in the field means that the number did not fit, even when the status was
  // accepted. It has to be caught before the copy, or the asterisks would be stored as the value.
  if (std::find(text.begin(), text.begin() + field, '*') != text.begin() + field) {
    return conv::number_code(num_overflow(false), false);
  }
  // A LOB is written through its descriptor and area, so v.at stays untouched here. The whole
  // 100-character field is handed over with its leading blanks, and only the width code tells
  // NCLOB from CLOB.
  if (lob) {
    std::int32_t st = 0;
    decvptrimlobtosrv1_c(&st, v.descriptor, v.area, v.connection, text.data(), 0, field,
                         v.cls == server_class::nclob ? lob_width::national : lob_width::single, lob_mode::narrow);
    return st;
  }
  // The text stands right-aligned in the field, so its leading blanks are counted and left out.
  // With a field of 10 and the number 123, skip becomes 7, three characters are copied and a
  // VARCHAR gets length 3.
  std::int32_t skip = 0;
  while (skip < field && text[static_cast<std::size_t>(skip)] == ' ') ++skip;
  v.at[0] = 0;
  // The blanks must go in before the text, because they cover all v.length characters behind the
  // first byte. The copy cannot run past them, since the field is at most v.length for both
  // classes that reach this point.
  std::memset(v.at + 1, ' ', static_cast<std::size_t>(v.length));
  std::memcpy(v.at + 1, text.data() + skip, static_cast<std::size_t>(field - skip));
  if (v.cls == server_class::varchar) conv::set_varying_length(v, field - skip);
  return 0;
}

// Parses text into a number value of the column; `text_host` says whether a text that is no
// number is "not a number" or an undefined value.
std::int32_t text_into_number(const Value& v, const std::uint8_t* text, std::int32_t length, bool text_host) {
  // The descriptor has base 0 because v.at already points at the value's first byte. The number is
  // parsed straight into the value area in the column's own precision and scale, without a local
  // copy.
  const conv::NumberDesc d = conv::number_desc(v);
  std::int32_t status = 0;
  mdrcxc_c(&status, v.at, d.data(), text, 0, length);
  return numeric_accepted(status) ? 0 : conv::number_code(status, text_host);
}

// Parses text as a datetime literal of the column's type.
std::int32_t text_into_datetime(const Value& v, const std::uint8_t* text, std::int32_t length) {
  conv::DateDesc d = conv::date_desc(v);
  std::int32_t status = 0;
  mdrtdc_c(&status, v.at, d.data(), text, 0, length, conv::datetime_type(v.type));
  // Only a negative status is an error here. The number steps differ: they test against
  // numeric_accepted, where a positive status other than num_lost would fail too.
  return status < 0 ? conv::datetime_code(status, v.type) : 0;
}

// An exact number made a single-field interval of the column.
std::int32_t number_into_interval(const Value& v, const std::uint8_t* number, const std::int32_t* desc) {
  // The callers test single_field_interval first, since one number can fill only one field. The
  // number must have base 0 in its descriptor and is read in the precision and scale given there.
  const conv::DateDesc d = conv::date_desc(v);
  std::int32_t status = 0;
  mdrtdn_c(&status, v.at, d.data(), number, desc, conv::datetime_type(v.type));
  return status < 0 ? conv::datetime_code(status, v.type) : 0;
}

// Bytes into a BINARY or BINARY VARYING value, zero padded.
std::int32_t bytes_into_binary(const Value& v, const std::uint8_t* bytes, std::int32_t count) {
  // The length is tested before anything is written, so a refused value keeps its old bytes. Three
  // bytes put into BINARY(5) are stored as a zero byte, the three bytes and two zero bytes. A
  // varying value gets length 3, not 5.
  if (count > v.length) return conv_code::too_long;
  v.at[0] = 0;
  std::memset(v.at + 1, 0, static_cast<std::size_t>(v.length));
  std::memcpy(v.at + 1, bytes, static_cast<std::size_t>(count));
  if (v.cls == server_class::varbinary) conv::set_varying_length(v, count);
  return 0;
}

// A fixed host string whose characters beyond the declared length must all be blanks.
std::int32_t blank_tail_into_text(const Value& v, const std::uint8_t* text, std::int32_t count,
                                  std::int32_t varying) {
  // Only the characters past the declared length are looked at. For a length of 5, "abc" followed
  // by four blanks passes and five characters are stored, while "abcdefg" is refused as too long.
  // The varying length is capped in the same way, so it cannot exceed the column.
  if (count > v.length &&
      std::any_of(text + v.length, text + count, [](std::uint8_t c) { return c != ' '; })) {
    return conv_code::too_long;
  }
  return conv::put_text(v, text, std::min(count, v.length), 1, std::min(v.length, varying));
}

// Every length other than 8 is read as a 4-byte float, so callers must first make sure that the
// length is 4 or 8. The bytes are copied because the host address need not be aligned.
void float_read(const std::uint8_t* host, std::int32_t length, double& d) {
  if (length == 8) {
    std::memcpy(&d, host, 8);
  } else {
    float f = 0;
    std::memcpy(&f, host, 4);
    d = f;
  }
}

// One conversion from a host variable to a value: run chooses by host type, and the from_ steps
// then choose by server class. The value is held by reference and must outlive the object. The
// meaning of e depends on the host type: a byte count for floats, a character count for strings,
// and precision and scale together for packed numbers.
struct ToServer {
  const Value& v;
  const std::uint8_t* host;
  std::int32_t host_type;
  std::int32_t e;
  std::int32_t connection;

  std::int32_t run() const;
  std::int32_t from_integer() const;
  std::int32_t from_float() const;
  std::int32_t from_packed() const;
  std::int32_t from_text(const std::uint8_t* text, std::int32_t count, std::int32_t varying, bool text_host) const;
  std::int32_t from_c_string() const;
  std::int32_t from_wide_string() const;
};

std::int32_t ToServer::from_integer() const {
  const bool big = host_type == host_var::int64;
  std::int64_t integer = 0;
  if (big) {
    std::memcpy(&integer, host, 8);
  } else if (host_type == host_var::int16) {
    std::int16_t s = 0;
    std::memcpy(&s, host, 2);
    integer = s;
  } else {
    // Both int32 and int32_second end up here, as run sends no other host types to this step.
    std::int32_t i = 0;
    std::memcpy(&i, host, 4);
    integer = i;
  }
  // These precisions hold every value of their host type: 32767 has 5 digits, 2147483647 has 10
  // and 9223372036854775807 has 19. The scale is 0, so the text carries no fraction.
  const std::int32_t digits = big ? 19 : host_type == host_var::int16 ? 5 : 10;
  conv::Number number{};
  conv::NumberDesc desc{0, digits, 0};
  std::int32_t status = 0;
  switch (v.cls) {
    case server_class::character:
    case server_class::clob:
    case server_class::nclob:
      mdrcx64_c(&status, number.data(), desc.data(), integer);
      return number_into_text_value(v, number.data(), desc.data());
    case server_class::number: {
      const conv::NumberDesc d = conv::number_desc(v);
      // A number column needs no intermediate number: the integer is converted in place with the
      // column's precision and scale, and a value that does not fit comes back as a status.
      mdrcx64_c(&status, v.at, d.data(), integer);
      return numeric_accepted(status) ? 0 : conv::number_code(status, false);
    }
    case server_class::varchar:
      // A 64-bit integer is refused for VARCHAR although CHARACTER, CLOB and NCLOB take it. The
      // narrower integers are accepted for all four.
      if (big) return conv_code::restricted;
      mdrcx64_c(&status, number.data(), desc.data(), integer);
      return number_into_text_value(v, number.data(), desc.data());
    case server_class::datetime:
      if (big || !conv::single_field_interval(v.type)) return conv_code::restricted;
      // The interval step gets a fixed 21-digit integer instead of the host type's precision, so
      // the descriptor is replaced before the conversion that fills the number.
      desc = {0, 21, 0};
      mdrcx64_c(&status, number.data(), desc.data(), integer);
      return number_into_interval(v, number.data(), desc.data());
    default: return conv_code::restricted;
  }
}

std::int32_t ToServer::from_float() const {
  // The code for a wrong float length depends on the class: length_error for CHARACTER and the
  // LOBs, float_length for the others. That is why each branch tests it separately, before
  // float_read.
  const bool sized = e == 4 || e == 8;
  double d = 0;
  conv::Number number{};
  std::int32_t status = 0;
  switch (v.cls) {
    case server_class::character:
    case server_class::clob:
    case server_class::nclob: {
      // The float read itself refuses other lengths here.
      if (!sized) return conv_code::length_error;
      float_read(host, e, d);
      const std::int32_t digits = e == 8 ? 16 : 7;
      // CHARACTER gives up digits so that seven positions remain for the rest of the text. An
      // 8-byte float in CHARACTER(12) keeps min(16, 5) = 5 digits, and from CHARACTER(23) on it
      // keeps all 16. A LOB has no such limit.
      const conv::NumberDesc desc{0, v.cls == server_class::character ? std::min(digits, v.length - 7) : digits, -1};
      mdrcxf(&status, number.data(), desc.data(), d);
      if (!numeric_accepted(status)) return conv::number_code(status, false);
      return number_into_text_value(v, number.data(), desc.data());
    }
    case server_class::number: {
      if (!sized) return conv_code::float_length;
      float_read(host, e, d);
      const conv::NumberDesc desc = conv::number_desc(v);
      mdrcxf(&status, v.at, desc.data(), d);
      return numeric_accepted(status) ? 0 : conv::number_code(status, false);
    }
    case server_class::varchar: {
      if (!sized) return conv_code::float_length;
      float_read(host, e, d);
      // VARCHAR takes the full 45 digits that a Number can hold, whether the float has 4 or 8
      // bytes. The text field in number_into_text_value then limits the result to 60 characters.
      const conv::NumberDesc desc{0, 45, -1};
      mdrcxf(&status, number.data(), desc.data(), d);
      if (!numeric_accepted(status)) return conv::number_code(status, false);
      return number_into_text_value(v, number.data(), desc.data());
    }
    case server_class::datetime: {
      // The interval test comes before the length test, so a datetime type with several fields
      // answers restricted even when the float length is wrong as well.
      if (!conv::single_field_interval(v.type)) return conv_code::restricted;
      if (!sized) return conv_code::float_length;
      float_read(host, e, d);
      // The float first becomes an exact decimal of 25 digits in the value's own scale, because
      // number_into_interval takes only exact numbers. from_packed goes the same way.
      const conv::NumberDesc desc{0, 25, v.scale};
      mdrcxf(&status, number.data(), desc.data(), d);
      if (!numeric_accepted(status)) return conv::number_code(status, false);
      return number_into_interval(v, number.data(), desc.data());
    }
    default: return conv_code::restricted;
  }
}

std::int32_t ToServer::from_packed() const {
  // The host length carries two numbers: the low byte is the precision and the next byte the
  // scale. A length of 519, which is 2 * 256 + 7, means 7 digits with 2 after the point. Higher
  // bits are ignored.
  const std::int32_t q = e & 0xFF;
  const std::int32_t t = (e >> 8) & 0xFF;
  conv::Number number{};
  std::int32_t status = 0;
  switch (v.cls) {
    case server_class::character:
    case server_class::varchar:
    case server_class::clob:
    case server_class::nclob: {
      // For text the number keeps the host's precision and scale, so the scale that was declared
      // in the host decides how the text is written. The number branch below uses the column's
      // descriptor instead.
      const conv::NumberDesc desc{0, q, t};
      mdrcxp_c(&status, number.data(), desc.data(), host, 0, q, t);
      if (!numeric_accepted(status)) return conv::number_code(status, false);
      return number_into_text_value(v, number.data(), desc.data());
    }
    case server_class::number: {
      const conv::NumberDesc desc = conv::number_desc(v);
      mdrcxp_c(&status, v.at, desc.data(), host, 0, q, t);
      return numeric_accepted(status) ? 0 : conv::number_code(status, false);
    }
    case server_class::datetime: {
      if (!conv::single_field_interval(v.type)) return conv_code::restricted;
      const conv::NumberDesc desc{0, 25, v.scale};
      mdrcxp_c(&status, number.data(), desc.data(), host, 0, q, t);
      if (!numeric_accepted(status)) return conv::number_code(status, false);
      return number_into_interval(v, number.data(), desc.data());
    }
    default: return conv_code::restricted;
  }
}

// 8-bit text of `count` characters by the rules of the fixed and varying host strings.
std::int32_t ToServer::from_text(const std::uint8_t* text, std::int32_t count, std::int32_t varying,
                                 bool text_host) const {
  // The varying argument matters only to the character classes and text_host only to numbers. The
  // binary classes are refused here, so callers that accept them have to handle them before this
  // call.
  switch (v.cls) {
    case server_class::character:
    case server_class::varchar:
    case server_class::nchar:
    case server_class::nvarchar:
    case server_class::clob:
    case server_class::nclob: return conv::put_text(v, text, count, 1, varying);
    case server_class::number: return text_into_number(v, text, count, text_host);
    case server_class::datetime: return text_into_datetime(v, text, count);
    default: return conv_code::restricted;
  }
}

// Host types 8 and 11.
std::int32_t ToServer::from_c_string() const {
  // The order of the branches matters. Datetime comes first because it may lack a terminator, and
  // binary second because a zero byte is data there. Only the remaining classes must have a zero
  // within e + 1 bytes.
  if (v.cls == server_class::datetime) {
    // A datetime text may fill the whole host length without its terminator.
    const void* end = std::memchr(host, 0, static_cast<std::size_t>(e));
    const std::int32_t length = end == nullptr ? e : static_cast<std::int32_t>(static_cast<const std::uint8_t*>(end) - host);
    return text_into_datetime(v, host, length);
  }
  // The whole buffer, terminator included, goes into a binary value.
  if (v.cls == server_class::binary || v.cls == server_class::varbinary) return bytes_into_binary(v, host, e + 1);
  const void* end = std::memchr(host, 0, static_cast<std::size_t>(e) + 1);
  if (end == nullptr) return conv_code::unterminated;
  // With e = 10 and the text "AB", length is 2. Type c_string then passes 2 as the varying length,
  // while c_padded passes 10, so a varying value counts eight blanks as part of its text.
  const auto length = static_cast<std::int32_t>(static_cast<const std::uint8_t*>(end) - host);
  if (v.cls == server_class::number) return text_into_number(v, host, length, true);
  // A padded string stands for all e characters: the value is blank padded beyond it.
  return from_text(host, length, host_type == host_var::c_string ? length : e, true);
}

// Host types 14 and 15, in the character width of the value descriptor.
std::int32_t ToServer::from_wide_string() const {
  const std::int32_t w = v.width;
  std::int32_t length = -1;
  for (std::int32_t i = 0; i <= e; ++i) {
    std::uint32_t unit = 0;
    // The unit is cleared first and only w bytes are copied into it, so the zero test works for
    // each width up to 4 and in either byte order. The loop runs through index e, where the
    // terminator of a full string stands.
    std::memcpy(&unit, host + static_cast<std::ptrdiff_t>(i) * w, static_cast<std::size_t>(w));
    if (unit == 0) {
      length = i;
      break;
    }
  }
  if (length < 0) return conv_code::unterminated;
  // The character format and the character width are the same number here, so the width selects
  // the format both for the conversion to 8-bit text and for put_text.
  const std::int32_t format = w;
  if (v.cls == server_class::number || v.cls == server_class::datetime) {
    // Both limits fit the 100-byte text below. A longer string is refused rather than cut, since a
    // shortened number or datetime could still parse and give a wrong value.
    const std::int32_t capacity = v.cls == server_class::number ? 60 : 100;
    if (length > capacity) return conv_code::too_long;
    std::array<std::uint8_t, 100> text{};
    // An empty string skips the character conversion and reaches the parser with length 0, so the
    // parser decides what an empty number or datetime means.
    if (length > 0) {
      const std::int32_t r = mdrmct_c(text.data(), 0, length, host, 0, length * w, format);
      if (r < 0) return conv_code::unrepresentable;
    }
    // A wide text that is no number is reported with the undefined-value code, whereas
    // from_c_string passes true and gets "not a number".
    if (v.cls == server_class::number) return text_into_number(v, text.data(), length, false);
    return text_into_datetime(v, text.data(), length);
  }
  if (v.cls == server_class::binary || v.cls == server_class::varbinary || v.cls == server_class::blob) {
    return conv_code::restricted;
  }
  // As with the 8-bit strings, the padded type counts all e characters in a varying value, and the
  // other type counts only those before the terminator.
  const std::int32_t varying = host_type == host_var::wide_string ? length : e;
  return conv::put_text(v, host, length, format, varying);
}

std::int32_t ToServer::run() const {
  // A BLOB accepts the binary host type alone. Refusing the rest here spares the branches below a
  // test of their own.
  if (v.cls == server_class::blob &&
      host_type != host_var::binary) {
    return conv_code::restricted;
  }
  switch (host_type) {
    case host_var::int32:
    case host_var::int16:
    case host_var::int32_second:
    case host_var::int64: return from_integer();
    case host_var::floating: return from_float();
    case host_var::packed: return from_packed();
    case host_var::chars:
    case host_var::chars_any: {
      const bool any = host_type == host_var::chars_any;
      if (v.cls == server_class::binary || v.cls == server_class::varbinary) return bytes_into_binary(v, host, e);
      if (v.cls == server_class::nvarchar) return conv_code::restricted;
      // The two fixed string types differ only here: chars_any may fill CLOB, NCHAR and NCLOB, and
      // chars may not. NCHAR VARYING has already been refused for both.
      if (!any && (v.cls == server_class::clob || v.cls == server_class::nchar || v.cls == server_class::nclob)) {
        return conv_code::restricted;
      }
      // The -1 leaves the varying length to put_text, which then takes the smaller of the declared
      // length and e. Trailing blanks of the host variable therefore count.
      return from_text(host, e, -1, true);
    }
    case host_var::varying: {
      // The host variable starts with a 2-byte unsigned length in the machine's byte order, and
      // the characters follow at offset 2. Lengths above 32767 stay positive because the number is
      // widened from an unsigned type.
      const std::int32_t length = [&] {
        std::uint16_t l = 0;
        std::memcpy(&l, host, 2);
        return static_cast<std::int32_t>(l);
      }();
      const std::uint8_t* text = host + 2;
      switch (v.cls) {
        // VARCHAR alone gets the blank-tail rule, so surplus blanks are dropped and other surplus
        // characters are refused. The remaining character classes, and numbers, go through
        // from_text.
        case server_class::varchar: return blank_tail_into_text(v, text, length, length);
        case server_class::binary:
        case server_class::varbinary: return bytes_into_binary(v, text, length);
        case server_class::datetime:
        case server_class::nvarchar: return conv_code::restricted;
        default: return from_text(text, length, -1, true);
      }
    }
    case host_var::c_padded:
    case host_var::c_string: return from_c_string();
    case host_var::chars_trimmed:
      if (v.cls != server_class::character && v.cls != server_class::varchar) return conv_code::restricted;
      // Passing e as the varying length keeps blanks inside the declared length as part of a
      // VARCHAR. Only blanks beyond it are dropped.
      return blank_tail_into_text(v, host, e, e);
    case host_var::wide_string:
    case host_var::wide_padded: return from_wide_string();
    case host_var::binary: {
      std::int32_t st = 0;
      decvptosrvblob1_c(&st, v.type, v.descriptor, v.area, connection, host, 0, e);
      return st;
    }
    case host_var::clob_narrow:
    case host_var::clob_wide: {
      std::int32_t st = 0;
      // The last argument is the bytes per host character: the value's width for the wide type and
      // 1 for the narrow one, whatever the value descriptor says.
      decvptosrvclob1_c(&st, v.type, v.descriptor, v.area, connection, host, 0, e,
                        host_type == host_var::clob_wide ? v.width : 1);
      return st;
    }
    default: return conv_code::restricted;
  }
}

// The LIKE pattern value: a 3-byte length prefix, then the characters.
std::int32_t like_pattern(const Value& v, const std::uint8_t* host, std::int32_t host_type, std::int32_t e) {
  // Two counts are kept apart: copied is what the host really holds, and length is what the
  // pattern counts. They differ only for c_padded, where "AB%" with e = 10 gives copied = 3 and
  // length = 10, and the seven places between are filled with blanks.
  const std::uint8_t* text = host;
  std::int32_t length = e;
  std::int32_t copied = e;
  switch (host_type) {
    case host_var::chars:
    case host_var::chars_any: break;
    case host_var::varying: {
      std::uint16_t l = 0;
      std::memcpy(&l, host, 2);
      length = copied = l;
      text = host + 2;
      break;
    }
    case host_var::c_padded:
    case host_var::c_string: {
      const void* end = std::memchr(host, 0, static_cast<std::size_t>(e) + 1);
      if (end == nullptr) return conv_code::unterminated;
      copied = static_cast<std::int32_t>(static_cast<const std::uint8_t*>(end) - host);
      length = host_type == host_var::c_string ? copied : e;
      break;
    }
    default: return conv_code::pattern_host_type;
  }
  // The test uses the padded length and must precede the copy. As copied is never greater than
  // length, both the text and the blanks then stay within the declared length behind the prefix.
  if (length > v.length) return conv_code::pattern_too_long;
  std::memcpy(v.at + 3, text, static_cast<std::size_t>(copied));
  std::memset(v.at + 3 + copied, ' ', static_cast<std::size_t>(length - copied));
  // The length is stored with its high byte first, whatever the machine's byte order. A pattern of
  // 300 characters gets the prefix 0, 1, 44.
  const std::uint8_t prefix[3] = {0, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
  std::memcpy(v.at, prefix, 3);
  return 0;
}

}  // namespace

std::int32_t convert_to_server(const Value& v, const std::uint8_t* host, std::int32_t host_type,
                               std::int32_t host_length, std::int32_t connection) {
  // Type 5 is taken out before the class is looked at, because a pattern has a prefix of its own
  // and follows none of the matrix rules.
  if (v.type == 5) return like_pattern(v, host, host_type, host_length);
  const ToServer step{v, host, host_type, host_length, connection};
  return step.run();
}

}  // namespace tavik::hli

using namespace tavik::hli;

namespace {
// Builds the value for the entries below from a raw descriptor. The sign of the server type is
// dropped, at points to the descriptor's offset within the area, and width keeps its default of 1.
// The const is cast away so that reading and writing entries can share this function; the reading
// ones must not write through it.
conv::Value conversion_value_at(std::int32_t server_type, const std::int32_t* descriptor, const std::uint8_t* area,
                                std::int32_t connection) {
  conv::Value v;
  v.type = std::abs(server_type);
  v.cls = server_type_class(v.type);
  v.length = descriptor[value_desc::length];
  v.scale = descriptor[value_desc::scale];
  v.at = const_cast<std::uint8_t*>(area + descriptor[value_desc::offset]);
  v.area = const_cast<std::uint8_t*>(area);
  v.descriptor = descriptor;
  v.connection = connection;
  return v;
}
}  // namespace

// The target must be CHARACTER, VARCHAR, CLOB or NCLOB; a number column is refused as restricted.
// The number is read from its first byte on, in the precision and scale given.
void decvptosrvnum1_c(std::int32_t* status, std::int32_t server_type, const std::int32_t* descriptor,
                      std::uint8_t* area, std::int32_t connection, const std::uint8_t* number,
                      std::int32_t precision, std::int32_t scale) {
  const conv::Value v = conversion_value_at(server_type, descriptor, area, connection);
  const conv::NumberDesc desc{0, precision, scale};
  *status = number_into_text_value(v, number, desc.data());
}

void decvptosrvint1_c(std::int32_t* status, std::int32_t server_type, const std::int32_t* descriptor,
                      std::uint8_t* area, std::int32_t connection, std::int64_t integer, std::int32_t digits) {
  const conv::Value v = conversion_value_at(server_type, descriptor, area, connection);
  conv::Number number{};
  const conv::NumberDesc desc{0, digits, 0};
  mdrcx64_c(status, number.data(), desc.data(), integer);
  // Stricter than from_integer: num_lost is an error here too, so no text is written unless the
  // integer went into the given digits with status 0.
  if (*status != 0) {
    *status = conv::number_code(*status, false);
    return;
  }
  *status = number_into_text_value(v, number.data(), desc.data());
}

void decvpfromsrvnum1_c(std::int32_t* status, std::int32_t server_type, const std::int32_t* descriptor,
                        const std::uint8_t* area, std::int32_t connection, std::uint8_t* number,
                        std::int32_t precision, std::int32_t scale) {
  const conv::Value v = conversion_value_at(server_type, descriptor, area, connection);
  *status = 0;
  if (!conv::text_class(v.cls) && !conv::char_lob(v.cls)) {
    *status = conv_code::restricted;
    return;
  }
  std::span<const std::uint8_t> text;
  // The text may lie in the shared work buffer, so it has to be parsed before another conversion
  // uses that buffer. The capacity of 16004 characters applies to values and LOBs alike.
  const auto read = conv::char_lob(v.cls) ? conv::lob_text(v, text, 16004) : conv::text_of(v, text, 0, 16004);
  if (read != 0) {
    *status = read;
    return;
  }
  const conv::NumberDesc desc{0, precision, scale};
  std::int32_t st = 0;
  mdrcxc_c(&st, number, desc.data(), text.data(), 0, static_cast<std::int32_t>(text.size()));
  const bool from_chars = v.cls == server_class::character || v.cls == server_class::varchar;
  // CHARACTER, VARCHAR and CLOB report text that is no number as "not a number". The national
  // classes get the undefined-value code, as wide host strings do on the way to the server.
  if (!numeric_accepted(st)) *status = conv::number_code(st, from_chars || v.cls == server_class::clob);
}

// Goes through a decimal of the given digits and scale 0, which must then fit a 32-bit integer.
// Either step can fail with its own code, and num_lost is accepted in both. If the first step
// fails, the integer is left unwritten.
void decvpfromsrvint1_c(std::int32_t* status, std::int32_t server_type, const std::int32_t* descriptor,
                        const std::uint8_t* area, std::int32_t connection, std::int32_t* integer,
                        std::int32_t digits) {
  conv::Number number{};
  decvpfromsrvnum1_c(status, server_type, descriptor, area, connection, number.data(), digits, 0);
  if (*status != 0) return;
  const conv::NumberDesc desc{0, digits, 0};
  std::int32_t st = 0;
  mdrc32x(&st, integer, number.data(), desc.data());
  if (!numeric_accepted(st)) *status = conv::number_code(st, false);
}
