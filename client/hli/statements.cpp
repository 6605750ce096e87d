#include "client/hli/statements.h"

#include <wchar.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <vector>

#include "client/hli/connections.h"
#include "client/hli/cursors.h"
#include "client/hli/params.h"
#include "client/hli/state.h"
#include "client/hli/transactions.h"
#include "client/request/compile_stubs.h"
#include "client/request/engine_stubs.h"
#include "client/request/request_block.h"
#include "runtime/pool/small_buffer.h"
#include "runtime/text/encodings.h"
#include "runtime/text/text_append.h"
#include "types/cast/statement_descriptor.h"

namespace tavik::hli {
namespace {

namespace sd = statement_descriptor;

// Parameter-list kinds the statement operations read.
namespace stmt_kind {
inline constexpr std::int32_t statement_name = 4;
inline constexpr std::int32_t cursor_name = 5;
inline constexpr std::int32_t text = 6;
inline constexpr std::int32_t scroll = 37;
inline constexpr std::int32_t reference_name = 42;
inline constexpr std::int32_t reference_cursor = 43;
inline constexpr std::int32_t hold = 45;
inline constexpr std::int32_t transaction_value = 90;
inline constexpr std::int32_t session_value = 91;
}  // namespace stmt_kind

// Words of the compile request payload.
namespace payload {
inline constexpr std::int32_t total = 0;
inline constexpr std::int32_t header = 1;
inline constexpr std::int32_t characters = 2;
inline constexpr std::int32_t old_types = 3;      // below level 15
inline constexpr std::int32_t old_header = 3;     // header words beside the input types
inline constexpr std::int32_t seven = 3;          // level 15 and above
inline constexpr std::int32_t option = 4;
inline constexpr std::int32_t hold = 5;
inline constexpr std::int32_t scroll = 7;
inline constexpr std::int32_t one = 10;
inline constexpr std::int32_t new_types = 11;
inline constexpr std::int32_t new_header = 11;
}  // namespace payload

// Protocol levels that change the compile.
namespace level {
inline constexpr std::int32_t old_compile = 8;   // levels 1..7 send request 66
inline constexpr std::int32_t descriptor_reply = 15;
inline constexpr std::int32_t name_from_data = 25;
inline constexpr std::int32_t wide_text = 30;
}  // namespace level

constexpr std::int32_t client_word_buffer_data = client::word_buffer::data;
// The level of a connection whose handshake named none.
constexpr std::int32_t handshake_default_level = 36;

// Reply word that holds the index of the statement type at level 15 and above.
constexpr std::int32_t reply_type_index = 4;
constexpr std::int32_t request_header_words = 6;
constexpr std::int32_t keep_server_status = -18017;
constexpr std::int32_t most_scroll_resends = 2;
constexpr std::int32_t wide_warning_bit = 8;
constexpr std::int32_t row_warning_bit = 2;

// Set once a statement of the process refers to a cursor (a positioned UPDATE or DELETE);
// until then no statement record holds a referred cursor and a prepare or release has no
// positioned statements to look for. Read and written under the interface lock.
bool positioned_statement_made = false;

// Statuses after which a class-3 statement runs again once the other statements are reset.
constexpr std::array<std::int32_t, 6> refused_by_open_statements{-16002, -16004, -16172, -16191, -16401, -12617};

Decom3& dc() { return decom3(); }
std::int32_t* rec(std::int32_t index) { return record(index); }

void free_slot(std::int32_t& slot) {
  if (slot == 0) return;
  std::int32_t index = slot;
  release(index);
  slot = 0;
}

void set_warning(std::int32_t bit) {
  std::int32_t* r = interface_record();
  r[iface::warning_bits + bit / 32] |= static_cast<std::int32_t>(1u << (bit % 32));
}

bool interface_valid() {
  const std::int32_t* base = dynde3();
  return base != nullptr && interface_record() != nullptr;
}

std::int32_t current_connection_index() {
  const std::int32_t* r = interface_record();
  return r == nullptr ? 0 : r[iface::current_connection];
}

// The current connection of a valid interface record; 0 when there is none, with `status`
// saying whether the record or the connection is missing.
std::int32_t usable_connection(std::int32_t* status) {
  if (!interface_valid()) {
    *status = hli_code::bad_interface_record;
    return 0;
  }
  const std::int32_t connection = current_connection_index();
  if (connection == 0) *status = hli_code::not_connected;
  return connection;
}

std::int32_t current_owner() {
  const std::int32_t* c = current_connection_record();
  return c == nullptr ? 0 : c[conn::current_context];
}

std::int32_t level_of(std::int32_t statement) {
  const std::int32_t c = rec(statement)[stmt::connection];
  return c == 0 ? handshake_default_level : rec(c)[conn::level];
}

// The statement text of a call, in the width it is kept with: inside the record up to the
// length of the usual statement, since every prepare reads its text into one.
struct Text {
  SmallBuffer<std::uint8_t, 1024> bytes;
  std::int32_t width = 1;
  std::int32_t length() const { return static_cast<std::int32_t>(bytes.size()) / width; }
  std::span<const std::uint8_t> view() const { return {bytes.data(), bytes.size()}; }
};

// What a library search for the terminating zero measured, as characters_before_zero
// answers: -1 when it ran to the limit without a zero.
std::int32_t measured(std::size_t n, std::int32_t limit) {
  return limit < 0 || n <= static_cast<std::size_t>(limit) ? static_cast<std::int32_t>(n) : -1;
}

// The characters of `Unit` bytes (1, 2 or 4) at `p` before the terminating zero; -1 when
// none is found among the first limit + 1 (limit < 0: no limit). Bytes and aligned
// characters of wchar_t's width go to the library's searches, which read the text several
// characters at a time and, as the loop, never past its zero; every prepare measures its text.
template <std::size_t Unit>
std::int32_t characters_before_zero(const std::uint8_t* p, std::int32_t limit) {
  using Character = std::conditional_t<Unit == 1, std::uint8_t,
                                       std::conditional_t<Unit == 2, std::uint16_t, std::uint32_t>>;
  static_assert(sizeof(Character) == Unit);
  if constexpr (Unit == 1) {
    const auto* text = reinterpret_cast<const char*>(p);
    return measured(limit < 0 ? std::strlen(text) : ::strnlen(text, static_cast<std::size_t>(limit) + 1),
                    limit);
  } else {
    if (Unit == sizeof(wchar_t) && reinterpret_cast<std::uintptr_t>(p) % alignof(wchar_t) == 0) {
      const auto* text = reinterpret_cast<const wchar_t*>(p);
      return measured(limit < 0 ? ::wcslen(text) : ::wcsnlen(text, static_cast<std::size_t>(limit) + 1),
                      limit);
    }
    for (std::int32_t n = 0; limit < 0 || n <= limit; ++n, p += Unit) {
      Character c = 0;
      std::memcpy(&c, p, Unit);
      if (c == 0) return n;
    }
    return -1;
  }
}

// Reads the kind-6 text. `narrow_only` accepts only the 8-bit types.
std::int32_t read_text(Text& text, const std::int32_t* params, void* const* addresses, std::int32_t protocol,
                       bool narrow_only, bool required) {
  std::int32_t index = 0;
  const std::int32_t position = deppi2_c(params, addresses, stmt_kind::text, 1, &index);
  if (position < 0) return required ? param_code::bad_host_type : 0;
  const std::int32_t* e = param_entry(params, position);
  if (index <= 0 || addresses[index - 1] == nullptr) return param_code::null_address;
  const auto* p = static_cast<const std::uint8_t*>(addresses[index - 1]);
  const std::int32_t type = e[param::type];
  const std::int32_t length = std::max(e[param::length], 0);
  switch (type) {
    case host_type::fixed:
      text.bytes.copy(p, static_cast<std::size_t>(length));
      return 0;
    case -2: {
      std::int16_t n = 0;
      std::memcpy(&n, p, 2);
      text.bytes.copy(p + 2, static_cast<std::size_t>(std::max<std::int16_t>(n, 0)));
      return 0;
    }
    case host_type::terminated: case host_type::bounded: case host_type::unbounded: {
      const std::int32_t n = characters_before_zero<1>(p, type == host_type::unbounded ? -1 : length);
      if (n < 0) return param_code::no_terminator;
      text.bytes.copy(p, static_cast<std::size_t>(n));
      return 0;
    }
    case host_type::national: case host_type::national_stop: case -10: {
      if (narrow_only) return param_code::bad_host_type;
      const std::int32_t unit = type == -10 ? 4 : e[param::fourth];
      if (unit != 1 && unit != 2 && unit != 4) return param_code::bad_host_type;
      const std::int32_t limit = type == -10 ? -1 : length;
      const std::int32_t n = unit == 1   ? characters_before_zero<1>(p, limit)
                             : unit == 2 ? characters_before_zero<2>(p, limit)
                                         : characters_before_zero<4>(p, limit);
      if (n < 0) return param_code::no_terminator;
      const std::int32_t width = protocol >= level::wide_text ? 3 : 1;
      text.width = width;
      text.bytes.assign(static_cast<std::size_t>(n * width));
      const std::int32_t moved =
          width == 3 ? mdrmnt_c(text.bytes.data(), 0, n * 3, p, 0, n * unit, unit)
                     : mdrmct_c(text.bytes.data(), 0, n, p, 0, n * unit, unit);
      return moved == -4 ? stmt_code::text_conversion : 0;
    }
    default: return param_code::bad_host_type;
  }
}

bool has_entry(const std::int32_t* params, void* const* addresses, std::int32_t kind) {
  std::int32_t index = 0;
  return deppi2_c(params, addresses, kind, 1, &index) > 0;
}

// A name of a parameter entry, blank-padded into 128 bytes; its length (0 none).
std::int32_t read_name(std::int32_t* status, const std::int32_t* params, void* const* addresses, std::int32_t kind,
                       std::array<char, name_bytes>& name) {
  name.fill(' ');
  std::int32_t length = name_bytes;
  degdn2_c(status, params, addresses, kind, name.data(), &length);
  return *status == 0 ? length : 0;
}

// Unlinks the record from a chain whose head is `head` and links go through word `link`.
bool unlink(std::int32_t& head, std::int32_t h, std::int32_t link) {
  for (std::int32_t* slot = &head; *slot != 0; slot = &rec(*slot)[link]) {
    if (*slot == h) {
      *slot = rec(h)[link];
      rec(h)[link] = 0;
      return true;
    }
  }
  return false;
}

// Removes a name entry from its table and frees it.
void remove_name_entry(std::int32_t table, std::int32_t& entry) {
  if (entry == 0) return;
  std::int32_t h = 0;
  hash_c(&h, reinterpret_cast<const std::uint8_t*>(rec(entry) + name_entry::name), 0, name_bytes);
  unlink(rec(table)[name_bucket(h)], entry, name_entry::link);
  free_slot(entry);
}

}  // namespace

std::int32_t add_name_entry(std::int32_t table, std::int32_t module, std::int32_t channel, std::int32_t statement,
                            std::int32_t kind, const char* name) {
  const std::int32_t e = allocate(name_entry::bytes);
  if (e == 0) return 0;
  std::int32_t* n = rec(e);
  n[name_entry::module] = module;
  n[name_entry::channel] = channel;
  n[name_entry::statement] = statement;
  n[name_entry::kind] = kind;
  std::memcpy(n + name_entry::name, name, name_bytes);
  std::int32_t h = 0;
  hash_c(&h, reinterpret_cast<const std::uint8_t*>(name), 0, name_bytes);
  std::int32_t& head = rec(table)[name_bucket(h)];
  n[name_entry::link] = head;
  head = e;
  return e;
}

namespace {

// Releases a record and its engine statement as the failing paths do: the record goes, the
// release's failure does not change the status reported.
void drop_statement(std::int32_t h) {
  if (h == 0) return;
  if (rec(h)[stmt::server_statement] != 0) release_on_server(h);
  std::int32_t s = 0;
  std::int32_t slot = h;
  derca3(&s, &slot);
}

// The outcome of a compile.
struct Compiled {
  std::int32_t status = 0;
  bool released = false;       // the record is gone
  bool scroll_changed = false;  // the engine compiled with the other scroll attribute
};

// The text kept for a statement as a Text.
Text saved_text(std::int32_t statement) {
  Text t;
  const std::int32_t* s = rec(statement);
  if (s[stmt::text] == 0) return t;
  const std::int32_t* saved = rec(s[stmt::text]);
  t.width = s[stmt::text_width] == 0 ? 1 : s[stmt::text_width];
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(saved + 1);
  t.bytes.copy(bytes, static_cast<std::size_t>(saved[0] * t.width));
  return t;
}

// Whether a text has the width and bytes of the statement's saved text, compared where the
// saved text stands.
bool same_as_saved(std::int32_t statement, const Text& t) {
  const std::int32_t* s = rec(statement);
  if (s[stmt::text] == 0) return t.width == 1 && t.bytes.size() == 0;
  const std::int32_t* saved = rec(s[stmt::text]);
  const std::int32_t width = s[stmt::text_width] == 0 ? 1 : s[stmt::text_width];
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(saved + 1);
  return width == t.width &&
         std::ranges::equal(std::span(bytes, static_cast<std::size_t>(saved[0] * width)), t.view());
}

// Stores a text as the statement's saved text; false when the area is full.
bool save_text(std::int32_t statement, const Text& t) {
  free_slot(rec(statement)[stmt::text]);
  const std::int32_t saved = allocate(static_cast<std::int32_t>(t.bytes.size()) + 4);
  if (saved == 0) return false;
  std::int32_t* w = rec(saved);
  w[0] = t.length();
  if (t.bytes.size() != 0) std::memcpy(w + 1, t.bytes.data(), t.bytes.size());
  rec(statement)[stmt::text] = saved;
  rec(statement)[stmt::text_width] = t.width;
  return true;
}

// The cursor a positioned statement names, found by the name the reply gives.
std::int32_t find_named_cursor(std::int32_t statement, std::int32_t* found) {
  const std::int32_t* s = rec(statement);
  const std::int32_t* reply = rec(dc().compile_reply_area);
  const std::int32_t protocol = level_of(statement);
  std::int32_t offset = 0;
  std::int32_t length = 0;
  std::int32_t base_bytes = 0;
  if (protocol < level::descriptor_reply) {
    offset = reply[5];
    length = reply[6];
  } else {
    const std::int32_t section = reply[sd::at_first_section];
    if (section < 0 || section + sd::section_header_words > reply[0]) return stmt_code::cursor_name_unknown;
    offset = reply[section + sd::at_name_offset];
    length = reply[section + sd::at_name_length];
    // From level 25 the engine counts the name's offset in the descriptor's name area,
    // which begins at the word the descriptor's second word names; older engines count
    // from the reply's start.
    if (protocol >= level::name_from_data) {
      const std::int32_t names = reply[sd::at_names];
      if (names < client_word_buffer_data || names > reply[0]) return stmt_code::cursor_name_unknown;
      base_bytes = 4 * names;
    }
  }
  const std::int64_t end = std::int64_t{base_bytes} + offset + length;
  if (offset < 0 || length <= 0 || end > 4 * std::int64_t{dc().compile_reply_size / 4}) {
    return stmt_code::cursor_name_unknown;
  }
  std::array<char, name_bytes> name{};
  name.fill(' ');
  std::memcpy(name.data(), reinterpret_cast<const char*>(reply) + base_bytes + offset,
              static_cast<std::size_t>(std::min(length, name_bytes)));
  std::int32_t h = 0;
  hash_c(&h, reinterpret_cast<const std::uint8_t*>(name.data()), 0, name_bytes);
  std::int32_t matches = 0;
  for (std::int32_t e = rec(dc().cursor_names)[name_bucket(h)]; e != 0; e = rec(e)[name_entry::link]) {
    const std::int32_t* n = rec(e);
    if (n[name_entry::module] != s[stmt::module] || n[name_entry::channel] != s[stmt::channel]) continue;
    if (std::memcmp(n + name_entry::name, name.data(), name_bytes) != 0) continue;
    *found = n[name_entry::statement];
    ++matches;
  }
  if (matches == 0) return stmt_code::cursor_name_unknown;
  return matches > 1 ? stmt_code::cursor_name_ambiguous : 0;
}

// Sends the compile request the level asks for with the payload in the request area (or
// the wide copy); the reply lands in the reply area. Returns the header record's words.
// `released` names a server statement the engine releases before it compiles (levels 15 and
// up, whose compile requests release the statement their header names first); 0 none.
std::array<std::int32_t, request_header_words> send_compile(std::int32_t statement,
                                                            const std::int32_t* source,
                                                            std::int32_t type_word,
                                                            std::int32_t released = 0) {
  std::int32_t* s = rec(statement);
  std::int32_t* reply = rec(dc().compile_reply_area);
  reply[0] = client_word_buffer_data;
  reply[1] = client_word_buffer_data;
  reply[2] = dc().compile_reply_size / 4;
  const std::int32_t protocol = level_of(statement);
  std::array<std::int32_t, request_header_words> r{};
  if (protocol >= 1 && protocol < level::old_compile) {
    r = {s[stmt::server_status], dc().user_session, s[stmt::server_statement], type_word, 0, 0};
    dqcpo4(r.data(), source, reply);
  } else if (protocol < level::descriptor_reply) {
    r = {s[stmt::server_status], dc().user_session, 0, type_word, 0, s[stmt::scroll]};
    dqcos4(r.data(), source, reply);
  } else {
    r = {0, dc().user_session, released, 0, 0, 0};
    if (protocol < level::wide_text) {
      dqcpm4(r.data(), source, reply);
    } else {
      dqcpn4(r.data(), source, reply);
    }
  }
  return r;
}

// The statement type of a reply at level 15 and above; 0 when the reply holds none.
std::int32_t reply_type(const std::int32_t* reply) {
  const std::int32_t at = reply[reply_type_index];
  if (at < 0 || at >= reply[0] || at >= dc().compile_reply_size / 4) return 0;
  return reply[at];
}

// Keeps the reply as the statement's descriptor; false when the area is full.
bool keep_descriptor(std::int32_t statement) {
  std::int32_t* s = rec(statement);
  const std::int32_t protocol = level_of(statement);
  const std::int32_t reply_index = dc().compile_reply_area;
  std::int32_t desc = 0;
  if (protocol >= level::descriptor_reply) {
    const std::int32_t words = std::clamp(rec(reply_index)[0], 0, dc().compile_reply_size / 4);
    desc = allocate(4 * std::max(words, 1));
    if (desc == 0) return false;
    std::memcpy(rec(desc), rec(reply_index), 4 * static_cast<std::size_t>(words));
  } else {
    const std::int32_t words = lrnmdtosndsize2_c(dynde3(), reply_index);
    if (words > 0) {
      desc = allocate(4 * words);
      if (desc == 0) return false;
      lrnmdtosnd2_c(dynde3(), reply_index, desc, s[stmt::type], saved_text(statement).length());
    }
  }
  s = rec(statement);
  if (desc != 0 && protocol <= 24 && rec(desc)[6] > 0) rec(desc)[5] -= 4 * rec(desc)[1];
  s[stmt::descriptor] = desc;
  return true;
}

// Grows the reply area after the engine said it was too small; false when it cannot.
bool grow_reply_area() {
  Decom3& d = dc();
  const std::int32_t* reply = rec(d.compile_reply_area);
  std::int64_t bytes = std::max<std::int64_t>({2 * std::int64_t{d.compile_reply_size}, 4 * std::int64_t{reply[2]},
                                               4 * std::int64_t{reply[1]}});
  bytes = std::min<std::int64_t>(bytes, largest_area_bytes);
  if (bytes <= d.compile_reply_size) return false;
  const std::int32_t area = allocate(static_cast<std::int32_t>(bytes));
  if (area == 0) return false;
  free_slot(d.compile_reply_area);
  d.compile_reply_area = area;
  d.compile_reply_size = static_cast<std::int32_t>(bytes);
  return true;
}

// The frames of a statement compiled from a text of several statements, one section of its
// descriptor a frame. The interface runs such a statement only as one batch of searched data
// changes (request 73): the rows of a query frame could not be fetched, and only the first
// frame's input values are assembled, so any other text of several statements is refused.
struct Frames {
  std::int32_t count = 1;
  bool batch = true;           // every frame a searched INSERT, UPDATE or DELETE, inputs only in the first
  bool empty_is_no_row = true;  // no frame is a DELETE whose empty result is no warning
};
constexpr bool batched_change(std::int32_t type) {
  return type == 3 || type == 4 || type == 6 || type == 7 || type == 9 || type == 10;
}
Frames frames_of(std::int32_t statement) {
  Frames f;
  const std::int32_t desc = rec(statement)[stmt::descriptor];
  if (desc == 0) return f;
  f.count = std::max(rec(desc)[sd::at_sections], 1);
  if (f.count == 1) return f;
  const std::int32_t* space = dynde3();
  for (std::int32_t n = 1; n <= f.count; ++n) {
    std::int32_t section = 0;
    lrsndsndstmnth2_c(&section, space, desc, n);
    if (section == 0) {
      f.batch = false;
      break;
    }
    const std::int32_t type = rec(section)[sd::at_type_code];
    if (!batched_change(type) || (n > 1 && rec(section)[sd::at_inputs] > 0)) f.batch = false;
    if (type == 10) f.empty_is_no_row = false;
  }
  return f;
}

// Releases on the server the statement a PREPARE left for its compile request to release
// (see compile), when no compile request is sent; its status.
std::int32_t release_left(std::int32_t statement, std::int32_t left) {
  if (left == 0) return 0;
  rec(statement)[stmt::server_statement] = left;
  return release_on_server(statement);
}

// `left` is the previous server statement of a statement prepared again, which the compile
// request releases on its way (levels 15 and up): the PREPARE spares the separate request.
// A failure of that release is answered like a failed compile that names the statement, which
// is released again.
Compiled compile(std::int32_t statement, const std::uint8_t* text, std::int32_t length, std::int32_t width,
                 std::int32_t left = 0) {
  Decom3& d = dc();
  Compiled out;
  if (d.pending_statement == statement) {
    d.pending_statement = 0;
    d.assembled_input_length = 0;
  }
  const std::int32_t protocol = level_of(statement);
  const bool old = protocol < level::descriptor_reply;
  // The input-type list as it stands in its record (the interface's area never moves, and
  // nothing here frees the list), or the one word of an empty list.
  static constexpr std::array<std::int32_t, 1> no_types{-1};
  std::span<const std::int32_t> types(no_types);
  if (const std::int32_t list = rec(statement)[stmt::input_types]; list != 0) {
    const std::int32_t* l = rec(list);
    types = std::span<const std::int32_t>(l, static_cast<std::size_t>(3 * l[0] + 1));
  }
  const auto d_words = static_cast<std::int32_t>(types.size());
  const std::int32_t header = d_words + (old ? payload::old_header : payload::new_header);
  const std::int32_t text_bytes = length * width;
  const std::int32_t total = header + 1 + text_bytes / 4;
  if (d.compile_request_size < 4 * total) {
    const std::int32_t area = allocate(4 * total);
    if (area == 0) {
      if (const std::int32_t st = release_left(statement, left); st != 0) {
        d.deferred_error = 1;
        out.status = st;
        return out;
      }
      rec(statement)[stmt::server_status] = hli_code::area_exhausted;
      out.status = hli_code::area_exhausted;
      return out;
    }
    free_slot(d.compile_request_area);
    d.compile_request_area = d.compile_request_index = area;
    d.compile_request_size = 4 * total;
  }
  std::int32_t* s = rec(statement);
  free_slot(s[stmt::descriptor]);
  std::int32_t* p = rec(d.compile_request_area);
  std::copy(types.begin(), types.end(), p + (old ? payload::old_types : payload::new_types));
  auto* text_at = reinterpret_cast<std::uint8_t*>(p + header);
  // The words of the text are cleared first: no byte of an earlier statement goes out.
  std::fill(p + header, p + total, 0);
  if (text_bytes > 0) std::memcpy(text_at, text, static_cast<std::size_t>(text_bytes));
  dgife1_c(text_at, 0, text_bytes);
  s[stmt::statement_class] = 0;
  p[payload::total] = total;
  p[payload::header] = header;
  p[payload::characters] = length;
  if (!old) {
    p[payload::seven] = 7;
    p[payload::option] = s[stmt::server_status];
    p[payload::hold] = s[stmt::hold_at_prepare] != 0 ? -4 : -1;
    p[payload::hold + 1] = 0;
    p[payload::scroll] = s[stmt::scroll];
    p[payload::scroll + 1] = 0;
    p[payload::scroll + 2] = 0;
    p[payload::one] = 1;
  }
  const std::int32_t type_word = s[stmt::hold_at_prepare] != 0 ? -4 : interface_record()[iface::trace + 1];
  s[stmt::type] = type_word;
  const std::int32_t option = s[stmt::server_status];

  // A one-byte text goes to an engine of level 30 and above in three-byte characters.
  std::vector<std::int32_t> wide;
  if (protocol >= level::wide_text && width == 1) {
    wide.assign(static_cast<std::size_t>(header + (3 * length + 3) / 4 + 1), 0);
    std::copy(p, p + header, wide.begin());
    auto* w = reinterpret_cast<std::uint8_t*>(wide.data() + header);
    for (std::int32_t k = 0; k < length; ++k) w[3 * k + 2] = text_at[k];
    wide[payload::total] = header + (3 * length - 1) / 4 + 1;
  }
  const auto source = [&]() -> const std::int32_t* {
    return wide.empty() ? rec(d.compile_request_area) : wide.data();
  };
  auto r = send_compile(statement, source(), type_word, old ? 0 : left);
  if (!old) {
    // The engine answers which scroll attribute it compiled with; the request goes again
    // once for each answer that changes the flag, and an answer that changes nothing is
    // reported.
    for (std::int32_t resend = 0; resend < most_scroll_resends; ++resend) {
      const bool wants_scroll = r[0] == stmt_code::wanted_scroll;
      if (!wants_scroll && r[0] != stmt_code::wanted_forward) break;
      s = rec(statement);
      const std::int32_t flag = wants_scroll ? 1 : 0;
      if (s[stmt::scroll] == flag) break;
      s[stmt::scroll] = flag;
      out.scroll_changed = !out.scroll_changed;
      (wide.empty() ? rec(d.compile_request_area) : wide.data())[payload::scroll] = flag;
      s[stmt::server_status] = option;
      r = send_compile(statement, source(), type_word);
    }
  }
  bool retried = false;
  for (;;) {
    s = rec(statement);
    const std::int32_t status = r[0];
    s[stmt::server_session] = r[1];
    s[stmt::server_statement] = r[2];
    s[stmt::type] = old ? r[3] : reply_type(rec(d.compile_reply_area));
    const std::int32_t type = s[stmt::type];
    if (status == 0 || (status > 0 && query_type(type))) {
      const std::int32_t before = s[stmt::hold_result];
      std::int32_t hold = s[stmt::hold_at_prepare] == 0 ? 0 : (status == 0 ? 1 : 2);
      if (before < 0) {
        if (hold == 0) s[stmt::hold_at_prepare] = 1;
        hold = hold == 1 ? -1 : -2;
      }
      s[stmt::hold_result] = hold;
      s[stmt::server_status] = 0;
      s[stmt::statement_class] = class_of(type);
      if (option == compile_option::prepare && (type == 5 || type == 8)) {
        std::int32_t cursor = 0;
        const std::int32_t found = find_named_cursor(statement, &cursor);
        if (found != 0) {
          s[stmt::server_status] = found;
          out.status = found;
          break;
        }
        s[stmt::referenced_cursor] = cursor;
        positioned_statement_made = positioned_statement_made || cursor != 0;
      }
      if (!keep_descriptor(statement)) {
        rec(statement)[stmt::server_status] = hli_code::area_exhausted;
        out.status = hli_code::area_exhausted;
      } else if (const Frames f = frames_of(statement); !f.batch) {
        // Refused before anything runs: running the first frame alone would lose the others.
        // The refusal is the interface's own, so it is reported as a client-side error.
        out.status = stmt_code::multiple_statements;
        rec(statement)[stmt::server_status] = out.status;
        if (rec(statement)[stmt::server_statement] != 0 && release_on_server(statement) != 0) {
          std::int32_t ignored = 0;
          std::int32_t slot = statement;
          derca3(&ignored, &slot);
          out.released = true;
        }
      }
      break;
    }
    if (status == stmt_code::reply_too_small && !retried) {
      retried = true;
      if (!grow_reply_area()) {
        s[stmt::server_status] = status;
        out.status = status;
        d.deferred_error = 1;
        break;
      }
      if (old && s[stmt::server_statement] != 0) release_on_server(statement);
      rec(statement)[stmt::server_status] = option;
      r = send_compile(statement, source(), type_word);
      continue;
    }
    out.status = status;
    s[stmt::server_status] = status;
    d.deferred_error = 1;
    if (status != keep_server_status && s[stmt::server_statement] != 0 && release_on_server(statement) != 0) {
      std::int32_t ignored = 0;
      std::int32_t slot = statement;
      derca3(&ignored, &slot);
      out.released = true;
    }
    break;
  }
  std::int32_t* ir = interface_record();
  while (ir[iface::position_corrections] != 0) release(ir[iface::position_corrections]);
  return out;
}

// Compiles a statement with its saved text.
Compiled compile_saved(std::int32_t statement) {
  const Text t = saved_text(statement);
  return compile(statement, t.bytes.data(), t.length(), t.width);
}

// Sizes the parameter area for a statement; the status.
std::int32_t size_for(std::int32_t statement) {
  std::int32_t status = 0;
  dedmd3(&status, &statement);
  return status;
}

// Resets the statements of the connection before a refused class-3 statement runs again.
std::int32_t reset_other_statements(std::int32_t statement) {
  const std::int32_t connection = rec(statement)[stmt::connection];
  for (std::int32_t ctx = rec(connection)[conn::context_chain]; ctx != 0; ctx = rec(ctx)[ident::link]) {
    for (std::int32_t h = rec(ctx)[ident::statements]; h != 0;) {
      const std::int32_t next = rec(h)[stmt::owner_link];
      if (h != statement) {
        switch (rec(h)[stmt::state]) {
          case 8: case 16: case 56: case 72: case 88: {
            if (rec(h)[stmt::server_statement] != 0 && release_on_server(h) != 0) return hli_code::not_connected;
            std::int32_t s = 0;
            std::int32_t slot = h;
            derca3(&s, &slot);
            break;
          }
          case 24: case 80: case 96:
            if (rec(h)[stmt::server_statement] != 0) release_on_server(h);
            rec(h)[stmt::server_statement] = 0;
            rec(h)[stmt::state] = 0;
            break;
          default: break;
        }
      }
      h = next;
    }
  }
  return 0;
}

// The SET TRANSACTION and SET SESSION kinds and values by statement type.
struct Setting {
  std::int32_t type;
  std::int32_t kind;
  std::int32_t value;
};
constexpr std::array<Setting, 14> settings{{{78, 9, 31}, {79, 9, 0}, {80, 8, 6}, {81, 8, 7}, {82, 8, 8}, {83, 8, 9},
                                            {86, 12, 31}, {87, 12, 0}, {88, 11, 6}, {89, 11, 7}, {90, 11, 8},
                                            {91, 11, 9}, {103, 13, 0}, {104, 14, 0}}};

std::int32_t send_setting(std::int32_t type, const std::int32_t* params, void* const* addresses) {
  const auto it = std::ranges::find(settings, type, &Setting::type);
  std::int32_t value = it->value;
  if (type == 103 || type == 104) {
    std::int32_t index = 0;
    const std::int32_t kind = type == 103 ? stmt_kind::transaction_value : stmt_kind::session_value;
    const std::int32_t position = deppi2_c(params, addresses, kind, 1, &index);
    if (position < 0) return stmt_code::setting_missing;
    std::int32_t status = 0;
    value = degiv2_c(&status, params, addresses, position, index);
    if (status != 0) return status;
  }
  std::array<std::int32_t, 5> buffer{5, 5, 0, it->kind, value};
  std::array<std::int32_t, 2> r{0, dc().user_session};
  dsstr4(r.data(), buffer.data());
  if (r[0] < 0) mark_server_error(r[0]);
  return r[0] < 0 ? r[0] : 0;
}

}  // namespace

std::int32_t find_statement(std::int32_t identifier) {
  const std::int32_t connection = current_connection_index();
  if (identifier <= 0 || connection == 0) return 0;
  for (std::int32_t h = dc().statement_heads[static_cast<std::size_t>(identifier % statement_buckets)]; h != 0;
       h = rec(h)[stmt::hash_link]) {
    if (rec(h)[stmt::identifier] == identifier && rec(h)[stmt::connection] == connection) return h;
  }
  return 0;
}

std::int32_t release_on_server(std::int32_t statement) {
  std::int32_t* s = rec(statement);
  std::array<std::int32_t, server_context_words> r{0, dc().user_session, s[stmt::server_statement]};
  dsrst4(r.data());
  if (r[0] == 0) rec(statement)[stmt::server_statement] = 0;
  return r[0];
}

namespace {
// Frees what a statement record holds, its saved contexts and names, and the record itself,
// once it is off its chains.
void release_statement_record(std::int32_t h) {
  std::int32_t* s = rec(h);
  free_slot(s[stmt::input_types]);
  free_slot(s[stmt::descriptor]);
  free_slot(s[stmt::text]);
  deustmreleasearray2_c(h);
  while (rec(h)[stmt::saved_contexts] > 0) release(rec(h)[stmt::saved_contexts]);
  remove_name_entry(dc().cursor_names, rec(h)[stmt::cursor_name_entry]);
  remove_name_entry(dc().statement_names, rec(h)[stmt::statement_name_entry]);
  if (dc().pending_statement == h) {
    dc().pending_statement = 0;
    dc().assembled_input_length = 0;
  }
  std::int32_t slot = h;
  release(slot);
}
}  // namespace

void drop_context_statements(std::int32_t context) {
  while (const std::int32_t h = rec(context)[ident::statements]) {
    const std::int32_t* s = rec(h);
    unlink(dc().statement_heads[static_cast<std::size_t>(s[stmt::identifier] % statement_buckets)], h, stmt::hash_link);
    unlink(rec(context)[ident::statements], h, stmt::owner_link);
    release_statement_record(h);
  }
}

std::int32_t input_count(std::int32_t statement) {
  const std::int32_t* s = rec(statement);
  if (s[stmt::descriptor] == 0) return 0;
  std::int32_t section = 0;
  lrsndsndstmnth2_c(&section, dynde3(), s[stmt::descriptor], 1);
  if (section == 0) return 0;
  if (call_with_parameters(s[stmt::type])) return std::max(lrsndcountparm2_c(dynde3(), s[stmt::descriptor], section, 1), 0);
  return rec(section)[sd::at_inputs];
}

std::int32_t* parameter_area() { return rec(dc().parameter_area); }

void mark_server_error(std::int32_t status) {
  if (status != 0) dc().deferred_error = 1;
}

void send_with_parameter_area(std::int32_t* header, void (*send)(std::int32_t*, std::int32_t*)) {
  std::array<std::int32_t, request_header_words> saved{};
  std::copy(header, header + request_header_words, saved.begin());
  std::array<std::int32_t, client_word_buffer_data> area_header{};
  std::copy(parameter_area(), parameter_area() + client_word_buffer_data, area_header.begin());
  send(header, parameter_area());
  if (header[0] != stmt_code::reply_too_small) return;
  // The engine keeps the words it would have needed in the session's error context, not in
  // the area: the area comes back with the capacity the client offered. The area therefore
  // doubles, and the request goes once more offering twice the room it offered before (the
  // whole grown area when it offered the whole old one); a second such answer is the
  // request's status.
  Decom3& d = dc();
  const std::int64_t bytes = std::min<std::int64_t>(2 * std::int64_t{d.parameter_area_size}, largest_area_bytes);
  if (bytes <= d.parameter_area_size) return;
  const std::int32_t area = allocate(static_cast<std::int32_t>(bytes));
  if (area == 0) return;
  const std::int32_t old_capacity = d.parameter_area_capacity;
  const std::int32_t used = std::clamp(area_header[0], 0, d.parameter_area_capacity);
  std::memcpy(rec(area), rec(d.parameter_area), 4 * static_cast<std::size_t>(used));
  free_slot(d.parameter_area);
  d.parameter_area = area;
  d.parameter_data = area + client_word_buffer_data;
  d.parameter_area_size = static_cast<std::int32_t>(bytes);
  d.parameter_area_capacity = static_cast<std::int32_t>((bytes - 1) / 4 + 1);
  area_header[2] = area_header[2] >= old_capacity
                       ? d.parameter_area_capacity
                       : static_cast<std::int32_t>(
                             std::min<std::int64_t>(2 * std::int64_t{area_header[2]}, d.parameter_area_capacity));
  std::copy(area_header.begin(), area_header.end(), parameter_area());
  std::copy(saved.begin(), saved.end(), header);
  send(header, parameter_area());
}

void drop_positioned_on(std::int32_t cursor) {
  if (!positioned_statement_made) return;
  Decom3& d = dc();
  // Positioned statements prepared for this cursor are named statements: they sit in the
  // statement hash with a statement-name entry.
  for (std::int32_t k = 0; k < statement_buckets; ++k) {
    for (std::int32_t other = d.statement_heads[static_cast<std::size_t>(k)]; other != 0;) {
      const std::int32_t next = rec(other)[stmt::hash_link];
      if (other != cursor && rec(other)[stmt::referenced_cursor] == cursor &&
          rec(other)[stmt::statement_name_entry] != 0) {
        drop_statement(other);
      }
      other = next;
    }
  }
}

std::int32_t compile_call_text(std::int32_t statement, const std::int32_t* params, void* const* addresses,
                               bool* released) {
  *released = false;
  Text text;
  const std::int32_t connection = rec(statement)[stmt::connection];
  const std::int32_t protocol = connection == 0 ? handshake_default_level : rec(connection)[conn::level];
  if (const std::int32_t st = read_text(text, params, addresses, protocol, true, true); st != 0) return st;
  const Compiled c = compile(statement, text.bytes.data(), text.length(), 1);
  *released = c.released;
  return c.status;
}

bool needs_compile_again(std::int32_t statement) {
  return rec(statement)[stmt::owner] != current_owner() ||
         rec(statement)[stmt::state] == stmt_state::allocated;
}

std::int32_t prepare_again(const std::int32_t* control, std::int32_t statement, std::int32_t* result,
                           std::int32_t missing) {
  if (rec(statement)[stmt::text] == 0) {
    *result = missing;
    return 0;
  }
  Decom3& d = dc();
  const std::int32_t assembled = d.assembled_input_length;
  std::array<std::int32_t, 5> inner{control[0], 0, 0, control[3], 0};
  std::array<std::int32_t, 4> inner_area{rec(statement)[stmt::identifier], 0, 0, 0};
  const std::array<std::int32_t, 1> none{0};
  deprp3_c(inner.data(), 1, inner_area.data(), none.data(), nullptr);
  d.assembled_input_length = assembled;
  *result = inner[1];
  if (*result != 0) return 0;
  const std::int32_t again = find_statement(inner_area[0]);
  if (again == 0) *result = missing;
  return again;
}

bool compiled_for_use(std::int32_t* control, std::int32_t& statement, std::int32_t missing) {
  if (!needs_compile_again(statement)) return true;
  statement = prepare_again(control, statement, &control[1], missing);
  return statement != 0;
}

}  // namespace tavik::hli

