// qrlval: the SQL text of literals and special values.
#include "compiler/ddlexec/regen/literal_text.h"

#include <array>
#include <charconv>
#include <cstring>
#include <string_view>

#include "compiler/ddlexec/analysis/definition_analysis.h"
#include "compiler/ddlexec/analysis/type_classes.h"
#include "compiler/front/dictionary/dictionary_adapters.h"
#include "compiler/front/tree/expression_layout.h"
#include "compiler/front/tree/leaf_layout.h"
#include "compiler/front/workspace/compile_context.h"
#include "compiler/front/workspace/workspace.h"

namespace tavik::compiler::ddl {
namespace {

// The text being written; a byte past the room (the terminator's byte kept free) marks
// the text as not fitting and is not written.
class LiteralOut {
 public:
  // Writes one expression leaf as SQL text into a caller's record without passing its room. qrlval
  // picks the form by the node's kind and hands sequence references and literals to their own
  // writers, which all append to the same LiteralOut. Writers never check for space themselves:
  // the overflow mark stays set once raised, and qrlval looks at it once at the end. Only then are
  // the terminator and the length word written, so the record is complete only after qrlval
  // returns.
  LiteralOut(std::uint8_t* text, std::int32_t room) : text_(text), room_(room) {}
  void put(std::uint8_t byte) {
    // With a room of 4, three bytes are taken and the fourth is refused, which leaves index 3 for
    // the terminator. `used_` then stops growing, so every later byte is refused too. A room of 0
    // refuses the first byte.
    if (used_ + 1 >= room_) {
      overflow_ = true;
      return;
    }
    text_[used_++] = byte;
  }
  void put(std::string_view s) {
    for (char ch : s) put(static_cast<std::uint8_t>(ch));
  }
  void put_number(std::int32_t n) {
    // The longest 32-bit number, -2147483648, takes 11 characters, so the conversion cannot run
    // out of space and its error code is not looked at.
    std::array<char, 16> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), n).ptr;
    put(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.data())));
  }
  // A name between double quotes, an inner quote doubled.
  void put_quoted(std::string_view name) {
    put('"');
    for (char ch : name) {
      if (ch == '"') put('"');
      put(static_cast<std::uint8_t>(ch));
    }
    put('"');
  }
  void put(char ch) { put(static_cast<std::uint8_t>(ch)); }
  bool overflow() const { return overflow_; }
  std::int32_t used() const { return used_; }

 private:
  std::uint8_t* text_;
  std::int32_t room_;
  std::int32_t used_ = 0;
  bool overflow_ = false;
};

std::string_view string_at(CompileContext& c, std::int32_t offset) {
  // Offset 0 means no text. Any other offset must lead to zero-terminated bytes, since the view's
  // length is found by searching for the zero.
  if (offset == 0) return {};
  return reinterpret_cast<const char*>(qqwsad(&c, offset));
}

