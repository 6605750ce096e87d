// Values through SQL descriptor areas on the in-process road, every statement run by the
// statement dispatcher as a precompiled program runs it: rows inserted by EXECUTE ... USING SQL
// DESCRIPTOR after DESCRIBE INPUT, and read back by FETCH ... INTO SQL DESCRIPTOR after
// DESCRIBE OUTPUT, with GET DESCRIPTOR for the values. The database is a whole one, made by the
// database generator.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "client/hli/dispatcher.h"
#include "client/hli/lob_transfer.h"
#include "client/hli/sqlca.h"
#include "tests/hli_database_test_support.h"

namespace {

using tavik::hli::holder_header_bytes;

// One call of the dispatcher: control record, statement area, parameter list and addresses.
class DispatcherCall {
 public:
  // The code selects the statement kind and goes into the control record; the statement number
  // goes into the area. It is 0 for calls that need no prepared statement and for a prepare, which
  // gets its number back in the same place.
  DispatcherCall(std::int32_t code, std::int32_t statement) {
    control_[0] = code;
    control_[3] = 1;
    area_[0] = statement;
  }
  DispatcherCall& text(std::string_view t) { return host(6, 1, t); }
  DispatcherCall& name(std::string_view descriptor) { return host(1, 1, descriptor); }
  // A literal travels inside the parameter list itself, as its third word, and adds no address.
  // The address list therefore has entries for host variables alone, in the order of their
  // parameters. The first word of the list counts the parameters and must grow with every four
  // words added.
  DispatcherCall& literal(std::int32_t kind, std::int32_t value) {
    params_.insert(params_.end(), {kind, 0, value, 0});
    ++params_[0];
    return *this;
  }
  // Passes the caller's variable by address, for input and output alike, so it must live until
  // run() has returned. The words after the kind are the type 4 (INTEGER) and its size of 4 bytes.
  DispatcherCall& integer(std::int32_t kind, std::int32_t* at) {
    params_.insert(params_.end(), {kind, 4, 4, 0});
    ++params_[0];
    addresses_.push_back(at);
    return *this;
  }
  // A null-terminated string of `length` characters: blank padded (type -1) when read into,
  // or ending at the value's end (type -3).
  // A LOB holder (type 30 binary, 40 8-bit characters) of `length` data bytes.
  DispatcherCall& lob(std::int32_t kind, std::int32_t type, std::vector<std::uint8_t>& holder) {
    // The length given is that of the data area without the holder's header: a holder of header
    // plus 70000 bytes is passed as 70000.
    params_.insert(params_.end(), {kind, type, static_cast<std::int32_t>(holder.size()) - holder_header_bytes, 1});
    ++params_[0];
    addresses_.push_back(holder.data());
    return *this;
  }
  // A national LOB holder (type -40) of 4-byte characters.
  DispatcherCall& wide_lob(std::int32_t kind, std::vector<std::uint8_t>& holder) {
    // The length is counted in characters, not bytes: 4000 data bytes are passed as 1000, with the
    // character size 4 in the last word.
    const auto characters = static_cast<std::int32_t>(holder.size() - holder_header_bytes) / 4;
    params_.insert(params_.end(), {kind, -40, characters, 4});
    ++params_[0];
    addresses_.push_back(holder.data());
    return *this;
  }
  // A null-terminated string of 4-byte characters (type -9) with room for `length` of them.
  DispatcherCall& wide_string(std::int32_t kind, char32_t* at, std::int32_t length) {
    // The length leaves out the terminator, so an array of 6 characters is passed with 5.
    params_.insert(params_.end(), {kind, -9, length, 4});
    ++params_[0];
    addresses_.push_back(at);
    return *this;
  }
  // The length leaves out the terminator here too: an array of 21 characters goes with 20. With
  // fewer bytes than length + 1 the closing null would have no place.
  DispatcherCall& c_string(std::int32_t kind, char* at, std::int32_t length, std::int32_t type = -1) {
    params_.insert(params_.end(), {kind, type, length, 1});  // 8-bit characters
    ++params_[0];
    addresses_.push_back(at);
    return *this;
  }
  // Sends what the chained calls gathered and returns the status from the control record. Nothing
  // is cleared, so the same object can run again with the same parameters; the tests use this to
  // fetch row after row.
  std::int32_t run() {
    std::array<char, 5> state{};
    dbapi4(control_.data(), state.data(), area_.data(), params_.data(), addresses_.data());
    return control_[1];
  }
  // The warning characters of the SQLCA after this call.
  std::string sqlca_warnings() {
    // Asks for the SQLCA with the control record and area that run() left behind, so it must
    // follow run() on the same object. The eight characters are cut out of the returned bytes at
    // the warnings' offset.
    std::array<std::uint8_t, TAVIK_SQLCA_BYTES> ca{};
    std::array<char, 5> state{};
    const std::array<std::int32_t, 5> program_area{1, TAVIK_SQLPCA_FORMAT, TAVIK_SQLPCA_MARKER, TAVIK_SQLCA_BYTES, 0};
    dbget4(control_.data(), state.data(), area_.data(), program_area.data(), ca.data());
    return {reinterpret_cast<const char*>(ca.data()) + TAVIK_SQLCA_WARNINGS, 8};
  }
  // After a prepare this is the number the dispatcher wrote; before it, the number given to the
  // constructor.
  std::int32_t statement() const { return area_[0]; }
  // Tells of the last run() of this object, whatever calls other objects have made since.
  bool warned() const { return control_[2] != 0; }

