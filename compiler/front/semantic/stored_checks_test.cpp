// Stored check trees and views fetched into a compilation, the range predicates of the
// numeric types, and the hand-back of every stored tree that is missing or fails a check.
#include "compiler/front/semantic/stored_checks.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/parser/tree_dump_test_support.h"
#include "compiler/front/semantic/stored_tree_test_support.h"
#include "compiler/front/semantic/typing_test_support.h"

namespace tavik::compiler::testing {
namespace {

// Runs the fetch routines for stored trees inside real compilations and checks what they return.
// The image writers compile a statement and capture its tree as bytes, the store helpers put those
// bytes in the fake catalog, and run_probe then compiles a second statement whose callback calls
// qmrtch, qmrdch or qmrvie. Node numbers mean something only within that compilation, so callbacks
// reduce them to dumps and flags in captured locals, which the tests compare afterwards. An image
// must be stored before the probe that fetches it, and a fetch that hands the compilation back
// shows only in the outcome and in locals left untouched.
constexpr std::int32_t view_id = 1500;
// SetUp adds no table with this id, so the catalog must already hold it: store_table_check returns
// false for an id it cannot find.
constexpr std::int32_t table_id = 1100;
constexpr std::int32_t domain_id = 2200;

class StoredChecksTest : public TypingTest {
 protected:
  // The base set-up runs first, then the catalog gains the two objects the store helpers look up.
  // The view goes into the tables list because store_view searches there by way of
  // store_table_check; the domain goes into its own list for store_domain_check.
  void SetUp() override {
    TypingTest::SetUp();
    fake_.catalog().tables.push_back(fake::app_view("V", view_id));
    fake::Domain d;
    d.schema = "APP";
    d.name = "POSITIVE";
    d.id = domain_id;
    fake_.catalog().domains.push_back(d);
  }

