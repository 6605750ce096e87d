// A small client of the request road: it opens the in-process channel with protocol
// "single" (which loads the engine library by its bare name), shakes hands, which starts the
// engine, logs in and then sends request blocks through dsncs0_c and reads the replies
// through dsncr0_c, as the client library does, reading only the reply words. Values travel
// in the packed forms the statement descriptor gives: a number in its internal decimal
// form, a text with its indicator, blank-padded, a varying one with its length field, a LOB
// as its id and length. Nothing here reaches into the engine's memory, so the tests and the
// benchmarks of the road share it.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "exec/records/statement_area_layout.h"
#include "runtime/text/login_password.h"
#include "server/comm/client_calls.h"
#include "server/comm/comm_kernel.h"
#include "server/entry/request_codes.h"
#include "server/requests/compile_record.h"
#include "server/requests/lob_pieces.h"
#include "server/requests/message_texts.h"
#include "server/requests/row_payload.h"
#include "server/session/channels.h"
#include "types/cast/statement_descriptor.h"
#include "types/cast/type_codes.h"
#include "types/decimal/decimal_binary.h"
#include "types/decimal/decimal_text.h"
#include "types/decimal/direct_integer.h"

namespace tavik::testing::road {

namespace blk = server::entry::block;
namespace crec = server::requests::compile_record;
namespace creply = server::requests::compile_reply;
namespace sdw = statement_descriptor;
namespace rp = server::requests::row_payload;
namespace lpp = server::requests::lob_pieces::piece;
namespace mp = server::requests::message_texts::message_payload;
namespace chr = server::comm::channel_record;

struct Null {
  bool operator==(const Null&) const = default;
};
// A value: NULL, a text (for a number its digits, "12.50"), a LOB's id and length, or a whole
// number given in binary (an input only: a number item takes it as a client's integer bind).
struct LobValue {
  std::array<std::int32_t, lpp::lob_id_words> id{};
  std::int64_t length = 0;  // characters for a national LOB, else bytes
  bool operator==(const LobValue&) const = default;
};
using Value = std::variant<Null, std::string, LobValue, std::int64_t>;
using Row = std::vector<Value>;

// One described item of a statement: its host type code, length or precision, scale, for a
// parameter of a CALL its mode (sdw::mode_*; mode_none for any other item), and its label
// (empty when it has none).
struct Item {
  std::int32_t type = 0;
  std::int32_t length = 0;
  std::int32_t scale = 0;
  std::int32_t mode = sdw::mode_none;
  std::string label;
};

struct Prepared {
  std::int32_t status = 0;
  std::int32_t statement = 0;
  std::int32_t class_word = 0;
  std::vector<Item> results;
  std::vector<Item> parameters;
  std::vector<std::int32_t> reply;  // the descriptor's words
};

struct Executed {
  std::int32_t status = 0;
  std::int32_t rows = 0;
};

// A CALL's run: its status and the values of its OUT and INOUT parameters, in their order.
struct Called {
  std::int32_t status = 0;
  Row outputs;
};

struct Fetched {
  std::int32_t status = 0;
  std::vector<Row> rows;
  std::vector<std::size_t> batches;  // the rows of each reply
};

struct Piece {
  std::int32_t status = 0;
  std::array<std::int32_t, lpp::lob_id_words> id{};
  std::int64_t remaining = 0;       // a get's
  std::vector<std::uint8_t> bytes;  // a get's
};

inline constexpr std::int32_t road_protocol_level = 36;
inline constexpr std::int32_t road_handshake_words = 10;
inline constexpr std::int32_t road_implicit_start = 1;  // a transaction begins with the first statement
inline constexpr std::int32_t road_commit = 0;
inline constexpr std::int32_t road_rollback = 5;
// Request words of the execute and fetch requests: the row payload from word 8; of a fetch's
// reply, word 5 is 1 while the cursor has rows left and word 6 the rows a change touched.
inline constexpr std::size_t road_more_word = 5;
inline constexpr std::size_t road_rows_word = 6;
inline constexpr std::size_t road_payload_word = 8;
// Of a CALL's execute request (93), word 5 counts the input sets.
inline constexpr std::size_t road_sets_word = 5;
// The compile request: the reply area from word 6, the compile record from word 9.
inline constexpr std::size_t road_reply_word = 6;
inline constexpr std::size_t road_record_word = 9;
// The payloads of the message and LOB piece requests start at word 5.
inline constexpr std::size_t road_message_word = 5;
inline constexpr std::size_t road_piece_word = 5;

inline std::int32_t road_big_endian(std::int32_t v) {
  if constexpr (std::endian::native == std::endian::big) return v;
  const auto u = static_cast<std::uint32_t>(v);
  return static_cast<std::int32_t>((u >> 24) | ((u >> 8) & 0xFF00u) | ((u << 8) & 0xFF0000u) | (u << 24));
}

// Decimal digits of a positive number: the precision of a varying text's length field.
constexpr std::int32_t road_digits(std::int32_t n) {
  std::int32_t d = 1;
  for (; n >= 10; n /= 10) ++d;
  return d;
}

// Bytes of one value of a described item in a row or an input set.
inline std::size_t road_item_bytes(const Item& item) {
  return static_cast<std::size_t>(lrsndtypestoragesize1_c(std::abs(item.type), item.length, item.scale));
}
inline std::int32_t road_words(const std::vector<Item>& items) {
  std::size_t bytes = 0;
  for (const Item& item : items) bytes += road_item_bytes(item);
  return static_cast<std::int32_t>((bytes + 3) / 4);
}

inline bool road_is_text(std::int32_t type) {
  namespace ht = host_type;
  return type == ht::character || type == ht::varchar || type == ht::nchar || type == ht::nvarchar;
}
inline bool road_is_lob(std::int32_t type) {
  namespace ht = host_type;
  return type == ht::blob || type == ht::clob || type == ht::nclob;
}

// A number's packed form of `precision` digits and `scale` from its text; false when the
// text is no number.
inline bool road_put_number(std::uint8_t* at, std::int32_t precision, std::int32_t scale,
                            std::string_view text) {
  const std::array<std::int32_t, 3> desc{0, precision, scale};
  std::int32_t status = 0;
  mdrcxc_c(&status, at, desc.data(), reinterpret_cast<const std::uint8_t*>(text.data()), 0,
           static_cast<std::int32_t>(text.size()));
  return status == 0;
}
// A packed number as its text in fixed form with `scale` decimals.
inline std::string road_number_text(const std::uint8_t* at, std::int32_t precision, std::int32_t scale) {
  const std::array<std::int32_t, 3> desc{0, precision, scale};
  std::array<std::uint8_t, 64> text{};
  std::int32_t status = 0;
  constexpr std::int32_t integer_form = -2;
  mdrccx_c(&status, text.data(), 0, static_cast<std::int32_t>(text.size()), scale > 0 ? scale : integer_form,
           at, desc.data());
  if (status < 0) return "<bad number>";
  std::string shown(text.begin(), text.end());
  const auto first = shown.find_first_not_of(' ');
  const auto last = shown.find_last_not_of(std::string_view("\0 ", 2));
  return first == std::string::npos ? std::string() : shown.substr(first, last - first + 1);
}

// Puts `value` into the bytes of one item; false when it does not fit the item.
inline bool road_put_value(std::span<std::uint8_t> at, const Item& item, const Value& value) {
  namespace ht = host_type;
  const std::int32_t type = std::abs(item.type);
  if (std::holds_alternative<Null>(value)) {
    std::ranges::fill(at, exec::indicator_null);
    return true;
  }
  if (const auto* lob = std::get_if<LobValue>(&value)) {
    if (!road_is_lob(type) || at.size() < sizeof(lob->id)) return false;
    std::memcpy(at.data(), lob->id.data(), sizeof(lob->id));
    return road_put_number(at.data() + sizeof(lob->id),
                           static_cast<std::int32_t>(2 * (at.size() - sizeof(lob->id)) - 4), 0,
                           std::to_string(lob->length));
  }
  if (const auto* integer = std::get_if<std::int64_t>(&value)) {
    if (road_is_text(type) || road_is_lob(type)) return road_put_value(at, item, std::to_string(*integer));
    const std::array<std::int32_t, 3> desc{0, item.length, item.scale};
    std::int32_t status = 0;
    mdrcx64_c(&status, at.data(), desc.data(), *integer);
    return status == 0;
  }
  const std::string& text = std::get<std::string>(value);
  if (!road_is_text(type)) return road_put_number(at.data(), item.length, item.scale, text);
  if (text.size() > static_cast<std::size_t>(item.length)) return false;
  // A national character is three bytes, the character's code last.
  const std::size_t unit = type == ht::nchar || type == ht::nvarchar ? 3 : 1;
  at[0] = exec::indicator_present;
  for (std::size_t k = 0; k < static_cast<std::size_t>(item.length); ++k) {
    std::fill_n(at.begin() + static_cast<std::ptrdiff_t>(1 + unit * k), unit - 1, std::uint8_t{0});
    at[unit * (k + 1)] = static_cast<std::uint8_t>(k < text.size() ? text[k] : ' ');
  }
  if (type == ht::varchar || type == ht::nvarchar) {
    return road_put_number(at.data() + 1 + unit * static_cast<std::size_t>(item.length),
                           road_digits(item.length), 0, std::to_string(text.size()));
  }
  return true;
}

// The values of a delivered row's packed bytes: a number as its text, a text without its
// trailing blanks, a LOB as its id and length.
inline Row road_decoded_row(std::span<const std::uint8_t> area, const std::vector<Item>& columns) {
  namespace ht = host_type;
  Row row;
  std::size_t at = 0;
  for (const Item& c : columns) {
    const std::int32_t type = std::abs(c.type);
    const std::size_t bytes = road_item_bytes(c);
    if (at + bytes > area.size()) {
      row.emplace_back(std::string("<beyond the row>"));
      break;
    }
    const std::uint8_t* v = area.data() + at;
    at += bytes;
    if (road_is_lob(type)) {
      LobValue lob;
      std::memcpy(lob.id.data(), v, sizeof(lob.id));
      const auto precision = static_cast<std::int32_t>(2 * (bytes - sizeof(lob.id)) - 4);
      lob.length = std::stoll("0" + road_number_text(v + sizeof(lob.id), precision, 0));
      row.emplace_back(lob);
      continue;
    }
    if (v[0] == exec::indicator_null) {
      row.emplace_back(Null{});
      continue;
    }
    if (!road_is_text(type)) {
      row.emplace_back(road_number_text(v, c.length, c.scale));
      continue;
    }
    const std::size_t unit = type == ht::nchar || type == ht::nvarchar ? 3 : 1;
    auto n = static_cast<std::size_t>(c.length);
    if (type == ht::varchar || type == ht::nvarchar) {
      const std::string given = road_number_text(v + 1 + unit * n, road_digits(c.length), 0);
      n = std::min<std::size_t>(n, static_cast<std::size_t>(std::max(0, std::atoi(given.c_str()))));
    }
    std::string text;
    for (std::size_t k = 0; k < n; ++k) text.push_back(static_cast<char>(v[unit * (k + 1)]));
    text.erase(text.find_last_not_of(' ') + 1);
    row.emplace_back(std::move(text));
  }
  return row;
}

// One channel to the engine and one session on it.
class RoadClient {
 public:
  RoadClient() = default;
  RoadClient(const RoadClient&) = delete;
  RoadClient& operator=(const RoadClient&) = delete;
  ~RoadClient() { close(); }

