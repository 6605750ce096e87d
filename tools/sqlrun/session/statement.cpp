// Statement execution and result printing (see statement.h).
#include "tools/sqlrun/session/statement.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "client/tools/tool_services.h"
#include "runtime/platform/fatal.h"
#include "runtime/platform/os_error_text.h"
#include "runtime/text/encodings.h"
#include "tools/sqlrun/control_block.h"
#include "tools/sqlrun/terminal_io.h"
#include "tools/sqlrun/utmisc.h"

namespace tavik::sqlrun {
namespace {

// Runs SQL statements and prints what comes of them: result rows, row counts, prompts for
// parameter values, and error messages. The parts share the global control block iomb2, which
// holds the statement status, the widths and page lengths, and the message parameter. exsmb2_c
// executes a statement or lists its rows through list_pass and leaves a code and class in mv.
// errmb2_c turns such an mv into text, using the source installed by use_message_texts or a plain
// code text when there is none. ersmb2_c prints diagnostics that point into the statement text,
// using fcrmb2_c to find their lines.
constexpr std::int32_t header_at = 0;
constexpr std::int32_t underline_at = 4000;
constexpr std::int32_t row_at = 8000;
constexpr std::int32_t header_chars = 4000;
// Header, underline and row share lstack, so the row buffer gets what is left after the first 8000
// characters. Moving one of the offsets means checking that the areas still do not overlap.
constexpr std::int32_t row_chars = lstack_size - row_at;
constexpr std::int32_t log_max_length = 15000;
constexpr std::int32_t continue_answer = 20;
constexpr std::int32_t fetch_next = 6;
constexpr std::int32_t end_of_data = 100;
constexpr std::int32_t row_count_chars = 10;
constexpr std::int32_t message_line_bytes = 80;
constexpr std::int32_t os_text_bytes = 255;
constexpr std::int32_t max_markers = 9;
constexpr std::uint32_t print_blank = ' ';
constexpr std::string_view continue_prompt = "Continue ?";
constexpr std::string_view fallback_text = "TAVIK/DB error ";

// Holds the installed source in a function-local static. It is null until use_message_texts sets
// it, and the printing code then falls back to code_text.
MessageTextSource& installed_texts() {
  static MessageTextSource source = nullptr;
  return source;
}

// The uni_ calls take the statement by the address of its status word, so their outcome is read
// from iomb2.stmt.status afterwards, and the next call may overwrite it.
std::int32_t* stmt_handle() { return &iomb2.stmt.status; }

void put_line(std::span<const std::uint32_t> text, std::int32_t dest) {
  std::array<std::int32_t, status_words> s{};
  ouremb2_c(s.data(), text.data(), static_cast<std::int32_t>(text.size()), dest);
}

// Asks for n blank lines by passing a null text and the negated count. Counts below 1 do nothing,
// so callers may pass a computed value such as p - lines - 1 without checking it.
void empty_lines(std::int32_t n, std::int32_t dest) {
  if (n < 1) return;
  std::array<std::int32_t, status_words> s{};
  ouremb2_c(s.data(), nullptr, -n, dest);
}

std::vector<std::uint32_t> widen(std::string_view text) {
  std::vector<std::uint32_t> wide;
  // Going through unsigned char keeps bytes above 127 from being sign-extended into huge code
  // points.
  for (char c : text) wide.push_back(static_cast<unsigned char>(c));
  return wide;
}

// Builds the stand-alone text for a code: a 15-character prefix plus six number positions, 21 in
// all. Callers copy it into message_line_bytes buffers without a length check, so a longer prefix
// must still fit in 80.
std::string code_text(std::int32_t code) {
  std::array<std::uint32_t, 6> number{};
  std::int32_t ignored = 0;
  convint2utf32mb2_c(code, number.data(), static_cast<std::int32_t>(number.size()), &ignored);
  std::string out(fallback_text);
  for (std::uint32_t c : number) out += static_cast<char>(c);
  return out;
}

bool row_count_code(std::int32_t code) {
  return code == 3000 || code == 3002 || (code >= 4000 && code <= 4002) || (code >= 5000 && code <= 5002) ||
         (code >= 7000 && code <= 7002);
}

// Expects a code accepted by row_count_code; the default branch therefore stands for 3000 and
// 3002. A code added there needs a case here, or it will be reported as an insert.
std::string_view row_count_suffix(std::int32_t code) {
  switch (code) {
    case 7001: return " row found";
    case 7000: case 7002: return " rows found";
    case 4001: return " row deleted";
    case 4000: case 4002: return " rows deleted";
    case 5001: return " row updated";
    case 5000: case 5002: return " rows updated";
    default: return " rows inserted";
  }
}

// Breaks a message line longer than the width after its last print_blank within the width.
void print_broken(std::span<const std::uint32_t> text, std::int32_t width, std::int32_t dest) {
  // A width of at least 1 makes every cut at least 1, so the loop always gets shorter text and
  // ends. With width 4, "ab cd ef" becomes "ab ", "cd " and "ef"; a word with no blank in reach is
  // cut at the width.
  const std::size_t w = static_cast<std::size_t>(std::max(width, 1));
  while (text.size() > w) {
    std::size_t cut = w;
    for (std::size_t i = w; i > 0; --i) {
      if (text[i - 1] == print_blank) {
        cut = i;
        break;
      }
    }
    put_line(text.first(cut), dest);
    text = text.subspan(cut);
  }
  put_line(text, dest);
}

// Stores the digits in msg_param as 32-bit characters and the length in characters, not bytes.
// errmb2_c reads the parameter back in that form.
void set_number_parameter(std::int32_t value) {
  auto* wide = reinterpret_cast<std::uint32_t*>(iomb2.msg_param.data());
  std::string digits = std::to_string(value);
  for (std::size_t i = 0; i < digits.size(); ++i) wide[i] = static_cast<unsigned char>(digits[i]);
  iomb2.msg_param_len = static_cast<std::int32_t>(digits.size());
}

// One pass of a result listing; the rows listed, or -1 when the pass ended with a code.
struct Pass {
  // Zero or less turns paging off.
  std::int32_t page;       // P
  std::int32_t width;      // W
  std::int32_t max_length;
  std::int32_t dest;
  // Selects the display limits of the control block and the continue prompt; otherwise
  // log_max_length applies and a page break only requests a form feed.
  bool terminal;
};

// Closes the cursor and returns 0, or -1 with the close error in mv. A failed close replaces
// whatever code mv held before, so a caller that must keep an earlier error cannot use this.
std::int32_t close_cursor(std::int32_t* mv) {
  uni_clomi4(stmt_handle());
  // Cleared before the status check, so a failed close also counts as closed and is not tried
  // again.
  iomb2.cursor_open = 0;
  if (iomb2.stmt.status < 0) {
    mv[status_code] = iomb2.stmt.status;
    mv[status_class] = iomb2.stmt.status <= -1000 ? class_server : class_tool;
    return -1;
  }
  return 0;
}

// Copies the statement status into mv. Values of -1000 and below are classed as server errors,
// those above as tool errors.
void fail_with_status(std::int32_t* mv) {
  mv[status_code] = iomb2.stmt.status;
  mv[status_class] = iomb2.stmt.status <= -1000 ? class_server : class_tool;
}

// Prints a text in slices of the width, each at most `most` characters.
std::int32_t print_slices(const std::uint32_t* text, std::int32_t length, std::int32_t width, std::int32_t most,
                          std::int32_t dest) {
  std::int32_t lines = 0;
  // The step is the full width even when `most` is smaller, so slices keep their column positions
  // and only their tails are dropped. Length 25 at width 10 gives slices of 10, 10 and 5. An empty
  // text still prints one line, so the returned count matches the output.
  for (std::int32_t at = 0; at < length || lines == 0; at += width) {
    const std::int32_t n = std::min({width, most, std::max(length - at, 0)});
    put_line(std::span<const std::uint32_t>(text + at, static_cast<std::size_t>(std::max(n, 0))), dest);
    ++lines;
    if (length <= 0) break;
  }
  return lines;
}

// Opens the cursor, prints header, underline and rows page by page, and closes the cursor again.
// Returns the rows printed, or -1 with the reason in mv. `interrupted` is set when a key or an
// answer stops the listing; that is not an error, and the rows printed so far are still returned.
std::int32_t list_pass(std::int32_t* mv, const Pass& pass, std::int32_t lines_after, bool& interrupted) {
  ControlBlock& b = iomb2;
  uni_opnmi4(stmt_handle());
  if (b.stmt.status < 0) {
    fail_with_status(mv);
    return -1;
  }
  b.cursor_open = 1;
  const std::int32_t max_binary = pass.terminal ? b.max_binary_length : log_max_length;
  const std::int32_t max_character = pass.terminal ? b.max_character_length : log_max_length;
  uni_mxlmi4(stmt_handle(), &max_binary, &max_character);
  const std::int32_t w = std::max(pass.width, 1);
  std::uint32_t* header = lstack + header_at;
  std::uint32_t* underline = lstack + underline_at;
  std::uint32_t* row = lstack + row_at;
  std::fill_n(header, header_chars, print_blank);
  std::int32_t header_length = header_chars;
  uni_hdrmi4_c(stmt_handle(), header, &header_length, w);
  if (b.stmt.status < 0 || header_length < 0) {
    mv[status_code] = code_header_failed;
    mv[status_class] = class_tool;
    close_cursor(mv);
    return -1;
  }
  header_length = std::min(header_length, header_chars);
  // Rounds up to whole lines: a header of 200 characters at width 80 takes 3.
  const std::int32_t h = (header_length + w - 1) / w;
  std::fill_n(underline, std::min(w, header_chars), print_blank);
  std::int32_t row_length = 0;
  bool wide_column = false;
  std::int32_t largest_end = 0;
  for (std::int32_t n = 1;; ++n) {
    std::int32_t st = 0;
    std::int32_t offset = 0;
    std::int32_t length = 0;
    uni_oflmi4_c(&st, &offset, &length, n);
    // Columns are numbered from 1, and a nonzero status marks the end of the list.
    if (st != 0) break;
    const std::int32_t end = offset + length;
    row_length = std::max(row_length, end);
    // A one-line header gets '=' under each column's own span. A folded header cannot show
    // separate spans in one underline, so this branch only gathers how far right the columns
    // reach.
    if (h <= 1) {
      for (std::int32_t i = std::max(offset, 0); i < std::min(end, header_chars); ++i) underline[i] = '=';
    } else {
      // A column ending exactly on a line edge has end % w equal to 0, which would look like the
      // shortest reach, so it is recorded as full width. At width 80, columns ending at 70 and 150
      // both reach 70; one ending at 160 forces 80.
      if (length >= w || end % w == 0) wide_column = true;
      largest_end = std::max(largest_end, end % w);
    }
  }
  std::int32_t u = header_length;
  if (h > 1) {
    u = wide_column ? w : largest_end;
    std::fill_n(underline, std::min(w, header_chars), print_blank);
    std::fill_n(underline, std::min(u, header_chars), static_cast<std::uint32_t>('='));
  }
  std::int32_t r = std::max((row_length + w - 1) / w, 1);
  // A row that folds over several lines is followed by a "===" separator, which must be counted
  // for paging.
  if (r > 1) ++r;
  const std::int32_t p = pass.page;
  // The page must hold the header, one complete row with its spacing, and 3 further lines; with h
  // and r at 1 and no spacing that is 5. The needed number becomes the message parameter. Without
  // this check a page could end before a row fits.
  if (p > 0 && h + r + b.linespace + 3 > p) {
    set_number_parameter(h + r + b.linespace + 3);
    mv[status_code] = code_page_too_short;
    mv[status_class] = class_tool;
    close_cursor(mv);
    return -1;
  }
  bool paging = p > 0;
  std::int32_t lines = 0;
  std::int32_t listed = 0;
  const std::array<std::uint32_t, 3> separator{'=', '=', '='};
  for (;;) {
    // Length is both input and output of the fetch, so the capacity has to be set again for each
    // row.
    std::int32_t length = row_chars;
    uni_fetmi4_c(stmt_handle(), fetch_next, row, &length, print_blank);
    if (b.stmt.status == end_of_data) break;
    if (b.stmt.status < 0) {
      // The fetch error goes into mv before the close, because closing reports through the same
      // status word. close_cursor is avoided here since its own error would replace the one from
      // the fetch.
      fail_with_status(mv);
      if (b.cursor_open != 0) {
        uni_clomi4(stmt_handle());
        b.cursor_open = 0;
      }
      return -1;
    }
    length = std::clamp(length, 0, row_chars);
    // Polled after the fetch and before printing, so the row just fetched is neither shown nor
    // counted when the listing stops.
    if (b.batch_mode == 0 && mdrxki_c(1) > 0) {
      interrupted = true;
      break;
    }
    if (listed == 0 || (paging && lines + r + b.linespace >= p)) {
      if (listed > 0) {
        if (pass.terminal) {
          // Fills up the page so that the prompt lands on its last line.
          empty_lines(p - lines - 1, pass.dest);
          std::array<std::int32_t, status_words> s{};
          std::array<std::uint32_t, continue_answer> answer{};
          const std::vector<std::uint32_t> shown = widen(continue_prompt);
          std::int32_t n = 0;
          rprumb2_c(s.data(), shown.data(), static_cast<std::int32_t>(shown.size()), answer.data(), continue_answer, &n,
                    read_mode_answer);
          const std::uint32_t first = n > 0 ? answer[0] : 0;
          // A failed prompt counts as a stop, like S, N, Q or '!'. Other answers, an empty one
          // included, go on to the next page.
          if (s[status_code] != 0 || first == 'S' || first == 's' || first == 'N' || first == 'n' || first == 'Q' ||
              first == 'q' || first == '!') {
            interrupted = true;
            break;
          }
          // The header for this break is still printed; after it the remaining rows run on without
          // headers or prompts.
          if (first == 'G' || first == 'g') paging = false;
        } else {
          b.form_feed_due = 1;
        }
      }
      // The count restarts with the page and must cover each printed line, separators and spacing
      // included, or the breaks drift.
      lines = 0;
      lines += print_slices(header, header_length, w, u, pass.dest);
      put_line(std::span<const std::uint32_t>(underline, static_cast<std::size_t>(std::min(u, header_chars))),
               pass.dest);
      ++lines;
    }
    lines += print_slices(row, length, w, u, pass.dest);
    if (r > 1) {
      put_line(separator, pass.dest);
      ++lines;
    }
    empty_lines(b.linespace, pass.dest);
    lines += b.linespace;
    ++listed;
  }
  // Pauses when the lines the caller still means to print would push rows off the last page. The
  // answer is not evaluated; the prompt only waits.
  if (!interrupted && pass.terminal && paging && lines + lines_after > p) {
    std::array<std::int32_t, status_words> s{};
    std::array<std::uint32_t, 1> answer{};
    const std::vector<std::uint32_t> shown = widen(continue_prompt);
    std::int32_t n = 0;
    rprumb2_c(s.data(), shown.data(), static_cast<std::int32_t>(shown.size()), answer.data(), 1, &n, read_mode_answer);
  }
  if (close_cursor(mv) != 0) return -1;
  return listed;
}

}  // namespace

// Replaces the source for later messages; passing null brings back the fallback text.
void use_message_texts(MessageTextSource source) { installed_texts() = source; }

// Prints a message line by line without touching mv or iomb2's message fields. The source is
// called until it leaves status_more_lines nonzero.
void print_message(std::int32_t code, std::int32_t message_class, std::string_view parameter, std::int32_t dest) {
  std::array<std::int32_t, status_words> record{1, message_class, code, 0, message_language, 0, 0, 0, 0, 0};
  std::vector<std::uint8_t> bytes(parameter.begin(), parameter.end());
  for (;;) {
    std::array<std::uint8_t, message_line_bytes> line{};
    std::int32_t used = 0;
    std::int32_t length = static_cast<std::int32_t>(bytes.size());
    if (MessageTextSource source = installed_texts()) {
      source(record.data(), bytes.data(), &length, line.data(), &used);
    } else if (record[status_more_lines] != 0) {
      const std::string shown = code_text(code);
      used = static_cast<std::int32_t>(shown.size());
      std::copy(shown.begin(), shown.end(), line.begin());
      record[status_more_lines] = 0;
    } else {
      record[status_more_lines] = 1;
    }
    if (record[status_more_lines] != 0) return;
    const std::vector<std::uint32_t> wide(line.begin(), line.begin() + std::clamp(used, 0, message_line_bytes));
    put_line(wide, dest);
  }
}

}  // namespace tavik::sqlrun

