/*
 * Tests both connection paths against a scripted channel that hands out prepared replies and
 * records what is opened, sent and closed. The fixture writes a small hosts file, points the
 * environment at it and unsets the other variables that could change a name. Most tests queue
 * replies, connect, and then compare the status words, the current connection and the channel's
 * counters. Connections are ended inside each round, since a name still in use would be refused in
 * the next.
 */
#include "client/request/connect.h"
#include "client/request/context.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "client/request/request_block.h"
#include "client/request/scripted_channel_test_support.h"
#include "client/request/transport.h"
#include "runtime/platform/test_support.h"
#include "server/comm/client_calls.h"

namespace tavik::client {
namespace {

using testing::ConnectionArea;
using testing::ScriptedChannel;
using testing::wire_bytes;
using testing::wire_words;
using tavik::testing::ScopedEnv;
using tavik::testing::TempDir;

// Turns a native word into big-endian order. Reversing twice gives the word back, so the same
// function builds replies and reads what was sent.
std::int32_t big(std::int32_t v) { return std::endian::native == std::endian::little ? testing::reversed(v) : v; }

// The defaults describe a reply that connects at level 36; each case changes just the fields it is
// about, some to values that contradict the rest of the message.
struct Reply {
  std::int32_t lowest = 8;
  std::int32_t highest = 36;
  std::string text = "SALES";
  std::int32_t status = 0;
  std::int32_t swap = 0;
  std::int32_t piece = 16000;
  std::int32_t code = handshake::code;
  std::int32_t length = -1;  // the reply's bytes; -1: header and text
};

// Lays out header and text as the peer would send them. The stated length goes into the header
// unchecked, so a case can claim more bytes than arrive.
std::vector<std::uint8_t> handshake_reply(const Reply& r) {
  const auto text = static_cast<std::int32_t>(r.text.size());
  const std::int32_t length = r.length >= 0 ? r.length : handshake::header_bytes + text;
  // Room is rounded up to whole words: "SALES" takes 10 + (5 + 3) / 4 = 12 words, or 48 bytes,
  // which the resize below cuts to the 45 stated.
  std::vector<std::int32_t> words(static_cast<std::size_t>(handshake::text + (text + 3) / 4), 0);
  const std::int32_t header[handshake::text] = {length, r.code, r.status, r.lowest, r.highest, 0, r.swap, r.piece, 0,
                                                text};
  for (std::int32_t k = 0; k < handshake::text; ++k) words[static_cast<std::size_t>(k)] = big(header[k]);
  std::memcpy(words.data() + handshake::text, r.text.data(), r.text.size());
  auto bytes = wire_bytes(words);
  // Cuts but does not extend: a length of 39 really sends 39 bytes, while 2000000 still sends the
  // 48 that were built and is false in the header only.
  bytes.resize(static_cast<std::size_t>(std::min<std::int32_t>(length, static_cast<std::int32_t>(bytes.size()))));
  return bytes;
}

std::string redirect_text(std::initializer_list<std::string_view> fields) {
  std::string text;
  // Every field gets its NUL, empty ones too, because position tells the fields apart: an empty
  // first field, "node2", an empty third and "TCP" make 1 + 6 + 1 + 4 = 12 bytes.
  for (std::string_view f : fields) (text += f) += '\0';
  return text;
}

class Connect : public ::testing::Test {
 protected:
  Connect() {
    // "sales" is a local line with a home; after REMOTE: the "central" line gives node, protocol,
    // an empty interface, the service, and the name "hq" to send instead of its own.
    hosts_ = dir_.write_file("sqlhosts", "sales /db/sales\nREMOTE:\ncentral node1 TCP '' 2000 hq\n");
    hosts_env_.emplace("TAVIK_SQLHOSTS", hosts_.c_str());
  }
  struct Outcome {
    std::array<std::int32_t, connect_status::words> status{};
    std::string service, protocol;
  };
  // The buffers are twice the permitted name size so that a name of 129 bytes can be copied in and
  // reach dsneb4's own length check.
  Outcome connect(std::string name, std::string connection = "") {
    Outcome out;
    std::array<char, 2 * name_bytes> n{};
    std::array<char, 2 * name_bytes> c{};
    std::memcpy(n.data(), name.data(), name.size());
    std::memcpy(c.data(), connection.data(), connection.size());
    auto nl = static_cast<std::int32_t>(name.size());
    auto cl = static_cast<std::int32_t>(connection.size());
    std::array<char, target_bytes::service> service{};
    std::array<char, target_bytes::protocol> protocol{};
    dsneb4(out.status.data(), n.data(), &nl, c.data(), &cl, service.data(), protocol.data());
    out.service = service.data();
    out.protocol = protocol.data();
    return out;
  }
  // Starts from status 0 because dsnee4 does not replace an error that is already there with the
  // result of the close.
  std::int32_t end() {
    std::int32_t status[2] = {0, -1};
    dsnee4(status);
    return status[0];
  }
  std::int32_t current() const { return process_buffer()[com5::current]; }

