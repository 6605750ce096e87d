// Statement types to dynamic functions: codes, texts with their NUL, unlisted types,
// short rooms and the scrollable cursor statements.
#include "types/sqlsupport/statement_types.h"

#include <string>

#include <gtest/gtest.h>

namespace {

// Each row runs all three lookups for one statement type. Types 1 and 85 share a code and a text
// but differ in the scroll answer, so that answer depends on the type itself.
TEST(StatementTypes, MapToDynamicFunctions) {
  struct Case {
    std::int32_t type;
    std::int32_t code;
    const char* text;  // "" when unlisted
    std::int32_t scroll;
  };
  const Case cases[] = {
      {85, 85, "SELECT CURSOR", 1},         {1, 85, "SELECT CURSOR", 0},    {57, 85, "SELECT CURSOR", 1},
      {58, 81, "DYNAMIC UPDATE CURSOR", 1}, {59, 38, "DYNAMIC DELETE CURSOR", 1},
      {27, -1, "CREATE INDEX", 0},          {28, -2, "DROP INDEX", 0},      {4, 50, "INSERT", 0},
      {10, 19, "DELETE WHERE", 0},          {20, 3, "ALTER DOMAIN", 0},     {46, 48, "GRANT", 0},
      {50, 59, "REVOKE", 0},                {77, 7, "CALL", 0},             {11, 0, "", 0},
      {0, 0, "", 0},                        {51, 0, "", 0},                 {86, 0, "", 0},
      {-1, 0, "", 0},
  };
  for (const Case& c : cases) {
    // Starting from 99 shows that an unlisted type gets 0 written, not a variable left alone.
    std::int32_t code = 99;
    lrstytofuncode2_c(&code, c.type);
    EXPECT_EQ(code, c.code) << c.type;
    char buffer[40];
    // The fill holds no NUL, so the text comparison below matches only if the routine stores its
    // own.
    std::string(sizeof buffer, '#').copy(buffer, sizeof buffer);
    std::int32_t length = 30;
    lrstytofunction2_c(buffer, 2, &length, c.type);
    const std::string text = c.text;
    EXPECT_EQ(length, text.empty() ? 0 : static_cast<std::int32_t>(text.size()) + 1) << c.type;
    if (!text.empty()) {
      EXPECT_EQ(std::string(buffer + 2), text);
    }
    EXPECT_EQ(lrisstyscroll1_c(c.type), c.scroll) << c.type;
  }
}

TEST(StatementTypes, TextStopsAtTheRoom) {
  char buffer[8] = {'#', '#', '#', '#', '#', '#', '#', '#'};
  std::int32_t length = 6;
  // Offset 1 and room 6 put SELECT in bytes 1 to 6 with no place for a NUL; the # on either side
  // must survive.
  lrstytofunction2_c(buffer, 1, &length, 85);
  EXPECT_EQ(length, 14) << "the text's length plus one, whatever the room";
  EXPECT_EQ(std::string(buffer, 8), "#SELECT#");
  // With no room, not even a NUL may be written.
  length = 0;
  lrstytofunction2_c(buffer, 0, &length, 85);
  EXPECT_EQ(buffer[0], '#');
}

}  // namespace
