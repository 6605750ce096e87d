#include "psm/spass3.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "exec/da2/opcodes.h"
#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spgci3.h"
#include "psm/spchk3.h"
#include "psm/spsas3.h"
#include "psm/spgcs3.h"
#include "psm/spsym3.h"
#include "psm/sptypes3.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/sqlstate_soundex.h"
#include "runtime/text/number_field.h"
#include "types/datetime/datetime_parse.h"
#include "types/decimal/decimal_text.h"

namespace tavik::psm {

namespace {

namespace ass_t = symbol_type;

constexpr std::int32_t ass_kind_pending_marker = 16;
constexpr std::int32_t ass_sqlstate_class = 14;
constexpr std::int32_t ass_anonymous_row = 15;
constexpr std::int32_t ass_variable_kind = 17;  // a ROW value constructor's symbol: no storage
constexpr std::int32_t ass_first_interval = psm_type::interval_year;
constexpr std::int32_t ass_last_interval = psm_type::interval_minute_to_second;
constexpr std::int32_t ass_first_interval_datetime_code = 4;
constexpr std::int32_t ass_interval_conversion = 32;
constexpr std::int32_t ass_year_month_class = 4;
constexpr std::int32_t ass_day_time_class = 5;

// A word of an SQL-pool record.
std::int32_t ass_sql_word(std::int32_t r, std::int32_t k) { return r > 0 ? pool_record(r)[k] : 0; }

// The literal's text as its symbol keeps it.
std::string ass_text(MemPool* pool, std::int32_t s) {
  const auto* bytes = reinterpret_cast<const char*>(address(pool, s, symbol::name));
  return std::string(bytes, static_cast<std::size_t>(std::max(rd(pool, s, symbol::name_length), 0)));
}

std::uint8_t* ass_data(MemPool* pool, std::int32_t ccb) {
  return reinterpret_cast<std::uint8_t*>(address(pool, rd(pool, ccb, emit::data), 0));
}

// Symbols kept in whole words: variables and the word-sized constants.
bool ass_word_aligned(std::int32_t type) {
  return type == 1 || type == ass_t::boolean_literal || type == ass_t::constant;
}

// The text between the first and the last quote, or all of it without quotes.
std::string ass_unquoted(const std::string& text) {
  const std::size_t open = text.find('\'');
  const std::size_t close = text.rfind('\'');
  if (open == std::string::npos || close <= open) return text;
  return text.substr(open + 1, close - open - 1);
}

// The error constant of a datetime or interval conversion's result, empty on success.
std::string_view ass_datetime_error(std::int32_t result) {
  if (result == 0 || result == 2) return {};
  if (result == -7) return "-10327";
  if (result == -9) return "-10329";
  return "'22003'";
}

// Writes the literal's value at its storage. An empty answer when the value converted;
// otherwise the text of the error constant the program raises instead.
std::string_view ass_value(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t s, std::int32_t type,
                           std::int32_t size) {
  constexpr std::string_view converted_ok;
  constexpr std::string_view out_of_range = "'22003'";
  std::int32_t t = 0;
  spgsa3_c(pool, s, attribute::data_type, &t);
  const std::int32_t offset = rd(pool, s, storage_word::offset);
  switch (type) {
    case ass_t::integer_literal:
    case ass_t::decimal_literal:
    case ass_t::float_literal: {
      std::string text = ass_text(pool, s);
      if (t != 0 && rd(pool, t, type_word::literal_sign) == 1) text.insert(text.begin(), '-');
      const std::array<std::int32_t, 3> desc = {offset, t == 0 ? 0 : rd(pool, t, 7),
                                                type == ass_t::integer_literal ? 0 : -1};
      std::array<std::int32_t, 2> converted{};
      mdrcxc_c(converted.data(), ass_data(pool, ccb), desc.data(), reinterpret_cast<const std::uint8_t*>(text.data()),
               0, static_cast<std::int32_t>(text.size()));
      return converted[0] == 0 ? converted_ok : out_of_range;
    }
    case ass_t::character_literal: {
      // A 0 byte (not null), then the text without its quotes.
      const std::string text = ass_text(pool, s);
      std::string plain(text.size(), '\0');
      std::int32_t n = 0;
      spcde3_c(reinterpret_cast<const std::uint8_t*>(text.data()), 0, static_cast<std::int32_t>(text.size()),
               reinterpret_cast<std::uint8_t*>(plain.data()), 0, &n, 1, 1, 1);
      if (n + 1 > size) {
        *status = status_internal;
        return converted_ok;
      }
      std::uint8_t* at = ass_data(pool, ccb) + offset;
      at[0] = 0;
      std::copy_n(plain.data(), n, at + 1);
      return converted_ok;
    }
    case ass_t::national_literal:
    case ass_t::unicode_literal: {
      // A 0 byte, then the stored 3-byte characters: the symbol counts characters.
      const std::int32_t bytes = 3 * std::max(rd(pool, s, symbol::name_length), 0);
      if (bytes + 1 > size) {
        *status = status_internal;
        return converted_ok;
      }
      std::uint8_t* at = ass_data(pool, ccb) + offset;
      at[0] = 0;
      std::copy_n(reinterpret_cast<const std::uint8_t*>(address(pool, s, symbol::name)), bytes, at + 1);
      return converted_ok;
    }
    case ass_t::hex_literal: {
      // The conversion reads the digits with their quotes: an X in front is passed over.
      const std::string text = ass_text(pool, s);
      const std::size_t quote = text.size() > 1 && text[1] == '\'' ? 1 : 0;
      std::int32_t result = 0;
      spcch3_c(&result, ass_data(pool, ccb), offset, size, reinterpret_cast<const std::uint8_t*>(text.data() + quote), 0,
               static_cast<std::int32_t>(text.size() - quote));
      return result == 0 ? converted_ok : "-10201";
    }
    case ass_t::date_literal:
    case ass_t::time_literal:
    case ass_t::timestamp_literal: {
      const std::string text = ass_unquoted(ass_text(pool, s));
      const std::int32_t form = type - ass_t::date_literal + 1;  // 1 DATE, 2 TIME, 3 TIMESTAMP
      std::array<std::int32_t, 4> desc = {offset, t == 0 ? 0 : rd(pool, t, 7), t == 0 ? 0 : rd(pool, t, 8), form};
      std::int32_t result = 0;
      dgtdc1_c(&result, ass_data(pool, ccb), desc.data(), reinterpret_cast<const std::uint8_t*>(text.data()), 0,
               static_cast<std::int32_t>(text.size()), form);
      return ass_datetime_error(result);
    }
    case ass_t::boolean_literal: {
      // A whole-word integer.
      const std::string text = ass_text(pool, s);
      std::int32_t value = 0;
      std::int32_t result = 0;
      mdrcic_c(&value, reinterpret_cast<const std::uint8_t*>(text.data()), 0, static_cast<std::int32_t>(text.size()),
               &result);
      if (result != 0) return out_of_range;
      return wr(pool, rd(pool, ccb, emit::data), offset / 4, value) == 0 ? converted_ok : out_of_range;
    }
    case ass_t::constant: {
      // An SQLSTATE: its five characters, without the quotes, packed into one word.
      std::string text = ass_text(pool, s);
      if (text.size() >= 2 && text.front() == '\'' && text.back() == '\'') text = text.substr(1, text.size() - 2);
      std::array<std::int32_t, 2> packed_status{};
      std::int32_t packed = 0;
      constexpr std::string_view invalid_state = "'22023'";
      if (text.size() != 5) return invalid_state;
      lrsqlstateint2_c(packed_status.data(), &packed, text.data(), 0);
      if (packed_status[0] != 0) return invalid_state;
      return wr(pool, rd(pool, ccb, emit::data), offset / 4, packed) == 0 ? converted_ok : invalid_state;
    }
    case ass_t::interval_literal: {
      // The conversion of the interval's own type, negated for a negative literal.
      const std::int32_t code = t == 0 ? 0 : rd(pool, t, attribute::type_code);
      if (code < ass_first_interval || code > ass_last_interval) {
        *status = status_internal;
        return converted_ok;
      }
      const std::int32_t datetime_code = code - ass_first_interval + ass_first_interval_datetime_code;
      std::int32_t conversion = ass_interval_conversion + datetime_code;
      if (rd(pool, t, type_word::literal_sign) == 1) conversion = -conversion;
      const bool year_month = code == psm_type::interval_year || code == psm_type::interval_month ||
                              code == psm_type::interval_year_to_month;
      std::array<std::int32_t, 4> desc = {offset, rd(pool, t, attribute::type_length), rd(pool, t, attribute::type_scale),
                                          year_month ? ass_year_month_class : ass_day_time_class};
      const std::string text = ass_unquoted(ass_text(pool, s));
      std::int32_t result = 0;
      dgtdc1_c(&result, ass_data(pool, ccb), desc.data(), reinterpret_cast<const std::uint8_t*>(text.data()), 0,
               static_cast<std::int32_t>(text.size()), conversion);
      return ass_datetime_error(result);
    }
    default:
      *status = status_internal;
      return converted_ok;
  }
}

// Storage and compile-time value of one element: a scalar symbol, or a row or a field of
// a row-typed symbol.
void ass_store(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t symbol) {
  const std::int32_t type = rd(pool, symbol, symbol::type);
  if (rd(pool, symbol, storage_word::size) != 0 || type == ass_anonymous_row) return;
  const std::int32_t size = spgsd3_c(pool, symbol);
  wr(pool, symbol, storage_word::size, size);
  std::int32_t at = 0;
  const bool words = ass_word_aligned(type);
  spall3_c(status, pool, ccb, program, &at, size, emit::data_area, words ? emit::words_mode : emit::bytes_mode);
  if (*status != 0) return;
  wr(pool, symbol, storage_word::offset, words ? at * 4 : at);
  if (type < ass_t::character_literal || type > ass_t::constant) return;
  const std::string_view error = ass_value(status, pool, ccb, symbol, type, size);
  if (error.empty() || *status != 0) return;
  // A value that does not convert: the statement raises the error when it runs.
  std::int32_t error_offset = 0;
  std::int32_t error_length = 0;
  spasy3_c(status, pool, ccb, program, reinterpret_cast<const std::uint8_t*>(error.data()), 0,
           static_cast<std::int32_t>(error.size()), error.front() == '\'' ? ass_t::constant : ass_t::boolean_literal,
           &error_offset, &error_length);
  if (*status != 0) return;
  const std::array<std::int32_t, 2> see = {0, error_offset / 4};
  spgci3_c(status, pool, ccb, program, exec::op::see, see.data());
}

// The debugger's description of one element (name length + 36 bytes of the SQL pool).
std::int32_t ass_description(std::int32_t* status, MemPool* pool, std::int32_t element, std::int32_t type) {
  namespace vd = frame::variable_description;
  const std::int32_t length = std::max(rd(pool, element, symbol::name_length), 0);
  const std::int32_t d = pool_allocate_bytes(length + vd::fixed_bytes);
  if (d == 0) {
    *status = status_out_of_memory;
    return 0;
  }
  wr(pool, d, vd::type_code, rd(pool, type, attribute::type_code));
  wr(pool, d, vd::length, rd(pool, type, attribute::type_length));
  wr(pool, d, vd::scale, rd(pool, type, attribute::type_scale));
  wr(pool, d, vd::offset, rd(pool, element, storage_word::offset));
  wr(pool, d, vd::size, rd(pool, element, storage_word::size));
  wr(pool, d, vd::name_length, length);
  std::copy_n(reinterpret_cast<const std::uint8_t*>(address(pool, element, symbol::name)), length,
              reinterpret_cast<std::uint8_t*>(address(pool, d, vd::name)));
  return d;
}

void ass_free_descriptions(std::int32_t d) {
  namespace vd = frame::variable_description;
  while (d != 0) {
    ass_free_descriptions(ass_sql_word(d, vd::sub_chain));
    d = pool_free(d);
  }
}

// Puts the variable's description at the head of its compound statement's entry of the
// debugger's list (2-word entries {compound id, chain} up to -1); without an entry it is
// dropped. The variable is described once.
void ass_chain_description(MemPool* pool, std::int32_t ccb, std::int32_t symbol, std::int32_t d) {
  namespace vd = frame::variable_description;
  const std::int32_t list = rd(pool, ccb, ccb::debugger_variables);
  const std::int32_t compound = rd(pool, symbol, symbol::block);
  std::int32_t e = 0;
  while (ass_sql_word(list, e) != -1 && ass_sql_word(list, e) != compound) e += 2;
  if (ass_sql_word(list, e) == compound) {
    pool_record(d)[vd::next] = ass_sql_word(list, e + 1);
    pool_record(list)[e + 1] = d;
  } else {
    ass_free_descriptions(d);
  }
  wr(pool, symbol, symbol::block, -1);
}

}  // namespace

void spass3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t symbol,
              std::int32_t node) {
  *status = 0;
  if (node != 0) {
    std::int32_t pending = 0;
    spgpa3_c(pool, node, ass_kind_pending_marker, &pending);
    if (pending != 0) {
      if (rd(pool, symbol, storage_word::offset) <= 1) wr(pool, ccb, ccb::pending_marker, symbol);
      return;
    }
  }
  std::int32_t declared = 0;
  spgsa3_c(pool, symbol, attribute::data_type, &declared);
  const bool row = declared != 0 && rd(pool, declared, attribute::type_code) == attribute::row_type_code;
  const bool described = rd(pool, ccb, ccb::debugging) != 0 && rd(pool, symbol, symbol::type) == ass_variable_kind &&
                         rd(pool, symbol, symbol::block) >= 0 && rd(pool, ccb, ccb::debugger_variables) != 0;
  if (!row) {
    ass_store(status, pool, ccb, program, symbol);
    if (*status != 0 || !described) return;
    const std::int32_t d = ass_description(status, pool, symbol, declared);
    if (d != 0) ass_chain_description(pool, ccb, symbol, d);
    return;
  }
  // A row: the row itself and each field at every level, in the type's order. With the
  // debugger's descriptions, a row's description heads the chain of its fields'.
  namespace vd = frame::variable_description;
  constexpr std::size_t deepest = 64;
  std::int32_t frames = 0;
  std::int32_t depth = 0;
  std::int32_t number = 0;
  std::int32_t current = 0;
  std::int32_t field = 0;
  std::int32_t position = 0;
  std::int32_t walk = 0;
  std::array<std::int32_t, deepest + 1> rows{};   // the description of the row at each depth
  std::array<std::int32_t, deepest + 1> tails{};  // the last field description at each depth
  for (bool first = true;; first = false) {
    sptraversetype3_c(&walk, pool, ccb, declared, &frames, &depth, &number, &current, &field, &position);
    if (walk < 0) {
      *status = walk;
      break;
    }
    if (current == 0) break;
    const std::int32_t element = first ? symbol : field;
    // A row's value is its fields': a row takes no storage of its own.
    if (rd(pool, current, attribute::type_code) != attribute::row_type_code) {
      ass_store(status, pool, ccb, program, element);
      if (*status != 0) break;
    }
    if (!described) continue;
    const std::int32_t d = ass_description(status, pool, element, current);
    if (*status != 0) break;
    const auto level = static_cast<std::size_t>(first ? 0 : std::clamp(depth, 1, static_cast<std::int32_t>(deepest)));
    if (level > 0) {
      if (tails[level] == 0) {
        pool_record(rows[level - 1])[vd::sub_chain] = d;
      } else {
        pool_record(tails[level])[vd::next] = d;
      }
      tails[level] = d;
    }
    if (rd(pool, current, attribute::type_code) == attribute::row_type_code && level < deepest) {
      rows[level] = d;
      tails[level + 1] = 0;
    }
  }
  if (*status != 0 && frames != 0) {
    walk = 1;
    sptraversetype3_c(&walk, pool, ccb, declared, &frames, &depth, &number, &current, &field, &position);
  }
  if (*status != 0) {
    ass_free_descriptions(rows[0]);
    return;
  }
  if (rows[0] != 0) ass_chain_description(pool, ccb, symbol, rows[0]);
}

