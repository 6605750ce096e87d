// Parameter files on the edit buffer: the canonical line layout, the lookup of string and
// integer parameters with defaults and range checks, and the rewrite that drops the
// parameters nobody asked for.
//
// Every line in a state other than param_not_parameter has its name in argument 0, its
// value in argument 1 and its comment in argument 2.
#include "runtime/files/param_file.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "runtime/files/edit_buffer.h"
#include "runtime/text/number_field.h"

namespace {

using tavik::EbHeader;
using tavik::EbLine;
using tavik::eb_line_width;

// The canonical layout and the complaints of param_int: the file format and the texts the
// tools show the operator; they must not change.
constexpr std::int32_t kNameColumn = 0;
constexpr std::int32_t kNameWidth = 18;
constexpr std::int32_t kValueColumn = 19;
constexpr std::int32_t kValueWidth = 20;
constexpr std::int32_t kCommentColumn = 39;
constexpr std::int32_t kName = 0;
constexpr std::int32_t kValue = 1;
constexpr std::int32_t kComment = 2;
constexpr const char* kAddedComment = "# %s";
constexpr const char* kHeaderComment = "-- %s";
constexpr const char* kRangeMessage = "Parameter %s, value %s. Valid range is %d to %d.";
constexpr const char* kMinimumMessage = "Parameter %s, value %s. Minimum value is %d.";
constexpr const char* kMaximumMessage = "Parameter %s, value %s. Maximum value is %d.";
constexpr const char* kNumericMessage = "Parameter %s, value %s. A numeric value was expected.";

using LineText = std::array<char, eb_line_width + 1>;

bool is_blank(std::uint8_t b) { return b == ' ' || b == '\t'; }

std::span<const std::uint8_t> bytes_of(const char* text) {
  return {reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)};
}

// Column of the first "!", "#" or "--" of the line, eb_line_width when there is none.
std::size_t comment_column(const std::uint8_t* t) {
  for (std::size_t i = 0; i < eb_line_width; ++i) {
    if (t[i] == '!' || t[i] == '#') return i;
    if (t[i] == '-' && i + 1 < eb_line_width && t[i + 1] == '-') return i;
  }
  return eb_line_width;
}

// The three argument fields of a parameter line on a blank line.
void format_line(EbLine& line) {
  line.args[kName] = {kNameColumn, kNameWidth, kNameWidth};
  line.args[kValue] = {kValueColumn, kValueWidth, kValueWidth};
  line.args[kComment] = {kCommentColumn, 0, 0};
}

void set_parameter(EbLine& line, std::int32_t state, std::span<const std::uint8_t> name,
                   std::span<const std::uint8_t> value, std::span<const std::uint8_t> comment) {
  std::memset(line.text, ' ', sizeof line.text);
  line.state = state;
  format_line(line);
  tavik::eb_set_argument(line, kName, name);
  tavik::eb_set_argument(line, kValue, value);
  tavik::eb_set_argument(line, kComment, comment);
}

// Brings a line read from the file into the canonical layout when it holds a parameter.
void canonicalise(EbLine& line) {
  std::array<std::uint8_t, eb_line_width> t{};
  std::memcpy(t.data(), line.text, t.size());
  const std::size_t mark = comment_column(t.data());
  std::size_t i = 0;
  while (i < mark && is_blank(t[i])) ++i;
  if (i == mark) return;
  const std::size_t name_begin = i;
  while (i < mark && !is_blank(t[i])) ++i;
  const std::size_t name_end = i;
  while (i < mark && is_blank(t[i])) ++i;
  std::size_t value_end = mark;
  while (value_end > i && is_blank(t[value_end - 1])) --value_end;
  std::size_t comment_end = t.size();
  while (comment_end > mark && t[comment_end - 1] == ' ') --comment_end;
  set_parameter(line, tavik::param_unused, {t.data() + name_begin, name_end - name_begin},
                {t.data() + i, value_end - i}, {t.data() + mark, comment_end - mark});
}

// The first parameter line named `name` (case and trailing blanks ignored), or -1.
std::int32_t find_parameter(EbHeader& h, const char* name) {
  std::span<EbLine> lines = tavik::eb_lines(h);
  for (std::size_t n = 0; n < lines.size(); ++n) {
    const EbLine& line = lines[n];
    const tavik::EbArgument& arg = line.args[kName];
    if (line.state == tavik::param_not_parameter || arg.start < 0 || arg.start > eb_line_width) continue;
    const char* field = reinterpret_cast<const char*>(line.text + arg.start);
    if (eb_spccmp(field, std::min(arg.length, eb_line_width - arg.start), name, 0) == 0) {
      return static_cast<std::int32_t>(n);
    }
  }
  return -1;
}

}  // namespace