  // Opens the channel to `database` in `home`, shakes hands (which starts the engine) and
  // logs `user` in: 0, or the first failure's code.
  std::int32_t open(std::string_view database, const std::string& home, std::string_view user,
                    std::string_view password) {
    std::string name(database);
    std::string protocol = "single";
    std::string interface;
    record_ = {};
    ::dsnco0(record_.data(), name.data(), home.c_str(), "", protocol.data(), interface.data());
    if (record_[chr::result] != 0) return record_[chr::result];
    opened_ = true;
    if (const std::int32_t s = shake(database); s != 0) return s;
    return connect(user, password);
  }
  // Disconnects every session (88) and closes the channel, which stops the engine.
  void close() {
    for (const std::int32_t s : sessions_) {
      std::vector<std::int32_t> block{5, 88, 0, s, 0, 0};
      send(block, 5);
    }
    sessions_.clear();
    session_ = 0;
    if (opened_) ::dsncc0(record_.data());
    opened_ = false;
  }
  // Another session on the same channel, logged in as `user`: its number, or the failure.
  std::int32_t add_session(std::string_view user, std::string_view password) {
    const std::int32_t current = session_;
    const std::int32_t s = connect(user, password);
    const std::int32_t added = s == 0 ? session_ : s;
    session_ = current;
    return added;
  }
  // Code 88: ends `session`, as its client's disconnect does: 0 or the failure.
  std::int32_t disconnect(std::int32_t session) {
    std::vector<std::int32_t> block{5, 88, 0, session, 0, 0};
    const std::int32_t replied = send(block, 5);
    std::erase(sessions_, session);
    if (session_ == session) session_ = 0;
    return replied < 0 ? replied : block[blk::status];
  }
  // The session the next requests go to.
  void use(std::int32_t session) { session_ = session; }
  std::int32_t session() const { return session_; }
  const std::array<std::int32_t, chr::words>& channel_record() const { return record_; }