void spasy3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, const std::uint8_t* text,
              std::int32_t text_offset, std::int32_t length, std::int32_t type, std::int32_t* offset,
              std::int32_t* type_length) {
  *offset = 0;
  *type_length = 0;
  std::int32_t s = 0;
  spili2_c(status, pool, ccb, text, text_offset, length, type, &s, 1);
  if (*status != 0) return;
  if (rd(pool, s, storage_word::size) == 0) spass3_c(status, pool, ccb, program, s, 0);
  if (*status != 0) return;
  std::int32_t t = 0;
  spgsa3_c(pool, s, attribute::data_type, &t);
  *offset = rd(pool, s, storage_word::offset);
  *type_length = t == 0 ? 0 : rd(pool, t, 7);
}

namespace {

constexpr std::int32_t ass_scrollable_word = 3;  // of a cursor attribute: 1 when it scrolls
constexpr std::int32_t ass_variable = 17;

bool ass_numeric(std::int32_t code) {
  return code == 2 || code == 3 || code == 4 || (code >= 6 && code <= 10) || code == 28;
}

// Fills the parameter-list entry at the program word: the entries of one list are
// consecutive, so a next word other than -1 points just past this entry.
void ass_fill_entry(MemPool* pool, std::int32_t program, std::int32_t entry, std::int32_t offset, std::int32_t size) {
  if (rd(pool, program, entry) != -1) wr(pool, program, entry, entry + 3);
  wr(pool, program, entry + 1, offset);
  wr(pool, program, entry + 2, size);
}

// A temporary "CGTMP" of a parameter's type, without storage yet.
std::int32_t ass_call_temporary(std::int32_t* status, MemPool* pool, std::int32_t code, std::int32_t length,
                                std::int32_t scale) {
  constexpr std::string_view name = "CGTMP";
  std::int32_t temporary = 0;
  spcsy2_c(status, pool, &temporary, reinterpret_cast<const std::uint8_t*>(name.data()), 0,
           static_cast<std::int32_t>(name.size()), 0, 0, ass_variable, 1);
  if (*status != 0) return 0;
  std::int32_t type = 0;
  spbat3_c(status, pool, 0, attribute::data_type, &type, code);
  if (*status != 0) return 0;
  wr(pool, type, attribute::type_length, length);
  wr(pool, type, attribute::type_scale, scale);
  wr(pool, type, attribute::next, rd(pool, temporary, symbol::attributes));
  wr(pool, temporary, symbol::attributes, type);
  return temporary;
}

std::int32_t ass_parameter_size(std::int32_t code, std::int32_t length, std::int32_t scale) {
  std::array<std::int32_t, 16> parameter_type{};
  parameter_type[static_cast<std::size_t>(attribute::type_code)] = code;
  parameter_type[static_cast<std::size_t>(attribute::type_length)] = length;
  parameter_type[static_cast<std::size_t>(attribute::type_scale)] = scale;
  return spgsd2(parameter_type.data());
}

}  // namespace

