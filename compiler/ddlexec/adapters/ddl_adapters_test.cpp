// Tests of the DDL adapters on the recording fake: what each operation receives, what the
// adapters keep consistent in the compile context, and the statuses they hand back.
#include "compiler/ddlexec/adapters/ddl_adapters.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/ddlexec/adapters/operations_fake.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/workspace/compile_test_support.h"

namespace {

using tavik::compiler::CompileContext;
using tavik::compiler::ddl::pair_bytes;
using tavik::compiler::ddl::pair_name_offset;
using tavik::compiler::ddl::testing::OperationsFake;
using Words = std::vector<std::int32_t>;
using Texts = std::vector<std::string>;

// Lays out a pair as the adapters read it: schema at byte 0, name at pair_name_offset. Neither
// copy checks a length, so each text must fit 258 bytes with its terminator. The array is returned
// by value; callers keep it in a variable because the adapters get a bare pointer into it.
std::array<char, pair_bytes> pair(const char* schema, const char* name) {
  std::array<char, pair_bytes> p{};
  std::strcpy(p.data(), schema);
  std::strcpy(p.data() + pair_name_offset, name);
  return p;
}

// Runs the adapters against a recording fake in place of the dictionary. The status starts at -99,
// which no test here scripts as an answer, so a status word left unwritten shows up.
class AdapterTest : public tavik::compiler::testing::CompilerTest {
 protected:
  void SetUp() override {
    CompilerTest::SetUp();
    start();
    qqwsop(&c);
  }
  // Returns a work-space offset, the form in which the adapters take a type. The subcode comes
  // last here but second in the case tables.
  std::int32_t type_node(std::int32_t code, std::int32_t length, std::int32_t scale, std::int32_t subcode) {
    return qqctyp(&c, code, length, scale, subcode);
  }
  OperationsFake fake;
  std::int32_t status = -99;
};

// The dictionary code depends on code and subcode together: code 1 gives 3 alone, 7 with subcode
// 201 and 28 with 208. Subcode 201 also gives 7 for code 27, and 202 gives 6 even when the code is
// 0. Neither code nor subcode gives -1.
TEST_F(AdapterTest, ColumnTypesReachTheDictionaryInItsCodes) {
  const struct {
    std::int32_t code, subcode, dictionary;
  } cases[] = {{1, 201, 7}, {1, 0, 3},     {1, 208, 28}, {2, 205, 10}, {2, 0, 4},   {3, 207, 11}, {3, 0, 2},
               {4, 0, 1},   {8, 0, 5},     {10, 0, 12},  {25, 0, 27},  {29, 0, 29}, {35, 0, 35},  {0, 202, 6},
               {0, 0, -1},  {27, 201, 7}};
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << "code " << k.code << " subcode " << k.subcode);
    // Without this the calls of earlier cases would remain, and calls[0] would not belong to the
    // present case.
    fake.clear();
    std::int32_t table = 40;
    std::int32_t default_length = 0;
    const auto domain = pair("S", "D");
    qqdctc(&c, &status, &table, 3, "COL", type_node(k.code, 12, 2, k.subcode), domain.data(), 0, 0,
           &default_length, nullptr, nullptr);
    const auto calls = fake.calls_of("ddctc3");
    // Must stop the test on failure, since calls[0] is read next.
    ASSERT_EQ(calls.size(), 1u);
    // table, name length, {number, code, length, scale, nullable}, default length, the
    // lengths of the two pairs
    EXPECT_EQ(calls[0].words, (Words{40, 3, 3, k.dictionary, 12, 2, 1, 0, 0, 0, 0, 0}));
    // A given type leaves the domain out.
    EXPECT_EQ(calls[0].texts, (Texts{"COL", "", "", "", "", ""}));
    EXPECT_EQ(status, 0);
  }
}