  // One request block with `sent` words: the reply's words, or the channel's failure
  // (negative). The block grows to its capacity for the reply; word 0 is set here.
  std::int32_t send(std::vector<std::int32_t>& block, std::size_t sent) {
    block[blk::length] = static_cast<std::int32_t>(sent);
    auto* bytes = reinterpret_cast<std::uint8_t*>(block.data());
    ::dsncs0_c(record_.data(), bytes, 0, static_cast<std::int32_t>(4 * sent));
    if (record_[chr::result] != 0) return record_[chr::result];
    ::dsncr0_c(record_.data(), bytes, 0, static_cast<std::int32_t>(4 * block.size()), 0);
    if (record_[chr::result] != 0) return record_[chr::result];
    return record_[chr::count] / 4;
  }

  // A compile request: code 118 (the text in its national form) with `option`, the
  // statement described by its reply; `scroll` 1 asks for the scrollable form.
  Prepared prepare(std::string_view sql, std::int32_t option = 3, std::int32_t code = 118,
                   std::int32_t scroll = 0) {
    const auto characters = static_cast<std::int32_t>(sql.size());
    const std::int32_t width = code == 118 ? 3 : 1;
    const std::int32_t record_words = crec::header_words + (width * characters + 3) / 4;
    std::vector<std::int32_t> block(road_record_word + static_cast<std::size_t>(record_words) + 2048, 0);
    block[blk::code] = code;
    block[blk::session] = session_;
    block[road_reply_word + creply::capacity] = static_cast<std::int32_t>(block.size() - road_reply_word);
    std::int32_t* record = &block[road_record_word];
    record[crec::length] = record_words;
    record[crec::text_offset] = crec::header_words;
    record[crec::text_length] = characters;
    record[crec::options] = option;
    record[crec::statement] = -1;
    record[crec::scroll] = scroll;
    auto* text = reinterpret_cast<std::uint8_t*>(record + crec::header_words);
    for (std::size_t k = 0; k < sql.size(); ++k) {
      text[static_cast<std::size_t>(width) * (k + 1) - 1] = static_cast<std::uint8_t>(sql[k]);
    }
    const std::int32_t replied = send(block, road_record_word + static_cast<std::size_t>(record_words));
    Prepared p;
    p.status = replied < 0 ? replied : block[blk::status];
    p.statement = block[blk::statement];
    if (replied < 0 || p.status < 0) return p;
    const std::int32_t* d = &block[road_reply_word];
    const std::int32_t size = d[sdw::at_size];
    if (size < sdw::header_words || size > replied - static_cast<std::int32_t>(road_reply_word)) return p;
    p.reply.assign(d, d + size);
    const std::int32_t section = d[sdw::at_first_section];
    if (section <= 0 || section + sdw::section_header_words > size) return p;
    p.class_word = d[section + sdw::at_type_code];
    const std::int32_t outputs = d[section + sdw::at_outputs];
    const std::int32_t inputs = d[section + sdw::at_inputs];
    const std::int32_t names = d[sdw::at_names];
    const auto* name_area = reinterpret_cast<const char*>(d + std::clamp(names, 0, size));
    const std::int32_t name_bytes = 4 * (size - std::clamp(names, 0, size));
    for (std::int32_t k = 0; k < outputs + inputs; ++k) {
      const std::int32_t e = section + sdw::section_header_words + k * sdw::entry_words;
      if (e + sdw::entry_words > size) break;
      Item item{d[e + sdw::at_type],
                d[e + sdw::at_length],
                d[e + sdw::at_scale],
                d[e + sdw::at_flags] / sdw::flag_mode_unit % 10,
                {}};
      const std::int32_t at = d[e + sdw::at_label_offset];
      const std::int32_t length = d[e + sdw::at_label_length];
      if (at >= 0 && length > 0 && at <= name_bytes - length)
        item.label.assign(name_area + at, name_area + at + length);
      (k < outputs ? p.results : p.parameters).push_back(std::move(item));
    }
    return p;
  }

