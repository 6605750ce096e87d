/*
 * Exercises the exported parameter routines on small lists built in memory, comparing statuses,
 * results and the bytes left in the host variables. Params grows the word list and the address
 * list together, so the address indexes a test expects follow from the order of its add calls. The
 * table-driven tests build a new list or value for each case. The integer test instead keeps one
 * list and one status variable through its reads and writes, so the order of its calls matters.
 */
#include "client/hli/params.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "client/hli/state.h"
#include "types/decimal/decimal_text.h"

namespace tavik::hli {
namespace {

// A parameter list of entries (kind, type, length, fourth) and the addresses behind them.
struct Params {
  std::vector<std::int32_t> words{0};
  std::vector<void*> addresses;
  // An entry of type none adds four words but no address, so from there on the address index lags
  // behind the position.
  void add(std::int32_t kind, std::int32_t type, std::int32_t length, void* at = nullptr, std::int32_t fourth = 0) {
    words.insert(words.end(), {kind, type, length, fourth});
    ++words[0];
    if (type != host_type::none) addresses.push_back(at);
  }
};

TEST(ParameterEntries, CountAddressesOfEntriesWithHostVariables) {
  Params p;
  int a = 0;
  int b = 0;
  // The entry at position 1 has no host variable and reports index 0. The second entry of kind 55
  // sits at position 3 but has index 2, because just positions 2 and 3 brought an address.
  p.add(55, host_type::none, 7);
  p.add(42, host_type::fixed, 8, &a);
  p.add(55, 4, 4, &b);
  // Starts at a value that none of the searches gives, so the expected 0 must have been written by
  // the call.
  std::int32_t index = 9;
  EXPECT_EQ(deppi2_c(p.words.data(), p.addresses.data(), 55, 1, &index), 1);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(deppi2_c(p.words.data(), p.addresses.data(), 55, 2, &index), 3);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(deppi2_c(p.words.data(), p.addresses.data(), 55, 3, &index), -1);
  EXPECT_EQ(index, -1);
}

TEST(ParameterNames, EachHostTypeGivesTheNameWithoutTrailingBlanks) {
  char fixed[8] = {'S', '1', ' ', ' ', ' ', ' ', ' ', ' '};
  char terminated[8] = "cur 2  ";
  // Has no zero byte, so the bounded case of length 3 must end with no_terminator instead of
  // running on behind the array.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  std::array<std::uint16_t, 4> national{'N', 'x', 0, 0};
  // The second unit does not fit in one byte, which the read must refuse with national_in.
  std::array<std::uint16_t, 3> wide{'N', 0x263A, 0};
  struct Case {
    std::int32_t type;
    std::int32_t length;
    void* at;
    std::int32_t fourth;
    std::int32_t status;
    std::string name;
  };
  const std::vector<Case> cases{
      {host_type::fixed, 8, fixed, 0, 0, "S1"},
      {host_type::terminated, 7, terminated, 0, 0, "cur 2"},
      {host_type::bounded, 3, unterminated, 0, param_code::no_terminator, ""},
      {host_type::unbounded, 0, terminated, 0, 0, "cur 2"},
      {host_type::national, 3, national.data(), 2, 0, "Nx"},
      {host_type::national, 2, wide.data(), 2, param_code::national_in, ""},
      {host_type::fixed, 8, nullptr, 0, param_code::null_address, ""},
      {4, 4, fixed, 0, param_code::bad_host_type, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Params p;
    p.add(42, c.type, c.length, c.at, c.fourth);
    std::array<char, 128> buffer{};
    std::int32_t length = 128;
    std::int32_t status = 0;
    degdn2_c(&status, p.words.data(), p.addresses.data(), 42, buffer.data(), &length);
    EXPECT_EQ(status, c.status);
    // The failing cases expect an empty name, so this also checks that a failed read sets the
    // length to 0.
    EXPECT_EQ(std::string(buffer.data(), static_cast<std::size_t>(length)), c.name);
    if (status == 0) {
      // The buffer starts as zeros, so a blank in its last byte proves that the name was padded to
      // the full 128 bytes.
      EXPECT_EQ(buffer[127], ' ');
    }
  }
}

TEST(ParameterNames, ANameLongerThanTheBufferReportsItsKind) {
  // One character more than the buffer of 128, and no trailing blanks that could be dropped to
  // make it fit.
  std::string long_name(129, 'n');
  for (const auto& [kind, code] : std::vector<std::pair<std::int32_t, std::int32_t>>{
           {42, param_code::statement_name_long}, {43, param_code::cursor_name_long},
           {1, param_code::descriptor_name_long}, {19, param_code::name_long}}) {
    Params p;
    p.add(kind, host_type::fixed, 129, long_name.data());
    std::array<char, 128> buffer{};
    std::int32_t length = 128;
    std::int32_t status = 0;
    degdn2_c(&status, p.words.data(), p.addresses.data(), kind, buffer.data(), &length);
    EXPECT_EQ(status, code) << kind;
    EXPECT_EQ(length, 0);
  }
}

TEST(ParameterIntegers, ReadAndWriteEachWidthWithTheOverflowCodes) {
  std::int8_t tiny = -5;
  std::int16_t small = 300;
  std::int64_t big = std::int64_t{1} << 40;
  std::int64_t fits = -42;
  Params p;
  p.add(55, host_type::none, 17);
  p.add(55, 5, 1, &tiny);
  p.add(55, 5, 2, &small);
  p.add(55, -5, 8, &big);
  p.add(55, -5, 8, &fits);
  std::int32_t status = 0;
  // Without a host variable the value is the entry's length word, here 17, and the address index
  // is 0.
  EXPECT_EQ(degiv2_c(&status, p.words.data(), p.addresses.data(), 1, 0), 17);
  EXPECT_EQ(degiv2_c(&status, p.words.data(), p.addresses.data(), 2, 1), -5);
  EXPECT_EQ(degiv2_c(&status, p.words.data(), p.addresses.data(), 3, 2), 300);
  // 2^40 does not fit the 32-bit result: the call returns 0 and the status tells it apart from a
  // real 0.
  EXPECT_EQ(degiv2_c(&status, p.words.data(), p.addresses.data(), 4, 3), 0);
  EXPECT_EQ(status, param_code::too_large);
  // The status still holds too_large from the call before, so the 0 expected below shows that a
  // successful read resets it.
  EXPECT_EQ(degiv2_c(&status, p.words.data(), p.addresses.data(), 5, 4), -42);
  EXPECT_EQ(status, 0);

  // -200 is below -128, the least value of the one-byte variable.
  desiv2_c(&status, p.words.data(), p.addresses.data(), 2, 1, -200);
  EXPECT_EQ(status, param_code::too_small);
  EXPECT_EQ(tiny, -5);  // a failed write leaves the variable
  desiv2_c(&status, p.words.data(), p.addresses.data(), 3, 2, -7);
  EXPECT_EQ(small, -7);
  // Overwrites 2^40 with a negative number, so the sign has to reach the upper half of the eight
  // bytes as well.
  desiv2_c(&status, p.words.data(), p.addresses.data(), 4, 3, -9);
  EXPECT_EQ(big, -9);
  desiv2_c(&status, p.words.data(), p.addresses.data(), 1, 0, 3);
  EXPECT_EQ(status, param_code::bad_host_type);
}

TEST(ParameterTexts, WritesPadTerminateAndReportACut) {
  struct Case {
    std::int32_t type;
    std::int32_t length;
    const char* text;
    std::int32_t status;
    std::string bytes;
  };
  // With length 4, the terminated type pads "abc" to four characters and puts the zero in the
  // fifth byte, while the bounded type puts it right after the text. Strings holding a zero byte
  // are built with an explicit size, as they would otherwise end there.
  const std::vector<Case> cases{
      {host_type::fixed, 5, "ab   ", 0, std::string("ab   ") + "##"},
      {host_type::terminated, 4, "abc", 0, std::string("abc \0##", 7)},
      {host_type::bounded, 4, "abc", 0, std::string("abc\0###", 7)},
      {host_type::fixed, 2, "abc", 1, "ab#####"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The filler shows which bytes the write left alone.
    std::string target(7, '#');
    Params p;
    p.add(60, c.type, c.length, target.data());
    std::int32_t status = 0;
    dewst2_c(&status, p.words.data(), p.addresses.data(), 1, 1, c.text, 0, static_cast<std::int32_t>(std::strlen(c.text)));
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(target, c.bytes);
  }
  std::array<std::uint16_t, 5> national{9, 9, 9, 9, 9};
  Params p;
  p.add(60, host_type::national, 3, national.data(), 2);
  std::int32_t status = 0;
  // Two characters in a length of 3 leave units three and four zero; the 9 in the fifth shows
  // where writing stops.
  dewst2_c(&status, p.words.data(), p.addresses.data(), 1, 1, "xy", 0, 2);
  EXPECT_EQ(national, (std::array<std::uint16_t, 5>{'x', 'y', 0, 0, 9}));
}

TEST(NumericRange, ValuesAreCheckedAgainstTheTypesLimits) {
  deini3_c(0, 0);
  struct Case {
    const char* text;
    std::int32_t sql_type;
    std::int32_t status;
  };
  // The limits are tried from both sides: 2147483647 passes for type 4 and one more is too large.
  // 1.0E-40 underflows for type 7 with either sign but passes for type 8, and an exact 0 is no
  // underflow.
  const std::vector<Case> cases{
      {"2147483647", 4, 0},          {"2147483648", 4, param_code::too_large},
      {"-2147483649", 4, param_code::too_small}, {"32768", 5, param_code::too_large},
      {"1.0E-40", 7, param_code::underflow},   {"-1.0E-40", 7, param_code::underflow},
      {"0", 7, 0},                   {"1.0E-40", 8, 0},
      {"1.0E39", 7, param_code::too_large},    {"1.0E39", 6, 0},
      {"9223372036854775808", -5, param_code::too_large}, {"1.0E99", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::array<std::uint8_t, 32> value{};
    const std::array<std::int32_t, 3> desc{2, 20, -1};
    std::int32_t status = 0;
    mdrcxc_c(&status, value.data(), desc.data(), reinterpret_cast<const std::uint8_t*>(c.text), 0,
             static_cast<std::int32_t>(std::strlen(c.text)));
    // Ends the test if the text was not converted, since the range check would then run on a value
    // that was never made.
    ASSERT_EQ(status, 0);
    decof2_c(&status, value.data(), 2, 20, c.sql_type);
    EXPECT_EQ(status, c.status);
  }
}

TEST(HexadecimalText, DropsTrailingZerosPadsWithZerosAndBlanksAnOddEnd) {
  const std::array<std::uint8_t, 4> source{0xAB, 0x01, 0x00, 0x00};
  struct Case {
    std::int32_t length;
    std::string text;
    std::int32_t overflow;
  };
  // A target of 7 takes three bytes as six digits and a blank; the fourth byte is zero, so losing
  // it is no overflow. A target of 3 loses the 01, which is one.
  for (const Case& c : std::vector<Case>{{8, "AB010000", 0}, {7, "AB0100 ", 0}, {3, "AB ", 1}}) {
    std::string target(static_cast<std::size_t>(c.length), '?');
    std::int32_t overflow = -1;
    debth1_c(&overflow, target.data(), 0, c.length, source.data(), 0, 4);
    EXPECT_EQ(target, c.text);
    EXPECT_EQ(overflow, c.overflow);
  }
}

TEST(ValueSizes, WordsPerTypeClass) {
  // Ten characters need 10 / 4 words, rounded up to 3.
  EXPECT_EQ(desiz2_c(1, 10, 0, 0, 0), 3);
  EXPECT_EQ(desiz2_c(3, 0, 15, 0, 0), 3);
  EXPECT_EQ(desiz2_c(40, 0, 0, 0, 0), 2);
  EXPECT_EQ(desiz2_c(-9, 5, 0, 0, 0), 4);
  // A type without a size class gives 0 words.
  EXPECT_EQ(desiz2_c(99, 5, 5, 0, 0), 0);
  // Interval codes count from YEAR, and the fifth word is the leading-field precision: a
  // YEAR(12) interval needs more room than a YEAR(2) one.
  EXPECT_GT(desiz2_c(10, 0, 0, 1, 12), desiz2_c(10, 0, 0, 1, 2));
  EXPECT_GT(desiz2_c(9, 0, 0, 3, 0), 0) << "TIMESTAMP";
  // The two replies differ just in word 1, so that word decides item 6: 3 is the expected value
  // and gives 0.
  EXPECT_EQ(dbinq4_check_c(std::array<std::int32_t, 3>{0, 2, 1}.data(), 6), 1);
  EXPECT_EQ(dbinq4_check_c(std::array<std::int32_t, 3>{0, 3, 1}.data(), 6), 0);
}

}  // namespace
}  // namespace tavik::hli