void spitm3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t argument,
              std::int32_t code, std::int32_t length, std::int32_t scale, std::int32_t entry) {
  *status = 0;
  const std::int32_t size = ass_parameter_size(code, length, scale);
  if (rd(pool, argument, storage_word::size) == 0) spass3_c(status, pool, ccb, program, argument, 0);
  if (*status != 0) return;
  const std::int32_t cursor = rd(pool, ccb, ccb::latest_cursor);
  const bool scrolls = cursor != 0 && rd(pool, cursor, ass_scrollable_word) == 1;
  std::int32_t declared = 0;
  spgsa3_c(pool, argument, attribute::data_type, &declared);
  // The statement writes a value of its own type into the argument's storage when that is
  // a value of the argument's type as it is; else into a temporary, from which the pending
  // move stores it as an assignment does.
  std::int32_t target = argument;
  if (rd(pool, argument, storage_word::size) != size || scrolls ||
      (declared != 0 && !held_as_is(pool, declared, code, length, scale))) {
    const std::int32_t temporary = ass_call_temporary(status, pool, code, length, scale);
    if (*status != 0) return;
    const std::int32_t cell = new_record(pool, 4 * pending_move::words);
    if (cell == 0) {
      *status = status_out_of_memory;
      return;
    }
    wr(pool, cell, pending_move::next, rd(pool, ccb, pending_move::list));
    wr(pool, cell, pending_move::temporary, temporary);
    wr(pool, cell, pending_move::target, argument);
    wr(pool, ccb, pending_move::list, cell);
    spass3_c(status, pool, ccb, program, temporary, 0);
    if (*status != 0) return;
    if (ass_numeric(code)) {
      // A numeric output starts as null: the callee may not set it.
      const std::array<std::int32_t, 2> operands = {rd(pool, temporary, storage_word::offset), size};
      spgci3_c(status, pool, ccb, program, exec::op::snv, operands.data());
      if (*status != 0) return;
    }
    target = temporary;
  }
  ass_fill_entry(pool, *program, entry, rd(pool, target, storage_word::offset), size);
}