  // Code 37 with one input set (none without values): its status and the rows it changed.
  Executed execute(const Prepared& p, const Row& values = {}) {
    auto block = row_block(37, p, values, 0);
    const std::int32_t replied =
        send(block, road_payload_word + static_cast<std::size_t>(block[road_payload_word]));
    if (replied < 0) return {replied, 0};
    return {block[blk::status], block[road_rows_word]};
  }

  // Code 93 with one input set, the values of the parameters the CALL reads (IN and INOUT);
  // its reply row holds the values of those it sets (OUT and INOUT).
  Called call(const Prepared& p, const Row& values) {
    std::vector<Item> in;
    std::vector<Item> out;
    for (const Item& item : p.parameters) {
      if (item.mode != sdw::mode_out) in.push_back(item);
      if (item.mode == sdw::mode_out || item.mode == sdw::mode_inout) out.push_back(item);
    }
    const std::int32_t out_words = road_words(out);
    auto block = row_block(93, p.statement, in, values, out_words);
    block[blk::status] = 1;  // run from the start
    block[road_sets_word] = 1;
    const std::int32_t replied =
        send(block, road_payload_word + static_cast<std::size_t>(block[road_payload_word]));
    Called c;
    c.status = replied < 0 ? replied : block[blk::status];
    if (c.status != 0) return c;
    const std::int32_t used = block[road_payload_word + rp::used];
    if (used != rp::header_words + out_words ||
        road_payload_word + static_cast<std::size_t>(used) > block.size()) {
      c.status = rp::code::bad_descriptor;
      return c;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&block[road_payload_word + rp::first_data]);
    c.outputs = road_decoded_row({bytes, static_cast<std::size_t>(4 * out_words)}, out);
    return c;
  }

