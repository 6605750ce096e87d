// The escape mapping: the action routine that the token loop calls for every reduction
// with an action number, and what the clauses other than scalar functions become
// (date, time and timestamp literals, intervals, GUIDs, outer joins, LIKE escapes,
// procedure calls, INDEX and ORDER, vendor clauses).
#include <algorithm>
#include <array>

#include "types/escape/rewriter.h"
#include "types/escape/token_codes.h"
#include "types/escape/translator.h"

namespace tavik::nas {
namespace {

// Action numbers of escape_clauses.grammar.
enum Action : std::int32_t {
  copy = 1,
  separator = 2,
  clause_end = 3,
  function_name = 4,
  clause_keyword = 5,
  result_call = 6,
  unknown_function = 7,
  unknown_first_word = 8,
  vendor_name = 9,
  product_name = 10,
  conversion_type = 11,
  interval_keyword = 12,
  call_list_open = 13,
  call_without_list = 14,
  guid_literal = 15,
};

// Levels from which the clauses are accepted, and the codes that refuse them below.
constexpr ClauseRow clauses[] = {
    {nas_tok_D, 4, nas_datetime_unsupported},
    {nas_tok_T, 4, nas_datetime_unsupported},
    {nas_tok_TS, 4, nas_datetime_unsupported},
    {nas_tok_INTERVAL, 4, nas_datetime_unsupported},
    {nas_tok_GUID, 8, nas_datetime_unsupported},
    {nas_tok_OJ, 4, nas_outer_join_unsupported},
    {nas_tok_ESCAPE, 0, 0},
    {nas_tok_INDEX, 0, 0},
    {nas_tok_ORDER, 0, 0},
    {nas_tok_CALL, 6, nas_call_unsupported},
    {result_call_kind, 8, nas_call_unsupported},
};

// Native text of the clauses; the body's own tokens are copied between these pieces.
constexpr Step clause_pieces[] = {
    {nas_tok_D, Point::start, all, any_count, open("DATE")},
    {nas_tok_T, Point::start, all, any_count, open("TIME")},
    {nas_tok_TS, Point::start, all, any_count, open("TIMESTAMP")},
    {nas_tok_INTERVAL, Point::start, all, any_count, open("INTERVAL")},
    {nas_tok_GUID, Point::start, all, any_count, open("X")},
    {nas_tok_ESCAPE, Point::start, all, any_count, word("ESCAPE")},
    {nas_tok_INDEX, Point::start, all, any_count, punct("{")},
    {nas_tok_INDEX, Point::start, all, any_count, word("INDEX")},
    {nas_tok_INDEX, Point::end, all, any_count, punct("}")},
    {nas_tok_ORDER, Point::start, all, any_count, punct("{")},
    {nas_tok_ORDER, Point::start, all, any_count, word("ORDER")},
    {nas_tok_ORDER, Point::end, all, any_count, punct("}")},
    {nas_tok_CALL, Point::start, all, any_count, word("CALL")},
    {result_call_kind, Point::start, all, any_count, word("SET ? =")},
};

// Longest vendor or product name compared, and longest GUID literal taken.
constexpr std::int32_t name_room = 100;
constexpr std::int32_t guid_room = 100;

// The previous token's text as 8-bit characters, without the quotes of a delimited
// identifier and without trailing blanks; false when it cannot be narrowed or is longer
// than the room.
bool narrowed_name(const Rewriter& rw, std::array<std::uint8_t, name_room>& buffer, std::string_view& name) {
  std::int32_t offset = rw.ctx.previous_offset;
  std::int32_t length = rw.ctx.previous_length;
  if (rw.ctx.previous_token == nas_tok_QIDENT) {
    offset += 1;
    length -= 2;
  }
  if (length < 0 || length > name_room) return false;
  std::int32_t n = 0;
  if (lrnasmtt_c(&n, buffer.data(), 0, name_room, rw.input, offset * rw.out.width, length * rw.out.width,
                 rw.out.width) != 0) {
    return false;
  }
  name = std::string_view(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return true;
}

void check_vendor(Rewriter& rw) {
  NasContext& ctx = rw.ctx;
  ctx.vendor_mismatch = 0;
  if (ctx.previous_token == nas_tok_MICROSOFT) return;
  std::array<std::uint8_t, name_room> buffer{};
  std::string_view name;
  const bool matches = ctx.previous_token == nas_tok_QIDENT && narrowed_name(rw, buffer, name) &&
                       (name == "Microsoft" || name == "MICROSOFT");
  if (!matches) ctx.vendor_mismatch = 1;
}

// When vendor and product match, the ")" after the product name is consumed here and
// SIGNAL becomes the token the loop feeds next, which lets the grammar read the body as
// a clause body instead of a vendor comment.
void check_product(Rewriter& rw) {
  NasContext& ctx = rw.ctx;
  std::array<std::uint8_t, name_room> buffer{};
  std::string_view name;
  if (!narrowed_name(rw, buffer, name)) ctx.vendor_mismatch = 1;
  if (ctx.vendor_mismatch != 0) return;
  const bool matches = ctx.previous_token == nas_tok_QIDENT ? name == "ODBC" : ctx.previous_token == nas_tok_ODBC;
  if (!matches) {
    ctx.vendor_mismatch = 1;
    return;
  }
  if (PrsParse(rw.parser, ctx.token) != 0) {
    ctx.status = nas_syntax_error;
    return;
  }
  ctx.token = nas_tok_SIGNAL;
}

void write_conversion_type(Rewriter& rw) {
  const ConversionRow* row = find_conversion(rw.ctx.previous_token);
  if (row == nullptr) {
    rw.ctx.status = nas_bad_convert_type;
    return;
  }
  if (rw.level >= row->high_from) {
    rw.write(row->high);
  } else if (!row->low.text.empty()) {
    rw.write(row->low);
  } else {
    rw.ctx.status = row->refusal;
  }
}

void take_interval(Rewriter& rw) {
  const std::int32_t c = rw.clause_index();
  if (find_interval(rw.ctx.previous_token) == nullptr) {
    rw.ctx.status = rw.record(c)[nas_rec_kind] == nas_tok_TIMESTAMPADD ? nas_bad_timestampadd_unit
                                                                       : nas_bad_timestampdiff_unit;
    return;
  }
  if (rw.level < 4) {
    rw.ctx.status = nas_function_unsupported;
    return;
  }
  rw.extra(c).variant = rw.ctx.previous_token;
}

// The GUID string with its first three fields in little-endian byte order, written the
// way a copied token is. A literal longer than the room is refused: cut, it would lose
// its closing apostrophe and swallow the statement text after it.
void write_guid(Rewriter& rw) {
  const NasContext& ctx = rw.ctx;
  if (ctx.previous_length > guid_room) {
    rw.ctx.status = nas_syntax_error;
    return;
  }
  std::array<std::uint8_t, guid_room> narrow{};
  std::int32_t n = 0;
  if (lrnasmtt_c(&n, narrow.data(), 0, guid_room, rw.input, ctx.previous_offset * rw.out.width,
                 ctx.previous_length * rw.out.width, rw.out.width) != 0) {
    rw.ctx.status = nas_syntax_error;
    return;
  }
  std::array<std::uint8_t, guid_room> clean{};
  std::int32_t cleaned = 0;
  lrnascleanguid1_c(clean.data(), 0, guid_room, &cleaned, narrow.data(), 0, n);
  rw.copy_text(nas_tok_STRING, std::string_view(reinterpret_cast<const char*>(clean.data()),
                                                static_cast<std::size_t>(std::min(cleaned, guid_room))));
}

void separate(Rewriter& rw) {
  const std::int32_t n = rw.close_argument();
  constexpr Point after[] = {Point::after0, Point::after1, Point::after2, Point::after3};
  if (n < 4) rw.write_steps(rw.record(rw.clause_index())[nas_rec_kind], after[n], n);
}

void end(Rewriter& rw) {
  const std::int32_t c = rw.clause_index();
  if (c <= nas_base_record) return;
  const std::int32_t kind = rw.record(c)[nas_rec_kind];
  rw.write_steps(kind, Point::end, rw.close_argument());
  if (rw.failed()) return;
  rw.end_clause();
  if (kind == nas_tok_CALL || kind == result_call_kind) rw.ctx.call_open = 0;
}

}  // namespace

std::span<const ClauseRow> clause_rows() { return clauses; }
std::span<const Step> clause_steps() { return clause_pieces; }

}  // namespace tavik::nas

void lrnasaction3_c(tavik::NasContext* ctx, std::int32_t action, const std::uint8_t* input, std::uint8_t* output,
                    std::int32_t* position, std::int32_t capacity, std::int32_t* count, std::int32_t* top,
                    std::int32_t* stack, tavik::Parser* parser, std::int32_t mode) {
  using namespace tavik::nas;
  Rewriter rw{*ctx,
              Output{output, capacity, position, count, (mode & tavik::nas_mode_utf24) != 0 ? 3 : 1},
              stack,
              top,
              input,
              parser,
              lrnasmodeversion1_c(mode)};
  switch (action) {
    case copy:
      rw.copy_token(ctx->previous_token, ctx->previous_offset, ctx->previous_length);
      return;
    case separator:
      separate(rw);
      return;
    case clause_end:
      end(rw);
      return;
    case function_name:
      rw.start_clause(ctx->previous_token, function_rows(), tavik::nas_unknown_function);
      return;
    case clause_keyword:
      rw.start_clause(ctx->previous_token, clause_rows(), tavik::nas_unknown_first_word);
      return;
    case result_call:
      rw.start_clause(result_call_kind, clause_rows(), tavik::nas_unknown_first_word);
      return;
    case unknown_function:
      ctx->status = tavik::nas_unknown_function;
      return;
    case unknown_first_word:
      ctx->status = tavik::nas_unknown_first_word;
      return;
    case vendor_name:
      check_vendor(rw);
      return;
    case product_name:
      check_product(rw);
      return;
    case conversion_type:
      write_conversion_type(rw);
      return;
    case interval_keyword:
      take_interval(rw);
      return;
    case call_list_open:
      rw.text(Cls::punct, "(");
      return;
    case call_without_list:
      rw.text(Cls::punct, "()");
      return;
    case guid_literal:
      write_guid(rw);
      return;
    default:
      return;
  }
}