void spctm3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, std::int32_t* program, std::int32_t argument,
              std::int32_t check, std::int32_t code, std::int32_t length, std::int32_t scale, std::int32_t entry,
              std::int32_t fixed_offset) {
  *status = 0;
  // A NULL argument has no symbol: a temporary of the parameter's type is set null.
  if (argument != 0 && rd(pool, argument, storage_word::size) == 0)
    spass3_c(status, pool, ccb, program, argument, 0);
  if (*status != 0) return;
  std::int32_t declared = 0;
  if (argument != 0) spgsa3_c(pool, argument, attribute::data_type, &declared);
  const std::int32_t size = ass_parameter_size(code, length, scale);
  // The callee reads its whole place as a value of its parameter's type: only an argument held
  // in a place of that size, as a value of that type, is passed as it is. A longer one would be
  // copied past the place, a shorter one leave the rest of it stale.
  const bool fits =
      declared != 0 && check != 0 &&
      passed_as_is(code, length, scale, size, rd(pool, declared, attribute::type_code),
                   rd(pool, declared, attribute::type_length), rd(pool, declared, attribute::type_scale),
                   rd(pool, argument, storage_word::size));
  if (!fits) {
    const std::int32_t temporary = ass_call_temporary(status, pool, code, length, scale);
    if (*status != 0) return;
    spass3_c(status, pool, ccb, program, temporary, 0);
    if (*status != 0) return;
    std::int32_t opcode = 0;
    std::array<std::int32_t, store_operand_words> operands{};
    spsas3_c(status, pool, ccb, program, argument, temporary, 0, &opcode, operands.data());
    if (*status != 0) return;
    spgci3_c(status, pool, ccb, program, opcode, operands.data());
    if (*status != 0) return;
    // The temporary's storage stays the call's; its symbol is not needed again.
    const std::int32_t temporary_offset = rd(pool, temporary, storage_word::offset);
    const std::int32_t temporary_size = rd(pool, temporary, storage_word::size);
    for (std::int32_t a = rd(pool, temporary, symbol::attributes); a != 0;) a = free_record(pool, a);
    free_record(pool, temporary);
    ass_fill_entry(pool, *program, entry, fixed_offset != 0 ? fixed_offset : temporary_offset, temporary_size);
    return;
  }
  ass_fill_entry(pool, *program, entry, fixed_offset != 0 ? fixed_offset : rd(pool, argument, storage_word::offset),
                 rd(pool, argument, storage_word::size));
}

}  // namespace tavik::psm