  // Code 71: the engine's statistics items, each its one value (a value the engine does not
  // give is -1).
  std::vector<std::int32_t> statistics(const std::vector<std::int32_t>& items) {
    constexpr std::size_t at = 4;
    constexpr std::int32_t header = 3;
    const auto n = static_cast<std::int32_t>(items.size());
    std::vector<std::int32_t> block(at + static_cast<std::size_t>(header + 2 * n + 8), 0);
    block[blk::code] = 71;
    block[blk::session] = session_;
    std::int32_t* p = &block[at];
    p[0] = header + n;
    p[2] = static_cast<std::int32_t>(block.size() - at);
    std::ranges::copy(items, p + header);
    std::vector<std::int32_t> values(items.size(), -1);
    if (send(block, at + static_cast<std::size_t>(p[0])) < 0 || block[blk::status] != 0) return values;
    std::int32_t k = header;
    for (std::size_t i = 0; i < items.size() && k < p[1]; ++i) {
      if (p[k] > 0) values[i] = p[k + 1];
      k += p[k] > 0 ? p[k] + 1 : 1;
    }
    return values;
  }

  // Code 38 until the cursor ends, `batch` rows a reply; the first block carries the input
  // set.
  Fetched fetch_all(const Prepared& p, const Row& values, std::int32_t batch) {
    Fetched f;
    f.status = fetch_each(
        p, values, batch,
        [&](std::span<const std::uint8_t> bytes) { f.rows.push_back(road_decoded_row(bytes, p.results)); },
        &f.batches);
    return f;
  }

