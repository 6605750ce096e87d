/*
 * Builds small name nodes in a fixture context and checks the characters that qmrnms writes for
 * them. The helpers stack up: text makes a string node, simple joins one or two of them into a
 * name, and written turns a finished node back into characters. A case table runs through the
 * modes, and a second test checks the cut of an over-long identifier.
 */
#include "compiler/front/values/name_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>

#include "compiler/front/tree/leaf_nodes.h"
#include "compiler/front/values/context_fixture.h"

namespace tavik::compiler {
namespace {

class NameTexts : public testing::ContextFixture {
 protected:
  std::int32_t text(std::string_view s) {
    // An empty view becomes node 0, so simple("S") passes 0 as its second part and no "@" is
    // expected in the text.
    return s.empty() ? 0 : qqcstr(&c, reinterpret_cast<const std::uint8_t*>(s.data()), 0, static_cast<std::int32_t>(s.size()));
  }
  std::int32_t simple(std::string_view first, std::string_view second = {}) {
    return qqcsnm(&c, nullptr, text(first), text(second));
  }
  std::string written(std::int32_t mode, std::int32_t node) {
    std::array<char, name_text_bytes> buffer;
    // Leftover bytes cannot pass for a result: the "" expected for node 0 and for mode 7 holds
    // only if qmrnms itself puts a zero byte first.
    buffer.fill('#');
    qmrnms(&c, mode, node, buffer.data(), static_cast<std::int32_t>(buffer.size()));
    return buffer.data();
  }
};

TEST_F(NameTexts, EachModeWritesItsNodeKind) {
  const std::int32_t table = qqcnm(&c, nullptr, simple("S"), simple("T"));
  const std::int32_t column = qqccnm(&c, table, qqcid(&c, nullptr, text("C")));
  struct Case {
    std::int32_t mode, node;
    std::string_view expected;
  };
  const Case cases[] = {
      {name_mode::column_name, column, "S.T.C"},
      {name_mode::column_name, qqccnm(&c, 0, qqcid(&c, nullptr, text("C"))), "C"},
      {name_mode::qualified_name, table, "S.T"},
      {name_mode::qualified_name, qqcnm(&c, nullptr, 0, simple("T")), "T"},
      {name_mode::simple_name, simple("FIRST", "SECOND"), "FIRST@SECOND"},
      {name_mode::identifier, qqcid(&c, nullptr, text("ID")), "ID"},
      {name_mode::identifier, 0, ""},
      {7, column, ""},
  };
  for (const Case& k : cases) EXPECT_EQ(written(k.mode, k.node), k.expected) << k.mode;
}

// A long identifier is written, and left in the tree, cut to 128 characters.
TEST_F(NameTexts, LongIdentifierIsCutWhereItLies) {
  const std::string long_name(200, 'N');
  const std::int32_t string = text(long_name);
  const std::int32_t identifier = qqcid(&c, nullptr, string);
  EXPECT_EQ(written(name_mode::identifier, identifier), std::string(128, 'N'));
  // This must follow the call above, which shortens the string node's own bytes.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes(string))), std::string(128, 'N'));
}

}  // namespace
}  // namespace tavik::compiler
