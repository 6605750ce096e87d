// Tests of CREATE DATABANK, SHADOW, IDENT, SEQUENCE and COLLATION on the recording fake of
// the dictionary operations.
#include "compiler/ddlexec/create_objects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ddlexec/statement_test_support.h"

namespace {

using namespace tavik::compiler;
using tavik::compiler::testing::Codes;
namespace fake = tavik::compiler::fake;

// Statements run as the ident ALICE over the fixture catalog; a test scripts an operation's
// answer, runs one statement, and then reads the recorded calls, the reported codes and the
// message items.
class CreateObjectTest : public tavik::compiler::testing::StatementTest {
 protected:
  CreateObjectTest() : StatementTest("ALICE", fake::fixture()) {}
  // The items of the one message reported, each "letter value".
  std::vector<std::string> item_list() const {
    std::vector<std::string> out;
    const auto all = items();
    // An empty list comes back when there is no entry or more than one, so a test that expects no
    // items leans on its separate check of the codes.
    if (all.size() != 1) return out;
    std::string item;
    // The tab between letter and value becomes a blank, and the separator closes an item: "I",
    // tab, "ALICE", separator, "M", tab, "DATABANK" gives {"I ALICE", "M DATABANK"}.
    for (char ch : all[0]) {
      if (ch == '\t') {
        item += ' ';
      } else if (ch == parameter_separator) {
        out.push_back(item);
        item.clear();
      } else {
        item += ch;
      }
    }
    // No separator follows the last item, so it is still held here after the loop.
    if (!item.empty()) out.push_back(item);
    return out;
  }
};

// The unquoted name is folded to SALES for the catalog, while the default file name is the
// lower-case form plus ".dbf". The second run reads call 0 again, which relies on a run starting
// with an empty record of calls.
TEST_F(CreateObjectTest, ADatabankWithoutAFileGetsItsLowerCaseName) {
  EXPECT_EQ(run("CREATE DATABANK Sales"), Codes{});
  const auto created = operations.calls_of("v82_ddcdb3");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].texts.at(0), "SALES");
  EXPECT_EQ(created[0].texts.at(1), "sales.dbf");
  EXPECT_EQ(run("CREATE DATABANK Sales IN 'Big Sales.dbf  '"), Codes{});
  EXPECT_EQ(operations.calls_of("v82_ddcdb3").at(0).texts.at(1), "Big Sales.dbf  ") << "passed as written";
}

// A failure of the storage behind the catalog is reported with its own code, naming the
// object and the file without its trailing blanks.
TEST_F(CreateObjectTest, StorageFailuresNameTheObjectAndTheFile) {
  // A negative status must come back as the message code itself, unlike the small positive
  // answers, which are mapped to codes of their own.
  constexpr std::int32_t storage_failure = -9001;
  operations.script("v82_ddcdb3", {storage_failure});
  // The inner blank of the file name stays in the item and only the trailing ones go. The catalog
  // call itself still gets the blanks, as the test above shows.
  EXPECT_EQ(run("CREATE DATABANK SALES IN 'sales 1.dbf   '"), Codes{storage_failure});
  EXPECT_EQ(item_list(), (std::vector<std::string>{"J SALES", "K sales 1.dbf"}));
  EXPECT_TRUE(nothing_committed());
  operations.script("v82_ddcsh3", {storage_failure});
  EXPECT_EQ(run("CREATE SHADOW COPY1 FOR SALES IN 'copy.dbf '"), Codes{storage_failure});
  EXPECT_EQ(item_list(), (std::vector<std::string>{"J COPY1", "K copy.dbf"}));
}

