// LIKE pattern compilers (see like_compile.h). One scanner and one state machine serve
// both forms: the pattern is cut into literal runs and wildcards, a fixed table decides
// per (state, token) what to emit, and a final search whose tail has a fixed length is
// rewritten into a compare at a position counted from the end of the value.
//
// Invariants: instructions are only written below the form's end word (the capacity, or
// the copied text of the self-contained form); escapes are only removed inside the
// pattern's current length; header words are written only after a successful compile.
#include "runtime/like/like_compile.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <limits>

#include "runtime/like/like_program.h"

namespace tavik::like {
namespace {

constexpr int no_escape = -1;

// The special characters of a mode.
struct Syntax {
  int any;        // any sequence
  int single;     // the optional or the exactly-one character
  bool optional;  // single is the optional character ('?'), else exactly-one ('_')
  int escape;     // no_escape when the mode has none
  bool strict;    // an escape must precede a wildcard or itself, and must not end the pattern
};

constexpr Syntax star_syntax{'*', '?', true, '!', false};
constexpr Syntax percent_syntax{'%', '_', false, no_escape, false};

Syntax external_syntax(std::int32_t mode, const std::uint8_t* escape_buffer, std::int32_t escape_offset) {
  if (mode <= 1) return star_syntax;
  if (mode == 2) return percent_syntax;
  return {'%', '_', false, escape_buffer[escape_offset + 1], mode == 3};
}

Syntax self_contained_syntax(std::int32_t mode) { return mode == 2 ? percent_syntax : star_syntax; }

// Tokens in the column order of the state table.
enum class Token : std::uint8_t { any, optional, one, literal, end };

enum class Effect : std::uint8_t { none, add_optional, add_one, drop_optional };
enum class Emit : std::uint8_t { none, clb, rsmc, smc, eos, eosr, exit };

// One cell of the state table: counter effect, whether FSTEP n comes first, the
// instruction emitted and the next state (0: the compile is done).
struct Cell {
  Effect effect;
  bool step;
  Emit emit;
  std::int8_t next;
};

constexpr Cell go(std::int8_t next, Effect effect = Effect::none) { return {effect, false, Emit::none, next}; }
constexpr Cell put(Emit emit, std::int8_t next) { return {Effect::none, false, emit, next}; }
constexpr Cell step_put(Emit emit, std::int8_t next) { return {Effect::none, true, emit, next}; }

// States: 1 anchored, 2 after optional, 3 after exactly-one, 4 after both, 5 floating,
// 6 floating after exactly-one. A mode never has both single wildcards, so state 4 is
// unreachable; an optional character after an any-sequence is absorbed.
constexpr Cell state_table[6][5] = {
    {go(5), go(2, Effect::add_optional), go(3, Effect::add_one), put(Emit::clb, 1), put(Emit::eos, 0)},
    {go(5, Effect::drop_optional), go(2, Effect::add_optional), go(4, Effect::add_one), put(Emit::rsmc, 1),
     put(Emit::eosr, 0)},
    {go(6), go(4, Effect::add_optional), go(3, Effect::add_one), step_put(Emit::clb, 1), step_put(Emit::eos, 0)},
    {go(6, Effect::drop_optional), go(4, Effect::add_optional), go(4, Effect::add_one), step_put(Emit::rsmc, 1),
     step_put(Emit::eosr, 0)},
    {go(5), go(5), go(6, Effect::add_one), put(Emit::smc, 1), put(Emit::exit, 0)},
    {go(6), go(6), go(6, Effect::add_one), step_put(Emit::smc, 1), step_put(Emit::exit, 0)},
};

enum class Outcome { done, bad_escape, full };

class Compiler {
 public:
  // The pattern is text[start, start + length); instructions go into words 5 .. end_word-1.
  Compiler(std::int32_t* program, std::int32_t end_word, Syntax syntax, std::uint8_t* text, std::int32_t start,
           std::int32_t length)
      : program_(program), end_word_(end_word), syntax_(syntax), text_(text), start_(start), p_(start),
        end_(start + length) {}