  ScriptedChannel channel_;
  ConnectionArea area_;
  TempDir dir_;
  std::string hosts_;
  // Optional because the path is known only once the constructor has written the file. Being
  // declared after the directory, it is destroyed before it.
  std::optional<ScopedEnv> hosts_env_;
  // Unset so that a data-source file, home directory or default database of the machine running
  // the tests cannot change the names.
  ScopedEnv odbcini_{"ODBCINI", nullptr}, tavik_odbcini_{"TAVIK_ODBCINI", nullptr}, home_{"HOME", nullptr},
      database_{"TAVIK_DATABASE", nullptr};
};

// Walks through the ways a handshake can end and checks that failure closes the channel exactly
// once and leaves nothing current.
TEST_F(Connect, HandshakeOutcomes) {
  struct Case {
    const char* what;
    Reply reply;
    std::int32_t piece;  // bytes one receive hands out
    std::int32_t status;
    std::int32_t level;
  };
  // The client offers levels 8 to 36, so a peer's 8 to 40 settles at 36 and 37 to 40 has nothing
  // in common. A piece of 1 << 20 exceeds every reply here, so it arrives in one receive, while 3
  // splits even the 40-byte header.
  const Case cases[] = {
      {"levels 8..40 meet at 36", {.highest = 40}, 1 << 20, 0, 36},
      {"reply read in pieces shorter than its header", {.highest = 30}, 3, 0, 30},
      {"levels 37..40 do not meet", {.lowest = 37, .highest = 40}, 1 << 20, connect_code::incompatible, 0},
      {"reply of 39 bytes", {.text = "", .length = 39}, 1 << 20, connect_code::incompatible, 0},
      {"another code", {.code = -31}, 1 << 20, connect_code::bad_handshake, 0},
      {"engine refuses", {.status = -18501}, 1 << 20, -18501, 0},
      {"reply text that does not fit the record", {.text = std::string(624, 't')}, 1 << 20,
       connect_code::bad_handshake, 0},
      {"reply longer than the buffer", {.length = 2000000}, 1 << 20, code::reply_too_long, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    channel_->replies = {handshake_reply(k.reply)};
    channel_->piece = k.piece;
    channel_->closes = 0;
    const Outcome out = connect("sales");
    EXPECT_EQ(out.status[connect_status::status], k.status);
    EXPECT_EQ(out.status[connect_status::level], k.level);
    // Checked for failures too: protocol and service are filled from the hosts line, whatever the
    // handshake brings.
    EXPECT_EQ(out.protocol, "local");
    EXPECT_EQ(out.service, "");
    // A connection that succeeded holds its channel open until its only name ends; one that failed
    // has closed it already.
    if (k.status == 0) {
      EXPECT_NE(current(), 0);
      EXPECT_EQ(channel_->closes, 0);
      EXPECT_EQ(end(), 0);
      EXPECT_EQ(channel_->closes, 1);
    } else {
      EXPECT_EQ(current(), 0);
      EXPECT_EQ(channel_->closes, 1);
    }
    EXPECT_EQ(current(), 0);
  }
}

TEST_F(Connect, SendsTheHandshakeBigEndianAndTakesSwapAndPieceSize) {
  channel_->replies = {handshake_reply({.swap = 1, .piece = 100})};
  channel_->send_size = 4096;
  const Outcome out = connect("sales");
  ASSERT_EQ(out.status[0], 0);
  ASSERT_EQ(channel_->sent.size(), 1u);
  // The header's 40 bytes and the 5 of "sales", without padding to a whole word.
  ASSERT_EQ(channel_->sent[0].size(), 45u);
  const auto sent = wire_words(channel_->sent[0]);
  // The first word is 12, ten header words and two for the name. Further on stand the offered
  // levels 8 and 36, the receive size of 300000 and the name's length of 5.
  const std::int32_t header[handshake::text] = {12, -32, 0, 8, 36, 921, 0, 300000, 29, 5};
  for (std::int32_t k = 0; k < handshake::text; ++k) {
    if (k != request::status) {
      EXPECT_EQ(big(sent[static_cast<std::size_t>(k)]), header[k]) << k;
    }
  }
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(sent.data() + handshake::text), 5), "sales");
  // The channel notes a target as name, node, service, protocol and interface, parted by bars; for
  // a local line the home stands as the node.
  EXPECT_EQ(channel_->opened, (std::vector<std::string>{"sales|/db/sales||local|"}));
  const std::int32_t* record = current_connection();
  // Swap must reach both the connection record and the process buffer, which keeps a copy for the
  // current connection.
  EXPECT_EQ(record[net_record::swap], 1);
  EXPECT_EQ(process_buffer()[com5::swap], 1);
  // The channel's own 4096 is expected here although the reply named 100.
  EXPECT_EQ(record[net_record::send_size], 4096);
  EXPECT_EQ(end(), 0);
}

TEST_F(Connect, EnginesBelowLevelTwentyGetTheBeginRequest) {
  // Level 19 leads to a second exchange. Its reply is 12 bytes in native order, unlike the
  // handshake, with status -9 as the third word.
  channel_->replies = {handshake_reply({.highest = 19}), wire_bytes(std::vector<std::int32_t>{12, 35, -9})};
  const Outcome out = connect("sales");
  // The engine's answer to the begin request decides the connect: its -9 is returned and the
  // channel closed, though the handshake itself went well.
  EXPECT_EQ(out.status[0], -9);
  ASSERT_EQ(channel_->sent.size(), 2u);
  const auto begin = wire_words(channel_->sent[1]);
  // Six words of header and 10 bytes of text, rounded up to three words, give 9 words, the 36
  // bytes stated in the first.
  ASSERT_EQ(begin.size(), 9u);
  EXPECT_EQ((std::vector<std::int32_t>(begin.begin(), begin.begin() + 6)),
            (std::vector<std::int32_t>{36, 35, 0, -1, 5, 5}));
  // The text joins the name from the engine's reply and the name that was asked for; the two fives
  // before it are their lengths.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(begin.data() + 6), 10), "SALESsales");
  EXPECT_EQ(channel_->closes, 1);
}

TEST_F(Connect, RedirectsAreFollowedUpToTenAttempts) {
  const auto hop = handshake_reply({.text = redirect_text({"", "node2", "", "TCP"}), .status = handshake::redirect});
  // With 9 redirects the tenth attempt meets the good reply. With 10 the tenth is redirected again
  // and the limit ends it, so both rounds open exactly ten channels.
  for (std::int32_t hops : {9, 10}) {
    SCOPED_TRACE(hops);
    channel_->replies.assign(static_cast<std::size_t>(hops), hop);
    channel_->replies.push_back(handshake_reply({}));
    channel_->opened.clear();
    const Outcome out = connect("sales");
    EXPECT_EQ(out.status[0], hops == 9 ? 0 : connect_code::too_many_redirects);
    ASSERT_EQ(channel_->opened.size(), 10u);
    // Empty redirect fields are taken differently: the name stays "sales", while the service is
    // empty in the new target.
    EXPECT_EQ(channel_->opened[1], "sales|node2||TCP|");
    EXPECT_EQ(out.protocol, "TCP");
    if (hops == 9) {
      EXPECT_EQ(end(), 0);
    }
    // After ten redirects the good reply is still queued and would answer the next connect.
    channel_->replies.clear();
  }
  // A peer may not send a network target to a local home.
  channel_->replies = {
      handshake_reply({.text = redirect_text({"other", "/tmp/home", "", "local"}), .status = handshake::redirect})};
  EXPECT_EQ(connect("central").status[0], connect_code::bad_handshake);
  EXPECT_EQ(current(), 0);
}

TEST_F(Connect, ConnectionNamesShareOneConnection) {
  // One reply is enough, because the second name must join without a handshake of its own.
  channel_->replies = {handshake_reply({})};
  const Outcome a = connect("sales", "a");
  ASSERT_EQ(a.status[0], 0);
  const Outcome b = connect("sales", "b");
  ASSERT_EQ(b.status[0], 0);
  EXPECT_EQ(channel_->opens, 1);
  EXPECT_EQ(b.status[connect_status::level], 36);
  // A joined connection tried no hosts line, so it has no node to report.
  EXPECT_EQ(b.status[connect_status::node_length], 0);
  const std::int32_t connection = current();

  // A name in use is refused and the current connection stays.
  EXPECT_EQ(connect("central", "a").status[0], connect_code::already_connected);
  EXPECT_EQ(current(), connection);

  std::array<char, name_bytes> name{'a'};
  std::int32_t length = 1;
  std::int32_t pair[2] = {-1, 0};
  // The call replaces "a" in the buffer by "sales" and makes "a" current, which is why the later
  // end drops that name and not "b".
  dsnes4(pair, name.data(), &length);
  EXPECT_EQ(pair[0], 0);
  EXPECT_EQ(pair[1], a.status[connect_status::name_record]);
  EXPECT_EQ(std::string(name.data(), static_cast<std::size_t>(length)), "sales");
  // The former call left the database name's length of 5 here.
  length = 1;
  name[0] = 'x';
  // An unknown name must leave "a" current; the end below depends on it.
  dsnes4(pair, name.data(), &length);
  EXPECT_EQ(pair[0], connect_code::unknown_name);

  EXPECT_EQ(end(), 0);  // ends "a"
  // Nothing is current although "b" still holds the connection open: dsnee4 does not move on to
  // another name.
  EXPECT_EQ(current(), 0);
  EXPECT_EQ(channel_->closes, 0);
  // "b" is picked up again by the record index its connect returned, and leads to the same
  // connection as before.
  pair[1] = b.status[connect_status::name_record];
  dsnec4(pair);
  EXPECT_EQ(pair[0], 0);
  EXPECT_EQ(current(), connection);
  EXPECT_EQ(end(), 0);
  EXPECT_EQ(channel_->closes, 1);
  EXPECT_EQ(process_buffer()[com5::list_head], 0);
  EXPECT_EQ(end(), 0);  // nothing current
}

TEST_F(Connect, LinesAreTriedUntilOneConnects) {
  std::ofstream(hosts_) << "sales /db/gone\nsales /db/sales\nREMOTE:\ncentral node1 TCP '' 2000 hq\n";
  // Applies to one open: the first line fails, the second line of the same name opens and gets the
  // first reply.
  channel_->fail_open = -21012;
  channel_->replies = {handshake_reply({}), handshake_reply({})};
  const Outcome local = connect("sales");
  EXPECT_EQ(local.status[0], 0);
  EXPECT_EQ(channel_->opened, (std::vector<std::string>{"sales|/db/gone||local|", "sales|/db/sales||local|"}));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&local.status[connect_status::node]),
                        static_cast<std::size_t>(local.status[connect_status::node_length])),
            "/db/sales");

  // The remote line sends its sixth field; the connection keeps the local name.
  const Outcome remote = connect("central");
  EXPECT_EQ(remote.status[0], 0);
  EXPECT_EQ(channel_->opened.back(), "hq|node1|2000|TCP|");
  EXPECT_EQ(remote.service, "2000");
  // The record carries the name from the hosts line, not the "hq" that was sent, so a later
  // connect to "central" would find and join it.
  const std::int32_t* record = current_connection();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(record + net_record::name),
                        static_cast<std::size_t>(record[net_record::name_length])),
            "central");
  EXPECT_EQ(end(), 0);
  // "sales" is still open underneath and is chosen by its index so that it can be ended as well.
  std::int32_t pair[2] = {0, local.status[connect_status::name_record]};
  dsnec4(pair);
  EXPECT_EQ(end(), 0);
}

