/*
 * Turns the error codes left in the interface record into message lines and hands them out one a
 * call. deerm4 starts a retrieval by copying the codes into a cursor in the common block, composes
 * the client error's text in the shared error-text area, and goes on to the server error once
 * those lines are used up. Areas are decoded into a TextBlock, edited there and written back
 * whole. Because area and cursor are shared, a restart of deerm4 or demes4 replaces the text
 * another caller is reading. Further entries format engine messages with given values and
 * translate codes into state texts.
 */
#include "client/hli/messages.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/hli/connections.h"
#include "client/hli/names.h"
#include "client/hli/state.h"
#include "client/hli/statements.h"
#include "client/request/connect.h"
#include "client/request/engine_stubs.h"
#include "runtime/platform/os_error_text.h"
#include "runtime/text/messages.h"
#include "types/sqlsupport/error_translation.h"

namespace tavik::hli {
namespace {

// Words of the retrieval cursor in the common block, after its first word (the current
// record's word in the error-text area, 0 when none).
namespace cursor_word {
// Counted from the start of the area's text, across records, not from the start of the current
// record.
inline constexpr std::size_t position = 0;  // byte position in the text
// Where the current record's text begins; a line handed out from exactly here is a first line, one
// from elsewhere a continuation.
inline constexpr std::size_t record_start = 1;
inline constexpr std::size_t state = 2;
inline constexpr std::size_t session = 3;
inline constexpr std::size_t client = 4;
inline constexpr std::size_t server = 5;
inline constexpr std::size_t statement = 6;
}  // namespace cursor_word

// States of a retrieval.
namespace retrieval_state {
// Set at a restart. From this state and from client_text, deerm4 may still fetch the server
// error's text.
inline constexpr std::int32_t fresh = -2;
inline constexpr std::int32_t client_text = -1;
// The server error has been dealt with, even when the engine had no text for it, so no second
// fetch follows.
inline constexpr std::int32_t engine_text = 0;
// The server error's text was built here because the engine gave none.
inline constexpr std::int32_t composed = 1;
}  // namespace retrieval_state

// A pair of the position-correction list: the link, the text position and the offset.
namespace correction {
inline constexpr std::int32_t link = 0;
inline constexpr std::int32_t start = 1;
inline constexpr std::int32_t offset = 2;
}  // namespace correction

// Indexes of the message words of the common block.
constexpr std::size_t function_word = 6;

// The statement code of a message composed for a given code; it names no function.
constexpr std::int32_t given_code_statement = 43;
constexpr std::int32_t dynamic_close = 101;
constexpr std::int32_t os_text_statement = -11;
constexpr std::int32_t blanks_before_text = 9;
// With the 9 blanks before it, a table text reaches 80 bytes at most.
constexpr std::int32_t most_table_text = 71;
// 70 bytes, the 9 blanks of a broken line and a comma kept with the value make 80.
constexpr std::int32_t most_parameter = 70;
// A last line of 60 bytes still takes the 19 bytes of ", OS Error message:" and ends at 79.
constexpr std::int32_t long_last_line = 60;
// The quoted line needs up to 9 blanks, 2 quotes, 69 bytes of text and a line end, 81 in all, so
// more than 80 bytes must be free.
constexpr std::int32_t room_for_os_text = 80;
constexpr std::int32_t most_os_text = 68;
// A text of more than 68 bytes keeps 66 and gains three dots, which makes 69.
constexpr std::int32_t cut_os_text = 66;
// The area doubles while the engine asks for more room; this bound makes the doubling end with an
// error.
constexpr std::int32_t most_area_bytes = 1 << 20;
constexpr std::string_view marker = "<%>";
constexpr std::string_view header_tag = "TAVIK/DB ";
constexpr std::string_view default_database = "not specified (DEFAULT database)";

// Both ends belong to the range. These codes are worded by dgetr1_c instead of the built-in table.
bool msg_communication_code(std::int32_t code) { return code <= -21000 && code >= -21999; }

// After one of these statements the error may belong to a connection other than the current one,
// which is why fetch_engine_text looks at the failed connection.
bool msg_connect_statement(std::int32_t code) {
  return code == 51 || code == 56 || code == 118 || code == 119 || code == 120;
}

// Only trailing blanks go, and a text of blanks alone gives an empty view. The result points into
// the caller's bytes and must not outlive them.
std::string_view msg_trimmed(std::string_view text) {
  const auto end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : text.substr(0, end + 1);
}

// The field's place is counted in words but its size in bytes. The view points into the record, so
// it is good only while the record stays in place.
std::string_view msg_record_field(const std::int32_t* r, std::int32_t word, std::int32_t bytes) {
  return msg_trimmed({reinterpret_cast<const char*>(r + word), static_cast<std::size_t>(bytes)});
}

// ---- The built-in message table ----

struct TableRow {
  std::int32_t code;
  std::string_view text;
};

// Line 1 of the client's own messages, tested in this order.
constexpr TableRow first_lines[] = {
    {90, "Login failure"},
    {-14006, "Login failure"},
    {-18001, "Blockdata DSBLK2 not included"},
    {-18502, "Handshake message invalid, incompatible protocol"},
    {-18550, "Invalid network package format"},
    {-18505, "Local memory pool in network server exhausted (SQLPOOL)"},
    {-18519, "Erroneous contents in SQLHOSTS file"},
    {-18521, "Failed to open /etc/sqlhosts, filename syntax error"},
    {-18522, "Failed to open /etc/sqlhosts, file not found"},
    {-18523, "Failed to open /etc/sqlhosts, file protection violation"},
    {-18524, "Failed to open /etc/sqlhosts, file locked"},
    {-18525, "Failed to open /etc/sqlhosts, too many opened files"},
    {-18530, "Failed to open /etc/sqlhosts, illegal access options"},
    {-18503, "Only remote databases are allowed, specify database which is not local"},
    {-18239, "Unable to CONNECT, because database is OFFLINE"},
    {-18504, "The network server version is not compatible"},
    {-18500, "Database <%> not found in /etc/sqlhosts"},
    {-18509, "Database name <%> invalid, too long or contains invalid characters"},
    {-18552, "Network package longer than expected"},
    {-18506, "In the current version only one local (and sevaral remote) databases"},
    {-18510, "Connection name invalid, too long or contains invalid characters"},
    {-18507, "Unknown connection name <%> specified"},
    {-14501, "Database connection is not open"},
    {-14314, "Username or password too long"},
    {-14312, "Input character string too long"},
    {-14321, "Illegal host variable type"},
    {-12108, "Multiple statements not allowed"},
    // The name of the connection follows, "not specified (DEFAULT database)" when it has none.
    {-18508, "Already connected to database <%>"},
    {-18553, "Internal data structures corrupt (DSNEE4)"},
    {-18595, "Network partner disconnected"},
    {-18601, "Could not connect to database <%>, unknown node"},
    {-18602, "Could not connect to database <%>, unknown protocol"},
    {-18603, "Could not connect to database <%>, unknown interface"},
    {-18604, "Could not connect to database <%>, unknown service"},
    {-18605, "Could not connect to database <%>, chosen protocol not supported on UNIX 32"},
    {-18606, "Could not connect to database <%>, network type not supported"},
    {-18607, "Could not connect to database <%>, remote node is unreachable"},
    {-18608, "Bad parameter NETID passed to network package"},
    {-18609, "Invalid parameter RECLEN passed to network package"},
    {-18610, "Invalid parameter BUFFER passed to network package"},
    {-18611, "Too many concurrent network connections"},
    {-18612, "Connection refused"},
    {-18613, "Unexpected network event"},
    {-18614, "The underlying network protocol does not have enough capabilities"},
    {-18615, "Network service busy"},
    {-18616, "Local or remote system resources are insufficient"},
    {-18617, "Connection timed out"},
    {-18618, "Insufficient privileges for attempted network operation"},
    {-18619, "Unexpected network error"},
    {-18501, "Database <%> unknown on remote node"},
    {-18901, "Multiuser system not started"},
    {-18902, "TAVIK logins are currently disabled, try again later"},
    {-18904, "Unable to attach to multiuser system, no response"},
    {-18903, "Access denied to TAVIK multiuser system"},
    {-11002, "Internal DB dynamic storage area exhausted (SQLPOOL)"},
    {-11001, "Dynamic storage area exhausted in host level interface (DYNDE3)"},
    {-19008, "Unable to open table TAVIK.INDEXCOL"},
    {-16001, "Table locked by another user"},
    {-14002, "SQL statement invalid because the user is not connected"},
    {-19040, "Invalid internal system identifier"},
    {-19078, "Invalid parameter encountered in MOS"},
    {-18009, "Embedded SQL and TAVIK/DB versions are incompatible,"},
    {-18554, "The UTILITY program does not have client/server support"},
    {-19050, "Catalog version not compatible with server"},
    {-18518, "Catalog version from betatest. See Release Notes, how to upgrade."},
    {-18015, "Open with hold is not possible when temporary tables are used"},
    {-18016, "The cursor could not be opened with hold because it was not prepared"},
    {-18017, "The TAVIK version running on the database server does not support"},
    {-16182, "Databank corrupt"},
    {-16172, "Databank locked by another TAVIK/DB user"},
    {-16163, "Databank TRANSDB disk space exhausted"},
    {-16162, "Databank LOGDB disk space exhausted "},
    {-16161, "Databank disk space exhausted"},
    {-16156, "Databank belongs to another system databank"},
    {-16155, "Incompatible version of databank"},
    {-16154, "Table control area exhausted"},
    {-16152, "Tried to open non-TAVIK databank "},
    {-16151, "Too many databanks open concurrently"},
    {-16149, "Databank, file, direct access I/O error -9,"},
    {-16148, "Databank, file, direct access I/O error -8,"},
    {-16147, "Databank, file, direct access I/O error -7,"},
    {-16146, "File create error, disk full"},
    {-16145, "Too many databanks open concurrently (direct access I/O limit)"},
    {-16144, "Cannot open databank, file locked by other user "},
    {-16143, "File protection violation for databank"},
    {-16142, "Cannot open databank, file not found"},
    {-16141, "Syntax error in filename for databank"},
    // The interface's own codes of its statement operations, which no engine is asked about.
    {-14651, "Invalid exception number"},
    {-14043, "Routine signaled SQLSTATE"},
    {-14316, "Unterminated C string, null byte not found"},
    {-18019, "Bad parameters passed to DBAPI4"},
    {-18005, "Unknown language"},
    {-19056, "Inconsistent user identifier (not logged in)"},
    {-19070, "Invalid error message descriptor"},
    {-19901, "Function not yet implemented"},
};

// Codes from -18939 to -18920 share one text. Each is six characters wide and so exactly covers
// the placeholder.
constexpr std::int32_t machine_first = -18939;
constexpr std::int32_t machine_last = -18920;
constexpr std::string_view machine_text = "Machine dependent error -xxxxx,";
constexpr std::size_t machine_code_at = 24;
constexpr std::string_view refer_text = "please refer to users guide for explanation";

constexpr TableRow second_lines[] = {
    {-18506, "can be connected at a time"},
    {-18017, " with hold functionality"},
    {-18016, "for with hold"},
    {-18015, "for evaluation of the query"},
    {-18009, "please preprocess source code"},
};

std::optional<std::string> table_line(std::int32_t code, std::int32_t line) {
  const bool machine = code >= machine_first && code <= machine_last;
  if (line == 1) {
    for (const TableRow& row : first_lines) {
      if (row.code == code) return std::string(row.text);
    }
    if (!machine) return std::nullopt;
    std::string text(machine_text);
    std::array<char, 8> digits{};
    std::snprintf(digits.data(), digits.size(), "%6d", code);
    text.replace(machine_code_at, 6, digits.data(), 6);
    return text;
  }
  if (line == 2) {
    // The first lines of these three codes also end in a comma and need the same continuation.
    if (machine || (code >= -16149 && code <= -16147)) return std::string(refer_text);
    for (const TableRow& row : second_lines) {
      if (row.code == code) return std::string(row.text);
    }
  }
  return std::nullopt;
}

// ---- The error-text area ----

struct TextRecord {
  std::int32_t code = 0;
  // -1 stands for no error position; corrected_position passes it on unchanged.
  std::int32_t position = -1;
  // Byte offset just past the record's text. The record begins at the end of the one before it, or
  // at 0.
  std::int32_t end = 0;
  std::int32_t message_class = 0;
};

// The records and the text of an error-text area, read and written as a whole.
struct TextBlock {
  std::vector<TextRecord> records;
  std::string text;
};

// Reads an area of `words` words. The engine writes these areas: every word is checked
// against the area's bounds, and the ends are made to ascend.
TextBlock read_block(const std::int32_t* area, std::int32_t words) {
  TextBlock block;
  const std::int32_t start = area[error_text::text_start];
  // A text start inside the header or past the area makes the area unreadable; callers see an
  // empty block and treat it as no text.
  if (start <= error_text::first_record || start > words) return block;
  const std::int32_t text_bytes = 4 * (words - start);
  std::int32_t last_end = 0;
  // A record must leave at least one word before the text, the place of the end mark, so even
  // without a mark the loop does not run into the text.
  for (std::int32_t at = error_text::first_record; at + error_text::record_words < start;
       at += error_text::record_words) {
    if (area[at + text_record::code] == error_text::end_of_records) break;
    TextRecord r;
    r.code = area[at + text_record::code];
    r.position = area[at + text_record::position];
    // Holding each end between the last one and the text's size keeps the pieces valid ranges. In
    // a text of 200 bytes the ends 40, 30 and 500 become 40, 40 and 200, and the second record is
    // empty.
    r.end = std::clamp(area[at + text_record::end], last_end, text_bytes);
    r.message_class = area[at + text_record::message_class];
    last_end = r.end;
    block.records.push_back(r);
  }
  // Bytes after the last record's end are dropped, so a block may come out shorter than the area's
  // text.
  block.text.assign(reinterpret_cast<const char*>(area + start), static_cast<std::size_t>(last_end));
  return block;
}

// The 4 words are the header and the end mark; the text is rounded up, so 10 bytes take 3 words.
std::int32_t block_words(const TextBlock& block) {
  const auto n = static_cast<std::int32_t>(block.records.size());
  return error_text::record_words * n + 4 + (static_cast<std::int32_t>(block.text.size()) + 3) / 4;
}

// Writes a block into an area of `words` words; false (the area unchanged) when it does not fit.
bool write_block(const TextBlock& block, std::int32_t* area, std::int32_t words) {
  // The check comes before the first store. deoer3 depends on this: its caller keeps the old text
  // when the longer one does not fit.
  if (block_words(block) > words) return false;
  const auto n = static_cast<std::int32_t>(block.records.size());
  const std::int32_t start = error_text::record_words * n + 4;
  area[error_text::text_start] = start;
  area[error_text::capacity] = words;
  for (std::int32_t k = 0; k < n; ++k) {
    const TextRecord& r = block.records[static_cast<std::size_t>(k)];
    std::int32_t* w = area + error_text::first_record + error_text::record_words * k;
    w[text_record::code] = r.code;
    w[text_record::position] = r.position;
    w[text_record::end] = r.end;
    w[text_record::message_class] = r.message_class;
  }
  // The end mark takes the word directly before the text; read_block and next_line both stop at
  // it.
  area[start - 1] = error_text::end_of_records;
  std::memcpy(area + start, block.text.data(), block.text.size());
  const auto length = static_cast<std::int32_t>(block.text.size());
  // The word just past the text: start + 3 for 10 bytes, start itself for none.
  area[error_text::used] = length == 0 ? start : (length - 1) / 4 + 1 + start;
  return true;
}

std::int32_t* text_area() { return record(decom3().error_text_area); }
std::int32_t text_area_words() { return decom3().error_text_size / 4; }

// Replaces the error-text area by one of `bytes` bytes; when that cannot be had the old size
// is taken again and the result is false. The area's contents are lost either way.
bool resize_text_area(std::int32_t bytes) {
  Decom3& d = decom3();
  const std::int32_t old = d.error_text_size;
  // Refused before the release, so a size over the bound leaves the present area in use.
  if (bytes > most_area_bytes) return false;
  release(d.error_text_area);
  // The area's word number changes here, so a pointer taken from text_area() before the call must
  // not be used after it.
  d.error_text_area = allocate(bytes);
  if (d.error_text_area != 0) {
    d.error_text_size = bytes;
    return true;
  }
  d.error_text_area = allocate(old);
  return false;
}

// Writes a block into the error-text area, growing the area when needed.
bool store_block(const TextBlock& block) {
  // The block holds its own copy of the text, so it survives the loss of the area's contents. With
  // an area of 400 bytes, a need of 1000 asks for max(800, 1028) = 1028 and a need of 500 asks for
  // 800.
  const std::int32_t bytes = 4 * block_words(block);
  if (bytes > decom3().error_text_size &&
      !resize_text_area(std::max(2 * decom3().error_text_size, bytes + 28))) {
    return false;
  }
  return write_block(block, text_area(), text_area_words());
}

// ---- Local composition ----

// The header line of a local message, without its line end.
std::string header_line(std::int32_t code, std::int32_t statement, std::int32_t& message_class) {
  const std::array<std::int32_t, 2> request{code, statement};
  std::array<char, header_tag_bytes> tag{};
  std::array<char, function_name_bytes> name{};
  debma3(request.data(), tag.data(), name.data(), &message_class);
  const auto& words = decom3().message_words;
  const auto word = [&words](std::size_t k) {
    return msg_trimmed({words[k].data(), words[k].size()});
  };
  std::string line(tag.data(), tag.size());
  // Classes count from 1, the message words from 0.
  line += word(static_cast<std::size_t>(message_class - 1));
  line += ' ';
  line += std::to_string(code);
  const std::string_view function = msg_trimmed({name.data(), name.size()});
  // For a statement without a known name the line ends with the code.
  if (!function.empty()) {
    line += word(function_word);
    line += ' ';
    line += function;
  }
  return line;
}

// The text of a communication error with the interface record's four parameter texts.
std::string communication_text(std::int32_t code) {
  const std::int32_t* r = interface_record();
  // The buffer's size goes in through length, and the text is then cut to the length that comes
  // back; a negative one gives an empty text.
  std::string text(static_cast<std::size_t>(message_filled_max), ' ');
  auto length = static_cast<std::int32_t>(text.size());
  std::array<char, 5> state{};
  const auto field = [r](std::int32_t word, std::int32_t bytes) {
    // Without an interface record the four parameters are passed with length 0.
    return r == nullptr ? std::string_view() : msg_record_field(r, word, bytes);
  };
  const std::string_view database = field(iface::database_name, name_bytes);
  const std::string_view node = field(iface::node_name, short_text_bytes);
  const std::string_view protocol = field(iface::protocol_text, short_text_bytes);
  const std::string_view service = field(iface::service_text, short_text_bytes);
  dgetr1_c(text.data(), 0, &length, code, state.data(), database.data(), static_cast<std::int32_t>(database.size()),
           node.data(), static_cast<std::int32_t>(node.size()), protocol.data(),
           static_cast<std::int32_t>(protocol.size()), service.data(), static_cast<std::int32_t>(service.size()));
  text.resize(static_cast<std::size_t>(std::max(length, 0)));
  return text;
}

// Builds a block of one record: the header line, then indented text lines, each closed by a line
// end. An ordinary code reads the table until debmt3 finds no further line, so -18506 gives the
// header and two lines; a communication code gets one text cut into pieces. A code without a text
// still yields its header, so the block is never empty.
TextBlock compose(std::int32_t code, std::int32_t statement) {
  TextBlock block;
  TextRecord r;
  r.code = code;
  std::string& t = block.text;
  t = header_line(code, statement, r.message_class);
  t += static_cast<char>(line_end);
  const std::string indent(blanks_before_text, ' ');
  if (!msg_communication_code(code)) {
    std::int32_t looked_up = code;
    for (std::int32_t line = 1;; ++line) {
      // The request is built anew in each round because debmt3 overwrites its line word with the
      // answer.
      std::array<std::int32_t, 4> request{line, 1, looked_up, 1};
      std::array<char, line_bytes> text{};
      debmt3(request.data(), text.data());
      // The replacement lies between -1099 and -1000, for example -1034 for -1234, so it differs
      // from code and the last condition prevents a second one. Setting line to 0 makes the loop
      // begin again at 1.
      if (request[table_request::line] != 0 && line == 1 && statement < 0 && code < -1100 && looked_up == code) {
        // A platform error without a text of its own takes that of its group.
        looked_up = code % 100 - 1000;
        line = 0;
        continue;
      }
      if (request[table_request::line] != 0) break;
      std::string_view body = msg_trimmed({text.data(), text.size()});
      body = body.substr(0, most_table_text);
      t += indent;
      t += body;
      t += static_cast<char>(line_end);
    }
  } else if (const std::string text = communication_text(code); !text.empty()) {
    // Indent and piece together stay one byte below line_bytes.
    constexpr std::size_t piece = line_bytes - 1 - blanks_before_text;
    t += indent;
    for (std::size_t at = 0; at < text.size(); at += piece) {
      if (at != 0) {
        t += static_cast<char>(line_end);
        t += indent;
      }
      t += text.substr(at, piece);
    }
    t += static_cast<char>(line_end);
  }
  r.end = static_cast<std::int32_t>(t.size());
  block.records.push_back(r);
  return block;
}

// ---- Retrieval ----

auto& cursor() { return decom3().error_text_state; }

// The two byte positions go back together: an old record_start would mark the first line as a
// continuation.
void to_first_record() {
  decom3().error_text_first = error_text::first_record;
  cursor()[cursor_word::position] = 0;
  cursor()[cursor_word::record_start] = 0;
}

// The error position corrected by the offset of the last pair of the interface record's
// correction list whose start does not lie beyond it.
std::int32_t corrected_position(std::int32_t position) {
  const std::int32_t* r = interface_record();
  if (position <= 0 || r == nullptr) return position;
  std::int32_t offset = 0;
  // The list must ascend by start, since the search stops at the first pair beyond the position.
  // Each offset replaces the one before instead of adding to it: with the start and offset pairs
  // 1/0, 20/5 and 50/9, position 30 becomes 35.
  for (std::int32_t p = r[iface::position_corrections]; p != 0; p = record(p)[correction::link]) {
    if (record(p)[correction::start] > position) break;
    offset = record(p)[correction::offset];
  }
  return position + offset;
}

// Compares numbers only, so a record that has left the chain is rejected without being read. The
// interface record must exist.
bool on_connection_chain(std::int32_t connection) {
  for (std::int32_t c = interface_record()[iface::connection_chain]; c != 0; c = record(c)[conn::link]) {
    if (c == connection) return true;
  }
  return false;
}

void select_channel_of(const std::int32_t* connection, std::int32_t* status) {
  std::array<std::int32_t, 2> s{0, connection[conn::channel]};
  dsnec4(s.data());
  *status = s[0];
}

// Request 46 into the error-text area, which grows while the engine asks for more room.
std::int32_t ask_engine_texts(std::int32_t session, std::int32_t statement) {
  Decom3& d = decom3();
  for (;;) {
    // Pointer and header are set in every round, because growing replaces the area and the engine
    // has to see the new capacity.
    std::int32_t* area = text_area();
    area[error_text::used] = error_text::request_words;
    // Bytes to words, rounded up: 4096 gives 1024.
    area[error_text::capacity] = (d.error_text_size - 1) / 4 + 1;
    std::array<std::int32_t, 3> r{0, session, statement};
    dserm4(r.data(), area);
    // Only a positive answer asks for more room; 0 and errors go straight back to the caller.
    if (r[0] <= 0) return r[0];
    if (!resize_text_area(2 * d.error_text_size)) return hli_code::area_exhausted;
  }
}

// Appends the OS text for the statements that report one, fills the parameters and puts the
// cursor on the first record.
void finish_text(bool os_text) {
  // An os_error of -1 means there is no operating system error to report. Its text goes in before
  // deesb3 fills the markers, and the cursor is set last, when the text is final.
  if (os_text && interface_record()[iface::os_error] != -1) deoer3(text_area());
  deesb3();
  to_first_record();
}

// Fetches the engine's text of the server-side error: 0, 1 when there is none, or the code
// to return.
std::int32_t fetch_engine_text() {
  auto& c = cursor();
  std::int32_t* r = interface_record();
  std::int32_t session = c[cursor_word::session];
  bool switched = false;
  const std::int32_t statement = c[cursor_word::statement];
  // The chain is searched first because the failed connection's record is read next. If its
  // channel cannot be selected, the request keeps the session of the cursor.
  if (msg_connect_statement(statement) && r[iface::failed_connection] != 0 &&
      on_connection_chain(r[iface::failed_connection])) {
    const std::int32_t* failed = record(r[iface::failed_connection]);
    std::int32_t status = 0;
    select_channel_of(failed, &status);
    if (status == 0) {
      session = failed[conn::session];
      switched = true;
    }
  }
  const std::int32_t status = ask_engine_texts(session, statement);
  // The current connection's channel is selected again before the first return, whatever the
  // request gave; otherwise later requests would go out on the failed connection's channel.
  if (switched) {
    if (const std::int32_t* current = current_connection_record(); current != nullptr) {
      std::int32_t ignored = 0;
      select_channel_of(current, &ignored);
    }
  }
  if (status == hli_code::area_exhausted) return status;
  // A request that succeeds but leaves no readable record counts as failed too.
  const bool failed = status < 0 || read_block(text_area(), text_area_words()).records.empty();
  const std::int32_t server = c[cursor_word::server];
  if (failed) {
    // Server codes 0 to 89 get no composed text. The state is set first, so the next call reports
    // the end instead of asking again.
    if (server >= 0 && server <= 89) {
      c[cursor_word::state] = retrieval_state::engine_text;
      return status < 0 ? status : message_code::no_text;
    }
    if (!store_block(compose(server, statement))) return hli_code::area_exhausted;
    c[cursor_word::state] = retrieval_state::composed;
  } else {
    c[cursor_word::state] = retrieval_state::engine_text;
  }
  finish_text(msg_connect_statement(statement) || statement == os_text_statement);
  return 0;
}

// Hands out the line at the cursor and moves the cursor on.
void next_line(std::int32_t* ret, char* line, std::int32_t* length, bool warning_100) {
  Decom3& d = decom3();
  auto& c = cursor();
  const std::int32_t* area = text_area();
  const std::int32_t words = text_area_words();
  const std::int32_t start = area[error_text::text_start];
  const std::int32_t at = d.error_text_first;
  // The record must lie between the header and the end mark. Anything else closes the retrieval
  // with no_text.
  if (start <= error_text::first_record || start > words || at < error_text::first_record ||
      at + error_text::record_words >= start) {
    d.error_text_first = 0;
    ret[retrieval::result] = message_code::no_text;
    return;
  }
  const auto* text = reinterpret_cast<const std::uint8_t*>(area + start);
  // This function reads the area's words directly and not through read_block, so it has to limit
  // the end itself.
  const std::int32_t end = std::clamp(area[at + text_record::end], 0, 4 * (words - start));
  std::int32_t pos = std::clamp(c[cursor_word::position], 0, end);
  std::int32_t stop = pos;
  while (stop < end && text[stop] != line_end) ++stop;
  // A line longer than line_bytes is cut and its remainder skipped, since the cursor moves on from
  // stop and not from the last byte copied.
  std::int32_t n = std::min(stop - pos, line_bytes);
  std::memcpy(line, text + pos, static_cast<std::size_t>(n));
  if (warning_100) {
    constexpr std::string_view warning = "TAVIK/DB warning 100";
    // The warning is 20 bytes long. A shorter line is first padded with blanks to that length; a
    // longer one keeps what follows its first 20 bytes.
    if (n < static_cast<std::int32_t>(warning.size())) {
      std::memset(line + n, ' ', warning.size() - static_cast<std::size_t>(n));
      n = static_cast<std::int32_t>(warning.size());
    }
    std::memcpy(line, warning.data(), warning.size());
  }
  *length = n;
  ret[retrieval::result] = 0;
  ret[retrieval::code] = area[at + text_record::code];
  ret[retrieval::position] = corrected_position(area[at + text_record::position]);
  ret[retrieval::message_class] = area[at + text_record::message_class];
  // Compared before pos moves. In a first record of 60 bytes with line ends at 29 and 59, the
  // first call starts at 0 and gives 0, the second starts at 30 and gives 1.
  ret[retrieval::continuation] = pos == c[cursor_word::record_start] ? 0 : 1;
  // Steps over the line end; a last line without one stops at the record's end.
  pos = stop < end ? stop + 1 : end;
  if (pos >= end) {
    const std::int32_t next = at + error_text::record_words;
    // The next record counts only if it lies before the end mark and is not the mark itself. A
    // record word of 0 tells deerm4 that this text is used up.
    if (next + error_text::record_words >= start || area[next] == error_text::end_of_records) {
      d.error_text_first = 0;
    } else {
      d.error_text_first = next;
      // Records adjoin, so the next one begins where this one ends.
      c[cursor_word::record_start] = end;
    }
    pos = end;
  }
  c[cursor_word::position] = pos;
}

// The lines of every record of the error-text area with their records' classes.
struct TextLine {
  std::string_view text;
  std::int32_t message_class;
};
// The lines are views into the block's text, so the block must outlive them. A line never crosses
// its record's end, and an empty line between two line ends is kept because demes4 counts lines by
// number.
std::vector<TextLine> area_lines(const TextBlock& block) {
  std::vector<TextLine> lines;
  std::size_t from = 0;
  for (const TextRecord& r : block.records) {
    const auto end = static_cast<std::size_t>(r.end);
    while (from < end) {
      std::size_t stop = block.text.find(static_cast<char>(line_end), from);
      if (stop == std::string::npos || stop > end) stop = end;
      lines.push_back({std::string_view(block.text).substr(from, stop - from), r.message_class});
      from = stop < end ? stop + 1 : end;
    }
  }
  return lines;
}

}  // namespace

std::uint64_t warning_bits() {
  const std::int32_t* r = interface_record();
  if (r == nullptr) return 0;
  // The low word comes first. Each word passes through an unsigned type so that a set top bit does
  // not spread into the upper half: the words 0x80000000 and 1 give 0x180000000.
  return static_cast<std::uint32_t>(r[iface::warning_bits]) |
         (std::uint64_t{static_cast<std::uint32_t>(r[iface::warning_bits + 1])} << 32);
}

std::int32_t error_text_records() {
  return static_cast<std::int32_t>(read_block(text_area(), text_area_words()).records.size());
}

// Records count from 1; a number outside them gives 0.
std::int32_t error_text_code(std::int32_t n) {
  const TextBlock block = read_block(text_area(), text_area_words());
  if (n < 1 || n > static_cast<std::int32_t>(block.records.size())) return 0;
  return block.records[static_cast<std::size_t>(n - 1)].code;
}

}  // namespace tavik::hli

