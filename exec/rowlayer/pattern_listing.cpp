// The listing line of one operation of a compiled LIKE or NOT LIKE pattern, written to
// the engine's log for tracing. The line is built in an 80-character buffer on the stack;
// every piece is cut at the 80th character, so a long pattern text loses its tail (and its
// closing quote) rather than wrapping. Nothing is kept between calls.
#include "exec/rowlayer/pattern_listing.h"

#include <array>
#include <string_view>

#include "runtime/text/event_log.h"
#include "runtime/text/text_append.h"

namespace {

constexpr std::int32_t line_size = 80;

// Operation codes that carry a text of their own.
constexpr std::int32_t op_rest_here = 1;
constexpr std::int32_t op_literal_range = 6;
constexpr std::int32_t op_end_here = 11;

// The operand words.
constexpr std::int32_t operand_start = 0;
constexpr std::int32_t operand_length = 1;  // a length less one, or a position
constexpr std::int32_t operand_second_start = 2;

constexpr std::int32_t kind_like = 1;
constexpr std::int32_t kind_not_like = 2;

class Line {
 public:
  void text(std::string_view s) {
    dgapc1_c(chars_.data(), &length_, line_size, reinterpret_cast<const std::uint8_t*>(s.data()), 0,
             static_cast<std::int32_t>(s.size()));
  }
  void pattern(const std::uint8_t* pattern, std::int32_t offset, std::int32_t n) {
    dgapc1_c(chars_.data(), &length_, line_size, pattern, offset, n);
  }
  void number(std::int32_t value) { dgapi1_c(chars_.data(), &length_, line_size, value); }
  void write() const { dgwol1_c(reinterpret_cast<const char*>(chars_.data()), length_); }

 private:
  std::array<std::uint8_t, line_size> chars_{};
  std::int32_t length_ = 0;
};

std::string_view prefix(std::int32_t kind) {
  if (kind == kind_like) return "LIKE     ";
  if (kind == kind_not_like) return "NOT LIKE ";
  return "*** Unknown MOP ";
}

}  // namespace

TAVIK_API std::int32_t dtptr2_c(std::int32_t operation, const std::uint8_t* pattern, std::int32_t kind,
                                const std::int32_t* operands, std::int32_t end_position) {
  Line line;
  line.text(prefix(kind));
  switch (operation) {
    case op_rest_here:
      line.text("R_H");
      if (operands[operand_length] != end_position) {
        line.text(" at '");
        line.pattern(pattern, operands[operand_start] + operands[operand_length] + 1,
                     end_position - operands[operand_length] + 1);
        line.text("'");
      }
      break;
    case op_literal_range:
      line.text("V_L '");
      line.pattern(pattern, operands[operand_start], operands[operand_length] + 1);
      line.text("' to '");
      line.pattern(pattern, operands[operand_second_start], operands[operand_length] + 1);
      line.text("'");
      break;
    case op_end_here:
      line.text("E_H");
      break;
    default:
      line.number(operation);
      break;
  }
  line.write();
  // The log write has no answer of its own: a line always goes out.
  return 0;
}