  // The same fetches, each delivered row handed to `on_row` in its packed form as the reply
  // carries it (the bytes live until the next reply): the status. `batches`, when given,
  // takes the rows of each reply.
  template <typename OnRow>
  std::int32_t fetch_each(const Prepared& p, const Row& values, std::int32_t batch, OnRow&& on_row,
                          std::vector<std::size_t>* batches = nullptr) {
    const std::int32_t out = road_words(p.results);
    if (out <= 0) return rp::code::bad_descriptor;
    Row first = values;
    std::vector<std::int32_t>& block = fetch_block_;
    for (int round = 0; round < 10000; ++round) {
      row_block_into(block, 38, p.statement, p.parameters, first, batch * out);
      first.clear();
      const std::int32_t replied =
          send(block, road_payload_word + static_cast<std::size_t>(block[road_payload_word]));
      const std::int32_t status = replied < 0 ? replied : block[blk::status];
      if (status != 0) return status;
      const std::int32_t used = block[road_payload_word + rp::used];
      if (used < rp::header_words || (used - rp::header_words) % out != 0 ||
          road_payload_word + static_cast<std::size_t>(used) > block.size()) {
        return rp::code::bad_descriptor;
      }
      if (batches != nullptr) batches->push_back(static_cast<std::size_t>((used - rp::header_words) / out));
      for (std::int32_t at = rp::header_words; at + out <= used; at += out) {
        const auto* bytes =
            reinterpret_cast<const std::uint8_t*>(&block[road_payload_word + static_cast<std::size_t>(at)]);
        on_row(std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(4 * out)));
      }
      if (block[road_more_word] == 0) return 0;
    }
    return rp::code::bad_descriptor;
  }

  // Code 60: the statement released.
  std::int32_t release(const Prepared& p) {
    std::vector<std::int32_t> block{5, 60, 0, session_, p.statement, 0};
    const std::int32_t replied = send(block, 5);
    return replied < 0 ? replied : block[blk::status];
  }

  // Code 47: road_commit commits, another word rolls back.
  std::int32_t end_transaction(std::int32_t word) {
    std::vector<std::int32_t> block{5, 47, word, session_, 0, 0};
    const std::int32_t replied = send(block, 5);
    return replied < 0 ? replied : block[blk::status];
  }

  // Code 46: the code of the session's first condition and its message text.
  std::pair<std::int32_t, std::string> first_message() {
    std::vector<std::int32_t> block(road_message_word + 400, 0);
    block[blk::code] = 46;
    block[blk::session] = session_;
    std::int32_t* p = &block[road_message_word];
    p[mp::used] = mp::first_entry;
    p[mp::capacity] = static_cast<std::int32_t>(block.size() - road_message_word);
    if (send(block, road_message_word + mp::first_entry) < 0 || block[blk::status] < 0) return {0, {}};
    const std::int32_t code = p[mp::first_entry + mp::entry_code];
    const std::int32_t end = p[mp::first_entry + mp::entry_end];
    const std::int32_t start = std::clamp(p[mp::text_start], 0, p[mp::capacity]);
    const auto* text = reinterpret_cast<const char*>(p + start);
    const std::int32_t bytes =
        std::clamp(end, 0, 4 * (std::clamp(p[mp::used], start, p[mp::capacity]) - start));
    return {code, std::string(text, static_cast<std::size_t>(bytes))};
  }