// The executor's word says "not null", the dictionary's "nullable", so the value is inverted: 0
// becomes 1 and 1 becomes 0. Both CREATE TABLE and ALTER TABLE must do so.
TEST_F(AdapterTest, NotNullPassesZeroInTheNullableWord) {
  for (const std::int32_t not_null : {0, 1}) {
    fake.clear();
    std::int32_t table = 9;
    std::int32_t default_length = 0;
    const auto domain = pair("S", "DOM");
    // Type 0 means no type node, which is what lets the domain pair through.
    qqdctc(&c, &status, &table, 1, "A", 0, domain.data(), not_null, 0, &default_length, nullptr, nullptr);
    qqdacc(&c, &status, &table, "B", type_node(1, 10, 0, 201), nullptr, &default_length, nullptr, not_null, 0,
           nullptr);
    const auto created = fake.calls_of("ddctc3").at(0);
    EXPECT_EQ(created.words[6], not_null == 0 ? 1 : 0);
    // Without a type the domain names the column's type; the type words are zeros.
    EXPECT_EQ(created.words[3], 0);
    EXPECT_EQ(created.texts[2], "S");
    EXPECT_EQ(created.texts[3], "DOM");
    // qqdacc takes no column number, so the nullable word sits at index 5 here and not at 6.
    const auto added = fake.calls_of("v83_ddatacc3").at(0);
    EXPECT_EQ(added.words[5], not_null == 0 ? 1 : 0);
  }
}

// The arguments give uniques before foreign keys and the no-check-list word ahead of all counts;
// the record wants foreign keys first and that word last. The values 7, 2, 3, 4, 5, 1 all differ,
// so a swap of two counts cannot pass unnoticed.
TEST_F(AdapterTest, TableBeginPassesTheCountsInTheDictionaryOrder) {
  std::int32_t table = 0;
  // The fake's output value stands for the new table's id, which must come back through the
  // caller's own table word.
  fake.answer_out("v82_ddctb3", {512});
  const auto name = pair("S", "T");
  qqdctb(&c, &status, &table, name.data(), "PK", "BANK", 1, 7, 2, 3, 4, 5);
  const auto call = fake.calls_of("v82_ddctb3").at(0);
  // {columns, key columns, foreign keys, uniques, checks, no check list}
  EXPECT_EQ(Words(call.words.end() - 6, call.words.end()), (Words{7, 2, 4, 3, 5, 1}));
  EXPECT_EQ(call.texts, (Texts{"S", "T", "PK", "BANK"}));
  EXPECT_EQ(table, 512);
}

// One signed word holds collation and order: a descending column gets its collation negated, so 5
// becomes -5. Collation 0 has no negative, so a descending column without one is written as -1.
// The adapter fills the caller's words array.
TEST_F(AdapterTest, IndexColumnsCarryTheirOrderInTheCollationWord) {
  std::array<char, 3 * 129> columns{};
  // Each name is one letter at the start of its 129-byte entry; the zeros after it end the text.
  for (int k = 0; k < 3; ++k) columns[static_cast<std::size_t>(k * 129)] = static_cast<char>('A' + k);
  const std::array<std::int32_t, 3> descending = {1, 1, 0};
  const std::array<std::int32_t, 3> collations = {0, 5, 5};
  std::array<std::int32_t, 3> words{};
  std::int32_t index = 0;
  std::int32_t unique = 1;
  const auto i = pair("S", "I");
  const auto t = pair("S", "T");
  qqdcix(&c, &status, &index, i.data(), t.data(), &unique, 3, columns.data(), descending.data(), collations.data(),
         words.data());
  EXPECT_EQ(words, (std::array<std::int32_t, 3>{-1, -5, 5}));
  EXPECT_EQ(fake.calls_of("v82_ddcix3").at(0).texts.back(), "ABC");
}

// Slots 0, 3 and 19 hold table 17, covering the first, an inner and the last position. The other
// 17 entries must close up in their old order, and the three slots left at the end become free.
TEST_F(AdapterTest, ChangesOfATableDropItsCachedColumnsInOrder) {
  const auto fill = [&] {
    for (std::int32_t k = 0; k < tavik::compiler::column_cache_slots; ++k) {
      c.column_cache[static_cast<std::size_t>(k)].table_id = (k == 0 || k == 3 || k == 19) ? 17 : 100 + k;
      // Marks each slot with its old index, to show that the description moves along with the
      // table id.
      c.column_cache[static_cast<std::size_t>(k)].description[0] = k;
    }
  };
  // Whatever the operation answers, the cache is read again afterwards.
  for (const std::int32_t answer : {0, 4}) {
    fill();
    fake.script("ddatdrc3", {answer});
    std::int32_t table = 17;
    std::int32_t behaviour = 0;
    qqddrc(&c, &status, &table, "C", &behaviour);
    EXPECT_EQ(status, answer);
    std::int32_t expected = 1;
    // Follows the old index that should now be in slot k. It starts at 1 because slot 0 was
    // dropped and skips 3: slot 1 holds old 2, slot 2 holds old 4, and slot 16 holds old 18.
    for (std::int32_t k = 0; k < 17; ++k, ++expected) {
      if (expected == 3) ++expected;
      EXPECT_EQ(c.column_cache[static_cast<std::size_t>(k)].table_id, 100 + expected) << "slot " << k;
      EXPECT_EQ(c.column_cache[static_cast<std::size_t>(k)].description[0], expected);
    }
    for (std::int32_t k = 17; k < 20; ++k)
      EXPECT_EQ(c.column_cache[static_cast<std::size_t>(k)].table_id, tavik::compiler::column_slot_free);
  }
  fill();
  std::int32_t word = 0;
  // The loop above left 4 here, and qqdust reads the incoming word as its scope. With scope 0 the
  // whole cache is emptied, although one table is named.
  status = 0;
  qqdust(&c, &status, "S", "T", &word);
  for (const auto& slot : c.column_cache) EXPECT_EQ(slot.table_id, tavik::compiler::column_slot_free);
}