 private:
  // Copies the text, so the caller's view may end before run(). The address pushed is that of the
  // copy.
  DispatcherCall& host(std::int32_t kind, std::int32_t type, std::string_view t) {
    texts_.emplace_back(t);
    params_.insert(params_.end(), {kind, type, static_cast<std::int32_t>(t.size()), 0});
    ++params_[0];
    addresses_.push_back(texts_.back().data());
    return *this;
  }
  std::array<std::int32_t, 5> control_{};
  std::array<std::int32_t, 4> area_{};
  // The braces make a list of one element, the parameter count 0. Parentheses would make an empty
  // list, and the first increment of the count would write outside it.
  std::vector<std::int32_t> params_{0};
  std::vector<void*> addresses_;
  // A deque leaves its elements where they are when it grows at the end. In a vector, growth would
  // move short strings together with their characters and leave dangling pointers in the address
  // list.
  std::deque<std::string> texts_;  // stable addresses
};

std::int32_t immediately(std::string_view text) { return DispatcherCall(8, 0).text(text).run(); }

std::int32_t prepared(std::string_view text, std::int32_t& statement) {
  // A named object, because the statement's number has to be read from it after the run.
  DispatcherCall c(1, 0);
  c.text(text);
  const std::int32_t status = c.run();
  statement = c.statement();
  return status;
}

// GET DESCRIPTOR name VALUE n :v = item, for an integer item.
std::int32_t item_of(std::string_view descriptor, std::int32_t n, std::int32_t kind) {
  // A value that none of the tests expects, so an item left unwritten shows up in the caller's
  // comparison as well.
  std::int32_t value = -999;
  DispatcherCall c(85, 0);
  c.name(descriptor).literal(2, n).integer(kind, &value);
  EXPECT_EQ(c.run(), 0) << descriptor << " " << n << " " << kind;
  return value;
}

using HliDescriptorInProcess = tavik::testing::HliDatabaseTest;

// The full round trip: describe the markers, set the items, execute once per row, then describe
// the columns, fetch and read the items back. One row has a NULL, and between the steps the calls
// that must be refused are tried.
TEST_F(HliDescriptorInProcess, RowsInsertedAndFetchedThroughDescriptorAreas) {
  ASSERT_EQ(immediately("CREATE TABLE dt (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(20))"), 0);

  std::int32_t insert = 0;
  ASSERT_EQ(prepared("INSERT INTO dt VALUES (?, ?)", insert), 0);
  // Allocates room for three items where the statement has two markers. DESCRIBE INPUT then sets
  // the count to the two in use, which is what the next check reads.
  ASSERT_EQ(DispatcherCall(83, 0).name("IN").literal(3, 3).run(), 0);
  ASSERT_EQ(DispatcherCall(80, insert).name("IN").run(), 0);
  std::int32_t count = -1;
  // Without an item number (kind 2) the call addresses the area's own count and not a field of an
  // item.
  ASSERT_EQ(DispatcherCall(85, 0).name("IN").integer(3, &count).run(), 0);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(item_of("IN", 1, 10), 4) << "INTEGER";
  EXPECT_EQ(item_of("IN", 2, 10), 12) << "CHARACTER VARYING";
  EXPECT_EQ(item_of("IN", 2, 11), 20);
  EXPECT_EQ(item_of("IN", 1, 17), 1) << "input items are unnamed";

  const struct {
    std::int32_t a;
    const char* b;  // null: NULL
  } rows[] = {{1, "one"}, {2, nullptr}, {3, "three"}};
  for (const auto& row : rows) {
    std::int32_t a = row.a;
    ASSERT_EQ(DispatcherCall(86, 0).name("IN").literal(2, 1).integer(9, &a).run(), 0);
    std::array<char, 21> b{};
    DispatcherCall set_b(86, 0);
    set_b.name("IN").literal(2, 2);
    if (row.b == nullptr) {
      // A NULL is set through the indicator alone; no data is given. The row after it sets only
      // data, and its fetch below expects indicator 0, so setting the data has to undo the -1 left
      // in the area.
      set_b.literal(15, -1);
    } else {
      // Copies at most 20 characters into a zeroed array of 21, so the last byte stays null
      // whatever the length.
      std::strncpy(b.data(), row.b, b.size() - 1);
      set_b.c_string(9, b.data(), 20);
    }
    ASSERT_EQ(set_b.run(), 0) << row.a;
    ASSERT_EQ(DispatcherCall(82, insert).name("IN").run(), 0) << row.a;
  }
  // The count of the items must match the statement's markers.
  std::int32_t one = 1;
  // The area still has both items; lowering its count to 1 is enough to make EXECUTE refuse it for
  // a statement with two markers.
  ASSERT_EQ(DispatcherCall(86, 0).name("IN").integer(3, &one).run(), 0);
  EXPECT_EQ(DispatcherCall(82, insert).name("IN").run(), -14611);

  std::int32_t query = 0;
  ASSERT_EQ(prepared("SELECT a, b FROM dt ORDER BY a", query), 0);
  // No number of items is given, so the area gets the default room, which holds both columns
  // without a warning.
  ASSERT_EQ(DispatcherCall(83, 0).name("OUT").run(), 0);
  ASSERT_EQ(DispatcherCall(81, query).name("OUT").run(), 0);
  EXPECT_EQ(item_of("OUT", 1, 14), 0) << "a NOT NULL column";
  std::array<char, 129> column_name{};
  DispatcherCall get_name(85, 0);
  // The column was created as b without quotes and comes back as B, since an unquoted name is
  // stored in capitals. Type -3 ends the string at the name's end, without which the comparison
  // would meet padding.
  get_name.name("OUT").literal(2, 2).c_string(16, column_name.data(), 128, -3);
  ASSERT_EQ(get_name.run(), 0);
  EXPECT_STREQ(column_name.data(), "B") << "an output item carries its column's name";
  // DESCRIBE marked the first item as not nullable, so an indicator of -1 is refused when it is
  // set.
  EXPECT_EQ(DispatcherCall(86, 0).name("OUT").literal(2, 1).literal(15, -1).run(), -10222);
  ASSERT_EQ(DispatcherCall(13, query).run(), 0);
  for (const auto& row : rows) {
    ASSERT_EQ(DispatcherCall(88, query).name("OUT").run(), 0) << row.a;
    std::int32_t a = 0;
    // The indicator and the returned length start at values that no correct answer has, so a field
    // that was not written cannot pass.
    std::int32_t indicator = 5;
    std::array<char, 21> b{};
    std::int32_t returned = -1;
    DispatcherCall get(85, 0);
    get.name("OUT").literal(2, 1).integer(9, &a);
    ASSERT_EQ(get.run(), 0) << row.a;
    EXPECT_EQ(a, row.a);
    DispatcherCall get_b(85, 0);
    // Indicator, data and length are asked for in one call. For the NULL row the call still
    // succeeds, because the indicator is among the targets, and the data is not looked at.
    get_b.name("OUT").literal(2, 2).integer(15, &indicator).c_string(9, b.data(), 20, -3).integer(18, &returned);
    ASSERT_EQ(get_b.run(), 0) << row.a;
    if (row.b == nullptr) {
      EXPECT_EQ(indicator, -1) << row.a;
    } else {
      EXPECT_EQ(indicator, 0) << row.a;
      EXPECT_STREQ(b.data(), row.b);
      EXPECT_EQ(returned, static_cast<std::int32_t>(std::strlen(row.b)));
    }
  }
  // Status 100 is the end of the rows, not an error.
  EXPECT_EQ(DispatcherCall(88, query).name("OUT").run(), 100);
  EXPECT_EQ(DispatcherCall(101, query).run(), 0);
  EXPECT_EQ(DispatcherCall(84, 0).name("OUT").run(), 0);
  // The name is gone after the first call, and the second gets the same status as allocating a
  // name twice.
  EXPECT_EQ(DispatcherCall(84, 0).name("OUT").run(), -14641);
}

// A descriptor area ends with its connection: after a reconnect its name is free again.
TEST_F(HliDescriptorInProcess, AreasEndWithTheirConnection) {
  ASSERT_EQ(DispatcherCall(83, 0).name("GONE").run(), 0);
  EXPECT_EQ(DispatcherCall(83, 0).name("GONE").run(), -14641);
  // Ends and renews the connection in the middle of the test by calling the fixture's own steps.
  // The framework's TearDown afterwards closes the second connection, and the area allocated on it
  // goes with it.
  TearDown();
  SetUp();
  EXPECT_EQ(DispatcherCall(83, 0).name("GONE").run(), 0);
}

// Fetched values converted into items of other types, and the area's limits.
TEST_F(HliDescriptorInProcess, FetchedValuesTakeTheFormOfTheirItems) {
  ASSERT_EQ(immediately("CREATE TABLE dv (k INTEGER NOT NULL PRIMARY KEY, d DECIMAL(10,2), x BINARY(3), "
                        "l BLOB(100), n INTEGER)"),
            0);
  ASSERT_EQ(immediately("INSERT INTO dv VALUES (1, 12.5, X'0A0B0C', NULL, NULL)"), 0);
  std::int32_t query = 0;
  ASSERT_EQ(prepared("SELECT k, d, x, l, n FROM dv", query), 0);

  ASSERT_EQ(DispatcherCall(83, 0).name("FEW").literal(3, 3).run(), 0);
  DispatcherCall few(81, query);
  few.name("FEW");
  // Three items for five columns: the status is 55, a warning and not a failure, because the count
  // is still set to the number of columns.
  EXPECT_EQ(few.run(), 55) << "more columns than items";
  EXPECT_TRUE(few.warned());
  EXPECT_EQ(few.sqlca_warnings(), "W      W") << "a warning, shown with the too-few-items character";
  std::int32_t count = -1;
  ASSERT_EQ(DispatcherCall(85, 0).name("FEW").integer(3, &count).run(), 0);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(DispatcherCall(13, query).run(), 0);
  // The count of 5 left by DESCRIBE exceeds the three items allocated, so the fetch is refused
  // before a value is delivered.
  EXPECT_EQ(DispatcherCall(88, query).name("FEW").run(), -14643) << "COUNT above MAX";
  EXPECT_EQ(DispatcherCall(101, query).run(), 0);

  ASSERT_EQ(DispatcherCall(83, 0).name("ALL").run(), 0);
  ASSERT_EQ(DispatcherCall(81, query).name("ALL").run(), 0);
  EXPECT_EQ(item_of("ALL", 2, 10), 3) << "DECIMAL";
  EXPECT_EQ(item_of("ALL", 2, 12), 10);
  EXPECT_EQ(item_of("ALL", 2, 13), 2);
  EXPECT_EQ(item_of("ALL", 3, 10), -2) << "BINARY";
  EXPECT_EQ(item_of("ALL", 4, 10), 30) << "BLOB";
  EXPECT_EQ(item_of("ALL", 5, 14), 1) << "nullable";
  // Changing an item's type and length after DESCRIBE asks the fetch to convert. DECIMAL(10,2)
  // goes into CHARACTER VARYING(20), and the three bytes of BINARY go into CHARACTER(4). This has
  // to come after DESCRIBE, which fills the items from the columns.
  ASSERT_EQ(DispatcherCall(86, 0).name("ALL").literal(2, 2).literal(10, 12).literal(11, 20).run(), 0);
  ASSERT_EQ(DispatcherCall(86, 0).name("ALL").literal(2, 3).literal(10, 1).literal(11, 4).run(), 0);

  ASSERT_EQ(DispatcherCall(13, query).run(), 0);
  DispatcherCall fetch(88, query);
  fetch.name("ALL");
  ASSERT_EQ(fetch.run(), 0);
  EXPECT_TRUE(fetch.warned()) << "three bytes do not fit four hexadecimal digits";
  std::array<char, 21> text{};
  std::int32_t returned = -1;
  ASSERT_EQ(DispatcherCall(85, 0).name("ALL").literal(2, 2).c_string(9, text.data(), 20, -3).integer(18, &returned).run(),
            0);
  // The scale of the column decides the digits: 12.5 was inserted into DECIMAL(10,2) and shows as
  // 12.50, five characters.
  EXPECT_STREQ(text.data(), "12.50");
  EXPECT_EQ(returned, 5);
  ASSERT_EQ(DispatcherCall(85, 0).name("ALL").literal(2, 3).c_string(9, text.data(), 20, -3).run(), 0);
  // Two hexadecimal digits stand for one byte, so 0A0B0C needs six. The item's length of 4 keeps
  // the first two bytes, and the fetch warned about the rest.
  EXPECT_STREQ(text.data(), "0A0B");
  EXPECT_EQ(item_of("ALL", 4, 15), -1);
  EXPECT_EQ(item_of("ALL", 5, 15), -1);
  EXPECT_EQ(DispatcherCall(101, query).run(), 0);

  // A number put in as text through a DECIMAL item, then read into a CHARACTER item too short
  // for its type's text.
  std::int32_t insert = 0;
  ASSERT_EQ(prepared("INSERT INTO dv (k, d) VALUES (?, ?)", insert), 0);
  ASSERT_EQ(DispatcherCall(83, 0).name("PUT").literal(3, 2).run(), 0);
  ASSERT_EQ(DispatcherCall(80, insert).name("PUT").run(), 0);
  std::int32_t k = 2;
  ASSERT_EQ(DispatcherCall(86, 0).name("PUT").literal(2, 1).integer(9, &k).run(), 0);
  std::array<char, 11> decimal_text{"7.25"};
  // The item keeps its DECIMAL type from DESCRIBE INPUT; the text 7.25 is converted to that type
  // on its way in.
  ASSERT_EQ(DispatcherCall(86, 0).name("PUT").literal(2, 2).c_string(9, decimal_text.data(), 10, -3).run(), 0);
  ASSERT_EQ(DispatcherCall(82, insert).name("PUT").run(), 0);
  // Five characters are fewer than a DECIMAL(10,2) can need, with up to ten digits, a point and a
  // sign. The fetch therefore warns even for 12.50, which fits exactly.
  ASSERT_EQ(DispatcherCall(86, 0).name("ALL").literal(2, 2).literal(10, 1).literal(11, 5).run(), 0);
  ASSERT_EQ(DispatcherCall(13, query).run(), 0);
  // The text is aligned to the right in the five characters: 7.25 takes four and gets a blank in
  // front.
  for (const char* shown : {"12.50", " 7.25"}) {
    DispatcherCall next(88, query);
    next.name("ALL");
    ASSERT_EQ(next.run(), 0) << shown;
    EXPECT_TRUE(next.warned()) << shown;
    std::array<char, 6> fixed{};
    ASSERT_EQ(DispatcherCall(85, 0).name("ALL").literal(2, 2).c_string(9, fixed.data(), 5, -3).run(), 0);
    EXPECT_STREQ(fixed.data(), shown);
  }
  EXPECT_EQ(DispatcherCall(101, query).run(), 0);

  // A NULL for an item described from a NOT NULL column is refused.
  std::int32_t nulls = 0;
  ASSERT_EQ(prepared("SELECT n FROM dv", nulls), 0);
  ASSERT_EQ(DispatcherCall(83, 0).name("ONE").literal(3, 1).run(), 0);
  // Describes the five-column query, not the one that is fetched. The single item thereby takes
  // the NOT NULL property of column k, and the count becomes 5.
  ASSERT_EQ(DispatcherCall(81, query).name("ONE").run(), 55);
  ASSERT_EQ(DispatcherCall(13, nulls).run(), 0);
  EXPECT_EQ(DispatcherCall(88, nulls).name("ONE").run(), -14643) << "five items counted, one allocated";
  std::int32_t one = 1;
  // Brings the count down to the one item allocated. The fetch now gets as far as the value, and
  // the NULL of column n meets an item marked as not nullable.
  ASSERT_EQ(DispatcherCall(86, 0).name("ONE").integer(3, &one).run(), 0);
  EXPECT_EQ(DispatcherCall(88, nulls).name("ONE").run(), -10222);
  EXPECT_EQ(DispatcherCall(101, nulls).run(), 0);
}

// A holder of the bytes of `data`, and the bytes a holder holds.
std::vector<std::uint8_t> descriptor_lob_holder(std::string_view data, std::int32_t room) {
  // The room must be at least the size of the data, since the copy below does not check it. Empty
  // data with some room makes a holder to read into.
  std::vector<std::uint8_t> h(static_cast<std::size_t>(holder_header_bytes + room), 0);
  debinsetlength1_c(h.data(), 0, 0, static_cast<std::int32_t>(data.size()));
  std::memcpy(h.data() + holder_header_bytes, data.data(), data.size());
  return h;
}
std::string descriptor_lob_held(const std::vector<std::uint8_t>& h) {
  std::int32_t st = 0;
  std::int32_t length = 0;
  debingetlength1_c(&st, &length, h.data(), 0);
  const auto room = static_cast<std::int32_t>(h.size()) - holder_header_bytes;
  // The length in the header can exceed what the holder has room for, so the smaller of the two
  // bounds the bytes read.
  return {reinterpret_cast<const char*>(h.data()) + holder_header_bytes, static_cast<std::size_t>(std::min(length, room))};
}

// BLOB and CLOB values through descriptor items: SET DESCRIPTOR DATA from LOB host
// variables, EXECUTE USING the area, FETCH INTO an area DESCRIBE filled, GET DESCRIPTOR DATA
// into LOB host variables; a CLOB read into a character item; a LOB longer than its item.
TEST_F(HliDescriptorInProcess, LobValuesThroughDescriptorItems) {
  // Two rows go in from one area, the second with a NULL BLOB, and are read through items of the
  // described types and a shortened character item. The same query is then opened again with LOB
  // items that are too short.
  ASSERT_EQ(immediately("CREATE TABLE dl (k INTEGER NOT NULL PRIMARY KEY, b BLOB(100000), c CLOB(1000))"), 0);
  std::int32_t insert = 0;
  ASSERT_EQ(prepared("INSERT INTO dl VALUES (?, ?, ?)", insert), 0);
  ASSERT_EQ(DispatcherCall(83, 0).name("LIN").literal(3, 3).run(), 0);
  ASSERT_EQ(DispatcherCall(80, insert).name("LIN").run(), 0);
  EXPECT_EQ(item_of("LIN", 2, 10), 30) << "BLOB";
  EXPECT_EQ(item_of("LIN", 3, 10), 40) << "CLOB";

  std::string blob(70000, '\0');  // two pieces
  // The step 13 is odd, so the pattern runs through all 256 byte values, nulls included, before it
  // repeats. Lost, shifted or null-terminated data would not compare equal.
  for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<char>(i * 13);
  // The leading blanks belong to the value and must come back, so trimming would be noticed. The
  // text has 28 + 300 = 328 characters.
  const std::string clob = "  a character large object, " + std::string(300, 'x');
  std::int32_t k = 1;
  std::vector<std::uint8_t> blob_in = descriptor_lob_holder(blob, static_cast<std::int32_t>(blob.size()));
  std::vector<std::uint8_t> clob_in = descriptor_lob_holder(clob, static_cast<std::int32_t>(clob.size()));
  ASSERT_EQ(DispatcherCall(86, 0).name("LIN").literal(2, 1).integer(9, &k).run(), 0);
  ASSERT_EQ(DispatcherCall(86, 0).name("LIN").literal(2, 2).lob(9, 30, blob_in).run(), 0);
  ASSERT_EQ(DispatcherCall(86, 0).name("LIN").literal(2, 3).lob(9, 40, clob_in).run(), 0);
  ASSERT_EQ(DispatcherCall(82, insert).name("LIN").run(), 0);
  k = 2;
  ASSERT_EQ(DispatcherCall(86, 0).name("LIN").literal(2, 1).integer(9, &k).run(), 0);
  // Only the key and the BLOB's indicator change. The third item still holds the CLOB from the
  // first row, so EXECUTE inserts it again.
  ASSERT_EQ(DispatcherCall(86, 0).name("LIN").literal(2, 2).literal(15, -1).run(), 0);
  ASSERT_EQ(DispatcherCall(82, insert).name("LIN").run(), 0) << "a NULL BLOB and the same CLOB";

  std::int32_t query = 0;
  // The CLOB is selected twice, so that one fetch delivers it both to a CLOB item and to a
  // character item.
  ASSERT_EQ(prepared("SELECT k, b, c, c FROM dl ORDER BY k", query), 0);
  ASSERT_EQ(DispatcherCall(83, 0).name("LOUT").run(), 0);
  ASSERT_EQ(DispatcherCall(81, query).name("LOUT").run(), 0);
  // Turns the fourth item into CHARACTER(12), which cuts the 328 characters and makes both rows
  // warn.
  ASSERT_EQ(DispatcherCall(86, 0).name("LOUT").literal(2, 4).literal(10, 1).literal(11, 12).run(), 0);
  ASSERT_EQ(DispatcherCall(13, query).run(), 0);
  // One object serves for all the fetches of this query, the second opening included; its
  // parameters name only the area.
  DispatcherCall fetch(88, query);
  fetch.name("LOUT");
  for (std::int32_t row = 1; row <= 2; ++row) {
    ASSERT_EQ(fetch.run(), 0) << row;
    EXPECT_TRUE(fetch.warned()) << "twelve characters of the CLOB";
    // A holder with no data but room for the whole value, made anew for each row so that nothing
    // of the row before can be mistaken for a result.
    std::vector<std::uint8_t> blob_out = descriptor_lob_holder("", static_cast<std::int32_t>(blob.size()));
    std::vector<std::uint8_t> clob_out = descriptor_lob_holder("", static_cast<std::int32_t>(clob.size()));
    std::int32_t indicator = 5;
    ASSERT_EQ(DispatcherCall(85, 0).name("LOUT").literal(2, 2).integer(15, &indicator).run(), 0);
    if (row == 1) {
      EXPECT_EQ(indicator, 0);
      ASSERT_EQ(DispatcherCall(85, 0).name("LOUT").literal(2, 2).lob(9, 30, blob_out).run(), 0);
      EXPECT_TRUE(descriptor_lob_held(blob_out) == blob) << "the BLOB's bytes";
    } else {
      EXPECT_EQ(indicator, -1);
    }
    ASSERT_EQ(DispatcherCall(85, 0).name("LOUT").literal(2, 3).lob(9, 40, clob_out).run(), 0);
    EXPECT_EQ(descriptor_lob_held(clob_out), clob);
    std::array<char, 13> start{};
    ASSERT_EQ(DispatcherCall(85, 0).name("LOUT").literal(2, 4).c_string(9, start.data(), 12, -3).run(), 0);
    // The first twelve characters, the two leading blanks among them.
    EXPECT_STREQ(start.data(), clob.substr(0, 12).c_str());
  }
  EXPECT_EQ(fetch.run(), 100);
  EXPECT_EQ(DispatcherCall(101, query).run(), 0);

  // A LOB item shorter than its LOB holds the whole value, warns, and shows its LENGTH as
  // RETURNED_LENGTH.
  ASSERT_EQ(DispatcherCall(86, 0).name("LOUT").literal(2, 2).literal(11, 10).run(), 0);
  ASSERT_EQ(DispatcherCall(86, 0).name("LOUT").literal(2, 3).literal(11, 10).run(), 0);
  // The query is opened again after its close, so the next fetch starts at the first row. The
  // shortened items stay in the area across both calls.
  ASSERT_EQ(DispatcherCall(13, query).run(), 0);
  ASSERT_EQ(fetch.run(), 0);
  EXPECT_TRUE(fetch.warned());
  // The 70000 bytes are reported as 10, the item's own length, though the next call still reads
  // all of them. The returned length of a shortened LOB item is therefore no measure of the data
  // held.
  EXPECT_EQ(item_of("LOUT", 2, 18), 10);
  EXPECT_EQ(item_of("LOUT", 3, 18), 10);
  std::vector<std::uint8_t> whole_blob = descriptor_lob_holder("", static_cast<std::int32_t>(blob.size()));
  ASSERT_EQ(DispatcherCall(85, 0).name("LOUT").literal(2, 2).lob(9, 30, whole_blob).run(), 0);
  EXPECT_TRUE(descriptor_lob_held(whole_blob) == blob) << "the whole BLOB";
  std::vector<std::uint8_t> whole_clob = descriptor_lob_holder("", 1000);
  ASSERT_EQ(DispatcherCall(85, 0).name("LOUT").literal(2, 3).lob(9, 40, whole_clob).run(), 0);
  EXPECT_EQ(descriptor_lob_held(whole_clob), clob);
  EXPECT_EQ(DispatcherCall(101, query).run(), 0);
}

// A holder of 4-byte characters, and the characters a holder holds.
std::vector<std::uint8_t> descriptor_wide_holder(std::u32string_view data, std::int32_t room) {
  // The room is counted in characters, four bytes for each, and so is the length put into the
  // header. As with the byte holder, the data must not be longer than the room.
  std::vector<std::uint8_t> h(static_cast<std::size_t>(holder_header_bytes + 4 * room), 0);
  debinsetlength1_c(h.data(), 0, 0, static_cast<std::int32_t>(data.size()));
  std::memcpy(h.data() + holder_header_bytes, data.data(), 4 * data.size());
  return h;
}
std::u32string descriptor_wide_held(const std::vector<std::uint8_t>& h) {
  std::int32_t st = 0;
  std::int32_t length = 0;
  debingetlength1_c(&st, &length, h.data(), 0);
  const auto room = static_cast<std::int32_t>(h.size() - holder_header_bytes) / 4;
  // Clamps the length at both ends: a negative one gives an empty string, and one beyond the room
  // is cut to the characters the holder really has.
  std::u32string t(static_cast<std::size_t>(std::clamp(length, 0, room)), U'\0');
  std::memcpy(t.data(), h.data() + holder_header_bytes, 4 * t.size());
  return t;
}

// National LOBs through descriptor items: an NCLOB item put into an NCLOB column and into a
// CLOB column, a CLOB item into an NCLOB column, and the values fetched back into NCLOB, CLOB
// and NCHAR VARYING items; characters beyond 8 bits keep their code points.
TEST_F(HliDescriptorInProcess, NationalLobValuesThroughDescriptorItems) {
  // Values cross between the 8-bit and the national type in both directions, on the way in and on
  // the way out. The item's type is changed each time before the data is set or fetched.
  ASSERT_EQ(immediately("CREATE TABLE dnl (k INTEGER NOT NULL PRIMARY KEY, n NCLOB(1000), c CLOB(1000))"), 0);
  std::int32_t insert = 0;
  ASSERT_EQ(prepared("INSERT INTO dnl VALUES (?, ?, ?)", insert), 0);
  ASSERT_EQ(DispatcherCall(83, 0).name("NIN").literal(3, 3).run(), 0);
  ASSERT_EQ(DispatcherCall(80, insert).name("NIN").run(), 0);
  EXPECT_EQ(item_of("NIN", 2, 10), -40) << "NCLOB";
  EXPECT_EQ(item_of("NIN", 3, 10), 40) << "CLOB";

  // Eight characters and 300 more make 308, which take 1232 bytes in a holder. The first, the
  // seventh and the repeated one have code points above 255.
  const std::u32string national = U"\u03a9mega \u2211 " + std::u32string(300, U'\u0436');
  // The hexadecimal escape ends at the blank after it; a following letter from a to f would be
  // read as part of it. The byte has the same number as the code point in the wide string below,
  // which is why the two texts must convert into each other.
  const std::string latin = "caf\xe9 au lait";  // 8-bit characters
  const std::u32string latin_wide = U"caf\u00e9 au lait";
  std::int32_t k = 1;
  std::vector<std::uint8_t> national_in = descriptor_wide_holder(national, static_cast<std::int32_t>(national.size()));
  std::vector<std::uint8_t> latin_in = descriptor_lob_holder(latin, static_cast<std::int32_t>(latin.size()));
  std::vector<std::uint8_t> latin_wide_in =
      descriptor_wide_holder(latin_wide, static_cast<std::int32_t>(latin_wide.size()));
  ASSERT_EQ(DispatcherCall(86, 0).name("NIN").literal(2, 1).integer(9, &k).run(), 0);
  ASSERT_EQ(DispatcherCall(86, 0).name("NIN").literal(2, 2).wide_lob(9, national_in).run(), 0);
  // DESCRIBE INPUT gave this item the type CLOB. It is made an NCLOB item first, so that the value
  // is kept as national characters until EXECUTE converts it for the column.
  ASSERT_EQ(DispatcherCall(86, 0).name("NIN").literal(2, 3).literal(10, -40).literal(11, 1000).run(), 0);
  ASSERT_EQ(DispatcherCall(86, 0).name("NIN").literal(2, 3).wide_lob(9, latin_wide_in).run(), 0);
  ASSERT_EQ(DispatcherCall(82, insert).name("NIN").run(), 0) << "NCLOB items into an NCLOB and a CLOB";
  k = 2;
  ASSERT_EQ(DispatcherCall(86, 0).name("NIN").literal(2, 1).integer(9, &k).run(), 0);
  // The reverse of the first row: the item described as NCLOB becomes a CLOB item and takes 8-bit
  // characters for the national column.
  ASSERT_EQ(DispatcherCall(86, 0).name("NIN").literal(2, 2).literal(10, 40).literal(11, 1000).run(), 0);
  ASSERT_EQ(DispatcherCall(86, 0).name("NIN").literal(2, 2).lob(9, 40, latin_in).run(), 0);
  ASSERT_EQ(DispatcherCall(86, 0).name("NIN").literal(2, 3).literal(15, -1).run(), 0);
  ASSERT_EQ(DispatcherCall(82, insert).name("NIN").run(), 0) << "a CLOB item into the NCLOB, a NULL";

  std::int32_t query = 0;
  ASSERT_EQ(prepared("SELECT k, n, c, n FROM dnl ORDER BY k", query), 0);
  ASSERT_EQ(DispatcherCall(83, 0).name("NOUT").run(), 0);
  ASSERT_EQ(DispatcherCall(81, query).name("NOUT").run(), 0);
  EXPECT_EQ(item_of("NOUT", 2, 10), -40);
  // The CLOB column read into an NCLOB item, the NCLOB's start into NCHAR VARYING(5).
  ASSERT_EQ(DispatcherCall(86, 0).name("NOUT").literal(2, 3).literal(10, -40).literal(11, 1000).run(), 0);
  // The second copy of the national column goes into five characters, so the fetch of the first
  // row must cut it and warn.
  ASSERT_EQ(DispatcherCall(86, 0).name("NOUT").literal(2, 4).literal(10, -9).literal(11, 5).run(), 0);
  ASSERT_EQ(DispatcherCall(13, query).run(), 0);
  DispatcherCall fetch(88, query);
  fetch.name("NOUT");

  ASSERT_EQ(fetch.run(), 0);
  std::vector<std::uint8_t> national_out = descriptor_wide_holder(U"", 1000);
  ASSERT_EQ(DispatcherCall(85, 0).name("NOUT").literal(2, 2).wide_lob(9, national_out).run(), 0);
  EXPECT_TRUE(descriptor_wide_held(national_out) == national) << "the NCLOB's characters";
  // 308 and not 1232: for national values the returned length is in characters.
  EXPECT_EQ(item_of("NOUT", 2, 18), static_cast<std::int32_t>(national.size())) << "counted in characters";
  std::vector<std::uint8_t> clob_wide_out = descriptor_wide_holder(U"", 100);
  ASSERT_EQ(DispatcherCall(85, 0).name("NOUT").literal(2, 3).wide_lob(9, clob_wide_out).run(), 0);
  EXPECT_TRUE(descriptor_wide_held(clob_wide_out) == latin_wide) << "the CLOB through an NCLOB item";
  // Room for the five characters and a terminator; the string comparison below stops at that null.
  std::array<char32_t, 6> start{};
  std::int32_t returned = -1;
  ASSERT_EQ(
      DispatcherCall(85, 0).name("NOUT").literal(2, 4).wide_string(9, start.data(), 5).integer(18, &returned).run(), 0);
  EXPECT_TRUE(std::u32string(start.data()) == national.substr(0, 5));
  EXPECT_EQ(returned, 5);
  // The flag belongs to the fetch object and still describes its last run, in spite of the calls
  // made through other objects in between.
  EXPECT_TRUE(fetch.warned()) << "five characters of the NCLOB";

  // The second row's NCLOB into a CLOB item.
  ASSERT_EQ(DispatcherCall(86, 0).name("NOUT").literal(2, 2).literal(10, 40).literal(11, 1000).run(), 0);
  // The item's new type takes effect while the query is open, from this fetch on.
  ASSERT_EQ(fetch.run(), 0);
  std::vector<std::uint8_t> latin_out = descriptor_lob_holder("", 100);
  ASSERT_EQ(DispatcherCall(85, 0).name("NOUT").literal(2, 2).lob(9, 40, latin_out).run(), 0);
  EXPECT_EQ(descriptor_lob_held(latin_out), latin) << "the NCLOB back into a CLOB item";
  EXPECT_EQ(item_of("NOUT", 3, 15), -1);
  EXPECT_EQ(fetch.run(), 100);
  EXPECT_EQ(DispatcherCall(101, query).run(), 0);
}

// LOB columns with items of other types: bytes, characters and numbers put into BLOB, CLOB
// and NCLOB values, and the LOBs read into binary, character, national and number items.
TEST_F(HliDescriptorInProcess, LobColumnsMeetItemsOfOtherTypes) {
  // In the first half items of non-LOB types fill two rows of LOB columns; in the second half an
  // area typed by hand reads them back. The CLOB's digits are last read as a number.
  ASSERT_EQ(immediately("CREATE TABLE dlo (k INTEGER NOT NULL PRIMARY KEY, b BLOB(100), c CLOB(100), n NCLOB(100))"),
            0);
  std::int32_t insert = 0;
  ASSERT_EQ(prepared("INSERT INTO dlo VALUES (?, ?, ?, ?)", insert), 0);
  ASSERT_EQ(DispatcherCall(83, 0).name("XIN").literal(3, 4).run(), 0);
  ASSERT_EQ(DispatcherCall(80, insert).name("XIN").run(), 0);
  const auto set_chars = [](std::int32_t n, std::int32_t type, std::string text) {
    DispatcherCall c(86, 0);
    // The item's length is taken from the text before the terminator is added: for abc the item
    // gets 3 and the buffer 4 bytes.
    c.name("XIN").literal(2, n).literal(10, type).literal(11, static_cast<std::int32_t>(text.size()));
    text.push_back('\0');
    // The text ends with this lambda, while EXECUTE comes later. The area must therefore take its
    // own copy of the value during the run, and the same holds for the integer in the next lambda.
    c.c_string(9, text.data(), static_cast<std::int32_t>(text.size()) - 1);
    return c.run();
  };
  const auto set_integer = [](std::int32_t n, std::int32_t value) {
    return DispatcherCall(86, 0).name("XIN").literal(2, n).literal(10, 4).integer(9, &value).run();
  };
  std::int32_t k = 1;
  ASSERT_EQ(DispatcherCall(86, 0).name("XIN").literal(2, 1).integer(9, &k).run(), 0);
  ASSERT_EQ(set_chars(2, -2, "abc"), 0) << "BINARY item into the BLOB";
  ASSERT_EQ(set_integer(3, 1234), 0) << "INTEGER item into the CLOB";
  // Two characters and their terminator, put into an item of length 5; the varying type keeps the
  // two and does not fill up to five.
  std::array<char32_t, 3> omega_x{U'\u03c9', U'x', 0};
  ASSERT_EQ(
      DispatcherCall(86, 0).name("XIN").literal(2, 4).literal(10, -9).literal(11, 5).wide_string(9, omega_x.data(), 2).run(),
      0);
  ASSERT_EQ(DispatcherCall(82, insert).name("XIN").run(), 0);
  k = 2;
  ASSERT_EQ(DispatcherCall(86, 0).name("XIN").literal(2, 1).integer(9, &k).run(), 0);
  // The same item was BINARY for the first row. Setting type and length anew before the data lets
  // one area carry different conversions for one statement.
  ASSERT_EQ(set_chars(2, 1, "xyz"), 0) << "CHARACTER item into the BLOB";
  ASSERT_EQ(set_chars(3, 12, "hello"), 0) << "CHARACTER VARYING item into the CLOB";
  ASSERT_EQ(set_integer(4, 77), 0) << "INTEGER item into the NCLOB";
  ASSERT_EQ(DispatcherCall(82, insert).name("XIN").run(), 0);

  std::int32_t query = 0;
  ASSERT_EQ(prepared("SELECT b, c, n, k FROM dlo ORDER BY k", query), 0);
  ASSERT_EQ(DispatcherCall(83, 0).name("XOUT").literal(3, 4).run(), 0);
  std::int32_t four = 4;
  // This area is not described, so the count, the types and the lengths are all set by the test.
  // Without the count matching the four columns the fetch would not find its items.
  ASSERT_EQ(DispatcherCall(86, 0).name("XOUT").integer(3, &four).run(), 0);
  ASSERT_EQ(DispatcherCall(86, 0).name("XOUT").literal(2, 4).literal(10, 4).run(), 0);
  // As an item's type, -3 is a binary type of varying length. It has nothing to do with the -3
  // passed to c_string, which says how a host string ends.
  ASSERT_EQ(DispatcherCall(86, 0).name("XOUT").literal(2, 1).literal(10, -3).literal(11, 10).run(), 0);
  ASSERT_EQ(DispatcherCall(86, 0).name("XOUT").literal(2, 2).literal(10, 12).literal(11, 10).run(), 0);
  ASSERT_EQ(DispatcherCall(86, 0).name("XOUT").literal(2, 3).literal(10, -9).literal(11, 5).run(), 0);
  ASSERT_EQ(DispatcherCall(13, query).run(), 0);
  // What the rows must read as: the numbers 1234 and 77 went in as INTEGER items and come back as
  // their digits in characters.
  const struct {
    std::string bytes;
    std::string text;
    std::u32string national;
  } rows[] = {{"abc", "1234", U"\u03c9x"}, {"xyz", "hello", U"77"}};
  for (const auto& row : rows) {
    ASSERT_EQ(DispatcherCall(88, query).name("XOUT").run(), 0) << row.text;
    EXPECT_EQ(item_of("XOUT", 1, 18), static_cast<std::int32_t>(row.bytes.size())) << row.text;
    std::array<char, 11> bytes{};
    ASSERT_EQ(DispatcherCall(85, 0).name("XOUT").literal(2, 1).c_string(9, bytes.data(), 10, 1).run(), 0);
    // The host variable is of the fixed character type, which ends in no terminator at the value's
    // end, so just the expected number of bytes is compared.
    EXPECT_EQ(std::string(bytes.data(), row.bytes.size()), row.bytes);
    std::array<char, 11> text{};
    ASSERT_EQ(DispatcherCall(85, 0).name("XOUT").literal(2, 2).c_string(9, text.data(), 10, -3).run(), 0);
    EXPECT_STREQ(text.data(), row.text.c_str());
    std::array<char32_t, 6> national{};
    ASSERT_EQ(DispatcherCall(85, 0).name("XOUT").literal(2, 3).wide_string(9, national.data(), 5).run(), 0);
    EXPECT_TRUE(std::u32string(national.data()) == row.national) << row.text;
  }
  EXPECT_EQ(DispatcherCall(101, query).run(), 0);

  // A CLOB's text read into a number item.
  std::int32_t number = 0;
  ASSERT_EQ(prepared("SELECT c FROM dlo WHERE k = 1", number), 0);
  ASSERT_EQ(DispatcherCall(83, 0).name("XNUM").literal(3, 1).run(), 0);
  std::int32_t one = 1;
  ASSERT_EQ(DispatcherCall(86, 0).name("XNUM").integer(3, &one).run(), 0);
  // The item's type alone asks for the conversion: the four characters of the CLOB arrive as an
  // INTEGER.
  ASSERT_EQ(DispatcherCall(86, 0).name("XNUM").literal(2, 1).literal(10, 4).run(), 0);
  ASSERT_EQ(DispatcherCall(13, number).run(), 0);
  ASSERT_EQ(DispatcherCall(88, number).name("XNUM").run(), 0);
  EXPECT_EQ(item_of("XNUM", 1, 9), 1234);
  EXPECT_EQ(DispatcherCall(101, number).run(), 0);
}

using HliDescriptorAfterDefinition = tavik::testing::HliDatabaseTest;

// An INSERT prepared before its table was dropped and created again with other column types,
// used after its transaction ended: DESCRIBE INPUT gives the items the types of the new
// compile, and EXECUTE USING the area puts in values of those types. The items once kept the
// types of the compile before, and a BIGINT value did not fit its INTEGER item (-10109).
TEST_F(HliDescriptorAfterDefinition, ItemsAndValuesTakeTheTypesOfTheNewCompile) {
  // These are the types the INSERT is first compiled with, INTEGER and VARCHAR(5). Both differ
  // from those of the second table, so items with the old types could not pass the checks below.
  ASSERT_EQ(immediately("CREATE TABLE dre (a INTEGER, b VARCHAR(5))"), 0);
  std::int32_t insert = 0;
  ASSERT_EQ(prepared("INSERT INTO dre VALUES (?, ?)", insert), 0);
  ASSERT_EQ(immediately("COMMIT"), 0);
  ASSERT_EQ(immediately("DROP TABLE dre"), 0);
  ASSERT_EQ(immediately("COMMIT"), 0);
  ASSERT_EQ(immediately("CREATE TABLE dre (a BIGINT, b DECIMAL(9,3))"), 0);
  // The commits make the new table outlast the transaction, and with it the rollback at the end of
  // the test. The test runs in a suite with a database of its own, so the table meets no other
  // test.
  ASSERT_EQ(immediately("COMMIT"), 0);

  ASSERT_EQ(DispatcherCall(83, 0).name("RE").literal(3, 2).run(), 0);
  ASSERT_EQ(DispatcherCall(80, insert).name("RE").run(), 0);
  // The statement number is the one from before the drop, yet the types are those of the table as
  // it is now: BIGINT in place of INTEGER.
  EXPECT_EQ(item_of("RE", 1, 10), -5) << "BIGINT";
  EXPECT_EQ(item_of("RE", 2, 10), 3) << "DECIMAL";
  // Larger than 2147483647, the highest value of a 32-bit INTEGER, so the value can pass only
  // through an item that really is a BIGINT.
  std::array<char, 21> a{"9000000000"};
  std::array<char, 21> b{"-1.25"};
  ASSERT_EQ(DispatcherCall(86, 0).name("RE").literal(2, 1).c_string(9, a.data(), 20, -3).run(), 0);
  ASSERT_EQ(DispatcherCall(86, 0).name("RE").literal(2, 2).c_string(9, b.data(), 20, -3).run(), 0);
  // Ends the transaction between setting the items and using them. The values have to stay in the
  // area, and the statement has to stay usable, across the commit.
  ASSERT_EQ(immediately("COMMIT"), 0);
  EXPECT_EQ(DispatcherCall(82, insert).name("RE").run(), 0);

  std::int32_t query = 0;
  ASSERT_EQ(prepared("SELECT a, b FROM dre", query), 0);
  ASSERT_EQ(DispatcherCall(83, 0).name("REOUT").run(), 0);
  ASSERT_EQ(DispatcherCall(81, query).name("REOUT").run(), 0);
  ASSERT_EQ(DispatcherCall(13, query).run(), 0);
  ASSERT_EQ(DispatcherCall(88, query).name("REOUT").run(), 0);
  std::array<char, 21> text{};
  ASSERT_EQ(DispatcherCall(85, 0).name("REOUT").literal(2, 1).c_string(9, text.data(), 20, -3).run(), 0);
  EXPECT_STREQ(text.data(), "9000000000");
  ASSERT_EQ(DispatcherCall(85, 0).name("REOUT").literal(2, 2).c_string(9, text.data(), 20, -3).run(), 0);
  // The column's scale of 3 adds the last digit: -1.25 was put in and -1.250 comes out.
  EXPECT_STREQ(text.data(), "-1.250");
  EXPECT_EQ(DispatcherCall(101, query).run(), 0);
}

}  // namespace