  // Code 115: the piece `bytes` at `position` (from 1) of a LOB of `total` bytes for input
  // parameter `parameter` of statement p (a later piece names the LOB's `id`).
  Piece put_piece(const Prepared& p, std::int32_t parameter, std::int64_t total, std::int64_t position,
                  std::span<const std::uint8_t> bytes,
                  const std::array<std::int32_t, lpp::lob_id_words>& id = {}) {
    std::vector<std::int32_t> block(road_piece_word + lpp::header_words + (bytes.size() + 3) / 4, 0);
    std::int32_t* piece =
        piece_header(block, 115, p, parameter, total, position, static_cast<std::int64_t>(bytes.size()), id);
    piece[lpp::capacity] = lpp::header_words;
    if (!bytes.empty()) std::memcpy(piece + lpp::data, bytes.data(), bytes.size());
    Piece out;
    const std::int32_t replied = send(block, block.size());
    out.status = replied < 0 ? replied : block[blk::status];
    std::copy_n(piece + lpp::lob_id, lpp::lob_id_words, out.id.begin());
    return out;
  }
  // Code 116: up to `length` bytes from `position` of the LOB `id` of output column `column`.
  Piece get_piece(const Prepared& p, std::int32_t column, std::int64_t total, std::int64_t position,
                  std::int64_t length, const std::array<std::int32_t, lpp::lob_id_words>& id) {
    const auto room = static_cast<std::size_t>((std::max<std::int64_t>(length, 0) + 3) / 4);
    std::vector<std::int32_t> block(road_piece_word + lpp::header_words + room, 0);
    std::int32_t* piece = piece_header(block, 116, p, column, total, position, length, id);
    piece[lpp::capacity] = static_cast<std::int32_t>(lpp::header_words + room);
    Piece out;
    const std::int32_t replied = send(block, road_piece_word + lpp::header_words);
    out.status = replied < 0 ? replied : block[blk::status];
    if (out.status != 0) return out;
    out.remaining = word64(piece, lpp::position_high);
    const std::int64_t delivered =
        std::clamp<std::int64_t>(word64(piece, lpp::length_high), 0, 4 * static_cast<std::int64_t>(room));
    const auto* data = reinterpret_cast<const std::uint8_t*>(piece + lpp::data);
    out.bytes.assign(data, data + delivered);
    return out;
  }

 private:
  std::int32_t shake(std::string_view name) {
    const auto n = static_cast<std::int32_t>(name.size());
    std::vector<std::int32_t> block(static_cast<std::size_t>(road_handshake_words + (n + 3) / 4) + 4, 0);
    const std::int32_t header[road_handshake_words] = {road_handshake_words + (n + 3) / 4,
                                                       server::entry::handshake_code,
                                                       0,
                                                       8,
                                                       road_protocol_level,
                                                       921,
                                                       0,
                                                       300000,
                                                       0,
                                                       n};
    for (std::size_t k = 0; k < road_handshake_words; ++k) block[k] = road_big_endian(header[k]);
    std::memcpy(block.data() + road_handshake_words, name.data(), name.size());
    auto* bytes = reinterpret_cast<std::uint8_t*>(block.data());
    ::dsncs0_c(record_.data(), bytes, 0, 4 * road_handshake_words + n);
    if (record_[chr::result] != 0) return record_[chr::result];
    ::dsncr0_c(record_.data(), bytes, 0, static_cast<std::int32_t>(4 * block.size()), 0);
    if (record_[chr::result] != 0) return record_[chr::result];
    return road_big_endian(block[blk::status]);
  }
  // Code 95 with the password scrambled with the name, as the client library sends it.
  std::int32_t connect(std::string_view user, std::string_view password) {
    namespace crw = server::session::connect_record;
    constexpr std::size_t at = 8;
    const auto texts = static_cast<std::int32_t>(user.size() + password.size());
    const std::int32_t record_words = crw::header_words + (texts + 3) / 4;
    std::vector<std::int32_t> block(at + static_cast<std::size_t>(record_words), 0);
    block[blk::code] = 95;
    std::int32_t* record = &block[at];
    record[crw::length] = record_words;
    record[crw::transaction_start] = road_implicit_start;
    record[crw::name_length] = static_cast<std::int32_t>(user.size());
    record[crw::password_length] = static_cast<std::int32_t>(password.size());
    auto* text = reinterpret_cast<std::uint8_t*>(record + crw::text);
    std::ranges::copy(user, text);
    std::ranges::copy(password, text + user.size());
    login::scramble_password({text + user.size(), password.size()}, {text, user.size()});
    const std::int32_t replied = send(block, block.size());
    if (replied < 0) return replied;
    if (block[blk::status] != 0) return block[blk::status];
    session_ = block[blk::session];
    sessions_.push_back(session_);
    return 0;
  }