  // Runs `fetch` over the first select-list value of SELECT <column> FROM T; the dump of
  // what it returns ("-" for none), or "" when the compilation did not reach it.
  template <class Fetch>
  std::string fetched(std::string_view column, const Fetch& fetch, image_detail::Outcome* out = nullptr) {
    // Stays empty unless the callback runs to its end. A fetch that unwinds skips the assignment,
    // which keeps "" (no return) distinct from "-" (returned 0).
    std::string dump;
    const std::string sql = "SELECT " + std::string(column) + " FROM T";
    const image_detail::Outcome o = run_probe(session_, sql, true, [&](CompileContext& k) {
      const std::int32_t node = fetch(k, first_select_value(k));
      dump = node == 0 ? "-" : dump_expression(k, node);
    });
    if (out != nullptr) *out = o;
    return dump;
  }
};

// --- Range predicates ------------------------------------------------------------------------

// Whether v breaks the predicate: the comparisons of the value node against the bounds.
// Until analysis types them, exact bounds are integer literals and the others approximate.
bool violates(CompileContext& k, std::int32_t node, std::int32_t value, long double v,
              bool analysed = false) {
  namespace ek = expr::kind_code;
  // Walks down through AND and OR to the single comparisons and evaluates those for v. With
  // subcode 202 and v = 32768, the left side -32768 gives false, the right side 32768 > 32767
  // gives true, and the OR reports a violation.
  const std::int32_t kind = get_word(k, node, expr::kind);
  const std::int32_t left = get_word(k, node, expr::binary::left);
  const std::int32_t right = get_word(k, node, expr::binary::right);
  // The usual short circuit applies, so the expectations on the right branch run only when the
  // left one has not already decided the result.
  if (kind == ek::and_)
    return violates(k, left, value, v, analysed) && violates(k, right, value, v, analysed);
  if (kind == ek::or_) return violates(k, left, value, v, analysed) || violates(k, right, value, v, analysed);
  // Compares node numbers, not shapes: the predicate must refer to the very node it was given, and
  // a copy of that node would fail here.
  EXPECT_EQ(left, value);
  // The literal holds a reference to a separate data block, whose length word bounds the text; the
  // string is built from that length and not from a terminator.
  const std::int32_t data = get_word(k, right, expr::literal::value);
  const std::string text(reinterpret_cast<const char*>(qqwsad(&k, data + data_value::first_byte)),
                         static_cast<std::size_t>(get_word(k, data, data_value::length)));
  if (!analysed) {
    EXPECT_EQ(get_word(k, right, expr::type_class), text.find('E') == std::string::npos ? 1 : 2) << text;
  }
  // Bounds are read as long double because 9223372036854775807 needs 63 significant bits and a
  // double has 53. Rounded to a double it would equal 9223372036854775808, and the two subcode 208
  // cases could not be told apart.
  const long double bound = std::strtold(text.c_str(), nullptr);
  switch (kind) {
    case ek::ne:
      return v != bound;
    case ek::lt:
      return v < bound;
    case ek::gt:
      return v > bound;
    default:
      // The range predicates are expected to use only the three comparisons above, so another
      // operator fails the test instead of passing as "not violated".
      ADD_FAILURE() << "kind " << kind;
      return false;
  }
}

TEST_F(StoredChecksTest, RangePredicatesOfTheNumericTypes) {
  struct Case {
    std::int32_t subcode;
    const char* dump;
  };
  // The approximate types need the nested form because their valid values lie in two bands around
  // zero, with zero itself allowed. Subcodes 206 and 207 yield no predicate, like the values below
  // 1.
  const Case cases[] = {
      {201, "(OR (< I -2147483648) (> I 2147483647))"},
      {202, "(OR (< I -32768) (> I 32767))"},
      {208, "(OR (< I -9223372036854775808) (> I 9223372036854775807))"},
      {203, "(AND (AND (<> I 0) (OR (< I -1E+308) (> I -1E-308))) (OR (< I 1E-308) (> I 1E+308)))"},
      {205, "(AND (AND (<> I 0) (OR (< I -1E+308) (> I -1E-308))) (OR (< I 1E-308) (> I 1E+308)))"},
      {204, "(AND (AND (<> I 0) (OR (< I -1E+38) (> I -1E-38))) (OR (< I 1E-38) (> I 1E+38)))"},
      {206, "-"},
      {207, "-"},
      {0, "-"},
      {-3, "-"},
  };
  for (const Case& k : cases) {
    // Owner 0 names no domain, so the third argument is taken as a numeric type's subcode and not
    // as a constraint id.
    EXPECT_EQ(fetched("I", [&](CompileContext& x, std::int32_t v) { return qmrdch(&x, 0, k.subcode, v); }),
              k.dump)
        << k.subcode;
  }
}

TEST_F(StoredChecksTest, RangePredicatesHoldExactlyOutsideTheRange) {
  struct Case {
    std::int32_t subcode;
    long double value;
    bool violates;
  };
  // Each bound is itself valid and the next value beyond it is not. For 203, 1E-310 is nonzero,
  // above -1E-308 and below 1E-308, so all three parts of the AND hold; 0 fails the first part,
  // and -2.5 fails the second because it lies inside the negative band.
  const Case cases[] = {
      {202, 32768.0L, true},
      {202, -32768.0L, false},
      {202, 32767.0L, false},
      {202, -32769.0L, true},
      {201, 2147483648.0L, true},
      {201, -2147483648.0L, false},
      {208, 9223372036854775807.0L, false},
      {208, 9223372036854775808.0L, true},
      {203, 1E-310L, true},
      {203, 0.0L, false},
      {203, -2.5L, false},
      {203, 1E+309L, true},
      {205, -1E-309L, true},
      {204, 1E-39L, true},
      {204, 1E+38L, false},
      {204, -1E+39L, true},
  };
  for (const Case& k : cases) {
    // Starts as the opposite of the expected answer, so a probe that never reaches its callback
    // fails the case.
    bool result = !k.violates;
    run_probe(session_, "SELECT I FROM T", true, [&](CompileContext& x) {
      const std::int32_t value = first_select_value(x);
      result = violates(x, qmrdch(&x, 0, k.subcode, value), value, k.value);
    });
    EXPECT_EQ(result, k.violates) << k.subcode << " " << static_cast<double>(k.value);
  }
}

// An integer literal assigned to an INTEGER column inside its range, its value compared
// with the bounds as a number, needs no range predicate; a literal outside it, one with a
// point or an exponent, and any other value keep it.
TEST_F(StoredChecksTest, AnIntegerLiteralInsideTheRangeTakesNoRangePredicate) {
  struct Case {
    const char* value;
    bool predicate;
  };
  // The sign belongs to the literal: -2147483648 is inside the range although 2147483648 is not.
  // Leading zeros do not count, as -0007 shows, and 1 + 1 keeps its predicate because it is an
  // operator node and not a literal, whatever its result.
  const Case cases[] = {
      {"5", false},          {"+5", false},          {"-0007", false},
      {"2147483647", false}, {"-2147483648", false}, {"0", false},
      {"2147483648", true},  {"-2147483649", true},  {"9223372036854775808", true},
      {"5.0", true},         {"5E0", true},          {"?", true},
      {"1 + 1", true},       {"NULL", true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.value);
    // Starts nonzero, so the cases that expect no predicate fail if the callback is not reached.
    std::int32_t range_check = -1;
    run_probe(session_, std::string("INSERT INTO T (I) VALUES (") + k.value + ")", true,
              [&](CompileContext& x) {
                const std::int32_t statement = get_word(x, x.root, stmt::root::statement);
                const std::int32_t cell = get_word(x, statement, stmt::insert::assignments);
                // Leaves only the callback, not the test. It keeps the next line from following a
                // null cell to an element.
                ASSERT_NE(cell, 0);
                range_check = get_word(x, get_word(x, cell, ws::cell_element), expr::assign::range_check);
              });
    EXPECT_EQ(range_check != 0, k.predicate);
  }
}

// A CAST to SMALLINT carries the SMALLINT range over its value holder.
TEST_F(StoredChecksTest, CastToSmallintGetsTheSmallintRange) {
  std::array<bool, 3> broken{};
  std::string dump;
  run_probe(session_, "SELECT CAST(I AS SMALLINT) FROM T", true, [&](CompileContext& x) {
    const std::int32_t cast = first_select_value(x);
    // The predicate is built over this holder and not over the CAST node, so the holder is what
    // violates must find as the left operand of each comparison.
    const std::int32_t holder = get_word(x, cast, expr::cast::analysed);
    const std::int32_t check = get_word(x, cast, expr::cast::check_expression);
    ASSERT_NE(check, 0);
    dump = dump_expression(x, check);
    // The flag says analysis has already typed the bounds, which turns off the check of their type
    // class. Of the three values only -32768 lies in the range, hence true, false, true below.
    broken = {violates(x, check, holder, 32768.0L, true), violates(x, check, holder, -32768.0L, true),
              violates(x, check, holder, -32769.0L, true)};
  });
  EXPECT_EQ(reported().size(), 0u);
  EXPECT_EQ(broken, (std::array<bool, 3>{true, false, true})) << dump;
}

// --- Stored checks ---------------------------------------------------------------------------

// A domain constraint's VALUE becomes the checked value, every occurrence the one node.
TEST_F(StoredChecksTest, DomainCheckOverTheCheckedValue) {
  // The stored condition is the violation, so a domain that admits positive values stores VALUE <=
  // 0. The writer takes the parsed WHERE without analysing it and turns its column references into
  // VALUE nodes.
  ASSERT_TRUE(store_domain_check(fake_, domain_id, 2201,
                                 domain_check_image(session_, "SELECT * FROM T WHERE VALUE <= 0")));
  ASSERT_TRUE(
      store_domain_check(fake_, domain_id, 2202,
                         domain_check_image(session_, "SELECT * FROM T WHERE VALUE < 0 OR VALUE > 100")));
  EXPECT_EQ(fetched("C5", [](CompileContext& x, std::int32_t v) { return qmrdch(&x, domain_id, 2201, v); }),
            "(<= C5 0)");
  bool shared = false;
  run_probe(session_, "SELECT D10 FROM T", true, [&](CompileContext& x) {
    const std::int32_t value = first_select_value(x);
    const std::int32_t check = qmrdch(&x, domain_id, 2202, value);
    // Both comparisons under the OR must have the passed node itself as left operand; two equal
    // copies would give the same dump but fail here.
    shared = get_word(x, get_word(x, check, expr::binary::left), expr::binary::left) == value &&
             get_word(x, get_word(x, check, expr::binary::right), expr::binary::left) == value;
  });
  EXPECT_TRUE(shared);
}

// Two checks copied in one compilation: each copy starts from an empty copy map, though
// both images put their nodes at the same offsets.
TEST_F(StoredChecksTest, TableChecksCopiedOneAfterTheOther) {
  ASSERT_TRUE(
      store_table_check(fake_, table_id, 1201, table_check_image(session_, "SELECT * FROM T WHERE I > 5")));
  ASSERT_TRUE(store_table_check(fake_, table_id, 1202,
                                table_check_image(session_, "SELECT * FROM T WHERE V = 'x' OR I < 0")));
  std::string first, second, again;
  run_probe(session_, "SELECT I FROM T", true, [&](CompileContext& x) {
    first = dump_expression(x, qmrtch(&x, table_id, 1201));
    second = dump_expression(x, qmrtch(&x, table_id, 1202));
    // Fetching 1201 again after 1202 shows that neither copy altered the stored image or left
    // anything behind that changes a later copy.
    again = dump_expression(x, qmrtch(&x, table_id, 1201));
  });
  // Analysis typed the stored literals (type class 5).
  EXPECT_EQ(first, "(> I T5'5')");
  EXPECT_EQ(second, "(OR (= V 'x') (< I T5'0'))");
  EXPECT_EQ(again, first);
  EXPECT_EQ(reported().size(), 0u);
}

TEST_F(StoredChecksTest, ViewDefinitionFromItsCreateView) {
  const std::vector<std::uint8_t> image =
      view_image(session_, "CREATE VIEW W AS SELECT I, V FROM T WHERE I > 0");
  // An empty image means the writer never reached its hook. The test stops here instead of storing
  // bytes that would be handed back as unusable.
  ASSERT_GE(image.size(), 28u);
  ASSERT_TRUE(store_view(fake_, view_id, image));
  std::string copied;
  const image_detail::Outcome out = run_probe(session_, "SELECT C5 FROM T", false, [&](CompileContext& x) {
    copied = dump_statement(x, qmrvie(&x, view_id));
  });
  EXPECT_EQ(out.code, 0);
  EXPECT_EQ(copied, "(SELECT 2 [(ITEM I as=\"I\") (ITEM V as=\"V\")] from=[(TABLE T)] where=(> I T5'0'))");
}

// --- Hand-back ------------------------------------------------------------------------------

// A tree that is missing hands the compilation back with the id of the object whose text
// rebuilds it, without a diagnostic.
TEST_F(StoredChecksTest, MissingTreesHandTheCompilationBack) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; the ids they use are
    // namespace constants.
    std::int32_t (*fetch)(CompileContext&, std::int32_t);
    std::int32_t id;
  };
  // The id handed back depends on the kind of object: a view gives its own id and a table check
  // its constraint id (1299), but a domain check gives the domain's id (2200) and not the
  // constraint's (2299).
  const Case cases[] = {
      {"view", [](CompileContext& x, std::int32_t) { return qmrvie(&x, view_id); }, view_id},
      {"table check", [](CompileContext& x, std::int32_t) { return qmrtch(&x, table_id, 1299); }, 1299},
      {"domain check", [](CompileContext& x, std::int32_t v) { return qmrdch(&x, domain_id, 2299, v); },
       domain_id},
  };
  for (const Case& k : cases) {
    image_detail::Outcome out;
    // An empty dump shows that the fetch did not return at all, which differs from returning 0 for
    // no predicate.
    EXPECT_EQ(fetched("I", k.fetch, &out), "") << k.what;
    EXPECT_EQ(out.code, 1) << k.what;
    EXPECT_EQ(out.value, k.id) << k.what;
    EXPECT_EQ(reported().size(), 0u) << k.what;
  }
}