using namespace tavik::sqlrun;

// Runs the current statement. Without result columns it is executed and the code tells kind and
// row count; otherwise the rows are listed. Errors leave a negative or tool code in mv. The count
// goes out through row_count only; errmb2_c prints it from msg_param, which is not filled here.
void exsmb2_c(std::int32_t* mv, const std::uint32_t* /*text*/, std::int32_t* row_count, std::int32_t lines_after) {
  ControlBlock& b = iomb2;
  if (b.batch_mode == 0) mdrxki_c(1);
  mv[status_class] = class_tool;
  mv[status_code] = 0;
  *row_count = 0;
  if (b.stmt.result_columns == 0) {
    uni_exemi4(stmt_handle());
    const std::int32_t st = b.stmt.status;
    if (st < 0) {
      fail_with_status(mv);
      return;
    }
    const std::int32_t rows = b.stmt.row_count;
    *row_count = rows;
    switch (b.stmt.kind) {
      case tavik::tools::kind_delete:
        // A delete without WHERE that hits nothing gets a code of its own, apart from the plural
        // one that a delete with a condition returns for 0 rows.
        mv[status_code] = rows == 0 && b.delete_without_where == 1 ? code_delete_all_none
                          : rows == 1                                ? code_one_row_deleted
                                                                     : code_rows_deleted;
        break;
      // A single inserted row is the plain success case and yields code 0 instead of a row count
      // message.
      case tavik::tools::kind_insert: mv[status_code] = rows == 1 ? 0 : code_rows_inserted; break;
      case tavik::tools::kind_update: mv[status_code] = rows == 1 ? code_one_row_updated : code_rows_updated; break;
      default:
        mv[status_code] = st;
        mv[status_class] = class_server;
        break;
    }
    return;
  }
  bool interrupted = false;
  const std::int32_t rows =
      list_pass(mv, {b.linecount, b.linewidth, b.max_character_length, dest_screen, true}, lines_after, interrupted);
  if (rows < 0) return;
  *row_count = rows;
  if (interrupted) {
    // The offset 0, 1 or 2 stands for no row, one row, or several: 37 rows give the base code plus
    // 2.
    mv[status_code] = code_listing_interrupted + std::min(rows, 2);
    if (b.cursor_open != 0) close_cursor(mv);
    return;
  }
  // The log has its own page size and length limits, so the statement is opened and fetched a
  // second time instead of copying the screen output. If that pass fails, its error stays in mv
  // while row_count keeps the screen's figure.
  if (b.output_log_state == log_active && rows > 0) {
    bool ignored = false;
    if (list_pass(mv, {b.pagelength, b.pagewidth, log_max_length, dest_output_log, false}, 0, ignored) < 0) return;
  }
  mv[status_code] = code_rows_found + std::min(rows, 2);
}