  // A row payload {used, shape, capacity, the input set} with room for `room` more words.
  std::vector<std::int32_t> row_block(std::int32_t code, const Prepared& p, const Row& values,
                                      std::int32_t room) {
    return row_block(code, p.statement, p.parameters, values, room);
  }
  // The same with the input set laid out by `inputs`.
  std::vector<std::int32_t> row_block(std::int32_t code, std::int32_t statement,
                                      const std::vector<Item>& inputs, const Row& values, std::int32_t room) {
    std::vector<std::int32_t> block;
    row_block_into(block, code, statement, inputs, values, room);
    return block;
  }
  // The same into a block kept from an earlier request: it grows when it must, and only the
  // words sent are cleared, so that a batch's room is not cleared again at every fetch (the
  // reply's words beyond what it says it used are never read).
  void row_block_into(std::vector<std::int32_t>& block, std::int32_t code, std::int32_t statement,
                      const std::vector<Item>& inputs, const Row& values, std::int32_t room) {
    const std::int32_t in = values.empty() ? 0 : road_words(inputs);
    const std::size_t words =
        road_payload_word + rp::header_words + static_cast<std::size_t>(std::max(in, room)) + 4;
    if (block.size() != words) block.resize(words);
    std::fill_n(block.begin(), road_payload_word + rp::header_words + static_cast<std::size_t>(in), 0);
    block[blk::code] = code;
    block[blk::session] = session_;
    block[blk::statement] = statement;
    std::int32_t* payload = &block[road_payload_word];
    payload[rp::used] = rp::header_words + in;
    payload[rp::capacity] = rp::header_words + std::max(in, room);
    auto* at = reinterpret_cast<std::uint8_t*>(payload + rp::first_data);
    for (std::size_t k = 0; k < std::min(values.size(), inputs.size()); ++k) {
      const std::size_t bytes = road_item_bytes(inputs[k]);
      road_put_value({at, bytes}, inputs[k], values[k]);
      at += bytes;
    }
  }
  std::int32_t* piece_header(std::vector<std::int32_t>& block, std::int32_t code, const Prepared& p,
                             std::int32_t parameter, std::int64_t total, std::int64_t position,
                             std::int64_t length, const std::array<std::int32_t, lpp::lob_id_words>& id) {
    block[blk::code] = code;
    block[blk::session] = session_;
    block[blk::statement] = p.statement;
    std::int32_t* piece = &block[road_piece_word];
    set64(piece, lpp::total_high, total);
    set64(piece, lpp::position_high, position);
    set64(piece, lpp::length_high, length);
    piece[lpp::parameter] = parameter;
    std::ranges::copy(id, piece + lpp::lob_id);
    return piece;
  }
  static std::int64_t word64(const std::int32_t* p, std::int32_t high) {
    return static_cast<std::int64_t>((std::uint64_t{static_cast<std::uint32_t>(p[high])} << 32) |
                                     static_cast<std::uint32_t>(p[high + 1]));
  }
  static void set64(std::int32_t* p, std::int32_t high, std::int64_t v) {
    p[high] = static_cast<std::int32_t>(static_cast<std::uint64_t>(v) >> 32);
    p[high + 1] = static_cast<std::int32_t>(static_cast<std::uint64_t>(v) & 0xFFFFFFFFu);
  }

  std::array<std::int32_t, chr::words> record_{};
  std::int32_t session_ = 0;
  std::vector<std::int32_t> sessions_;
  std::vector<std::int32_t> fetch_block_;  // the fetches' request block, kept between them
  bool opened_ = false;
};

}  // namespace tavik::testing::road