// Covers the refusals that come before a channel is opened, which the count at the end confirms
// for all of them together.
TEST_F(Connect, RefusedBeforeAnyChannel) {
  struct Case {
    const char* what;
    std::string name, connection;
    std::int32_t status;
  };
  const Case cases[] = {
      {"database name over 128 bytes", std::string(129, 'd'), "", connect_code::name_too_long},
      {"not in the file", "nowhere", "", -18500},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    const Outcome out = connect(k.name, k.connection);
    EXPECT_EQ(out.status[0], k.status);
    EXPECT_EQ(out.status[connect_status::name_record], 0);
  }
  std::array<std::int32_t, connect_status::words> status{};
  std::array<char, name_bytes> n{'s'};
  std::int32_t nl = 1;
  // Only the length is too large. The call must refuse before it reads the buffer, which holds
  // just 128 bytes, so it is made directly here.
  std::int32_t cl = 129;
  char service[target_bytes::service];
  char protocol[target_bytes::protocol];
  dsneb4(status.data(), n.data(), &nl, n.data(), &cl, service, protocol);
  EXPECT_EQ(status[0], connect_code::connection_name_too_long);
  EXPECT_EQ(status[1], -1);

  // Without an area the first allocation yields index 0, which is reported as exhausted.
  set_connection_area(nullptr);
  EXPECT_EQ(connect("sales").status[0], connect_code::area_exhausted);
  set_connection_area(area_.base());
  EXPECT_EQ(channel_->opens, 0);
}

