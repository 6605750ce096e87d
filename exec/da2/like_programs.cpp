// LIKE pattern programs of the execution machine (see like_programs.h).
//
// CHAR patterns are compiled, and matched without a collation, by the base library's LIKE
// routines. What is built here is what the base library does not have: the compiler of
// national patterns (3-byte characters), and one matcher for the programs whose searches
// and compares go through the national text routines or a collation. That matcher keeps
// a single retry point, the last SMC: an earlier search can only move its literal further
// right, which a later search already covers, so a failing test goes back to the last
// search only, every retry starts one character further on, and a search that finds
// nothing ends the match at once. The number of instructions run is thus bounded by the
// program's length times the value's characters.
#include "exec/da2/like_programs.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>

#include "exec/da2/mae_codes.h"
#include "runtime/like/like_compile.h"
#include "runtime/like/like_match.h"
#include "runtime/like/like_program.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/bytes.h"
#include "runtime/text/encodings.h"
#include "runtime/text/event_log.h"
#include "runtime/text/text_append.h"
#include "types/collation/collation_interface.h"

namespace tavik::exec {
namespace {

using namespace tavik::like;

constexpr std::int32_t nchar_bytes = 3;
constexpr std::int32_t program_capacity = 500;
constexpr std::int32_t mode_plain = 2;
constexpr std::int32_t mode_escape = 3;
// Word 3 of a stored program: literal offsets count from the data area's first byte.
constexpr std::int32_t strings_in_data_area = 1;

constexpr std::int32_t percent = '%';
constexpr std::int32_t underscore = '_';

// --- National compiler ------------------------------------------------------------------------

// States after the start or a literal, after _, after %, after % and _ in any order.
enum class State : std::uint8_t { anchored, stepped, floating, floating_stepped };

class NationalCompiler {
 public:
  NationalCompiler(std::int32_t* program, std::int32_t capacity, std::uint8_t* base, std::int32_t offset,
                   std::int32_t length, std::int32_t escape)
      : program_(program), capacity_(capacity), base_(base), p_(offset), end_(offset + nchar_bytes * length),
        start_(offset), escape_(escape) {}

  // 0 or the error.
  std::int32_t run() {
    State state = State::anchored;
    for (;;) {
      std::int32_t literal = 0;  // characters of the literal at p_
      if (const std::int32_t status = scan(literal); status != 0) return status;
      if (literal > 0 || p_ == end_) {
        const bool end = literal == 0;
        if (const std::int32_t status = literal_or_end(state, literal, end); status != 0) return status;
        if (end) return 0;
        p_ += nchar_bytes * literal;
        state = State::anchored;
        continue;
      }
      const bool is_percent = mdrcin_c(base_, p_) == percent;
      if (!is_percent) ++pending_;
      p_ += nchar_bytes;
      const bool floating = state == State::floating || state == State::floating_stepped;
      const bool stepped = state == State::stepped || state == State::floating_stepped;
      if (is_percent) {
        state = stepped ? State::floating_stepped : State::floating;
      } else {
        state = floating ? State::floating_stepped : State::stepped;
      }
    }
  }

  std::int32_t next_word() const { return next_; }
  std::int32_t characters() const { return (end_ - start_) / nchar_bytes; }

 private:
  // Counts the literal characters at p_ up to the next % or _, removing each escape
  // character from the pattern as it is met (the rest of the pattern moves left).
  std::int32_t scan(std::int32_t& literal) {
    for (std::int32_t at = p_; at < end_; at += nchar_bytes) {
      const std::int32_t c = mdrcin_c(base_, at);
      if (c == escape_) {
        const std::int32_t next = at + nchar_bytes;
        if (next == end_) return error_bad_escape;
        const std::int32_t escaped = mdrcin_c(base_, next);
        if (escaped != percent && escaped != underscore && escaped != escape_) return error_bad_escape;
        std::memmove(base_ + at, base_ + next, static_cast<std::size_t>(end_ - next));
        end_ -= nchar_bytes;
        ++literal;  // the escaped character, now at `at`, belongs to the literal
        continue;
      }
      if (c == percent || c == underscore) return 0;
      ++literal;
    }
    return 0;
  }