// The line word carries the number in and the answer out, 0 for found, so a caller must set it
// again before asking for the next line. When nothing is found the line buffer stays untouched.
void debmt3(std::int32_t* request, char* line) {
  using namespace tavik::hli;
  const std::int32_t number = request[table_request::line];
  std::optional<std::string> text;
  if (request[table_request::kind] == 1 && request[table_request::selector] == 1) {
    text = table_line(request[table_request::code], number);
  }
  if (!text) {
    request[table_request::line] = table_request::not_found;
    return;
  }
  std::memset(line, ' ', line_bytes);
  // A longer text is cut at line_bytes, and no terminating null is written.
  std::memcpy(line, text->data(), std::min(text->size(), static_cast<std::size_t>(line_bytes)));
  request[table_request::line] = 0;
}

// Codes 90 and -14006, the two login failures, are of class error; every other code is fatal. The
// name stays blank when demaf3_c leaves the position at its preset -1.
void debma3(const std::int32_t* request, char* header, char* name, std::int32_t* message_class) {
  using namespace tavik::hli;
  const std::int32_t code = request[header_request::code];
  *message_class = code == 90 || code == -14006 ? message_class::error : message_class::fatal;
  std::memcpy(header, header_tag.data(), header_tag.size());
  std::memset(name, ' ', function_name_bytes);
  std::int32_t at = -1;
  demaf3_c(&at, maf_mode::code_name, request[header_request::statement], 0);
  if (at < 0) return;
  const std::string_view function = name_at(at).substr(0, function_name_bytes);
  std::memcpy(name, function.data(), function.size());
}

