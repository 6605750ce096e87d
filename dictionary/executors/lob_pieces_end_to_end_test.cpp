// LOB pieces end to end: a BLOB and an NCLOB parameter of a compiled INSERT are written in
// pieces into the databank's LOB pages, the row takes their ids, and a compiled SELECT of the
// row reads them back in pieces, through the real kernel, row layer and LOB directory.
#include "server/requests/lob_pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/executors/sql_end_to_end_fixture.h"
#include "exec/records/engine_services_layout.h"
#include "server/requests/compiled_statement_test_support.h"
#include "types/cast/type_codes.h"
#include "types/decimal/decimal_display.h"

namespace tavik::testing::lob_pieces_end_to_end_test {
namespace {

using namespace ddl_end_to_end_test;
namespace lpc = server::requests::lob_pieces::code;
namespace lpp = server::requests::lob_pieces::piece;

// Q (K INTEGER PRIMARY KEY, B BLOB(100000), N NCLOB(10)) IN D.
constexpr std::int32_t blob_maximum = 100000;
constexpr std::int32_t nclob_characters = 10;
const TableDef lob_pieces_table{"Q",
                                {{"K"},
                                 {"B", tc::binary_large_object, blob_maximum, 0},
                                 {"N", tc::national_char_large_object, nclob_characters, 0}},
                                1,
                                {},
                                {},
                                std::string(databank_name)};
constexpr std::string_view insert_text = "INSERT INTO Q VALUES (?, ?, ?)";
constexpr std::string_view select_text = "SELECT B, N FROM Q WHERE K = 1";
// The parameters of the INSERT: K, B and N.
constexpr std::int32_t blob_parameter = 2, nclob_parameter = 3;

// What a piece request answered.
struct PieceReply {
  std::int32_t status = 0;
  std::int32_t used = 0;
  std::int64_t remaining = 0;  // a get's
  std::int64_t delivered = 0;  // a get's
  LobId id{};
  std::vector<std::uint8_t> bytes;  // a get's
};

std::int64_t lob_pieces_word64(const std::int32_t* p, std::int32_t high) {
  return static_cast<std::int64_t>((std::uint64_t{static_cast<std::uint32_t>(p[high])} << 32) |
                                   static_cast<std::uint32_t>(p[high + 1]));
}
void lob_pieces_set64(std::int32_t* p, std::int32_t high, std::int64_t v) {
  p[high] = static_cast<std::int32_t>(static_cast<std::uint64_t>(v) >> 32);
  p[high + 1] = static_cast<std::int32_t>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu);
}

std::vector<std::uint8_t> lob_pieces_pattern(std::size_t n, std::uint8_t seed) {
  std::vector<std::uint8_t> out(n);
  for (std::size_t k = 0; k < n; ++k) out[k] = static_cast<std::uint8_t>((k * 7 + seed) % 251);
  return out;
}

class LobPiecesEndToEnd : public SqlEndToEnd {
 protected:
  void SetUp() override {
    SqlEndToEnd::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_NO_FATAL_FAILURE(databank_and_domain());
    ASSERT_EQ(create_table_statement(lob_pieces_table), 0);
  }

  // The statement compiled from `sql`, its `?` typed by the host triples, attached to the
  // session with its descriptor.
  std::int32_t prepare(std::string_view sql, std::vector<std::int32_t> hosts) {
    hosts.insert(hosts.end(), {0, 0, 0});
    CompileResult r{};
    const Compiled c = compile(sql, compiler::mode_normal, &r, hosts.data());
    EXPECT_TRUE(c.code == compiler::result_done || c.code == compiler::result_published) << sql << c.conditions;
    const std::int32_t s = compiled_statements::attach(usr_, r);
    EXPECT_GT(s, 0) << sql;
    return s;
  }
  std::int32_t prepare_insert() {
    namespace ht = tavik::host_type;
    return prepare(insert_text, {ht::integer_p, 10, 0, ht::blob, blob_maximum, 0, ht::nclob, nclob_characters, 0});
  }
  // The INSERT prepared into s and opened in a dictionary work of rows; close_insert
  // releases it and ends the work.
  void open_insert(std::int32_t& s) {
    s = prepare_insert();
    ASSERT_GT(s, 0);
    ASSERT_NO_FATAL_FAILURE(rows_begin());
    ASSERT_EQ(open_rows(s), 0);
  }
  void close_insert(std::int32_t s) {
    EXPECT_EQ(compiled_statements::release(usr_, s), 0);
    rows_end();
  }

