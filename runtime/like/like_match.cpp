// LIKE pattern matchers (see like_match.h): one backtracking machine for both forms,
// which differ only in where the literals live.
//
// Positions are kept relative to the value's first byte and stay within 0 .. length: every
// read of the value is preceded by a check against its end, and a read of the program,
// the literal area or the storage by a check against what the program declares (word 1
// or word 3 for the instructions, the text words for self-contained literals, word 2 for
// the storage). A program the compilers produce never fails these checks.
//
// Backtracking stays polynomial for any-sequence patterns: SMC keeps a single entry, so a
// pattern such as '%a%a%a%b' retries only its last search. Windowed searches (RSMC, from
// optional characters) keep one entry each and can retry in every combination.
#include "runtime/like/like_match.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "runtime/like/like_program.h"

namespace tavik::like {
namespace {

// Start of the first occurrence of lit[0, n) lying wholly in value[from, to); -1 if none.
std::int32_t find(const std::uint8_t* value, std::int32_t from, std::int32_t to, const std::uint8_t* lit,
                  std::int32_t n) {
  if (to - from < n) return -1;
  const std::uint8_t* p = value + from;
  const std::uint8_t* stop = value + (to - n + 1);  // occurrences start before this
  const auto rest = static_cast<std::size_t>(n - 1);
  while (p < stop) {
    p = static_cast<const std::uint8_t*>(std::memchr(p, lit[0], static_cast<std::size_t>(stop - p)));
    if (p == nullptr) return -1;
    if (std::memcmp(p + 1, lit + 1, rest) == 0) return static_cast<std::int32_t>(p - value);
    ++p;
  }
  return -1;
}

class Machine {
 public:
  // Instructions lie in the words 4 .. instruction_end - 1.
  Machine(const std::int32_t* program, std::int32_t instruction_end, LiteralArea area, std::int32_t* storage,
          const std::uint8_t* value, std::int32_t length)
      : program_(program), end_(instruction_end), area_(area), storage_(storage),
        storage_words_(program[word_storage - 1]), value_(value), length_(length) {}

  std::int32_t run() {
    // Every failed instruction continues at word 4: anything there but RETRY would retry
    // for ever.
    if (end_ <= word_retry || program_[word_retry - 1] != op_retry) return result_invalid;
    std::int32_t ip = first_instruction;
    std::int32_t pos = 0;
    std::int32_t skip = 0;  // non-zero only for the instruction a RETRY resumes
    for (;;) {
      if (ip < word_retry || ip >= end_) return result_invalid;
      const std::int32_t* in = program_ + ip - 1;
      const std::int32_t words = instruction_words(in[0]);
      if (words == 0 || words > end_ - ip) return result_invalid;
      const std::int32_t resumed_skip = skip;
      skip = 0;
      bool ok = true;
      switch (in[0]) {
        case op_retry:
          if (depth_ == 0) return result_no_match;
          depth_ -= entry_words;
          ip = storage_[depth_];
          pos = storage_[depth_ + 1];
          skip = storage_[depth_ + 2];
          continue;
        case op_exit: return result_match;
        case op_eos:
          if (pos == length_) return result_match;
          ok = false;
          break;
        case op_eosr:
          if (static_cast<std::int64_t>(length_) - in[1] <= pos) return result_match;
          ok = false;
          break;
        case op_smc: {
          const std::uint8_t* lit = literal(in[1], in[2], 1);
          if (lit == nullptr || storage_words_ < entry_words) return result_invalid;
          const std::int32_t at = find(value_, pos, length_, lit, in[2]);
          if (at < 0) return result_no_match;  // retries only search further right
          depth_ = 0;  // earlier choices can only start this search later
          push(ip, at + 1, 0);
          pos = at + in[2];
          break;
        }
        case op_rsmc: {
          const std::uint8_t* lit = literal(in[1], in[2], 1);
          if (lit == nullptr) return result_invalid;
          const std::int32_t first_pos = pos - resumed_skip;  // where this instruction first ran
          const std::int64_t window_end = static_cast<std::int64_t>(first_pos) + in[3];
          const auto to = static_cast<std::int32_t>(std::clamp<std::int64_t>(window_end, pos, length_));
          const std::int32_t at = find(value_, pos, to, lit, in[2]);
          if (at < 0) {
            ok = false;
            break;
          }
          if (depth_ + entry_words > storage_words_) return result_invalid;
          push(ip, at + 1, at - first_pos + 1);
          pos = at + in[2];
          break;
        }
        case op_clb: {
          const std::uint8_t* lit = literal(in[1], in[2], 0);
          if (lit == nullptr) return result_invalid;
          if (static_cast<std::int64_t>(pos) + in[2] > length_) return result_no_match;
          ok = std::memcmp(value_ + pos, lit, static_cast<std::size_t>(in[2])) == 0;
          if (ok) pos += in[2];
          break;
        }
        case op_fstep:
          if (in[1] < 0) return result_invalid;
          if (static_cast<std::int64_t>(pos) + in[1] > length_) return result_no_match;
          pos += in[1];
          break;
        case op_fpos:
          if (in[1] < 0) return result_invalid;
          if (pos > static_cast<std::int64_t>(length_) - in[1]) return result_no_match;
          pos = length_ - in[1];
          break;
      }
      ip = ok ? ip + words : word_retry;
    }
  }

 private:
  // The literal's bytes, or nullptr when its operands are malformed.
  const std::uint8_t* literal(std::int32_t offset, std::int32_t length, std::int32_t min_length) const {
    if (offset < 0 || length < min_length) return nullptr;
    if (area_.size >= 0 && static_cast<std::int64_t>(offset) + length > area_.size) return nullptr;
    return area_.base + offset;
  }

  void push(std::int32_t ip, std::int32_t pos, std::int32_t skip) {
    storage_[depth_] = ip;
    storage_[depth_ + 1] = pos;
    storage_[depth_ + 2] = skip;
    depth_ += entry_words;
  }

  const std::int32_t* program_;
  std::int32_t end_;
  LiteralArea area_;
  std::int32_t* storage_;
  std::int32_t storage_words_;
  std::int32_t depth_ = 0;  // words of storage in use
  const std::uint8_t* value_;
  std::int32_t length_;
};

}  // namespace
}  // namespace tavik::like

TAVIK_API std::int32_t dgpme1_c(const std::int32_t* program, std::int32_t* storage, const std::uint8_t* value,
                                std::int32_t value_offset, std::int32_t value_length) {
  using namespace tavik::like;
  const std::int32_t strings = program[word_strings - 1];
  if (strings < 1) return result_invalid;  // the literal area was never placed
  const LiteralArea area{value + static_cast<std::size_t>(strings - 1) * sizeof(std::int32_t), -1};
  return Machine(program, program[word_length - 1], area, storage, value + value_offset, std::max(value_length, 0))
      .run();
}

TAVIK_API std::int32_t pmedg1_c(const std::int32_t* program, std::int32_t* storage, const std::uint8_t* value,
                                std::int32_t value_offset, std::int32_t value_length) {
  using namespace tavik::like;
  const std::optional<LiteralArea> text = self_contained_text(program);
  if (!text) return result_invalid;
  return Machine(program, program[word_strings - 1], *text, storage, value + value_offset, std::max(value_length, 0))
      .run();
}