// Composes one message into the caller's area, whose capacity word must be set beforehand. A
// nonzero given takes the code from status[1]; otherwise the interface record supplies code and
// statement, and without that record the code is 0. Status 1 means that the text was cut or could
// not be written.
void deerm3_c(std::int32_t* status, std::int32_t* area, std::int32_t given) {
  using namespace tavik::hli;
  const std::int32_t* r = interface_record();
  std::int32_t code = 0;
  std::int32_t statement = given_code_statement;
  if (given != 0) {
    code = status[1];
  } else if (r != nullptr) {
    code = r[iface::client_error];
    statement = r[iface::error_statement];
  }
  TextBlock block = compose(code, statement);
  const std::int32_t words = area[error_text::capacity];
  status[0] = 0;
  // The bytes left for text after one record, the header and the end mark; negative for a tiny
  // area.
  const std::int32_t room = 4 * (words - error_text::record_words - 4);
  if (static_cast<std::int32_t>(block.text.size()) > room) {
    // Whole lines only: the text is cut after the last line end that fits.
    const auto last = static_cast<std::size_t>(std::max(room - 1, 0));
    // The search starts at the last byte that fits. With room for 50 bytes and line ends at 29 and
    // 69, 30 bytes stay; with no line end inside the room the text becomes empty.
    const std::size_t cut = room <= 0 ? std::string::npos : block.text.rfind(static_cast<char>(line_end), last);
    block.text.resize(cut == std::string::npos ? 0 : cut + 1);
    block.records[0].end = static_cast<std::int32_t>(block.text.size());
    status[0] = 1;
  }
  if (!write_block(block, area, words)) status[0] = 1;
}

