// Test support of the statement and cursor operations: a connection of the host-language
// interface at a chosen protocol level on the scripted channel, the engine's replies as they
// come over the wire, a statement descriptor of integer columns and one call's records.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <span>
#include <string>
#include <vector>

#include "client/hli/state.h"
#include "client/hli/statements.h"
#include "client/request/request_block.h"
#include "client/request/scripted_channel_test_support.h"
#include "client/request/transport.h"
#include "types/cast/statement_descriptor.h"
#include "types/decimal/decimal_binary.h"

namespace tavik::hli::testing {

inline constexpr std::int32_t scripted_session = 4711;
inline constexpr std::int32_t integer_type = 6;
inline constexpr std::int32_t integer_precision = 10;

// A connection record with one ident context, current on a scripted channel.
class ScriptedConnection {
 public:
  explicit ScriptedConnection(std::int32_t level) {
    deini3_c(0, 0);
    next_identifier_ = decom3().next_statement_identifier;
    decom3().pending_statement = 0;
    decom3().pending_kind = 0;
    decom3().assembled_input_length = 0;
    net_ = allocate(4 * client::net_record::words);
    std::int32_t* n = record(net_);
    n[client::net_record::send_size] = 1 << 20;
    n[client::net_record::channel + client::testing::cr::chid] = 1;
    n[client::net_record::channel + client::testing::cr::maxrcv] = client::block_bytes;
    std::ranges::fill(client::process_buffer(), 0);
    client::process_buffer()[client::com5::current] = net_;
    connection_ = allocate(conn::bytes);
    contexts_.push_back(allocate(ident::bytes));
    std::int32_t* c = record(connection_);
    c[conn::self] = connection_;
    c[conn::level] = level;
    c[conn::channel] = 5;
    c[conn::current_context] = contexts_[0];
    c[conn::context_chain] = contexts_[0];
    std::int32_t* r = interface_record();
    r[iface::current_connection] = connection_;
    r[iface::connection_chain] = connection_;
    decom3().state = interface_state::connected;
    decom3().user_session = scripted_session;
  }
  ~ScriptedConnection() {
    for (std::int32_t& ctx : contexts_) {
      drop_context_statements(ctx);
      release(ctx);
    }
    release(connection_);
    release(net_);
    std::int32_t* r = interface_record();
    r[iface::current_connection] = 0;
    r[iface::connection_chain] = 0;
    Decom3& d = decom3();
    d.state = interface_state::ready;
    d.user_session = 0;
    d.pending_statement = 0;
    d.pending_kind = 0;
    d.assembled_input_length = 0;
    std::ranges::fill(client::process_buffer(), 0);
    restore_areas();
  }
  ScriptedConnection(const ScriptedConnection&) = delete;
  ScriptedConnection& operator=(const ScriptedConnection&) = delete;

  // Makes a second ident context current, as ENTER does.
  void enter_other_ident() {
    const std::int32_t other = allocate(ident::bytes);
    record(other)[ident::link] = record(connection_)[conn::context_chain];
    record(connection_)[conn::context_chain] = other;
    record(connection_)[conn::current_context] = other;
    contexts_.push_back(other);
  }
  client::testing::Script& script() const { return *channel_; }

  // The request codes sent so far, and the words of the n-th request.
  std::vector<std::int32_t> codes() const {
    std::vector<std::int32_t> c;
    for (const auto& m : channel_->sent) c.push_back(client::testing::wire_words(m)[1]);
    return c;
  }
  std::vector<std::int32_t> sent(std::size_t n) const { return client::testing::wire_words(channel_->sent.at(n)); }
  // Queues a reply: the code, the words from w2 and a word buffer after them.
  void reply(std::int32_t code, std::vector<std::int32_t> words, const std::vector<std::int32_t>& buffer = {}) {
    words.insert(words.begin(), {0, code});
    words.insert(words.end(), buffer.begin(), buffer.end());
    words[0] = static_cast<std::int32_t>(4 * words.size());
    channel_->replies.push_back(client::testing::wire_bytes(words));
  }

 private:
  // The areas the statements grow and the identifier counter go back to what the
  // initialisation made, for the tests that look at a fresh interface.
  void restore_areas() {
    Decom3& d = decom3();
    d.next_statement_identifier = next_identifier_;
    const auto renew = [](std::int32_t& slot, std::int32_t bytes) {
      release(slot);
      slot = allocate(bytes);
    };
    renew(d.compile_request_area, sub_area::compile_request);
    d.compile_request_index = d.compile_request_area;
    d.compile_request_size = sub_area::compile_request;
    renew(d.compile_reply_area, sub_area::compile_reply);
    d.compile_reply_size = sub_area::compile_reply;
    record(d.compile_reply_area)[2] = sub_area::compile_reply / 4;
    renew(d.parameter_area, sub_area::parameters);
    d.parameter_area_size = sub_area::parameters;
    d.parameter_area_capacity = sub_area::parameters / 4;
    d.parameter_data = d.parameter_area + 3;
    record(d.parameter_area)[0] = 3;
  }