using namespace tavik::hli;

void deustmallocate2_c(std::int32_t* handle, std::int32_t identifier, std::int32_t owner, std::int32_t connection,
                       const std::int32_t* control) {
  *handle = allocate(stmt::bytes);
  if (*handle == 0) return;
  std::int32_t* s = rec(*handle);
  s[stmt::identifier] = identifier;
  s[stmt::connection] = connection;
  s[stmt::owner] = owner;
  if (owner != 0) {
    s[stmt::owner_link] = rec(owner)[ident::statements];
    rec(owner)[ident::statements] = *handle;
  }
  std::int32_t& head = dc().statement_heads[static_cast<std::size_t>(identifier % statement_buckets)];
  s[stmt::hash_link] = head;
  head = *handle;
  std::memset(s + stmt::name, ' ', name_bytes);
  s[stmt::module] = control == nullptr ? 0 : control[3];
  s[stmt::channel] = connection == 0 ? 0 : rec(connection)[conn::channel];
  s[stmt::row_count] = -1;
}

void derus3_c(std::int32_t statement, std::int32_t owner) {
  std::int32_t* s = rec(statement);
  if (const std::int32_t old = s[stmt::owner]; old != 0) unlink(rec(old)[ident::statements], statement, stmt::owner_link);
  s = rec(statement);
  s[stmt::owner_link] = owner == 0 ? 0 : rec(owner)[ident::statements];
  if (owner != 0) rec(owner)[ident::statements] = statement;
  s[stmt::owner] = owner;
}