// Prompts for each parameter of the statement, numbered from 1, and binds the answers. On return
// stmt[0] is 0 when all are bound, negative for a statement error, and 1 when a prompt failed, so
// the caller can tell a broken-off input from an error.
void bdemb2(std::int32_t* stmt) {
  ControlBlock& b = iomb2;
  const std::int32_t width = std::clamp(b.linewidth, 1, work32_size);
  for (std::int32_t n = 1;; ++n) {
    std::array<std::uint32_t, tavik::sqlrun::name_field_size> name{};
    std::int32_t name_length = tavik::sqlrun::name_field_size;
    std::int32_t nullable = 0;
    uni_gdvmi4_c(stmt, n, name.data(), &name_length, &nullable);
    // A positive status here means there is no parameter n, the normal end of the list, so it is
    // turned into success.
    if (stmt[0] > 0) {
      stmt[0] = 0;
      return;
    }
    if (stmt[0] < 0) return;
    std::array<std::int32_t, status_words> s{};
    std::vector<std::uint32_t> answer(static_cast<std::size_t>(width));
    std::int32_t length = 0;
    bool null_value = false;
    if (nullable != 0) {
      const std::vector<std::uint32_t> shown = widen("Null ?");
      rprumb2_c(s.data(), shown.data(), static_cast<std::int32_t>(shown.size()), answer.data(), width, &length,
                read_mode_answer);
      if (s[status_code] != 0) {
        stmt[0] = 1;
        return;
      }
      // Only an answer starting with Y or y binds null; an empty answer leads on to the value
      // prompt.
      null_value = length > 0 && (answer[0] == 'Y' || answer[0] == 'y');
    }
    length = 0;
    if (!null_value) {
      std::vector<std::uint32_t> shown(name.begin(), name.begin() + std::clamp(name_length, 0, name_field_size));
      shown.push_back(':');
      rprumb2_c(s.data(), shown.data(), static_cast<std::int32_t>(shown.size()), answer.data(), width, &length,
                read_mode_answer);
      if (s[status_code] != 0) {
        stmt[0] = 1;
        return;
      }
    }
    // The last argument is 0 for null and 1 for a value, which keeps an empty answer distinct from
    // null.
    uni_sdvmi4_c(stmt, n, answer.data(), length, null_value ? 0 : 1);
    if (stmt[0] < 0) return;
  }
}

