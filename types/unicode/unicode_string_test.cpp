// Tests of the Unicode strings: construction, quoting, appending (owned and borrowed),
// identifier normalisation, NFC/NFD storage rules, decimal values, and exhaustion of the
// SQL pool through the recovery point.
#include "types/unicode/unicode_string.h"

#include <gtest/gtest.h>

#include <vector>

#include "runtime/pool/sql_pool_test_support.h"

namespace {

using tavik::UnicodeString;
using Text = std::vector<std::uint32_t>;

// Copies just length code points, so a terminator never takes part in these comparisons; tests
// check it separately through value[length].
Text text_of(const UnicodeString* s) { return Text(s->value, s->value + s->length); }

Text ascii(const char* text) {
  Text out;
  for (; *text != '\0'; ++text) out.push_back(static_cast<std::uint8_t>(*text));
  return out;
}

// Each test runs on its own pool, put in place of the global dbdyn2. A test must call setjmp on
// env before its first allocation, since memoryNew jumps there on exhaustion.
class UnicodeStringTest : public ::testing::Test {
 protected:
  void SetUp() override { dbdyn2 = pool.p(); }
  void TearDown() override { dbdyn2 = saved; }
  UnicodeString* make(const Text& t) { return unistrNewFromUniChr(&env, t.data(), static_cast<std::int32_t>(t.size())); }
  // Words in use in the pool, to see that everything taken is given back.
  std::int64_t in_use() const { return dgsta2_c(pool.p(), 31); }

  tavik::testing::Pool pool{1 << 16};
  // Taken while the fixture is constructed, before SetUp replaces dbdyn2, so TearDown can put the
  // former pool back.
  std::int32_t* saved = dbdyn2;
  std::jmp_buf env;
};

TEST_F(UnicodeStringTest, ConstructionAndQueries) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  const std::uint8_t nchar[] = {0x00, 0x00, 0x41, 0x00, 0xE9, 0x01, 0x10, 0xFF, 0xFF};
  UnicodeString* n = unistrNewFromNCHAR(&env, nchar, 3);
  EXPECT_EQ(text_of(n), (Text{0x41, 0xE901, 0x10FFFF}));
  // Three code points of 4 bytes: this constructor reserves no terminator, unlike the literal
  // below, whose 16 bytes are (3 + 1) * 4.
  EXPECT_EQ(n->capacity, 12);

  UnicodeString* lit = unistrNewFromLiteral(&env, "abc");
  EXPECT_EQ(lit->capacity, 16);
  EXPECT_EQ(lit->value[3], 0u);
  EXPECT_EQ(unistrIsEqualLiteral(lit, "abc"), 1);
  EXPECT_EQ(unistrIsEqualLiteral(lit, "ab"), 0);
  EXPECT_EQ(unistrIsEqualLiteral(lit, "abd"), 0);
  UnicodeString* copy = make(ascii("abc"));
  EXPECT_EQ(unistrIsEqual(lit, copy), 1);
  UnicodeString* empty = unistrNew(&env, 0);
  EXPECT_EQ(empty->capacity, 0);
  EXPECT_EQ(unistrIsEqual(lit, empty), 0);
  // A negative count is treated as 0, so the null byte pointer is never read.
  EXPECT_EQ(unistrNewFromConstant(&env, nullptr, -3)->length, 0);
  for (UnicodeString* s : {n, lit, copy, empty}) unistrDelete(s);
}

