/*
 * Runs values through the conversion between host variables and the server's stored form, in both
 * directions, and checks the result code, the truncation flag, the indicator and the bytes
 * produced. The fixture prepares the interface state, and its tests share one value area: the put
 * helpers store a value there, convert() resets the bookkeeping and runs one conversion, and the
 * test then compares the host bytes or the area itself. A value must therefore be put before it is
 * converted, and each new case overwrites the last. Further tests compare two ways to the same
 * text: a host string against a row cell, and stored digits against the general number writer.
 */
#include "client/hli/host_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "client/hli/conversion_internal.h"
#include "client/hli/row_cells.h"
#include "client/hli/state.h"
#include "types/datetime/datetime_form.h"
#include "types/datetime/datetime_format.h"
#include "types/datetime/datetime_parse.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_text.h"
#include "types/decimal/direct_integer.h"

namespace tavik::hli {
namespace {

// Server type codes the cases use.
namespace conv_srv {
inline constexpr std::int32_t character = 1;
inline constexpr std::int32_t decimal = 2;
inline constexpr std::int32_t integer_precision = 3;
inline constexpr std::int32_t integer = 6;
inline constexpr std::int32_t smallint = 7;
inline constexpr std::int32_t double_precision = 10;
inline constexpr std::int32_t varchar = 11;
// The datetime codes that put_datetime takes are these server codes minus 11: 12 becomes 1, 17
// becomes 6 and 22 becomes 11.
inline constexpr std::int32_t date = 12;
inline constexpr std::int32_t interval_day = 17;
inline constexpr std::int32_t interval_day_to_hour = 22;
inline constexpr std::int32_t binary = 34;
inline constexpr std::int32_t blob = 37;
inline constexpr std::int32_t clob = 38;
inline constexpr std::int32_t nchar = 39;
inline constexpr std::int32_t nvarchar = 40;
}  // namespace conv_srv

// One server value at offset 0 of the interface's value area.
class HostConversionTest : public ::testing::Test {
 protected:
  // The state has to be set up before anything calls area(), which turns parameter_data into an
  // address. A failed assertion here makes the framework skip the test body, so no test runs on a
  // missing area. Clearing 512 bytes gives every test the same start, whatever ran before.
  void SetUp() override {
    deini3_c(0, 0);
    ASSERT_NE(decom3().parameter_data, 0);
    std::memset(area(), 0, 512);
  }
  // The address is worked out anew on each call from the number in the interface state, so nothing
  // holds a pointer from before the setup.
  static std::uint8_t* area() { return reinterpret_cast<std::uint8_t*>(record(decom3().parameter_data)); }

  // Runs one conversion; `direction` 2 server to host, 1 host to server.
  std::int32_t convert(std::int32_t direction, std::int32_t server_type, std::int32_t length, std::int32_t scale,
                       void* host, std::int32_t host_type, std::int32_t host_length, void* indicator = nullptr,
                       std::int32_t indicator_length = 2, std::int32_t width = 1) {
    // Status and descriptor are members, not locals, so a test can still read the truncation flag
    // or the storage size after the call. Both are rebuilt here, and nothing from an earlier
    // conversion carries over.
    status = {0, direction, 0, 0};
    descriptor = {0, length, scale, 0, server_type, 0, width};
    // A conversion places its value after what has been assembled so far. Resetting the count puts
    // the value at offset 0, where the put helpers write and the tests look.
    decom3().assembled_input_length = 0;
    // The call takes the address of a pointer, not the pointer itself, so both addresses need a
    // variable of their own.
    void* const host_address = host;
    void* const indicator_address = indicator;
    // Adding 20 to the host type is how the call learns that an indicator comes with it: fixed
    // strings of type 3 are passed as 23. Without the addition the indicator address, null here,
    // is not meant to be used.
    decvp3_c(status.data(), descriptor.data(), &host_address, indicator == nullptr ? host_type : host_type + 20,
             host_length, &indicator_address, indicator_length, 0);
    return status[conv_status::code];
  }

  // Values in the area, as the engine would put them there.
  static void put_chars(std::string_view text, std::int32_t declared) {
    // Byte 0 of a stored value tells whether it is NULL: 0 for a value, 0xFF for NULL. The
    // characters start at byte 1, padded with blanks to the declared length. The text must not be
    // longer than the declared length, since the copy is not bounded by it.
    area()[0] = 0;
    std::memset(area() + 1, ' ', static_cast<std::size_t>(declared));
    std::memcpy(area() + 1, text.data(), text.size());
  }
  // A varying value; national characters take 3 bytes each.
  static void put_varchar(std::string_view text, std::int32_t declared, std::int32_t unit = 1) {
    // Builds the three parts of a varying value: the NULL byte, the full declared width blank
    // padded, and the length as a number behind it. The length counts characters, not bytes, so a
    // national text of 2 characters gets length 2 although it fills 6 bytes.
    area()[0] = 0;
    std::memset(area() + 1, ' ', static_cast<std::size_t>(declared * unit));
    for (std::size_t i = 0; i < text.size(); ++i) {
      std::uint8_t* at = area() + 1 + i * static_cast<std::size_t>(unit);
      // A national character is stored with its high byte first, so an ASCII letter is two zero
      // bytes followed by the letter.
      if (unit == 3) at[0] = at[1] = 0;
      at[unit - 1] = static_cast<std::uint8_t>(text[i]);
    }
    // The length number sits right behind the declared width and has as many digits as that width
    // has. VARCHAR(10) gives position 11 and 2 digits; five national characters give position 16
    // and 1 digit. varchar_length() must use the same rule, or it reads the wrong bytes.
    const std::array<std::int32_t, 3> d{1 + declared * unit, declared >= 100 ? 3 : declared >= 10 ? 2 : 1, 0};
    std::int32_t st = 0;
    mdrcx32_c(&st, area(), d.data(), static_cast<std::int32_t>(text.size()));
  }
  // Reads back the length number that put_varchar or a conversion wrote, for one-byte characters
  // only, since the position is 1 + declared without a unit factor. It starts from -1, so a read
  // that stores nothing cannot pass for a length of 0.
  static std::int32_t varchar_length(std::int32_t declared) {
    const std::array<std::int32_t, 3> d{1 + declared, declared >= 100 ? 3 : declared >= 10 ? 2 : 1, 0};
    std::int32_t st = 0;
    std::int32_t length = -1;
    mdrc32x(&st, &length, area(), d.data());
    return length;
  }
  // Stores the text as a number with the given precision and scale. A scale of -1 is what the
  // cases use for double precision.
  static void put_number(std::string_view text, std::int32_t precision, std::int32_t scale) {
    const std::array<std::int32_t, 3> d{0, precision, scale};
    std::int32_t st = 0;
    mdrcxc_c(&st, area(), d.data(), reinterpret_cast<const std::uint8_t*>(text.data()), 0,
             static_cast<std::int32_t>(text.size()));
    // Only a positive status counts as failure here; a negative one is accepted. The assertion
    // leaves just this helper, not the calling test, and it is the reason the helper returns void.
    ASSERT_LE(st, 0) << text;
  }
  // Takes the datetime code, not the server type code; the callers subtract 11 first.
  static void put_datetime(std::string_view text, std::int32_t code, std::int32_t precision, std::int32_t scale) {
    // Unlike a number's descriptor this one has a fourth entry, looked up by the datetime code, so
    // the code must be a valid index of that table.
    std::array<std::int32_t, 4> d{0, precision, scale, dtcb4m[static_cast<std::size_t>(code)]};
    std::int32_t st = 0;
    mdrtdc_c(&st, area(), d.data(), reinterpret_cast<const std::uint8_t*>(text.data()), 0,
             static_cast<std::int32_t>(text.size()), code);
    ASSERT_EQ(st, 0) << text;
  }
  // Renders the number in the area as text, right-aligned in 60 characters, and strips the blanks
  // in front. For scale 0 it passes -2 instead of the scale, and a stored 12 comes back as "12"
  // without a point. A result of blanks alone would make substr throw.
  static std::string number_text(std::int32_t precision, std::int32_t scale) {
    const std::array<std::int32_t, 3> d{0, precision, scale};
    std::array<std::uint8_t, 60> out{};
    std::int32_t st = 0;
    mdrccx_c(&st, out.data(), 0, 60, scale == 0 ? -2 : scale, area(), d.data());
    std::string s(out.begin(), out.end());
    return s.substr(s.find_first_not_of(' '));
  }
  // The count is explicit because stored values contain zero bytes, which would end a C string
  // early.
  static std::string area_text(std::int32_t from, std::int32_t count) {
    return std::string(reinterpret_cast<const char*>(area()) + from, static_cast<std::size_t>(count));
  }

