#include "psm/spcmp3.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "psm/ccb_layout.h"
#include "psm/forward_stubs.h"
#include "psm/psm_tree_test_support.h"
#include "psm/spatt3.h"
#include "psm/sprsr3.h"

namespace tavik::psm {
namespace {

// Routines parsed with the embedded statements' texts kept as the front end would get them.
class EmbeddedTexts : public testing::TreeTest {
 protected:
  void SetUp() override {
    TreeTest::SetUp();
    fake_.install();
  }
  // The texts handed to the front end, in the order of the statement records' walk.
  std::vector<std::string> texts(const std::string& routine) {
    EXPECT_EQ(parse(routine), 0) << routine;
    std::vector<std::string> out;
    for (const std::int32_t a : attributes_from_root()) {
      if (get(a, attribute::kind) != attribute::sql_statement) continue;
      const std::int32_t block = get(a, embedded::text_block);
      std::string t;
      const auto* bytes = reinterpret_cast<const std::uint8_t*>(address(&pool_, block, 0));
      for (std::int32_t k = 0; block != 0 && k < get(a, embedded::text_length); ++k) t.push_back(static_cast<char>(bytes[3 * k + 2]));
      out.push_back(t);
    }
    return out;
  }
  compiler::fake::FakeDictionary fake_{testing::routine_catalog()};
};

TEST_F(EmbeddedTexts, StatementsOfARoutineReachTheFrontEndRewritten) {
  // Variables become typed markers, INTO targets blanks; the lengths of the INTO clause
  // and of everything before the first variable stay as written.
  const std::vector<std::string> expected = {
      "UPDATE t SET c = cast(?as INT) WHERE a = 1",
      "INSERT INTO u (b, k) VALUES (cast(?as INT), cast(?as VARCHAR(    5)) || 'x')",
      "SELECT c        FROM t WHERE k = cast(?as INT)",
  };
  EXPECT_EQ(texts("CREATE PROCEDURE p() BEGIN DECLARE v INTEGER; DECLARE w VARCHAR(5); UPDATE t SET c = v WHERE a = 1; "
                  "INSERT INTO u (b, k) VALUES (v, w || 'x'); SELECT c INTO w FROM t WHERE k = v; END"),
            expected);
}

}  // namespace
}  // namespace tavik::psm
