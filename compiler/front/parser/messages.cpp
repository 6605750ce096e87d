// Syntax-error messages: the deleted and inserted symbols of a repair, the condition that
// reports the repair, and the note where analysis resumed.
#include <algorithm>
#include <array>
#include <string_view>

#include "compiler/front/grammar/sql_grammar.h"
#include "compiler/front/parser/parser.h"
#include "compiler/front/workspace/diagnostics.h"

namespace tavik::compiler::parser {
namespace {

// These fixed texts carry their own trailing space, as record_symbol adds one only after a
// vocabulary name.
constexpr std::string_view unknown_token = "UNKNOWN_TOKEN ";
constexpr std::string_view end_of_query = "END_OF_QUERY ";
constexpr std::string_view more_symbols = "... ";

// Text that does not fit is cut silently. One byte stays reserved for the terminator, so the
// length never passes symbol_text_bytes - 1.
void append(SymbolText& s, std::string_view text) {
  const auto room = static_cast<std::size_t>(symbol_text_bytes - 1 - s.length);
  const std::size_t n = std::min(text.size(), room);
  std::copy_n(text.data(), n, s.text.begin() + s.length);
  s.length += static_cast<std::int32_t>(n);
  s.text[static_cast<std::size_t>(s.length)] = '\0';
}

void clear(SymbolText& s) {
  s.length = 0;
  s.text[0] = '\0';
}

// Adds one symbol: the first three are written, then "... " once; all are counted.
void record_symbol(SymbolText& s, std::string_view fixed, const char* name) {
  // A count of zero marks a new list. qfmess resets the counts but leaves the texts, so the old
  // text has to go before the first symbol is written.
  if (s.count == 0) clear(s);
  if (s.count < listed_symbols) {
    if (!fixed.empty()) {
      append(s, fixed);
    } else {
      append(s, name != nullptr ? std::string_view(name) : std::string_view());
      append(s, " ");
    }
  } else if (s.count == listed_symbols) {
    append(s, more_symbols);
  }
  // Counting on past the limit keeps "... " from being written twice: five deletions A to E give
  // "A B C ... " and a count of 5.
  ++s.count;
}

std::string_view view(const SymbolText& s) { return {s.text.data(), static_cast<std::size_t>(s.length)}; }

}  // namespace
}  // namespace tavik::compiler::parser

using namespace tavik::compiler;
using namespace tavik::compiler::parser;

void qfdsym(CompileContext* context, const TokenRecord* token, const char* name) {
  record_symbol(syntax_record(context).deleted,
                token->code == tok::illegal ? unknown_token : std::string_view(), name);
}

// Line and position of the token are left alone. single passes the current token, so the inserted
// terminal takes the place of the error; apply_continuation sets both beforehand.
void qfisym(CompileContext* context, std::int32_t code, const char* name, const char* insertion_text,
            TokenRecord* token) {
  const std::string_view fixed = code == tok::illegal ? unknown_token
                                 : code == tok::end   ? end_of_query
                                                      : std::string_view();
  record_symbol(syntax_record(context).inserted, fixed, name);

  // The token's value is the insertion text without its enclosing apostrophes.
  const std::string_view text =
      insertion_text != nullptr ? std::string_view(insertion_text) : std::string_view();
  // A five-byte text 'abc' with its apostrophes gives the value abc of length 3; a null text or
  // one under two bytes gives an empty value.
  const std::string_view value = text.size() >= 2 ? text.substr(1, text.size() - 2) : std::string_view();
  token->code = code;
  token->length = static_cast<std::int32_t>(value.size());
  std::copy(value.begin(), value.end(), token->text.begin());
  token->text[value.size()] = 0;
}

void qfmess(CompileContext* context, const TokenRecord* token, std::int32_t kind, std::int32_t sub_kind) {
  SyntaxRecord& p = syntax_record(context);
  // Saved before the reset because qfrpoi, called after this message, still needs the number of
  // deletions.
  p.deleted_at_message = p.deleted.count;
  p.deleted.count = 0;
  p.inserted.count = 0;
  p.message_position = {token->line, token->position};
  const std::int32_t* position = p.message_position.data();

  ParameterList parameters;
  std::int32_t code = 0;
  switch (kind) {
    case repair::inserted:
      code = parser::err::assumed_missing;
      parameters.add('N', view(p.inserted));
      break;
    case repair::deleted:
      code = parser::err::ignored;
      // scan_terminal reports an illegal character without recording it as deleted, so the fixed
      // text stands in for the list.
      parameters.add('N', sub_kind == message::illegal_character ? unknown_token : view(p.deleted));
      break;
    case repair::replaced:
      code = parser::err::assumed_to_mean;
      // The order matters: the deleted symbols fill the first <%> of the message, the inserted
      // ones the second.
      parameters.add('N', sub_kind == message::illegal_character ? unknown_token : view(p.deleted));
      parameters.add('N', view(p.inserted));
      break;
    case repair::popped:
      code = parser::err::invalid_construction;
      break;
    case message::internal:
      code = sub_kind == message::overflow ? parser::err::statement_too_complex : parser::err::parser_error;
      break;
    default:
      // A kind without a message, such as repair::none, reports nothing, yet the counts and
      // position above are already updated.
      return;
  }
  report(*context, position, module_tag, code, severity_error, parameters.view());
}

void qfrpoi(CompileContext* context, const TokenRecord* resume) {
  SyntaxRecord& p = syntax_record(context);
  const bool elsewhere = resume->line != p.message_position[0] || resume->position != p.message_position[1];
  if (elsewhere && p.deleted_at_message > 1) {
    const std::array<std::int32_t, 2> position = {resume->line, resume->position};
    report(*context, position.data(), module_tag, parser::err::resumed_here, severity_message);
  }
  clear(p.deleted);
  clear(p.inserted);
}