  client::testing::ScriptedChannel channel_;
  std::int32_t next_identifier_ = 0;
  std::int32_t net_ = 0;
  std::int32_t connection_ = 0;
  std::vector<std::int32_t> contexts_;
};

// A statement descriptor of one section: `outputs` and `inputs` integer entries and a name
// text (the cursor of a positioned statement), its offset counted in the name area, where
// the engine puts it after the entries' labels (none here).
inline std::vector<std::int32_t> integer_descriptor(std::int32_t type, std::int32_t outputs, std::int32_t inputs = 0,
                                                    const std::string& name = {}) {
  namespace sd = statement_descriptor;
  const std::int32_t names = sd::header_words + sd::section_header_words + sd::entry_words * (outputs + inputs);
  const auto size = static_cast<std::int32_t>(names + (name.size() + 3) / 4);
  std::vector<std::int32_t> w(static_cast<std::size_t>(size), 0);
  w[sd::at_size] = size;
  w[sd::at_names] = names;
  w[sd::at_size_again] = size;
  w[sd::at_sections] = 1;
  w[sd::at_first_section] = sd::header_words;
  w[sd::at_section_header_words] = sd::section_header_words;
  w[sd::at_entry_words] = sd::entry_words;
  std::int32_t* section = w.data() + sd::header_words;
  section[sd::at_type_code] = type;
  section[sd::at_outputs] = outputs;
  section[sd::at_inputs] = inputs;
  section[sd::at_name_offset] = 0;
  section[sd::at_name_length] = static_cast<std::int32_t>(name.size());
  for (std::int32_t k = 0; k < outputs + inputs; ++k) {
    std::int32_t* e = section + sd::section_header_words + sd::entry_words * k;
    e[sd::at_type] = -integer_type;
    e[sd::at_length] = integer_precision;
    if (k >= outputs) e[sd::at_flags] = 100;
  }
  // The name goes into the words after the entries, a copy bounded by the room there.
  const std::span<std::byte> name_area =
      std::as_writable_bytes(std::span(w)).subspan(4 * static_cast<std::size_t>(names));
  const std::span<const std::byte> text = std::as_bytes(std::span(name));
  std::copy_n(text.begin(), std::min(text.size(), name_area.size()), name_area.begin());
  return w;
}

// The words of one row of integer values in a fetch reply: a row of `columns` integers
// takes 7 bytes each, rounded up to words after the row's 12 header bytes.
inline std::int32_t integer_row_words(std::int32_t columns) { return (12 + 7 * columns - 1) / 4 + 1 - 3; }

// A fetch reply's word buffer with `rows` rows of `columns` integers.
inline std::vector<std::int32_t> fetched_rows(std::int32_t rows, std::int32_t columns) {
  const std::int32_t words = integer_row_words(columns) * rows;
  std::vector<std::int32_t> b(static_cast<std::size_t>(3 + words), 0);
  b[0] = 3 + words;
  b[1] = 3;
  b[2] = 3 + words;
  for (std::int32_t k = 0; k < words; ++k) b[static_cast<std::size_t>(3 + k)] = 1000 + k;
  return b;
}

// Bytes of an INTEGER value (precision 10) in the value area.
inline constexpr std::int32_t integer_value_bytes = 7;

// The value area: where a fetch or an execute leaves its values and an input action
// assembles them.
inline std::uint8_t* value_area() { return reinterpret_cast<std::uint8_t*>(record(decom3().parameter_data)); }

// Integer values one after another from the value area's start, as a fetched row holds them.
inline void put_row(const std::vector<std::int32_t>& values) {
  for (std::size_t k = 0; k < values.size(); ++k) {
    const std::array<std::int32_t, 3> desc{static_cast<std::int32_t>(k) * integer_value_bytes, 10, 0};
    std::int32_t status = 0;
    mdrcxi_c(&status, value_area(), desc.data(), values[k]);
    ASSERT_EQ(status, 0);
  }
}
// The k-th integer value of the value area, from 0; -999 when it is none.
inline std::int32_t integer_at(std::int32_t k) {
  const std::array<std::int32_t, 3> desc{k * integer_value_bytes, 10, 0};
  std::int32_t status = 0;
  std::int32_t v = 0;
  mdrcix(&status, &v, value_area(), desc.data());
  return status == 0 ? v : -999;
}

// One descriptor entry: server type (negative: nullable), length, scale, label, flags.
struct Column {
  std::int32_t type;
  std::int32_t length;
  std::int32_t scale = 0;
  std::string label;
  std::int32_t flags = 0;
};

// A descriptor of one section of the statement kind with the outputs, then the inputs.
inline std::vector<std::int32_t> descriptor_of(std::int32_t kind, const std::vector<Column>& outputs,
                                        const std::vector<Column>& inputs = {}) {
  namespace sd = statement_descriptor;
  std::vector<Column> all = outputs;
  all.insert(all.end(), inputs.begin(), inputs.end());
  std::string labels;
  for (const Column& c : all) labels += c.label;
  const auto names = static_cast<std::int32_t>(sd::header_words + sd::section_header_words + sd::entry_words * all.size());
  const auto size = static_cast<std::int32_t>(names + (labels.size() + 3) / 4);
  std::vector<std::int32_t> w(static_cast<std::size_t>(size), 0);
  w[sd::at_size] = size;
  w[sd::at_names] = names;
  w[sd::at_size_again] = size;
  w[sd::at_sections] = 1;
  w[sd::at_first_section] = sd::header_words;
  w[sd::at_section_header_words] = sd::section_header_words;
  w[sd::at_entry_words] = sd::entry_words;
  std::int32_t* section = w.data() + sd::header_words;
  section[sd::at_type_code] = kind;
  section[sd::at_outputs] = static_cast<std::int32_t>(outputs.size());
  section[sd::at_inputs] = static_cast<std::int32_t>(inputs.size());
  std::int32_t offset = 0;
  for (std::size_t k = 0; k < all.size(); ++k) {
    std::int32_t* e = section + sd::section_header_words + sd::entry_words * static_cast<std::int32_t>(k);
    e[sd::at_type] = all[k].type;
    e[sd::at_length] = all[k].length;
    e[sd::at_scale] = all[k].scale;
    e[sd::at_label_offset] = offset;
    e[sd::at_label_length] = static_cast<std::int32_t>(all[k].label.size());
    e[sd::at_flags] = all[k].flags;
    offset += static_cast<std::int32_t>(all[k].label.size());
  }
  std::memcpy(w.data() + names, labels.data(), labels.size());
  return w;
}

// A prepared statement of the type with the descriptor on the scripted connection; its
// identifier.
inline std::int32_t prepared_with(std::int32_t type, const std::vector<std::int32_t>& descriptor) {
  const std::int32_t id = decom3().next_statement_identifier++;
  std::int32_t h = 0;
  const std::array<std::int32_t, 5> control{3, 0, 0, 1, 0};
  const std::int32_t connection = interface_record()[iface::current_connection];
  deustmallocate2_c(&h, id, record(connection)[conn::current_context], connection, control.data());
  const std::int32_t desc = allocate(static_cast<std::int32_t>(4 * descriptor.size()));
  std::memcpy(record(desc), descriptor.data(), 4 * descriptor.size());
  record(h)[stmt::descriptor] = desc;
  record(h)[stmt::type] = type;
  record(h)[stmt::state] = stmt_state::dynamic_closed;
  return id;
}

// One call of an operation: control record, statement area, parameter list and addresses.
struct OperationCall {
  std::array<std::int32_t, 5> control{};
  std::array<std::int32_t, 4> area{};
  std::vector<std::int32_t> params{0};
  std::vector<void*> addresses;
  std::deque<std::string> held;

  explicit OperationCall(std::int32_t code, std::int32_t statement = 0) {
    control[0] = code;
    control[3] = 1;
    area[0] = statement;
  }
  // A text entry of a host type; the bytes stay with the call.
  OperationCall& text(std::int32_t kind, std::int32_t type, std::string bytes, std::int32_t length = -1,
                      std::int32_t fourth = 0) {
    held.push_back(std::move(bytes));
    params.insert(params.end(), {kind, type, length < 0 ? static_cast<std::int32_t>(held.back().size()) : length, fourth});
    ++params[0];
    addresses.push_back(held.back().data());
    return *this;
  }
  // An entry that holds its integer value itself.
  OperationCall& value(std::int32_t kind, std::int32_t v = 0) {
    params.insert(params.end(), {kind, 0, v, 0});
    ++params[0];
    return *this;
  }
  std::int32_t result() const { return control[1]; }
};

}  // namespace tavik::hli::testing