TEST_F(Connect, DataSourceNamesTheDatabase) {
  // The wanted section follows another with its own DATABASE and differs in case from the name
  // asked for; spaces around the key and value must be dropped.
  const std::string ini = dir_.write_file(
      "odbc.ini", "[OTHER]\nDATABASE=wrong\n[Sales_DSN]\nServer = x\nDatabase  =  sales  \n[DEFAULT]\nDATABASE=dflt\n");
  struct Case {
    const char* what;
    const char* odbcini;
    std::string name;
    std::string mapped;
  };
  const Case cases[] = {
      {"section found without case, value trimmed", ini.c_str(), "sales_dsn", "sales"},
      {"empty name takes the default section", ini.c_str(), "", "dflt"},
      {"no section keeps the name", ini.c_str(), "nosuch", "nosuch"},
      {"no file named keeps the name", nullptr, "sales_dsn", "sales_dsn"},
      {"a file that cannot be opened keeps the name", "/nonexistent/odbc.ini", "sales_dsn", "sales_dsn"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    ScopedEnv odbcini("ODBCINI", k.odbcini);
    std::array<char, name_bytes> name{};
    std::memcpy(name.data(), k.name.data(), k.name.size());
    auto length = static_cast<std::int32_t>(k.name.size());
    // Starts at -1 so that a 0 shows the call has written it, also where the name is merely kept.
    std::int32_t status = -1;
    dsndd5(&status, name.data(), &length);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(std::string(name.data(), static_cast<std::size_t>(length)), k.mapped);
  }
  // The file found through HOME, and a key line without a value.
  dir_.write_file(".odbc.ini", "[S]\nDATABASE\n");
  // The fixture has unset ODBCINI, so the file in the home directory is the one read. Its key has
  // no value, and the name keeps its length of 1.
  ScopedEnv home("HOME", dir_.path().c_str());
  std::array<char, name_bytes> name{'s'};
  std::int32_t length = 1;
  std::int32_t status = -1;
  dsndd5(&status, name.data(), &length);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(length, 1);
  // The same file now holds a line of 1001 characters, which is an error rather than a name kept
  // as it was.
  dir_.write_file(".odbc.ini", "[S]\n" + std::string(1001, 'x') + "\n");
  dsndd5(&status, name.data(), &length);
  EXPECT_EQ(status, connect_code::data_source_error);
}

// Until the multi-user channels exist, the communication module answers a local line with
// -21016; the connect passes it on and leaves the previous connection current.
TEST_F(Connect, LocalChannelRefusalPassesThrough) {
  channel_->replies = {handshake_reply({})};
  ASSERT_EQ(connect("central", "before").status[0], 0);
  const std::int32_t before = current();
  ScopedEnv mode_variable("TAVIK_MODE", nullptr);
  // The former calls are kept and put back before the end, because the connection to "central" was
  // opened on the scripted channel and must be closed there.
  const ChannelCalls scripted = install_channel(real_channel());
  std::int32_t mode = server::comm::connection_mode::server;
  dsmod0(&mode);
  const Outcome out = connect("sales");
  dsmod0(&mode);
  EXPECT_EQ(out.status[0], -21016);
  EXPECT_EQ(out.protocol, "local");
  // dsneb4 had made its new record current for the attempt, so this shows that the saved words
  // were restored.
  EXPECT_EQ(current(), before);
  install_channel(scripted);
  EXPECT_EQ(end(), 0);
}

}  // namespace
}  // namespace tavik::client