TEST_F(UnicodeStringTest, Quoting) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  const struct {
    Text value;
    Text quoted;
  } cases[] = {
      {{'a', 'b', '"'}, {'"', 'a', 'b', '"', '"', '"'}},
      {{}, {'"', '"'}},
      {{0xE9}, {'U', '&', '"', 0xE9, '"'}},
  };
  for (const auto& c : cases) {
    UnicodeString* s = make(c.value);
    UnicodeString* q = unistrNewQuoted(&env, s);
    EXPECT_EQ(text_of(q), c.quoted);
    // Index length lies outside the counted text but inside the storage, which is sized for n + 1
    // code points.
    EXPECT_EQ(q->value[q->length], 0u);
    unistrDelete(q);
    unistrDelete(s);
  }
  // Two delimited identifiers joined into one, the prefix kept when either part has it.
  UnicodeString* ab = unistrNewFromLiteral(&env, "\"ab\"");
  UnicodeString* cd = unistrNewFromLiteral(&env, "\"cd\"");
  EXPECT_EQ(text_of(unistrAppendQuoted(ab, cd)), ascii("\"abcd\""));
  // The second operand is only read, so it keeps both of its quotes.
  EXPECT_EQ(text_of(cd), ascii("\"cd\""));
  UnicodeString* wide = unistrNewQuoted(&env, make({0xE9}));
  // ab already holds "abcd" from the join above. The wide part brings the prefix, which shifts the
  // existing text by two places.
  EXPECT_EQ(text_of(unistrAppendQuoted(ab, wide)), (Text{'U', '&', '"', 'a', 'b', 'c', 'd', 0xE9, '"'}));
}

TEST_F(UnicodeStringTest, AppendGrowsAndCopiesBorrowedValues) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  Text borrowed = ascii("xy");
  UnicodeString* s = unistrNewFromValue(&env, borrowed.data(), 2);
  EXPECT_EQ(s->capacity, 0);
  unistrAppendLiteral(s, "z");
  EXPECT_EQ(text_of(s), ascii("xyz"));
  EXPECT_EQ(s->capacity, 32);  // twice (3 + terminator) * 4
  EXPECT_EQ(borrowed, ascii("xy"));
  // Appending a string to itself must read the added length before changing it. Six code points
  // and the terminator need 28 bytes, within the 32 available.
  unistrAppend(s, s);  // fits: no growth
  EXPECT_EQ(text_of(s), ascii("xyzxyz"));
  EXPECT_EQ(s->capacity, 32);
  unistrAppendLiteral(s, "12");  // (8 + 1) * 4 = 36 > 32: grows to 72
  EXPECT_EQ(s->capacity, 72);
  EXPECT_EQ(text_of(s), ascii("xyzxyz12"));
  EXPECT_EQ(s->value[s->length], 0u);

  // The 72 owned bytes are freed here and the string borrows again, so the later delete must leave
  // the array untouched.
  unistrReplaceValue(s, borrowed.data(), 2);
  EXPECT_EQ(s->capacity, 0);
  EXPECT_EQ(text_of(s), ascii("xy"));
  unistrDelete(s);
  EXPECT_EQ(borrowed, ascii("xy"));
}

TEST_F(UnicodeStringTest, Identifiers) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  const struct {
    Text value;
    Text identifier;
  } cases[] = {
      {{'s', 't', 'r', 'a', 0xDF, 'e'}, ascii("STRASSE")},
      {{'a', 0xAD, 'b'}, ascii("AB")},  // a soft hyphen is ignorable
      {ascii("\"My Name  \""), ascii("My Name")},
      {ascii("\"a\"\"b\""), ascii("a\"b")},
      {ascii("\"\"\"\"\"\""), ascii("\"\"")},
      {ascii("\" \""), ascii(" ")},
      {ascii("\"\""), {}},
      {{}, {}},
  };
  for (const auto& c : cases) {
    UnicodeString* s = make(c.value);
    unistrToIdentifier(s);
    EXPECT_EQ(text_of(s), c.identifier);
    EXPECT_EQ(s->value[s->length], 0u);
    // Identifier conversion always allocates exactly the result and its terminator, even for an
    // empty result, where capacity is 4.
    EXPECT_EQ(s->capacity, 4 * (s->length + 1));
    unistrDelete(s);
  }
}