// Extends the last record of the area with the operating system's message for the error number in
// the interface record. An area without records is left alone. When there is room for the heading
// but not for the quoted text, the heading goes in by itself.
void deoer3(std::int32_t* area) {
  using namespace tavik::hli;
  const std::int32_t* r = interface_record();
  if (r == nullptr) return;
  const std::int32_t words = area[error_text::capacity];
  TextBlock block = read_block(area, words);
  if (block.records.empty()) return;
  std::string& t = block.text;
  // The steps below take the last byte as a line end, so one is added where it is lacking.
  if (t.empty() || t.back() != static_cast<char>(line_end)) t += static_cast<char>(line_end);
  const std::size_t body_end = t.size() - 1;
  std::size_t line_start = 0;
  if (body_end > 0) {
    // Searching from the byte before the final line end finds the end of the line above; body_end
    // is above 0 here, so the index does not wrap.
    const std::size_t before = t.rfind(static_cast<char>(line_end), body_end - 1);
    line_start = before == std::string::npos ? 0 : before + 1;
  }
  if (body_end - line_start > static_cast<std::size_t>(long_last_line)) {
    t += std::string(blanks_before_text, ' ') + "OS Error message:" + static_cast<char>(line_end);
  } else {
    t.insert(body_end, ", OS Error message:");
  }
  // Counted after the heading went in, so the comparison sees the room really left for the quoted
  // line.
  const std::int32_t used = 4 * (error_text::record_words * static_cast<std::int32_t>(block.records.size()) + 4) +
                            static_cast<std::int32_t>(t.size());
  if (4 * words - used > room_for_os_text) {
    std::array<char, 200> buffer{};
    std::array<std::int32_t, 2> status{};
    std::int32_t length = 0;
    mdrerm_c(status.data(), buffer.data(), 0, &length, static_cast<std::int32_t>(buffer.size()), r[iface::os_error]);
    // A negative length counts by its magnitude, held within the 200 bytes of the buffer.
    std::string text(buffer.data(), static_cast<std::size_t>(std::clamp(length < 0 ? -length : length, 0,
                                                                         static_cast<std::int32_t>(buffer.size()))));
    if (text.size() > static_cast<std::size_t>(most_os_text)) text = text.substr(0, cut_os_text) + "...";
    t += std::string(blanks_before_text, ' ') + '"' + text + '"' + static_cast<char>(line_end);
  }
  block.records.back().end = static_cast<std::int32_t>(t.size());
  write_block(block, area, words);
}

