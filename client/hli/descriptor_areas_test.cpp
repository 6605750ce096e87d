/*
 * Drives the descriptor area entry points the way a host program's statements do: through control
 * words, a flat parameter list and an array of host variable addresses. DescriptorCall builds
 * those three, the small helpers wrap single allocate, get and set statements, and control[1]
 * brings the result code back. The areas live outside the test objects, so the fixture releases
 * them after each test. The later tests also pass scripted prepared statements through DESCRIBE
 * and through the moves of CALL parameters, where the running length and the pending statement in
 * decom3() carry over from one call to the next.
 */
#include "client/hli/descriptor_areas.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "client/hli/state.h"
#include "client/hli/statement_test_support.h"

namespace tavik::hli {
namespace {

using DescriptorConnection = testing::ScriptedConnection;

// One descriptor statement: its parameter list and the host variables behind it.
struct DescriptorCall {
  // Word 0 counts the operands, and each operand adds four words: kind, type, length and a fourth
  // word. One name and one literal therefore give a count of 2 and nine words in all.
  std::vector<std::int32_t> params{0};
  std::vector<void*> addresses;
  // The tests use three of these words: 0 carries the statement code, 1 receives the result and 3
  // names the module.
  std::array<std::int32_t, 5> control{0, 0, 0, 1, 0};
  std::string name;