TEST_F(AdapterTest, TextsInTheNationalFormArePassedInCharacters) {
  // An 8-bit comment is widened to three bytes a character; the count stays.
  std::int32_t chars = 4;
  const std::uint8_t comment[] = {'a', 'b', 'c', 'd'};
  qqdcom(&c, &status, 0, "T", "S", "", &chars, comment, 0);
  auto call = fake.calls_of("v82_ddcmt3").at(0);
  // Kind 0 becomes 6, followed by the three name lengths 1, 1 and 0 and the character count, which
  // stays 4 after widening.
  EXPECT_EQ(call.words, (Words{6, 1, 1, 0, 4}));
  fake.clear();

  // Check texts: bytes / 3 characters.
  std::vector<std::uint8_t> text(300, 'x');
  std::int32_t table = 5, zero = 0, id = 0;
  qqdcth(&c, &status, &table, "CK", text.data(), 300, &zero, &zero, &id);
  call = fake.calls_of("v82_ddcth3").at(0);
  EXPECT_EQ(call.words[2], 100);
  std::int32_t view = 6;
  qqdcve(&c, &status, &view, text.data(), 300);
  EXPECT_EQ(fake.calls_of("ddcve3").at(0).words, (Words{6, 100}));
}

// The widened comment, read back through an operation of the test's own.
std::vector<std::uint8_t> last_comment;
std::int32_t last_comment_chars = 0;
// Takes the place of the comment operation and copies the bytes, so the test does not depend on
// how long the passed buffer lives. The count is in characters, hence three bytes for each.
void keep_comment(std::int32_t* status, const std::int32_t*, const std::uint8_t*, const std::int32_t*,
                  const std::uint8_t*, const std::int32_t*, const std::uint8_t*, const std::int32_t*,
                  const std::uint8_t* text, const std::int32_t* chars) {
  last_comment.assign(text, text + 3 * *chars);
  last_comment_chars = *chars;
  status[0] = 0;
}

// Widening puts each 8-bit character in the last of its three bytes with zeros before it: 'a'
// becomes 0, 0, 'a'.
TEST_F(AdapterTest, AnEightBitCommentReachesTheDictionaryInTheNationalForm) {
  auto table = tavik::compiler::ddl::dictionary_operations();
  table.v82_ddcmt3 = keep_comment;
  tavik::compiler::ddl::install_operations(table);
  std::int32_t chars = 4;
  const std::uint8_t comment[] = {'a', 'b', 'c', 'd'};
  qqdcom(&c, &status, 0, "T", "S", "", &chars, comment, 0);
  EXPECT_EQ(last_comment_chars, 4);
  EXPECT_EQ(last_comment, (std::vector<std::uint8_t>{0, 0, 'a', 0, 0, 'b', 0, 0, 'c', 0, 0, 'd'}));
  // A national comment goes through as it is.
  const std::uint8_t national[] = {0, 0, 'z'};
  chars = 1;
  qqdcom(&c, &status, 0, "T", "S", "", &chars, national, 1);
  EXPECT_EQ(last_comment, (std::vector<std::uint8_t>{0, 0, 'z'}));
}