  std::int32_t literal_or_end(State state, std::int32_t literal, bool end) {
    if (state == State::stepped || state == State::floating_stepped) {
      if (!place({op_fstep, nchar_bytes * pending_})) return error_program_full;
      fixed_ += pending_;
      pending_ = 0;
    }
    const bool floating = state == State::floating || state == State::floating_stepped;
    if (end) return floating ? (place({op_exit}) ? 0 : error_program_full) : end_of_pattern();
    if (floating) {
      if (!room(instruction_words(op_smc))) return error_program_full;
      last_smc_ = next_;
      fixed_ = literal;
      return place({op_smc, p_, literal}) ? 0 : error_program_full;
    }
    fixed_ += literal;
    return place({op_clb, p_, nchar_bytes * literal}) ? 0 : error_program_full;
  }

  // EOS; a search before it becomes a compare at a fixed distance from the value's end.
  std::int32_t end_of_pattern() {
    if (last_smc_ != 0) {
      const std::int32_t grow = instruction_words(op_fpos);
      if (!room(grow)) return error_program_full;
      std::int32_t* smc = program_ + last_smc_ - 1;
      std::copy_backward(smc, program_ + next_ - 1, program_ + next_ - 1 + grow);
      const std::int32_t literal_offset = smc[grow + 1];
      const std::int32_t literal_characters = smc[grow + 2];
      smc[0] = op_fpos;
      smc[1] = nchar_bytes * fixed_;
      smc[2] = op_clb;
      smc[3] = literal_offset;
      smc[4] = nchar_bytes * literal_characters;
      next_ += grow;
    }
    return place({op_eos}) ? 0 : error_program_full;
  }

  // An instruction of `words` words fits when it ends before the capacity's last word,
  // which receives nothing but is counted in the program's length.
  bool room(std::int32_t words) const { return words <= capacity_ - next_; }

  bool place(std::initializer_list<std::int32_t> words) {
    if (!room(static_cast<std::int32_t>(words.size()))) return false;
    for (const std::int32_t w : words) program_[next_++ - 1] = w;
    return true;
  }

  std::int32_t* program_;
  std::int32_t capacity_;
  std::uint8_t* base_;
  std::int32_t p_;      // byte offset of the next pattern character
  std::int32_t end_;    // byte offset after the pattern, moving left as escapes go
  std::int32_t start_;
  std::int32_t escape_;
  std::int32_t next_ = first_instruction;
  std::int32_t pending_ = 0;   // characters of _ not yet stepped over
  std::int32_t last_smc_ = 0;  // position of the last SMC, 0 before the first
  std::int32_t fixed_ = 0;     // characters of fixed length since the last SMC
};

void set_header(std::int32_t* program, std::int32_t length) {
  program[word_length - 1] = length;
  program[word_storage - 1] = 0;
  program[word_strings - 1] = strings_unplaced;
  program[word_retry - 1] = op_retry;
}

// Copies a compiled program (N words plus its backtracking storage) into a new SQL-pool
// area with its literals placed in the data area.
void store(std::int32_t* status, std::int32_t* slot, const std::int32_t* program) {
  const std::int32_t n = program[word_length - 1];
  if (n < 0) {
    *status = n;
    return;
  }
  std::int32_t record = 0;
  const std::int64_t bytes = (static_cast<std::int64_t>(n) + program[word_storage - 1]) * 4;
  if (dgspc2_c(dbdyn2, &record, static_cast<std::int32_t>(bytes)) == 0) {
    *status = err::pool_exhausted;
    return;
  }
  std::int32_t* area = dbdyn2 + (record - 1);
  std::copy_n(program, n, area);
  area[word_strings - 1] = strings_in_data_area;
  *slot = record;
}

// --- Matcher --------------------------------------------------------------------------------

// The header words a matcher relies on before it runs an instruction: a program long enough
// to hold one, a literal base (word 3) of at least 1, and RETRY at position 4, where every
// failed test continues (anything else there could fail for ever).
bool sound_header(const std::int32_t* program) {
  return program[word_length - 1] > first_instruction && program[word_strings - 1] >= 1 &&
         program[word_retry - 1] == op_retry;
}

// A test of the matcher: passed, failed (continue at RETRY), the whole match fails, or a
// status to return.
enum class Step : std::uint8_t { next, retry, no_match, done };

class Matcher {
 public:
  // `strings` is word 3, checked to be at least 1.
  Matcher(const std::int32_t* program, std::int32_t strings, const std::uint8_t* base, std::int32_t offset,
          std::int32_t length, std::int32_t unit, std::int32_t collation)
      : program_(program), literals_(base + static_cast<std::size_t>(strings - 1) * 4), base_(base),
        end_(offset + length), unit_(unit), collation_(collation), pos_(offset) {}