void derca3(std::int32_t* status, std::int32_t* statement) {
  *status = 0;
  if (dc().state != interface_state::connected) {
    *status = hli_code::not_connected;
    return;
  }
  const std::int32_t h = *statement;
  if (h == 0) return;
  std::int32_t* s = rec(h);
  const std::int32_t owner = s[stmt::owner] != 0 ? s[stmt::owner] : current_owner();
  const bool in_hash =
      unlink(dc().statement_heads[static_cast<std::size_t>(s[stmt::identifier] % statement_buckets)], h, stmt::hash_link);
  const bool in_owner = owner != 0 && unlink(rec(owner)[ident::statements], h, stmt::owner_link);
  if (!in_hash || !in_owner) *status = stmt_code::not_in_chain;
  release_statement_record(h);
  *statement = 0;
}

void deast3_c(std::int32_t* status, const std::int32_t* control, std::int32_t statement, const char* name) {
  *status = 0;
  if (usable_connection(status) == 0) return;
  if (name[0] == ' ') {
    *status = stmt_code::statement_name_bad;
    return;
  }
  const std::int32_t module = control[3];
  const std::int32_t channel = current_connection_record()[conn::channel];
  std::int32_t h = 0;
  hash_c(&h, reinterpret_cast<const std::uint8_t*>(name), 0, name_bytes);
  for (std::int32_t e = rec(dc().statement_names)[name_bucket(h)]; e != 0;) {
    const std::int32_t next = rec(e)[name_entry::link];
    const std::int32_t* n = rec(e);
    if (n[name_entry::module] == module && n[name_entry::channel] == channel &&
        std::memcmp(n + name_entry::name, name, name_bytes) == 0 && n[name_entry::statement] != statement) {
      std::int32_t named = n[name_entry::statement];
      if (rec(named)[stmt::server_statement] != 0) release_on_server(named);
      derca3(status, &named);
      if (*status != 0) return;
    }
    e = next;
  }
  const std::int32_t e = add_name_entry(dc().statement_names, module, channel, statement,
                                        rec(statement)[stmt::name_kind], name);
  if (e == 0) {
    *status = hli_code::area_exhausted;
    return;
  }
  rec(statement)[stmt::statement_name_entry] = e;
}