// Views store the comparison itself, domains its opposite: 10 is written as 1 for a view and 2 for
// a domain, 12 as 3 and 5. Negation swaps the two sides, so 21 with escape gives 7 and 8, and
// negated 8 and 7. Comparison 16 has no code and gives 0 in both.
TEST_F(AdapterTest, RestrictionsAreWrittenAsComparedInViewsAndComplementedInDomains) {
  const struct {
    std::int32_t comparison, negated, escaped, view, domain;
  } cases[] = {{10, 0, 0, 1, 2},  {11, 0, 0, 2, 1},  {12, 0, 0, 3, 5},  {13, 0, 0, 6, 4},
               {14, 0, 0, 4, 6},  {15, 0, 0, 5, 3},  {21, 0, 1, 7, 8},  {21, 0, 0, 9, 10},
               {21, 1, 1, 8, 7},  {21, 1, 0, 10, 9}, {16, 0, 0, 0, 0}};
  for (const auto& k : cases) {
    SCOPED_TRACE(::testing::Message() << "comparison " << k.comparison << "/" << k.negated << k.escaped);
    fake.clear();
    std::int32_t id = 3, table = 4, column = 5, length = 1;
    const std::uint8_t value[] = {'v'};
    qqdvwr(&c, &status, &id, &table, &column, 9, k.comparison, k.negated, k.escaped, &length, value);
    qqdrst(&c, &status, &id, 8, k.comparison, k.negated, k.escaped, &length, value);
    EXPECT_EQ(fake.calls_of("ddvwr3").at(0).words, (Words{3, 2, 4, 5, k.view, 1}));
    EXPECT_EQ(fake.calls_of("ddrst3").at(0).words, (Words{3, 1, k.domain, 1}));
  }
}

TEST_F(AdapterTest, DomainRestrictionsSettleRangesAndDomainsWithoutAList) {
  std::int32_t id = 3, length = 0;
  for (const std::int32_t range : {102, 103}) {
    // A value other than 0, so that the 0 checked below must have been written by the adapter,
    // which makes no call for ranges.
    status = -1;
    qqdrst(&c, &status, &id, 8, range, 0, 0, &length, nullptr);
    EXPECT_EQ(status, 0);
  }
  EXPECT_TRUE(fake.calls_of("ddrst3").empty());
  // The two answers serve the two calls in turn: 3 is turned into 0, while 4 is handed back as it
  // is.
  fake.script("ddrst3", {3, 4});
  qqdrst(&c, &status, &id, 8, 10, 0, 0, &length, nullptr);
  EXPECT_EQ(status, 0);
  qqdrst(&c, &status, &id, 8, 10, 0, 0, &length, nullptr);
  EXPECT_EQ(status, 4);
}

// Only 136, 138 and 140 become 0; 137 lies between them and passes, so this is no range test. In
// the record attribute2 (22) comes before attribute1 (11), and type code 4 appears as dictionary
// code 1.
TEST_F(AdapterTest, ViewColumnsPassDefaultCollationsAsNone) {
  for (const auto& [given, passed] : std::vector<std::pair<std::int32_t, std::int32_t>>{
           {136, 0}, {138, 0}, {140, 0}, {137, 137}, {0, 0}}) {
    fake.clear();
    std::int32_t view = 8;
    qqdcvc(&c, &status, &view, 2, "V", type_node(4, 10, 0, 0), 11, 22, 0, given);
    EXPECT_EQ(fake.calls_of("v82_ddcvc3").at(0).words, (Words{8, 1, 2, 1, 10, 0, 22, 11, passed}));
  }
}

TEST_F(AdapterTest, KindsAndPrivilegesAreRenumberedForTheCatalog) {
  std::int32_t behaviour = 0, option = 0;
  // Indexed by the executor's kind, 0 to 16, with the catalog's number as the value.
  const std::array<std::int32_t, 17> kinds = {6, 4, 8, 3, 1, 2, 7, 5, 9, 10, 11, 12, 13, 14, 15, 22, 18};
  for (std::int32_t k = 0; k < 17; ++k) qqddro(&c, &status, k, "N", "S", &behaviour);
  const auto drops = fake.calls_of("v82_dddro3");
  for (std::size_t k = 0; k < kinds.size(); ++k) EXPECT_EQ(drops.at(k).words[0], kinds[k]);

  qqdgsp(&c, &status, "G", 3, &option, 7);
  qqdgdp(&c, &status, "G", 7, "S", "N", &option, 8);
  qqdrsp(&c, &status, "G", &option, 5, &behaviour);
  // System privileges go through the same operation as object privileges, with schema and name
  // empty. The second entry comes from qqdgdp.
  const auto grants = fake.calls_of("v82_ddgdp3");
  EXPECT_EQ(grants.at(0).status_in, 7);  // the executor's call counter
  EXPECT_EQ(grants.at(0).words[1], 10);  // BACKUP
  EXPECT_EQ(grants.at(0).texts, (Texts{"G", "", ""}));
  EXPECT_EQ(grants.at(1).status_in, 8);
  EXPECT_EQ(grants.at(1).words[1], 17);  // STATEMENT
  EXPECT_EQ(fake.calls_of("v82_ddrdp3").at(0).words[2], 13);  // STATISTICS

  // The length word 3, low byte first, then the three characters; the text has no terminator.
  const std::uint8_t password[] = {3, 0, 0, 0, 'p', 'w', 'd'};
  for (const std::int32_t kind : {0, 1, 2, 3}) qqdcid(&c, &status, "U", kind, password, 1);
  const auto idents = fake.calls_of("v82_ddcid3");
  // Kinds 1 and 2 change places as well as shifting: 1 becomes 3 and 2 becomes 2.
  const std::array<std::int32_t, 4> ident_kinds = {1, 3, 2, 4};
  for (std::size_t k = 0; k < 4; ++k) {
    EXPECT_EQ(idents.at(k).words, (Words{1, 3, ident_kinds[k], 1})) << k;
    EXPECT_EQ(idents.at(k).texts, (Texts{"U", "pwd"}));
  }
}