  Outcome run() {
    int state = 1;
    for (;;) {
      Token token = Token::end;
      std::int32_t run = 0;
      if (!scan(token, run)) return Outcome::bad_escape;
      const Cell& cell = state_table[state - 1][static_cast<int>(token)];
      apply(cell.effect);
      if (cell.step && !fstep()) return Outcome::full;
      if (!emit(cell.emit, run)) return Outcome::full;
      p_ += token == Token::literal ? run : 1;
      if (cell.next == 0) return Outcome::done;
      state = cell.next;
    }
  }

  std::int32_t next_word() const { return next_; }
  std::int32_t storage_need() const { return std::max(largest_, need_); }
  std::int32_t pattern_length() const { return end_ - start_; }

 private:
  bool special(std::uint8_t c) const { return c == syntax_.any || c == syntax_.single || c == syntax_.escape; }

  // The next token at p_. A literal run grows over escaped characters, whose escapes are
  // removed from the text as they are met; false on a bad escape of a strict mode.
  bool scan(Token& token, std::int32_t& run) {
    run = 0;
    for (;;) {
      std::int32_t j = p_ + run;
      while (j < end_ && !special(text_[j])) ++j;
      if (j == end_) {
        run = end_ - p_;
        break;
      }
      const std::uint8_t c = text_[j];
      // Checked first: an escape equal to a wildcard acts as escape.
      if (c == syntax_.escape) {
        if (j + 1 == end_) {
          if (syntax_.strict) return false;
          --end_;  // a trailing escape is dropped
          run = j - p_;
          break;
        }
        const std::uint8_t escaped = text_[j + 1];
        if (syntax_.strict && escaped != syntax_.any && escaped != syntax_.single && escaped != syntax_.escape) {
          return false;
        }
        std::memmove(text_ + j, text_ + j + 1, static_cast<std::size_t>(end_ - j - 1));
        --end_;
        run = j + 1 - p_;
        continue;
      }
      run = j - p_;
      if (run == 0) {
        token = c == syntax_.any ? Token::any : (syntax_.optional ? Token::optional : Token::one);
        return true;
      }
      break;
    }
    token = run > 0 ? Token::literal : Token::end;
    return true;
  }

  void apply(Effect effect) {
    switch (effect) {
      case Effect::none: break;
      case Effect::add_optional: ++k_; break;
      case Effect::add_one: ++n_; break;
      case Effect::drop_optional: k_ = 0; break;
    }
  }

  // The instruction-room rule: an instruction of `words` words fits when it ends below
  // the end word.
  bool room(std::int32_t words) const { return words <= end_word_ - next_; }

  bool place(std::initializer_list<std::int32_t> words) {
    if (!room(static_cast<std::int32_t>(words.size()))) return false;
    for (std::int32_t w : words) program_[next_++ - 1] = w;
    return true;
  }

  bool fstep() {
    if (!place({op_fstep, n_})) return false;
    tail_ += n_;
    n_ = 0;
    return true;
  }

  bool emit(Emit emit, std::int32_t run) {
    switch (emit) {
      case Emit::none: return true;
      case Emit::clb:
        tail_ += run;
        return place({op_clb, p_, run});
      case Emit::rsmc:
        if (!place({op_rsmc, p_, run, run + k_})) return false;
        need_ += entry_words;
        tail_ += run;
        candidate_ = 0;
        k_ = 0;
        return true;
      case Emit::smc:
        if (!room(instruction_words(op_smc))) return false;
        largest_ = std::max(largest_, need_);
        need_ = entry_words;
        candidate_ = next_;
        tail_ = run;
        return place({op_smc, p_, run});
      case Emit::eosr:
        if (!place({op_eosr, k_})) return false;
        k_ = 0;
        return true;
      case Emit::exit: return place({op_exit});
      case Emit::eos: return place({op_eos}) && fix_tail();
    }
    return true;
  }

  // After EOS: the last SMC, when only fixed-length instructions follow it, becomes a
  // compare after FPOS (tail) - the search is replaced by one position from the end.
  bool fix_tail() {
    if (candidate_ == 0) return true;
    if (!room(instruction_words(op_fpos))) return false;
    std::int32_t* from = program_ + candidate_ - 1;
    std::copy_backward(from, program_ + next_ - 1, program_ + next_ + 1);
    from[0] = op_fpos;
    from[1] = tail_;
    from[2] = op_clb;
    next_ += instruction_words(op_fpos);
    need_ = 0;
    return true;
  }

