// The rewriter's working state during one action: the context, the output, the nesting
// records and the level, with the operations the actions are made of (copying tokens
// into argument records, pieces, second copies of arguments, opening and ending
// clauses). Internal to the module; a Rewriter lives for one action routine call and
// owns nothing.
#pragma once

#include <cstdint>
#include <string_view>

#include "types/escape/output.h"
#include "types/escape/pieces.h"
#include "types/escape/translation_context.h"

namespace tavik::nas {

// A clause record whose output start is not known yet: it is set where the clause's
// first output (after the blank the spacing rule puts before it) begins.
inline constexpr std::int32_t start_pending = -1;

struct Rewriter {
  NasContext& ctx;
  Output out;
  std::int32_t* stack;
  std::int32_t* top;
  const std::uint8_t* input;
  Parser* parser;
  std::int32_t level;

  std::int32_t* record(std::int32_t index) const { return stack + (index - 1); }
  NasRecordExtra& extra(std::int32_t index) const {
    return ctx.extra[(index - 1) / nas_record_words];
  }
  bool failed() const { return ctx.status != 0; }

  // --- Nesting records ---
  bool inside_clause() const { return record(*top)[nas_rec_kind] != 0; }
  // Index of the innermost clause record (the base record outside clauses).
  std::int32_t clause_index() const;
  // Index of argument n of the innermost clause, 0 when it has none.
  std::int32_t argument_index(std::int32_t n) const;
  // Pushes a record; -235 when the stack is full.
  bool push(std::int32_t kind, std::int32_t source, std::int32_t start, std::int32_t argument);
  void close(std::int32_t index);
  // Closes the top record when it is an open argument; returns the innermost clause's
  // argument count so far.
  std::int32_t close_argument();
  // Opens a clause of this kind after its level test (-173 or the row's code below it).
  void start_clause(std::int32_t kind, std::span<const ClauseRow> rows, std::int32_t unknown);
  // Pops the clause's arguments and the clause; a clause that begins an argument of an
  // enclosing clause stays as that (open) argument.
  void end_clause();

  // --- Output ---
  void space(Cls cls, std::uint32_t first) { space_code(class_code(cls), first); }
  void space_code(std::int32_t code, std::uint32_t first);
  // Copies the previous token (the one being reduced), opening an argument record.
  void copy_token(std::int32_t code, std::int32_t offset, std::int32_t length);
  // Copies 8-bit text standing for a token of class `code`, the same way.
  void copy_text(std::int32_t code, std::string_view text);
  void text(Cls cls, std::string_view text);
  void write(const Piece& piece);
  // Writes the pieces of clause `kind` at `point`.
  void write_steps(std::int32_t kind, Point point, std::int32_t arguments);

 private:
  bool open_argument(std::int32_t source);
  void again(std::int32_t n, Cls cls);
  void database_name();
  void insert_prefix(std::string_view text);
  void swap(std::int32_t middle);
};

}  // namespace tavik::nas
