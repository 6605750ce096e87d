// Allocation trace of the SQL pool (see sql_pool.h): one line per call, appended to the
// text file that SQLPOOL_TRACE names, through a caller's sequential-file control record.
// The line layout and the state values in word 3 are read by developers' tools.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <span>
#include <string_view>

#include "runtime/files/seqfile_channel.h"
#include "runtime/text/bytes.h"
#include "runtime/text/text_append.h"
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
constexpr std::int32_t routine_width = 15;
constexpr std::int32_t index_name_width = 13;
constexpr std::int32_t index_width = 12;

// Moves a name into the next `width` positions of the line, blank-padded or cut.
void put_padded(std::uint8_t* line, std::int32_t* pos, const char* text, std::int32_t length, std::int32_t width) {
  const std::uint8_t blank = ' ';
  if (text == nullptr || length < 0) length = 0;
  mdrmvc_c(line, *pos, width, reinterpret_cast<const std::uint8_t*>(text), 0, length, &blank);
  *pos += width;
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
  std::array<std::uint8_t, record_length> line;
  std::int32_t pos = 0;
  put_padded(line.data(), &pos, routine, routine_length, routine_width);
  put_padded(line.data(), &pos, index_name, index_name_length, index_name_width);
  std::int32_t index_end = pos + index_width;
  dgapi1_c(line.data(), &pos, record_length, record);
  const std::uint8_t blank = ' ';
  std::int32_t pad = index_end - pos;
  mdrmvf(line.data(), &pos, &pad, &blank);
  pos = index_end;
  dgapi1_c(line.data(), &pos, record_length, bytes);
  write_record(control, {reinterpret_cast<const char*>(line.data()), static_cast<std::size_t>(pos)});
}