void fcrmb2_c(const std::uint32_t* text, std::int32_t length, std::int32_t position, std::int32_t* line_number,
              std::int32_t* line_start, std::int32_t* line_end) {
  // Positions are 1-based; a line's break (CR, LF, CR LF or LF CR) belongs to the line.
  std::int32_t number = 1;
  std::int32_t start = 1;
  for (;;) {
    std::int32_t at = start - 1;  // 0-based
    while (at < length && text[at] != '\n' && text[at] != '\r') ++at;
    const std::int32_t end = at;  // the line's last character, 1-based
    std::int32_t next = at;
    if (at < length) {
      ++next;
      // Only two different break characters form a pair; two equal ones are two breaks with an
      // empty line between them.
      if (next < length && (text[next] == '\n' || text[next] == '\r') && text[next] != text[at]) ++next;
    }
    if (position <= next || next >= length) {
      *line_number = number;
      *line_start = start;
      *line_end = end;
      return;
    }
    start = next + 1;
    ++number;
  }
}

// Delivers one message line per call. The caller sets status_more_lines to 1 before the first call
// and repeats until it comes back nonzero, which means no further line. A nonzero os_error instead
// yields the system's text in one call. `line` needs room for os_text_bytes characters then, and
// message_line_bytes otherwise.
void messubstascmb2_c(std::int32_t* mv, std::uint32_t* parameter, std::int32_t parameter_length, std::uint32_t* line,
                      std::int32_t* line_length, std::int32_t os_error) {
  *line_length = 0;
  if (os_error != 0) {
    std::array<char, os_text_bytes> text{};
    std::array<std::int32_t, 2> status{};
    std::int32_t used = 0;
    mdrerm_c(status.data(), text.data(), 0, &used, os_text_bytes, os_error);
    used = std::clamp(used, 0, os_text_bytes);
    for (std::int32_t i = 0; i < used; ++i) line[i] = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    *line_length = used;
    mv[status_more_lines] = 1;
    return;
  }
  auto* bytes = reinterpret_cast<std::uint8_t*>(parameter);
  std::int32_t length = std::max(parameter_length, 0);
  // Done only on the first call of a message, because it narrows the parameter in place from
  // 32-bit characters to bytes; doing it twice would garble it. Going forward is safe, since byte
  // i never lies beyond character i, which has been read. The first zero becomes 0xFF, later ones
  // stay zero.
  if (mv[status_more_lines] != 0 && parameter != nullptr) {
    bool separated = false;
    for (std::int32_t i = 0; i < length; ++i) {
      const std::uint32_t c = parameter[i];
      bytes[i] = c == 0 && !separated ? 0xFF : static_cast<std::uint8_t>(c > 255 ? 191 : c);
      if (c == 0) separated = true;
    }
  }
  std::array<std::uint8_t, message_line_bytes> text{};
  std::int32_t used = 0;
  if (MessageTextSource source = installed_texts()) {
    source(mv, bytes, &length, text.data(), &used);
    if (mv[status_more_lines] != 0) return;
  } else {
    if (mv[status_more_lines] == 0) {
      mv[status_more_lines] = 1;
      return;
    }
    const std::string shown = code_text(mv[status_code]);
    used = static_cast<std::int32_t>(shown.size());
    std::copy(shown.begin(), shown.end(), text.begin());
    mv[status_more_lines] = 0;
    mv[status_severity] = mv[status_code] < 0 ? 3 : 0;
  }
  used = std::clamp(used, 0, message_line_bytes);
  for (std::int32_t i = 0; i < used; ++i) line[i] = text[static_cast<std::size_t>(i)];
  *line_length = used;
}