// Replaces the next marker at or after position with a value. Status 0 means replaced, 1 no marker
// found, -1 more than one record, -2 not stored. On success position lies past the inserted text,
// so a marker inside a value is not replaced in turn by the next call.
void desub3_c(std::int32_t* status, std::int32_t* position, const char* text, std::int32_t length) {
  using namespace tavik::hli;
  TextBlock block = read_block(text_area(), text_area_words());
  // Only the first record's end is corrected after the replacement; the ends of further records
  // would no longer match the text.
  if (block.records.size() > 1) {
    *status = -1;
    return;
  }
  const std::size_t from = static_cast<std::size_t>(std::max(*position, 0));
  const std::size_t at = block.records.empty() ? std::string::npos : block.text.find(marker, from);
  if (at == std::string::npos) {
    *status = 1;
    return;
  }
  std::string_view value = msg_trimmed({text, static_cast<std::size_t>(std::max(length, 0))});
  value = value.substr(0, most_parameter);
  const std::string& t = block.text;
  // A marker at byte 0 has no line before it, and at - 1 would wrap.
  const std::size_t before = at == 0 ? std::string::npos : t.rfind(static_cast<char>(line_end), at - 1);
  const std::size_t line_start = before == std::string::npos ? 0 : before + 1;
  std::size_t line_stop = t.find(static_cast<char>(line_end), at);
  if (line_stop == std::string::npos) line_stop = t.size();
  // A comma after the marker stays with the inserted text when the line is broken after it.
  std::size_t consumed = marker.size();
  std::string piece(value);
  if (at + consumed < t.size() && t[at + consumed] == ',') {
    piece += ',';
    ++consumed;
  }
  const std::size_t prefix = at - line_start;
  const std::size_t rest = line_stop - (at + consumed);
  constexpr auto most = static_cast<std::size_t>(line_bytes);
  constexpr auto blanks = static_cast<std::size_t>(blanks_before_text);
  if (prefix + piece.size() + rest > most) {
    const std::string line_break = static_cast<char>(line_end) + std::string(blanks_before_text, ' ');
    // A break may go before the value, after it, or both; the second test counts from the 9 blanks
    // when the first break is made. With 80-byte lines, 29 bytes before the marker, a value of 60
    // and 10 bytes behind it, 89 exceeds 80 and breaks before; then 9 + 60 + 10 = 79 fits and no
    // second break follows.
    const bool before = prefix + piece.size() > most;
    const bool after = rest > 0 && (before ? blanks : prefix) + piece.size() + rest > most;
    // The line break takes the place of this blank; kept, it would push the new line one column
    // further in.
    if (after && t[at + consumed] == ' ') ++consumed;
    piece = (before ? line_break : std::string()) + piece + (after ? line_break : std::string());
  }
  block.text.replace(at, consumed, piece);
  block.records[0].end = static_cast<std::int32_t>(block.text.size());
  if (!store_block(block)) {
    *status = -2;
    return;
  }
  *position = static_cast<std::int32_t>(at + piece.size());
  *status = 0;
}