TEST_F(UnicodeStringTest, CaseAndNormalization) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  UnicodeString* s = make({'a', 0xE9, 0xDF});
  EXPECT_EQ(text_of(unistrToUpperCase(s)), (Text{'A', 0xC9, 0xDF}));  // simple mappings only
  EXPECT_EQ(text_of(unistrToLowerCase(s)), (Text{'a', 0xE9, 0xDF}));

  unistrNormalizeToNFD(s);
  EXPECT_EQ(text_of(s), (Text{'a', 'e', 0x301, 0xDF}));
  // Room is reserved for four code points per input code point: 3 * 4 * 4 bytes, although only
  // four code points are used.
  EXPECT_EQ(s->capacity, 48);
  const std::uint32_t* storage = s->value;
  unistrNormalizeToNFC(s);  // shorter: in place
  EXPECT_EQ(text_of(s), (Text{'a', 0xE9, 0xDF}));
  // The same address shows that no new storage was taken: the three composed code points fit in
  // room for twelve.
  EXPECT_EQ(s->value, storage);
  unistrDelete(s);

  // U+0958 becomes two code points: a one-code-point owned value needs new storage.
  UnicodeString* d = make({0x958});
  unistrNormalizeToNFC(d);
  EXPECT_EQ(text_of(d), (Text{0x915, 0x93C}));
  // Two code points of 4 bytes; the new storage is sized to the measured result, without a
  // terminator.
  EXPECT_EQ(d->capacity, 8);
  unistrDelete(d);

  // A borrowed value is normalised in place when the result is not longer.
  Text borrowed = {'e', 0x301};
  UnicodeString* b = unistrNewFromValue(&env, borrowed.data(), 2);
  unistrNormalizeToNFC(b);
  // With capacity 0 the room is the array's own length, 2, and the result needs 1, so the caller's
  // array itself is rewritten.
  EXPECT_EQ(b->value, borrowed.data());
  EXPECT_EQ(text_of(b), (Text{0xE9}));
  unistrDelete(b);
}

TEST_F(UnicodeStringTest, Integer) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  const struct {
    Text text;
    std::int32_t value;
  } cases[] = {
      {ascii("123"), 123},
      {ascii("1234567890"), -1},
      {ascii("999999999"), 999999999},
      {ascii("12a"), -1},
      {{0x661, 0x662, 0x660}, 120},  // Arabic-Indic digits
      {{}, 0},
  };
  // The ten-digit case fails on length alone, before any digit is read, while 999999999 is the
  // largest value that can be returned.
  for (const auto& c : cases) {
    UnicodeString* s = make(c.text);
    EXPECT_EQ(unistrInteger(s), c.value);
    unistrDelete(s);
  }
}

TEST_F(UnicodeStringTest, EverythingTakenIsGivenBack) {
  if (setjmp(env) != 0) FAIL() << "pool exhausted";
  const std::int64_t before = in_use();
  UnicodeString* s = unistrNewFromLiteral(&env, "abc");
  // Eight doublings turn 3 code points into 768, passing through several growths, each of which
  // must free the storage it replaces.
  for (int i = 0; i < 8; ++i) unistrAppend(s, s);
  unistrNormalizeToNFD(s);
  unistrToIdentifier(s);
  UnicodeString* q = unistrNewQuoted(&env, s);
  unistrDelete(q);
  unistrDelete(s);
  // Equality covers the string objects as well as their values, because both are taken from the
  // pool.
  EXPECT_EQ(in_use(), before);
}

TEST_F(UnicodeStringTest, ExhaustionReturnsToTheRecoveryPointAndKeepsTheString) {
  tavik::testing::Pool small(4096, 0);  // no extension budget
  dbdyn2 = small.p();
  // Volatile because s is assigned after setjmp and read after the jump; an ordinary local would
  // then have an indeterminate value.
  UnicodeString* volatile s = nullptr;
  if (setjmp(env) == 0) {
    s = unistrNewFromLiteral(&env, "abc");
    // The loop has no exit of its own: it ends when memoryNew jumps to env, and setjmp then
    // returns 1 and skips this block.
    for (;;) unistrAppend(s, s);
  }
  // A null here would mean that the pool ran out before the first string was complete.
  ASSERT_NE(s, nullptr);
  // The failed append left a whole, terminated value of doubled texts.
  const std::int32_t n = s->length;
  // Each successful append doubles the length, giving 3, 6, 12 and so on, so a remainder would
  // reveal a partly applied append.
  EXPECT_EQ(n % 3, 0);
  EXPECT_EQ(s->value[n], 0u);
  EXPECT_EQ(s->value[n - 1], static_cast<std::uint32_t>('c'));
  if (setjmp(env) == 0) {
    // A size below 1 returns null before the pool is asked, so even an exhausted pool causes no
    // jump.
    EXPECT_EQ(memoryNew(&env, 0), nullptr);
  }
}

}  // namespace
