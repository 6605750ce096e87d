// The native text that replaces escape clauses: pieces written at fixed points of each
// clause, chosen by the server version level, and the tables of conversion types and
// interval keywords. The tables live beside the clauses and functions they render
// (escape_mapping.cpp for the clauses, scalar_functions.cpp for the functions); their
// texts are the SQL the engine receives, so they are part of the rewriter's external
// behaviour. Internal.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "types/escape/output.h"

namespace tavik::nas {

enum class PieceKind : std::uint8_t {
  text,                 // the text, with the spacing rule of its class
  again,                // a second copy of argument `argument`'s translated text
  prefix,               // the text inserted at the start of the clause's output
  database,             // the database name from the call-back, apostrophes doubled
  interval_add,         // the TIMESTAMPADD piece of the clause's interval keyword
  interval_difference,  // the TIMESTAMPDIFF end piece of the clause's interval keyword
  swap,                 // arguments 1 and 2 exchanged around `text` (written between them)
};

struct Piece {
  PieceKind kind;
  Cls cls;
  std::int8_t argument;
  std::string_view text;
};

constexpr Piece word(std::string_view text) { return {PieceKind::text, Cls::word, 0, text}; }
constexpr Piece open(std::string_view text) { return {PieceKind::text, Cls::open, 0, text}; }
constexpr Piece close(std::string_view text) { return {PieceKind::text, Cls::close, 0, text}; }
constexpr Piece punct(std::string_view text) { return {PieceKind::text, Cls::punct, 0, text}; }
constexpr Piece again(std::int8_t argument, Cls cls) { return {PieceKind::again, cls, argument, {}}; }
constexpr Piece prefix(std::string_view text) { return {PieceKind::prefix, Cls::word, 0, text}; }

// Where a piece is written: at the clause keyword or function name, at the separator
// that closes argument n (after0: before the first argument, TIMESTAMPADD/DIFF's
// interval keyword), at the end of the clause.
enum class Point : std::uint8_t { start, after0, after1, after2, after3, end };

// Server version levels at which a piece applies: from <= level < below.
struct Levels {
  std::int8_t from;
  std::int8_t below;
};
inline constexpr Levels all{0, 64};
inline constexpr Levels from2{2, 64};
inline constexpr Levels from4{4, 64};
inline constexpr Levels below4{0, 4};
inline constexpr Levels from6{6, 64};
inline constexpr Levels below6{0, 6};
inline constexpr Levels from8{8, 64};
inline constexpr Levels below8{0, 8};

inline constexpr std::int8_t any_count = -1;

// One piece of a clause. kind is the clause kind: the token code of its keyword or
// function name. For Point::end, arguments restricts the piece to clauses that ended with
// that many arguments.
struct Step {
  std::int32_t kind;
  Point point;
  Levels levels;
  std::int8_t arguments;
  Piece piece;
};

// A clause kind, the level from which it is accepted and the code that refuses it below.
struct ClauseRow {
  std::int32_t kind;
  std::int32_t min_level;
  std::int32_t refusal;
};

// A CONVERT type keyword: `high` from level high_from on, else `low` when it has a text,
// else the refusal code.
struct ConversionRow {
  std::int32_t token;
  std::int32_t high_from;
  Piece high;
  Piece low;
  std::int32_t refusal;
};

// An interval keyword of TIMESTAMPADD and TIMESTAMPDIFF.
struct IntervalRow {
  std::int32_t token;
  std::string_view add;         // after n in TIMESTAMPADD (class P)
  std::string_view difference;  // end of TIMESTAMPDIFF (class W)
};

std::span<const ClauseRow> clause_rows();     // brace clause bodies
std::span<const Step> clause_steps();
std::span<const ClauseRow> function_rows();   // scalar functions
std::span<const Step> function_steps();
const ConversionRow* find_conversion(std::int32_t token);
const IntervalRow* find_interval(std::int32_t token);
// The row of a clause kind in rows, or null.
const ClauseRow* find_clause(std::span<const ClauseRow> rows, std::int32_t kind);

}  // namespace tavik::nas