  std::int32_t* program_;
  std::int32_t end_word_;
  Syntax syntax_;
  std::uint8_t* text_;
  std::int32_t start_;
  std::int32_t p_;    // current position in text_
  std::int32_t end_;  // end of the pattern, moving left as escapes are removed
  std::int32_t next_ = first_instruction;
  std::int32_t need_ = 0;      // storage need since the last SMC
  std::int32_t largest_ = 0;   // largest need before it
  std::int32_t candidate_ = 0; // index of the SMC that may become FPOS + CLB
  std::int32_t tail_ = 0;      // fixed length from the candidate to the end
  std::int32_t k_ = 0;         // pending optional characters
  std::int32_t n_ = 0;         // pending exactly-one characters
};

void set_header(std::int32_t* program, std::int32_t length, std::int32_t storage, std::int32_t strings) {
  program[word_length - 1] = length;
  program[word_storage - 1] = storage;
  program[word_strings - 1] = strings;
  program[word_retry - 1] = op_retry;
}

constexpr std::int32_t int32_max = std::numeric_limits<std::int32_t>::max();

}  // namespace
}  // namespace tavik::like

TAVIK_API void dgpmc1_c(std::int32_t* program, std::int32_t capacity, std::uint8_t* pattern,
                        std::int32_t pattern_offset, std::int32_t* length, std::int32_t mode,
                        const std::uint8_t* escape_buffer, std::int32_t escape_offset) {
  using namespace tavik::like;
  if (capacity < word_length) return;  // not even room for the error code
  const std::int32_t pattern_length = std::max(*length, 0);
  // Literal offsets are absolute in the pattern buffer and must fit into a word.
  if (static_cast<std::int64_t>(pattern_offset) + pattern_length > int32_max) {
    program[word_length - 1] = error_program_full;
    return;
  }
  Compiler compiler(program, capacity, external_syntax(mode, escape_buffer, escape_offset), pattern,
                    pattern_offset, pattern_length);
  switch (compiler.run()) {
    case Outcome::bad_escape: program[word_length - 1] = error_bad_escape; return;
    case Outcome::full: program[word_length - 1] = error_program_full; return;
    case Outcome::done: break;
  }
  set_header(program, compiler.next_word(), compiler.storage_need(), strings_unplaced);
  *length = compiler.pattern_length();
}

TAVIK_API void pmcdg1_c(std::int32_t* program, std::int32_t capacity, const std::uint8_t* pattern,
                        std::int32_t pattern_offset, std::int32_t length, std::int32_t mode) {
  using namespace tavik::like;
  if (capacity < word_length) return;
  const std::int32_t pattern_length = std::max(length, 0);
  // The copy fills the words from `text_word` to the capacity.
  const std::int64_t text_word = static_cast<std::int64_t>(capacity) - (static_cast<std::int64_t>(pattern_length) + 1) / 4;
  if (text_word < 1) {
    program[word_length - 1] = error_self_contained;
    return;
  }
  const auto start = static_cast<std::int32_t>(text_word);
  auto* text = reinterpret_cast<std::uint8_t*>(program + start - 1);
  const auto text_bytes = static_cast<std::size_t>(capacity - start + 1) * sizeof(std::int32_t);
  if (pattern_length > 0) std::memcpy(text, pattern + pattern_offset, static_cast<std::size_t>(pattern_length));
  std::memset(text + pattern_length, 0, text_bytes - static_cast<std::size_t>(pattern_length));

  Compiler compiler(program, start, self_contained_syntax(mode), text, 0, pattern_length);
  if (compiler.run() != Outcome::done) {
    program[word_length - 1] = error_self_contained;
    return;
  }
  const std::int32_t strings = compiler.next_word();
  std::memmove(program + strings - 1, text, text_bytes);
  set_header(program, strings + capacity - start, compiler.storage_need(), strings);
}