  // Request 115 for parameter `parameter` of statement s: the piece of `bytes` at `position`
  // of a LOB of `total` bytes (`id` for a later piece).
  PieceReply put(std::int32_t s, std::int32_t parameter, std::int64_t total, std::int64_t position,
                 std::span<const std::uint8_t> bytes, const LobId& id = {}) {
    std::vector<std::int32_t> r(3 + lpp::header_words + (bytes.size() + 3) / 4, 0);
    r[1] = usr_;
    r[2] = s;
    std::int32_t* p = r.data() + 3;
    p[lpp::capacity] = lpp::header_words;
    lob_pieces_set64(p, lpp::total_high, total);
    lob_pieces_set64(p, lpp::position_high, position);
    lob_pieces_set64(p, lpp::length_high, static_cast<std::int64_t>(bytes.size()));
    p[lpp::parameter] = parameter;
    std::ranges::copy(id, p + lpp::lob_id);
    if (!bytes.empty()) std::memcpy(p + lpp::data, bytes.data(), bytes.size());
    dsputlob3(r.data());
    PieceReply out;
    out.status = r[0];
    out.used = p[lpp::used];
    std::copy_n(p + lpp::lob_id, lpp::lob_id_words, out.id.begin());
    return out;
  }
  // Writes `value` in pieces of the given lengths: the LOB's id, or the first failure's
  // status in its first word.
  LobId put_all(std::int32_t s, std::int32_t parameter, const std::vector<std::uint8_t>& value,
                std::initializer_list<std::size_t> lengths) {
    LobId id{};
    std::size_t at = 0;
    for (const std::size_t n : lengths) {
      const PieceReply r = put(s, parameter, static_cast<std::int64_t>(value.size()),
                               static_cast<std::int64_t>(at) + 1, std::span(value).subspan(at, n), id);
      EXPECT_EQ(r.status, 0) << "piece at " << at + 1;
      EXPECT_EQ(r.used, lpp::header_words);
      if (r.status != 0) return {r.status, 0, 0};
      if (at == 0) id = r.id;
      at += n;
    }
    return id;
  }
  // Request 116 for output `column` of statement s: up to `length` bytes from `position`.
  PieceReply get(std::int32_t s, std::int32_t column, std::int64_t total, std::int64_t position, std::int64_t length,
                 const LobId& id) {
    const std::size_t room = static_cast<std::size_t>(std::max<std::int64_t>(length, 0) + 3) / 4;
    std::vector<std::int32_t> r(3 + lpp::header_words + room, 0);
    r[1] = usr_;
    r[2] = s;
    std::int32_t* p = r.data() + 3;
    p[lpp::capacity] = static_cast<std::int32_t>(lpp::header_words + room);
    lob_pieces_set64(p, lpp::total_high, total);
    lob_pieces_set64(p, lpp::position_high, position);
    lob_pieces_set64(p, lpp::length_high, length);
    p[lpp::parameter] = column;
    std::ranges::copy(id, p + lpp::lob_id);
    dsgetlob3(r.data());
    PieceReply out;
    out.status = r[0];
    out.used = p[lpp::used];
    out.remaining = lob_pieces_word64(p, lpp::position_high);
    out.delivered = lob_pieces_word64(p, lpp::length_high);
    const auto* data = reinterpret_cast<const std::uint8_t*>(p + lpp::data);
    if (out.status == 0) out.bytes.assign(data, data + out.delivered);
    return out;
  }

  // The LOB column value of input parameter k: its id, then its length in as many digits as
  // the declared maximum has.
  static void bind_lob(std::int32_t s, std::int32_t k, const LobId& id, std::int32_t maximum, std::int32_t length) {
    const std::span<std::uint8_t> at = slot(s, k, true);
    ASSERT_GE(at.size(), sizeof(LobId));
    std::memcpy(at.data(), id.data(), sizeof(LobId));
    put_number(at.data() + sizeof(LobId), dglpr1_c(0, maximum), length);
  }
  static std::int32_t lobs_not_completed(std::int32_t s) { return pw(s, exec::stm::lobs_not_completed); }