void write_interval(CompileContext& c, std::int32_t node, std::string_view v, LiteralOut& out) {
  out.put("INTERVAL'");
  // A nonzero word keeps the sign and only drops a redundant plus: +5 becomes 5. Zero negates the
  // value: -5 becomes 5, while 5 and +5 become -5. The sign goes inside the quotes, so it must be
  // settled before the value is written.
  const bool as_written = get_word(c, node, expr::non_negative) != 0;
  if (as_written) {
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  } else if (!v.empty() && v.front() == '-') {
    v.remove_prefix(1);
  } else {
    out.put('-');
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
  }
  out.put(v);
  out.put('\'');
  const std::int32_t type = get_word(c, node, expr::data_type);
  if (type == 0) return;
  const std::int32_t l = get_word(c, type, data_type::length);
  const std::int32_t s = get_word(c, type, data_type::scale);
  struct Qualifier {
    std::string_view lead;
    std::int32_t first;  // subtracted from L (and S when scaled)
    bool scaled_first;   // the first number is L - S - first
    std::string_view middle;
    bool second;         // a second number S, then ")"
  };
  const auto qualifier = [&](std::int32_t code) -> const Qualifier* {
    // Indexed by type code minus 13, so the order of the entries matters. Code 18 is entry 5: with
    // L = 8 and S = 2 it gives 8 - 0 - 2 = 6 and the text SECOND(6,2). The table is static because
    // a pointer into it leaves the lambda.
    static constexpr Qualifier table[] = {
        {"YEAR(", 2, false, ")", false},         {"MONTH(", 0, false, ")", false},
        {"DAY(", 5, false, ")", false},          {"HOUR(", 4, false, ")", false},
        {"MINUTE(", 2, false, ")", false},       {"SECOND(", 0, true, ",", true},
        {"YEAR(", 2, false, ")TO MONTH", false}, {"DAY(", 5, false, ")TO HOUR", false},
        {"DAY(", 5, false, ")TO MINUTE", false}, {"DAY(", 5, true, ")TO SECOND(", true},
        {"HOUR(", 4, false, ")TO MINUTE", false}, {"HOUR(", 4, true, ")TO SECOND(", true},
        {"MINUTE(", 2, true, ")TO SECOND(", true},
    };
    return code >= 13 && code <= 25 ? &table[code - 13] : nullptr;
  };
  const Qualifier* q = qualifier(get_word(c, type, data_type::code));
  if (q == nullptr) return;
  out.put(q->lead);
  out.put_number(l - q->first - (q->scaled_first ? s : 0));
  out.put(q->middle);
  // Entries with one number carry the closing parenthesis in `middle`; the others still need S and
  // the parenthesis.
  if (q->second) {
    out.put_number(s);
    out.put(')');
  }
}

void write_national(std::string_view v, LiteralOut& out) {
  constexpr std::array<std::uint8_t, 3> apostrophe = {0, 0, '\''};
  // Prefix and quotes are written in the same 3-byte form as the characters, so the whole text can
  // be read in steps of three.
  for (std::uint8_t b : std::array<std::uint8_t, 3>{0, 0, 'N'}) out.put(b);
  for (std::uint8_t b : apostrophe) out.put(b);
  for (std::size_t k = 0; k + 3 <= v.size(); k += 3) {
    const auto ch = v.substr(k, 3);
    // All three bytes are compared, so a character that merely ends in the apostrophe's byte is
    // not doubled.
    const bool quote = std::memcmp(ch.data(), apostrophe.data(), 3) == 0;
    for (int twice = quote ? 2 : 1; twice > 0; --twice)
      for (char b : ch) out.put(static_cast<std::uint8_t>(b));
  }
  for (std::uint8_t b : apostrophe) out.put(b);
}

void write_literal(CompileContext& c, std::int32_t node, LiteralOut& out) {
  const std::string_view v = literal_bytes(c, node);
  namespace tc = type_class;
  switch (qrgbtp(get_word(c, node, expr::type_class))) {
    case tc::character:
      out.put('\'');
      for (char ch : v) {
        // An inner apostrophe is doubled so that it does not end the literal: O'Neil becomes
        // 'O''Neil'.
        if (ch == '\'') out.put('\'');
        out.put(static_cast<std::uint8_t>(ch));
      }
      out.put('\'');
      return;
    case tc::date:
    case tc::time:
    case tc::timestamp: {
      const std::int32_t cls = qrgbtp(get_word(c, node, expr::type_class));
      out.put(cls == tc::date ? "DATE'" : cls == tc::time ? "TIME'" : "TIMESTAMP'");
      out.put(v);
      out.put('\'');
      return;
    }
    case tc::year_month:
    case tc::day_time:
      write_interval(c, node, v, out);
      return;
    case tc::binary: {
      static constexpr std::string_view hex = "0123456789ABCDEF";
      out.put("X'");
      for (char ch : v) {
        // The byte must be unsigned before the shift; where char is signed, a value from 0x80 up
        // would give a negative index. 0xA7 gives A, then 7.
        const auto b = static_cast<std::uint8_t>(ch);
        out.put(hex[b >> 4]);
        out.put(hex[b & 0xF]);
      }
      out.put('\'');
      return;
    }
    case tc::national:
      write_national(v, out);
      return;
    default:
      // Values of the remaining classes are written as they are stored, without quotes.
      out.put(v);
  }
}