// The same status means different things for different operations: 1 is -12500 for a databank and
// -12835 for a sequence. The items also show which object is blamed: status 3 of a shadow names
// the databank SALES and not S1, and status 6 of a collation names its source NOPE.
TEST_F(CreateObjectTest, CatalogAnswersBecomeMessages) {
  const struct {
    const char* sql;
    const char* operation;
    std::int32_t status;
    Codes codes;
    std::vector<std::string> items;
  } cases[] = {
      {"CREATE DATABANK SALES", "v82_ddcdb3", 1, {-12500}, {"J SALES"}},
      {"CREATE DATABANK SALES", "v82_ddcdb3", 2, {-12502}, {"I ALICE", "M DATABANK"}},
      {"CREATE SHADOW S1 FOR SALES IN 'f'", "v82_ddcsh3", 3, {-12523}, {"J SALES"}},
      {"CREATE SHADOW S1 FOR SALES IN 'f'", "v82_ddcsh3", 4, {-12556}, {"J SALES"}},
      {"CREATE SHADOW S1 FOR SALES IN 'f'", "v82_ddcsh3", 5, {-12645}, {}},
      {"CREATE IDENT BOB AS USER USING 'secret'", "v82_ddcid3", 1, {-12558}, {"I BOB"}},
      {"CREATE IDENT BOB AS USER USING 'secret'", "v82_ddcid3", 4, {-12853}, {}},
      {"CREATE SEQUENCE APP.S", "v82_ddcse3", 1, {-12835}, {"H APP.S"}},
      {"CREATE SEQUENCE S", "v82_ddcse3", 2, {-12844}, {"I ALICE"}},
      {"CREATE COLLATION APP.C FROM APP.GERMAN USING '& x < y'", "ddccu3", 1, {-12633}, {"O APP.C"}},
      {"CREATE COLLATION APP.C FROM NOPE USING '& x < y'", "ddccu3", 6, {-12632}, {"O NOPE"}},
  };
  for (const auto& k : cases) {
    // The scripted status answers the operation that the next run calls, so it has to be set again
    // for each case.
    operations.script(k.operation, {k.status});
    EXPECT_EQ(run(k.sql), k.codes) << k.sql << " " << k.status;
    EXPECT_EQ(item_list(), k.items) << k.sql << " " << k.status;
    EXPECT_TRUE(nothing_committed()) << k.sql;
  }
}

// The password goes to the catalog as the statement's counted text and nowhere else.
TEST_F(CreateObjectTest, APasswordReachesTheCatalogOnly) {
  EXPECT_EQ(run("CREATE IDENT BOB AS USER USING 'secret'"), Codes{});
  const auto created = operations.calls_of("v82_ddcid3");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].texts.at(1), "secret");
  EXPECT_EQ(run("CREATE IDENT CREW AS GROUP"), Codes{});
  EXPECT_EQ(operations.calls_of("v82_ddcid3").at(0).texts.at(1), "") << "no password: the empty text";
  // Status 1 yields the -12558 message with the item "I BOB", as in the table of answers above, so
  // there is message text to search for the password.
  operations.script("v82_ddcid3", {1});
  run("CREATE IDENT BOB AS USER USING 'secret'");
  for (const auto& text : items()) EXPECT_EQ(text.find("secret"), std::string::npos);
}

// The text '& x' has no relation after its first element and is refused with -12634. The empty
// call record proves that not even the start of a transaction was asked for.
TEST_F(CreateObjectTest, ACollationTextIsCompiledBeforeTheCatalogIsAsked) {
  EXPECT_EQ(run("CREATE COLLATION APP.C FROM APP.GERMAN USING '& x'"), Codes{-12634});
  EXPECT_TRUE(operations.calls().empty()) << "no transaction";
  EXPECT_EQ(run("CREATE COLLATION APP.C FROM APP.GERMAN USING '& x < y'"), Codes{});
  // The text '& x < y' has 7 characters with its three blanks, and that is the length expected in
  // the third word.
  const auto created = operations.calls_of("ddccu3");
  ASSERT_EQ(created.size(), 1u);
  // The 8-bit text in the national form, counted in characters.
  EXPECT_EQ(created[0].words.at(2), 7);
}

// The statement gives start, increment and maximum, but the record holds start, maximum and
// increment, so 5, -1, -10 is expected as 5, -10, -1. With a negative increment the maximum lies
// below the start. UNIQUE sets the fourth field to 1, and the cycle field stays 0.
TEST_F(CreateObjectTest, ASequenceTakesItsAttributeWordsInOrder) {
  EXPECT_EQ(run("CREATE UNIQUE SEQUENCE APP.S INITIAL_VALUE = 5 INCREMENT = -1 MAX_VALUE = -10"), Codes{});
  const auto created = operations.calls_of("v82_ddcse3");
  ASSERT_EQ(created.size(), 1u);
  EXPECT_EQ(created[0].texts, (std::vector<std::string>{"APP", "S"}));
  // The name's lengths, then the catalog's record {start, maximum, increment, unique, cycles}.
  EXPECT_EQ(created[0].words, (std::vector<std::int32_t>{3, 1, 5, -10, -1, 1, 0}));
}

}  // namespace
