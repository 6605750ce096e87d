// The embedded SQL statements of stored routines compiled through the SQL front end on a
// booted SYSDB: the routine's variables reach the front end as typed parameter markers,
// and the front end's errors come back at their places in the routine text.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/executors/sql_end_to_end_fixture.h"
#include "psm/spcom3.h"
#include "psm/spcmp3.h"
#include "psm/spmemc.h"
#include "psm/spsis3.h"
#include "psm/sptypes3.h"
#include "runtime/pool/sql_pool.h"

namespace tavik::testing::ddl_end_to_end_test {
namespace {

class EmbeddedSqlOnCatalog : public DdlEndToEnd {
 protected:
  void SetUp() override {
    DdlEndToEnd::SetUp();
    if (HasFatalFailure()) return;
    for (const std::string_view table : {"CREATE TABLE W (X INTEGER, Y VARCHAR(10))", "CREATE TABLE Z (K INTEGER)"}) {
      const Compiled made = compile(table, compiler::mode_normal);
      ASSERT_EQ(made.code, compiler::result_done) << made.conditions;
    }
  }
  // spdis5 checking a routine text for the session: its status and reported conditions.
  struct Checked {
    std::int32_t status = 0;
    std::vector<ct::Condition> conditions;
  };
  Checked check(std::string_view sql) {
    ct::clear_reported(usr_);
    std::vector<std::uint8_t> text;
    for (const char ch : sql) text.insert(text.end(), {0, 0, static_cast<std::uint8_t>(ch)});
    std::array<std::int32_t, psm::request::words> request{};
    request[psm::request::session] = usr_;
    std::array<std::int32_t, psm::result::words> result{};
    std::int32_t position = 0;
    const std::int32_t length = text_length(sql);
    const std::int32_t no_name = 0;
    ::spdis5(result.data(), text.data(), &position, &length, nullptr, request.data(), nullptr, &no_name);
    return {result[psm::result::status], ct::reported(usr_)};
  }
  static std::string codes(const Checked& c) {
    std::string out;
    for (const ct::Condition& k : c.conditions) out += std::to_string(k.code) + "@" + std::to_string(k.position) + " ";
    return out;
  }
};

TEST_F(EmbeddedSqlOnCatalog, StatementsWithVariablesCompile) {
  for (const std::string_view body : {
           "SELECT X, Y INTO v, s FROM W WHERE X = v + 1;",
           "INSERT INTO W (X, Y) VALUES (v, s || 'a');",
           "UPDATE W SET Y = s WHERE X = v;",
           "DELETE FROM W WHERE X = v;",
           "BEGIN DECLARE k CURSOR FOR SELECT Y FROM W WHERE X > v; OPEN k; FETCH k INTO s; CLOSE k; END;",
           "BEGIN DECLARE k SCROLL CURSOR FOR SELECT Y FROM W WHERE X > v ORDER BY Y; OPEN k; "
           "FETCH ABSOLUTE 2 FROM k INTO s; FETCH PRIOR FROM k INTO s; CLOSE k; END;",
       }) {
    const std::string text =
        "CREATE PROCEDURE p() MODIFIES SQL DATA BEGIN DECLARE v INTEGER; DECLARE s VARCHAR(10); " +
        std::string(body) + " END";
    const Checked c = check(text);
    EXPECT_EQ(c.status, 0) << body << ": " << codes(c);
    EXPECT_TRUE(c.conditions.empty()) << body << ": " << codes(c);
  }
}

TEST_F(EmbeddedSqlOnCatalog, AFrontEndErrorIsReportedAtItsPlaceInTheRoutine) {
  // The comparison of a number with a character literal is refused by the front end. In
  // the routine the variable before it went to the front end as a longer cast; the error
  // still points where the same statement alone, with a literal of the variable's length,
  // has it.
  const std::string_view alone = "UPDATE W SET X = 1 WHERE X = 'abc'";
  const Compiled plain = compile(alone);
  const std::vector<ct::Condition> expected = ct::reported(usr_);
  ASSERT_EQ(expected.size(), 1U) << plain.conditions;
  const std::string text = "CREATE PROCEDURE p() MODIFIES SQL DATA BEGIN DECLARE v INTEGER; "
                           "UPDATE W SET X = v WHERE X = 'abc'; END";
  const Checked c = check(text);
  ASSERT_EQ(c.conditions.size(), 1U) << codes(c);
  EXPECT_NE(c.status, 0);
  EXPECT_EQ(c.conditions.front().code, expected.front().code);
  const auto start = static_cast<std::int32_t>(text.find("UPDATE"));
  EXPECT_EQ(c.conditions.front().position, start + expected.front().position) << codes(c);
}

// The INTO checks read a compiled query's result items where the front end writes them.
TEST_F(EmbeddedSqlOnCatalog, TheChecksReadTheResultItemsOfTheFrontEnd) {
  namespace ri = psm::result_items;
  CompileResult kept{};
  const Compiled made = compile("SELECT X, Y FROM W", psm::compile_definition, &kept);
  ASSERT_GE(made.code, 0) << made.conditions;
  std::int32_t d = kept[compiler::result::descriptor];
  ASSERT_NE(d, 0);
  EXPECT_EQ(pw(d, ri::count), 2);
  const std::int32_t second = ri::first + pw(d, ri::item_words);
  EXPECT_EQ(psm::spdtt3_c(std::abs(pw(d, ri::first + ri::type)), 1), psm::psm_type::integer);
  EXPECT_EQ(psm::spdtt3_c(std::abs(pw(d, second + ri::type)), 1), psm::psm_type::varchar);
  EXPECT_EQ(pw(d, second + ri::length), 10);
  dgspc2_c(dbdyn2, &d, 0);
  if (std::int32_t e = kept[compiler::result::entry]; e != 0) dsdsh2(&e);
  if (std::int32_t p = kept[compiler::result::program]; p != 0) dgspc2_c(dbdyn2, &p, 0);
}

}  // namespace
}  // namespace tavik::testing::ddl_end_to_end_test