// Offsets are in bytes from the start of the image, while the layout constants count words, hence
// the factor 4 at the callers. The copy through memcpy also allows offsets that are not on a word.
// Nothing checks the range: byte + 4 must not exceed the image size.
std::int32_t word_at(const std::vector<std::uint8_t>& image, std::int32_t byte) {
  std::int32_t v;
  std::memcpy(&v, image.data() + byte, sizeof v);
  return v;
}
void set_word_at(std::vector<std::uint8_t>& image, std::int32_t byte, std::int32_t value) {
  std::memcpy(image.data() + byte, &value, sizeof value);
}

// Points the alias of the view's first select-list item at a new string of n bytes at the
// end of the nodes.
void long_alias(std::vector<std::uint8_t>& image, std::int32_t n) {
  // Follows the references from the header to the root, its query, the first select-list cell and
  // that cell's item. They are offsets into the image, so they work as indexes directly.
  const std::int32_t root = word_at(image, 4 * ws::header_user);
  const std::int32_t query = word_at(image, root + 4 * stmt::root::statement);
  const std::int32_t items = word_at(image, query + 4 * stmt::query_spec::select_list);
  const std::int32_t item = word_at(image, items + 4 * ws::cell_element);
  const std::int32_t used = word_at(image, 4 * ws::header_used);
  // Cuts off the slack so that the string begins exactly at the old used end, the offset later
  // written into the alias.
  image.resize(static_cast<std::size_t>(used));
  image.insert(image.end(), static_cast<std::size_t>(n), 'A');
  // Adding 4 before rounding down leaves at least one zero byte. If the old end is on a word,
  // 15,000 characters grow to 15,004 bytes; a length one short of a word gets a single zero.
  image.resize((image.size() + 4) / 4 * 4, 0);  // the terminator and padding
  set_word_at(image, item + 4 * select_item::alias, used);
  // The used word is set before the slack is added back, which keeps the rule that the image is
  // longer than its used bytes by exactly the slack.
  set_word_at(image, 4 * ws::header_used, static_cast<std::int32_t>(image.size()));
  image.resize(image.size() + stored::image_slack_bytes, 0);
}