// Fills the markers of the text in the error-text area. The code of the first record decides which
// name from the interface record goes into the first marker; for -18500 and a database SALES the
// line reads "Database SALES not found in /etc/sqlhosts". Other codes put an empty text there.
void deesb3() {
  using namespace tavik::hli;
  const std::int32_t* r = interface_record();
  const TextBlock block = read_block(text_area(), text_area_words());
  if (r == nullptr || block.records.empty()) return;
  const std::int32_t code = block.records[0].code;
  std::string first;
  if ((code >= -18607 && code <= -18601) || code == -18509 || code == -18501 || code == -18500) {
    first = msg_record_field(r, iface::database_name, name_bytes);
  } else if (code == -18507) {
    first = msg_record_field(r, iface::connection_name, name_bytes);
  } else if (code == -18508) {
    first = msg_record_field(r, iface::connection_name, name_bytes);
    if (first.empty()) first = default_database;
  }
  std::int32_t position = 0;
  std::int32_t status = 0;
  // Called even with an empty value, so that no marker stays in a single-record text. The loop
  // after it removes one marker a round and ends at status 1; an area with several records ends it
  // at once with -1.
  desub3_c(&status, &position, first.data(), static_cast<std::int32_t>(first.size()));
  while (status == 0) desub3_c(&status, &position, "", 0);
}