void write_sequence(CompileContext& c, std::int32_t node, LiteralOut& out) {
  constexpr std::int32_t next_value = 1;
  out.put(get_word(c, node, expr::sequence::which) == next_value ? "NEXT_VALUE OF " : "CURRENT_VALUE OF ");
  const std::int32_t name = get_word(c, node, expr::sequence::name);
  const std::int32_t qualifier = name != 0 ? get_word(c, name, qualified_name::qualifier) : 0;
  const std::int32_t object = name != 0 ? get_word(c, name, qualified_name::name) : 0;
  std::array<char, name_field_bytes + 1> schema{};
  // A written qualifier wins, then the schema being defined by an open CREATE SCHEMA, and only
  // then the name qqddus supplies. The result is thus always qualified: Q inside CREATE SCHEMA S
  // becomes "S"."Q".
  if (qualifier != 0) {
    qqrstr(&c, schema.data(), name_field_bytes, get_word(c, qualifier, simple_name::text));
  } else if (c.schema_definition_open != 0) {
    std::memcpy(schema.data(), c.schema_name.data(), c.schema_name.size());
  } else {
    qqddus(&c, reinterpret_cast<std::uint8_t*>(schema.data()));
  }
  // The last byte is forced to zero so that put_quoted finds an end even when the name fills the
  // whole field.
  schema.back() = '\0';
  out.put_quoted(schema.data());
  out.put('.');
  out.put_quoted(object != 0 ? string_at(c, get_word(c, object, simple_name::text)) : std::string_view{});
}

}  // namespace
}  // namespace tavik::compiler::ddl

using namespace tavik::compiler;

std::int32_t qrlval(CompileContext* context, std::int32_t node, std::uint8_t* record, std::int32_t room) {
  CompileContext& c = *context;
  // `room` counts only the bytes from here on, so the record must hold text_record_text bytes more
  // than that.
  std::uint8_t* text = record + ddl::text_record_text;
  ddl::LiteralOut out(text, room);
  namespace k = expr::kind_code;
  switch (get_word(c, node, expr::kind)) {
    case k::session_value: {
      static constexpr std::string_view names[] = {"USER", "CURRENT_USER", "SESSION_USER", "SYSTEM_USER",
                                                   "CURRENT_PROGRAM()"};
      const std::int32_t which = get_word(c, node, expr::session::which);
      // A selector outside 0 to 4 writes nothing and ends as an empty text of length 0, not as an
      // overflow.
      if (which >= 0 && which < 5) out.put(names[which]);
      break;
    }
    case k::null_value:
      out.put("NULL");
      break;
    case k::current_date:
      out.put("CURRENT_DATE");
      break;
    case k::current_time:
    case k::current_timestamp: {
      const std::int32_t type = get_word(c, node, expr::data_type);
      const std::int32_t scale = type != 0 ? get_word(c, type, data_type::scale) : 0;
      out.put(get_word(c, node, expr::kind) == k::current_time ? "LOCALTIME(" : "LOCALTIMESTAMP(");
      // The scale is written as a single digit and so has to lie between 0 and 9; without a type
      // node it is 0.
      out.put(static_cast<char>('0' + scale));
      out.put(')');
      break;
    }
    case k::sequence_value:
      ddl::write_sequence(c, node, out);
      break;
    default:
      ddl::write_literal(c, node, out);
  }
  // After an overflow the bytes already written stay in the area, but length 0 and a zero at the
  // first byte make the text read as empty.
  std::int32_t length = out.overflow() ? 0 : out.used();
  // `used()` never exceeds room - 1, so the zero lands inside the room. With a room of 0 there is
  // no byte for it.
  if (room > 0) text[length] = 0;
  // Copied bytewise because a plain byte pointer does not promise the alignment of a 32-bit word.
  std::memcpy(record + ddl::text_record_length, &length, sizeof length);
  return out.overflow() ? ddl::text_does_not_fit : length;
}