  // The descriptor's name becomes the first operand, and its address points into the member
  // string. A copy of the object would still point into the original's name, so a call is built
  // and run in place.
  explicit DescriptorCall(std::string descriptor, std::int32_t module = 1) : name(std::move(descriptor)) {
    control[3] = module;
    add(1, 1, static_cast<std::int32_t>(name.size()), 0, name.data());
  }
  // An operand of type 0 is a literal whose value sits in the length word. It takes no slot in
  // addresses, so addresses can be shorter than the operand count, and the two must be walked
  // together by type.
  DescriptorCall& add(std::int32_t kind, std::int32_t type, std::int32_t length, std::int32_t fourth, void* at) {
    params.insert(params.end(), {kind, type, length, fourth});
    ++params[0];
    if (type != 0) addresses.push_back(at);
    return *this;
  }
  // An integer operand given as a literal.
  DescriptorCall& literal(std::int32_t kind, std::int32_t value) { return add(kind, 0, value, 0, nullptr); }
  DescriptorCall& integer(std::int32_t kind, std::int32_t* at) { return add(kind, 4, 4, 0, at); }
  std::int32_t run(void (*op)(std::int32_t*, const std::int32_t*, void* const*)) {
    op(control.data(), params.data(), addresses.data());
    return control[1];
  }
  // An operation on the statement of the identifier, under the statement code.
  std::int32_t run_on(void (*op)(std::int32_t*, std::int32_t*, const std::int32_t*, void* const*),
                      std::int32_t identifier, std::int32_t code) {
    // The area is local to the call, so an identifier the operation writes back is dropped, and
    // every run starts from the one passed in.
    std::array<std::int32_t, 4> area{identifier, 0, 0, 0};
    control[0] = code;
    op(control.data(), area.data(), params.data(), addresses.data());
    return control[1];
  }
};

// A negative max leaves the WITH MAX operand out. Zero is still passed, which lets a test see it
// refused.
std::int32_t allocate_area(const std::string& name, std::int32_t module = 1, std::int32_t max = -1) {
  DescriptorCall c(name, module);
  if (max >= 0) c.literal(3, max);
  return c.run(deasd3);
}

std::int32_t deallocate_area(const std::string& name, std::int32_t module = 1) {
  return DescriptorCall(name, module).run(dedsd3);
}

// GET DESCRIPTOR name VALUE n :v = item, for an integer item.
std::int32_t get_item(const std::string& name, std::int32_t n, std::int32_t kind, std::int32_t& value) {
  DescriptorCall c(name);
  c.literal(2, n).integer(kind, &value);
  return c.run(degsd3);
}

// The items go into the parameter list in the order given. TYPE has to come first, because it
// resets the attributes that the later operands then change.
std::int32_t set_items(const std::string& name, std::int32_t n,
                       std::initializer_list<std::pair<std::int32_t, std::int32_t>> items) {
  DescriptorCall c(name);
  c.literal(2, n);
  for (const auto& [kind, value] : items) c.literal(kind, value);
  return c.run(dessd3);
}

class DescriptorAreas : public ::testing::Test {
 protected:
  // TearDown runs even when an ASSERT ends a test early, so an area left allocated, such as D1
  // under module 2, does not meet the next test.
  void TearDown() override { release_channel_descriptors(0); }
  DescriptorConnection connection_{36};
};

TEST_F(DescriptorAreas, AllocationSizesNamesAndModules) {
  ASSERT_EQ(allocate_area("D1"), 0);
  std::int32_t count = -1;
  DescriptorCall get_count("D1");
  get_count.integer(3, &count);
  EXPECT_EQ(get_count.run(degsd3), 0);
  EXPECT_EQ(count, 0);
  std::int32_t type = -1;
  // COUNT is still 0, so item 100 exists but lies past it, which gives no_data. Item 101 is beyond
  // the area itself and gives bad_number.
  EXPECT_EQ(get_item("D1", 100, 10, type), descriptor_code::no_data) << "100 items without WITH MAX, none in use";
  EXPECT_EQ(get_item("D1", 101, 10, type), descriptor_code::bad_number);
  std::int32_t nullable = -1;
  EXPECT_EQ(get_item("D1", 1, 14, nullable), descriptor_code::no_data);
  // The value is delivered along with no_data. Later tests rely on this when they read attributes
  // of items past COUNT and ignore the code.
  EXPECT_EQ(nullable, 1);

  // The rows run in order and share the process's names. D0 is refused with 0 and with 1001 and
  // then succeeds with 1000, so a refused allocation must not keep the name.
  const struct {
    std::string name;
    std::int32_t module;
    std::int32_t max;
    std::int32_t code;
  } cases[] = {
      {"D0", 1, 0, descriptor_code::bad_number},
      {"D0", 1, 1001, descriptor_code::bad_number},
      {"D0", 1, 1000, 0},
      {"D1", 1, -1, descriptor_code::not_found},
      {"D1", 2, -1, descriptor_code::not_found},  // a name is allocated once in the process
      {" D2", 1, -1, descriptor_code::not_found},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(allocate_area(c.name, c.module, c.max), c.code) << c.name << " " << c.max;
  }
  EXPECT_EQ(get_item("D0", 1000, 10, type), descriptor_code::no_data);
  // Other operations find only the areas of their own module.
  DescriptorCall other("D1", 2);
  other.integer(3, &count);
  EXPECT_EQ(other.run(degsd3), descriptor_code::not_found);
  EXPECT_EQ(deallocate_area("D1", 2), descriptor_code::not_found);
  EXPECT_EQ(deallocate_area("D1"), 0);
  EXPECT_EQ(deallocate_area("D1"), descriptor_code::not_found);
  // Once module 1 has given the name up, another module can take it.
  EXPECT_EQ(allocate_area("D1", 2), 0);
}

TEST_F(DescriptorAreas, TypeDefaultsAndAttributeRules) {
  ASSERT_EQ(allocate_area("T", 1, 3), 0);
  const struct {
    std::int32_t type;
    std::int32_t kind;
    std::int32_t expected;
  } defaults[] = {
      {3, 12, 10}, {6, 13, -1}, {9, 46, 3}, {5, 12, 5}, {12, 11, 1}, {-5, 12, 19}, {10, 47, 2}, {30, 11, 1},
  };
  // Each row sets item 1 again, so TYPE must also replace what the row before left: type 5 reads
  // back precision 5, and type -5 two rows later reads 19.
  for (const auto& d : defaults) {
    ASSERT_EQ(set_items("T", 1, {{10, d.type}}), 0) << d.type;
    std::int32_t value = -99;
    EXPECT_EQ(get_item("T", 1, d.kind, value), descriptor_code::no_data) << d.type;
    EXPECT_EQ(value, d.expected) << "TYPE " << d.type << " item " << d.kind;
  }
  const struct {
    std::int32_t type;
    std::int32_t kind;
    std::int32_t value;
    std::int32_t code;
  } rules[] = {
      {99, 10, 99, descriptor_code::bad_attribute},
      {4, 46, 1, descriptor_code::not_datetime},
      {9, 46, 4, descriptor_code::bad_attribute},
      {3, 13, 11, descriptor_code::bad_attribute},  // SCALE above PRECISION
      {3, 12, 46, descriptor_code::bad_attribute},
      {1, 11, 15001, descriptor_code::bad_attribute},
      {40, 11, 100000, 0},
      {4, 11, 5, descriptor_code::bad_attribute},
      {10, 47, 13, descriptor_code::bad_attribute},
  };
  // Rows of kind 10 test the TYPE value itself. The others set TYPE first, so the attribute is
  // judged against fresh defaults: SCALE 11 fails for type 3 because its default PRECISION is 10.
  for (const auto& r : rules) {
    const std::int32_t code = r.kind == 10 ? set_items("T", 2, {{10, r.value}})
                                           : set_items("T", 2, {{10, r.type}, {r.kind, r.value}});
    EXPECT_EQ(code, r.code)
        << r.type << " " << r.kind << " " << r.value;
  }
  // A TIMESTAMP code gives the seconds their fraction; an interval in seconds as well.
  ASSERT_EQ(set_items("T", 3, {{10, 10}, {46, 6}}), 0);
  // COUNT is 0 here as well, so the read's code is no_data and is not checked; the value arrives
  // all the same.
  std::int32_t precision = -1;
  get_item("T", 3, 12, precision);
  EXPECT_EQ(precision, 6);
}

TEST_F(DescriptorAreas, ValuesSetReadAndMovedWithTheirItems) {
  ASSERT_EQ(allocate_area("V", 1, 4), 0);
  // COUNT covers the whole area from the start, so that the reads below return 0 and not no_data.
  std::int32_t count = 4;
  DescriptorCall set_count("V");
  set_count.integer(3, &count);
  ASSERT_EQ(set_count.run(dessd3), 0);

  std::int32_t number = 42;
  DescriptorCall n3("V");
  n3.literal(2, 3).literal(10, 4).integer(9, &number);
  ASSERT_EQ(n3.run(dessd3), 0);
  std::string text = "xy   ";
  DescriptorCall n4("V");
  n4.literal(2, 4).literal(10, 12).literal(11, 5).add(9, 1, 5, 0, text.data());
  ASSERT_EQ(n4.run(dessd3), 0);

  // Item 2 grows; the values of items 3 and 4 move with it.
  ASSERT_EQ(set_items("V", 2, {{10, 1}, {11, 30}}), 0);
  std::int32_t read = 0;
  std::int32_t indicator = -5;
  DescriptorCall g3("V");
  g3.literal(2, 3).integer(9, &read).integer(15, &indicator);
  EXPECT_EQ(g3.run(degsd3), 0);
  EXPECT_EQ(read, 42);
  EXPECT_EQ(indicator, 0) << "a value set without INDICATOR is not NULL";
  // Six zeroed characters for a host variable of length 5, so the text is terminated for the
  // comparison whether or not the read writes a terminator.
  std::array<char, 6> back{};
  std::int32_t returned = -1;
  DescriptorCall g4("V");
  g4.literal(2, 4).add(9, -1, 5, 0, back.data()).integer(18, &returned);
  EXPECT_EQ(g4.run(degsd3), 0);
  EXPECT_STREQ(back.data(), "xy   ");
  EXPECT_EQ(returned, 5);

  // Character data into a CHARACTER VARYING item of LENGTH 5: blanks may be cut, text not.
  std::string padded = "ab        ";
  DescriptorCall fits("V");
  // The text is ab and eight blanks. Five characters are kept and the five cut off are all blank,
  // so there is no error.
  fits.literal(2, 1).literal(10, 12).literal(11, 5).add(9, 1, 10, 0, padded.data());
  EXPECT_EQ(fits.run(dessd3), 0);
  get_item("V", 1, 18, returned);
  EXPECT_EQ(returned, 5);
  std::string long_text = "abcdefgh  ";
  DescriptorCall too_long("V");
  // Without a TYPE operand the item keeps type 12 and LENGTH 5. The part cut off is fgh and two
  // blanks, which holds text, so the statement fails.
  too_long.literal(2, 1).add(9, 1, 10, 0, long_text.data());
  EXPECT_EQ(too_long.run(dessd3), -14312);

  // INDICATOR -1 with DATA leaves the item NULL; reading its DATA needs INDICATOR.
  number = 7;
  DescriptorCall null_set("V");
  null_set.literal(2, 3).literal(15, -1).integer(9, &number);
  ASSERT_EQ(null_set.run(dessd3), 0);
  // A marker value: if the read of the NULL item wrote to the DATA variable, 1234 would be gone.
  read = 1234;
  DescriptorCall no_indicator("V");
  no_indicator.literal(2, 3).integer(9, &read);
  EXPECT_EQ(no_indicator.run(degsd3), descriptor_code::null_without_indicator);
  DescriptorCall with_indicator("V");
  with_indicator.literal(2, 3).integer(9, &read).integer(15, &indicator);
  EXPECT_EQ(with_indicator.run(degsd3), 0);
  EXPECT_EQ(indicator, -1);
  EXPECT_EQ(read, 1234) << "the DATA host variable is left alone";

  // A SMALLINT item refuses a number beyond its range.
  number = 70000;
  DescriptorCall small("V");
  // The same literal and variable would suit TYPE 4. TYPE 5 holds at most 32767, so 70000 is
  // refused.
  small.literal(2, 3).literal(10, 5).integer(9, &number);
  EXPECT_EQ(small.run(dessd3), descriptor_code::out_of_range);
}

TEST_F(DescriptorAreas, OperandsThatDoNotFitTheStatement) {
  ASSERT_EQ(allocate_area("F", 1, 2), 0);
  std::array<char, 10> name{};
  DescriptorCall set_name("F");
  set_name.literal(2, 1).literal(10, 3).add(16, 1, 10, 0, name.data());
  EXPECT_EQ(set_name.run(dessd3), descriptor_code::bad_operands);
  // It starts at 0 so that the 10 read back can come only from the default that TYPE 3 set before
  // the name operand was refused.
  std::int32_t precision = 0;
  get_item("F", 1, 12, precision);
  EXPECT_EQ(precision, 10) << "the TYPE before the refused operand stays set";

  std::int32_t value = 0;
  DescriptorCall unknown("F");
  unknown.literal(2, 1).integer(-911, &value);
  EXPECT_EQ(unknown.run(degsd3), descriptor_code::unhandled_item);
  // COUNT belongs to the area as a whole, so kind 3 is refused once an item number stands in the
  // same statement.
  DescriptorCall count_in_value_form("F");
  count_in_value_form.literal(2, 1).integer(3, &value);
  EXPECT_EQ(count_in_value_form.run(degsd3), descriptor_code::bad_operands);
  EXPECT_EQ(set_items("F", 1, {{64, 1}}), descriptor_code::unhandled_item);
  EXPECT_EQ(set_items("F", 3, {{10, 1}}), descriptor_code::bad_number);
}

// Gives item n TYPE 4 and its DATA in one statement. The address of the by-value parameter is used
// only while run is active.
std::int32_t set_call_item(const std::string& name, std::int32_t n, std::int32_t value) {
  DescriptorCall c(name);
  c.literal(2, n).literal(10, 4).integer(9, &value);
  return c.run(dessd3);
}
// The item must lie within COUNT, since a read past it returns no_data and fails the expectation.
// The -999 shows when nothing was delivered.
std::int32_t call_item_value(const std::string& name, std::int32_t n) {
  std::int32_t value = -999;
  DescriptorCall c(name);
  c.literal(2, n).integer(9, &value);
  EXPECT_EQ(c.run(degsd3), 0) << name << " " << n;
  return value;
}
// A successful input move leaves the statement pending, and the next input move would first hand
// it to delop3_c. Clearing the mark and the running length lets a test check the assembled values
// without that step.
void forget_pending_input() {
  decom3().pending_statement = 0;
  decom3().pending_kind = 0;
  decom3().assembled_input_length = 0;
}

TEST_F(DescriptorAreas, ADescribeClearsEveryItemItDoesNotFill) {
  // The columns have lengths 10, 11 and 12, so a length read back tells which column filled an
  // item.
  const std::int32_t wide = testing::prepared_with(
      1, testing::descriptor_of(1, {{1, 10, 0, "A"}, {1, 11, 0, "B"}, {1, 12, 0, "C"}}));
  const std::int32_t narrow = testing::prepared_with(1, testing::descriptor_of(1, {{1, 5, 0, "X"}}));
  constexpr std::int32_t type_kind = 10;
  constexpr std::int32_t length_kind = 11;
  // Items past COUNT are read after COUNT is set to the whole area.
  const auto expect_cleared = [](std::int32_t from, const char* when) {
    // Raising COUNT to 4 makes the cleared items readable with code 0. It also stays at 4
    // afterwards, until the next describe sets it again.
    std::int32_t all = 4;
    ASSERT_EQ(DescriptorCall("D").integer(3, &all).run(dessd3), 0);
    for (std::int32_t n = from; n <= 4; ++n) {
      std::int32_t type = -1;
      std::int32_t length = -1;
      ASSERT_EQ(get_item("D", n, type_kind, type), 0);
      ASSERT_EQ(get_item("D", n, length_kind, length), 0);
      EXPECT_EQ(type, 0) << when << ", item " << n;
      EXPECT_EQ(length, 0) << when << ", item " << n;
    }
  };
  ASSERT_EQ(allocate_area("D", 1, 4), 0);
  ASSERT_EQ(DescriptorCall("D").run_on(dedop3, wide, 81), 0);
  std::int32_t length = -1;
  ASSERT_EQ(get_item("D", 3, length_kind, length), 0);
  EXPECT_EQ(length, 12);
  expect_cleared(4, "past the three columns");

  // Items the last describe filled, and one the program set past them, are cleared by the next.
  ASSERT_EQ(set_items("D", 4, {{type_kind, 1}, {length_kind, 7}}), 0);
  // The mark of changed items stands at 4 because the program set item 4, so filling one item must
  // clear items 2 to 4 and not just those the earlier describe filled.
  ASSERT_EQ(DescriptorCall("D").run_on(dedop3, narrow, 81), 0);
  ASSERT_EQ(get_item("D", 1, length_kind, length), 0);
  EXPECT_EQ(length, 5);
  expect_cleared(2, "after a describe of one column");

  // The mark of changed items follows each change: one set after that describe is cleared too.
  ASSERT_EQ(set_items("D", 3, {{type_kind, 1}, {length_kind, 9}}), 0);
  // The describe before this left the mark at 1. Setting item 3 has to raise it to 3, or this
  // describe would leave the 9 in place.
  ASSERT_EQ(DescriptorCall("D").run_on(dedop3, narrow, 81), 0);
  expect_cleared(2, "after the same describe again");
}

// A CALL with the parameters IN a, OUT b and INOUT c through descriptor areas. DESCRIBE INPUT
// shows all three with their modes. With flag 0 the items stand for every parameter: the
// input takes items 1 and 3, the output fills items 2 and 3 and leaves item 1 alone. With
// flag 1 (EXECUTE ... INTO SQL DESCRIPTOR ... USING SQL DESCRIPTOR) each area holds the
// parameters of its direction only.
TEST_F(DescriptorAreas, ACallPassesItsParametersByMode) {
  // The thousands of the last number are the ordinal: 2200 / 1000 gives 2 for b. The hundreds 1, 2
  // and 3 go with the modes in, out and in-out.
  const std::int32_t call = testing::prepared_with(
      77, testing::descriptor_of(77, {}, {{-6, 10, 0, "A", 1100}, {-6, 10, 0, "B", 2200}, {-6, 10, 0, "C", 3300}}));
  ASSERT_EQ(allocate_area("P", 1, 3), 0);
  ASSERT_EQ(DescriptorCall("P").run_on(dedip3, call, 80), 0);
  std::int32_t count = -1;
  DescriptorCall get_count("P");
  get_count.integer(3, &count);
  ASSERT_EQ(get_count.run(degsd3), 0);
  EXPECT_EQ(count, 3) << "a CALL's parameters are described as input, whatever their mode";
  const std::array<std::int32_t, 3> modes{1, 4, 2};  // IN, OUT, INOUT
  for (std::int32_t n = 1; n <= 3; ++n) {
    std::int32_t mode = -1;
    std::int32_t ordinal = -1;
    get_item("P", n, 48, mode);
    get_item("P", n, 49, ordinal);
    EXPECT_EQ(mode, modes[static_cast<std::size_t>(n - 1)]) << n;
    EXPECT_EQ(ordinal, n);
  }
  ASSERT_EQ(DescriptorCall("P").run_on(dedop3, call, 81), 0);
  ASSERT_EQ(get_count.run(degsd3), 0);
  EXPECT_EQ(count, 0) << "the parameters are no result columns";

  // The lambdas fix the fifth argument and capture nothing, so they convert to the plain function
  // pointer that run_on takes.
  const auto using_flag0 = [](std::int32_t* c, std::int32_t* a, const std::int32_t* p, void* const* ad) {
    dewpv3_c(c, a, p, ad, 0);
  };
  const auto using_flag1 = [](std::int32_t* c, std::int32_t* a, const std::int32_t* p, void* const* ad) {
    dewpv3_c(c, a, p, ad, 1);
  };
  const auto into_flag0 = [](std::int32_t* c, std::int32_t* a, const std::int32_t* p, void* const* ad) {
    derpv3_c(c, a, p, ad, 0);
  };
  const auto into_flag1 = [](std::int32_t* c, std::int32_t* a, const std::int32_t* p, void* const* ad) {
    derpv3_c(c, a, p, ad, 1);
  };

  // Input, flag 0: three items, the OUT parameter's passed over.
  count = 3;
  ASSERT_EQ(DescriptorCall("P").integer(3, &count).run(dessd3), 0);
  // The items hold 11, 22 and 33. The 22 belongs to the OUT parameter and must not turn up among
  // the assembled values.
  for (std::int32_t n = 1; n <= 3; ++n) ASSERT_EQ(set_call_item("P", n, 11 * n), 0);
  ASSERT_EQ(DescriptorCall("P").run_on(using_flag0, call, 82), 0);
  EXPECT_EQ(decom3().assembled_input_length, 2 * testing::integer_value_bytes);
  EXPECT_EQ(testing::integer_at(0), 11);
  EXPECT_EQ(testing::integer_at(1), 33);
  forget_pending_input();
  EXPECT_EQ(DescriptorCall("P").run_on(using_flag1, call, 82), descriptor_code::input_count)
      << "flag 1 wants the two input parameters only";
  forget_pending_input();

  // Input, flag 1: two items for a and c.
  count = 2;
  ASSERT_EQ(DescriptorCall("P").integer(3, &count).run(dessd3), 0);
  // Item 1 still holds 11 from before. With flag 1 item 2 stands for c, the second parameter that
  // takes input.
  ASSERT_EQ(set_call_item("P", 2, 44), 0);
  ASSERT_EQ(DescriptorCall("P").run_on(using_flag1, call, 82), 0);
  EXPECT_EQ(testing::integer_at(0), 11);
  EXPECT_EQ(testing::integer_at(1), 44);
  // The statement left pending by the call above goes through delop3_c first. Only then is COUNT 2
  // compared with the three parameters that flag 0 expects.
  EXPECT_EQ(DescriptorCall("P").run_on(using_flag0, call, 82), descriptor_code::input_count);
  forget_pending_input();

  // Output, flag 0: items 2 and 3 take b and c; item 1 keeps its value.
  count = 3;
  ASSERT_EQ(DescriptorCall("P").integer(3, &count).run(dessd3), 0);
  ASSERT_EQ(set_call_item("P", 1, 999), 0);
  testing::put_row({222, 333});
  ASSERT_EQ(DescriptorCall("P").run_on(into_flag0, call, 82), 0);
  EXPECT_EQ(call_item_value("P", 1), 999);
  EXPECT_EQ(call_item_value("P", 2), 222);
  EXPECT_EQ(call_item_value("P", 3), 333);
  // COUNT is 3 because flag 0 gives the IN parameter an item too, while b and c make only two
  // outputs, so this check refuses an area the move itself accepts.
  EXPECT_EQ(DescriptorCall("P").run_on(
                [](std::int32_t* c, std::int32_t* a, const std::int32_t* p, void* const* ad) { dechc2_c(c, a, p, ad, 0); },
                call, 82),
            descriptor_code::output_mismatch)
      << "the check counts the OUT and INOUT parameters";

  // Output, flag 1: the area named by the INTO operand holds b and c as items 1 and 2.
  ASSERT_EQ(allocate_area("Q", 1, 2), 0);
  count = 2;
  ASSERT_EQ(DescriptorCall("Q").integer(3, &count).run(dessd3), 0);
  for (std::int32_t n = 1; n <= 2; ++n) ASSERT_EQ(set_call_item("Q", n, 0), 0);
  std::string into = "Q";
  DescriptorCall both("P");
  // The call keeps P as its first name and adds Q as an operand of kind 54. With flag 1 the output
  // goes to Q.
  both.add(54, 1, 1, 0, into.data());
  ASSERT_EQ(both.run_on(into_flag1, call, 82), 0);
  EXPECT_EQ(call_item_value("Q", 1), 222);
  EXPECT_EQ(call_item_value("Q", 2), 333);
  // On a match the check returns the number of items itself, not 0.
  EXPECT_EQ(both.run_on(
                [](std::int32_t* c, std::int32_t* a, const std::int32_t* p, void* const* ad) { dechc2_c(c, a, p, ad, 1); },
                call, 82),
            2);

  // DESCRIBE leaves COUNT 3 in an area of MAX 2, which no input takes.
  EXPECT_EQ(DescriptorCall("Q").run_on(dedip3, call, 80), descriptor_code::too_many_items);
  // COUNT 3 is compared with MAX 2 before the statement's parameters are looked at, so the result
  // is count_above_max and not input_count.
  EXPECT_EQ(DescriptorCall("Q").run_on(using_flag0, call, 82), descriptor_code::count_above_max);
  forget_pending_input();
}

}  // namespace
}  // namespace tavik::hli