namespace {
// A name entry of module 0 is seen from every module; a lookup from module 0 sees every entry.
bool name_visible_from_module(std::int32_t entry_module, std::int32_t module) {
  return module == 0 || entry_module == 0 || entry_module == module;
}
}  // namespace

void delus2_c(std::int32_t* status, std::int32_t* statement, std::int32_t* identifier, char* name,
              std::int32_t* name_length, const std::int32_t* params, void* const* addresses, std::int32_t module,
              std::int32_t error_code) {
  *status = 0;
  *statement = 0;
  *name_length = 0;
  std::memset(name, ' ', name_bytes);
  std::int32_t* r = interface_record();
  const std::int32_t connection = usable_connection(status);
  if (connection == 0) return;
  const std::int32_t by_identifier = find_statement(*identifier);
  // Most calls name their statement by identifier alone: a fetch row after row has no name to
  // read into a buffer.
  std::array<char, name_bytes> wanted;  // read_name blank-fills it first
  std::int32_t index = 0;
  const std::int32_t length = find_param(params, stmt_kind::reference_name, 1, &index) > 0
                                  ? read_name(status, params, addresses, stmt_kind::reference_name, wanted)
                                  : 0;
  if (*status != 0) return;
  std::int32_t found = 0;
  if (length == 0) {
    found = by_identifier;
  } else {
    std::memcpy(name, wanted.data(), name_bytes);
    *name_length = length;
    const auto names_it = [&](std::int32_t e) {
      const std::int32_t* n = rec(e);
      return name_visible_from_module(n[name_entry::module], module) &&
             n[name_entry::channel] == rec(connection)[conn::channel] &&
             std::memcmp(n + name_entry::name, wanted.data(), name_bytes) == 0;
    };
    if (by_identifier != 0 && rec(by_identifier)[stmt::statement_name_entry] != 0 &&
        names_it(rec(by_identifier)[stmt::statement_name_entry])) {
      found = by_identifier;
    } else {
      std::int32_t h = 0;
      hash_c(&h, reinterpret_cast<const std::uint8_t*>(wanted.data()), 0, name_bytes);
      for (std::int32_t e = rec(dc().statement_names)[name_bucket(h)]; e != 0 && found == 0;
           e = rec(e)[name_entry::link]) {
        const std::int32_t target = rec(e)[name_entry::statement];
        if (rec(e)[name_entry::kind] == 1 && names_it(e) && rec(target)[stmt::connection] == connection) found = target;
      }
    }
  }
  if (found != 0) {
    *statement = found;
    *identifier = rec(found)[stmt::identifier];
    r[iface::current_statement] = *identifier;
    return;
  }
  std::array<char, name_bytes> cursor{};
  std::int32_t ignored = 0;
  if (read_name(&ignored, params, addresses, stmt_kind::reference_cursor, cursor) == 0) {
    read_name(&ignored, params, addresses, stmt_kind::cursor_name, cursor);
  }
  std::memcpy(r + iface::diagnostic_name, cursor.data(), name_bytes);
  *status = error_code;
}