  PatternRun run() {
    const std::int32_t n = program_[word_length - 1];
    std::int32_t ip = first_instruction;
    std::int64_t steps = 0;
    for (;;) {
      ++steps;
      if (ip < word_retry || ip >= n) return {result_invalid, steps};
      const std::int32_t* in = program_ + ip - 1;
      const std::int32_t words = instruction_words(in[0]);
      if (words == 0 || words > n - ip) return {result_invalid, steps};
      Step step = Step::next;
      switch (in[0]) {
        case op_retry:
          if (retry_ip_ == 0) return {result_no_match, steps};
          ip = retry_ip_;
          pos_ = retry_pos_;
          continue;
        case op_exit: return {result_match, steps};
        case op_eos:
          if (pos_ == end_) return {result_match, steps};
          step = Step::retry;
          break;
        case op_eosr:
          if (unit_ != 1) return {result_invalid, steps};
          if (pos_ <= end_ && static_cast<std::int64_t>(end_) - in[1] <= pos_) return {result_match, steps};
          step = Step::retry;
          break;
        case op_smc: step = search(ip, in[1], in[2]); break;
        case op_clb: step = compare(in[1], in[2]); break;
        case op_fstep:
          if (in[1] < 0) return {result_invalid, steps};
          if (static_cast<std::int64_t>(pos_) + in[1] > end_) return {result_no_match, steps};
          pos_ += in[1];
          break;
        case op_fpos:
          if (in[1] < 0) return {result_invalid, steps};
          if (pos_ > static_cast<std::int64_t>(end_) - in[1]) return {result_no_match, steps};
          pos_ = end_ - in[1];
          break;
        default: return {result_invalid, steps};  // RSMC: the SQL compilers never write it
      }
      switch (step) {
        case Step::next: ip += words; break;
        case Step::retry: ip = word_retry; break;
        case Step::no_match: return {result_no_match, steps};
        case Step::done: return {status_, steps};
      }
    }
  }

 private:
  // SMC: `length` counts characters.
  Step search(std::int32_t ip, std::int32_t offset, std::int32_t length) {
    if (offset < 0 || length < 1) return fail(result_invalid);
    const std::int32_t rest = (end_ - pos_) / unit_;
    std::int32_t found = 0;  // 1-based character position of the match
    std::int32_t matched = length;
    if (collation_ != 0) {
      found = unit_ == 1 ? cspsmchar_c(base_, pos_, rest, literals_, offset, length, &matched, collation_)
                         : cspsmnchar_c(base_, pos_, rest, literals_, offset, length, &matched, collation_);
      if (found < 0) return fail(found);
    } else if (unit_ == nchar_bytes) {
      dgnsmc1_c(base_, pos_, rest, literals_, offset, length, &found);
    } else {
      return fail(result_invalid);  // CHAR without a collation runs in the base library
    }
    if (found == 0) return Step::no_match;
    const std::int32_t at = pos_ + unit_ * (found - 1);
    retry_ip_ = ip;
    retry_pos_ = at + unit_;
    pos_ = at + unit_ * matched;
    return Step::next;
  }

