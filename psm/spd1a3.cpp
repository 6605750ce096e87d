/*
 * Builds data-type attributes step by step during a parse and applies other parse actions to the
 * control block's records. spd1a3_c creates an attribute at a type's first action, keeps it in
 * ccb::pending_type and fills it from later actions. spcna3_c then supplies defaults, adds the
 * storage size to ccb::data_bytes, links the attribute into ccb::object_attributes and clears the
 * pending slot, so it must run before the next type begins. spzap3_c works on that same list and
 * on cursor, trigger and name-reference records. For a ROW taken from a table it adds the columns
 * as fields.
 */
#include "psm/spd1a3.h"

#include <algorithm>
#include <array>

#include "psm/ccb_layout.h"
#include "psm/psm_records.h"
#include "psm/spatt3.h"
#include "psm/spdlk3.h"
#include "psm/spgen3.h"
#include "psm/spsym3.h"
#include "psm/sptypes3.h"
#include "runtime/text/number_field.h"

namespace tavik::psm {

namespace d1a3 {

// Words of the data-type attribute beyond spatt3.h's.
constexpr std::int32_t type_text_length = 3;
constexpr std::int32_t type_origin = 4;
constexpr std::int32_t type_sign = 5;
constexpr std::int32_t type_multiplier = 9;
constexpr std::int32_t origin_written = 3;
constexpr std::int32_t sign_minus = 1;
constexpr std::int32_t sign_plus = 2;
// Marks a length or scale as left out, which lets spcna3_c tell a missing value from a written 0.
constexpr std::int32_t not_given = -1;

// Type codes.
constexpr std::int32_t code_char = 1;
constexpr std::int32_t code_decimal = 2;
// Provisional code: spcna3_c turns it into code_integer when no length was given, and likewise
// code_float_keyword into code_double.
constexpr std::int32_t code_integer_keyword = 3;
constexpr std::int32_t code_float_keyword = 4;
constexpr std::int32_t code_smallint = 6;
constexpr std::int32_t code_integer = 7;
constexpr std::int32_t code_double = 10;
constexpr std::int32_t code_date = 12;
constexpr std::int32_t code_time = 13;
constexpr std::int32_t code_timestamp = 14;
constexpr std::int32_t code_year = 15;
constexpr std::int32_t code_month = 16;
constexpr std::int32_t code_day = 17;
constexpr std::int32_t code_hour = 18;
constexpr std::int32_t code_minute = 19;
constexpr std::int32_t code_second = 20;
constexpr std::int32_t code_year_to_month = 21;
constexpr std::int32_t code_day_to_hour = 22;
constexpr std::int32_t code_day_to_minute = 23;
constexpr std::int32_t code_day_to_second = 24;
constexpr std::int32_t code_hour_to_minute = 25;
constexpr std::int32_t code_hour_to_second = 26;
constexpr std::int32_t code_minute_to_second = 27;
constexpr std::int32_t code_bigint = 28;
constexpr std::int32_t code_nchar = 34;
// Stored like the other codes when fields form no valid interval. No later field can repair it, as
// sptty2_c maps it to itself.
constexpr std::int32_t code_bad_interval = 41;

// Code of each type keyword action from 296 on; 0 for the actions that set none.
constexpr std::array<std::int32_t, 22> keyword_codes = {29, 30, 31, 1, 32, 33, 34, 35, 12, 5, 3,
                                                        2,  11, 0,  4, 13, 14, 10, 10, 10, 6, 28};
// The table above is indexed by action - 296, so its 22 codes must stay in step with actions 296
// to 317. Action 299 gives code 1, while 309 gives 0 and leaves the stored code alone.
constexpr std::int32_t first_keyword = 296;
constexpr std::int32_t last_keyword = 317;
constexpr std::int32_t first_field = 323;  // YEAR .. SECOND: 323..328
constexpr std::int32_t last_field = 328;

// The words of an integer token at +120/+121 of the routine text (national characters).
std::int32_t token_number(MemPool* pool, std::int32_t ccb, const std::uint8_t* text) {
  // A longer token gives longest_length without conversion, leading zeros included. Ten digits can
  // still exceed 32 bits, so a non-zero conversion status gives longest_length too.
  constexpr std::int32_t widest = 10;
  const std::int32_t offset = rd(pool, ccb, ccb::token_offset);
  const std::int32_t length = rd(pool, ccb, ccb::token_length);
  if (length > widest) return longest_length;
  std::array<std::uint8_t, widest> digits{};
  // Each character takes three bytes with its digit in the third: at offset 5 the first digit is
  // byte 17.
  for (std::int32_t i = 0; i < length; ++i) digits[static_cast<std::size_t>(i)] = text[3 * (offset + i) + 2];
  std::int32_t value = 0;
  std::int32_t status = 0;
  mdrcic_c(&value, digits.data(), 0, length, &status);
  return status == 0 ? value : longest_length;
}

// Releases the table and name-reference chains of a ROW AS table.
void release_row_source(MemPool* pool, std::int32_t ccb, std::int32_t fields) {
  for (std::int32_t word : {ccb::name_references, ccb::table_references}) {
    std::int32_t scratch = 0;
    spdal3_c(&scratch, pool, ccb, rd(pool, ccb, word), item_attribute, 0);
    wr(pool, ccb, word, 0);
  }
  std::int32_t scratch = 0;
  // These are fields not yet linked into object_attributes. The successful path passes 0, since
  // its fields then belong to that list.
  if (fields != 0) spdal3_c(&scratch, pool, ccb, fields, item_attribute, 0);
}

// Comparing lengths first means that std::equal reads the same number of bytes from both names.
// The match is exact, so case counts.
bool same_name(MemPool* pool, std::int32_t a, std::int32_t b) {
  const std::int32_t length = rd(pool, a, symbol::name_length);
  if (length != rd(pool, b, symbol::name_length)) return false;
  const auto* x = reinterpret_cast<const std::uint8_t*>(address(pool, a, symbol::name));
  const auto* y = reinterpret_cast<const std::uint8_t*>(address(pool, b, symbol::name));
  return std::equal(x, x + length, y);
}

// The fields of a ROW type taken from a table, whole or by a column list.
void row_fields(std::int32_t* status, MemPool* pool, std::int32_t ccb) {
  const std::int32_t table_reference = rd(pool, ccb, ccb::table_references);
  const std::int32_t table = rd(pool, table_reference, attribute::symbol);
  // Identifier 0 is the cue to look the table up. A negative status is passed back, while a
  // positive one becomes a no-table diagnostic with status 0 and the ROW gets no fields.
  if (rd(pool, table, symbol::identifier) == 0) {
    spbdo3_c(status, pool, ccb, table, 0);
    if (*status < 0) return release_row_source(pool, ccb, 0);
    if (*status > 0) {
      spbqd3_c(pool, ccb, status_no_table, table_reference);
      *status = 0;
      return release_row_source(pool, ccb, 0);
    }
  }
  std::int32_t fields = 0;
  const std::int32_t names = rd(pool, ccb, ccb::name_references);
  if (names != 0) {
    for (std::int32_t r = names; r != 0; r = rd(pool, r, attribute::next)) {
      const std::int32_t column = rd(pool, r, attribute::symbol);
      std::array<std::uint8_t, name_bytes> name{};
      name.fill(' ');
      // Longer names are cut to fit the blank-padded buffer, and the diagnostic below uses the
      // same shortened length.
      const std::int32_t length = std::min(rd(pool, column, symbol::name_length), name_bytes);
      const auto* from = reinterpret_cast<const std::uint8_t*>(address(pool, column, symbol::name));
      std::copy(from, from + length, name.begin());
      std::int32_t flag = 0;
      std::int32_t field = 0;
      spgca3_c(status, &field, pool, ccb, name.data(), length, &flag, rd(pool, r, attribute::source));
      if (*status < 0) return release_row_source(pool, ccb, fields);
      if (*status > 0) {
        wr(pool, ccb, ccb::token_offset, rd(pool, r, attribute::source));
        spbed3_c(pool, ccb, status_no_column, from, 0, length, 1);
        *status = 0;
        // The remaining columns are still looked up, so one pass can report several unknown names.
        continue;
      }
      // Each field goes in front, so the chain reverses the order of name_references: X, Y, Z
      // there gives Z, Y, X here. The whole-table branch below appends and keeps the column order.
      wr(pool, field, attribute::next, fields);
      fields = field;
    }
  } else {
    for (std::int32_t number = 1;; ++number) {
      // The flag is passed by address, so it is set afresh from number in each round. A positive
      // status here just ends the list of columns.
      std::int32_t flag = number;
      std::int32_t field = 0;
      spgca3_c(status, &field, pool, ccb, nullptr, 0, &flag, rd(pool, table_reference, attribute::source));
      if (*status < 0) return release_row_source(pool, ccb, fields);
      if (*status > 0) break;
      if (fields == 0) {
        fields = field;
      } else {
        spale3_c(pool, fields, field);
      }
    }
    *status = 0;
  }
  // Each new field against the fields declared before it and the new ones after it.
  const std::int32_t earlier = rd(pool, ccb, ccb::object_attributes);
  // The old head has to be read before this call, because afterwards the old and new fields form
  // one chain.
  spale3_c(pool, ccb + ccb::object_attributes, fields);
  for (std::int32_t f = fields; f != 0; f = rd(pool, f, attribute::next)) {
    const std::int32_t s = rd(pool, f, attribute::symbol);
    const auto clash = [&](std::int32_t other) {
      // Attributes of other kinds share this list, such as the data types linked by spcna3_c, so
      // only references are compared.
      if (other == f || rd(pool, other, attribute::kind) != attribute::reference) return false;
      if (!same_name(pool, s, rd(pool, other, attribute::symbol))) return false;
      // The later of the two positions is used, which places the report at the repeated name.
      wr(pool, ccb, ccb::token_offset, std::max(rd(pool, f, attribute::source), rd(pool, other, attribute::source)));
      spbed3_c(pool, ccb, status_duplicate_field, reinterpret_cast<const std::uint8_t*>(address(pool, s, symbol::name)),
               0, rd(pool, s, symbol::name_length), 1);
      return true;
    };
    bool reported = false;
    // The walk over earlier fields stops at the first new one. The second walk only looks forward,
    // so a pair of new fields is not reported twice, and a field stops at its first clash: three
    // new fields named A give two messages.
    for (std::int32_t o = earlier; o != 0 && o != fields && !reported; o = rd(pool, o, attribute::next)) reported = clash(o);
    for (std::int32_t o = rd(pool, f, attribute::next); o != 0 && !reported; o = rd(pool, o, attribute::next)) {
      reported = clash(o);
    }
  }
  release_row_source(pool, ccb, 0);
}

}  // namespace d1a3

// Combines interval fields in the order they are read. With current 0 the field's own code is
// returned, and YEAR (15) followed by MONTH (16) gives 21. Repeated or reversed fields give
// code_bad_interval, and so does a third one, since the combined codes fall to the default.
std::int32_t sptty2_c(std::int32_t current, std::int32_t field) {
  using namespace d1a3;
  if (current == 0) return field;
  switch (current) {
    case code_year:
      return field == code_month ? code_year_to_month : code_bad_interval;
    case code_day:
      if (field == code_hour) return code_day_to_hour;
      if (field == code_minute) return code_day_to_minute;
      return field == code_second ? code_day_to_second : code_bad_interval;
    case code_hour:
      if (field == code_minute) return code_hour_to_minute;
      return field == code_second ? code_hour_to_second : code_bad_interval;
    case code_minute:
      return field == code_second ? code_minute_to_second : code_bad_interval;
    default:
      return code_bad_interval;
  }
}

// Handles one action of a type. A new attribute enters pending_type only after spbat3_c has
// succeeded, so a failure leaves the slot empty.
void spd1a3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text) {
  using namespace d1a3;
  *status = 0;
  std::int32_t t = rd(pool, ccb, ccb::pending_type);
  if (t == 0) {
    spbat3_c(status, pool, rd(pool, ccb, ccb::token_offset), attribute::data_type, &t, 0);
    if (*status != 0) return;
    wr(pool, t, type_text_length, rd(pool, ccb, ccb::token_length));
    wr(pool, t, type_origin, origin_written);
    wr(pool, ccb, ccb::pending_type, t);
    wr(pool, ccb, ccb::pending_type + 1, ccb::slot_block);
  }
  const std::int32_t action = rd(pool, ccb, ccb::current_action);
  if (action >= first_keyword && action <= last_keyword) {
    const std::int32_t code = keyword_codes[static_cast<std::size_t>(action - first_keyword)];
    if (code != 0) wr(pool, t, attribute::type_code, code);
    return;
  }
  if (action >= first_field && action <= last_field) {
    // Actions 323 to 328 map to codes 15 to 20. DAY (325) stores 17, and a following SECOND (328)
    // turns that into 24.
    wr(pool, t, attribute::type_code, sptty2_c(rd(pool, t, attribute::type_code), code_year + action - first_field));
    return;
  }
  switch (action) {
    case 329:
      wr(pool, t, attribute::type_length, not_given);
      return;
    case 330: {
      const std::int32_t offset = rd(pool, ccb, ccb::token_offset);
      // Setting bit 0x20 turns an ASCII capital into its small letter, so K and k both give 1.
      const std::int32_t letter = text[3 * offset + 2] | 0x20;
      wr(pool, t, type_multiplier, letter == 'k' ? 1 : letter == 'm' ? 2 : letter == 'g' ? 3 : -1);
      return;
    }
    case 331:
      wr(pool, t, attribute::type_scale, not_given);
      return;
    case 332:
      wr(pool, t, attribute::type_length, not_given);
      wr(pool, t, attribute::type_scale, not_given);
      return;
    case 333:
      wr(pool, t, attribute::type_length, token_number(pool, ccb, text));
      return;
    case 334:
      wr(pool, t, attribute::type_scale, token_number(pool, ccb, text));
      return;
    case 365:
      wr(pool, t, type_sign, sign_plus);
      return;
    case 366:
      wr(pool, t, type_sign, sign_minus);
      return;
    case 378:
      // Restarts the type's recorded text at this token instead of its first one; action 364 of
      // spzap3_c later reads the literal from this position.
      wr(pool, t, attribute::source, rd(pool, ccb, ccb::token_offset));
      wr(pool, t, type_text_length, rd(pool, ccb, ccb::token_length));
      return;
    default:
      return;
  }
}

