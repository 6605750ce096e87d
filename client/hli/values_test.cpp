// Values between statements and host variables or SQLDAs: which host variable or SQLDA entry
// goes with which value, the notes for lists that do not match, indicators, and the SQL types
// of an SQLDA. The values lie in the parameter area as a fetch or an input action leaves them.
#include "client/hli/values.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "client/hli/client_types.h"
#include "client/hli/host_conversion.h"
#include "client/hli/sqlda.h"
#include "client/hli/state.h"
#include "client/hli/statement_test_support.h"
#include "client/hli/statements.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::hli {
namespace values_testing {

using testing::Column;
using testing::descriptor_of;
using testing::integer_at;
using testing::integer_descriptor;
using testing::integer_value_bytes;
using testing::prepared_with;
using testing::put_row;
using testing::ScriptedConnection;
using testing::value_area;

// A host-variable list: kind, host data type, length, fourth word and the address.
struct HostList {
  std::vector<std::int32_t> params{0};
  std::vector<void*> addresses;
  HostList& add(std::int32_t kind, std::int32_t type, std::int32_t length, void* address, std::int32_t fourth = 0) {
    params.insert(params.end(), {kind, type, length, fourth});
    ++params[0];
    addresses.push_back(address);
    return *this;
  }
};

// The input action (7) or the output action (21) of the statement with the list; the status.
std::int32_t write_values(std::int32_t id, const HostList& l, std::int32_t code = 6) {
  std::array<std::int32_t, 5> control{code, 0, 0, 1, 0};
  std::array<std::int32_t, 4> area{id, 0, 0, 0};
  dewdv3_c(control.data(), area.data(), l.params.data(), l.addresses.data(), 0);
  return control[1];
}
std::int32_t read_values(std::int32_t id, const HostList& l) {
  std::array<std::int32_t, 5> control{21, 0, 0, 1, 0};
  std::array<std::int32_t, 4> area{id, 0, 0, 0};
  interface_record()[iface::last_statement_code] = 21;
  derdv3_c(control.data(), area.data(), l.params.data(), l.addresses.data(), 0);
  return control[1];
}

bool warned(std::int32_t bit) { return (interface_record()[iface::warning_bits] & (1 << bit)) != 0; }

TEST(HostTypes, PrecompilerTypesMapToHostTypeCodes) {
  const struct {
    std::int32_t data_type, length, fourth, host;
  } cases[] = {
      {1, 10, 0, 4},  {2, 9, 2, 6},   {4, 2, 0, 7},   {4, 4, 0, 1},    {4, 8, 0, 10}, {5, 2, 0, 7},
      {-5, 4, 0, 10}, {7, 8, 0, 2},   {25, 8, 0, 18}, {30, 9, 0, 13},  {40, 9, 0, 16}, {-40, 9, 0, 17},
      {-13, 5, 0, 12}, {-9, 5, 2, 14}, {-9, 5, 1, 0},  {-8, 5, 4, 15}, {-3, 5, 0, 11}, {-2, 5, 0, 5},
      {-1, 5, 0, 8},  {99, 5, 0, 0},
  };
  for (const auto& c : cases) {
    std::int32_t host = -1;
    declienttype2_c(&host, c.data_type, c.length, c.fourth);
    EXPECT_EQ(host, c.host) << c.data_type << "/" << c.length << "/" << c.fourth;
  }
}

TEST(HostVariableValues, OutputHostVariablesMatchTheColumns) {
  ScriptedConnection c(36);
  const std::int32_t two = prepared_with(1, integer_descriptor(1, 2));
  put_row({1000, -7});
  std::int32_t a = 0;
  std::int16_t b = 0;
  std::int16_t b_indicator = 5;
  std::int32_t extra = 0;
  EXPECT_EQ(read_values(two, HostList{}.add(53, 4, 4, &a).add(53, 4, 2, &b).add(8, 5, 2, &b_indicator)), 0);
  EXPECT_EQ(a, 1000);
  EXPECT_EQ(b, -7) << "an integer of length 2 is a 16-bit one";
  EXPECT_EQ(b_indicator, 0);
  EXPECT_EQ(decom3().assembled_input_length, 0);

  EXPECT_EQ(read_values(two, HostList{}.add(53, 4, 4, &a).add(53, 4, 4, &extra).add(53, 4, 4, &extra)), -14612)
      << "three host variables for two columns";
  EXPECT_EQ(read_values(two, HostList{}.add(53, 4, 4, &a)), -14612) << "one host variable for two columns";
  std::array<char, 4> text{};
  EXPECT_EQ(read_values(two, HostList{}.add(53, 4, 4, &a).add(53, 4, 4, &extra).add(8, 1, 4, text.data())), -14324)
      << "an indicator that is no integer";

  value_area()[integer_value_bytes] = 255;
  a = 0;
  extra = 77;
  EXPECT_EQ(read_values(two, HostList{}.add(53, 4, 4, &a).add(53, 4, 4, &extra)), -10221) << "NULL and no indicator";
  EXPECT_EQ(a, 1000) << "the values before it are read";
}

// A fetch loop converts row after row with the steps found for the first; a list whose words
// change, or a statement that gets another descriptor in the room of its old one, is walked
// afresh.
TEST(HostVariableValues, RowsAfterTheFirstFollowAChangedListOrDescriptor) {
  ScriptedConnection c(36);
  const Column integer{testing::integer_type, testing::integer_precision, 0, "I"};
  const std::int32_t id = prepared_with(1, descriptor_of(1, {integer, integer}));
  std::int32_t a = 0;
  std::int32_t b = 0;
  std::int16_t narrow_b = 0;
  HostList l;
  l.add(53, 4, 4, &a).add(53, 4, 4, &b);
  put_row({1000, -7});
  ASSERT_EQ(read_values(id, l), 0);
  put_row({5, 6});
  ASSERT_EQ(read_values(id, l), 0);
  EXPECT_EQ(a, 5);
  EXPECT_EQ(b, 6);

  constexpr std::size_t second_length = 1 + 4 + 2;
  l.params[second_length] = 2;
  l.addresses[1] = &narrow_b;
  b = 0;
  put_row({8, 9});
  ASSERT_EQ(read_values(id, l), 0);
  EXPECT_EQ(narrow_b, 9) << "the second host variable is a 16-bit one now";
  EXPECT_EQ(b, 0);

  // DECIMAL(5,2) in 4 bytes, then an integer: the integer's value moves to byte 4.
  const std::int32_t h = find_statement(id);
  const std::vector<std::int32_t> other = descriptor_of(1, {{2, 5, 2, "D"}, integer});
  const std::int32_t old = record(h)[stmt::descriptor];
  release(record(h)[stmt::descriptor]);
  const std::int32_t desc = allocate(static_cast<std::int32_t>(4 * other.size()));
  std::memcpy(record(desc), other.data(), 4 * other.size());
  record(h)[stmt::descriptor] = desc;
  EXPECT_EQ(desc, old) << "the new descriptor takes the room of the old, as a prepare that frees it first";
  std::int32_t st = 0;
  const std::array<std::int32_t, 3> decimal{0, 5, 2};
  const std::array<std::int32_t, 3> at_byte_4{4, testing::integer_precision, 0};
  mdrcxi_c(&st, value_area(), decimal.data(), 123);
  mdrcxi_c(&st, value_area(), at_byte_4.data(), 44);
  ASSERT_EQ(st, 0);
  ASSERT_EQ(read_values(id, l), 0);
  EXPECT_EQ(a, 123);
  EXPECT_EQ(narrow_b, 44);
}

// A statement without values is judged by the code of each call: what a CALL's reading found
// for no host variables is not kept for the fetch after it.
TEST(HostVariableValues, AStatementWithoutValuesIsJudgedByTheCodeOfEachCall) {
  ScriptedConnection c(36);
  const std::int32_t none = prepared_with(1, integer_descriptor(1, 0));
  const HostList empty;
  std::array<std::int32_t, 5> control{21, 0, 0, 1, 0};
  std::array<std::int32_t, 4> area{none, 0, 0, 0};
  constexpr std::int32_t call_code = 107;
  interface_record()[iface::last_statement_code] = call_code;
  derdv3_c(control.data(), area.data(), empty.params.data(), empty.addresses.data(), 0);
  EXPECT_EQ(control[1], 0) << "a call's outputs may be none";
  EXPECT_EQ(read_values(none, empty), -14612) << "a fetch of no values";
}

TEST(HostVariableValues, InputHostVariablesMatchTheMarkers) {
  ScriptedConnection c(36);
  const std::int32_t three = prepared_with(4, integer_descriptor(4, 0, 3));
  std::int32_t a = 11;
  std::int32_t b = 22;
  std::int32_t c_value = 33;
  std::int16_t null_indicator = -1;
  EXPECT_EQ(write_values(three, HostList{}.add(7, 4, 4, &a).add(7, 4, 4, &b), 14), -14331)
      << "two host variables for three markers";
  EXPECT_EQ(decom3().assembled_input_length, 0);
  EXPECT_EQ(decom3().pending_statement, 0);

  ASSERT_EQ(write_values(three, HostList{}.add(7, 4, 4, &a).add(7, 4, 4, &b).add(8, 5, 2, &null_indicator).add(7, 4, 4, &c_value)), 0);
  EXPECT_EQ(decom3().assembled_input_length, 3 * integer_value_bytes);
  EXPECT_EQ(decom3().pending_statement, find_statement(three));
  EXPECT_EQ(decom3().pending_kind, pending_execute);
  EXPECT_EQ(integer_at(0), 11);
  EXPECT_EQ(value_area()[integer_value_bytes], 255) << "the indicator's NULL";
  EXPECT_EQ(integer_at(2), 33);

  EXPECT_EQ(write_values(9999, HostList{}.add(7, 4, 4, &a)), -14032);
}

// A call's host variables in mode 0 stand for all its parameters; only those of the
// direction's mode are values.
TEST(HostVariableValues, ACallTakesTheParametersOfTheDirection) {
  ScriptedConnection c(36);
  const std::int32_t call =
      prepared_with(77, descriptor_of(77, {}, {{-6, 10, 0, "A", 1100}, {-6, 10, 0, "B", 2200}, {-6, 10, 0, "C", 3300}}));
  std::int32_t a = 1;
  std::int32_t b = 2;
  std::int32_t c_value = 3;
  ASSERT_EQ(write_values(call, HostList{}.add(7, 4, 4, &a).add(7, 4, 4, &b).add(7, 4, 4, &c_value), 123), 0);
  EXPECT_EQ(decom3().assembled_input_length, 2 * integer_value_bytes);
  EXPECT_EQ(integer_at(0), 1);
  EXPECT_EQ(integer_at(1), 3);
}

// An SQLDA of n entries in the program's memory, sized as DESCRIBE sizes it.
struct ValueSqlda {
  std::vector<std::uint8_t> bytes;
  explicit ValueSqlda(std::int32_t n, std::int32_t used)
      : bytes(static_cast<std::size_t>(TAVIK_SQLDA_HEADER_BYTES + n * TAVIK_SQLDA_ENTRY_BYTES), 0) {
    head()->sqln = static_cast<std::int16_t>(n);
    head()->sqld = static_cast<std::int16_t>(used);
    head()->sqldabc = TAVIK_SQLDA_HEADER_BYTES + n * TAVIK_SQLDA_ENTRY_BYTES;
  }
  tavik_sqlda* head() { return reinterpret_cast<tavik_sqlda*>(bytes.data()); }
  tavik_sqlvar& var(std::int32_t k) {
    return *reinterpret_cast<tavik_sqlvar*>(bytes.data() + TAVIK_SQLDA_HEADER_BYTES + k * TAVIK_SQLDA_ENTRY_BYTES);
  }
};

std::array<std::int32_t, conv_status::words> through_sqlda(std::int32_t id, ValueSqlda& s) {
  std::array<std::int32_t, conv_status::words> status{0, conv_status::to_host, 0, 0};
  const std::int32_t h = find_statement(id);
  decvd3(status.data(), &h, s.bytes.data());
  return status;
}

TEST(SqldaValues, EntriesMatchTheColumns) {
  ScriptedConnection c(36);
  const std::int32_t two = prepared_with(1, integer_descriptor(1, 2));
  put_row({41, 42});
  std::array<std::int32_t, 3> got{};
  ValueSqlda three(3, 3);
  for (std::int32_t k = 0; k < 3; ++k) {
    three.var(k).sqltype = 496;
    three.var(k).sqldata = &got[static_cast<std::size_t>(k)];
  }
  const auto more = through_sqlda(two, three);
  EXPECT_EQ(more[conv_status::code], 0);
  EXPECT_EQ(more[conv_status::note], -1) << "more entries than columns";
  EXPECT_EQ(got, (std::array<std::int32_t, 3>{41, 42, 0}));

  const std::vector<std::int32_t> no_params{1, 19, -902, 0, 0};
  std::vector<void*> address{three.bytes.data()};
  std::array<std::int32_t, 5> control{22, 0, 0, 1, 0};
  std::array<std::int32_t, 4> area{two, 0, 0, 0};
  derdv3_c(control.data(), area.data(), no_params.data(), address.data(), 0);
  EXPECT_EQ(control[1], -14612);

  ValueSqlda empty(2, 0);
  address = {empty.bytes.data()};
  interface_record()[iface::warning_bits] = 0;
  derdv3_c(control.data(), area.data(), no_params.data(), address.data(), 0);
  EXPECT_EQ(control[1], 0);
  EXPECT_TRUE(warned(3)) << "an empty SQLDA is a warning";
}

TEST(SqldaValues, SqlTypesChooseTheHostRepresentation) {
  ScriptedConnection c(36);
  const std::int32_t decimal = prepared_with(1, descriptor_of(1, {{2, 5, 2, "D"}}));
  // 123.00 as an internal decimal number of precision 5, scale 2.
  const std::array<std::int32_t, 3> desc{0, 5, 2};
  std::int32_t st = 0;
  mdrcxi_c(&st, value_area(), desc.data(), 123);
  ASSERT_EQ(st, 0);
  std::array<std::uint8_t, 3> packed{};
  std::int16_t indicator = 9;
  ValueSqlda one(1, 1);
  one.var(0).sqltype = 485;
  one.var(0).sqllen = 0x0205;
  one.var(0).sqldata = packed.data();
  one.var(0).sqlind = &indicator;
  const auto as_packed = through_sqlda(decimal, one);
  EXPECT_EQ(as_packed[conv_status::code], 0);
  EXPECT_EQ(packed, (std::array<std::uint8_t, 3>{0x12, 0x30, 0x0C})) << "precision 5, scale 2, with an indicator";
  EXPECT_EQ(indicator, 0);

  const struct {
    std::int16_t sqltype;
    std::int32_t code;
  } refused[] = {{456, -10208}, {468, -14321}, {486, -14321}, {1496, -14321}, {400, -14321}};
  for (const auto& r : refused) {
    one.var(0).sqltype = r.sqltype;
    EXPECT_EQ(through_sqlda(decimal, one)[conv_status::code], r.code) << r.sqltype;
  }
}


// An SQLDA that does not give every marker its value, or whose sizes hold no whole entries,
// writes nothing the engine would read.
TEST(SqldaValues, InputEntriesMustCoverTheMarkers) {
  ScriptedConnection c(36);
  const std::int32_t three = prepared_with(4, integer_descriptor(4, 0, 3));
  std::array<std::int32_t, 3> values{1, 2, 3};
  ValueSqlda s(3, 2);
  for (std::int32_t k = 0; k < 3; ++k) {
    s.var(k).sqltype = 496;
    s.var(k).sqldata = &values[static_cast<std::size_t>(k)];
  }
  HostList with_sqlda;
  with_sqlda.add(19, -902, 0, s.bytes.data());
  EXPECT_EQ(write_values(three, with_sqlda), -14331) << "two entries for three markers";
  s.head()->sqld = 3;
  EXPECT_EQ(write_values(three, with_sqlda), 0);
  EXPECT_EQ(integer_at(2), 3);
  s.head()->sqldabc = 0;
  EXPECT_EQ(write_values(three, with_sqlda), -14301) << "no size that DESCRIBE gave";
  EXPECT_EQ(decom3().assembled_input_length, 0);
}

// A fetch that named its cursor leaves the row to the output action, which finds the cursor by
// the same name.
TEST(HostVariableValues, TheRowOfACursorNamedByTheCall) {
  ScriptedConnection c(36);
  const std::int32_t id = prepared_with(1, integer_descriptor(1, 1));
  std::string name = "C1";
  name.resize(name_bytes, ' ');
  const std::int32_t h = find_statement(id);
  record(h)[stmt::cursor_name_entry] = add_name_entry(decom3().cursor_names, 1, 5, h, declared_cursor_name, name.data());
  put_row({58});
  std::int32_t got = 0;
  HostList by_name;
  by_name.add(43, 1, name_bytes, name.data()).add(53, 4, 4, &got);
  EXPECT_EQ(read_values(0, by_name), 0);
  EXPECT_EQ(got, 58);
}

}  // namespace values_testing
}  // namespace tavik::hli