  // Runs the INSERT of row 1 with the two LOBs, in a transaction that is committed.
  void insert_row(std::int32_t s, const LobId& blob, std::int32_t blob_bytes, const LobId& nclob,
                  std::int32_t characters) {
    const std::span<std::uint8_t> key = slot(s, 1, true);
    put_number(key.data(), 10, 1);
    ASSERT_NO_FATAL_FAILURE(bind_lob(s, blob_parameter, blob, blob_maximum, blob_bytes));
    ASSERT_NO_FATAL_FAILURE(bind_lob(s, nclob_parameter, nclob, nclob_characters, characters));
    EXPECT_GE(start_run(s), 0);
  }
};

// Both LOBs written in three pieces each, the row inserted with their ids, and a SELECT of the
// row reads them back in pieces byte for byte; the statement counts each LOB as incomplete
// until its last piece.
TEST_F(LobPiecesEndToEnd, ThreePiecesEachAreReadBackByteForByte) {
  const std::vector<std::uint8_t> blob = lob_pieces_pattern(40000, 3);
  const std::vector<std::uint8_t> nclob = lob_pieces_pattern(3 * nclob_characters, 11);
  std::int32_t s = 0;
  ASSERT_NO_FATAL_FAILURE(open_insert(s));
  const PieceReply first = put(s, blob_parameter, 40000, 1, std::span(blob).first(15000));
  ASSERT_EQ(first.status, 0);
  EXPECT_EQ(lobs_not_completed(s), 1);
  EXPECT_EQ(put(s, blob_parameter, 40000, 15001, std::span(blob).subspan(15000, 15000), first.id).status, 0);
  EXPECT_EQ(lobs_not_completed(s), 1);
  EXPECT_EQ(put(s, blob_parameter, 40000, 30001, std::span(blob).subspan(30000), first.id).status, 0);
  EXPECT_EQ(lobs_not_completed(s), 0);
  const LobId national = put_all(s, nclob_parameter, nclob, {10, 10, 10});
  EXPECT_EQ(lobs_not_completed(s), 0);
  EXPECT_NE(first.id, national);
  ASSERT_NO_FATAL_FAILURE(insert_row(s, first.id, 40000, national, nclob_characters));
  close_insert(s);

  const std::int32_t q = prepare(select_text, {});
  ASSERT_GT(q, 0);
  ASSERT_NO_FATAL_FAILURE(rows_begin());
  ASSERT_EQ(open_rows(q), 0);
  ASSERT_EQ(start_run(q), 0);
  LobId shown{};
  std::memcpy(shown.data(), slot(q, 1).data(), sizeof(LobId));
  EXPECT_EQ(shown, first.id) << "the row holds the written LOB";
  std::vector<std::uint8_t> read;
  for (std::int64_t position = 1; position <= 40000; position += 16000) {
    const PieceReply r = get(q, 1, 40000, position, 16000, shown);
    ASSERT_EQ(r.status, 0) << position;
    EXPECT_EQ(r.delivered, std::min<std::int64_t>(16000, 40001 - position));
    EXPECT_EQ(r.remaining, 40001 - position - r.delivered);
    EXPECT_EQ(r.used, lpp::header_words + (r.delivered + 3) / 4);
    read.insert(read.end(), r.bytes.begin(), r.bytes.end());
  }
  EXPECT_TRUE(read == blob);
  // The two columns are contiguous: N follows B's id and length in the output.
  const std::span<std::uint8_t> output = slot(q, 1);
  const std::size_t after_blob = sizeof(LobId) + static_cast<std::size_t>(dglbl1_c(0, blob_maximum));
  ASSERT_GE(output.size(), after_blob + sizeof(LobId));
  std::memcpy(shown.data(), output.data() + after_blob, sizeof(LobId));
  EXPECT_EQ(shown, national);
  std::vector<std::uint8_t> read_national;
  for (std::int64_t position = 1; position <= 30; position += 10) {
    const PieceReply r = get(q, 2, 30, position, 10, shown);
    ASSERT_EQ(r.status, 0) << position;
    read_national.insert(read_national.end(), r.bytes.begin(), r.bytes.end());
  }
  EXPECT_TRUE(read_national == nclob);
  EXPECT_EQ(compiled_statements::release(usr_, q), 0);
  rows_end();
}

// The bounds of a piece and of the parameter it belongs to.
TEST_F(LobPiecesEndToEnd, PiecesOutsideTheirLobOrParameterAreRefused) {
  std::int32_t s = 0;
  ASSERT_NO_FATAL_FAILURE(open_insert(s));
  const std::vector<std::uint8_t> bytes = lob_pieces_pattern(31, 5);
  const std::span<const std::uint8_t> none;
  struct Case {
    std::string_view what;
    std::int32_t parameter;
    std::int64_t total, position;
    std::size_t length;
    std::int32_t status;
  };
  for (const Case& k : {
           Case{"position total + 1", blob_parameter, 10, 11, 0, lpc::out_of_bounds},
           Case{"position 0", blob_parameter, 10, 0, 1, lpc::out_of_bounds},
           Case{"piece past the total", blob_parameter, 10, 1, 11, lpc::out_of_bounds},
           Case{"a parameter that is no LOB", 1, 10, 1, 10, lpc::no_lob_parameter},
           Case{"a parameter past the last", 4, 10, 1, 10, lpc::no_lob_parameter},
           Case{"BLOB beyond its maximum", blob_parameter, blob_maximum + 1, 1, 1, lpc::string_too_long},
           Case{"NCLOB of 10 characters, 31 bytes", nclob_parameter, 31, 1, 31, lpc::string_too_long},
           Case{"NCLOB of 10 characters, 30 bytes", nclob_parameter, 30, 1, 30, 0},
       }) {
    SCOPED_TRACE(k.what);
    const PieceReply r = put(s, k.parameter, k.total, k.position, std::span(bytes).first(k.length));
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(r.used, lpp::header_words);
    if (k.status != 0) {
      EXPECT_EQ(pw(usr_, usr_block::rvec_rcode), k.status);
    }
  }
  // A later piece of a LOB the directory does not know.
  const LobId unknown{12345, 678, 9};
  EXPECT_EQ(put(s, blob_parameter, 20, 11, std::span(bytes).first(10), unknown).status, lpc::not_in_directory);
  EXPECT_EQ(put(s, blob_parameter, 20, 11, none, unknown).status, lpc::not_in_directory);
  close_insert(s);
}

// A first piece that is the whole LOB leaves the count of incomplete LOBs as it was.
TEST_F(LobPiecesEndToEnd, AWholeFirstPieceLeavesNothingIncomplete) {
  std::int32_t s = 0;
  ASSERT_NO_FATAL_FAILURE(open_insert(s));
  const std::vector<std::uint8_t> value = lob_pieces_pattern(5000, 1);
  EXPECT_EQ(put(s, blob_parameter, 5000, 1, value).status, 0);
  EXPECT_EQ(lobs_not_completed(s), 0);
  EXPECT_EQ(put(s, blob_parameter, 5000, 1, std::span(value).first(100)).status, 0);
  EXPECT_EQ(lobs_not_completed(s), 1) << "a LOB begun";
  EXPECT_EQ(put(s, blob_parameter, 5000, 1, value).status, 0);
  EXPECT_EQ(lobs_not_completed(s), 1) << "a whole LOB changes nothing";
  close_insert(s);
}

// Reading at the end: the last piece leaves nothing remaining, asking for more than remains
// delivers the rest, a position past the end disagrees with the total, and a LOB id the
// directory does not know is refused.
TEST_F(LobPiecesEndToEnd, TheLastPieceDeliversOnlyTheRest) {
  const std::vector<std::uint8_t> value = lob_pieces_pattern(3000, 9);
  std::int32_t s = 0;
  ASSERT_NO_FATAL_FAILURE(open_insert(s));
  const LobId blob = put_all(s, blob_parameter, value, {3000});
  const LobId national = put_all(s, nclob_parameter, lob_pieces_pattern(3, 1), {3});
  ASSERT_NO_FATAL_FAILURE(insert_row(s, blob, 3000, national, 1));
  close_insert(s);

  const std::int32_t q = prepare(select_text, {});
  ASSERT_GT(q, 0);
  ASSERT_NO_FATAL_FAILURE(rows_begin());
  ASSERT_EQ(open_rows(q), 0);
  ASSERT_EQ(start_run(q), 0);
  struct Case {
    std::int64_t position, length, delivered, remaining;
    std::int32_t status;
  };
  for (const Case& k : {
           Case{2001, 1000, 1000, 0, 0},   // exactly the last piece
           Case{2501, 4000, 500, 0, 0},    // more than remains
           Case{3001, 10, 0, 0, 0},        // nothing remains
           Case{3002, 10, 0, 0, lpc::length_disagrees},
           Case{0, 10, 0, 0, lpc::out_of_bounds},
       }) {
    SCOPED_TRACE(k.position);
    const PieceReply r = get(q, 1, 3000, k.position, k.length, blob);
    EXPECT_EQ(r.status, k.status);
    EXPECT_EQ(r.delivered, k.delivered);
    EXPECT_EQ(r.remaining, k.remaining);
    if (k.status == 0) {
      EXPECT_TRUE(std::ranges::equal(r.bytes, std::span(value).subspan(static_cast<std::size_t>(k.position - 1),
                                                                        static_cast<std::size_t>(k.delivered))));
    }
  }
  LobId unknown = blob;
  unknown[1] += 1000;
  EXPECT_EQ(get(q, 1, 3000, 1, 10, unknown).status, lpc::not_in_directory);
  EXPECT_EQ(get(q, 3, 3000, 1, 10, blob).status, lpc::no_lob_parameter);
  EXPECT_EQ(compiled_statements::release(usr_, q), 0);
  rows_end();
}

}  // namespace
}  // namespace tavik::testing::lob_pieces_end_to_end_test