// Completes the pending type. Defaults come first, because spcvt3_c and the size calculation work
// on the filled-in attribute.
void spcna3_c(MemPool* pool, std::int32_t ccb, Parser*) {
  using namespace d1a3;
  const std::int32_t t = rd(pool, ccb, ccb::pending_type);
  if (t == 0) {
    // A type that was never begun must not pass as complete: the compile fails at the end
    // of the parse like for every other inconsistency.
    internal_error("ADT mismatch SPCNA3");
    spbed3_c(pool, ccb, status_internal, nullptr, 0, 0, 1);
    return;
  }
  const std::int32_t code = rd(pool, t, attribute::type_code);
  const std::int32_t given = rd(pool, t, attribute::type_length);
  // Only the explicit not_given mark brings in defaults. For TIME and TIMESTAMP the written number
  // is a precision, so it goes to the scale and is added to 6 or 14 for the length: TIMESTAMP(3)
  // gets scale 3 and length 17.
  if (given != not_given) {
    if (code == code_time || code == code_timestamp) {
      wr(pool, t, attribute::type_scale, given);
      wr(pool, t, attribute::type_length, given + (code == code_time ? 6 : 14));
    }
  } else {
    // Codes without a case of their own, among them the intervals, get length 2.
    std::int32_t length = 2;
    switch (code) {
      case 0:
        // A bare precision (CURRENT_TIME and its kin) stays unset, so that the function can
        // tell a precision written from none.
        length = not_given;
        break;
      case code_char:
      case code_nchar:
        length = 1;
        break;
      case code_decimal:
        length = 15;
        break;
      case code_integer_keyword:
        wr(pool, t, attribute::type_code, code_integer);
        length = 10;
        break;
      case code_float_keyword:
        wr(pool, t, attribute::type_code, code_double);
        length = 16;
        break;
      case code_smallint:
        length = 5;
        break;
      case code_double:
        length = 16;
        break;
      case code_date:
        length = 8;
        break;
      case code_time:
        length = 6;
        break;
      case code_timestamp:
        // This is 14 plus the default precision of 6, in line with the calculation for a written
        // precision.
        length = 20;
        wr(pool, t, attribute::type_scale, 6);
        break;
      case code_bigint:
        length = 19;
        break;
      default:
        break;
    }
    wr(pool, t, attribute::type_length, length);
  }
  // Tested apart from the length, so an interval ending in seconds gets scale 6 even when its
  // length was written.
  if (rd(pool, t, attribute::type_scale) == not_given &&
      (code == code_second || code == code_day_to_second || code == code_hour_to_second ||
       code == code_minute_to_second)) {
    wr(pool, t, attribute::type_scale, 6);
  }
  spcvt3_c(pool, t);
  // Without a sign, the text runs from the source to the end of the current token: source 40 and a
  // token at 52 of length 1 give 13. With a sign, the recorded length stays. A plus is reset to 0,
  // so only a minus remains visible later.
  if (rd(pool, t, type_sign) == 0) {
    wr(pool, t, type_text_length,
       rd(pool, ccb, ccb::token_offset) - rd(pool, t, attribute::source) + rd(pool, ccb, ccb::token_length));
  } else if (rd(pool, t, type_sign) == sign_plus) {
    wr(pool, t, type_sign, 0);
  }
  // Added in 64 bits and capped at longest_length, so that large types cannot make the total wrap
  // around.
  const std::int64_t bytes = std::int64_t{rd(pool, ccb, ccb::data_bytes)} + spgsd2(address(pool, t, 0));
  wr(pool, ccb, ccb::data_bytes, static_cast<std::int32_t>(std::min<std::int64_t>(bytes, longest_length)));
  spale3_c(pool, ccb + ccb::object_attributes, t);
  // Without this, the next type's actions would go on changing the attribute just linked.
  wr(pool, ccb, ccb::pending_type, 0);
}