void deluc2_c(std::int32_t* status, std::int32_t* statement, std::int32_t* identifier, const std::int32_t* params,
              void* const* addresses, std::int32_t module) {
  *status = 0;
  *statement = 0;
  std::int32_t* r = interface_record();
  const std::int32_t connection = usable_connection(status);
  if (connection == 0) return;
  const std::int32_t by_identifier = find_statement(*identifier);
  if (by_identifier != 0 && rec(by_identifier)[stmt::name_kind] != 1) {
    *statement = by_identifier;
    r[iface::current_statement] = *identifier;
    return;
  }
  std::array<char, name_bytes> wanted;  // read_name blank-fills it first
  const std::int32_t length = read_name(status, params, addresses, stmt_kind::reference_cursor, wanted);
  if (*status != 0) return;
  if (length == 0) {
    std::array<char, name_bytes> declared{};
    std::int32_t ignored = 0;
    read_name(&ignored, params, addresses, stmt_kind::cursor_name, declared);
    std::memcpy(r + iface::diagnostic_name, declared.data(), name_bytes);
    if (by_identifier != 0) {
      *statement = by_identifier;
      r[iface::current_statement] = *identifier;
    } else {
      *status = 1;
    }
    return;
  }
  std::memcpy(r + iface::diagnostic_name, wanted.data(), name_bytes);
  const auto names_it = [&](std::int32_t e) {
    const std::int32_t* n = rec(e);
    return name_visible_from_module(n[name_entry::module], module) &&
           n[name_entry::channel] == rec(connection)[conn::channel] &&
           std::memcmp(n + name_entry::name, wanted.data(), name_bytes) == 0;
  };
  std::int32_t found = 0;
  if (by_identifier != 0 && rec(by_identifier)[stmt::cursor_name_entry] != 0 &&
      names_it(rec(by_identifier)[stmt::cursor_name_entry])) {
    found = by_identifier;
  } else {
    std::int32_t h = 0;
    hash_c(&h, reinterpret_cast<const std::uint8_t*>(wanted.data()), 0, name_bytes);
    for (std::int32_t e = rec(dc().cursor_names)[name_bucket(h)]; e != 0 && found == 0; e = rec(e)[name_entry::link]) {
      const std::int32_t target = rec(e)[name_entry::statement];
      if (names_it(e) && rec(target)[stmt::connection] == connection) found = target;
    }
  }
  if (found == 0) {
    *status = stmt_code::cursor_not_found;
    return;
  }
  *statement = found;
  *identifier = rec(found)[stmt::identifier];
  r[iface::current_statement] = *identifier;
}