// The status word of the call record also carries a mode inward. qqdcbk, qqdrbk and qqdcbx take no
// mode argument and set it themselves to 0, 1 and -1; qqdetr and qqdsds pass on their argument.
TEST_F(AdapterTest, StatusWordsCarryTheModesIntoTheOperations) {
  std::int32_t in = 0;
  qqdetr(&c, &in, 1);
  qqdetr(&c, &in, 0);
  qqdcbk(&c, &in);
  qqdrbk(&c, &in);
  qqdcbx(&c, &in);
  qqdsds(&c, &in, 2);
  std::vector<std::int32_t> modes;
  for (const auto& call : fake.calls()) modes.push_back(call.status_in);
  EXPECT_EQ(modes, (Words{1, 0, 0, 1, -1, 2}));
  for (const auto& call : fake.calls()) EXPECT_EQ(call.session, c.session_index);
}

TEST_F(AdapterTest, StatusesComeBackUnchanged) {
  for (const std::int32_t answer : {0, 1, 7, -19075, -19089}) {
    fake.script("ddbtr3", {answer});
    fake.script("v82_ddcte3", {answer});
    qqdbtr(&c, &status);
    EXPECT_EQ(status, answer);
    std::int32_t table = 1;
    qqdcte(&c, &status, &table);
    EXPECT_EQ(status, answer);
  }
}

TEST_F(AdapterTest, AnOperationTheDictionaryDoesNotOfferAnswersWithoutWork) {
  // Takes the fake out of the operation table, so the adapter must answer operation_missing itself
  // and the fake records nothing.
  tavik::compiler::ddl::reset_operations();
  std::int32_t behaviour = 0;
  qqddro(&c, &status, 0, "T", "S", &behaviour);
  EXPECT_EQ(status, tavik::compiler::ddl::operation_missing);
  EXPECT_TRUE(fake.calls().empty());
}

TEST_F(AdapterTest, AlteredDefaultsReturnTheColumnTypeAsANode) {
  std::int32_t table = 12, length = 0, node = 0;
  fake.answer_out("ddatald3", {7});
  qqdald(&c, &status, &table, "C", nullptr, &length, &node);
  // Offset 0 means no node, so the reads below need a real one.
  ASSERT_NE(node, 0);
  EXPECT_EQ(tavik::compiler::get_word(c, node, tavik::compiler::data_type::code), 1);
  EXPECT_EQ(tavik::compiler::get_word(c, node, tavik::compiler::data_type::subcode), 0);
  // Cleared so that a node written despite the failing status 2 would be seen.
  node = 0;
  fake.script("ddatald3", {2});
  qqdald(&c, &status, &table, "C", nullptr, &length, &node);
  EXPECT_EQ(node, 0);
  EXPECT_EQ(status, 2);
}

TEST_F(AdapterTest, ListsLongerThanTheBuffersAreRefusedBeforeTheCall) {
  // One entry more than list_capacity, and no zero byte anywhere: measuring the names would run
  // past the buffer, so the count has to be checked before they are read.
  std::vector<char> names(33 * 129, 'A');
  std::int32_t table = 1;
  qqdctu(&c, &status, &table, "U", 33, names.data());
  EXPECT_EQ(status, tavik::compiler::ddl::list_refused);
  EXPECT_TRUE(fake.calls().empty());
}

}  // namespace
