// Allocation trace of the SQL pool (see sql_pool.h): one line per call, appended to the
// text file that SQLPOOL_TRACE names, through a caller's sequential-file control record.
// The line layout and the state values in word 3 are read by developers' tools.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <span>
#include <string_view>

#include "runtime/files/seqfile_channel.h"
#include "runtime/pool/sql_pool.h"

namespace tavik {
namespace {

constexpr int trace_state = 3;  // word of the control record
constexpr std::int32_t trace_off = 987321;
constexpr std::int32_t trace_on = 123789;
constexpr std::int32_t open_append_text = 3;
constexpr std::int32_t record_length = 80;
constexpr const char* trace_variable = "SQLPOOL_TRACE";
constexpr std::string_view trace_heading = "From routine   Index name   Index       Bytes";
constexpr std::size_t routine_width = 15;
constexpr std::size_t index_name_width = 13;
constexpr std::size_t index_width = 12;

// Appends text to a line, blank-padded (and cut) to a width when one is given.
class Line {
 public:
  void append(std::string_view text, std::size_t width = 0) {
    if (width != 0) text = text.substr(0, width);
    text = text.substr(0, bytes_.size() - used_);
    std::copy(text.begin(), text.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(used_));
    used_ += text.size();
    for (std::size_t pad = text.size(); pad < width && used_ < bytes_.size(); ++pad) bytes_[used_++] = ' ';
  }
  void append_number(std::int32_t value, std::size_t width = 0) {
    char digits[12];
    auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
    append({digits, static_cast<std::size_t>(end - digits)}, width);
  }
  std::string_view text() const { return {bytes_.data(), used_}; }

 private:
  std::array<char, record_length> bytes_{};
  std::size_t used_ = 0;
};

std::string_view field(const char* text, std::int32_t length) {
  return text == nullptr || length <= 0 ? std::string_view{} : std::string_view{text, static_cast<std::size_t>(length)};
}

void write_record(std::int32_t* control, std::string_view line) {
  control[seq_code] = 0;
  control[seq_length] = static_cast<std::int32_t>(line.size());
  mdrsaw(control, reinterpret_cast<const std::uint8_t*>(line.data()));
}

}  // namespace
}  // namespace tavik

TAVIK_API void dgstr2_c(std::int32_t* control, const char* routine, std::int32_t routine_length,
                        const char* index_name, std::int32_t index_name_length, std::int32_t record,
                        std::int32_t bytes) {
  using namespace tavik;
  if (control[trace_state] == trace_off) return;
  if (control[trace_state] != trace_on) {
    const char* file = std::getenv(trace_variable);
    if (file == nullptr || *file == '\0') {
      control[trace_state] = trace_off;
      return;
    }
    control[seq_code] = open_append_text;
    control[seq_length] = record_length;
    mdrsan(control, file);
    if (control[seq_code] < 0) return;  // tried again on the next call
    control[trace_state] = trace_on;
    write_record(control, trace_heading);
  }
  Line line;
  line.append(field(routine, routine_length), routine_width);
  line.append(field(index_name, index_name_length), index_name_width);
  line.append_number(record, index_width);
  line.append_number(bytes);
  write_record(control, line.text());
}