void dechi2_c(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses,
              std::int32_t mode) {
  control[1] = 0;
  std::int32_t h = 0;
  std::int32_t identifier = area[0];
  std::array<char, name_bytes> name{};
  std::int32_t length = 0;
  delus2_c(&control[1], &h, &identifier, name.data(), &length, params, addresses, control[3],
           stmt_code::unknown_statement);
  if (h == 0) return;
  area[0] = identifier;
  if ((mode == 1 || mode == 2) && input_count(h) > 0) {
    control[1] = stmt_code::open_input_missing;
    return;
  }
  const std::int32_t type = rec(h)[stmt::type];
  if ((mode == 2 || mode == 4) && (query_type(type) || type == 84 || type == 85) && rec(h)[stmt::descriptor] != 0) {
    std::int32_t section = 0;
    lrsndsndstmnth2_c(&section, dynde3(), rec(h)[stmt::descriptor], 1);
    if (section != 0 && rec(section)[sd::at_outputs] > 0) control[1] = stmt_code::result_columns;
  }
}

void decmd3_c(std::int32_t statement, const std::uint8_t* text, std::int32_t offset, std::int32_t length,
              std::int32_t width) {
  compile(statement, text + offset, length, width);
}

void dedmd3(std::int32_t* status, const std::int32_t* statement) {
  *status = 0;
  std::int32_t* s = rec(*statement);
  const std::int32_t desc = s[stmt::descriptor];
  if (desc == 0) return;
  std::int32_t* space = dynde3();
  std::int32_t section = 0;
  lrsndsndstmnth2_c(&section, space, desc, 1);
  if (section == 0) return;
  const std::int32_t outputs = rec(section)[sd::at_outputs];
  const std::int32_t inputs = rec(section)[sd::at_inputs];
  const bool call = call_with_parameters(s[stmt::type]);
  std::int64_t row = 12;
  std::int64_t input = 12;
  // The n-th output or input entry and its storage size; 0 for a missing entry.
  const auto entry_size = [&](auto nth, std::int32_t n, std::int32_t& entry) {
    entry = 0;
    nth(&entry, space, desc, section, n);
    std::int32_t size = 0;
    if (entry != 0) lrsndentstoragesize2_c(&size, space, entry);
    return size;
  };
  for (std::int32_t n = 1; n <= outputs; ++n) {
    std::int32_t entry = 0;
    const std::int32_t size = entry_size(lrsndsndentnth2_c, n, entry);
    if (size == 0) {
      *status = stmt_code::storage_size_zero;
      return;
    }
    row += size;
  }
  for (std::int32_t n = 1; n <= inputs; ++n) {
    std::int32_t entry = 0;
    const std::int32_t size = entry_size(lrsndsndentinth2_c, n, entry);
    if (size == 0) {
      *status = stmt_code::storage_size_zero;
      return;
    }
    input += size;
    if (call && lrsndparmmode2_c(space, entry, 2) != 0) row += size;
  }
  rec(*statement)[stmt::row_length] = static_cast<std::int32_t>((row - 1) / 4 + 1);
  // A statement of several frames gets back a row count and a flag word for each frame.
  const std::int64_t frame_results = 4 * (client_word_buffer_data + 2 * std::int64_t{rec(desc)[sd::at_sections]});
  const std::int64_t need = std::min<std::int64_t>(std::max({row, input, frame_results}), largest_area_bytes);
  Decom3& d = dc();
  if (need <= d.parameter_area_size) return;
  const std::int32_t old_size = d.parameter_area_size;
  free_slot(d.parameter_area);
  std::int32_t size = static_cast<std::int32_t>(need);
  std::int32_t area = allocate(size);
  if (area == 0) {
    size = old_size;
    area = allocate(size);
    *status = hli_code::area_exhausted;
  }
  d.parameter_area = area;
  d.parameter_area_size = area == 0 ? 0 : size;
  d.parameter_data = area == 0 ? 0 : area + client_word_buffer_data;
  d.parameter_area_capacity = area == 0 ? 0 : (size - 1) / 4 + 1;
  if (area != 0) {
    rec(area)[0] = client_word_buffer_data;
    rec(area)[1] = client_word_buffer_data;
    rec(area)[2] = d.parameter_area_capacity;
  }
}