// A nonzero result word on entry starts a new retrieval; 0 continues the one in the cursor. When
// client and server errors are both set, the client's lines come first, the call after the last of
// them fetches the server's text, and no_text ends the sequence.
void deerm4(std::int32_t* ret, char* line, std::int32_t* length) {
  using namespace tavik::hli;
  namespace cw = cursor_word;
  *length = 0;
  Decom3& d = decom3();
  auto& c = cursor();
  std::int32_t* r = interface_record();
  std::int32_t naming = 0;
  if (ret[retrieval::result] != 0) {
    if (r == nullptr) {
      ret[retrieval::result] = hli_code::bad_interface_record;
      return;
    }
    ret[retrieval::result] = 0;
    d.error_text_first = 0;
    c.fill(0);
    c[cw::state] = retrieval_state::fresh;
    const std::int32_t* current = current_connection_record();
    c[cw::session] = current == nullptr ? 0 : current[conn::session];
    // The codes are copied, so later calls of this retrieval do not depend on the error words of
    // the interface record.
    c[cw::client] = r[iface::client_error];
    c[cw::server] = r[iface::server_error];
    c[cw::statement] = r[iface::error_statement];
    // A communication code reported as the server error is worded on the client side: client 0 and
    // server -21005 become client -21005 and server 0, and the engine is not asked.
    if (c[cw::client] == 0 && msg_communication_code(c[cw::server])) {
      c[cw::client] = c[cw::server];
      c[cw::server] = 0;
    }
    if (c[cw::client] != 0) {
      // The interface's own codes take their texts from its built-in table.
      if (!store_block(compose(c[cw::client], c[cw::statement]))) {
        ret[retrieval::result] = hli_code::area_exhausted;
        return;
      }
      c[cw::state] = retrieval_state::client_text;
      finish_text(c[cw::statement] == 51 || c[cw::statement] == os_text_statement);
      naming = c[cw::client];
    }
  }
  // Either there was no client text or its last line has been handed out.
  if (d.error_text_first == 0) {
    const std::int32_t state = c[cw::state];
    if (r == nullptr || state == retrieval_state::engine_text || state == retrieval_state::composed ||
        c[cw::server] == 0) {
      ret[retrieval::result] = message_code::no_text;
      return;
    }
    if (const std::int32_t status = fetch_engine_text(); status != 0) {
      ret[retrieval::result] = status;
      return;
    }
    // naming is set only in the call that makes a text current, so just the first line of a text
    // can receive the warning.
    naming = c[cw::statement];
  }
  next_line(ret, line, length, naming == dynamic_close);
}

// The entry object has to live until the return: deerm4 works on the shared area and cursor and
// does not test the entry itself.
void dberm4(std::int32_t* ret, char* line, std::int32_t* length) {
  using namespace tavik::hli;
  const InterfaceEntry entry;
  if (!entry.usable()) {
    *length = 0;
    ret[retrieval::result] = hli_code::area_exhausted;
    return;
  }
  deerm4(ret, line, length);
}