void param_open(void* area, std::int32_t size, const char* /*unused*/, const char* file, std::int32_t report) {
  eb_init(area, size);
  if (size < tavik::eb_min_area) return;
  eb_readfile(area, file, report);
  for (EbLine& line : tavik::eb_lines(tavik::eb_header(area))) canonicalise(line);
}

const char* param_str(void* area, const char* name, const char* default_value, const char* comment) {
  EbHeader& h = tavik::eb_header(area);
  const char* fallback = default_value == nullptr ? "" : default_value;
  if (name == nullptr) return fallback;
  if (const std::int32_t n = find_parameter(h, name); n >= 0) {
    EbLine& line = tavik::eb_lines(h)[static_cast<std::size_t>(n)];
    line.state = tavik::param_used;
    eb_getarg(area, n, kValue);
    if (h.argument[0] != '\0') return h.argument;
    tavik::eb_set_argument(line, kValue, bytes_of(fallback));
    return fallback;
  }
  if (name[0] == '$') return fallback;

  eb_addline(area, h.count, "");
  if (h.message[0] != '\0') return fallback;
  LineText text{};
  std::snprintf(text.data(), text.size(), kAddedComment, comment == nullptr ? "" : comment);
  set_parameter(tavik::eb_lines(h).back(), tavik::param_used, bytes_of(name), bytes_of(fallback),
                bytes_of(text.data()));
  h.changed = 1;
  return fallback;
}

std::int32_t param_int(void* area, const char* name, std::int32_t minimum, std::int32_t maximum,
                       std::int32_t default_value, const char* comment_format) {
  EbHeader& h = tavik::eb_header(area);
  std::array<char, 16> default_text{};
  std::snprintf(default_text.data(), default_text.size(), "%d", default_value);
  LineText comment{};
  if (comment_format != nullptr) std::snprintf(comment.data(), comment.size(), comment_format, minimum, maximum);

  const char* text = param_str(area, name, default_text.data(), comment.data());
  std::int32_t value = 0;
  std::int32_t status = 0;
  mdrcic_c(&value, reinterpret_cast<const std::uint8_t*>(text), 0, static_cast<std::int32_t>(std::strlen(text)),
           &status);
  // A parameter that could not be added to a full buffer keeps that complaint: the file
  // would otherwise be rewritten without it.
  if (h.message[0] != '\0') return value;

  const bool has_minimum = minimum >= 0;
  const bool has_maximum = maximum >= 0;
  if (status == 0 && (!has_minimum || value >= minimum) && (!has_maximum || value <= maximum)) {
    h.message[0] = '\0';
    return value;
  }
  const char* shown = name == nullptr ? "" : name;
  if (has_minimum && has_maximum) {
    tavik::eb_message(h, kRangeMessage, shown, text, minimum, maximum);
  } else if (has_minimum) {
    tavik::eb_message(h, kMinimumMessage, shown, text, minimum);
  } else if (has_maximum) {
    tavik::eb_message(h, kMaximumMessage, shown, text, maximum);
  } else {
    tavik::eb_message(h, kNumericMessage, shown, text);
  }
  return value;
}

void param_comment(void* area, const char* text) {
  EbHeader& h = tavik::eb_header(area);
  if (h.count != 0) return;
  LineText line{};
  std::snprintf(line.data(), line.size(), kHeaderComment, text == nullptr ? "" : text);
  eb_addline(area, 0, line.data());
  if (h.message[0] == '\0') h.changed = 1;
}

void param_write(void* area, const char* /*unused*/, const char* file) {
  EbHeader& h = tavik::eb_header(area);
  if (h.changed == 0) return;
  for (std::int32_t n = h.count - 1; n >= 0; --n) {
    if (tavik::eb_lines(h)[static_cast<std::size_t>(n)].state == tavik::param_unused) eb_delline(area, n);
  }
  eb_writefile(area, file);
  // After a failed write the buffer still differs from the file.
  if (h.message[0] == '\0') h.changed = 0;
}

void param_close(void* /*area*/) {}
