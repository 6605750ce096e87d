/*
 * Checks the symbol table of a routine compile by driving its own entry points over a pool and a
 * CCB that the fixture prepares. A name reaches the table indirectly: insert and find first
 * rebuild the identifier-part chain, then call spisy3_c or spfsy3_c, which read the chain and the
 * current routine and block from the CCB. A test that depends on scope therefore calls scope
 * before it inserts or looks up, and the setting stays until the next call. Symbols are int32
 * positions in the pool, so equal numbers mean the very same symbol and 0 means none was found.
 */
#include "psm/spsym3.h"

#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "exec/records/request_layout.h"
#include "psm/ccb_layout.h"
#include "psm/psm_test_support.h"
#include "psm/spatt3.h"
#include "psm/spgen3.h"
#include "psm/sptypes3.h"

namespace tavik::psm {
namespace {

namespace st = symbol_type;

using testing::text_bytes;
using testing::text_size;

// A compile's symbol table with a level record for the SQL path and the identifier-part
// chain filled from strings, as the identifier action leaves it.
class SymbolTable : public testing::CompilePoolTest {
 protected:
  void SetUp() override {
    CompilePoolTest::SetUp();
    // Starting at -1 means the check for 0 passes only if the call really wrote its status; the
    // helpers below do the same.
    std::int32_t status = -1;
    spcst3_c(&status, &pool_, ccb_);
    ASSERT_EQ(status, 0);
    level_ = record(exec::lvl::words);
    set(ccb_, ccb::level_record, level_);
    path({});
  }
  void TearDown() override {
    // What hangs on the CCB is given back before the base class takes its part down, the reverse
    // of the order in SetUp.
    spcle3_c(&pool_, ccb_);
    CompilePoolTest::TearDown();
  }

  // The SQL path: up to three schemas, the rest empty.
  void path(const std::vector<std::string>& schemas) {
    auto* area = reinterpret_cast<std::uint8_t*>(address(&pool_, level_, exec::lvl::path));
    std::fill_n(area, exec::lvl::path_bytes, 0xFF);
    for (std::size_t k = 0; k < schemas.size(); ++k) {
      // A schema takes 129 bytes: a 0 byte that marks the entry as used, then the name padded with
      // blanks to 128. The second schema starts at byte 129, so its name fills bytes 130 to 257.
      // Entries not written keep the 0xFF fill and count as empty.
      area[129 * k] = 0;
      std::fill_n(area + 129 * k + 1, 128, ' ');
      std::copy(schemas[k].begin(), schemas[k].end(), area + 129 * k + 1);
    }
  }
  void name(const std::vector<std::string>& parts) {
    sprid3_c(&pool_, ccb_);
    // The parts are placed as if the name stood at position 10 of a text with one separator
    // between parts: S2.P gives positions 10 and 13, as 10 + 2 + 1 = 13. The part count in the CCB
    // has to agree with the chain built here.
    std::int32_t offset = 10;
    set(ccb_, ccb::name_start, offset);
    for (const std::string& p : parts) {
      const std::int32_t r = record(part::words, {0, text_size(p), 0, offset});
      std::copy(p.begin(), p.end(), reinterpret_cast<std::uint8_t*>(address(&pool_, r, part::text)));
      spale3_c(&pool_, ccb_ + ccb::identifier_parts, r);
      offset += text_size(p) + 1;
    }
    set(ccb_, ccb::identifier_part_count, static_cast<std::int32_t>(parts.size()));
  }
  void scope(std::int32_t routine, std::int32_t block) {
    set(ccb_, ccb::current_routine, routine);
    set(ccb_, ccb::current_block, block);
  }
  std::int32_t insert(const std::vector<std::string>& parts, std::int32_t type) {
    name(parts);
    std::int32_t status = -1;
    std::int32_t s = 0;
    spisy3_c(&status, &pool_, ccb_, type, &s);
    EXPECT_EQ(status, 0);
    return s;
  }
  std::int32_t find(const std::vector<std::string>& parts, std::int32_t lookup_class) {
    name(parts);
    set(ccb_, ccb::row_name_parts, 0);
    // The -1 shows up in a comparison if the lookup leaves its result unwritten, since a miss must
    // give 0.
    std::int32_t s = -1;
    spfsy3_c(&pool_, ccb_, lookup_class, &s);
    return s;
  }
  std::int32_t literal(std::string_view text, std::int32_t type) {
    // Each char is widened on its own, so the text must be plain ASCII. The length passed below
    // counts characters, not the bytes of the widened form.
    std::vector<std::uint8_t> national = testing::nchar(std::u32string(text.begin(), text.end()));
    std::int32_t status = -1;
    std::int32_t s = 0;
    spili2_c(&status, &pool_, ccb_, national.data(), 0, text_size(text), type, &s, 3);
    EXPECT_EQ(status, 0) << text;
    return s;
  }
  std::string stored(std::int32_t s) {
    return {reinterpret_cast<const char*>(address(&pool_, s, symbol::name)),
            static_cast<std::size_t>(get(s, symbol::name_length))};
  }
  std::int32_t type_of(std::int32_t s) {
    std::int32_t a = 0;
    spgsa3_c(&pool_, s, attribute::data_type, &a);
    return a;
  }
  // A 0 pushed on the scope stack opens a scope. The push sits in a void function because
  // ASSERT_EQ can only return from one, and the wrapper here passes a fatal failure on.
  void open_scope() { ASSERT_NO_FATAL_FAILURE(push(0)); }
  void push(std::int32_t v) {
    std::int32_t status = -1;
    sppus3_c(&status, &pool_, ccb_ + ccb::scope_stack, v);
    ASSERT_EQ(status, 0);
  }
  void close_scope() {
    std::int32_t status = -1;
    sprst3_c(&status, &pool_, ccb_);
    EXPECT_EQ(status, 0);
  }