// Leaves the engine's text for the four sent words in the error-text area. Status 1 means that the
// area could not grow; the other values are the engine's answer or connection_not_open.
void demes3(std::int32_t* status) {
  using namespace tavik::hli;
  Decom3& d = decom3();
  if (d.state != interface_state::connected || current_connection_record() == nullptr) {
    status[format_status::status] = hli_code::connection_not_open;
    return;
  }
  for (;;) {
    std::int32_t* area = text_area();
    area[error_text::used] = error_text::request_words;
    area[error_text::capacity] = (d.error_text_size - 1) / 4 + 1;
    std::array<std::int32_t, format_status::words> r{0};
    // Copied afresh for each attempt, so changes dsmes4 makes to the array do not reach the next
    // one.
    std::copy_n(status + format_status::sent, 4, r.begin() + 1);
    dsmes4(r.data(), area);
    if (r[0] <= 0) {
      status[format_status::status] = r[0];
      return;
    }
    if (!resize_text_area(2 * d.error_text_size)) {
      status[format_status::status] = 1;
      return;
    }
  }
}

// Hands out one line of an engine message a call, with the caller's values in place of the
// markers. The request carries the progress between calls: the last line and the byte position in
// the values. After the last line it sets restart to 1 with length 0, so a further call begins
// again.
void demes4(std::int32_t* request, const char* parameters, const std::int32_t* parameters_length, char* line,
            std::int32_t* length) {
  using namespace tavik::hli;
  namespace fr = format_request;
  const InterfaceEntry entry;
  *length = 0;
  if (!entry.usable()) return;
  if (request[fr::restart] != 0) {
    request[fr::last_line] = -1;
    request[fr::parameter_position] = 0;
    std::array<std::int32_t, format_status::words> s{0};
    std::copy_n(request + fr::sent, 4, s.begin() + 1);
    demes3(s.data());
    // An engine error and an empty answer are treated alike: the text is composed from the
    // request's code.
    if (s[0] != 0 || read_block(text_area(), text_area_words()).records.empty()) {
      store_block(compose(request[fr::code], given_code_statement));
    }
    request[fr::restart] = 0;
  }
  ++request[fr::last_line];
  const TextBlock block = read_block(text_area(), text_area_words());
  const std::vector<TextLine> lines = area_lines(block);
  if (request[fr::last_line] < 0 || request[fr::last_line] >= static_cast<std::int32_t>(lines.size())) {
    request[fr::restart] = 1;
    return;
  }
  const TextLine& l = lines[static_cast<std::size_t>(request[fr::last_line])];
  const std::string_view work = l.text.substr(0, line_bytes);
  const std::string_view given(parameters, static_cast<std::size_t>(std::max(*parameters_length, 0)));
  std::string out;
  std::size_t from = 0;
  // The search runs over the original line, so a marker inside a value is copied as it stands.
  for (std::size_t at = work.find(marker); at != std::string_view::npos; at = work.find(marker, from)) {
    out += work.substr(from, at - from);
    // Values are separated by line ends. With two values of 3 and 5 bytes the position goes from 0
    // to 4 to 9; there the values are used up and further markers become empty.
    const auto p = std::min(static_cast<std::size_t>(std::max(request[fr::parameter_position], 0)), given.size());
    std::size_t stop = given.find(static_cast<char>(line_end), p);
    if (stop == std::string_view::npos) stop = given.size();
    out += given.substr(p, stop - p);
    request[fr::parameter_position] = static_cast<std::int32_t>(stop < given.size() ? stop + 1 : stop);
    from = at + marker.size();
  }
  out += work.substr(from);
  out.resize(std::min(out.size(), static_cast<std::size_t>(line_bytes)));
  std::memcpy(line, out.data(), out.size());
  *length = static_cast<std::int32_t>(out.size());
  request[fr::message_class] = l.message_class;
}

// Prepares the translation of a code into a state text. The last statement's code selects a
// failure group from 1 to 6 and the warning bits select a kind; both go to lrxlateerror2_c with
// the error table. Without an interface record, group, kind and table are 0.
void detec3_c(std::int32_t code, char* state) {
  using namespace tavik::hli;
  std::int32_t* r = interface_record();
  const std::int32_t table = r == nullptr ? 0 : r[iface::error_table];
  std::int32_t failure = 0;
  switch (r == nullptr ? 0 : r[iface::last_statement_code]) {
    case 51: case 56: case 118: case 119: case 120: failure = 1; break;
    case 52: case 57: case 58: case 59: failure = 2; break;
    case 62: failure = 3; break;
    case 72: failure = 4; break;
    case 73: failure = 5; break;
    case 5: {
      // EXECUTE of a prepared COMMIT or ROLLBACK ends the transaction as those statements do.
      const std::int32_t statement = find_statement(r[iface::current_statement]);
      if (statement != 0 && record(statement)[stmt::type] == 12) failure = 6;
      break;
    }
    default: break;
  }
  // The warning kind: the first of the bits 1, 2, 3, 4, 6, 7, 5 that is set.
  constexpr std::array<std::int32_t, 7> order{1, 2, 3, 4, 6, 7, 5};
  const std::uint64_t bits = warning_bits();
  std::int32_t kind = 0;
  for (std::size_t k = 0; k < order.size() && kind == 0; ++k) {
    // The kind is the place in the order, not the bit number: bits 5 and 7 together give 6 because
    // 7 is tested first, and bit 5 alone gives 7.
    if ((bits >> order[k]) & 1u) kind = static_cast<std::int32_t>(k + 1);
  }
  lrxlateerror2_c(code, kind, failure, dynde3(), table, state);
}

// Reports only whether there is an interface record; it changes nothing else.
void deuec3_c(std::int32_t* status) {
  *status = tavik::hli::interface_record() == nullptr ? tavik::hli::hli_code::not_connected : 0;
}

void delec3_c(std::int32_t* status, std::int32_t /*unused*/, const std::int32_t* table) {
  using namespace tavik::hli;
  std::int32_t* r = interface_record();
  if (r == nullptr) {
    *status = hli_code::not_connected;
    return;
  }
  std::int32_t s[2]{};
  // The load works on the table named in the interface record, so a program without that record is
  // turned away above.
  lrloaderrtable2_c(s, dynde3(), r[iface::error_table], table);
  *status = s[0];
  // Translating once settles the table's lookups before the first statement needs them.
  std::array<char, 5> ignored{};
  // Both translations run whatever the load returned, and their state texts are discarded; status
  // already holds the load's result.
  lrxlateerror2_c(-9000001, 0, 0, dynde3(), r[iface::error_table], ignored.data());
  lrxlateerror2_c(-9000002, 0, 0, dynde3(), r[iface::error_table], ignored.data());
  r[iface::error_table_marks] = 7;
  r[iface::error_table_marks + 1] = 7;
}