// Carries out one parse action chosen by its number. Status stays 0 unless row_fields or spili3_c
// sets it, and unlisted actions change nothing else.
void spzap3_c(std::int32_t* status, MemPool* pool, std::int32_t ccb, const std::uint8_t* text) {
  using namespace d1a3;
  constexpr std::int32_t statement_start = 2;
  constexpr std::int32_t statement_length = 3;
  constexpr std::int32_t cursor_updatability = 6;
  constexpr std::int32_t cursor_hold = 13;
  constexpr std::int32_t clause_code = 4;
  constexpr std::int32_t clause_pending = 1;
  constexpr std::int32_t fetch_position = 17;
  *status = 0;
  const std::int32_t action = rd(pool, ccb, ccb::current_action);
  const std::int32_t at = rd(pool, ccb, ccb::token_offset);
  const std::int32_t length = rd(pool, ccb, ccb::token_length);
  const auto routine = [&] {
    std::int32_t a = 0;
    if (rd(pool, ccb, ccb::object_attributes) != 0) spgat3_c(pool, ccb + ccb::object_attributes, attribute::routine, &a, 2, 3);
    return a;
  };
  // Gives the code to the leading run of references still marked pending and stops at the first
  // settled one: with code 22, the codes 1, 1, 11 become 22, 22, 11. References still to be
  // settled must therefore be at the front.
  const auto clause = [&](std::int32_t code) {
    for (std::int32_t r = rd(pool, ccb, ccb::name_references); r != 0 && rd(pool, r, clause_code) == clause_pending;
         r = rd(pool, r, attribute::next)) {
      wr(pool, r, clause_code, code);
    }
  };
  switch (action) {
    case 28: {
      const std::int32_t statement = sprop3_c(pool, ccb + ccb::saved_attribute_stack, 0);
      // The length runs from the statement's recorded start to the end of the current token: start
      // 50 and a token at 80 of length 3 give 33. It is stored first because the trigger copies it
      // from the statement.
      wr(pool, statement, statement_length, at + length - rd(pool, statement, statement_start));
      const std::int32_t trigger = rd(pool, ccb, ccb::trigger);
      wr(pool, trigger, trigger_attribute::action_start, rd(pool, statement, statement_start));
      wr(pool, trigger, trigger_attribute::action_length, rd(pool, statement, statement_length));
      return;
    }
    case 36:
    case 37:
      wr(pool, routine(), routine_attribute::deterministic, action == 36 ? 1 : 0);
      return;
    case 38:
    case 39:
      wr(pool, routine(), routine_attribute::access,
         action == 38 ? routine_attribute::reads_sql : routine_attribute::modifies_sql);
      return;
    case 70:
      // Skips the token and one character after it: a token at 20 of length 2 gives 23.
      wr(pool, ccb, ccb::query_text_start, at + length + 1);
      return;
    case 71:
      wr(pool, rd(pool, ccb, ccb::latest_cursor), cursor_hold, 1);
      return;
    case 79:
    case 80:
    case 81:
      // Actions 79, 80 and 81 store 1, 2 and 3.
      wr(pool, rd(pool, ccb, ccb::latest_cursor), cursor_updatability, action - 78);
      return;
    case 74:
      return clause(11);
    case 77:
      return clause(22);
    case 78:
      return clause(18);
    case 153:
      return clause(10);
    case 165:
      wr(pool, rd(pool, ccb, ccb::object_attributes), clause_code, fetch_position);
      return;
    case 320: {
      // Hands the collected attributes to the declaration's symbol. Clearing the list afterwards
      // keeps the next declaration from adding to the same chain.
      wr(pool, sprop3_c(pool, ccb + ccb::open_declaration_stack, 0), symbol::attributes,
         rd(pool, ccb, ccb::object_attributes));
      wr(pool, ccb, ccb::object_attributes, 0);
      return;
    }
    case 322:
      return row_fields(status, pool, ccb);
    case 364: {
      if (rd(pool, ccb, ccb::sql_depth) != 0) return;
      std::int32_t type = 0;
      if (rd(pool, ccb, ccb::object_attributes) != 0) {
        spgat3_c(pool, ccb + ccb::object_attributes, attribute::data_type, &type, 2, 0);
      }
      if (type == 0) return;
      // The type's recorded text stands in as the current token while spili3_c runs. The real
      // token is put back whatever the status, so later actions see the parser's position.
      const std::int32_t saved_offset = rd(pool, ccb, ccb::token_offset);
      const std::int32_t saved_length = rd(pool, ccb, ccb::token_length);
      wr(pool, ccb, ccb::token_offset, rd(pool, type, attribute::source));
      wr(pool, ccb, ccb::token_length, rd(pool, type, type_text_length));
      spili3_c(status, pool, ccb, text, rd(pool, type, attribute::source), rd(pool, type, type_text_length),
               symbol_type::interval_literal, 3);
      wr(pool, ccb, ccb::token_offset, saved_offset);
      wr(pool, ccb, ccb::token_length, saved_length);
      return;
    }
    default:
      return;
  }
}

}  // namespace tavik::psm