namespace tavik::client {
namespace {

// Runs the whole life of a context, connect and end, and counts the messages to show which engines
// get the begin and end requests.
TEST_F(Connect, ContextConnectsOnItsOwnChannel) {
  struct Case {
    const char* what;
    std::string hosts;
    Reply reply;
    std::int32_t status;
    std::int32_t sent;  // messages on the channel through the end
  };
  // One message is the handshake alone, as for a modern or a refused engine. At level 19 there are
  // three: handshake, begin and end.
  const Case cases[] = {
      {"modern engine", "sales, /db/sales\n", {}, 0, 1},
      {"old engine gets begin and end", "sales /db/sales\n", {.highest = 19}, 0, 3},
      {"refused handshake closes the context", "sales /db/sales\n", {.code = 7}, connect_code::bad_handshake, 1},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    std::ofstream(hosts_) << k.hosts;
    // All three replies are queued in each round. The modern engine leaves two unused, and the
    // assignment drops them before the next round.
    channel_->replies = {handshake_reply(k.reply), wire_bytes(std::vector<std::int32_t>{12, 35, 0}),
                         wire_bytes(std::vector<std::int32_t>{12, 36, 0})};
    channel_->sent.clear();
    channel_->closes = 0;
    std::array<std::int32_t, context::words> ctx{};
    // The caller's receive size must be in the channel record before the connect. It is offered in
    // the handshake and still stands there afterwards.
    ctx[context::channel + testing::cr::maxrcv] = 5000;
    std::vector<std::int32_t> block(512, 0);
    std::array<char, name_bytes> name{'s', 'a', 'l', 'e', 's'};
    std::int32_t length = 5;
    std::array<char, target_bytes::node> node{};
    std::array<char, target_bytes::service> service{};
    std::array<char, target_bytes::protocol> protocol{};
    std::int32_t status = -1;
    dsneb5(ctx.data(), block.data(), &status, name.data(), &length, node.data(), service.data(), protocol.data());
    EXPECT_EQ(status, k.status);
    ASSERT_FALSE(channel_->sent.empty());
    const auto shake = wire_words(channel_->sent[0]);
    // The context path states the header's 40 bytes here, where the process-wide path states 12
    // words for the same name.
    EXPECT_EQ(big(shake[0]), 40);
    EXPECT_EQ(big(shake[handshake::piece]), 5000);
    EXPECT_EQ(std::string(node.data()), "");
    EXPECT_EQ(std::string(protocol.data()), "local");
    if (k.status != 0) {
      // The failed attempt has closed the context itself, so the round ends without dsnee5.
      EXPECT_EQ(ctx[context::state], context_state::closed);
      EXPECT_EQ(ctx[context::channel + testing::cr::chid], 0);
      EXPECT_EQ(channel_->closes, 1);
      continue;
    }
    EXPECT_EQ(ctx[context::state], context_state::ready);
    EXPECT_EQ(ctx[context::level], k.reply.highest);
    EXPECT_EQ(ctx[context::channel + testing::cr::maxrcv], 5000);
    dsnee5(ctx.data(), block.data(), &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ctx[context::state], context_state::closed);
    EXPECT_EQ(ctx[context::level], 0);
    EXPECT_EQ(channel_->closes, 1);
    EXPECT_EQ(static_cast<std::int32_t>(channel_->sent.size()), k.sent);
  }
}

}  // namespace
}  // namespace tavik::client