// Prints the message for the code in mv on screen and output log. Positive codes are notices: they
// are skipped when messages are off, and are framed by blank lines. Both exits clear the error
// position, OS error and parameter length, so nothing carries over to the next statement.
void errmb2_c(std::int32_t* mv, const std::uint32_t* text, std::int32_t length) {
  ControlBlock& b = iomb2;
  const std::int32_t code = mv[status_code];
  const auto reset = [&] {
    mv[status_error_position] = 0;
    b.os_error = 0;
    b.msg_param_len = 0;
  };
  if (b.messages == 0 && code > 0) {
    reset();
    return;
  }
  mv[status_class] = mv[status_class] == class_tool ? class_tool : class_server;
  if (code > 0) empty_lines(1, dest_screen_and_output_log);
  if (row_count_code(code)) {
    // Row counts are put together here without the message source: nine blanks, the count from
    // msg_param, then the suffix, as in "3 rows found".
    std::vector<std::uint32_t> shown(9, print_blank);
    const auto* count = reinterpret_cast<const std::uint32_t*>(b.msg_param.data());
    shown.insert(shown.end(), count, count + std::clamp(b.msg_param_len, 0, row_count_chars));
    const std::string_view suffix = row_count_suffix(code);
    shown.insert(shown.end(), suffix.begin(), suffix.end());
    put_line(shown, dest_screen_and_output_log);
  } else {
    const std::int32_t position = mv[status_error_position];
    if (position > 0 && length > 0) {
      std::int32_t number = 0;
      std::int32_t start = 0;
      std::int32_t end = 0;
      fcrmb2_c(text, length, position, &number, &start, &end);
      std::vector<std::uint32_t> marker(4, print_blank);
      std::array<std::uint32_t, 2> digits{};
      std::int32_t ignored = 0;
      convint2utf32mb2_c(number, digits.data(), 2, &ignored);
      marker[1] = digits[0];
      marker[2] = digits[1];
      marker[3] = ':';
      // Four prefix columns hold the line number and colon, so the line's first character is
      // column 5. A line starting at 11 with the error at 14 puts the '1' in column 8.
      const std::int32_t column = position - start + 5;
      if (column >= 5 && column <= line_size) {
        marker.resize(static_cast<std::size_t>(column), print_blank);
        marker[static_cast<std::size_t>(column - 1)] = '1';
      }
      put_line(marker, dest_screen_and_output_log);
    }
    auto* parameter = reinterpret_cast<std::uint32_t*>(b.msg_param.data());
    std::array<std::uint32_t, os_text_bytes> line{};
    // Starts a new message in messubstascmb2_c and makes it convert msg_param; from then on the
    // buffer holds bytes, and reset() drops its length at the end.
    mv[status_more_lines] = 1;
    mv[status_line_out] = 0;
    mv[status_message_language] = message_language;
    for (std::int32_t index = 0;; ++index) {
      std::int32_t n = 0;
      messubstascmb2_c(mv, parameter, b.msg_param_len, line.data(), &n, 0);
      if (mv[status_more_lines] != 0) break;
      // The first text line of a notice is fetched but not shown.
      if (code > 0 && index == 0) continue;
      print_broken({line.data(), static_cast<std::size_t>(n)}, b.linewidth, dest_screen_and_output_log);
    }
    // An error stays an error for WHENEVER whatever class its text carries.
    if (code < 0 && (mv[status_severity] < 2 || mv[status_severity] > 5)) mv[status_severity] = 3;
    if (b.os_error != 0) {
      mv[status_class] = class_server;
      std::int32_t n = 0;
      // The null parameter is fine here because the OS error path returns before using it.
      messubstascmb2_c(mv, nullptr, 0, line.data(), &n, b.os_error);
      std::vector<std::uint32_t> shown = widen("OS error code: ");
      shown.insert(shown.end(), line.begin(), line.begin() + n);
      put_line(shown, dest_screen_and_output_log);
    }
  }
  if (code > 0) {
    empty_lines(1, dest_screen_and_output_log);
    if (code >= 7000 && code <= 7002 && b.pagelength > 0) b.form_feed_due = 1;
  }
  reset();
}