void deprp3_c(std::int32_t* control, std::int32_t mode, std::int32_t* area, const std::int32_t* params,
              void* const* addresses) {
  Decom3& d = dc();
  std::int32_t& result = control[1];
  result = 0;
  std::int32_t* r = interface_record();
  if (!interface_valid() || current_connection_index() == 0) {
    result = hli_code::not_connected;
    return;
  }
  const std::int32_t connection = current_connection_index();
  const std::int32_t owner = current_owner();
  std::int32_t h = 0;
  std::int32_t left = 0;  // the previous server statement, for the compile request to release
  std::int32_t identifier = area[0];
  std::array<char, name_bytes> name{};
  std::int32_t name_length = 0;
  std::int32_t looked = 0;
  delus2_c(&looked, &h, &identifier, name.data(), &name_length, params, addresses, control[3],
           stmt_code::unknown_statement);
  if (looked < 0 && looked != stmt_code::unknown_statement) {
    result = looked;
    return;
  }
  const bool fresh = h == 0;
  if (fresh && mode == 1) {
    result = stmt_code::unknown_statement;
    return;
  }
  if (fresh) {
    area[0] = d.next_statement_identifier++;
    r[iface::current_statement] = area[0];
  } else if (area[0] == 0) {
    area[0] = rec(h)[stmt::identifier];
  }
  Text text;
  if (mode == 1) {
    text = saved_text(h);
  } else if (const std::int32_t st =
                 read_text(text, params, addresses, rec(connection)[conn::level], false, false);
             st != 0) {
    result = st;
    return;
  }
  if (fresh) {
    std::int32_t kind = name_length > 0 ? 1 : 0;
    if (kind == 0) {
      std::int32_t st = 0;
      if (read_name(&st, params, addresses, stmt_kind::statement_name, name) > 0) kind = 2;
      if (st != 0) {
        result = st;
        return;
      }
    }
    deustmallocate2_c(&h, area[0], owner, connection, control);
    if (h == 0) {
      result = hli_code::area_exhausted;
      return;
    }
    rec(h)[stmt::name_kind] = kind;
    if (kind != 0) {
      std::memcpy(rec(h) + stmt::name, name.data(), name_bytes);
      std::int32_t st = 0;
      deast3_c(&st, control, h, name.data());
      if (st != 0) {
        result = st;
        drop_statement(h);
        return;
      }
    }
  } else {
    std::int32_t* s = rec(h);
    const std::int32_t allowed = next_state(s[stmt::state], Column::prepare);
    if (allowed < 1) {
      result = allowed;
      return;
    }
    remove_name_entry(d.cursor_names, s[stmt::cursor_name_entry]);
    drop_positioned_on(h);
    s = rec(h);
    const bool agrees = s[stmt::hold_result] < 0 ? mode == -1 : mode == 0;
    if (mode != 1 && s[stmt::text] != 0 && same_as_saved(h, text) && s[stmt::owner] == owner &&
        s[stmt::type] >= 0 && s[stmt::generation] == d.ddl_generation && agrees) {
      s[stmt::state] = s[stmt::statement_class] == stmt_class::other ? stmt_state::prepared : stmt_state::dynamic_closed;
      if (s[stmt::type] == 7 || s[stmt::type] == 10) set_warning(wide_warning_bit);
      return;
    }
    if (s[stmt::owner] != owner) derus3_c(h, owner);
    s = rec(h);
    // A new text's compile request releases the old server statement first, at levels 15
    // and up; the PREPARE of the saved text keeps the statement record on a failure, so it
    // releases it on its own.
    if (keeps_server_statement(s[stmt::type]) && s[stmt::server_statement] != 0 && mode != 1 &&
        level_of(h) >= level::descriptor_reply) {
      left = s[stmt::server_statement];
    } else if (keeps_server_statement(s[stmt::type]) && s[stmt::server_statement] != 0) {
      const std::int32_t st = release_on_server(h);
      if (st != 0) {
        result = st;
        d.deferred_error = 1;
        if (mode != 1) {
          std::int32_t ignored = 0;
          derca3(&ignored, &h);
        }
        return;
      }
    }
    if (mode != 1) free_slot(rec(h)[stmt::text]);
    rec(h)[stmt::server_statement] = 0;
  }
  if (mode != 1 && !save_text(h, text)) {
    if (const std::int32_t st = release_left(h, left); st != 0) {
      result = st;
      d.deferred_error = 1;
      std::int32_t ignored = 0;
      derca3(&ignored, &h);
      return;
    }
    result = hli_code::area_exhausted;
    return;
  }
  std::int32_t* s = rec(h);
  s[stmt::state] = stmt_state::allocated;
  s[stmt::server_session] = d.user_session;
  s[stmt::server_status] = compile_option::prepare;
  if (s[stmt::owner] != owner) derus3_c(h, owner);
  s = rec(h);
  if (mode == -1) {
    s[stmt::hold_at_prepare] = 1;
    s[stmt::hold_result] = -1;
  } else {
    if (s[stmt::hold_result] < 0) {
      s[stmt::hold_result] = 0;
      s[stmt::hold_at_prepare] = 0;
    }
    if (has_entry(params, addresses, stmt_kind::hold)) s[stmt::hold_at_prepare] = 1;
  }
  if (s[stmt::hold_at_prepare] == 0) s[stmt::scroll] = 0;
  if (has_entry(params, addresses, stmt_kind::scroll)) s[stmt::scroll] = 1;
  // `text` holds the bytes and width the statement keeps (saved from it, or read from the
  // saved text): the compile sends them without another copy.
  const Compiled c = compile(h, text.bytes.data(), text.length(), text.width, left);
  if (c.released) {
    result = c.status;
    return;
  }
  if (c.status != 0) {
    result = c.status;
    if (mode != 1) {
      std::int32_t ignored = 0;
      derca3(&ignored, &h);
    }
    return;
  }
  s = rec(h);
  s[stmt::generation] = d.ddl_generation;
  s[stmt::state] = stmt_state::prepared;
  const std::int32_t type = s[stmt::type];
  if (control[0] == 117 && !query_type(type) && type != 84 && type != 85) {
    result = stmt_code::not_a_cursor_text;
    drop_statement(h);
    return;
  }
  if (keeps_server_statement(type)) {
    if (s[stmt::hold_at_prepare] != 0 && (type == 84 || type == 85)) {
      result = stmt_code::held_call;
      drop_statement(h);
      return;
    }
    if (const std::int32_t st = size_for(h); st != 0) {
      result = st;
      return;
    }
    rec(h)[stmt::state] = stmt_state::dynamic_closed;
  } else {
    if (s[stmt::statement_class] == stmt_class::other && r[iface::trace + 1] > 0 && d.message_buffer != 0) {
      std::array<std::int32_t, server_context_words> check{0, d.user_session, s[stmt::server_statement]};
      dsgvm4(check.data(), rec(d.message_buffer));
      if (check[0] < 0) {
        result = check[0];
        d.deferred_error = 1;
        return;
      }
    }
    if (rec(h)[stmt::server_statement] != 0) release_on_server(h);
  }
  if (rec(h)[stmt::hold_result] == -2) r[iface::deferred_request] = -1;
}

void decpl3(std::int32_t* control, std::int32_t* area, const std::int32_t* params, void* const* addresses) {
  Decom3& d = dc();
  std::int32_t& result = control[1];
  result = 0;
  std::int32_t* r = interface_record();
  const std::int32_t connection = current_connection_index();
  if (!interface_valid() || connection == 0) {
    result = hli_code::not_connected;
    return;
  }
  const std::int32_t owner = current_owner();
  std::int32_t h = 0;
  if (area[0] <= 0) {
    area[0] = d.next_statement_identifier++;
    r[iface::current_statement] = area[0];
  } else {
    h = find_statement(area[0]);
  }
  if (h != 0) {
    std::int32_t* s = rec(h);
    if (s[stmt::name_kind] == 1) {
      result = stmt_code::static_named;
      return;
    }
    const std::int32_t allowed = next_state(s[stmt::state], Column::static_compile);
    if (allowed < 1) {
      result = allowed;
      return;
    }
    if (s[stmt::owner] == owner && s[stmt::state] != stmt_state::compile_again) return;
    if (s[stmt::owner] != owner) {
      derus3_c(h, owner);
      if (rec(h)[stmt::state] != stmt_state::compile_again && rec(h)[stmt::server_statement] != 0) {
        const std::int32_t st = release_on_server(h);
        if (st != 0) {
          result = st;
          d.deferred_error = 1;
          r[iface::deferred_request] = 1;
          std::int32_t ignored = 0;
          derca3(&ignored, &h);
          return;
        }
      }
      rec(h)[stmt::state] = stmt_state::compile_again;
    }
  } else {
    deustmallocate2_c(&h, area[0], owner, connection, control);
    if (h == 0) {
      result = hli_code::area_exhausted;
      return;
    }
    std::array<char, name_bytes> cursor{};
    std::int32_t st = 0;
    if (read_name(&st, params, addresses, stmt_kind::cursor_name, cursor) > 0) {
      const std::int32_t e = add_name_entry(d.cursor_names, control[3], rec(connection)[conn::channel], h,
                                            declared_cursor_name, cursor.data());
      if (e == 0) {
        result = hli_code::area_exhausted;
        drop_statement(h);
        return;
      }
      rec(h)[stmt::cursor_name_entry] = e;
    }
  }
  std::int32_t* s = rec(h);
  s[stmt::server_status] = compile_option::static_compile;
  s[stmt::server_statement] = 0;
  s[stmt::server_session] = d.user_session;
  s[stmt::owner] = owner;
  s[stmt::scroll] = has_entry(params, addresses, stmt_kind::scroll) ? 1 : 0;
  Text text;
  if (const std::int32_t st = read_text(text, params, addresses, rec(connection)[conn::level], true, true); st != 0) {
    result = st;
    drop_statement(h);
    return;
  }
  const Compiled c = compile(h, text.bytes.data(), text.length(), 1);
  if (c.released) {
    result = c.status;
    return;
  }
  if (c.status != 0) {
    result = c.status;
    drop_statement(h);
    return;
  }
  if (rec(h)[stmt::statement_class] == stmt_class::other) {
    if (rec(h)[stmt::server_statement] != 0) release_on_server(h);
    if (!save_text(h, text)) {
      result = hli_code::area_exhausted;
      drop_statement(h);
      return;
    }
  } else if (const std::int32_t st = size_for(h); st != 0) {
    result = st;
    drop_statement(h);
    return;
  }
  rec(h)[stmt::generation] = d.ddl_generation;
  rec(h)[stmt::state] = stmt_state::compiled;
}