// Grows the nodes of the image by n zero bytes.
void pad(std::vector<std::uint8_t>& image, std::int32_t n) {
  const std::int32_t used = word_at(image, 4 * ws::header_used);
  // The old slack is already zero, so extending the vector gives n zero bytes from the old used
  // end followed by new slack. Existing nodes keep their offsets.
  image.resize(static_cast<std::size_t>(used + n + stored::image_slack_bytes), 0);
  set_word_at(image, 4 * ws::header_used, used + n);
}

// An image that fails a check is treated as missing.
TEST_F(StoredChecksTest, ImagesThatFailACheckHandTheCompilationBack) {
  const std::vector<std::uint8_t> good =
      view_image(session_, "CREATE VIEW W AS SELECT I, V FROM T WHERE I > 0");
  ASSERT_GE(good.size(), 28u);
  // Where the copy starts in the probe's area: the first node it makes.
  std::int32_t first_copy = 0;
  // Uses the same statement text as the probes in the loop below, so that the area's used end,
  // where the next node goes, is the same there.
  run_probe(session_, "SELECT C5 FROM T", false,
            [&](CompileContext& x) { first_copy = area_word(x, qqwsrb(&x), ws::header_used); });
  ASSERT_GT(first_copy, 0);
  const std::int32_t used = word_at(good, 4 * ws::header_used);
  const std::int32_t root = word_at(good, 4 * ws::header_user);
  // The byte offset of the root's reference to its statement; several cases below overwrite this
  // one word to make a bad reference.
  const std::int32_t statement = root + 4 * stmt::root::statement;
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> spoil;
    bool usable;
  };
  // The usable cases are controls. An untouched image shows that the set-up itself works, the
  // padded one that 40,000 extra bytes alone do no harm, so the loop in the large image is what
  // gets rejected, and the 15,000-byte string sits just under the rejected 15,004.
  const Case cases[] = {
      {"as stored", [](auto&) {}, true},
      {"a string of 15,000 bytes", [](auto& m) { long_alias(m, 15'000); }, true},
      {"shorter than a header and slack", [](auto& m) { m.resize(20); }, false},
      {"used word not the length - 12", [&](auto& m) { set_word_at(m, 4 * ws::header_used, used + 4); },
       false},
      {"root in the header", [](auto& m) { set_word_at(m, 4 * ws::header_user, 8); }, false},
      {"root at the used end", [&](auto& m) { set_word_at(m, 4 * ws::header_user, used); }, false},
      {"root not on a word", [&](auto& m) { set_word_at(m, 4 * ws::header_user, root + 2); }, false},
      {"root not a statement root", [&](auto& m) { set_word_at(m, root, stmt::kind_code::cursor_spec); },
       false},
      {"another version text",
       [&](auto& m) { m[static_cast<std::size_t>(root + stmt::root::version_byte + 3)] = '1'; }, false},
      {"reference past the used bytes", [&](auto& m) { set_word_at(m, statement, used + 64); }, false},
      {"reference into the header", [&](auto& m) { set_word_at(m, statement, 8); }, false},
      {"reference not on a word", [&](auto& m) { set_word_at(m, statement, word_at(m, statement) + 2); },
       false},
      {"node running past the used bytes", [&](auto& m) { set_word_at(m, statement, used - 8); }, false},
      {"list that loops",
       [&](auto& m) {
         const std::int32_t cell = word_at(m, root + 4 * stmt::root::table_references);
         // Without a cell the next line would write into the header, and the image would fail for
         // a reason other than the loop.
         ASSERT_NE(cell, 0);
         set_word_at(m, cell + 4 * ws::cell_next, cell);
       },
       false},
      {"copy slot set in the image",
       [&](auto& m) {
         const std::int32_t query = word_at(m, statement);
         const std::int32_t where = word_at(m, query + 4 * stmt::query_spec::where);
         // A stored node must have an empty copy slot. The copy uses that word for its own
         // bookkeeping, so a value already there could pass for a node copied earlier.
         set_word_at(m, where + 4 * expr::copy_slot, 16);
       },
       false},
      {"copy slot naming a node the copy makes",
       [&](auto& m) {
         const std::int32_t query = word_at(m, statement);
         const std::int32_t where = word_at(m, query + 4 * stmt::query_spec::where);
         // Unlike an arbitrary number, this is an offset where the copy really places a node, so
         // the slot looks plausible and must still be rejected.
         set_word_at(m, where + 4 * expr::copy_slot, first_copy);
       },
       false},
      {"list that loops in a large image",
       [&](auto& m) {
         pad(m, 40'000);
         const std::int32_t cell = word_at(m, root + 4 * stmt::root::table_references);
         set_word_at(m, cell + 4 * ws::cell_next, cell);
       },
       false},
      {"statements that refer to each other",
       [&](auto& m) { set_word_at(m, word_at(m, statement) + 4 * stmt::query_spec::first_queries, root); },
       false},
      {"padded", [](auto& m) { pad(m, 40'000); }, true},
      // The copy sets the node's slot, which is the cell's next word: the list keeps the
      // one cell it had when the copy met it.
      {"a list whose cell lies inside the node it lists",
       [&](auto& m) {
         pad(m, 256);
         // The old used end is now the start of the zeroed padding, which gives room for a new
         // node that nothing else refers to.
         const std::int32_t node = used;
         set_word_at(m, node + 4 * expr::kind, expr::kind_code::null_value);
         // Places the cell so that its next word and the node's copy slot are the same word: cell
         // + 4 * cell_next equals node + 4 * copy_slot. The padding leaves it zero, so the list
         // ends after one cell until the copy writes there.
         const std::int32_t cell = node + 4 * (expr::copy_slot - ws::cell_next);
         set_word_at(m, cell + 4 * ws::cell_element, node);
         set_word_at(m, root + 4 * stmt::root::host_variables, cell);
       },
       true},
      {"a string longer than the copy's buffer", [](auto& m) { long_alias(m, 15'004); }, false},
  };
  for (const Case& k : cases) {
    // Each case spoils a fresh copy, so damage does not carry over, and storing it replaces the
    // previous case's image under the same id.
    std::vector<std::uint8_t> image = good;
    k.spoil(image);
    ASSERT_TRUE(store_view(fake_, view_id, image));
    std::int32_t copied = 0;
    const image_detail::Outcome out = run_probe(session_, "SELECT C5 FROM T", false,
                                                [&](CompileContext& x) { copied = qmrvie(&x, view_id); });
    // A usable image must give code 0, value 0 and a nonzero root. A rejected one must give code 1
    // and the view's id and leave copied at 0, because the fetch never returned.
    EXPECT_EQ(out.code, k.usable ? 0 : 1) << k.what;
    EXPECT_EQ(out.value, k.usable ? 0 : view_id) << k.what;
    EXPECT_EQ(copied != 0, k.usable) << k.what;
    EXPECT_EQ(reported().size(), 0u) << k.what;
  }
}

}  // namespace
}  // namespace tavik::compiler::testing