  // CLB: `length` counts bytes.
  Step compare(std::int32_t offset, std::int32_t length) {
    if (offset < 0 || length < 0 || length % unit_ != 0) return fail(result_invalid);
    if (static_cast<std::int64_t>(pos_) + length > end_) return Step::no_match;
    bool equal = false;
    if (collation_ != 0) {
      const std::int32_t rest = (end_ - pos_) / unit_;
      const std::int32_t r = unit_ == 1
                                 ? cspmchar_c(base_, pos_, rest, literals_, offset, length, collation_)
                                 : cspmnchar_c(base_, pos_, rest, literals_, offset, length / unit_, collation_);
      if (r < 0) return fail(r);
      equal = r == 1;
    } else {
      equal = mdrclbf_c(base_ + pos_, literals_ + offset, length) == 0;
    }
    if (!equal) return Step::retry;
    pos_ += length;
    return Step::next;
  }

  Step fail(std::int32_t status) {
    status_ = status;
    return Step::done;
  }

  const std::int32_t* program_;
  const std::uint8_t* literals_;
  const std::uint8_t* base_;
  std::int32_t end_;
  std::int32_t unit_;
  std::int32_t collation_;
  std::int32_t pos_;
  std::int32_t retry_ip_ = 0;  // the last SMC, 0 before the first
  std::int32_t retry_pos_ = 0;
  std::int32_t status_ = 0;
};

// --- Listing ---------------------------------------------------------------------------------

constexpr std::size_t line_size = 80;

void write_line(std::string line) {
  line.resize(std::min(line.size(), line_size));
  dgwol1_c(line.data(), static_cast<std::int32_t>(line.size()));
}

// A national literal as text: characters below 256 as themselves, others as '?'.
std::string national_text(const std::uint8_t* literals, std::int32_t offset, std::int32_t characters) {
  std::string text;
  for (std::int32_t i = 0; i < characters && text.size() < line_size; ++i) {
    const std::int32_t c = mdrcin_c(literals, offset + nchar_bytes * i);
    text += c < 256 ? static_cast<char>(c) : '?';
  }
  return text;
}

std::string position_text(std::int32_t position) {
  std::string text = std::to_string(position);
  return text.size() < 3 ? std::string(3 - text.size(), ' ') + text : text;
}

}  // namespace

PatternRun run_pattern_program(const std::int32_t* program, const std::uint8_t* base, std::int32_t offset,
                               std::int32_t length, std::int32_t unit, std::int32_t collation) {
  if (static_cast<std::int64_t>(offset) + std::max(length, 0) > INT32_MAX || !sound_header(program)) {
    return {result_invalid, 0};
  }
  return Matcher(program, program[word_strings - 1], base, offset, std::max(length, 0), unit, collation).run();
}

}  // namespace tavik::exec

TAVIK_API void dapmcu1_c(std::int32_t* program, std::int32_t capacity, std::uint8_t* base, std::int32_t offset,
                         std::int32_t* length, std::int32_t mode, std::int32_t escape_offset) {
  using namespace tavik::exec;
  using namespace tavik::like;
  if (capacity < word_length) return;
  if (mode != mode_plain && mode != mode_escape) {
    program[word_length - 1] = error_bad_escape;
    return;
  }
  // Literal offsets are byte offsets in the data area and must fit into a word.
  if (static_cast<std::int64_t>(offset) + std::int64_t{nchar_bytes} * std::max(*length, 0) > INT32_MAX) {
    program[word_length - 1] = error_program_full;
    return;
  }
  // No character of a pattern is -1, so mode 2 never sees an escape.
  const std::int32_t escape = mode == mode_escape ? mdrcin_c(base, escape_offset + 1) : -1;
  NationalCompiler compiler(program, capacity, base, offset, std::max(*length, 0), escape);
  if (const std::int32_t status = compiler.run(); status != 0) {
    program[word_length - 1] = status;
    return;
  }
  set_header(program, compiler.next_word());
  *length = compiler.characters();
}

