// Listings of LIKE pattern programs (see like_print.h). Lines are built in an 80-byte
// buffer with the text-append routines, so a long literal is cut at the line's end; the
// listing reads no instruction beyond the program's declared instruction words and no
// self-contained literal beyond the program's text. The line texts are read by people
// and trace tools: keep them as they are.
#include "runtime/like/like_print.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "runtime/like/like_program.h"
#include "runtime/text/event_log.h"
#include "runtime/text/number_field.h"
#include "runtime/text/text_append.h"

namespace tavik::like {
namespace {

constexpr std::int32_t line_size = 80;
constexpr std::int32_t index_width = 3;

class Line {
 public:
  Line& text(std::string_view s) {
    return bytes(reinterpret_cast<const std::uint8_t*>(s.data()), static_cast<std::int32_t>(s.size()));
  }
  Line& bytes(const std::uint8_t* p, std::int32_t n) {
    dgapc1_c(buf_.data(), &pos_, line_size, p, 0, n);
    return *this;
  }
  Line& number(std::int32_t value) {
    dgapi1_c(buf_.data(), &pos_, line_size, value);
    return *this;
  }
  // The word index right-aligned in three columns.
  Line& index(std::int32_t value) {
    std::int32_t status = 0;
    mdrcci_c(buf_.data(), pos_, index_width, value, &status);
    pos_ += index_width;
    return *this;
  }
  void write() {
    dgwol1_c(reinterpret_cast<const char*>(buf_.data()), pos_);
    pos_ = 0;
  }

 private:
  std::array<std::uint8_t, line_size> buf_{};
  std::int32_t pos_ = 0;
};

// Appends the literal's bytes that lie in the area (at most the line's room is read).
void put_literal(Line& line, LiteralArea area, std::int32_t offset, std::int32_t length) {
  if (area.base == nullptr || offset < 0 || length <= 0) return;
  std::int64_t n = length;
  if (area.size >= 0) n = std::clamp<std::int64_t>(area.size - offset, 0, length);
  line.bytes(area.base + offset, static_cast<std::int32_t>(n));
}

// Instruction lines from word 4; instructions lie in the words 4 .. instruction_end - 1.
void list_instructions(const std::int32_t* program, std::int32_t instruction_end, LiteralArea area) {
  Line line;
  for (std::int32_t ip = word_retry; ip < instruction_end;) {
    const std::int32_t* in = program + ip - 1;
    const std::int32_t words = instruction_words(in[0]);
    if (words > instruction_end - ip) return;  // cut off: nothing sound to list
    line.index(ip).text(": ");
    switch (in[0]) {
      case op_retry: line.text("RETRY"); break;
      case op_exit: line.text("EXIT"); break;
      case op_eos: line.text("EOS"); break;
      case op_eosr: line.text("EOSR   ").number(in[1]); break;
      case op_smc:
        line.text("SMC   '");
        put_literal(line, area, in[1], in[2]);
        line.text("'");
        break;
      case op_rsmc:
        line.text("RSMC  '");
        put_literal(line, area, in[1], in[2]);
        line.text("'  ").number(in[3]);
        break;
      case op_clb:
        line.text("CLB   '");
        put_literal(line, area, in[1], in[2]);
        line.text("'");
        break;
      case op_fstep: line.text("FSTEP  ").number(in[1]); break;
      case op_fpos: line.text("FPOS   ").number(in[1]); break;
      default: line.text("Unknown opcode ").number(in[0]); break;
    }
    line.write();
    if (words == 0 || in[0] == op_eos || in[0] == op_eosr || in[0] == op_exit) return;
    ip += words;
  }
}

void list_header(const std::int32_t* program, bool with_strings) {
  Line line;
  line.text("Pattern program size: ").number(program[word_length - 1]).write();
  line.text("Maximum storage size: ").number(program[word_storage - 1]).write();
  if (with_strings) line.text("String storage index: ").number(program[word_strings - 1]).write();
}

}  // namespace

void print_external(std::span<const std::int32_t> program, std::span<const std::uint8_t> literals) {
  if (program.size() < static_cast<std::size_t>(word_storage)) return;
  list_header(program.data(), false);
  const std::int64_t end =
      std::min<std::int64_t>(program[word_length - 1], static_cast<std::int64_t>(program.size()) + 1);
  list_instructions(program.data(), static_cast<std::int32_t>(end),
                    {literals.data(), static_cast<std::int64_t>(literals.size())});
}

}  // namespace tavik::like

TAVIK_API void dgptf1(const std::int32_t* program, const std::uint8_t* literal_buffer) {
  using namespace tavik::like;
  list_header(program, false);
  list_instructions(program, program[word_length - 1], {literal_buffer, -1});
}

TAVIK_API void ptfdg1(const std::int32_t* program) {
  using namespace tavik::like;
  list_header(program, true);
  if (const std::optional<LiteralArea> text = self_contained_text(program)) {
    list_instructions(program, program[word_strings - 1], *text);
  }
}