  std::array<std::int32_t, 4> status{};
  std::array<std::int32_t, 7> descriptor{};
};

// The server-to-host direction: one row per rule that decides something.
TEST_F(HostConversionTest, ServerValuesIntoHostVariables) {
  // Each row gives the stored value, the host variable it goes to and what the call must report.
  // The truncation flag is checked in every row, also in those that expect an error code.
  struct Case {
    const char* what;
    std::int32_t server_type, length, scale;
    const char* value;  // text of the value; "NULL" for a NULL value
    std::int32_t host_type, host_length;
    bool with_indicator;
    std::int32_t code, truncated, indicator;
    std::string host;  // the host bytes afterwards (prefix); "" when not checked
  };
  // Where a text is cut, the indicator tells the length that would have been needed, and that
  // depends on the type. INTEGER reports 11, a sign and 10 digits, although "123456" has only 6
  // characters; DATE reports 10. Host type 12 is measured by the column, so "abcde" from a
  // VARCHAR(100) counts as cut in 10 characters though all of it arrives. For packed decimal the
  // host length carries the digits in its low byte and the scale times 256: 5 + 512 means 5
  // digits, 2 of them after the point, so 12.5 becomes 01 25 0c.
  const std::vector<Case> cases = {
      {"NULL without indicator", conv_srv::character, 5, 0, "NULL", host_var::chars, 5, false, conv_code::null_without_indicator, 0, 0, "#####"},
      {"NULL with indicator keeps the host", conv_srv::character, 5, 0, "NULL", host_var::chars, 5, true, 0, 0, -1, "#####"},
      {"VARCHAR(100) into type 12 judged by the declared length", conv_srv::varchar, 100, 0, "abcde", host_var::chars_trimmed, 10, true, 0, -1, 100, "abcde     "},
      {"the same into type 3 fits", conv_srv::varchar, 100, 0, "abcde", host_var::chars, 10, true, 0, 0, 0, "abcde     "},
      {"longer text into type 3 is cut", conv_srv::character, 8, 0, "abcdefgh", host_var::chars, 5, true, 0, -1, 8, "abcde"},
      {"40000 into a 16-bit integer", conv_srv::character, 10, 0, "40000", host_var::int16, 0, false, conv_code::positive_overflow, 0, 0, ""},
      {"-40000 into a 16-bit integer", conv_srv::character, 10, 0, "-40000", host_var::int16, 0, false, conv_code::negative_overflow, 0, 0, ""},
      {"text that is no number", conv_srv::character, 10, 0, "12x", host_var::int32, 0, false, conv_code::not_a_number, 0, 0, ""},
      {"a fraction is dropped", conv_srv::varchar, 10, 0, "12.75", host_var::int32, 0, false, 0, 0, 0, std::string("\x0c\0\0\0", 4)},
      {"DECIMAL cut into an integer", conv_srv::decimal, 7, 2, "-3.99", host_var::int16, 0, false, 0, 0, 0, std::string("\xfd\xff", 2)},
      {"float of length 6", conv_srv::double_precision, 16, -1, "1.5", host_var::floating, 6, false, conv_code::float_length, 0, 0, ""},
      {"float of length 6 from text", conv_srv::character, 5, 0, "1.5", host_var::floating, 6, false, conv_code::float_length, 0, 0, ""},
      {"INTEGER into a C string", conv_srv::integer, 10, 0, "-42", host_var::c_string, 10, false, 0, 0, 0, std::string("-42\0", 4)},
      {"INTEGER into a padded C string", conv_srv::integer, 10, 0, "42", host_var::c_padded, 11, false, 0, 0, 0, std::string("         42\0", 12)},
      {"INTEGER into a too short fixed string", conv_srv::integer, 10, 0, "123456", host_var::chars, 3, true, 0, -1, 11, "123"},
      {"INTEGER into a too short C string", conv_srv::integer, 10, 0, "123456", host_var::c_string, 4, true, 0, -1, 11, std::string("1234\0", 5)},
      {"DECIMAL into a varying string", conv_srv::decimal, 7, 2, "-3.5", host_var::varying, 12, false, 0, 0, 0, std::string("\x05\0-3.50", 7)},
      {"CHAR into a padded C string", conv_srv::character, 3, 0, "ab", host_var::c_padded, 5, false, 0, 0, 0, std::string("ab   \0", 6)},
      {"VARCHAR into a C string", conv_srv::varchar, 10, 0, "abc", host_var::c_string, 5, false, 0, 0, 0, std::string("abc\0", 4)},
      {"VARCHAR into a varying string", conv_srv::varchar, 10, 0, "abcdef", host_var::varying, 4, true, 0, -1, 6, std::string("\x04\0abcd", 6)},
      {"DATE into a short fixed string", conv_srv::date, 8, 0, "2003-11-15", host_var::chars, 8, false, conv_code::string_truncated, 0, 0, ""},
      {"DATE into a fixed string", conv_srv::date, 8, 0, "2003-11-15", host_var::chars, 12, false, 0, 0, 0, "2003-11-15  "},
      {"DATE into a short C string is cut", conv_srv::date, 8, 0, "2003-11-15", host_var::c_string, 4, true, 0, -1, 10, std::string("2003\0", 5)},
      {"DATE into an integer", conv_srv::date, 8, 0, "2003-11-15", host_var::int32, 0, false, conv_code::restricted, 0, 0, ""},
      {"INTERVAL DAY into an integer", conv_srv::interval_day, 7, 0, "12", host_var::int32, 0, false, 0, 0, 0, std::string("\x0c\0\0\0", 4)},
      {"INTERVAL DAY TO HOUR into an integer", conv_srv::interval_day_to_hour, 7, 0, "1 02", host_var::int32, 0, false, conv_code::restricted, 0, 0, ""},
      {"BINARY into a C string", conv_srv::binary, 4, 0, "ab\x01z", host_var::c_string, 3, false, 0, -1, 0, std::string("ab\x01\0", 4)},
      {"NCHAR VARYING into a float", conv_srv::nvarchar, 5, 0, "1", host_var::floating, 8, false, conv_code::restricted, 0, 0, ""},
      {"NCHAR VARYING into a varying string", conv_srv::nvarchar, 5, 0, "1", host_var::varying, 8, false, conv_code::restricted, 0, 0, ""},
      {"NCHAR VARYING into a C string", conv_srv::nvarchar, 5, 0, "12", host_var::c_string, 4, false, 0, 0, 0, std::string("12\0", 3)},
      {"NCHAR VARYING into packed decimal", conv_srv::nvarchar, 5, 0, "1", host_var::packed, 5, false, conv_code::restricted, 0, 0, ""},
      {"BLOB into a fixed string", conv_srv::blob, 1000, 0, "", host_var::chars, 5, false, conv_code::restricted, 0, 0, ""},
      {"CLOB whose column value holds no length", conv_srv::clob, 1000, 0, "", host_var::chars_any, 5, false, conv_code::length_error, 0, 0, ""},
      {"CLOB into a type 3 string", conv_srv::clob, 1000, 0, "", host_var::chars, 5, false, conv_code::restricted, 0, 0, ""},
      {"a number of more than 45 digits", conv_srv::decimal, 60, 0, "", host_var::int32, 0, false, conv_code::length_error, 0, 0, ""},
      {"a value that would pass the area's end", conv_srv::character, 100000, 0, "", host_var::chars, 5, false, conv_code::length_error, 0, 0, ""},
      {"DECIMAL into packed decimal", conv_srv::decimal, 7, 2, "12.5", host_var::packed, 5 + 512, false, 0, 0, 0, "\x01\x25\x0c"},
      {"text into a 64-bit integer", conv_srv::character, 20, 0, "-9223372036854775808", host_var::int64, 0, false, 0, 0, 0, std::string("\0\0\0\0\0\0\0\x80", 8)},
      {"DECIMAL into a single float", conv_srv::decimal, 7, 2, "-2.5", host_var::floating, 4, false, 0, 0, 0, std::string("\0\0\x20\xc0", 4)},
      {"unsupported server type", 36, 5, 0, "", host_var::chars, 5, false, conv_code::type_unsupported, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Clearing the area keeps a case that stores no value from converting the one before it.
    std::memset(area(), 0, 512);
    const std::string_view value = c.value;
    if (value == "NULL") {
      // The NULL byte alone decides; the bytes behind it stay zero.
      area()[0] = 0xFF;
    } else if (value.empty()) {
      // The case fails before the value is read.
    } else if (c.server_type == conv_srv::character) {
      put_chars(value, c.length);
    } else if (c.server_type == conv_srv::varchar || c.server_type == conv_srv::nvarchar) {
      // National characters take 3 bytes in the area, which also moves the length number: behind
      // byte 15 for a declared length of 5.
      put_varchar(value, c.length, c.server_type == conv_srv::nvarchar ? 3 : 1);
    } else if (c.server_type == conv_srv::binary) {
      // A BINARY value has the same layout as CHAR. The blank padding of put_chars does not show
      // here, because the one such row fills all 4 bytes.
      put_chars(value, c.length);
    } else if (c.server_type == conv_srv::date || c.server_type == conv_srv::interval_day ||
               c.server_type == conv_srv::interval_day_to_hour) {
      put_datetime(value, c.server_type - 11, c.length, c.scale);
    } else if (!value.empty()) {
      put_number(value, c.length, c.scale);
    }
    // The '#' filling makes untouched bytes visible. The two NULL rows rely on it: they expect
    // "#####", which means the host variable was left alone.
    std::array<std::uint8_t, 64> host{};
    host.fill('#');
    // No row expects 77, so a conversion that fails to set the indicator is noticed.
    std::int16_t indicator = 77;
    EXPECT_EQ(convert(2, c.server_type, c.length, c.scale, host.data(), c.host_type, c.host_length,
                      c.with_indicator ? &indicator : nullptr),
              c.code);
    EXPECT_EQ(status[conv_status::truncated], c.truncated);
    // After an error code the indicator is not compared, so those rows make no statement about it.
    if (c.with_indicator && c.code == 0) {
      EXPECT_EQ(indicator, c.indicator);
    }
    if (!c.host.empty()) {
      // The comparison covers as many bytes as the row lists, terminator included where the row
      // spells it out. Those rows give the string an explicit length, since a plain literal would
      // end at its first zero byte. Integer and float rows list the bytes low end first, so they
      // hold on a little-endian machine: -3 as 16 bits is fd ff.
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(host.data()), c.host.size()), c.host);
    }
  }
}

// A number into a C string is its text without the blanks in front: the zero before the point
// of a number whose digits are all fraction digits, the point of a number of scale 0, every
// digit of an extreme value.
TEST_F(HostConversionTest, NumbersIntoCStringsKeepEveryCharacterOfTheirForm) {
  // The forms differ by type: a DECIMAL of scale 0 keeps its point, "-12345.", while INTEGER shows
  // "1000" without one. DECIMAL also shows its full scale, so "100" with scale 2 becomes "100.00",
  // and double precision uses the exponent form.
  const struct {
    std::int32_t server_type, length, scale;
    std::string_view value;
    std::string_view text;
  } cases[] = {
      {conv_srv::decimal, 2, 2, "-0.99", "-0.99"},
      {conv_srv::decimal, 2, 2, "0", "0.00"},
      {conv_srv::decimal, 5, 0, "-12345", "-12345."},
      {conv_srv::decimal, 10, 2, "12345678.99", "12345678.99"},
      {conv_srv::decimal, 10, 2, "-1.5", "-1.50"},
      {conv_srv::decimal, 10, 2, "100", "100.00"},
      {conv_srv::decimal, 9, 3, "-98765.432", "-98765.432"},
      {conv_srv::decimal, 6, 1, "12345.6", "12345.6"},
      {conv_srv::integer, 10, 0, "1000", "1000"},
      {conv_srv::smallint, 5, 0, "-7", "-7"},
      {conv_srv::decimal, 45, 45, "-0.123456789012345678901234567890123456789012345",
       "-0.123456789012345678901234567890123456789012345"},
      {conv_srv::double_precision, 16, -1, "-0.125", "-1.25000000000000E-001"},
      {conv_srv::smallint, 5, 0, "-32768", "-32768"},
      {conv_srv::integer, 10, 0, "-2147483648", "-2147483648"},
      {conv_srv::integer, 10, 0, "0", "0"},
      {conv_srv::integer, 10, 0, "2147483647", "2147483647"},
      {conv_srv::integer_precision, 20, 0, "18446744073709551615", "18446744073709551615"},
      {conv_srv::integer_precision, 20, 0, "-18446744073709551616", "-18446744073709551616"},
      {conv_srv::integer_precision, 45, 0, "-999999999999999999999999999999999999999999999",
       "-999999999999999999999999999999999999999999999"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    std::memset(area(), 0, 512);
    put_number(c.value, c.length, c.scale);
    std::array<char, 64> host{};
    host.fill('#');
    // The longest text here has 48 characters: a sign, a zero, a point and 45 digits. A room of 60
    // leaves nothing to cut, and the 64-byte buffer still has space for the terminator.
    ASSERT_EQ(convert(2, c.server_type, c.length, c.scale, host.data(), host_var::c_string, 60), 0);
    // Built from a bare pointer, the view ends at the first zero byte. The comparison therefore
    // also checks that the terminator stands right behind the last character.
    EXPECT_EQ(std::string_view(host.data()), c.text);
  }
}

// A host string of the width a DECIMAL's type needs (precision + 2) takes every value of it
// whole, also when all its digits are fraction digits and the zero before the point does not
// fit; a narrower one gets the value cut, marked truncated, with that width as the indicator.
TEST_F(HostConversionTest, DecimalTextFitsTheTypesWidth) {
  // For precision 2 and scale 2 the type needs 4 characters, but "-0.99" has 5. With 5 or more it
  // is shown in full, with 4 the zero goes and "-.99" still counts as whole, and with 3 it is cut
  // and the indicator says 4. The cut texts differ by host type: the fixed string gets "-.9", the
  // C string "-0.". A value with a digit before the point has no zero to give up, so -12.34 in 5
  // characters becomes "-12.3" and the indicator says 6.
  const struct {
    std::int32_t precision, scale;
    std::string_view value;
    std::int32_t host_type, host_length;
    std::string_view host;  // with the terminator of the C string types
    std::int32_t truncated, indicator;
  } cases[] = {
      {2, 2, "-0.99", host_var::chars, 4, "-.99", 0, 0},
      {2, 2, "-0.99", host_var::chars, 5, "-0.99", 0, 0},
      {2, 2, "-0.99", host_var::chars, 3, "-.9", -1, 4},
      {2, 2, "-0.99", host_var::varying, 4, std::string_view("\x04\0-.99", 6), 0, 0},
      {2, 2, "-0.99", host_var::c_padded, 4, std::string_view("-.99\0", 5), 0, 0},
      {2, 2, "-0.99", host_var::c_string, 4, std::string_view("-.99\0", 5), 0, 0},
      {2, 2, "-0.99", host_var::c_string, 5, std::string_view("-0.99\0", 6), 0, 0},
      {2, 2, "-0.99", host_var::c_string, 3, std::string_view("-0.\0", 4), -1, 4},
      {2, 2, "-0.99", host_var::wide_string, 4, std::string_view("-.99\0", 5), 0, 0},
      {2, 2, "-0.99", host_var::wide_padded, 6, std::string_view("-0.99 \0", 7), 0, 0},
      {2, 2, "0.5", host_var::c_string, 4, std::string_view("0.50\0", 5), 0, 0},
      {1, 1, "-0.9", host_var::c_string, 3, std::string_view("-.9\0", 4), 0, 0},
      {3, 3, "-0.001", host_var::c_string, 5, std::string_view("-.001\0", 6), 0, 0},
      {3, 3, "-0.001", host_var::c_string, 4, std::string_view("-0.0\0", 5), -1, 5},
      {4, 2, "-12.34", host_var::c_string, 6, std::string_view("-12.34\0", 7), 0, 0},
      {4, 2, "-12.34", host_var::c_string, 5, std::string_view("-12.3\0", 6), -1, 6},
      {4, 2, "-0.12", host_var::c_string, 5, std::string_view("-0.12\0", 6), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "(" << c.precision << "," << c.scale << ") " << c.value
                                      << " host type " << c.host_type << " length " << c.host_length);
    std::memset(area(), 0, 512);
    put_number(c.value, c.precision, c.scale);
    std::array<char, 16> host{};
    host.fill('#');
    // The rows expect 0 for a value that fits whole, so the indicator must start from something
    // else to show that it was set.
    std::int16_t indicator = 77;
    ASSERT_EQ(convert(2, conv_srv::decimal, c.precision, c.scale, host.data(), c.host_type, c.host_length,
                      &indicator),
              0);
    // The string views carry explicit lengths, so the two length bytes of a varying string and the
    // terminators are compared as well.
    EXPECT_EQ(std::string_view(host.data(), c.host.size()), c.host);
    EXPECT_EQ(status[conv_status::truncated], c.truncated);
    EXPECT_EQ(indicator, c.indicator);
  }
}

// Double precision into fixed strings uses a right-aligned exponent form. When the room is short
// the exponent stays whole and digits of the fraction are given up instead.
TEST_F(HostConversionTest, DoublePrecisionShowsFifteenDigits) {
  const double third = 1.0 / 3.0;
  const std::array<std::int32_t, 3> d{0, 16, -1};
  std::int32_t st = 0;
  // The value is stored from a double, not from text, so all the digits the type can hold are
  // filled and the check on the digits shown means something.
  mdrcxf(&st, area(), d.data(), third);
  // Room for all of them: fifteen digits, not the sixteen the value holds.
  std::array<char, 30> wide{};
  // The value 5 is a start that neither call may leave: the first must set 0, the second 23.
  std::int16_t indicator = 5;
  EXPECT_EQ(convert(2, conv_srv::double_precision, 16, -1, wide.data(), host_var::chars, 30, &indicator), 0);
  // The text has 21 characters: one digit, the point, 14 digits and a five-character exponent. In
  // 30 characters that leaves 9 blanks in front.
  EXPECT_EQ(std::string(wide.begin(), wide.end()), "         3.33333333333333E-001");
  EXPECT_EQ(status[conv_status::truncated], 0);
  EXPECT_EQ(indicator, 0);
  // Twenty characters are below the precision + 7 the type needs: what fits, marked truncated.
  std::array<char, 20> narrow{};
  EXPECT_EQ(convert(2, conv_srv::double_precision, 16, -1, narrow.data(), host_var::chars, 20, &indicator), 0);
  // Of 20 characters one stays blank and the exponent takes 5, so 12 digits remain after the
  // point.
  EXPECT_EQ(std::string(narrow.begin(), narrow.end()), " 3.333333333333E-001");
  EXPECT_EQ(status[conv_status::truncated], -1);
  // The indicator reports the 16 + 7 = 23 characters the type needs, not the 21 the text has.
  EXPECT_EQ(indicator, 23);
}

// The refusal must come for each of these host types whatever the server type and the direction,
// so the test runs every combination of the three.
TEST_F(HostConversionTest, ReservedAndUnassignedHostTypesFitNothing) {
  for (const std::int32_t host_type : {host_var::reserved, 19, 20}) {
    for (const std::int32_t server_type : {conv_srv::character, conv_srv::integer, conv_srv::varchar, conv_srv::date, conv_srv::binary}) {
      for (const std::int32_t direction : {1, 2}) {
        SCOPED_TRACE(::testing::Message() << host_type << " " << server_type << " " << direction);
        std::array<char, 16> host{};
        std::memset(area(), 0, 64);
        // VARCHAR is the one type of this list that stores a length number. It gets a proper one,
        // for length 0, so that the expected code is about the host type and not about the length.
        if (server_type == conv_srv::varchar) put_varchar("", 5);
        EXPECT_EQ(convert(direction, server_type, 5, 0, host.data(), host_type, 5), conv_code::restricted);
      }
    }
  }
}

// The host-to-server direction.
TEST_F(HostConversionTest, HostVariablesIntoServerValues) {
  // These rows give the host variable's raw bytes and, where it matters, the bytes the value must
  // have in the area. A varying value can be checked by its length number alone, with the bytes
  // left empty.
  struct Case {
    const char* what;
    std::int32_t server_type, length, scale;
    std::string host;  // the host variable's bytes
    std::int32_t host_type, host_length;
    std::int32_t code;
    std::string value;  // the value's bytes from byte 0, "" when not checked
    std::int32_t varying_length = -1;  // the length number of a varying value
  };
  // These helpers copy a number's memory as it is, so the host variable has the byte order of the
  // machine the test runs on.
  const auto int16_bytes = [](std::int16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  const auto int32_bytes = [](std::int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  const auto int64_bytes = [](std::int64_t v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
  const auto double_bytes = [](double v) { return std::string(reinterpret_cast<const char*>(&v), 8); };
  // Six bytes back the float of length 6, a length no conversion here accepts. Which code comes
  // back depends on the target: CHAR gives length_error, the other targets float_length.
  const std::string six_bytes(6, '\0');
  // C strings differ in where they end. "ab" with a terminator in a host variable of length 7
  // gives a VARCHAR length of 2 for type 11 but 7 for the padded type 8. Into BINARY the
  // terminator counts too: length 4 makes 5 bytes and is too long for BINARY(4), while length 3
  // fills it exactly. Blanks beyond the column are dropped, other characters are refused. Some
  // literals are split, as in "\0" "77", because the escape would otherwise swallow the digits
  // that follow.
  const std::vector<Case> cases = {
      {"16-bit integer into VARCHAR(10)", conv_srv::varchar, 10, 0, int16_bytes(-123), host_var::int16, 0, 0, std::string("\0-123      ", 11), 4},
      {"integer into CHAR(6)", conv_srv::character, 6, 0, int32_bytes(77), host_var::int32, 0, 0, std::string("\0" "77    ", 7)},
      {"integer too wide for CHAR(2)", conv_srv::character, 2, 0, int32_bytes(123), host_var::int32, 0, conv_code::positive_overflow, ""},
      {"float length 6 into DECIMAL", conv_srv::decimal, 7, 2, six_bytes, host_var::floating, 6, conv_code::float_length, ""},
      {"float length 6 into VARCHAR", conv_srv::varchar, 20, 0, six_bytes, host_var::floating, 6, conv_code::float_length, ""},
      {"float length 6 into INTERVAL DAY", conv_srv::interval_day, 7, 0, six_bytes, host_var::floating, 6, conv_code::float_length, ""},
      {"float length 6 into CHAR", conv_srv::character, 20, 0, six_bytes, host_var::floating, 6, conv_code::length_error, ""},
      {"C string without terminator", conv_srv::character, 10, 0, "abcd", host_var::c_string, 3, conv_code::unterminated, ""},
      {"C string into CHAR", conv_srv::character, 5, 0, std::string("abc\0", 4), host_var::c_string, 3, 0, std::string("\0abc  ", 6)},
      {"C string into VARCHAR takes its length", conv_srv::varchar, 10, 0, std::string("ab\0xxxxx", 8), host_var::c_string, 7, 0, "", 2},
      {"padded C string into VARCHAR takes the host length", conv_srv::varchar, 10, 0, std::string("ab\0xxxxx", 8), host_var::c_padded, 7, 0, "", 7},
      {"DATE from a full unterminated C string", conv_srv::date, 8, 0, "2003-11-15", host_var::c_string, 10, 0, ""},
      {"text into a number", conv_srv::decimal, 7, 2, "12.345", host_var::chars, 6, 0, ""},
      {"text that is no number", conv_srv::decimal, 7, 2, "12,3", host_var::chars, 4, conv_code::not_a_number, ""},
      {"integer into NCHAR", conv_srv::nchar, 5, 0, int32_bytes(1), host_var::int32, 0, conv_code::restricted, ""},
      {"float into NCHAR VARYING", conv_srv::nvarchar, 5, 0, int64_bytes(0), host_var::floating, 8, conv_code::restricted, ""},
      {"packed decimal into NCHAR", conv_srv::nchar, 5, 0, "\x1c", host_var::packed, 1, conv_code::restricted, ""},
      {"64-bit integer into VARCHAR", conv_srv::varchar, 20, 0, int64_bytes(5), host_var::int64, 0, conv_code::restricted, ""},
      {"64-bit integer into DATE", conv_srv::date, 8, 0, int64_bytes(5), host_var::int64, 0, conv_code::restricted, ""},
      {"varying string into DATE", conv_srv::date, 8, 0, std::string("\x0a\0" "2003-11-15", 12), host_var::varying, 10, conv_code::restricted, ""},
      {"varying string into VARCHAR with a blank tail", conv_srv::varchar, 3, 0, std::string("\x05\0" "ab   ", 7), host_var::varying, 5, 0, std::string("\0ab ", 4), 3},
      {"varying string into VARCHAR too long", conv_srv::varchar, 3, 0, std::string("\x05\0" "abcd ", 7), host_var::varying, 5, conv_code::too_long, ""},
      {"type 12 with blanks beyond CHAR(5)", conv_srv::character, 5, 0, "abcde  ", host_var::chars_trimmed, 7, 0, std::string("\0abcde", 6)},
      {"type 12 with text beyond CHAR(5)", conv_srv::character, 5, 0, "abcdefg", host_var::chars_trimmed, 7, conv_code::too_long, ""},
      {"type 3 with text beyond CHAR(5)", conv_srv::character, 5, 0, "abcdefg", host_var::chars, 7, conv_code::too_long, ""},
      {"type 11 into BINARY(4) counts its terminator", conv_srv::binary, 4, 0, std::string("abcd\0", 5), host_var::c_string, 4, conv_code::too_long, ""},
      {"type 8 into BINARY(4) counts its terminator", conv_srv::binary, 4, 0, std::string("abcd\0", 5), host_var::c_padded, 4, conv_code::too_long, ""},
      {"type 11 of length 3 fills BINARY(4)", conv_srv::binary, 4, 0, std::string("abc\0", 4), host_var::c_string, 3, 0, std::string("\0abc\0", 5)},
      {"type 3 into BINARY(4) zero padded", conv_srv::binary, 4, 0, "ab", host_var::chars, 2, 0, std::string("\0ab\0\0", 5)},
      {"16-bit integer into INTERVAL DAY", conv_srv::interval_day, 7, 0, int16_bytes(12), host_var::int16, 0, 0, ""},
      {"integer into INTERVAL DAY TO HOUR", conv_srv::interval_day_to_hour, 7, 0, int32_bytes(1), host_var::int32, 0, conv_code::restricted, ""},
      {"packed decimal into DECIMAL", conv_srv::decimal, 7, 2, "\x12\x5d", host_var::packed, 3 + 256, 0, ""},
      {"packed decimal into CHAR left-aligned", conv_srv::character, 8, 0, "\x12\x5d", host_var::packed, 3 + 256, 0, std::string("\0-12.5   ", 9)},
      {"double into CHAR in exponent form", conv_srv::character, 14, 0, double_bytes(2.5), host_var::floating, 8, 0, std::string("\0" "2.500000E+000 ", 15)},
      {"varying string into a number", conv_srv::decimal, 7, 2, std::string("\x04\0" "7.25", 6), host_var::varying, 10, 0, ""},
      {"varying string that is no number", conv_srv::decimal, 7, 2, std::string("\x02\0" "x1", 4), host_var::varying, 10, conv_code::not_a_number, ""},
      {"LIKE pattern from a fixed string", 5, 5, 0, "a%", host_var::chars, 2, 0, std::string("\0\0\x02" "a%", 5)},
      {"LIKE pattern from a padded C string", 5, 5, 0, std::string("a%\0", 3), host_var::c_padded, 4, 0, std::string("\0\0\x04" "a%  ", 7)},
      {"LIKE pattern longer than the pattern", 5, 5, 0, "abcdef", host_var::chars, 6, conv_code::pattern_too_long, ""},
      {"LIKE pattern from an unterminated C string", 5, 5, 0, "abc", host_var::c_string, 2, conv_code::unterminated, ""},
      {"LIKE pattern from an integer", 5, 5, 0, int32_bytes(1), host_var::int32, 0, conv_code::pattern_host_type, ""},
      {"anything but a binary into BLOB", conv_srv::blob, 1000, 0, "abc", host_var::chars, 3, conv_code::restricted, ""},
      {"text into CLOB of a statement that is not there", conv_srv::clob, 1000, 0, "abc", host_var::chars_any, 3, -14032, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The area starts with a filler that is neither zero nor blank, so the padding a row expects,
    // blanks for CHAR or zeros for BINARY, must have been written by the conversion.
    std::memset(area(), 0x5A, 512);
    std::vector<std::uint8_t> host(c.host.begin(), c.host.end());
    // The 8 extra bytes keep a look at the terminator's place inside the buffer. The DATE row
    // needs this: its 10 characters fill the host length, and the byte after them is the filler,
    // not a zero.
    host.resize(host.size() + 8, 0x5A);
    EXPECT_EQ(convert(1, c.server_type, c.length, c.scale, host.data(), c.host_type, c.host_length), c.code);
    // LIKE patterns have a form of their own: after the NULL byte come two length bytes, high byte
    // first, then the pattern. "a%" from a fixed string has length 2, while a padded C string of
    // length 4 gives length 4 with two blanks.
    if (!c.value.empty()) {
      EXPECT_EQ(area_text(0, static_cast<std::int32_t>(c.value.size())), c.value);
    }
    // Only rows that set a length of 0 or more are read back, because other types have no length
    // number at that place.
    if (c.varying_length >= 0) {
      EXPECT_EQ(varchar_length(c.length), c.varying_length);
    }
  }
}

// National values store 3 bytes per character, while wide host strings use the width passed as the
// last argument, 2 bytes here. The tests go both ways and check where a character has no place in
// the target.
TEST_F(HostConversionTest, NationalValuesAndWideHostStrings) {
  // Builds the expected stored form: a zero NULL byte, then each code point with its high byte
  // first. 0x20AC becomes 00 20 AC.
  const auto nchar = [](std::initializer_list<std::uint32_t> code_points) {
    std::string bytes(1, '\0');
    for (const std::uint32_t c : code_points) {
      bytes += {static_cast<char>(c >> 16), static_cast<char>((c >> 8) & 0xFF), static_cast<char>(c & 0xFF)};
    }
    return bytes;
  };
  // Into NCHAR(3): 8-bit text (type 4 only) and UTF-16 text, blank padded.
  std::array<char, 3> ab{'a', 'b', '#'};
  // Of the two fixed string types only type 4 may go into a national column. Type 3 is refused
  // with the same bytes and the same length.
  EXPECT_EQ(convert(1, conv_srv::nchar, 3, 0, ab.data(), host_var::chars, 2), conv_code::restricted);
  ASSERT_EQ(convert(1, conv_srv::nchar, 3, 0, ab.data(), host_var::chars_any, 2), 0);
  // NCHAR(3) takes 10 bytes: the NULL byte and 3 times 3. The '#' behind the two characters must
  // not appear, since the host length is 2.
  EXPECT_EQ(area_text(0, 10), nchar({'a', 'b', ' '}));
  // The unit behind the terminator is not blank, so the blank expected in the third place shows
  // that reading stopped at the zero.
  std::array<std::uint16_t, 4> euro{0xE9, 0x20AC, 0, 0x4141};
  ASSERT_EQ(convert(1, conv_srv::nchar, 3, 0, euro.data(), host_var::wide_string, 3, nullptr, 2, 2), 0);
  EXPECT_EQ(area_text(0, 10), nchar({0xE9, 0x20AC, ' '}));
  // CHAR holds one byte per character. 0xE9 would fit, but 0x20AC is beyond a byte, so the
  // conversion fails instead of storing a substitute.
  EXPECT_EQ(convert(1, conv_srv::character, 3, 0, euro.data(), host_var::wide_string, 3, nullptr, 2, 2),
            conv_code::unrepresentable);
  // With a host length of 2 the terminator may stand in the third unit at the latest. Here that
  // unit is 'c'.
  std::array<std::uint16_t, 3> unterminated{'a', 'b', 'c'};
  EXPECT_EQ(convert(1, conv_srv::character, 3, 0, unterminated.data(), host_var::wide_string, 2, nullptr, 2, 2),
            conv_code::unterminated);

  // Out of NCHAR values.
  const std::string value = nchar({'a', 0x20AC, 'b'});
  // The value is copied with its NULL byte, so it starts at byte 0 and not at byte 1 as with the
  // other direct copies.
  std::memcpy(area(), value.data(), value.size());
  std::array<std::uint16_t, 6> wide{};
  wide.fill(0x4141);
  ASSERT_EQ(convert(2, conv_srv::nchar, 3, 0, wide.data(), host_var::wide_string, 5, nullptr, 2, 2), 0);
  // The terminator follows the third character at once. The units behind it keep their filler, so
  // type wide_string does not pad up to the host length.
  EXPECT_EQ(wide, (std::array<std::uint16_t, 6>{'a', 0x20AC, 'b', 0, 0x4141, 0x4141}));
  std::array<char, 4> narrow{};
  // The first and last characters would fit into one byte each, but the one in the middle makes
  // the whole conversion fail.
  EXPECT_EQ(convert(2, conv_srv::nchar, 3, 0, narrow.data(), host_var::chars, 4), conv_code::unrepresentable);
  // Blanks on either side of the digits must not disturb the reading of the number.
  const std::string number = nchar({' ', '4', '2', ' '});
  std::memcpy(area(), number.data(), number.size());
  std::int32_t integer = 0;
  ASSERT_EQ(convert(2, conv_srv::nchar, 4, 0, &integer, host_var::int32, 0), 0);
  EXPECT_EQ(integer, 42);
}

// Checks host-to-server results by reading the stored value back with the number and datetime
// routines, not by its bytes.
TEST_F(HostConversionTest, HostValuesReadBackAsTheEngineSeesThem) {
  std::int32_t days = 12;
  ASSERT_EQ(convert(1, conv_srv::integer, 10, 0, &days, host_var::int32, 0), 0);
  EXPECT_EQ(number_text(10, 0), "12");
  // The cast is needed because convert() takes one pointer type for both directions; here the host
  // variable is the source.
  ASSERT_EQ(convert(1, conv_srv::decimal, 7, 2, const_cast<char*>("12.345"), host_var::chars, 6), 0);
  // The digit beyond the scale is cut off, not rounded: 12.345 gives 12.34.
  EXPECT_EQ(number_text(7, 2), "12.34");
  ASSERT_EQ(convert(1, conv_srv::date, 8, 0, const_cast<char*>("2003-11-15"), host_var::c_string, 10), 0);
  std::array<std::uint8_t, 20> text{};
  std::int32_t st = 0;
  std::int32_t length = 0;
  // The last entry and the final argument of the call are both 1, DATE's datetime code, which is
  // its server code 12 minus 11.
  const std::array<std::int32_t, 4> d{0, 8, 0, 1};
  mdrtcd2_c(&st, &length, text.data(), 0, 20, area(), d.data(), 1);
  EXPECT_EQ(std::string(text.begin(), text.begin() + length), "2003-11-15");
}

// A negative indicator stores NULL, and it does so by filling every byte of the value with 0xFF,
// not just the first.
TEST_F(HostConversionTest, NegativeIndicatorFillsTheWholeValue) {
  // This indicator has 4 bytes, so the call has to pass 4 as its length in place of the default 2.
  std::int32_t indicator = -1;
  std::memset(area(), 0x11, 64);
  // The host variable is not looked at, even when there is none.
  EXPECT_EQ(convert(1, conv_srv::varchar, 20, 0, nullptr, host_var::chars, 20, &indicator, 4), 0);
  // The storage of VARCHAR(20) is 24 bytes: the 20 characters, the NULL byte and 3 bytes for the
  // length number.
  EXPECT_EQ(descriptor[value_desc::storage], 20 + 1 + 3);
  EXPECT_EQ(area_text(0, 24), std::string(24, '\xff'));
  // The byte right behind the value keeps its filler, so the fill ends exactly at the storage
  // size.
  EXPECT_EQ(area()[24], 0x11);
  EXPECT_EQ(decom3().assembled_input_length, 24);
}

// Calls the conversion directly, since convert() would reset the assembled length before each
// value. Without that reset the second value must start where the first one ends.
TEST_F(HostConversionTest, ValuesFollowOneAnotherInTheArea) {
  std::int16_t first = 5;
  std::int32_t second = 6;
  status = {0, 1, 0, 0};
  decom3().assembled_input_length = 0;
  std::array<std::int32_t, 7> small{0, 5, 0, 0, conv_srv::smallint, 0, 1};
  // The type code is given as a negative number here, and the value must still be converted and
  // take INTEGER's 7 bytes.
  std::array<std::int32_t, 7> integer{0, 10, 0, 0, -conv_srv::integer, 0, 1};
  void* a = &first;
  void* b = &second;
  // Without an indicator the host type goes in as it is, without the added 20, and the indicator
  // address may be null.
  decvp3_c(status.data(), small.data(), &a, host_var::int16, 0, nullptr, 2, 0);
  decvp3_c(status.data(), integer.data(), &b, host_var::int32, 0, nullptr, 2, 0);
  EXPECT_EQ(status[conv_status::code], 0);
  EXPECT_EQ(small[value_desc::offset], 0);
  EXPECT_EQ(small[value_desc::storage], 4);
  // The first value takes 4 bytes and the second 7, so the second begins at offset 4 and the
  // assembled length ends at 11.
  EXPECT_EQ(integer[value_desc::offset], 4);
  EXPECT_EQ(integer[value_desc::storage], 7);
  EXPECT_EQ(decom3().assembled_input_length, 11);
}

// Tests the two helpers behind the conversions on their own: the one that stores an indicator of 2
// or 4 bytes, and the one that ends a string.
TEST_F(HostConversionTest, IndicatorsAndTerminators) {
  std::int16_t small = 0;
  std::int32_t wide = 0;
  void* small_at = &small;
  void* wide_at = &wide;
  void* none = nullptr;
  std::int32_t st = 0;
  desetindicator2_c(&st, &small_at, 2, 70000);
  // A 2-byte indicator keeps the low 16 bits: 70000 - 65536 = 4464. The 4-byte one below holds the
  // full number.
  EXPECT_EQ(small, static_cast<std::int16_t>(70000));
  desetindicator2_c(&st, &wide_at, 4, 70000);
  EXPECT_EQ(wide, 70000);
  // A null indicator address is reported through the status with -1.
  desetindicator2_c(&st, &none, 4, 1);
  EXPECT_EQ(st, -1);

  std::array<std::uint16_t, 6> utf16{};
  utf16.fill(0x4141);
  std::uint8_t* at = reinterpret_cast<std::uint8_t*>(utf16.data());
  // The arguments are the host length, the bytes per character, the number of characters written
  // and the host type. The padded type puts blanks from the end of the text up to the host length,
  // then the zero: units 1 to 3 blank, unit 4 zero.
  decvpcharterminate2_c(&at, 4, 2, 1, host_var::wide_padded);
  EXPECT_EQ(utf16, (std::array<std::uint16_t, 6>{0x4141, ' ', ' ', ' ', 0, 0x4141}));
  utf16.fill(0x4141);
  // The pointer is passed by address and used again without being set anew, so the expected result
  // needs the call above to have left it at the start. This type writes just the zero behind the 2
  // characters.
  decvpcharterminate2_c(&at, 4, 2, 2, host_var::wide_string);
  EXPECT_EQ(utf16, (std::array<std::uint16_t, 6>{0x4141, 0x4141, 0, 0x4141, 0x4141, 0x4141}));
  // Four-byte characters, more written than the host length holds: the terminator ends the
  // host variable.
  std::array<std::uint32_t, 5> utf32{};
  utf32.fill(0x41414141);
  at = reinterpret_cast<std::uint8_t*>(utf32.data());
  decvpcharterminate2_c(&at, 3, 4, 5, host_var::wide_string);
  EXPECT_EQ(utf32, (std::array<std::uint32_t, 5>{0x41414141, 0x41414141, 0x41414141, 0, 0x41414141}));
  std::array<char, 4> narrow{'a', 'b', 'c', 'd'};
  at = reinterpret_cast<std::uint8_t*>(narrow.data());
  decvpcharterminate2_c(&at, 3, 1, 1, host_var::c_string);
  // With one-byte characters only the byte behind the text changes; the rest of the host variable
  // keeps its content.
  EXPECT_EQ(narrow, (std::array<char, 4>{'a', '\0', 'c', 'd'}));
}

// 8-bit texts into UCS-4 string host variables, as the tools fetch every value: each byte one
// unit (those above 127 too), the terminator after what fits, the whole length on a cut.
TEST_F(HostConversionTest, EightBitTextsIntoFourByteStrings) {
  // A row's units include the terminator, so their count is also the index of the first unit that
  // must stay untouched. The cut row keeps 4 of 12 characters and reports 12.
  const struct {
    std::int32_t server_type;
    std::string_view text;
    std::int32_t host_length;
    std::vector<std::uint32_t> units;
    std::int32_t indicator;
  } cases[] = {
      {conv_srv::character, "a\xE9\xFF", 5, {'a', 0xE9, 0xFF, 0}, 0},
      {conv_srv::varchar,
       "caf\xE9 au lait",
       20,
       {'c', 'a', 'f', 0xE9, ' ', 'a', 'u', ' ', 'l', 'a', 'i', 't', 0},
       0},
      {conv_srv::varchar, "caf\xE9 au lait", 4, {'c', 'a', 'f', 0xE9, 0}, 12},
      {conv_srv::varchar, "", 3, {0}, 0},
  };
  for (const auto& c : cases) {
    const auto declared = static_cast<std::int32_t>(c.text.size());
    if (c.server_type == conv_srv::varchar) {
      // The empty text is declared with length 1, so the column has at least one character; its
      // length number still says 0. The descriptor in the call below must use the same length.
      put_varchar(c.text, std::max(declared, 1));
    } else {
      put_chars(c.text, declared);
    }
    // The filler is non-zero in every byte, so a terminator written too narrow would leave part of
    // it standing.
    std::array<std::uint32_t, 24> host{};
    host.fill(0x41414141);
    std::int16_t indicator = -5;
    ASSERT_EQ(convert(2, c.server_type, std::max(declared, 1), 0, host.data(), host_var::wide_string,
                      c.host_length, &indicator, 2, 4),
              0)
        << c.text;
    EXPECT_EQ(
        std::vector<std::uint32_t>(host.begin(), host.begin() + static_cast<std::ptrdiff_t>(c.units.size())),
        c.units)
        << c.text;
    EXPECT_EQ(host[c.units.size()], 0x41414141u) << c.text << ": nothing past the terminator";
    EXPECT_EQ(indicator, c.indicator) << c.text;
  }
}

// A value fetched straight into a cell of a listed row shows what a wide string host variable of
// the cell's width takes, shown as that variable's text is: up to its terminator, a right-aligned
// one without the blanks around it, cut to the cell with the truncation flag.
TEST_F(HostConversionTest, CellsShowWhatAWideStringOfTheirWidthTakes) {
  // The result starts with a NULL byte, but the loop below copies behind that byte, so the row
  // that uses this strips the first character.
  const auto nchar = [](std::u32string_view code_points) {
    std::string bytes(1, '\0');
    for (const char32_t c : code_points) {
      bytes += {static_cast<char>(c >> 16), static_cast<char>((c >> 8) & 0xFF), static_cast<char>(c & 0xFF)};
    }
    return bytes;
  };
  // The expected text is the whole cell with its blanks. A right-aligned "-42" in 6 places has 3
  // blanks in front, the 21 characters of the double leave 2 in 23 places, and a DECIMAL(2,2)
  // drops its zero when the cell has 4 places.
  const struct {
    const char* what;
    std::int32_t server_type, length, scale;
    std::string value;  // a number's or datetime's text, else the value's bytes after its NULL byte
    std::int32_t width;
    bool right_aligned;
    std::u32string shown;
  } cases[] = {
      {"integer", conv_srv::integer, 10, 0, "-42", 6, true, U"   -42"},
      {"zero", conv_srv::integer, 10, 0, "0", 3, true, U"  0"},
      {"decimal", conv_srv::decimal, 10, 2, "12345678.99", 12, true, U" 12345678.99"},
      {"fraction digits only", conv_srv::decimal, 2, 2, "-0.99", 5, true, U"-0.99"},
      {"fraction digits only, tight", conv_srv::decimal, 2, 2, "-0.99", 4, true, U"-.99"},
      {"decimal cut", conv_srv::decimal, 10, 2, "12345678.99", 5, true, U"12345"},
      {"double", conv_srv::double_precision, 16, -1, "2.25", 23, true, U"  2.25000000000000E+000"},
      {"char", conv_srv::character, 5, 0, "ab   ", 7, false, U"ab     "},
      {"char cut", conv_srv::character, 5, 0, "abcde", 3, false, U"abc"},
      {"zero character ends the text", conv_srv::character, 5, 0, std::string("ab\0cd", 5), 5, false,
       U"ab   "},
      {"nchar", conv_srv::nchar, 3, 0, nchar(U"\u00e9\u20ac ").substr(1), 4, false, U"\u00e9\u20ac  "},
      {"date", conv_srv::date, 8, 0, "2026-12-17", 12, false, U"2026-12-17  "},
      {"date cut", conv_srv::date, 8, 0, "2026-12-17", 4, false, U"2026"},
  };
  for (const auto& c : cases) {
    // Clearing the area also sets the NULL byte to "not NULL", which the direct copy below relies
    // on because it starts at byte 1.
    std::memset(area(), 0, 512);
    if (c.server_type == conv_srv::decimal || c.server_type == conv_srv::integer ||
        c.server_type == conv_srv::double_precision) {
      put_number(c.value, c.length, c.scale);
    } else if (c.server_type == conv_srv::date) {
      put_datetime(c.value, c.server_type - 11, c.length, c.scale);
    } else {
      std::memcpy(area() + 1, c.value.data(), c.value.size());
    }
    // The host-variable way, as a listing shows it.
    std::vector<std::uint32_t> host(static_cast<std::size_t>(c.width) + 1, 0x41414141);
    std::array<std::int32_t, 4> host_status{};
    // The host variable has one unit more than the cell is wide, for the terminator. The width of
    // 4 bytes matches the units of a cell.
    ASSERT_EQ(convert(2, c.server_type, c.length, c.scale, host.data(), host_var::wide_string, c.width,
                      nullptr, 2, 4),
              0)
        << c.what;
    // The second conversion overwrites the shared status, so the first one's truncation flag has
    // to be kept for the comparison at the end.
    host_status = status;
    // The text ends at the first zero, which may be a character of the value itself: "ab", a zero
    // and "cd" show as "ab".
    auto end = std::find(host.begin(), host.end(), 0u);
    auto begin = host.begin();
    // Numbers arrive with blanks in a string wider than they need. These are removed at both ends
    // before the text is aligned, or they would count as part of it.
    if (c.right_aligned) {
      while (end > begin && end[-1] == U' ') --end;
      while (begin < end && *begin == U' ') ++begin;
    }
    std::vector<std::uint32_t> expected(static_cast<std::size_t>(c.width), 0x42424242);
    // This first checks the row's expectation against the longer way, so the cell conversion below
    // is measured by a result already confirmed.
    put_cell_text(expected, c.right_aligned, {&*begin, static_cast<std::size_t>(end - begin)});
    EXPECT_EQ(std::u32string(expected.begin(), expected.end()), c.shown) << c.what;

    // Straight into the cell, in a line with a character on either side.
    std::vector<std::uint32_t> line(static_cast<std::size_t>(c.width) + 2, 0x42424242);
    std::array<std::int32_t, 7> desc{0, c.length, c.scale, 0, c.server_type, 0, 4};
    // This call bypasses convert(), so the reset of the assembled length and of the status has to
    // be done here.
    decom3().assembled_input_length = 0;
    status = {0, conv_status::to_host, 0, 0};
    // The plan is made from the descriptor and the host type before the conversion uses both. The
    // span leaves out the first and last units of the line, which act as guards.
    convert_into_cell(status.data(), plan_value(desc.data(), host_var::wide_string), desc.data(),
                      std::span(line).subspan(1, static_cast<std::size_t>(c.width)), c.right_aligned, U'-',
                      0);
    ASSERT_EQ(status[conv_status::code], 0) << c.what;
    EXPECT_EQ(std::u32string(line.begin() + 1, line.end() - 1), c.shown) << c.what;
    EXPECT_EQ(line.front(), 0x42424242u) << c.what;
    EXPECT_EQ(line.back(), 0x42424242u) << c.what;
    EXPECT_EQ(status[conv_status::truncated], host_status[conv_status::truncated]) << c.what;
    // The value started at offset 0, so the assembled length must equal its storage. Writing into
    // a cell advances the area just as a host variable does.
    EXPECT_EQ(decom3().assembled_input_length, desc[value_desc::storage]) << c.what;
  }

  // NULL shows its mark at the aligned end; a varying value whose length is out of range is
  // refused as the host-variable way refuses it.
  std::array<std::uint32_t, 4> cell{};
  for (const bool right : {false, true}) {
    // The 8 bytes cover the whole value, since an INTEGER of 10 digits takes 7.
    std::memset(area(), 0xFF, 8);
    std::array<std::int32_t, 7> desc{0, 10, 0, 0, conv_srv::integer, 0, 4};
    decom3().assembled_input_length = 0;
    status = {0, conv_status::to_host, 0, 0};
    cell.fill(0);
    convert_into_cell(status.data(), plan_value(desc.data(), host_var::wide_string), desc.data(), cell, right,
                      U'-', 0);
    EXPECT_EQ(status[conv_status::code], 0);
    // In a cell of 4 the mark takes the last place when right-aligned and the first otherwise; the
    // zeros put there before must all have become blanks.
    EXPECT_EQ(std::u32string(cell.begin(), cell.end()), right ? U"   -" : U"-   ");
  }
  put_varchar("abc", 5);
  const std::array<std::int32_t, 3> length_number{6, 1, 0};
  std::int32_t st = 0;
  // Replaces the correct length 3 by 9, which still fits the one digit of the length number but is
  // more than the 5 declared characters.
  mdrcx32_c(&st, area(), length_number.data(), 9);
  std::array<std::int32_t, 7> desc{0, 5, 0, 0, conv_srv::varchar, 0, 4};
  decom3().assembled_input_length = 0;
  status = {0, conv_status::to_host, 0, 0};
  convert_into_cell(status.data(), plan_value(desc.data(), host_var::wide_string), desc.data(), cell, false,
                    U'-', 0);
  EXPECT_EQ(status[conv_status::code], conv_code::length_error);
}

// An 8-bit text placed in a cell blanks only the part of the cell it leaves: every length up to
// past the cell, at either end of cells narrower and wider than a widening step, byte values
// above 127 kept, nothing written outside the cell.
TEST(RowCellTextTest, ByteTextsOfEveryLengthFillTheirCellExactly) {
  std::array<std::uint8_t, 24> bytes{};
  // The byte values alternate between letters and values from 0xC1 up, and no two are the same. A
  // byte in the wrong place, or one widened with its sign, changes the comparison.
  for (std::size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<std::uint8_t>(i % 2 == 0 ? 'a' + i : 0xC0 + i);
  constexpr std::uint32_t guard = 0x42424242;
  for (const std::size_t width : std::array<std::size_t, 8>{0, 1, 3, 4, 5, 8, 11, 17}) {
    // The lengths run two past the cell. The widest cell takes 19 bytes this way, which the 24
    // prepared ones cover.
    for (std::size_t n = 0; n <= std::min(width + 2, bytes.size()); ++n) {
      for (const bool right : {false, true}) {
        std::vector<std::uint32_t> line(width + 2, guard);
        put_cell_text(std::span(line).subspan(1, width), right,
                      std::span<const std::uint8_t>(bytes.data(), n));
        // The expected line is blanks between two guards, so one comparison covers the text, the
        // blanking and the units outside the cell.
        std::vector<std::uint32_t> expected(width + 2, U' ');
        expected.front() = expected.back() = guard;
        const std::size_t shown = std::min(n, width);
        // With a width of 5 and 3 bytes, right alignment starts 2 places into the cell, behind the
        // guard at index 0. A text longer than the cell keeps its first bytes in both alignments.
        const std::size_t at = 1 + (right ? width - shown : 0);
        for (std::size_t i = 0; i < shown; ++i) expected[at + i] = bytes[i];
        EXPECT_EQ(line, expected) << "width " << width << ", " << n << " bytes, "
                                  << (right ? "right" : "left");
      }
    }
  }
}

// A number's text written straight from its stored digits must be the general text writer's,
// character for character, for every precision and scale it takes: both signs, a single digit,
// an odd and an even count of digits shown, the last digit in a byte's high or low nibble, the
// largest precision, values below 1 and zero that it leaves to the general writer, and rooms
// just wide enough, one character short and wide.
TEST_F(HostConversionTest, NumberTextsFromStoredDigitsAreTheGeneralWritersTexts) {
  // Produces the reference text from the number now in the area, so it must run after put_number.
  // The name is qualified because the fixture has a number_text of its own with other parameters.
  // The needed width comes back beside the text and decides below whether a short room means a
  // cut.
  const auto general = [&](std::int32_t type, std::int32_t p, std::int32_t s, std::int32_t& needed) {
    conv::Value v;
    v.type = type;
    v.cls = server_class::number;
    v.length = p;
    v.scale = s;
    v.at = area();
    std::array<std::uint8_t, 60> out{};
    EXPECT_EQ(conv::number_text(v, out.data(), 60, needed), 0);
    std::string text(out.begin(), out.end());
    return text.substr(text.find_first_not_of(' '));
  };
  struct NumberCase {
    std::int32_t type, p, s;
    std::string text;
  };
  std::vector<NumberCase> cases = {
      {conv_srv::decimal, 5, 2, "0.05"},
      {conv_srv::decimal, 5, 2, "-0.5"},
      {conv_srv::decimal, 5, 2, "0"},
      {conv_srv::decimal, 5, 0, "-12345"},
      {conv_srv::decimal, 1, 0, "7"},
      {conv_srv::decimal, 1, 1, "-0.7"},
      {conv_srv::decimal, 2, 1, "-9.9"},
      {conv_srv::decimal, 45, 0, std::string(45, '9')},
      {conv_srv::decimal, 45, 44, "-1." + std::string(44, '0')},
      {conv_srv::decimal, 45, 2, "-" + std::string(43, '9') + ".99"},
      {conv_srv::decimal, 44, 3, "1" + std::string(40, '0') + ".001"},
      {conv_srv::decimal, 10, 3, "100.1"},
      {conv_srv::integer, 10, 0, "-2147483648"},
      {conv_srv::integer, 10, 0, "1000000000"},
      {conv_srv::smallint, 5, 0, "-32768"},
      {conv_srv::integer_precision, 19, 0, "-9999999999999999999"},
      {conv_srv::integer_precision, 20, 0, "99999999999999999999"},
      {conv_srv::integer_precision, 2, 0, "-1"},
  };
  // The fixed seed gives the same numbers on every run, so a failing case can be repeated. The
  // values are reduced with a remainder and not with a distribution, whose results may differ
  // between libraries.
  std::mt19937 random(20261217);
  for (int k = 0; k < 400; ++k) {
    // Every fourth number is an integer type with scale 0 and up to 25 digits; the others are
    // DECIMAL with up to 45.
    const bool integer = k % 4 == 0;
    const std::int32_t p =
        integer ? 1 + static_cast<std::int32_t>(random() % 25) : 1 + static_cast<std::int32_t>(random() % 45);
    const std::int32_t s = integer ? 0 : static_cast<std::int32_t>(random() % static_cast<unsigned>(p + 1));
    // The digits are limited to what precision and scale can hold, so no number is refused or
    // shortened when stored. Precision 5 and scale 2 allow up to 3 digits before the point and 2
    // after it.
    const auto whole = static_cast<std::int32_t>(random() % static_cast<unsigned>(p - s + 1));
    const auto fraction = static_cast<std::int32_t>(random() % static_cast<unsigned>(s + 1));
    std::string text = random() % 2 == 0 ? "-" : "";
    // The first digit is 1 to 9, so the count of whole digits is real; a number without any gets a
    // single zero below.
    for (std::int32_t i = 0; i < whole; ++i)
      text += static_cast<char>('0' + (i == 0 ? 1 + random() % 9 : random() % 10));
    if (whole == 0) text += '0';
    if (fraction > 0) {
      text += '.';
      for (std::int32_t i = 0; i < fraction; ++i) text += static_cast<char>('0' + random() % 10);
    }
    cases.push_back({integer ? conv_srv::integer_precision : conv_srv::decimal, p, s, text});
  }
  for (const auto& c : cases) {
    std::memset(area(), 0, 512);
    put_number(c.text, c.p, c.s);
    std::int32_t needed = 0;
    // The reference is taken before the conversions, and it also sets the rooms to try: eight more
    // than the text, exactly its length, and one less.
    const std::string expected = general(c.type, c.p, c.s, needed);
    const auto length = static_cast<std::int32_t>(expected.size());
    for (const std::int32_t room : {length + 8, length, length - 1}) {
      // A text of one character has no shorter room to test.
      if (room < 1) continue;
      const std::string what = c.text + " (" + std::to_string(c.p) + "," + std::to_string(c.s) + ") type " +
                               std::to_string(c.type) + " room " + std::to_string(room);
      std::array<char, 64> host{};
      std::int32_t indicator = 0;
      ASSERT_EQ(convert(2, c.type, c.p, c.s, host.data(), host_var::c_string, room, &indicator, 4), 0)
          << what;
      if (room >= length) {
        EXPECT_EQ(std::string(host.data()), expected) << what;
        EXPECT_EQ(status[conv_status::truncated], 0) << what;
        EXPECT_EQ(indicator, 0) << what;
      } else if (room >= needed) {
        // Only fraction digits: the text without its zero before the point fits whole.
        std::string tight = expected;
        // This branch is reached when the text is longer than its type's width, as with -0.7 in
        // DECIMAL(1,1): 4 characters, 3 needed. Removing the zero gives "-.7", which must arrive
        // unmarked.
        tight.erase(tight.find("0."), 1);
        EXPECT_EQ(std::string(host.data()), tight) << what;
        EXPECT_EQ(status[conv_status::truncated], 0) << what;
      } else {
        // A cut reports the width the type's text needs, whichever way the text was written.
        EXPECT_EQ(status[conv_status::truncated], -1) << what;
        EXPECT_EQ(indicator, needed) << what;
        // The cut text is compared only for integer types, where it is the plain beginning of the
        // full text. A cut DECIMAL is checked by its flag and indicator alone.
        if (conv::integer_type(c.type)) {
          EXPECT_EQ(std::string(host.data()), expected.substr(0, static_cast<std::size_t>(room))) << what;
        }
      }
    }
  }
}

// The length number of a varying value is checked once, before any step copies by it: one that
// claims more than the column holds is refused for every string host type, and nothing is copied.
TEST_F(HostConversionTest, AVaryingValueLongerThanItsColumnIsRefused) {
  constexpr std::int32_t declared = 5;
  constexpr std::int32_t bad_length_code = -10201;  // a length number out of range
  const struct {
    const char* name;
    std::int32_t host_type;
    std::int32_t width;
  } cases[] = {
      {"C string", host_var::c_string, 1},
      {"wide string", host_var::wide_string, 4},
      {"trimmed characters", host_var::chars_trimmed, 1},
      {"fixed characters", host_var::chars, 1},
  };
  for (const auto& c : cases) {
    put_varchar("abc", declared);
    const std::array<std::int32_t, 3> d{1 + declared, 1, 0};
    std::int32_t st = 0;
    // Overwrites the correct length with 9. It must stay below 10, because the length number of a
    // column of 5 has a single digit, and above 5 to be out of range.
    mdrcx32_c(&st, area(), d.data(), declared + 4);
    // The wrong length itself has to be stored without an error, otherwise the conversion would be
    // tested on the old, correct one.
    ASSERT_EQ(st, 0);
    std::array<std::uint8_t, 64> host{};
    host.fill('#');
    EXPECT_EQ(convert(2, conv_srv::varchar, declared, 0, host.data(), c.host_type, 10, nullptr, 2, c.width),
              bad_length_code)
        << c.name;
    // The first byte would be the first to change in any copy, so finding the filler there shows
    // that the refusal came before it.
    EXPECT_EQ(host[0], '#') << c.name;
  }
}

}  // namespace
}  // namespace tavik::hli
