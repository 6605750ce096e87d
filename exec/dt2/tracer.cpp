// The run-time tracer: switches, per-run and per-instruction hooks, the record trace and
// the execution counts.
#include "exec/dt2/tracer.h"

#include <algorithm>
#include <array>
#include <limits>
#include <span>
#include <string_view>

#include "exec/datop2/instruction_set.h"
#include "exec/dt2/dump_layout.h"
#include "exec/dt2/lister.h"
#include "exec/dt2/listing_output.h"
#include "exec/records/row_access_layout.h"
#include "runtime/term/line_io_messages.h"

namespace tavik::exec {
namespace {

// Leaves out seven of the printable ASCII characters: the double quote, #, $, =, @, ^ and the
// backquote. These show as '.' in the record trace, as control bytes and bytes above 126 do.
inline constexpr std::string_view printable_set =
    "1234567890 ABCDEFGHIJKLMNOPQRSTUVWXYZ][\\abcdefghijklmnopqrstuvwxyz}{|()/!,;.:-_><&%*'?+~";
static_assert(printable_set.size() == 88);
inline constexpr std::string_view hex_digits = "0123456789ABCDEF";

inline constexpr std::string_view run_start = "--------------- Driver invocation ---------------";
inline constexpr std::string_view run_end = "---------------     Driver exit   ---------------";
inline constexpr std::string_view record_outside = "*** Record trace: the record runs past the data area";

// Each byte takes two characters in both lines, so 40 bytes fill the 80 characters that write_line
// sends to the log in one piece. A larger value would split the lines and break the pairing of
// characters and hex.
inline constexpr std::int32_t bytes_per_piece = 40;
inline constexpr std::int32_t count_line_width = 20;  // mnemonic in 0..2, count in 3..19
inline constexpr std::int32_t total_column = 10;      // total in 10..19
inline constexpr std::int32_t max_count = std::numeric_limits<std::int32_t>::max();

// The event log as an output descriptor.
std::array<std::int32_t, listing::header_words> event_log_output() { return {}; }

constexpr std::array<bool, 256> make_printable() {
  std::array<bool, 256> table{};
  // The cast to unsigned char keeps the index in 0..255 where char is signed; dtctc2_c does the
  // same when it looks a character up.
  for (char c : printable_set) table[static_cast<unsigned char>(c)] = true;
  return table;
}
inline constexpr std::array<bool, 256> printable = make_printable();

// Two lines per piece of at most 40 bytes: characters at even columns, then hex pairs.
void print_bytes(std::span<const std::uint8_t> bytes, std::int32_t* output) {
  while (!bytes.empty()) {
    const std::size_t n = std::min<std::size_t>(bytes.size(), bytes_per_piece);
    // One buffer serves both lines, so the character line must be written before the hex digits
    // overwrite it. Bytes 0x41 0x00 print as "A . " and then "4100".
    std::array<char, 2 * bytes_per_piece> chars;
    for (std::size_t i = 0; i < n; ++i) {
      chars[2 * i] = static_cast<char>(bytes[i]);
      chars[2 * i + 1] = ' ';
    }
    dtctc2_c(chars.data(), 0, static_cast<std::int32_t>(2 * n));
    write_line({chars.data(), 2 * n}, output);
    dtchc2_c(chars.data(), 0, bytes.data(), 0, static_cast<std::int32_t>(n));
    write_line({chars.data(), 2 * n}, output);
    bytes = bytes.subspan(n);
  }
}

}  // namespace
}  // namespace tavik::exec

using namespace tavik::exec;

TAVIK_API void dtron2(std::int32_t* trace) { trace[trace::r_trace] = 1; }
TAVIK_API void dtrof2(std::int32_t* trace) { trace[trace::r_trace] = 0; }
TAVIK_API std::int32_t dtton2(std::int32_t* trace) {
  // A refused request also clears the flag, so a trace that was set in the block by other means is
  // off afterwards.
  trace[trace::t_trace] = 0;
  return -1;
}
TAVIK_API void dttof2(std::int32_t* trace) { trace[trace::t_trace] = 0; }
TAVIK_API std::int32_t dtson2(std::int32_t* trace) {
  trace[trace::s_trace] = 0;
  return -1;
}
TAVIK_API void dtsof2(std::int32_t* trace) { trace[trace::s_trace] = 0; }

TAVIK_API void dtiec2(const std::int32_t* trace) {
  auto output = event_log_output();
  // The total is 64 bits wide because single counts may each reach max_count, and two such counts
  // already exceed 32 bits.
  std::int64_t total = 0;
  for (std::int32_t op = first_opcode; op <= last_opcode; ++op) {
    const std::int32_t count = trace[op + trace::count_offset];
    // Opcodes that were not counted get no line, and a negative word is kept out of the total.
    if (count <= 0) continue;
    total += count;
    ListingLine line;
    line.start(instruction_info(op).mnemonic);
    line.put_number(mnemonic_length, count_line_width - mnemonic_length, count);
    write_line(line.text(), output.data());
  }
  if (total < 1) return;
  ListingLine line;
  line.start("A total of");
  // "A total of" fills columns 0..9, so the number starts directly after it and ends in column 19,
  // right under the counts above.
  line.put_number(total_column, count_line_width - total_column, total);
  line.append(" instructions executed");
  write_line(line.text(), output.data());
}