  std::int32_t level_ = 0;
};

TEST_F(SymbolTable, CanonicalNamesFoldRegularIdentifiersAndUnquoteDelimitedOnes) {
  struct Case {
    std::string_view text;
    std::int32_t quote_kind;
    std::int32_t keep_case;
    std::string_view expected;
  };
  // Quote kind 2 goes with the double quote and kind 1 with the single quote. Inside matching
  // quotes the case stays and a doubled quote becomes one, so the six characters "a""b" come out
  // as the three a"b.
  for (const Case& c : std::vector<Case>{
           {"abc", 2, 0, "ABC"},
           {"abc", 2, 1, "abc"},
           {R"("a""b")", 2, 0, R"(a"b)"},
           {R"("Mixed")", 2, 0, "Mixed"},
           {"'it''s'", 1, 0, "it's"},
           {"'x'", 2, 1, "'x'"},  // not quoted with the kind's quote
       }) {
    std::vector<std::uint8_t> out(32);
    std::int32_t n = -1;
    spcde3_c(text_bytes(c.text), 0, text_size(c.text), out.data(), 0, &n, c.quote_kind, c.keep_case, 1);
    EXPECT_EQ(std::string(out.begin(), out.begin() + n), c.expected) << c.text;
  }

  // The same through the table: one name in any case, a delimited name as written.
  scope(1, 1);
  const std::int32_t x = insert({"abc"}, st::variable);
  EXPECT_EQ(stored(x), "ABC");
  EXPECT_EQ(find({"ABC"}, 2), x);
  EXPECT_EQ(find({R"("ABC")"}, 2), x);
  EXPECT_EQ(find({R"("abc")"}, 2), 0);
  EXPECT_EQ(stored(insert({R"("a""b")"}, st::variable)), R"(a"b)");
}

TEST_F(SymbolTable, ScopesHideOuterNamesUntilTheInnerBlockCloses) {
  scope(1, 1);
  open_scope();
  const std::int32_t outer = insert({"x"}, st::variable);
  scope(1, 2);
  open_scope();
  const std::int32_t inner = insert({"x"}, st::variable);
  ASSERT_NE(inner, outer);
  EXPECT_EQ(find({"x"}, 2), inner);
  EXPECT_EQ(find({"x"}, 3), inner) << "declared in this very block";

  // A second inner variable stays alive while a tree attribute refers to it.
  const std::int32_t kept = insert({"y"}, st::variable);
  std::int32_t status = 0;
  std::int32_t reference = 0;
  // The reference is a second use of y beside the one for being in its bucket. Closing the scope
  // takes the bucket's use away, which leaves 1 and keeps the record alive, whereas the inner x
  // drops to none.
  spbat3_c(&status, &pool_, 0, attribute::reference, &reference, kept);
  // A first deletion gives the compile its walk stack, so that the count below shows the
  // symbols alone.
  std::int32_t scratch = 0;
  spbat3_c(&status, &pool_, 0, attribute::data_type, &scratch, 0);
  spdal3_c(&status, &pool_, ccb_, scratch, item_attribute, 1);
  const std::int32_t before = live();
  close_scope();
  // Lookups start from the current block, so it is set back to 1 before the outer x is asked for.
  scope(1, 1);
  EXPECT_EQ(find({"x"}, 2), outer);
  EXPECT_EQ(find({"y"}, 2), 0);
  EXPECT_EQ(get(kept, symbol::uses), 1) << "only the reference is left";
  EXPECT_EQ(live(), before - 1) << "the unreferenced inner x is freed";
  spdat3_c(&pool_, ccb_, &reference);
  // By now y has left the table, so the test frees its record itself, after the attribute that
  // referred to it is gone.
  free_record(&pool_, kept);
}

// The table is not cleared when made: over pool memory full of old words, a lookup still
// finds nothing, insertion starts empty chains, and the table's end frees only what was
// inserted.
TEST_F(SymbolTable, ATableMadeOverUsedPoolMemoryStartsEmpty) {
  std::int32_t table = get(ccb_, ccb::symbol_table);
  // The fixture's table is freed first so that a record of the same size can land in its place;
  // the assertion further down confirms that the new table really got the dirtied memory.
  spdst3_c(&pool_, ccb_, &table);
  const std::int32_t old = record(symbol_table::words);
  // The fill covers all 1034 words: 2 in front, 1000 bucket heads and 32 map words. The pattern
  // sets 16 bits in each map word, so a map left uncleared would declare about half the buckets
  // valid and a lookup would follow the pattern as a symbol.
  std::fill_n(address(&pool_, old, 0), symbol_table::words, 0x5A5A5A5A);
  free_record(&pool_, old);
  std::int32_t status = -1;
  spcst3_c(&status, &pool_, ccb_);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(get(ccb_, ccb::symbol_table), old) << "the table takes the dirtied memory";

  scope(1, 1);
  open_scope();
  EXPECT_EQ(find({"x"}, 2), 0);
  EXPECT_EQ(find({"zz"}, 2), 0);
  const std::int32_t x = insert({"x"}, st::variable);
  const std::int32_t y = insert({"y"}, st::variable);
  EXPECT_EQ(find({"x"}, 2), x);
  EXPECT_EQ(find({"y"}, 2), y);
  EXPECT_EQ(find({"zz"}, 2), 0);
  table = get(ccb_, ccb::symbol_table);
  // The call zeroes the variable it is given, which is a local copy. The CCB's own word is zeroed
  // separately so that TearDown does not come upon a table already freed.
  spdst3_c(&pool_, ccb_, &table);
  EXPECT_EQ(table, 0);
  set(ccb_, ccb::symbol_table, 0);
  EXPECT_TRUE(diagnostic_codes().empty());
}

TEST_F(SymbolTable, LookupClassesApplyTheirScopeRules) {
  scope(1, 3);
  const std::int32_t parameter = insert({"p"}, st::parameter);
  const std::int32_t cursor = insert({"c"}, st::cursor);
  const std::int32_t label = insert({"l"}, st::label);
  const std::int32_t module_variable = [&] {
    // Routine 0 is the module level. The setting outlives the lambda, so the scope call after it
    // is needed to put the lookups back inside routine 1.
    scope(0, 1);
    return insert({"m"}, st::variable);
  }();
  scope(1, 5);
  struct Case {
    std::string name;
    std::int32_t lookup_class;
    std::int32_t expected;
  };
  for (const Case& c : std::vector<Case>{
           {"p", 1, parameter},
           {"p", 2, parameter},
           {"p", 4, parameter},
           {"p", 12, 0},
           {"c", 6, cursor},
           {"c", 7, 0},  // declared in an enclosing block, not this one
           {"l", 10, label},
           {"l", 11, 0},  // not a compound-statement label
           {"m", 2, module_variable},
           {"m", 5, 0},
       }) {
    EXPECT_EQ(find({c.name}, c.lookup_class), c.expected) << c.name << " class " << c.lookup_class;
  }
  // A ROW type definition may repeat a parameter's name.
  EXPECT_EQ(find({"p"}, 3), parameter);
  set(ccb_, ccb::row_depth, 1);
  EXPECT_EQ(find({"p"}, 3), 0);
}

TEST_F(SymbolTable, UnqualifiedRoutinesResolveAlongTheSqlPath) {
  const std::int32_t in_s2 = insert({"S2", "P"}, st::procedure);
  const std::int32_t in_s3 = insert({"S3", "P"}, st::procedure);
  EXPECT_EQ(get(in_s2, symbol::routine), 0);
  ASSERT_NE(symbol_qualifier(&pool_, in_s2), 0);
  EXPECT_EQ(stored(symbol_qualifier(&pool_, in_s2)), "S2");
  // Comparing positions is enough here, because the second name starting with S2 must reuse the
  // schema symbol made for the first.
  EXPECT_EQ(symbol_qualifier(&pool_, insert({"S2", "Q"}, st::procedure)), symbol_qualifier(&pool_, in_s2))
      << "one schema symbol per schema";

  struct Case {
    std::vector<std::string> path;
    std::int32_t expected;
  };
  for (const Case& c : std::vector<Case>{
           {{"S1", "S2", "S3"}, in_s2},
           {{"S3", "S2"}, in_s3},
           {{"S1", "S3"}, in_s3},
           {{"S1"}, 0},
           {{}, 0},
       }) {
    // The path is searched in order and the first schema that has the routine wins: with S1, S2,
    // S3 nothing is in S1, so the one in S2 is taken before S3 is reached. An empty path finds
    // nothing.
    path(c.path);
    EXPECT_EQ(find({"p"}, 8), c.expected);
  }
  path({"S1"});
  EXPECT_EQ(find({"S3", "P"}, 8), in_s3) << "a qualified name ignores the path";
  EXPECT_EQ(find({"S3", "P"}, 9), 0) << "not a function";
}

TEST_F(SymbolTable, QualifiedNamesFindLabelledVariablesAndRowFields) {
  // l: BEGIN DECLARE v INT; BEGIN DECLARE w INT; DECLARE r ROW(f INT) ... with block 2 the
  // labelled one and block 3 inside it.
  scope(1, 1);
  set(ccb_, ccb::block_counter, 1);
  // The label gets the number of the block it opens, the counter plus one, 1 + 1 = 2, and not that
  // of the current block 1. That number is what ties l.v to variables declared in block 2.
  const std::int32_t label = insert({"l"}, st::compound_label);
  ASSERT_EQ(get(label, symbol::block), 2);
  scope(1, 2);
  const std::int32_t v = insert({"v"}, st::variable);
  scope(1, 3);
  const std::int32_t w = insert({"w"}, st::variable);
  const std::int32_t r = insert({"r"}, st::variable);
  const std::int32_t f = insert({"f"}, st::variable);
  std::int32_t status = 0;
  std::int32_t row = 0;
  // The row type is put together by hand: a data type attribute whose field list is one reference
  // to f, then hung on r. A lookup of r.f goes through this list, so r.g misses because no field
  // has that name.
  spbat3_c(&status, &pool_, 0, attribute::data_type, &row, psm_type::row);
  std::int32_t field = 0;
  spbat3_c(&status, &pool_, 0, attribute::reference, &field, f);
  set(row, attribute::type_fields, field);
  set(r, symbol::attributes, row);

  EXPECT_EQ(find({"l", "v"}, 2), v);
  EXPECT_EQ(find({"l", "w"}, 2), 0) << "declared in an inner block, not in the labelled one";
  EXPECT_EQ(find({"w"}, 2), w);
  EXPECT_EQ(find({"r", "f"}, 2), f);
  // The helper zeroes this word before each lookup, so the 1 was written by the lookup of r.f.
  EXPECT_EQ(get(ccb_, ccb::row_name_parts), 1);
  EXPECT_EQ(find({"r", "g"}, 2), 0);
  EXPECT_EQ(find({"v", "f"}, 2), 0) << "not a row";
}

TEST_F(SymbolTable, EqualLiteralsShareASymbolExceptNationalOnes) {
  const std::int32_t one = literal("42", st::integer_literal);
  EXPECT_EQ(literal("42", st::integer_literal), one);
  EXPECT_EQ(get(one, symbol::uses), 1) << "sharing adds no use";
  EXPECT_NE(literal("N'ab'", st::national_literal), literal("N'ab'", st::national_literal));
  EXPECT_EQ(literal("'x'", st::character_literal), literal("'x'", st::character_literal));
  EXPECT_NE(literal("'x'", st::character_literal), literal("'x'", st::constant)) << "types do not mix";

  struct Case {
    std::string_view text;
    std::int32_t type;
    std::int32_t code;
    std::int32_t length;
    std::int32_t scale;
  };
  // Lengths come from the value, not the written text: 12.345 has 5 digits with 3 after the point,
  // 1.25E3 counts the 3 digits before the exponent, 'it''s' is 4 characters once the quote is
  // reduced, and X'0A1B' is 2 bytes. The timestamp's 14 matches its digits without separators.
  for (const Case& c : std::vector<Case>{
           {"12.345", st::decimal_literal, psm_type::decimal, 5, 3},
           {"12345", st::integer_literal, psm_type::integer_p, 5, 0},
           {"1.25E3", st::float_literal, psm_type::float_p, 3, 0},
           {"'it''s'", st::character_literal, psm_type::character, 4, 0},
           {"X'0A1B'", st::hex_literal, psm_type::binary, 2, 0},
           {"'12:00:00.25'", st::time_literal, psm_type::time, 8, 2},
           {"'2026-12-16 10:00:00'", st::timestamp_literal, psm_type::timestamp, 14, 0},
       }) {
    const std::int32_t a = type_of(literal(c.text, c.type));
    ASSERT_NE(a, 0) << c.text;
    EXPECT_EQ(get(a, attribute::type_code), c.code) << c.text;
    EXPECT_EQ(get(a, attribute::type_length), c.length) << c.text;
    EXPECT_EQ(get(a, attribute::type_scale), c.scale) << c.text;
  }
  const std::int32_t national = literal("N'a''b'", st::national_literal);
  EXPECT_EQ(get(national, symbol::name_length), 3) << "characters, quotes reduced";
  EXPECT_EQ(get(type_of(national), attribute::type_length), 3);
  EXPECT_GT(get(ccb_, ccb::literal_bytes), 0);
}

TEST_F(SymbolTable, HostVariablesAreNeverSharedAndBecomeMarkers) {
  set(ccb_, ccb::parameter_types, 0);
  const std::int32_t a = insert({":h"}, st::host_variable);
  const std::int32_t b = insert({":h"}, st::host_variable);
  EXPECT_NE(a, b);
  // The symbol was asked for as a host variable but comes back with the marker type, so code that
  // tests the type after insertion has to expect the marker.
  EXPECT_EQ(get(a, symbol::type), st::marker);
  EXPECT_EQ(get(type_of(a), attribute::type_code), psm_type::marker);
  EXPECT_EQ(get(type_of(a), attribute::type_result), 2);
  EXPECT_EQ(find({":h"}, 37), 0);
  std::int32_t n = 0;
  // The list is linked through the first word of its records and ends at 0.
  for (std::int32_t r = get(ccb_, ccb::parameter_references); r != 0; r = get(r, 0)) ++n;
  EXPECT_EQ(n, 2) << "both on the marker list";
}

// The filter of qualified names holds every (name, qualifier) pair the table's own
// qualifications made: a column of a table (T.K), a routine of a schema (S2.P), and a
// column of a schema's table (S.T2.C, the table qualified in turn). A pair left out would
// make the name matching miss a column symbol that a table already has.
TEST_F(SymbolTable, QualifiedNamesAreInTheFilterOfTheirQualifiers) {
  const auto held = [&](std::int32_t s, std::int32_t q) {
    // Both strings are temporaries that last until the call returns, so the bytes stay valid for
    // it. Storing the span in a variable first would leave it pointing at freed text.
    return may_be_qualified(&pool_, ccb_, {text_bytes(stored(s)), stored(s).size()}, q);
  };
  std::vector<std::int32_t> qualified{insert({"T", "K"}, st::column), insert({"S2", "P"}, st::procedure),
                                      insert({"S", "T2", "C"}, st::column)};
  // This adds T2 itself, the qualifier of C, whose own qualifier is S. Four pairs are then
  // checked: K of T, P of S2, C of T2 and T2 of S.
  qualified.push_back(symbol_qualifier(&pool_, qualified.back()));
  for (const std::int32_t s : qualified) {
    const std::int32_t q = symbol_qualifier(&pool_, s);
    ASSERT_NE(q, 0) << stored(s);
    // Only positive answers are checked, since the filter may also say yes to a pair that was
    // never noted; what it must not do is deny one that was.
    EXPECT_TRUE(held(s, q)) << stored(s) << " of " << stored(q);
  }
}

}  // namespace
}  // namespace tavik::psm
