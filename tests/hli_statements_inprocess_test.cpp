// Statements and cursors of the host-language interface on the in-process road, at the level
// of the interface's operations: a table made by EXECUTE IMMEDIATE, rows inserted by
// statements prepared once per text, a cursor whose rows come in arrays of up to 100, and a
// held cursor that stays open over a COMMIT. Requests are counted where the transport hands
// them to the channel.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "client/hli/connections.h"
#include "client/hli/cursors.h"
#include "client/hli/state.h"
#include "client/hli/statements.h"
#include "client/hli/transactions.h"
#include "client/request/channel_seam.h"
#include "server/comm/client_calls.h"
#include "tests/engine_home_test_support.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::hli {
namespace {

// The request codes the transport sends, read where a message starts.
struct RequestCounter {
  static inline client::ChannelCalls real{};
  static inline std::vector<std::int32_t> codes;
  static inline bool receiving = true;

  static void note(const std::uint8_t* bytes, std::int32_t length) {
    if (receiving && length >= 8) {
      std::int32_t code = 0;
      std::memcpy(&code, bytes + 4, 4);
      codes.push_back(code);
    }
    receiving = false;
  }
  static void send(std::int32_t* r, std::uint8_t* b, std::int32_t o, std::int32_t n) {
    note(b + o, n);
    real.send(r, b, o, n);
  }
  static void send2(std::int32_t* r, std::uint8_t* b, std::int32_t o, std::int32_t n, std::uint8_t* b2,
                    std::int32_t o2, std::int32_t n2) {
    note(b + o, n);
    real.send2(r, b, o, n, b2, o2, n2);
  }
  static void receive(std::int32_t* r, std::uint8_t* b, std::int32_t o, std::int32_t m, std::int32_t t) {
    receiving = true;
    real.receive(r, b, o, m, t);
  }
  static void receive2(std::int32_t* r, std::uint8_t* b, std::int32_t o, std::int32_t m, std::uint8_t* b2,
                       std::int32_t o2, std::int32_t m2, std::int32_t t) {
    receiving = true;
    real.receive2(r, b, o, m, b2, o2, m2, t);
  }
  static std::int32_t count(std::int32_t code) {
    return static_cast<std::int32_t>(std::count(codes.begin(), codes.end(), code));
  }
};

// One operation's records: control record, statement area, parameter list and addresses.
struct Operation {
  std::array<std::int32_t, 5> control{};
  std::array<std::int32_t, 4> area{};
  std::vector<std::int32_t> params{0};
  std::vector<void*> addresses;
  std::string text;

  Operation(std::int32_t code, std::int32_t statement, std::string_view statement_text = {}) : text(statement_text) {
    control[0] = code;
    control[3] = 1;
    area[0] = statement;
    if (!text.empty()) {
      params = {1, 6, 1, static_cast<std::int32_t>(text.size()), 0};
      addresses.push_back(text.data());
    }
  }
};

std::int32_t prepare(std::int32_t& statement, std::string_view text, std::int32_t code = 1) {
  Operation op(code, statement, text);
  deprp3_c(op.control.data(), 0, op.area.data(), op.params.data(), op.addresses.data());
  statement = op.area[0];
  return op.control[1];
}

std::int32_t execute(std::int32_t statement, std::int32_t code = 5) {
  Operation op(code, statement);
  deexe3(op.control.data(), op.area.data(), op.area.data() + 2, op.params.data(), op.addresses.data());
  return op.control[1];
}

std::int32_t open(std::int32_t statement, std::int32_t mode) {
  Operation op(mode == 0 ? 13 : 91, statement);
  deopn3_c(op.control.data(), mode, op.area.data(), op.params.data(), op.addresses.data());
  return op.control[1];
}

std::int32_t fetch(std::int32_t statement) {
  Operation op(21, statement);
  defnr3(op.control.data(), op.area.data(), op.params.data(), op.addresses.data());
  return op.control[1];
}

std::int32_t close(std::int32_t statement) {
  Operation op(101, statement);
  decls3_c(op.control.data(), 0, op.area.data(), op.params.data(), op.addresses.data());
  return op.control[1];
}

// The row in the parameter area: the integer of column a and the text of column b, read
// from the values as the engine sends them (an indicator byte, then an internal decimal
// number; an indicator byte, a length byte, then the characters).
struct Row {
  std::int32_t a = 0;
  std::string b;
};
Row current_row() {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(parameter_area() + 3);
  Row row;
  const std::array<std::int32_t, 3> desc{1, 10, 0};
  std::int32_t status = 0;
  mdrcix(&status, &row.a, bytes, desc.data());
  EXPECT_EQ(status, 0);
  constexpr std::int32_t b_at = 7;
  EXPECT_EQ(bytes[b_at], 0) << "b is not NULL";
  row.b.assign(reinterpret_cast<const char*>(bytes + b_at + 2), bytes[b_at + 1]);
  return row;
}

class HliStatementsInProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    setenv("TAVIK_MODE", "single", 1);
    ASSERT_NO_FATAL_FAILURE(tavik::testing::login_engine_home(ENGINE_HOME_MAKER, library_, home_));
    hosts_ = home_ + "/sqlhosts";
    std::ofstream(hosts_) << "DEFAULT:\nsales\nLOCAL:\nsales '" << home_ << "'\n";
    setenv("TAVIK_SQLHOSTS", hosts_.c_str(), 1);
  }
  static void TearDownTestSuite() {
    unsetenv("TAVIK_SQLHOSTS");
    if (!home_.empty()) std::filesystem::remove_all(home_);
  }
  void SetUp() override {
    ckutl0_c(0);
    std::int32_t status = -1;
    const std::int32_t type = 0;
    const std::int32_t user_length = 4;
    const std::int32_t password_length = 6;
    const std::int32_t database_length = 5;
    const std::int32_t name_length = 0;
    decon4(&status, &type, "ADAM", &user_length, "secret", &password_length, "sales", &database_length, "",
           &name_length);
    ASSERT_EQ(status, 0);
    RequestCounter::real = client::install_channel({client::channel().open, RequestCounter::send,
                                                    RequestCounter::receive, RequestCounter::send2,
                                                    RequestCounter::receive2, client::channel().cancel,
                                                    client::channel().close, client::channel().mode});
  }
  void TearDown() override {
    client::install_channel(RequestCounter::real);
    std::int32_t status = -1;
    const std::int32_t kind = 4;
    const std::int32_t length = 0;
    dedis4(&status, &kind, "", &length);
  }

  static inline void* library_ = nullptr;
  static inline std::string home_;
  static inline std::string hosts_;
};

