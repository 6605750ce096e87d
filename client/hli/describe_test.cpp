// DESCRIBE into an SQLDA from a prepared statement's descriptor, and the input type lists built
// from host variables and from an SQLDA.
#include "client/hli/describe.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "client/hli/dispatcher.h"
#include "client/hli/sqlca.h"
#include "client/hli/sqlda.h"
#include "client/hli/state.h"
#include "client/hli/statement_test_support.h"
#include "client/hli/statements.h"
#include "types/cast/statement_descriptor.h"

namespace tavik::hli {
namespace describe_testing {

using testing::Column;
using testing::descriptor_of;
using testing::prepared_with;

// An SQLDA of n entries.
struct Sqlda {
  // The header takes 16 bytes and an entry 56, so three entries need 184. The zero fill lets a
  // test recognise an entry that was not written by its sqltype of 0.
  std::vector<std::uint8_t> bytes;
  // A negative n allocates the bare header but is stored in sqln as it is.
  explicit Sqlda(std::int32_t n) : bytes(static_cast<std::size_t>(16 + 56 * (n < 0 ? 0 : n)), 0) {
    head()->sqln = static_cast<std::int16_t>(n);
  }
  tavik_sqlda* head() { return reinterpret_cast<tavik_sqlda*>(bytes.data()); }
  tavik_sqlvar& var(std::int32_t k) { return *reinterpret_cast<tavik_sqlvar*>(bytes.data() + 16 + 56 * k); }
  // The length comes from sqlnamel, so the name needs no terminator.
  std::string name(std::int32_t k) { return {var(k).sqlname, static_cast<std::size_t>(var(k).sqlnamel)}; }
};

// DESCRIBE OUTPUT (or INPUT) of the statement into the SQLDA; the status.
std::int32_t describe(std::int32_t id, Sqlda& s, bool output = true) {
  // Word 0 is the statement code, 3 for output and 4 for input, and word 1 comes back as the
  // status. The parameter list has a count of 0, so nullptr can be passed for the addresses.
  std::array<std::int32_t, 5> control{output ? 3 : 4, 0, 0, 1, 0};
  std::array<std::int32_t, 4> area{id, 0, 0, 0};
  const std::array<std::int32_t, 1> params{0};
  (output ? dedsl3 : deduv3)(control.data(), area.data(), params.data(), nullptr, s.bytes.data());
  return control[1];
}

// A negative column type asks for the nullable form, whose SQL type is one higher: -6 gives 497
// here, and 6 gives 496 in the next test.
TEST(Describe, ServerTypesBecomeSqlTypes) {
  testing::ScriptedConnection c(36);
  const struct {
    Column column;
    std::int16_t sqltype;
    // The decimal types pack precision into the low byte and scale into the high one: 20 and 2
    // give 20 + 512 = 532. The others hold a length, which need not be the column's own: the type
    // 12 column has 8 but is described as 10 characters.
    std::uint16_t sqllen;
    std::uintptr_t sqldata;
  } cases[] = {
      {{-6, 10, 0, "N"}, 497, 4, 0},
      {{7, 5, 0, "S"}, 500, 2, 0},
      {{3, 12, 0, "P"}, 1496, 12, 0},
      {{2, 20, 2, "D"}, 1484, 20 | (2 << 8), 0},
      {{31, 10, 2, "E"}, 484, 10 | (2 << 8), 0},
      {{1, 40, 0, "C"}, 452, 40, 1010},
      {{-11, 30, 0, "V"}, 457, 30, 1010},
      {{12, 8, 0, "T"}, 452, 10, 1010},
      {{10, 15, 0, "F"}, 480, 8, 0},
  };
  for (const auto& k : cases) {
    const std::int32_t id = prepared_with(1, descriptor_of(1, {k.column}));
    Sqlda s(1);
    // A non-null value beforehand shows that DESCRIBE itself writes sqldata, also where the
    // expected value is 0.
    s.var(0).sqldata = &s;
    ASSERT_EQ(describe(id, s), 0) << k.column.type;
    EXPECT_EQ(s.var(0).sqltype, k.sqltype) << k.column.type;
    EXPECT_EQ(static_cast<std::uint16_t>(s.var(0).sqllen), k.sqllen) << k.column.type;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(s.var(0).sqldata), k.sqldata) << k.column.type;
    // Where sqldata is 0 the case is a number, and the first two bytes of the sqlind field carry
    // precision and scale. The binary types have them too: the 4-byte integer answers 10 and 0.
    if (k.sqldata == 0) {
      const auto* ind = reinterpret_cast<const std::uint8_t*>(&s.var(0).sqlind);
      EXPECT_EQ(ind[0], k.column.length) << "precision beside the number";
      EXPECT_EQ(ind[1], k.column.scale);
    }
    EXPECT_EQ(s.name(0), k.column.label);
  }
}

TEST(Describe, SizesNamesAndWhatDoesNotFit) {
  testing::ScriptedConnection c(36);
  const std::string long_name(40, 'x');
  const std::int32_t three = prepared_with(1, descriptor_of(1, {{6, 10, 0, "A"}, {6, 10, 0, long_name}, {6, 10, 0, ""}}));

  // Two entries for three columns: sqld still tells the program how many it must provide, while
  // sqldabc is the size of what it did provide, 16 + 2 * 56 = 128.
  Sqlda small(2);
  ASSERT_EQ(describe(three, small), 0);
  EXPECT_EQ(std::string_view(small.head()->sqldaid, 8), "SQLDA   ");
  EXPECT_EQ(small.head()->sqld, 3);
  EXPECT_EQ(small.head()->sqldabc, 128);
  EXPECT_EQ(small.var(0).sqltype, 0) << "nothing is written when the entries do not all fit";

  Sqlda fits(3);
  ASSERT_EQ(describe(three, fits), 0);
  EXPECT_EQ(fits.head()->sqld, 3);
  EXPECT_EQ(fits.head()->sqlvar[1].sqlnamel, 30);
  EXPECT_EQ(fits.name(1), long_name.substr(0, 30));
  EXPECT_EQ(fits.name(2), "");

  Sqlda input(3);
  ASSERT_EQ(describe(three, input, false), 0);
  EXPECT_EQ(input.head()->sqld, 0) << "no markers";

  // Entries are filled in order, so the refusal of the second column comes after the first has
  // been written. A failed status does not mean an untouched SQLDA.
  const std::int32_t blob = prepared_with(1, descriptor_of(1, {{6, 10, 0, "A"}, {37, 100, 0, "B"}}));
  Sqlda lob(2);
  EXPECT_EQ(describe(blob, lob), -10250);
  EXPECT_EQ(lob.var(0).sqltype, 496) << "the entries before it stay";

  // Type 4 fails describes_outputs, and the one input entry must not show up as a result column.
  const std::int32_t insert = prepared_with(4, descriptor_of(4, {}, {{6, 10, 0, "", 100}}));
  Sqlda none(1);
  ASSERT_EQ(describe(insert, none), 0);
  EXPECT_EQ(none.head()->sqld, 0) << "an INSERT has no result to describe";
  EXPECT_EQ(none.head()->sqldabc, 0) << "and its SQLDA is left unsized";

  Sqlda unknown(1);
  EXPECT_EQ(describe(9999, unknown), -14031);
}

// A call keeps its parameters as input entries with a mode, and the filter picks by that mode:
// 1100 is input only, 2200 output only, and 3300 passes both filters, so C is in both answers.
TEST(Describe, ACallShowsItsParametersByMode) {
  testing::ScriptedConnection c(36);
  const std::int32_t call =
      prepared_with(77, descriptor_of(77, {}, {{6, 10, 0, "A", 1100}, {6, 10, 0, "B", 2200}, {6, 10, 0, "C", 3300}}));
  Sqlda out(3);
  ASSERT_EQ(describe(call, out), 0);
  EXPECT_EQ(out.head()->sqld, 2);
  EXPECT_EQ(out.name(0), "B");
  EXPECT_EQ(out.name(1), "C");
  Sqlda in(3);
  ASSERT_EQ(describe(call, in, false), 0);
  EXPECT_EQ(in.head()->sqld, 2);
  EXPECT_EQ(in.name(0), "A");
  EXPECT_EQ(in.name(1), "C");
}

// The dispatcher finds the SQLDA among the operands; a null one is answered in the control
// record only, and a DESCRIBE without one is no statement the interface has.
TEST(Describe, TheStatementEntryFindsTheSqlda) {
  testing::ScriptedConnection c(36);
  const std::int32_t id = prepared_with(1, descriptor_of(1, {{6, 10, 0, "A"}}));
  // Goes through dbapi4 instead of calling dedsl3 directly, so that finding the SQLDA's address
  // from the parameter list is tested as well.
  const auto run = [&](const std::vector<std::int32_t>& params, void* address) {
    std::array<std::int32_t, 5> control{3, 0, 0, 1, 0};
    std::array<char, 5> state{};
    std::array<std::int32_t, 4> area{id, 0, 0, 0};
    const std::array<void*, 1> addresses{address};
    dbapi4(control.data(), state.data(), area.data(), params.data(), addresses.data());
    return control[1];
  };
  Sqlda s(1);
  const std::vector<std::int32_t> with_sqlda{1, 19, -902, 0, 0};
  EXPECT_EQ(run(with_sqlda, s.bytes.data()), 0);
  EXPECT_EQ(s.var(0).sqltype, 496);
  EXPECT_EQ(run(with_sqlda, nullptr), -14303);
  EXPECT_EQ(interface_record()[iface::sqlcode], 0) << "the null SQLDA is not recorded";
  EXPECT_EQ(run({0}, nullptr), -18009);
}

// The input type list a statement is compiled with: count, triples, -1.
std::vector<std::int32_t> input_types_of(std::int32_t id) {
  // The statement record refers to its list by a handle, and 0 stands for no list.
  const std::int32_t list = record(find_statement(id))[stmt::input_types];
  if (list == 0) return {};
  const std::int32_t* l = record(list);
  std::vector<std::int32_t> words{l[0]};
  // The end mark is looked for in the first word of a triple. A -1 in third place, as in the
  // float's triple 4, 16, -1, is data and does not end the walk.
  for (std::int32_t k = 1; l[k] != -1; k += 3) words.insert(words.end(), {l[k], l[k + 1], l[k + 2]});
  return words;
}

TEST(DescribeInputTypes, FromHostVariablesAndFromAnSqlda) {
  testing::ScriptedConnection c(36);
  std::int32_t a = 0;
  std::array<char, 8> text{};
  std::int16_t ind = 0;
  double f = 0;
  // Kind, host data type, length, fourth word.
  const std::vector<std::int32_t> params{5, 7, 4, 4, 0, 7, -3, 8, 0, 8, 5, 2, 0, 7, 2, 9, 3, 7, 6, 8, 0, 6, 1, 4, 0};
  // The addresses follow the order of the operands, so the indicator uses up the third one
  // although it gives no type.
  const std::vector<void*> addresses{&a, text.data(), &ind, &a, &f, text.data()};
  std::array<std::int32_t, 5> control{34, 0, 0, 1, 0};
  // Zeros carry no statement identifier, so dewdh3 has to make a statement and hand its identifier
  // back in word 0.
  std::array<std::int32_t, 4> area{};
  dewdh3(control.data(), area.data(), params.data(), addresses.data());
  ASSERT_EQ(control[1], 0);
  ASSERT_GT(area[0], 0) << "a statement identifier is given";
  // The leading word is 5, as many as the operands, yet four triples follow because the indicator
  // of kind 8 gets none. The packed variable keeps its precision and scale as 2, 9, 3.
  EXPECT_EQ(input_types_of(area[0]), (std::vector<std::int32_t>{5, 3, 10, 0, 11, 8, 0, 2, 9, 3, 4, 16, -1}));
  EXPECT_EQ(record(find_statement(area[0]))[stmt::state], stmt_state::compile_again);

  const std::vector<std::int32_t> bad{1, 7, 30000, 4, 0};
  std::array<std::int32_t, 4> other{};
  dewdh3(control.data(), other.data(), bad.data(), addresses.data());
  EXPECT_EQ(control[1], -14321);

  Sqlda s(3);
  // DESCRIBE fills sqld for the program; for input the program sets it, to say how many entries
  // carry values.
  s.head()->sqld = 3;
  s.head()->sqldabc = 16 + 56 * 3;
  s.var(0).sqltype = 497;
  s.var(0).sqllen = 4;
  s.var(1).sqltype = 449;
  s.var(1).sqllen = 12;
  s.var(2).sqltype = 485;
  s.var(2).sqllen = 7 | (2 << 8);
  const std::vector<std::int32_t> with_sqlda{1, 19, -902, 0, 0};
  const std::vector<void*> sqlda_address{s.bytes.data()};
  std::array<std::int32_t, 4> by_sqlda{};
  dewdh3(control.data(), by_sqlda.data(), with_sqlda.data(), sqlda_address.data());
  ASSERT_EQ(control[1], 0);
  // The nullable forms 497, 449 and 485 lose their nullability here: 497 gives the same triple as
  // the integer host variable above. The length 7 + 512 = 519 is taken apart into precision 7 and
  // scale 2.
  EXPECT_EQ(input_types_of(by_sqlda[0]), (std::vector<std::int32_t>{3, 3, 10, 0, 1, 12, 0, 2, 7, 2}));

  // One entry without a server type refuses the list, even with good entries on both sides of it.
  s.var(1).sqltype = 472;
  std::array<std::int32_t, 4> refused{};
  dewdh3(control.data(), refused.data(), with_sqlda.data(), sqlda_address.data());
  EXPECT_EQ(control[1], -14321);
}


// After a DESCRIBE the status call shows the type of the described statement in the SQLCA's
// word at 116: a call as a query when it has results and as a data change otherwise, the
// types without a form of their own as 11. Other statements leave the word 0.
TEST(Describe, TheSqlcaShowsTheDescribedStatementsType) {
  testing::ScriptedConnection c(36);
  struct Case {
    const char* what;
    std::int32_t type;
    std::int32_t outputs;
    std::int32_t code;
    std::int32_t shown;
  };
  // The two calls share a statement type and differ in the mode of their parameter. Code 68 is run
  // on the same kind of query as the first case, so the 0 comes from the code and not from the
  // statement.
  for (const Case& k : {Case{"query", 1, 1, 3, 1}, Case{"insert", 3, 0, 3, 3}, Case{"definition", 20, 0, 3, 11},
                        Case{"call with results", 77, 1, 3, 1}, Case{"call without", 77, 0, 3, 3},
                        Case{"not a describe", 1, 1, 68, 0}}) {
    // A call's parameters are its input entries, each with its mode: an output one, or an
    // input one only.
    const std::vector<Column> one{{6, 10, 0, "A"}};
    const std::vector<Column> parameter{{6, 10, 0, "A", k.outputs > 0 ? 2200 : 1100}};
    const std::int32_t id = prepared_with(k.type, k.type == 77 ? descriptor_of(k.type, {}, parameter)
                                                               : descriptor_of(k.type, k.outputs > 0 ? one : std::vector<Column>{}));
    Sqlda s(2);
    std::array<std::int32_t, 5> control{k.code, 0, 0, 1, 0};
    std::array<char, 5> state{};
    std::array<std::int32_t, 4> area{id, 0, 0, 0};
    const std::vector<std::int32_t> params{1, 19, -902, 0, 0};
    const std::array<void*, 1> addresses{s.bytes.data()};
    dbapi4(control.data(), state.data(), area.data(), params.data(), addresses.data());
    EXPECT_EQ(control[1], 0) << k.what;
    std::array<std::uint8_t, TAVIK_SQLCA_BYTES> sqlca{};
    const std::array<std::int32_t, 5> program{1, TAVIK_SQLPCA_FORMAT, TAVIK_SQLPCA_MARKER, TAVIK_SQLCA_BYTES, 0};
    // dbapi4 is not given the SQLCA; the status call that follows it fills the bytes.
    dbget4(control.data(), state.data(), area.data(), program.data(), sqlca.data());
    std::int32_t shown = -1;
    // The SQLCA is a plain byte array here, so the word is copied out and not read through an
    // integer pointer.
    std::memcpy(&shown, sqlca.data() + TAVIK_SQLCA_FUNCTION, 4);
    EXPECT_EQ(shown, k.shown) << k.what;
  }
}

}  // namespace describe_testing
}  // namespace tavik::hli
