// Positioned statements, statement release and the connect strings: the refusals that need
// no engine, and the connect strings read from an SQLDA by statement code. The compile and
// execution of positioned statements run against the real engine in the in-process suite.
#include "client/hli/positioned.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "client/hli/sqlda.h"
#include "client/hli/state.h"
#include "client/hli/statement_test_support.h"

namespace tavik::hli {
namespace {

// An SQLDA of four variables in the layout programs allocate.
struct ConnectSqlda {
  alignas(8) std::array<std::uint8_t, TAVIK_SQLDA_HEADER_BYTES + 4 * TAVIK_SQLDA_ENTRY_BYTES> bytes{};
  ConnectSqlda() {
    const std::int32_t total = static_cast<std::int32_t>(bytes.size());
    const std::int16_t n = 4;
    std::memcpy(bytes.data() + TAVIK_SQLDA_SQLDABC, &total, 4);
    std::memcpy(bytes.data() + TAVIK_SQLDA_SQLN, &n, 2);
    std::memcpy(bytes.data() + TAVIK_SQLDA_SQLD, &n, 2);
  }
  void set(std::int32_t variable, std::int16_t type, std::int16_t length, const void* data) {
    std::uint8_t* e = bytes.data() + TAVIK_SQLDA_HEADER_BYTES + TAVIK_SQLDA_ENTRY_BYTES * (variable - 1);
    std::memcpy(e + TAVIK_SQLVAR_SQLTYPE, &type, 2);
    std::memcpy(e + TAVIK_SQLVAR_SQLLEN, &length, 2);
    std::memcpy(e + TAVIK_SQLVAR_SQLDATA, &data, sizeof data);
  }
};

struct ConnectBuffers {
  std::array<std::array<char, 132>, 4> text{};  // user, password, database, connection
  std::array<std::int32_t, 4> length{};
  std::array<std::int32_t, 5> control{};

  std::int32_t collect(std::int32_t code, const std::vector<std::int32_t>& params, const std::vector<void*>& addresses) {
    control = {code, 0, 0, 1, 0};
    deccp3(control.data(), text[0].data(), &length[0], text[1].data(), &length[1], text[2].data(), &length[2],
           text[3].data(), &length[3], params.data(), addresses.data());
    return control[1];
  }
  std::string get(std::size_t k) const { return {text[k].data(), static_cast<std::size_t>(length[k])}; }
};

TEST(ConnectStrings, ReadFromAnSqldaByStatementCode) {
  deini3_c(0, 0);
  const InterfaceEntry entry;
  std::string database = "sales     ";                // fixed, blanks trimmed
  std::string connection("conn1\0junk", 10);          // terminated within its length
  std::vector<char> user{0, 0, 'A', 'D', 'A', 'M'};  // length-prefixed
  const std::int16_t user_length = 4;
  std::memcpy(user.data(), &user_length, 2);
  ConnectSqlda sqlda;
  sqlda.set(1, 452, static_cast<std::int16_t>(database.size()), database.data());
  sqlda.set(2, 461, static_cast<std::int16_t>(connection.size()), connection.data());
  sqlda.set(3, 448, 10, user.data());
  sqlda.set(4, 999, 0, nullptr);
  const std::vector<std::int32_t> params{1, 19, -902, 0, 0};
  const std::vector<void*> addresses{sqlda.bytes.data()};

  ConnectBuffers b;
  ASSERT_EQ(b.collect(56, params, addresses), 0);
  EXPECT_EQ(b.get(2), "sales");
  EXPECT_EQ(b.get(3), "conn1");
  EXPECT_EQ(b.get(0), "ADAM");
  EXPECT_EQ(b.length[1], 0) << "type 999 names nothing";

  // CONNECT with user and password reads variables 1 and 2 as user and password.
  ASSERT_EQ(b.collect(51, params, addresses), 0);
  EXPECT_EQ(b.get(0), "sales");
  EXPECT_EQ(b.get(1), "conn1");
  EXPECT_EQ(b.length[2], 0);
  // SET CONNECTION reads the connection name alone; other codes read nothing.
  ASSERT_EQ(b.collect(73, params, addresses), 0);
  EXPECT_EQ(b.get(3), "sales");
  ASSERT_EQ(b.collect(62, params, addresses), 0);
  EXPECT_EQ(b.length, (std::array<std::int32_t, 4>{0, 0, 0, 0}));
}

TEST(ConnectStrings, SqldaRefusals) {
  deini3_c(0, 0);
  const InterfaceEntry entry;
  std::string long_password(19, 'p');
  std::string user = "ADAM";
  std::string too_long(129, 'n');
  std::int32_t number = 5;
  struct Case {
    std::int16_t type;
    std::int16_t length;
    void* data;
    std::int32_t code;
  };
  const std::vector<Case> cases{
      {452, 19, long_password.data(), -14314},  // the password buffer holds 18 bytes
      {452, 129, too_long.data(), -14312},
      {496, 4, &number, -14323},
      {452, 4, nullptr, -14303},
  };
  for (const Case& c : cases) {
    ConnectSqlda sqlda;
    sqlda.set(1, 452, 4, user.data());
    sqlda.set(2, c.type, c.length, c.data);
    ConnectBuffers b;
    decom3().deferred_error = 1;
    EXPECT_EQ(b.collect(51, {1, 19, -902, 0, 0}, {sqlda.bytes.data()}), c.code) << c.type << " " << c.length;
    EXPECT_EQ(decom3().deferred_error, 0);
    EXPECT_EQ(b.length[1], 0);
    EXPECT_EQ(std::string(b.text[1].data(), 18), std::string(18, '\0')) << "nothing of a password stays";
  }
  ConnectBuffers b;
  EXPECT_EQ(b.collect(51, {1, 19, -902, 0, 0}, {nullptr}), -14303);
  EXPECT_EQ(interface_record()[iface::os_error], -1);
}

// A password that is too long leaves no byte of it in the buffer it was read into.
TEST(ConnectStrings, ARefusedPasswordIsCleared) {
  deini3_c(0, 0);
  const InterfaceEntry entry;
  std::string password(19, 'p');
  std::string database = "sales";
  ConnectBuffers b;
  b.text[1].fill('x');
  EXPECT_EQ(b.collect(56, {2, 40, 1, 5, 0, 39, 1, 19, 0}, {database.data(), password.data()}), -14314);
  EXPECT_EQ(std::string(b.text[1].data(), 18), std::string(18, '\0'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(interface_record() + iface::database_name), 6), "sales ");
}

TEST(PositionedStatements, UnknownStatementsAndCursors) {
  testing::ScriptedConnection connection(36);
  const InterfaceEntry entry;
  struct Case {
    void (*run)(std::int32_t*, std::int32_t*, const std::int32_t*, void* const*);
    std::int32_t code;
  };
  const std::int32_t params[] = {0};
  for (const Case& c : {Case{dedrp3, -14101}, Case{dedps3, -14631}}) {
    std::array<std::int32_t, 5> control{41, 0, 0, 1, 0};
    std::array<std::int32_t, 4> area{977, 0, 0, 0};
    c.run(control.data(), area.data(), params, nullptr);
    EXPECT_EQ(control[1], c.code);
  }
  for (const auto run : {deupd3, dedel3}) {
    std::array<std::int32_t, 5> control{30, 0, 0, 1, 0};
    std::array<std::int32_t, 4> area{0, 0, 978, 0};
    run(control.data(), area.data(), area.data() + 2, params, nullptr);
    EXPECT_EQ(control[1], -14037);
    EXPECT_TRUE(connection.codes().empty());
  }
}

}  // namespace
}  // namespace tavik::hli
