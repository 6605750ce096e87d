#include "server/requests/statement_classifier.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/pool/sql_pool_test_support.h"

namespace tavik::server::requests::classifier {
namespace {

// The national form of an ASCII text: three bytes per character, big-endian.
std::vector<std::uint8_t> national(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (const char ch : text) {
    out.insert(out.end(), {0, 0, static_cast<std::uint8_t>(ch)});
  }
  return out;
}

class ClassifierTest : public testing::ProcessPoolTest {
 protected:
  struct Result {
    std::int32_t kind;
    std::string first;
    std::string second;
  };
  // Classifies `text` from character `start`.
  static Result classify(std::string_view text, std::int32_t start = 0) {
    const std::vector<std::uint8_t> n = national(text);
    std::int32_t kind = -1;
    std::int32_t fo = -1, fl = -1, so = -1, sl = -1;
    dqdqt2_c(&kind, n.data(), start, static_cast<std::int32_t>(text.size()) - start, &fo, &fl, &so, &sl);
    const auto part = [&](std::int32_t offset, std::int32_t length) {
      return std::string(text.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
    };
    return {kind, part(fo, fl), part(so, sl)};
  }
};

TEST_F(ClassifierTest, KindsAndNames) {
  const struct {
    const char* text;
    std::int32_t kind;
    const char* first;
    const char* second;
  } cases[] = {
      {"EXECUTE STATEMENT s1", kind::execute_statement, "", "s1"},
      {"execute statement sch.s1", kind::execute_statement, "sch", "s1"},
      {"EXECUTE STATEMENT sch.s1 now", kind::ordinary, "sch", "s1"},
      {"ALTER STATEMENT s1 REFRESH", kind::alter_statement_refresh, "", "s1"},
      {"ALTER STATEMENT s1", kind::ordinary, "", "s1"},
      {"ALTER STATEMENT refresh REFRESH", kind::alter_statement_refresh, "", "refresh"},
      {"CREATE NO SCROLL STATEMENT s1 SELECT * FROM t", kind::create_no_scroll_statement, "", "s1"},
      {"CREATE SCROLL STATEMENT a.b SELECT 1", kind::create_scroll_statement, "a", "b"},
      {"CREATE STATEMENT s2 UPDATE t SET c = 1", kind::create_statement, "", "s2"},
      {"CREATE PROCEDURE p() BEGIN END", kind::routine, "", "p"},
      {"CALL p(1)", kind::routine, "", "p"},
      {"SET :x = 1", kind::routine, "", ""},
      {"SET ? = 1", kind::routine, "", ""},
      {"SET SCHEMA s", kind::ordinary, "", ""},
      {"SELECT * FROM t", kind::ordinary, "", ""},
      {"t", kind::ordinary, "", ""},
      {"", kind::ordinary, "", ""},
      {"CREATE TABLE t (a INTEGER)", kind::ordinary, "", ""},
  };
  for (const auto& c : cases) {
    const Result r = classify(c.text);
    EXPECT_EQ(r.kind, c.kind) << c.text;
    EXPECT_EQ(r.first, c.first) << c.text;
    EXPECT_EQ(r.second, c.second) << c.text;
  }
}

// Offsets count characters of the whole text, also from a later start.
TEST_F(ClassifierTest, StartOffsetCountsInTheWholeText) {
  const Result r = classify("xxxxEXECUTE STATEMENT abc.def", 4);
  EXPECT_EQ(r.kind, kind::execute_statement);
  EXPECT_EQ(r.first, "abc");
  EXPECT_EQ(r.second, "def");
}

}  // namespace
}  // namespace tavik::server::requests::classifier
