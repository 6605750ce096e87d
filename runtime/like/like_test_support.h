// Test scaffolding for the LIKE pattern programs: compile a pattern in either form into
// buffers of exactly the given sizes (so the sanitizer sees any stray access), run a
// program against a value, and show a program's instructions compactly.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/like/like_compile.h"
#include "runtime/like/like_match.h"
#include "runtime/like/like_program.h"

namespace tavik::like::testing {

inline std::vector<std::uint8_t> bytes_of(std::string_view s) { return {s.begin(), s.end()}; }

// A compiled external program with the pattern buffer it refers to. The pattern sits
// after a few bytes of other data, so literal offsets are absolute in the buffer.
struct External {
  static constexpr std::int32_t pattern_offset = 3;
  std::vector<std::int32_t> program;
  std::vector<std::uint8_t> buffer;  // "xyz" and the pattern, escapes removed on success
  std::int32_t length = 0;           // the length argument after the compile

  bool ok() const { return program[word_length - 1] > 0; }
  std::string pattern() const {
    return {buffer.begin() + pattern_offset, buffer.begin() + pattern_offset + length};
  }
};

inline External compile_external(std::string_view pattern, std::int32_t mode, char escape = '\\',
                                 std::int32_t capacity = 500) {
  External e;
  e.program.assign(static_cast<std::size_t>(capacity), 0x7a7a7a7a);
  e.buffer = bytes_of(std::string("xyz").append(pattern));
  e.length = static_cast<std::int32_t>(pattern.size());
  const std::uint8_t escape_value[2] = {0, static_cast<std::uint8_t>(escape)};
  dgpmc1_c(e.program.data(), capacity, e.buffer.data(), External::pattern_offset, &e.length, mode, escape_value, 0);
  return e;
}

// A self-contained program cut to its length (word 1), as a caller that stores it would.
inline std::vector<std::int32_t> compile_self_contained(std::string_view pattern, std::int32_t mode,
                                                        std::int32_t capacity = 500) {
  std::vector<std::int32_t> program(static_cast<std::size_t>(capacity), 0x7a7a7a7a);
  const std::vector<std::uint8_t> text = bytes_of(pattern);
  pmcdg1_c(program.data(), capacity, text.data(), 0, static_cast<std::int32_t>(text.size()), mode);
  if (program[word_length - 1] > 0) program.resize(static_cast<std::size_t>(program[word_length - 1]));
  return program;
}

// Runs an external program the way the execution machine does: pattern buffer and value
// in one data area, word 3 set to 1, storage of exactly word-2 words.
inline std::int32_t match_external(const External& e, std::string_view value) {
  std::vector<std::int32_t> program = e.program;
  program[word_strings - 1] = 1;
  std::vector<std::uint8_t> area = e.buffer;
  area.insert(area.end(), value.begin(), value.end());
  std::vector<std::int32_t> storage(static_cast<std::size_t>(program[word_storage - 1]));
  return dgpme1_c(program.data(), storage.data(), area.data(), static_cast<std::int32_t>(e.buffer.size()),
                  static_cast<std::int32_t>(value.size()));
}

inline std::int32_t match_self_contained(const std::vector<std::int32_t>& program, std::string_view value) {
  std::vector<std::uint8_t> area = bytes_of(std::string("pq").append(value));
  std::vector<std::int32_t> storage(static_cast<std::size_t>(program[word_storage - 1]));
  return pmedg1_c(program.data(), storage.data(), area.data(), 2, static_cast<std::int32_t>(value.size()));
}

// The instructions from word 5 up to the first EOS, EOSR or EXIT, as "FPOS 3, CLB 'a',
// EOS"; literals are read at literals + offset.
inline std::string instructions(const std::vector<std::int32_t>& program, const std::uint8_t* literals) {
  std::string out;
  auto literal = [&](std::int32_t at) {
    return "'" + std::string(literals + program[at], literals + program[at] + program[at + 1]) + "'";
  };
  for (std::size_t i = first_instruction - 1; i < program.size();) {
    const std::int32_t op = program[i];
    if (!out.empty()) out += ", ";
    switch (op) {
      case op_exit: return out + "EXIT";
      case op_eos: return out + "EOS";
      case op_eosr: return out + "EOSR " + std::to_string(program[i + 1]);
      case op_smc: out += "SMC " + literal(static_cast<std::int32_t>(i) + 1); break;
      case op_rsmc:
        out += "RSMC " + literal(static_cast<std::int32_t>(i) + 1) + " " + std::to_string(program[i + 3]);
        break;
      case op_clb: out += "CLB " + literal(static_cast<std::int32_t>(i) + 1); break;
      case op_fstep: out += "FSTEP " + std::to_string(program[i + 1]); break;
      case op_fpos: out += "FPOS " + std::to_string(program[i + 1]); break;
      default: return out + "? " + std::to_string(op);
    }
    i += static_cast<std::size_t>(instruction_words(op));
  }
  return out + "(no end)";
}

inline std::string instructions(const External& e) { return instructions(e.program, e.buffer.data()); }

inline std::string self_contained_instructions(const std::vector<std::int32_t>& program) {
  const auto* text = reinterpret_cast<const std::uint8_t*>(program.data() + program[word_strings - 1] - 1);
  return instructions(program, text);
}

}  // namespace tavik::like::testing