void deexe3(std::int32_t* control, std::int32_t* area, const std::int32_t* cursor, const std::int32_t* params,
            void* const* addresses) {
  Decom3& d = dc();
  std::int32_t& result = control[1];
  result = 0;
  std::int32_t* r = interface_record();
  std::int32_t h = 0;
  std::int32_t identifier = area[0];
  std::array<char, name_bytes> name{};
  std::int32_t name_length = 0;
  std::int32_t looked = 0;
  delus2_c(&looked, &h, &identifier, name.data(), &name_length, params, addresses, control[3],
           stmt_code::unknown_statement);
  if (h == 0) {
    result = looked < 0 ? looked : stmt_code::unknown_statement;
    return;
  }
  std::int32_t next = next_state(rec(h)[stmt::state], Column::execute);
  if (next < 1) {
    result = next;
    return;
  }
  if (needs_compile_again(h)) {
    h = prepare_again(control, h, &result, stmt_code::unknown_statement);
    if (h == 0) return;
    next = next_state(rec(h)[stmt::state], Column::execute);
    if (next < 1) {
      result = next;
      return;
    }
  }
  const std::int32_t type = rec(h)[stmt::type];
  if ((type >= 3 && type <= 10) || type == 77 || type == 105) {
    std::int32_t target = 0;
    if (type == 5 || type == 8) {
      if (*cursor <= 0) {
        target = rec(h)[stmt::referenced_cursor];
        if (target == 0) {
          result = stmt_code::unknown_statement;
          return;
        }
        if (const std::int32_t allowed = next_state(rec(target)[stmt::state], Column::positioned); allowed < 1) {
          result = stmt_code::cursor_not_open;
          return;
        }
      } else {
        target = find_statement(*cursor);
        if (target == 0 || rec(h)[stmt::identifier] < *cursor) {
          result = stmt_code::unknown_statement;
          return;
        }
      }
    }
    if (d.pending_statement != 0 && d.pending_statement != h) {
      std::int32_t st = 0;
      delop3_c(&st, d.pending_statement);
      if (st != 0) {
        result = st;
        return;
      }
    }
    if (d.pending_kind != pending_execute) d.assembled_input_length = 0;
    if (d.assembled_input_length == 0 && input_count(h) > 0) {
      result = stmt_code::input_missing;
      return;
    }
    std::int32_t* p = parameter_area();
    p[0] = (d.assembled_input_length + 3) / 4 + client_word_buffer_data;
    p[2] = d.parameter_area_capacity;
    d.pending_statement = 0;
    d.assembled_input_length = 0;
    std::array<std::int32_t, request_header_words> rr{};
    bool empty_is_no_row = true;
    const std::int32_t* s = rec(h);
    if (type == 5 || type == 8) {
      const std::int32_t* c = rec(target);
      if (!query_type(c[stmt::type])) {
        result = stmt_code::unknown_statement;
        return;
      }
      if (c[stmt::position] != position::on_row && c[stmt::position] != position::on_last) {
        result = type == 5 ? stmt_code::update_not_on_row : stmt_code::delete_not_on_row;
        return;
      }
      const std::int32_t row_words = c[stmt::row_length] - client_word_buffer_data;
      const std::int32_t row = c[stmt::array] == 0 || row_words <= 0 ? 0 : c[stmt::read_position] / row_words + 1;
      rr = {row, d.user_session, s[stmt::server_statement], c[stmt::server_statement], 0, 0};
      dsexc4(rr.data(), parameter_area());
    } else if (call_with_parameters(type)) {
      rr = {1, d.user_session, s[stmt::server_statement], 1, 0, 0};
      send_with_parameter_area(rr.data(), dsarc4);
    } else if (const Frames f = frames_of(h); f.count > 1) {
      // Every frame of the text runs in one request; the engine stops at the first that fails
      // and undoes what the frames before it changed.
      empty_is_no_row = f.empty_is_no_row;
      parameter_area()[1] = client_word_buffer_data;
      rr = {0, d.user_session, s[stmt::server_statement], 0, 1, 0};
      send_with_parameter_area(rr.data(), dsarx4);
      rr = {rr[0], rr[1], rr[2], rr[3], 0, 0};
      std::int32_t* p = parameter_area();
      const std::int32_t end = std::clamp(p[0], client_word_buffer_data, d.parameter_area_capacity);
      for (std::int32_t at = client_word_buffer_data; at + 1 < end; at += 2) {
        rr[4] += p[at];
        if (p[at + 1] % 10 != 0) rr[5] = 1;
      }
      // The reply sets the area's second word to its length; the area's other users need
      // the header size there.
      p[1] = client_word_buffer_data;
    } else {
      rr = {1, d.user_session, s[stmt::server_statement], 0, 0, 0};
      send_with_parameter_area(rr.data(), dsare4);
    }
    if (rr[0] < 0) {
      rec(h)[stmt::server_status] = rr[0];
      d.deferred_error = 1;
      result = rr[0];
      return;
    }
    if (call_with_parameters(type) && (rr[5] / 100) % 10 != 0) decla3_c(h, current_owner());
    rec(h)[stmt::state] = next;
    if (type != 5 && type != 8 && type != 77) {
      r[iface::row_count] = rr[4];
      if (rr[4] == 0 && type != 10 && empty_is_no_row) result = stmt_code::no_row;
      if (rr[5] % 10 != 0) set_warning(row_warning_bit);
    } else {
      result = rr[0];
      r[iface::row_count] = rr[0] == 0 ? 1 : 0;
      if (type == 8) {
        std::int32_t* c = rec(target);
        c[stmt::position] = c[stmt::position] == position::on_row ? position::opened : position::after_last;
      }
    }
    return;
  }
  std::int32_t status = 0;
  switch (type) {
    case 12: case 13: status = type == 13 ? 1 : 0; deetr4(&status); break;
    case 14: destr4(&status); break;
    case 42: {
      // ENTER answers in a status pair whose second word carries the request mode in.
      std::array<std::int32_t, 2> pair{0, 1};
      deent3_c(pair.data(), h);
      status = pair[0];
      break;
    }
    case 47: case 48: status = type == 48 ? 1 : 0; delea4(&status); break;
    case 52: case 53: case 54: case 55: destt3(&status, 4 - (type - 52)); status = status < 0 ? status : 0; break;
    default:
      if (std::ranges::find(settings, type, &Setting::type) != settings.end()) {
        status = send_setting(type, params, addresses);
        break;
      }
      if (rec(h)[stmt::statement_class] != stmt_class::other) {
        result = stmt_code::unknown_statement;
        return;
      }
      {
        const std::int32_t before_type = type;
        const std::int32_t before_class = rec(h)[stmt::statement_class];
        rec(h)[stmt::server_statement] = 0;
        rec(h)[stmt::server_status] = compile_option::execute_at_once;
        Compiled c = compile_saved(h);
        if (!c.released && std::ranges::find(refused_by_open_statements, c.status) != refused_by_open_statements.end()) {
          if (d.pending_statement != 0) {
            std::int32_t ignored = 0;
            delop3_c(&ignored, d.pending_statement);
          }
          if (const std::int32_t st = reset_other_statements(h); st != 0) {
            result = st;
            return;
          }
          rec(h)[stmt::server_status] = compile_option::execute_at_once;
          c = compile_saved(h);
        }
        if (c.status == 0) {
          ++d.ddl_generation;
          rec(h)[stmt::state] = next;
        } else if (!c.released) {
          rec(h)[stmt::type] = before_type;
          rec(h)[stmt::statement_class] = before_class;
        }
        result = c.status;
        return;
      }
  }
  if (status != 0) {
    result = status;
    return;
  }
  if (h != 0 && find_statement(area[0]) == h) rec(h)[stmt::state] = next;
}