// Prints the diagnostics for a statement with markers under the places they refer to. Block mode
// shows the statement line and marks with '^'; otherwise the marker line carries the line number
// and the digit of the diagnostic, and the messages follow at the end. On return the code is 0 and
// only the severity tells how bad it was.
void ersmb2_c(std::int32_t* mv, std::uint32_t* text, std::int32_t length) {
  ControlBlock& b = iomb2;
  const bool block = b.block_mode != 0;
  if (length > 0 && text[length - 1] == 0) text[length - 1] = print_blank;
  const std::int32_t width = std::clamp(b.linewidth, 5, line_size);
  std::vector<std::vector<std::uint32_t>> messages;
  std::size_t printed = 0;
  std::vector<std::uint32_t> markers;
  std::int32_t current = 0;
  std::int32_t diagnostics = 0;
  bool marking = true;
  bool severity_fixed = false;
  const auto print_messages = [&] {
    // `printed` remembers how far output has come, so repeated calls show each message once.
    for (; printed < messages.size(); ++printed) print_broken(messages[printed], b.linewidth, dest_screen_and_output_log);
  };
  const auto finish_line = [&] {
    // Nothing is pending before the first marker, so the initial change of line prints nothing.
    if (markers.empty()) return;
    if (!block) {
      std::array<std::uint32_t, 2> digits{};
      std::int32_t ignored = 0;
      convint2utf32mb2_c(current, digits.data(), 2, &ignored);
      if (markers.size() < 3) markers.resize(3, print_blank);
      markers[0] = digits[0];
      markers[1] = digits[1];
      markers[2] = ':';
    }
    put_line(markers, dest_screen_and_output_log);
    markers.clear();
    if (block) print_messages();
  };
  const auto show_statement_line = [&](std::int32_t number, std::int32_t start, std::int32_t end) {
    empty_lines(1, dest_screen_and_output_log);
    std::vector<std::uint32_t> shown(4, print_blank);
    std::array<std::uint32_t, 4> digits{};
    std::int32_t ignored = 0;
    // The prefix stays four columns wide, which keeps the text lined up with the markers: three
    // digits and a colon, or four digits from 1000 on.
    if (number >= 1000) {
      convint2utf32mb2_c(number, digits.data(), 4, &ignored);
      std::copy(digits.begin(), digits.end(), shown.begin());
    } else {
      convint2utf32mb2_c(number, digits.data(), 3, &ignored);
      std::copy_n(digits.begin(), 3, shown.begin());
      shown[3] = ':';
    }
    const std::int32_t piece = std::max(width - 4, 1);
    bool first = true;
    // Long lines continue under four blanks; at width 80, 100 characters are split into 76 and 24.
    // The `first` test lets an empty line print its prefix.
    for (std::int32_t at = start; at <= end || first; at += piece) {
      if (!first) shown.assign(4, print_blank);
      const std::int32_t n = std::max(std::min(piece, end - at + 1), 0);
      shown.insert(shown.end(), text + at - 1, text + at - 1 + n);
      put_line(shown, dest_screen_and_output_log);
      first = false;
    }
  };
  const MessageLineSource source = message_lines();
  std::array<std::int32_t, message_request_words> request{1, 0, 0, 0, 0};
  if (source != nullptr) {
    for (;;) {
      std::array<std::uint8_t, message_line_bytes> line{};
      std::int32_t n = 0;
      source(request.data(), line.data(), &n);
      if (request[0] != 0) break;
      n = std::clamp(n, 0, message_line_bytes);
      messages.emplace_back(line.begin(), line.begin() + n);
      // Follows the diagnostics until a marker has been placed; from then on later diagnostics no
      // longer change the severity.
      if (!severity_fixed) mv[status_severity] = request[3];
      const std::int32_t position = request[2];
      const bool begins = request[4] == 0;
      if (begins) ++diagnostics;
      // Messages without a position are kept for printing but get no marker. They still count as
      // diagnostics, so the digits match the order of the messages.
      if (position < 0 || length <= 0) continue;
      // The end of the statement is the position just after its last character.
      const std::int32_t p = std::clamp(position, 1, length + 1);
      std::int32_t number = 0;
      std::int32_t start = 0;
      std::int32_t end = 0;
      fcrmb2_c(text, length, p, &number, &start, &end);
      if (number != current) {
        finish_line();
        current = number;
        if (block) show_statement_line(number, start, end);
      }
      if (!begins || !marking) continue;
      // Markers are single digits, and '0' + 10 would print ':'. Later diagnostics therefore
      // appear as messages only; '^' has no such limit.
      if (!block && diagnostics > max_markers) {
        marking = false;
        continue;
      }
      const std::int32_t column = p - start + 5;
      if (column < 1 || column > line_size) continue;
      if (markers.size() < static_cast<std::size_t>(column)) markers.resize(static_cast<std::size_t>(column), print_blank);
      markers[static_cast<std::size_t>(column - 1)] =
          block ? static_cast<std::uint32_t>('^') : static_cast<std::uint32_t>('0' + diagnostics);
      severity_fixed = true;
    }
  }
  // With no source or no lines from it, the code itself is printed, so an error never passes
  // silently.
  if (messages.empty()) {
    const std::string shown = code_text(mv[status_code]);
    messages.push_back(widen(shown));
    if (mv[status_severity] == 0) mv[status_severity] = mv[status_code] < 0 ? 3 : 0;
  }
  finish_line();
  print_messages();
  if (mv[status_code] < 0 && (mv[status_severity] < 2 || mv[status_severity] > 5)) mv[status_severity] = 3;
  // Cleared last, since the fallback text and the severity check above still read the code.
  mv[status_code] = 0;
  mv[status_error_position] = 0;
  b.os_error = 0;
}