// Waits for a database home in which ADAM may create a schema: the login home has the
// structure rows of a few catalog tables only, and the engine refuses the CREATE SCHEMA
// (and any statement on the catalog) there.
TEST_F(HliStatementsInProcess, DISABLED_TableRowsCursorAndHeldCursor) {
  const InterfaceEntry entry;
  // ADAM's tables go to a schema of his own.
  std::int32_t schema = 0;
  ASSERT_EQ(prepare(schema, "CREATE SCHEMA ADAM", 8), 0);
  ASSERT_EQ(execute(schema, 8), 0);
  std::int32_t create = 0;
  ASSERT_EQ(prepare(create, "CREATE TABLE t (a INTEGER NOT NULL PRIMARY KEY, b VARCHAR(20))", 8), 0);
  ASSERT_EQ(execute(create, 8), 0);

  RequestCounter::codes.clear();
  for (std::int32_t k = 1; k <= 250; ++k) {
    std::int32_t insert = 0;
    const std::string text = "INSERT INTO t VALUES (" + std::to_string(k) + ", 'row " + std::to_string(k) + "')";
    ASSERT_EQ(prepare(insert, text), 0) << k;
    ASSERT_EQ(execute(insert), 0) << k;
    ASSERT_EQ(interface_record()[iface::row_count], 1);
  }
  EXPECT_EQ(RequestCounter::count(118), 250);
  EXPECT_EQ(RequestCounter::count(37), 250);
  std::int32_t status = 0;
  deetr4(&status);
  ASSERT_EQ(status, 0);

  std::int32_t query = 0;
  ASSERT_EQ(prepare(query, "SELECT a, b FROM t ORDER BY a"), 0);
  ASSERT_EQ(open(query, 0), 0);
  RequestCounter::codes.clear();
  std::vector<std::int32_t> requests_after;
  for (std::int32_t k = 1; k <= 250; ++k) {
    ASSERT_EQ(fetch(query), 0) << k;
    const Row row = current_row();
    ASSERT_EQ(row.a, k);
    ASSERT_EQ(row.b, "row " + std::to_string(k));
    if (k == 1 || k == 100 || k == 101 || k == 200 || k == 201 || k == 250) {
      requests_after.push_back(static_cast<std::int32_t>(RequestCounter::codes.size()));
    }
  }
  EXPECT_EQ(fetch(query), 100);
  EXPECT_EQ(requests_after, (std::vector<std::int32_t>{1, 1, 2, 2, 3, 3})) << "100, 100 and 50 rows a request";
  EXPECT_EQ(RequestCounter::codes, (std::vector<std::int32_t>{96, 96, 96}));
  EXPECT_EQ(close(query), 0);

  // A held cursor keeps its place over a COMMIT.
  std::int32_t held = 0;
  ASSERT_EQ(prepare(held, "SELECT a, b FROM t WHERE a > 247"), 0);
  ASSERT_EQ(open(held, 2), 0);
  ASSERT_EQ(fetch(held), 0);
  EXPECT_EQ(current_row().a, 248);
  deetr4(&status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(fetch(held), 0);
  EXPECT_EQ(current_row().a, 249);
  ASSERT_EQ(fetch(held), 0);
  EXPECT_EQ(current_row().a, 250);
  EXPECT_EQ(fetch(held), 100);
  EXPECT_EQ(close(held), 0);
}

}  // namespace
}  // namespace tavik::hli
