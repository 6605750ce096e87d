// Referential actions as system-generated triggers (referential_triggers.h).
//
// Choices:
// - The row variable is the referencing table's name without its last character, quoted. A
//   one-letter name gives the name and "_1" unquoted; any other one-character name (a digit,
//   a blank, a quote) gives the quoted name and "_1", which always parses. A row variable
//   that would be CNT, the text's own counter, takes the whole name and "_1", quoted.
// - The text is cut into rows of exactly 800 characters (the last the rest), an append that
//   crosses the boundary split over two rows, as every long text of the catalog is kept. The
//   recorded length, (rows - 1) x 800 + the last row's length, is then the text's length.
// - Names are taken as given, 1 to 128 bytes each; an empty or longer one is refused with
//   -19089, and so is a referenced column list whose count is neither 0 nor the key's.
// - Without a session's dictionary work nothing is read or reserved: -19075 at once.
#include "dictionary/executors/referential_triggers.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/primitives/columns.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/primitives/routines.h"
#include "exec/records/request_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/encodings.h"

namespace tavik::dictionary::executors::referential {
namespace {

namespace pr = primitives;

constexpr std::size_t longest_name = 128;
constexpr std::int32_t latin1_format = 1;  // mdrmnt_c: the source holds 8-bit characters
constexpr std::int32_t generated_kind = 20;  // object kind GENERATED
constexpr std::string_view counter_variable = "CNT";

// The TRIGGERS row's description: an AFTER DELETE trigger for each statement that reads the
// old rows, tied to its foreign key. Words 1, 4 and 5 are not read by the primitive; they
// keep the trigger's fixed values and its text length all the same.
namespace td = pr::trigger_description;
constexpr std::int32_t unread_kind = 1;
constexpr std::int32_t unread_level = 4;
constexpr std::int32_t unread_text_length = 5;
constexpr std::int32_t delete_event = 3;
constexpr std::int32_t after_timing = 3;
constexpr std::int32_t statement_orientation = 1;

// The session's status record for one primitive call.
struct CallStatus {
  std::array<std::int32_t, 2> words;
  CallStatus(std::int32_t session, std::int32_t entry = 0) : words{entry, session} {}
  std::int32_t* data() { return words.data(); }
  std::int32_t result() const { return words[0]; }
};

std::string_view text_of(const std::uint8_t* bytes, std::int32_t length) {
  return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(length)};
}
const std::uint8_t* bytes_of(std::string_view s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }
std::int32_t length_of(std::string_view s) { return static_cast<std::int32_t>(s.size()); }

// A caller's name of 1 to 128 bytes (0 to 128 when it may be empty).
std::optional<std::string_view> name_of(const std::uint8_t* bytes, std::int32_t length, bool may_be_empty = false) {
  if (length < (may_be_empty ? 0 : 1) || static_cast<std::size_t>(length) > longest_name ||
      (length > 0 && bytes == nullptr)) {
    return std::nullopt;
  }
  return text_of(bytes, length);
}

// A caller's list of `count` names given one after the other.
std::optional<std::vector<std::string>> names_of(const std::uint8_t* bytes, const std::int32_t* lengths,
                                                 std::int32_t count) {
  if (count > 0 && lengths == nullptr) return std::nullopt;
  std::vector<std::string> names;
  std::size_t at = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const auto name = name_of(bytes == nullptr ? nullptr : bytes + at, lengths[i]);
    if (!name) return std::nullopt;
    names.emplace_back(*name);
    at += name->size();
  }
  return names;
}

// The name of the column of table `table_id` at record offset *offset, the offset advanced
// past it; the primitive's status when there is none.
struct KeyColumn {
  std::int32_t status = 0;
  std::string name;
};
KeyColumn key_column_at(std::int32_t session, std::int32_t table_id, std::int32_t* offset) {
  namespace cf = pr::column_facts;
  std::array<std::int32_t, cf::words> column{};
  column[cf::internal_offset] = *offset;
  std::array<std::uint8_t, longest_name> name{};
  CallStatus s(session);  // open code 0
  ddgco1_c(s.data(), pr::column_access::by_offset, table_id, column.data(), name.data());
  if (s.result() != 0) return {s.result(), {}};
  *offset += column[cf::internal_length];
  const auto length = static_cast<std::size_t>(std::clamp<std::int32_t>(column[cf::name_length], 0, longest_name));
  return {0, std::string(reinterpret_cast<const char*>(name.data()), length)};
}

// The referenced table's primary-key columns, `count` of them in storage order.
KeyColumn primary_key_columns(std::int32_t session, std::int32_t table_id, std::int32_t count,
                              std::vector<std::string>& names) {
  std::int32_t offset = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    KeyColumn column = key_column_at(session, table_id, &offset);
    if (column.status != 0) return column;
    names.push_back(std::move(column.name));
  }
  return {};
}

bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The names quoted and joined by commas.
std::string quoted_list(std::span<const std::string> names) {
  std::string list;
  for (const std::string& name : names) {
    if (!list.empty()) list += ',';
    list += quoted(name);
  }
  return list;
}

// Stores the text as the trigger's SOURCE_DEFINITION rows and records its length; the
// first failing status.
std::int32_t store_text(std::int32_t session, std::int32_t trigger_id, const std::vector<std::uint8_t>& national,
                        std::int32_t characters) {
  namespace lt = pr::long_text;
  namespace mode = pr::source_piece_mode;
  std::int32_t sequence = 0;
  for (std::int32_t at = 0; at < characters; at += lt::piece_characters) {
    const std::int32_t piece = std::min(lt::piece_characters, characters - at);
    CallStatus s(session, mode::add_piece);
    dduso1_c(s.data(), trigger_id, pr::source_type::routine, national.data() + at * lt::character_bytes, piece,
             ++sequence);
    if (s.result() != 0) return s.result();
  }
  CallStatus s(session, mode::record_length);
  dduso1_c(s.data(), trigger_id, pr::source_type::routine, national.data(), characters, 0);
  return s.result();
}

std::int32_t store_trigger(std::int32_t session, const Action& action, std::int32_t referenced_table_id,
                           std::int32_t constraint_id) {
  const std::string text = trigger_text(action);
  const std::int32_t characters = length_of(text);
  std::vector<std::uint8_t> national(text.size() * pr::long_text::character_bytes);
  if (mdrmnt_c(national.data(), 0, static_cast<std::int32_t>(national.size()), bytes_of(text), 0, characters,
               latin1_format) < 0) {
    return conversion_failed;
  }
  if (const std::int32_t e = store_text(session, action.trigger_id, national, characters); e != 0) return e;

  std::array<std::int32_t, td::words> description{};
  description[td::event] = delete_event;
  description[td::timing] = after_timing;
  description[td::orientation] = statement_orientation;
  description[unread_kind] = 0;
  description[unread_level] = -1;
  description[unread_text_length] = characters;
  description[td::old_values] = 1;
  description[td::referenced_object] = constraint_id;
  CallStatus trigger(session);
  dditr1_c(trigger.data(), action.trigger_id, referenced_table_id, description.data(), national.data(), nullptr, 0,
           nullptr, 0);
  if (trigger.result() != 0) return trigger.result();

  const std::string name = std::string(trigger_prefix) + std::to_string(action.trigger_id);
  CallStatus object(session);
  ddiob1_c(object.data(), bytes_of(action.referenced_schema), length_of(action.referenced_schema), bytes_of(name),
           length_of(name), generated_kind, action.trigger_id);
  return object.result();
}

}  // namespace

std::string quoted(std::string_view name) {
  std::string q = "\"";
  for (const char c : name) {
    q += c;
    if (c == '"') q += '"';
  }
  return q + '"';
}

std::string row_variable(std::string_view table) {
  const std::string numbered = std::string(table) + "_1";
  if (table.size() == 1) return is_letter(table.front()) ? numbered : quoted(numbered);
  const std::string_view shortened = table.substr(0, table.size() - 1);
  return shortened == counter_variable ? quoted(numbered) : quoted(shortened);
}

std::string trigger_text(const Action& action) {
  const std::string prefix = action.referenced_schema.empty() ? "" : quoted(action.referenced_schema) + ".";
  const std::string referenced_table = prefix + quoted(action.referenced_table);
  const std::string referenced_list = quoted_list(action.referenced_columns);
  const std::string r = row_variable(action.table);
  const bool updates = action.rule != delete_rule::cascade;

  std::string text = "create trigger " + std::string(trigger_prefix) + std::to_string(action.trigger_id);
  text += " after delete on " + referenced_table;
  text += " referencing old table as old_table  begin atomic declare cnt integer default 0;  declare a cursor for "
          "select " +
          referenced_list;
  text += " from old_table; declare " + r + " row as (" + referenced_table + "(" + referenced_list +
          "));open a;l1: loop fetch a into " + r +
          "; get diagnostics cnt = row_count;if cnt = 0 then leave l1; end if; ";
  text += updates ? "update " : "delete from ";
  text += quoted(action.schema) + "." + quoted(action.table) + "{index " + quoted(action.constraint) + "}";
  if (updates) {
    const std::string_view value = action.rule == delete_rule::set_null ? " = null " : " = default ";
    text += " set ";
    for (std::size_t i = 0; i < action.columns.size(); ++i) {
      if (i > 0) text += ',';
      text += quoted(action.columns[i]) + std::string(value);
    }
  }
  text += " where ";
  for (std::size_t i = 0; i < action.columns.size(); ++i) {
    if (i > 0) text += " and ";
    text += quoted(action.columns[i]) + " = " + r + "." + quoted(action.referenced_columns[i]);
  }
  text += ";end loop;close a;end ";
  return text;
}

}  // namespace tavik::dictionary::executors::referential

