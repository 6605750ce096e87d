// Operations of the rewriter's actions: nesting records, token copies, pieces, second
// copies of arguments and the two in-place moves.
//
// Records above a clause record are its argument records 1, 2, ... in order: a clause
// nested in an argument is popped when it ends, or becomes that argument when it begins
// one, so argument n of the innermost clause sits n records above it.
#include "types/escape/rewriter.h"

#include <algorithm>

#include "types/escape/callbacks.h"
#include "types/escape/token_codes.h"
#include "types/escape/translator.h"

namespace tavik::nas {
namespace {

// Characters of the database name that DATABASE() takes from the call-back.
constexpr std::int32_t database_name_room = 256;

// The cast keeps bytes above 0x7F positive; 0 stands for no known character.
std::int32_t last_char_of(std::string_view text) {
  return text.empty() ? 0 : static_cast<unsigned char>(text.back());
}

std::uint32_t first_char_of(std::string_view text) {
  return text.empty() ? 0 : static_cast<unsigned char>(text.front());
}

bool is_call(std::int32_t kind) { return kind == nas_tok_CALL || kind == result_call_kind; }

}  // namespace

// A clause record has argument number 0, so the walk steps down over argument records, including
// nested clauses that were turned into arguments.
std::int32_t Rewriter::clause_index() const {
  std::int32_t index = *top;
  while (index > nas_base_record && record(index)[nas_rec_argument] != 0) index -= nas_record_words;
  return index;
}

// Index 0 can mean "none" because records are indexed from 1. The number stored in the record is
// compared as well, so a slot that is not argument n is never returned.
std::int32_t Rewriter::argument_index(std::int32_t n) const {
  const std::int32_t index = clause_index() + n * nas_record_words;
  if (n < 1 || index > *top || record(index)[nas_rec_argument] != n) return 0;
  return index;
}

// The limit is tested before the top moves, so a failed push leaves the stack as it was. Length 0
// marks an argument record as still open.
bool Rewriter::push(std::int32_t kind, std::int32_t source, std::int32_t start, std::int32_t argument) {
  if (*top + nas_record_words > nas_top_limit) {
    ctx.status = nas_nesting_too_deep;
    return false;
  }
  *top += nas_record_words;
  std::int32_t* r = record(*top);
  r[nas_rec_kind] = kind;
  r[nas_rec_source] = source;
  r[nas_rec_start] = start;
  r[nas_rec_length] = 0;
  r[nas_rec_argument] = argument;
  // Both marker counts start equal; they differ after closing only if a parameter marker was
  // copied in between.
  extra(*top) = NasRecordExtra{ctx.markers, ctx.markers, 0};
  return true;
}

// A clause that wrote nothing still has a pending start and gets the current count, hence length
// 0. Otherwise a start of 10 and a count of 17 give length 7.
void Rewriter::close(std::int32_t index) {
  std::int32_t* r = record(index);
  if (r[nas_rec_start] == start_pending) r[nas_rec_start] = *out.count;
  r[nas_rec_length] = *out.count - r[nas_rec_start];
  extra(index).markers_close = ctx.markers;
}

// A nonzero length means the argument is closed already and is left alone. The result is 0 for a
// clause without arguments.
std::int32_t Rewriter::close_argument() {
  const std::int32_t* r = record(*top);
  if (*top == clause_index()) return 0;
  if (r[nas_rec_length] == 0) close(*top);
  return r[nas_rec_argument];
}

void Rewriter::start_clause(std::int32_t kind, std::span<const ClauseRow> rows, std::int32_t unknown) {
  const ClauseRow* row = find_clause(rows, kind);
  if (row == nullptr) {
    ctx.status = unknown;
    return;
  }
  if (level < row->min_level) {
    ctx.status = row->refusal;
    return;
  }
  if (is_call(kind) && ctx.call_open != 0) {
    ctx.status = nas_syntax_error;  // a procedure clause inside another
    return;
  }
  // The record must exist before the start pieces are written, because the first of them fills in
  // its pending start.
  if (!push(kind, ctx.previous_offset, start_pending, 0)) return;
  if (is_call(kind)) ctx.call_open = 1;
  write_steps(kind, Point::start, 0);
}

void Rewriter::end_clause() {
  const std::int32_t c = clause_index();
  if (c <= nas_base_record) return;
  *top = c;
  close(c);
  const std::int32_t below = c - nas_record_words;
  const std::int32_t* b = record(below);
  // An enclosing argument that is already open takes the nested text as part of itself, so the
  // nested record is dropped.
  if (below == nas_base_record || (b[nas_rec_argument] != 0 && b[nas_rec_length] == 0)) {
    *top = below;  // outside clauses, or inside an argument that goes on
    return;
  }
  // The clause begins an argument of the enclosing clause and stays as that argument.
  std::int32_t* r = record(c);
  // In {fn CONCAT({fn UCASE(a)}, b)} the UCASE record becomes argument 1 of CONCAT. Its start and
  // opening marker count are kept and its length goes back to 0, so text that follows still
  // extends the argument.
  r[nas_rec_kind] = b[nas_rec_kind];
  r[nas_rec_argument] = b[nas_rec_argument] + 1;
  r[nas_rec_length] = 0;
  extra(c).variant = 0;
}

void Rewriter::space_code(std::int32_t code, std::uint32_t first) {
  nas::space(ctx, out, code, first);
  // Clauses opened since the last output begin here.
  for (std::int32_t index = *top; index > nas_base_record && record(index)[nas_rec_start] == start_pending;
       index -= nas_record_words) {
    // Several clauses opened with no output between them all get this same start; the loop ends at
    // the first record whose start is known.
    record(index)[nas_rec_start] = ctx.last_emission;
  }
}

// Called after the spacing rule, so that the blank before an argument stays outside its record. On
// a clause record the new number is 0 + 1; on closed argument 1 it is 2.
bool Rewriter::open_argument(std::int32_t source) {
  if (*top <= nas_base_record) return true;
  const std::int32_t* r = record(*top);
  if (r[nas_rec_argument] != 0 && r[nas_rec_length] == 0) return true;  // an open argument
  return push(r[nas_rec_kind], source, *out.count, r[nas_rec_argument] + 1);
}

// Offset and length are in characters, hence the multiplication by the width. Unterminated
// literals are refused only inside a clause.
void Rewriter::copy_token(std::int32_t code, std::int32_t offset, std::int32_t length) {
  if (inside_clause()) {
    if (code == nas_tok_UNTERM_S || code == nas_tok_UNTERM_HB) {
      ctx.status = nas_unmatched_apostrophe;
      return;
    }
    if (code == nas_tok_UNTERM_Q) {
      ctx.status = nas_unmatched_quote;
      return;
    }
  }
  const std::uint8_t* token = input + static_cast<std::ptrdiff_t>(offset) * out.width;
  space_code(code, length > 0 ? char_at(token, 0, out.width) : 0);
  if (!open_argument(offset)) return;
  put_token_text(ctx, out, code, token, length);
  // Counted after the argument record is opened, so the marker falls between that record's opening
  // and closing counts.
  if (code == nas_tok_QMARK) ctx.markers += 1;
}

void Rewriter::copy_text(std::int32_t code, std::string_view text) {
  space_code(code, first_char_of(text));
  if (!open_argument(ctx.previous_offset)) return;
  put_text(out, text);
  ctx.last_char = last_char_of(text);
}

// Unlike copy_text, this opens no argument record: native text stands between arguments and must
// not be copied with them.
void Rewriter::text(Cls cls, std::string_view text) {
  space(cls, first_char_of(text));
  put_text(out, text);
  ctx.last_char = last_char_of(text);
}

void Rewriter::again(std::int32_t n, Cls cls) {
  const std::int32_t index = argument_index(n);
  if (index == 0) return;
  const NasRecordExtra& ex = extra(index);
  if (ex.markers_close != ex.markers_open) {
    // A second copy would add a parameter marker that the application does not bind.
    ctx.status = nas_function_unsupported;
    return;
  }
  // First and last character are given as 0, unknown, since the copy is not looked at; the output
  // area may be absent or cut.
  space(cls, 0);
  put_again(out, record(index)[nas_rec_start], record(index)[nas_rec_length]);
  ctx.last_char = 0;
}

// The buffer has room for 256 characters at the larger width of 3 bytes. The length written is in
// bytes: 30 bytes at width 3 are 10 characters.
void Rewriter::database_name() {
  std::uint8_t name[database_name_room * 3];
  std::int32_t written = 0;
  std::int32_t full = 0;
  std::int32_t status[2] = {0, -1};
  lrnasgetdatabasename1_c(status, name, &written, database_name_room * out.width, &full, ctx.callback_context,
                          out.width);
  if (status[0] != 0) {
    ctx.status = status[0];
    return;
  }
  // The name goes between apostrophes: an apostrophe in it is doubled.
  const std::int32_t chars = std::clamp(written, 0, database_name_room * out.width) / out.width;
  for (std::int32_t i = 0; i < chars; ++i) {
    const std::uint32_t c = char_at(name, i, out.width);
    put_char(out, c);
    if (c == '\'') put_char(out, c);
    ctx.last_char = c <= 0xFF ? static_cast<std::int32_t>(c) : 0;
  }
}

// The clause keeps its own start, so the prefix becomes part of it, while its arguments move up:
// "CASE " shifts an argument start from 20 to 25. Lengths do not change.
void Rewriter::insert_prefix(std::string_view text) {
  const std::int32_t c = clause_index();
  if (c <= nas_base_record || record(c)[nas_rec_start] == start_pending) return;
  insert_text(out, record(c)[nas_rec_start], text);
  const auto shift = static_cast<std::int32_t>(text.size());
  for (std::int32_t index = c + nas_record_words; index <= *top; index += nas_record_words) {
    std::int32_t& start = record(index)[nas_rec_start];
    // Compared by subtraction so that the sum cannot overflow; a start past the limit stays at
    // count_overflow.
    start = start > count_overflow - shift ? count_overflow : start + shift;
  }
}

// Nothing here updates the two argument records after the move, so no piece that copies an
// argument may follow a swap.
void Rewriter::swap(std::int32_t middle) {
  const std::int32_t first = argument_index(1);
  const std::int32_t second = argument_index(2);
  if (first == 0 || second == 0) return;
  swap_arguments(ctx, out, record(first)[nas_rec_start], record(first)[nas_rec_length],
                 record(second)[nas_rec_start], middle);
}

void Rewriter::write(const Piece& piece) {
  switch (piece.kind) {
    case PieceKind::text:
      text(piece.cls, piece.text);
      return;
    case PieceKind::again:
      again(piece.argument, piece.cls);
      return;
    case PieceKind::prefix:
      insert_prefix(piece.text);
      return;
    case PieceKind::database:
      database_name();
      return;
    case PieceKind::interval_add:
    case PieceKind::interval_difference: {
      // The variant of the clause's record selects the row; without a row nothing is written.
      const IntervalRow* row = find_interval(extra(clause_index()).variant);
      if (row != nullptr) text(piece.cls, piece.kind == PieceKind::interval_add ? row->add : row->difference);
      return;
    }
    case PieceKind::swap:
      // Only the length of the text is used, because a separate piece has already written it
      // between the arguments.
      swap(static_cast<std::int32_t>(piece.text.size()));
      return;
  }
}

// Matching rows are written in table order, so row order is output order. The upper level is
// exclusive, and the argument count matters only at the end point. The first failure stops the
// rest.
void Rewriter::write_steps(std::int32_t kind, Point point, std::int32_t arguments) {
  for (const std::span<const Step> table : {clause_steps(), function_steps()}) {
    for (const Step& step : table) {
      if (step.kind != kind || step.point != point) continue;
      if (level < step.levels.from || level >= step.levels.below) continue;
      if (point == Point::end && step.arguments != any_count && step.arguments != arguments) continue;
      write(step.piece);
      if (failed()) return;
    }
  }
}

// The result points into the caller's table and lives as long as that table; the first matching
// row wins.
const ClauseRow* find_clause(std::span<const ClauseRow> rows, std::int32_t kind) {
  const auto it = std::find_if(rows.begin(), rows.end(), [kind](const ClauseRow& r) { return r.kind == kind; });
  return it == rows.end() ? nullptr : &*it;
}

}  // namespace tavik::nas