TAVIK_API void dtbeg2(std::int32_t* trace) {
  if (trace[trace::t_trace] != 0) {
    auto output = event_log_output();
    write_line(run_start, output.data());
    dthea2(output.data());
  }
  // Drops a pending request for a single line whether or not the instruction trace is on.
  trace[trace::print_next] = 0;
}

TAVIK_API void dtstp2(const std::int32_t* trace) {
  if (trace[trace::t_trace] == 0) return;
  auto output = event_log_output();
  write_line(run_end, output.data());
}

// Runs before the instruction, in a fixed order: count it, print the record left pending by an
// earlier row instruction, then decode the current one. Printing the record one call later shows
// the row as that instruction left it.
TAVIK_API void dttrc2_c(const std::int32_t* instruction, std::int32_t available, const std::int32_t* data,
                        std::int32_t data_words, std::int32_t pc, std::int32_t* trace, std::int32_t* output) {
  // With no program words left, op is 0 and the instruction is not read here.
  const std::int32_t op = available >= 1 ? instruction[0] : 0;
  // A count stops at the largest word rather than wrap to a negative one.
  if (trace[trace::s_trace] != 0 && is_opcode(op) && trace[op + trace::count_offset] < max_count) {
    ++trace[op + trace::count_offset];
  }
  if (trace[trace::record_pending] != 0) {
    // Must come before the decoding below, which is handed the same trace block, so that last_tda
    // still belongs to the earlier row instruction. The flag is then cleared so that the record
    // prints once.
    dtrec2_c(data, data_words, trace[trace::last_tda]);
    trace[trace::record_pending] = 0;
  }
  std::int32_t result[decode::words] = {0, 0, 0, decode::mode_run_time};
  if (trace[trace::t_trace] != 0 || trace[trace::print_next] != 0) {
    dttin2_c(result, instruction, available, data, data_words, pc, trace, 0, output);
    // print_next is good for one line: the next instruction prints again only if it is set anew or
    // t_trace is on.
    trace[trace::print_next] = 0;
  } else if (trace[trace::r_trace] != 0 && is_row_instruction(op)) {
    // The record trace needs the row instruction's TDA even when no line is printed.
    result[decode::mode] = decode::mode_scan;
    dttin2_c(result, instruction, available, data, data_words, pc, trace, 0, output);
  }
}

// Goes to the event log whatever output the traced run uses, with an empty line before and after,
// also when the TDA is refused.
TAVIK_API void dtrec2_c(const std::int32_t* data, std::int32_t data_words, std::int32_t tda_index) {
  auto output = event_log_output();
  write_line("", output.data());
  const std::int64_t first = static_cast<std::int64_t>(tda_index) - 1;
  // The whole TDA header must lie in the data area before any of its fields is read. Subtracting
  // in 64 bits above lets even the smallest index arrive here as a plain negative number.
  if (data == nullptr || first < 0 || first + tda::header_words > data_words) {
    write_line(record_outside, output.data());
    write_line("", output.data());
    return;
  }
  const std::int32_t* t = data + first;
  ListingLine line;
  line.start("Record trace, Lid=");
  line.append_number(t[tda::lid]);
  line.append(", Tableid=");
  line.append_number(t[tda::handle_second]);
  line.append(", Key length=");
  line.append_number(t[tda::key_length]);
  line.append(", Record length=");
  line.append_number(t[tda::record_length]);
  write_line(line.text(), output.data());

  // Bytes from the key area to the end of the data area. With 10 words left room is 40, so a
  // record of 50 bytes prints 40 and then the record_outside line.
  const std::int64_t room = 4 * (static_cast<std::int64_t>(data_words) - first - tda::key_area);
  const std::int64_t length = std::max(t[tda::record_length], 0);
  const auto* record = reinterpret_cast<const std::uint8_t*>(t + tda::key_area);
  std::int64_t shown = std::min(length, room);
  const bool credentials = t[tda::handle_second] == credential_table_id;
  // Cuts the row after its key: with a key of 18 and a record of 60 bytes that fit the area, 18
  // are printed and the placeholder follows. A negative key length shows no bytes.
  if (credentials) shown = std::min<std::int64_t>(shown, std::max(t[tda::key_length], 0));
  print_bytes({record, static_cast<std::size_t>(shown)}, output.data());
  // Tested first, so a credential row that also runs past the data area gets the placeholder and
  // not the record_outside line.
  if (credentials && length > shown) {
    write_line(tavik::lineio::silent_line_placeholder, output.data());
  } else if (length > room) {
    write_line(record_outside, output.data());
  }
  write_line("", output.data());
}

// Works in place. The blank is in the printable set, so the separators that print_bytes puts
// between characters survive.
TAVIK_API void dtctc2_c(char* text, std::int32_t offset, std::int32_t length) {
  for (std::int32_t i = 0; i < length; ++i) {
    char& c = text[offset + i];
    if (!printable[static_cast<unsigned char>(c)]) c = '.';
  }
}

TAVIK_API void dtchc2_c(char* target, std::int32_t target_offset, const std::uint8_t* bytes, std::int32_t offset,
                        std::int32_t length) {
  for (std::int32_t i = 0; i < length; ++i) {
    const std::uint8_t b = bytes[offset + i];
    // High half first: 0x3F gives '3' then 'F'. No terminator is written, so the caller has to
    // keep the length, as print_bytes does with 2 * n.
    target[target_offset + 2 * i] = hex_digits[b >> 4];
    target[target_offset + 2 * i + 1] = hex_digits[b & 0x0F];
  }
}