TAVIK_API void dapmcu2_c(std::int32_t* status, std::int32_t* slot, std::uint8_t* base, std::int32_t offset,
                         std::int32_t length, std::int32_t mode, std::int32_t /*collation*/,
                         std::int32_t escape_offset) {
  using namespace tavik::exec;
  *status = 0;
  *slot = 0;
  std::array<std::int32_t, program_capacity> program{};
  dapmcu1_c(program.data(), program_capacity, base, offset, &length, mode, escape_offset);
  store(status, slot, program.data());
}

TAVIK_API void dapmc2_c(std::int32_t* status, std::int32_t* slot, std::uint8_t* base, std::int32_t offset,
                        std::int32_t length, std::int32_t mode, std::int32_t /*collation*/,
                        const std::uint8_t* escape_base, std::int32_t escape_offset) {
  using namespace tavik::exec;
  *status = 0;
  *slot = 0;
  // The base compiler's other modes have the optional-character wildcard, whose windowed
  // searches can backtrack in every combination: not for SQL.
  if (mode != mode_plain && mode != mode_escape) {
    *status = tavik::like::error_bad_escape;
    return;
  }
  std::array<std::int32_t, program_capacity> program{};
  dgpmc1_c(program.data(), program_capacity, base, offset, &length, mode, escape_base, escape_offset);
  store(status, slot, program.data());
}

TAVIK_API std::int32_t dapmx1_c(const std::int32_t* program, std::int32_t* storage, const std::uint8_t* base,
                                std::int32_t offset, std::int32_t length, std::int32_t collation) {
  if (collation == 0) {
    return tavik::exec::sound_header(program) ? dgpme1_c(program, storage, base, offset, length)
                                              : tavik::like::result_invalid;
  }
  return tavik::exec::run_pattern_program(program, base, offset, length, 1, collation).result;
}

TAVIK_API std::int32_t dapmxu1_c(const std::int32_t* program, const std::uint8_t* base, std::int32_t offset,
                                 std::int32_t length, std::int32_t collation) {
  using namespace tavik::exec;
  const std::int64_t bytes = static_cast<std::int64_t>(std::max(length, 0)) * nchar_bytes;
  if (bytes > INT32_MAX) return tavik::like::result_invalid;
  return run_pattern_program(program, base, offset, static_cast<std::int32_t>(bytes), nchar_bytes, collation).result;
}

TAVIK_API void daptfu1(const std::int32_t* program, const std::uint8_t* base) {
  using namespace tavik::exec;
  using namespace tavik::like;
  const std::int32_t n = program[word_length - 1];
  write_line("Pattern program size: " + std::to_string(n));
  write_line("Maximum storage size: " + std::to_string(program[word_storage - 1]));
  const std::int32_t strings = program[word_strings - 1];
  const std::uint8_t* literals = base + static_cast<std::size_t>(std::max(strings, 1) - 1) * 4;
  for (std::int32_t ip = word_retry; ip < n;) {
    const std::int32_t* in = program + ip - 1;
    const std::int32_t op = in[0];
    const std::int32_t words = instruction_words(op);
    std::string line = position_text(ip) + ": ";
    if (words == 0 || words > n - ip) {
      write_line(line + "Unknown opcode " + std::to_string(op));
      return;
    }
    switch (op) {
      case op_retry: line += "RETRY"; break;
      case op_exit: line += "EXIT"; break;
      case op_eos: line += "EOS"; break;
      case op_eosr: line += "EOSR   " + std::to_string(in[1]); break;
      case op_smc: line += "SMC   '" + national_text(literals, in[1], in[2]) + "'"; break;
      case op_rsmc: line += "RSMC  '" + national_text(literals, in[1], in[2]) + "'  " + std::to_string(in[3]); break;
      case op_clb: line += "CLB   '" + national_text(literals, in[1], in[2] / nchar_bytes) + "'"; break;
      case op_fstep: line += "FSTEP  " + std::to_string(in[1]); break;
      case op_fpos: line += "FPOS   " + std::to_string(in[1]); break;
    }
    write_line(std::move(line));
    if (op == op_exit || op == op_eos || op == op_eosr) return;
    ip += words;
  }
}