namespace rft = tavik::dictionary::executors::referential;

TAVIK_API void ddquo2_c(std::uint8_t* buffer, std::int32_t* length, const std::uint8_t* name, std::int32_t n) {
  const std::string q = rft::quoted(n > 0 ? rft::text_of(name, n) : std::string_view{});
  std::ranges::copy(q, buffer);
  *length = rft::length_of(q);
}

TAVIK_API void ddgpc2_c(std::int32_t* status, std::uint8_t* buffer, std::int32_t* length, std::int32_t mode,
                        std::int32_t i, std::int32_t count, const std::uint8_t* names, const std::int32_t* lengths,
                        std::int32_t table_id, std::int32_t* offset) {
  constexpr std::int32_t longest_number = 999;  // "V" takes one to three digits
  std::string entry;
  if (mode == rft::column_list::variables && i >= 1 && i <= longest_number) {
    entry = std::to_string(i);
    entry.insert(entry.begin(), 'V');
  } else if (mode == rft::column_list::names && count == 0 && i >= 1) {
    const rft::KeyColumn column = rft::key_column_at(status[1], table_id, offset);
    if (column.status != 0) {
      status[0] = column.status;
      return;
    }
    entry = rft::quoted(column.name);
  } else if (mode == rft::column_list::names && i >= 1 && i <= count) {
    const auto list = rft::names_of(names, lengths, i);
    if (!list) {
      status[0] = tavik::dictionary::primitives::code::invalid_parameter;
      return;
    }
    entry = rft::quoted(list->back());
  } else {
    status[0] = tavik::dictionary::primitives::code::invalid_parameter;
    return;
  }
  std::ranges::copy(entry, buffer);
  *length = rft::length_of(entry);
  status[0] = 0;
}

TAVIK_API void ddond2_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                        const std::uint8_t* table, std::int32_t table_length, std::int32_t key_count,
                        const std::uint8_t* columns, const std::int32_t* column_lengths,
                        const std::uint8_t* referenced_schema, std::int32_t referenced_schema_length,
                        const std::uint8_t* referenced_table, std::int32_t referenced_table_length,
                        std::int32_t referenced_table_id, std::int32_t referenced_count,
                        const std::uint8_t* referenced_columns, const std::int32_t* referenced_column_lengths,
                        const std::uint8_t* constraint, std::int32_t constraint_length, std::int32_t constraint_id) {
  namespace pr = tavik::dictionary::primitives;
  const std::int32_t rule = status[0];
  const std::int32_t session = status[1];
  const std::int32_t* usr = tavik::pool_record(session);
  if (usr == nullptr || tavik::pool_record(usr[tavik::exec::usr_block::dducom]) == nullptr) {
    status[0] = pr::code::no_work_area;
    return;
  }
  const auto schema_name = rft::name_of(schema, schema_length);
  const auto table_name = rft::name_of(table, table_length);
  const auto referenced_schema_name = rft::name_of(referenced_schema, referenced_schema_length, true);
  const auto referenced_table_name = rft::name_of(referenced_table, referenced_table_length);
  const auto constraint_name = rft::name_of(constraint, constraint_length);
  const auto key = rft::names_of(columns, column_lengths, key_count);
  auto referenced = rft::names_of(referenced_columns, referenced_column_lengths, referenced_count);
  const bool rule_known = rule == rft::delete_rule::cascade || rule == rft::delete_rule::set_null ||
                          rule == rft::delete_rule::set_default;
  if (!rule_known || !schema_name || !table_name || !referenced_schema_name || !referenced_table_name ||
      !constraint_name || !key || key->empty() || !referenced ||
      (referenced_count != 0 && referenced_count != key_count)) {
    status[0] = pr::code::invalid_parameter;
    return;
  }

  std::int32_t trigger_id = 0;
  rft::CallStatus reserved(session);
  ddsid1_c(reserved.data(), 1, &trigger_id);
  if (reserved.result() != 0) {
    status[0] = reserved.result();
    return;
  }
  if (referenced_count == 0) {
    if (const rft::KeyColumn missing = rft::primary_key_columns(session, referenced_table_id, key_count, *referenced);
        missing.status != 0) {
      status[0] = missing.status;
      return;
    }
  }
  const rft::Action action{.rule = rule,
                          .trigger_id = trigger_id,
                          .schema = *schema_name,
                          .table = *table_name,
                          .referenced_schema = *referenced_schema_name,
                          .referenced_table = *referenced_table_name,
                          .constraint = *constraint_name,
                          .columns = *key,
                          .referenced_columns = *referenced};
  status[0] = rft::store_trigger(session, action, referenced_table_id, constraint_id);
}
