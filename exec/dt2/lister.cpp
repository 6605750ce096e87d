// The program lister: decoding one instruction into a listing line, listing and scanning
// whole programs.
#include "exec/dt2/lister.h"

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string_view>

#include "exec/datop2/instruction_set.h"
#include "exec/dt2/dump_layout.h"
#include "exec/dt2/instruction_display.h"
#include "exec/dt2/listing_output.h"
#include "exec/records/row_access_layout.h"
#include "exec/records/statement_area_layout.h"
#include "runtime/like/like_print.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/sqlstate_soundex.h"
#include "types/decimal/decimal_ops.h"
#include "types/decimal/decimal_stored.h"
#include "types/decimal/decimal_text.h"
#include "types/decimal/numeric_status.h"

namespace tavik::exec {
namespace {

// --- Columns of the listing line -------------------------------------------------------
struct Column {
  // Zero-based character position in the line: col_pc at 0 covers the first four characters of
  // line_start.
  std::int32_t at;
  std::int32_t width;
};
inline constexpr Column col_pc{0, 4};
inline constexpr Column col_mnemonic{6, 5};
inline constexpr Column col_code{12, 3};
inline constexpr Column col_optype{17, 7};
// Lies inside the Optype column (17 to 23), at 20 to 22, so that a two-letter comparison at 17 and
// 18 keeps a blank before the "(R)". It has to be written after the comparison text, which is put
// over the whole column.
inline constexpr Column col_reverse{20, 3};  // "(R)" of a reversed comparison
inline constexpr Column col_tda{25, 4};
inline constexpr Column col_eip{30, 4};
inline constexpr Column col_bo1{35, 5};
inline constexpr Column col_bl1{41, 3};
inline constexpr Column col_bo2{45, 5};
inline constexpr Column col_bl2{51, 3};
inline constexpr Column col_ida{55, 4};
// The x places are overwritten with position, mnemonic and opcode; the colon and the blanks
// between them stay. The text is 15 characters long and ends with the opcode column (12 + 3).
inline constexpr std::string_view line_start = "xxxx: xxxxx  xx";
// End of the last fixed column, IDA: 55 + 4. Appended texts follow from here, so a new or wider
// column at the right end has to raise this value too.
inline constexpr std::int32_t template_length = 59;
// Lines longer than this go out as two lines.
inline constexpr std::int32_t split_at = 79;

inline constexpr std::string_view unknown_mnemonic = "???";
inline constexpr std::string_view damaged_program = "*** Damaged program: the instruction at position ";
inline constexpr std::string_view damaged_program_end = " runs past the program's end";

// --- Optype decoders ---------------------------------------------------------------------
// Texts of codes first, first + 1, ...; an empty text or, with blank_other, a code outside
// the table leaves the column blank, else an unknown code shows as its number.
struct CodeTexts {
  std::string_view name;
  std::int32_t first;
  std::span<const std::string_view> texts;
  bool blank_other;
};

// Codes 1 to 6. A negative code names the same comparison with its operands reversed, which
// put_code marks separately.
inline constexpr std::string_view cmp_texts[] = {"EQ", "GE", "LE", "GT", "LT", "NE"};
inline constexpr std::string_view cond_texts[] = {"EQ", "NU", "BW", "GE", "GT", "LE", "LT",
                                                  "NE", "NN", "NB", "CO", "NC", "LI", "NL"};
inline constexpr std::string_view agg_texts[] = {"max", "min", "sum", "avg", "count"};
inline constexpr std::string_view exact_texts[] = {"approx", "exact"};
inline constexpr std::string_view like_texts[] = {"like", "not like"};
inline constexpr std::string_view null_texts[] = {"null", "not null"};
inline constexpr std::string_view version_texts[] = {"4.2", "5.1", "5.1-esc"};
inline constexpr std::string_view dtarith_texts[] = {"da+li", "da+si", "da-li", "da-si", "ti+si",
                                                     "ti-si", "ts+li", "ts+si", "ts-li", "ts-si"};
inline constexpr std::string_view dtdiff_texts[] = {"da->li", "da->si", "ti->si", "ts->li", "ts->si"};
inline constexpr std::string_view dtconv_texts[] = {"da->ts", "ti->ts", "ts->da", "ts->ti"};
inline constexpr std::string_view dttype_texts[] = {"da", "ti", "ts", "yy", "mo", "dd", "hh", "mi",
                                                    "ss", "ym", "dh", "dm", "ds", "hm", "hs", "ms"};
inline constexpr std::string_view dtfield_texts[] = {"yy", "mo", "dd", "hh", "mi", "ss"};
inline constexpr std::string_view trmode_texts[] = {
    "start explicit", "start implicit", "changes visible", "changes invisible", "read only", "read/write",
    "isolation level read uncommitted", "isolation level read committed", "isolation level repeatable read",
    "isolation level serializable"};
inline constexpr std::string_view trim_texts[] = {"leading", "trail", "both"};
inline constexpr std::string_view trend_texts[] = {"commit", "rollback"};
inline constexpr std::string_view round_texts[] = {"Smooth", "Cut", "Round", "Trunc"};
inline constexpr std::string_view insload_texts[] = {"ins", "load"};
inline constexpr std::string_view scope_texts[] = {"Current", "Session", "System", "Program"};
inline constexpr std::string_view pad_texts[] = {"Pad", "Space", "Null", "Nopad"};
// The one table that starts at code 0. Codes 2 and 3 are known but have no text and leave the
// column blank.
inline constexpr std::string_view see_texts[] = {"State", "Cond", "", "", "Last"};
inline constexpr std::string_view item_texts[] = {
    "Clear",  "Tabid",  "Rouid",  "Triid",   "Conid",   "Colno",   "Parno",  "Cond",    "",
    "Curnam", "Catnam", "Schnam", "Tabnam",  "Colnam",  "TriCat",  "TriSch", "TriNam",  "RouCat",
    "RouSch", "RouNam", "SpeNam", "ParNam",  "ConsCat", "ConsSch", "ConsNam", "Cmd",    "Dyn",
    "ConnNam", "ServName", "TrAct", "More",  "Number",  "NatErr",  "Org",    "SubOrg",  "MsgTxt",
    "MsgLen", "State"};

// The names are the letters between 'o' and the operand number in the display rows, so a name
// cannot contain a digit: Decode::columns cuts the token at the first one. "num", "cmp", "dir",
// "ixdir" and "ixonly" have no table and are handled before this one is searched.
inline constexpr CodeTexts code_decoders[] = {
    {"cond", 1, cond_texts, false},       {"agg", 1, agg_texts, false},
    {"exact", 1, exact_texts, false},     {"like", 1, like_texts, false},
    {"null", 1, null_texts, false},       {"version", 1, version_texts, false},
    {"dtarith", 1, dtarith_texts, false}, {"dtdiff", 1, dtdiff_texts, false},
    {"dtconv", 1, dtconv_texts, false},   {"dttype", 1, dttype_texts, false},
    {"trmode", 1, trmode_texts, false},   {"trim", 1, trim_texts, false},
    {"trend", 1, trend_texts, false},     {"round", 1, round_texts, false},
    {"insload", 1, insload_texts, false}, {"scope", 1, scope_texts, true},
    {"pad", 1, pad_texts, true},          {"see", 0, see_texts, true},
    {"item", 1, item_texts, true},
};

// The text of a code, empty when the table has none.
std::optional<std::string_view> code_text(const CodeTexts& table, std::int32_t code) {
  // Subtracted in 64 bits, since a code comes straight from the program and may be the smallest
  // 32-bit number. With first = 1, code 3 gives index 2, while code 0 gives -1 and is refused.
  const std::int64_t k = static_cast<std::int64_t>(code) - table.first;
  if (k < 0 || k >= static_cast<std::int64_t>(table.texts.size())) return std::nullopt;
  return table.texts[static_cast<std::size_t>(k)];
}

// --- Row instructions --------------------------------------------------------------------
constexpr std::array<bool, opcode_count + 1> make_row_set() {
  // One element more than there are opcodes, so that an opcode is its own index and element 0
  // stays false.
  std::array<bool, opcode_count + 1> set{};
  for (std::string_view m : {"IGN", "IGP", "GNR", "GPR", "GUR", "GNX", "GPX", "LSR", "PFU", "INS",
                             "UPD", "DEL", "LOA", "SRT", "DRP", "ISN", "ISP", "SKP", "RP2", "GUX",
                             "IND", "DLA", "REF", "WFR", "MRG", "FMS", "AGB", "MPR", "ILB"}) {
    set[static_cast<std::size_t>(opcode_of(m))] = true;
  }
  return set;
}
// Being constexpr, the set is built at compile time, where an index beyond the array is a compile
// error instead of a stray write.
inline constexpr std::array<bool, opcode_count + 1> row_set = make_row_set();

inline constexpr std::int32_t op_exc = op::beg;  // BEG anywhere but position 1

// Bytes of an internal decimal number of precision p.
constexpr std::int64_t number_bytes(std::int64_t precision) { return std::max<std::int64_t>(precision, 0) / 2 + 2; }

// --- Writers of the line's columns and texts (the decoder and the exported entries) ------------
using Area = std::span<const std::int32_t>;

// Word k of the TDA (or index area) at 1-based word index w, nothing outside the area.
std::optional<std::int32_t> area_word(Area data, std::int64_t w, std::int32_t k) {
  // Both the word index and the word number come in unchecked, so the sum is formed in 64 bits and
  // then tested at both ends. Index 10 with word 24 reads element 33; an operand of 0 with word 0
  // gives -1 and yields nothing.
  const std::int64_t i = w - 1 + k;
  if (i < 0 || i >= static_cast<std::int64_t>(data.size())) return std::nullopt;
  return data[static_cast<std::size_t>(i)];
}

void put_instruction(ListingLine& line, std::string_view mnemonic, std::int32_t op) {
  line.put_text(col_mnemonic.at, col_mnemonic.width, mnemonic);
  line.put_number(col_code.at, col_code.width, op);
}

// The Optype column through a decoder of codes: "num" shows the number, "cmp" a comparison,
// the others their table's text.
void put_code(ListingLine& line, std::string_view decoder, std::int32_t code) {
  const auto [at, width] = col_optype;
  if (decoder == "num") return line.put_number(at, width, code);
  if (decoder == "cmp") {
    // Widened before the negation, because the smallest 32-bit number has no positive counterpart.
    // Code -3 gives magnitude 3 and shows "LE" followed by "(R)"; codes 0 and 7 are no comparisons
    // and show as numbers.
    const std::int64_t magnitude = code < 0 ? -static_cast<std::int64_t>(code) : code;
    if (magnitude < 1 || magnitude > static_cast<std::int64_t>(std::size(cmp_texts))) {
      return line.put_number(at, width, code);
    }
    line.put_text(at, width, cmp_texts[static_cast<std::size_t>(magnitude - 1)]);
    if (code < 0) line.put_text(col_reverse.at, col_reverse.width, "(R)");
    return;
  }
  for (const CodeTexts& table : code_decoders) {
    if (table.name != decoder) continue;
    const auto text = code_text(table, code);
    // An empty text found in the table counts as known and is written as a blank column; only a
    // code without an entry goes on to the blank_other choice. A decoder name that matches no
    // table leaves the column as it was.
    if (text) return line.put_text(at, width, *text);
    if (!table.blank_other) line.put_number(at, width, code);
    return;
  }
}

// A datetime field code in the TDA column.
void put_field(ListingLine& line, std::int32_t code) {
  const auto text = code_text({"dtfield", 1, dtfield_texts, false}, code);
  if (text) return line.put_text(col_tda.at, col_tda.width, *text);
  line.put_number(col_tda.at, col_tda.width, code);
}

// "Ix-Only" in the Optype column when word 0 of the TDA is non-zero.
void put_ixonly(ListingLine& line, Area data, std::int32_t tda) {
  // A TDA outside the data area counts as word 0 and gives the empty text, unlike put_direction,
  // which then leaves the column untouched.
  const auto word = area_word(data, tda, tda::first_word);
  line.put_text(col_optype.at, col_optype.width, word.value_or(0) != 0 ? "Ix-Only" : "");
}

// The TDA's scan state in the Optype column.
void put_direction(ListingLine& line, Area data, std::int32_t tda) {
  const auto state = area_word(data, tda, tda::status);
  if (!state) return;
  // Negative, zero and positive states are told apart; the size of the value plays no part.
  line.put_text(col_optype.at, col_optype.width, *state < 0 ? "next" : *state == 0 ? "next(p)" : "current");
}

// The TDA column; a row instruction passes its trace block, which learns the TDA.
void put_tda(ListingLine& line, std::int32_t operand, std::int32_t* trace) {
  line.put_number(col_tda.at, col_tda.width, operand);
  if (trace == nullptr) return;
  // Recorded whether or not r-trace is on, because the filter of dttin2_c relies on it to
  // recognise instructions that work on a TDA. Only the pending mark depends on r-trace.
  trace[trace::last_tda] = operand;
  if (trace[trace::r_trace] != 0) trace[trace::record_pending] = 1;
}

void put_eip(ListingLine& line, std::int64_t target) { line.put_number(col_eip.at, col_eip.width, target); }

// The table or index id (word 24) of the area at 1-based word index `operand`.
void append_area_id(ListingLine& line, Area data, std::int32_t operand) {
  // Outside the area nothing is appended, so a label written before, such as " tableid=", stays
  // without a number.
  if (const auto id = area_word(data, operand, tda::handle_second)) line.append_number(*id);
}

// --- One decode ------------------------------------------------------------------------------
class Decode {
 public:
  // Keeps pointers to the caller's instruction, data and trace block, which must outlive the
  // object. `length` is the instruction's word count and bounds every operand read; the caller has
  // already checked that so many words are available.
  Decode(const std::int32_t* ins, std::int32_t length, std::span<const std::int32_t> data, std::int32_t pc,
         std::int32_t* trace, std::int32_t mode)
      : ins_(ins), length_(length), data_(data), pc_(pc), trace_(trace), mode_(mode) {}

  ListingLine line;
  // Offset from the instruction's own position, set by the 'e' and 'a' tokens. It stays 0 for an
  // instruction without a target.
  std::int64_t branch = 0;

  void columns(std::string_view tokens, std::int32_t op, std::int32_t capacity);
  void appended(std::string_view text);

 private:
  // Operand 0 would be the opcode word, so a token without a number reads as 0 and never as the
  // opcode. An operand past the instruction's length is 0 as well.
  std::int32_t operand(std::int32_t n) const { return n >= 1 && n < length_ ? ins_[n] : 0; }
  // The data area's word at a 0-based index.
  std::optional<std::int32_t> data_word(std::int64_t index) const { return area_word(data_, index + 1, 0); }
  bool run_time() const { return mode_ == decode::mode_run_time; }
  void optype(std::string_view name, std::int32_t n);
  void value(std::int64_t byte_offset, std::int32_t precision);
  void pattern(std::int32_t n, std::int32_t capacity) const;

  const std::int32_t* ins_;
  std::int32_t length_;
  std::span<const std::int32_t> data_;
  std::int32_t pc_;
  std::int32_t* trace_;
  std::int32_t mode_;
};

void Decode::optype(std::string_view name, std::int32_t n) {
  const std::int32_t code = operand(n);
  // "ixdir" means two things: while listing it shows whether the access is index-only, at run time
  // it shows the scan state. This test has to come first, so that the one below meets "ixdir" at
  // run time only. Plain "dir" writes nothing in a listing, where no scan is under way.
  if (name == "ixonly" || (name == "ixdir" && !run_time())) return put_ixonly(line, data_, code);
  if (name == "dir" || name == "ixdir") {
    if (run_time()) put_direction(line, data_, code);
    return;
  }
  put_code(line, name, code);
}

// Appends the decimal number at a zero-based byte offset of the data area. Precision p takes p / 2
// + 2 bytes in integer division, so precision 5 needs 4 bytes and at offset 96 the area must hold
// at least 100.
void Decode::value(std::int64_t byte_offset, std::int32_t precision) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data_.data());
  const std::int64_t data_bytes = 4 * static_cast<std::int64_t>(data_.size());
  // A value that does not lie in the data area is not read; an invalid precision is not
  // read either and shows NULL.
  const bool outside = byte_offset < 0 || byte_offset + number_bytes(precision) > data_bytes;
  if (valid_precision(precision) && outside) return;
  const std::int32_t desc[3] = {static_cast<std::int32_t>(byte_offset), precision, -1};
  std::int32_t status = 0;
  std::int32_t needed = 0;
  std::int32_t scale = 0;
  // Asks first for the digits needed and the scale, as both decide the width and form of the
  // conversion below. A status other than exact shows as NULL.
  mdrprx(&status, bytes, desc, &needed, &scale);
  if (status != num_exact) return line.append(" value=NULL");
  line.append(" value=");
  // Five digits with scale 2 give width 7 and mode 2; with scale 0, width 6 and mode -2; with
  // scale -3, width 12 and mode -1. The width also sets the length of the text taken from `field`,
  // so it must not exceed that array.
  const std::int32_t width = needed + (scale > 0 ? 2 : scale < 0 ? 7 : 1);
  const std::int32_t scale_mode = scale == 0 ? -2 : scale < 0 ? -1 : scale;
  std::array<char, 64> field{};
  mdrccx_c(&status, reinterpret_cast<std::uint8_t*>(field.data()), 0, width, scale_mode, bytes, desc);
  std::string_view text(field.data(), static_cast<std::size_t>(width));
  // The label already ends in '=', so one leading blank of the converted field is dropped.
  if (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  line.append(text);
}

void Decode::pattern(std::int32_t n, std::int32_t capacity) const {
  // Patterns are printed only when the listing goes to the event log (capacity 0); a stored
  // listing shows just the operand, as PPA. Without a SQL pool there is nothing to print.
  if (capacity != 0 || dbdyn2 == nullptr) return;
  // Two one-based indexes in a row: the operand names a word of the data area, and that word names
  // a record of the pool. Operand 12 reads data element 11; if that holds 501, the pattern starts
  // at dbdyn2 + 500. Zero or a negative index means no pattern.
  const auto index = data_word(static_cast<std::int64_t>(operand(n)) - 1);
  if (!index || *index <= 0) return;
  const std::int32_t words = tavik::sql_pool_record_words(dbdyn2, *index);
  if (words <= 0) return;
  // Both the pattern's record and its literals in the data area may be damaged.
  tavik::like::print_external({dbdyn2 + (*index - 1), static_cast<std::size_t>(words)},
                              {reinterpret_cast<const std::uint8_t*>(data_.data()), 4 * data_.size()});
}

// Reads the number after a token's letters.
std::int32_t token_number(std::string_view digits) {
  // Stops at the first character that is no digit, and gives 0 for an empty text, which operand()
  // answers with 0.
  std::int32_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') break;
    n = 10 * n + (c - '0');
  }
  return n;
}

// Runs through the blank-separated tokens of a display row and fills one column for each, except
// 'p', which prints to the log at once and so ahead of the instruction's own line. `op` must be a
// valid opcode, since it indexes row_set.
void Decode::columns(std::string_view tokens, std::int32_t op, std::int32_t capacity) {
  while (!tokens.empty()) {
    const std::size_t blank = tokens.find(' ');
    const std::string_view token = tokens.substr(0, blank);
    tokens = blank == std::string_view::npos ? std::string_view{} : tokens.substr(blank + 1);
    if (token.empty()) continue;
    // Splits a token into letters and operand number: in "odir1" the first digit is at 4, so the
    // decoder name is the three characters from 1 on, "dir", and the operand is 1.
    const std::size_t digits = token.find_first_of("0123456789");
    const std::int32_t n = digits == std::string_view::npos ? 0 : token_number(token.substr(digits));
    const std::int32_t v = operand(n);
    switch (token.front()) {
      case 'o': optype(token.substr(1, digits - 1), n); break;
      // Some instructions show a TDA without being row instructions, TRM for example. They pass no
      // trace block, so they neither mark a pending record nor get through the filter of dttin2_c.
      case 't': put_tda(line, v, row_set[static_cast<std::size_t>(op)] ? trace_ : nullptr); break;
      case 'x': put_field(line, v); break;
      case 'e':
        branch = v;
        put_eip(line, static_cast<std::int64_t>(pc_) + v);
        break;
      case 'a':
        // The operand is absolute, so the offset is worked out to make position + branch equal the
        // target again, as the callers expect. At position 10 an operand of 41 gives target 42 and
        // branch 32.
        branch = static_cast<std::int64_t>(v) + 1 - pc_;
        put_eip(line, static_cast<std::int64_t>(v) + 1);
        break;
      case 'b': line.put_number(col_bo1.at, col_bo1.width, v); break;
      case 'l': line.put_number(col_bl1.at, col_bl1.width, v); break;
      case 'B': line.put_number(col_bo2.at, col_bo2.width, v); break;
      case 'L': line.put_number(col_bl2.at, col_bl2.width, v); break;
      case 'i': line.put_number(col_ida.at, col_ida.width, v); break;
      case 'p': pattern(n, capacity); break;
      default: break;
    }
  }
}

// Copies the text up to each '%' and then replaces the escape. It must run after columns(), since
// it adds to the end of the line instead of writing to fixed places.
void Decode::appended(std::string_view text) {
  while (!text.empty()) {
    const std::size_t escape = text.find('%');
    line.append(text.substr(0, escape));
    if (escape == std::string_view::npos) return;
    text.remove_prefix(escape + 1);
    if (text.empty()) return;
    const char kind = text.front();
    // A digit directly after '%' is no kind but the start of the operand number, so it is left in
    // place. "%t1" has kind 't' and operand 1; "%4" has kind '4', reads operand 4 and falls to the
    // default case, which shows it in decimal.
    if (kind < '0' || kind > '9') text.remove_prefix(1);
    // When the number ends the text, the search finds nothing and the minimum turns that into the
    // text's length.
    const std::size_t end = std::min(text.find_first_not_of("0123456789"), text.size());
    const std::int32_t n = token_number(text.substr(0, end));
    text.remove_prefix(end);
    const std::int32_t v = operand(n);
    switch (kind) {
      case 't':
      case 'i': append_area_id(line, data_, v); break;
      case 'v':
        // Live values exist only while the program runs, so a listing leaves them out. The operand
        // is a byte offset and the next operand the precision.
        if (run_time()) value(v, operand(n + 1));
        break;
      case 'k':
        if (run_time()) {
          const auto area = data_word(constant_area_word);
          // The data word holds the one-based word index of the constant area, and the operand is
          // a byte offset within that area. Area 101 and offset 8 give byte 4 * 100 + 8 = 408 of
          // the data area.
          if (area) value(4 * (static_cast<std::int64_t>(*area) - 1) + v, operand(n + 1));
        }
        break;
      case 'f': line.append_number(static_cast<std::int64_t>(pc_) + v); break;
      case 'r': line.append_field(v, 7); break;
      case 's': {
        // This operand is a zero-based word index, unlike the one-based indexes of TDAs and
        // patterns. The word is shown in a listing as well as at run time.
        const auto word = data_word(v);
        if (!word) break;
        // One word holds either kind of condition: if it is an encoded sqlstate, it is turned back
        // into its five characters, else it is shown as a number. The characters have no
        // terminator and are passed on with their length.
        if (lrissqlstate2_c(*word) != 0) {
          std::array<char, 5> state{};
          std::int32_t status[2] = {0, -1};
          lrintsqlstate2_c(status, state.data(), 0, *word);
          line.append(" sqlstate=");
          line.append({state.data(), state.size()});
        } else {
          line.append(" sqlcode=");
          line.append_field(*word, 7);
        }
        break;
      }
      default: line.append_number(v); break;
    }
  }
}

void print(const ListingLine& line, std::int32_t* output) {
  std::string_view text = line.text();
  // Exactly 79 characters still go out as one line; 100 become 79 and 21. There is a single cut,
  // so the second part takes the whole rest, and the cut ignores word boundaries.
  if (static_cast<std::int32_t>(text.size()) > split_at) {
    write_line(text.substr(0, split_at), output);
    text.remove_prefix(split_at);
  }
  write_line(text, output);
}

}  // namespace

// The range test has to come first, as it guards the index into the set.
bool is_row_instruction(std::int32_t op) { return is_opcode(op) && row_set[static_cast<std::size_t>(op)]; }

}  // namespace tavik::exec

using namespace tavik::exec;

// Decodes one instruction: checks that it lies within `available` words, builds the line from the
// opcode's display row and prints it unless the mode is scan or the filter holds it back. Status,
// length and branch go back in `result`, whose mode word is input and stays unchanged. `output`
// must be a descriptor even when scanning, because its capacity is read for the pattern print.
TAVIK_API void dttin2_c(std::int32_t* result, const std::int32_t* instruction, std::int32_t available,
                        const std::int32_t* data, std::int32_t data_words, std::int32_t pc, std::int32_t* trace,
                        std::int32_t filter, std::int32_t* output) {
  const std::int32_t mode = result[decode::mode];
  // Stands in for a missing trace block, so that the code below can mark it without asking. It
  // starts at zero on each call, so the filter still works without a caller's block.
  std::array<std::int32_t, trace::words> no_trace{};
  if (trace == nullptr) trace = no_trace.data();
  // Cleared before anything can return, so a refused instruction reports length 0 and branch 0.
  result[decode::status] = 0;
  result[decode::length] = 0;
  result[decode::branch] = 0;
  const std::int32_t op = available >= 1 ? instruction[0] : 0;
  const bool known = is_opcode(op) && display::rows[static_cast<std::size_t>(op - 1)] != display::unknown;
  const std::int32_t length = known ? instruction_info(op).length : 0;
  // An unknown opcode has length 0 and does not come in here; it gets a line of its own below.
  // Both cases report the same status. The damage message ignores the filter and goes out in one
  // piece.
  if (available < 1 || length > available) {
    // The program was cut or damaged: name the place instead of reading past its end.
    result[decode::status] = decode::err_unknown_opcode;
    if (mode == decode::mode_scan) return;
    ListingLine damage;
    damage.start(damaged_program);
    damage.append_number(pc);
    damage.append(damaged_program_end);
    write_line(damage.text(), output);
    return;
  }
  // A missing data area or a negative size becomes an empty area, in which each lookup finds
  // nothing.
  const std::size_t area_words = data != nullptr ? static_cast<std::size_t>(std::max(data_words, 0)) : 0;
  const std::span<const std::int32_t> area(data, area_words);
  Decode d(instruction, length, area, pc, trace, mode);
  d.line.start(line_start);
  // Covers the 59 - 15 = 44 characters from the end of the start text to the end of the IDA
  // column.
  d.line.put_text(line_start.size(), template_length - static_cast<std::int32_t>(line_start.size()), "");
  d.line.put_number(col_pc.at, col_pc.width, pc);
  if (length == 0) {
    put_instruction(d.line, unknown_mnemonic, op);
    result[decode::status] = decode::err_unknown_opcode;
  } else {
    std::string_view mnemonic = instruction_info(op).mnemonic;
    // BEG and EXC share one opcode and are told apart by position alone. EXC also counts as an
    // end, while BEG at position 1 must not, or a scan could stop at the first instruction.
    if (op == op_exc && pc != 1) {
      mnemonic = "EXC";
      result[decode::status] = decode::end_type;
    }
    if (op == op::exi || op == op::end || op == op::exn) result[decode::status] = decode::end_type;
    put_instruction(d.line, mnemonic, op);
    const std::string_view row = display::rows[static_cast<std::size_t>(op - 1)];
    const std::size_t bar = row.find('|');
    d.columns(row.substr(0, bar), op, output[listing::capacity]);
    // These instructions have two targets, shown as EIP (operand 6) and FIP (operand 7), but
    // columns() records only the first. The farther one is kept, so that a scan does not end
    // before it: offsets 12 and 30 give 30. This has to follow columns(), which would overwrite
    // it.
    if (op == op::nn2 || op == op::cc2 || op == op::cn2) d.branch = std::max(instruction[6], instruction[7]);
    if (bar != std::string_view::npos) d.appended(row.substr(bar + 1));
  }
  if (mode != decode::mode_scan) {
    if (filter != 1) {
      print(d.line, output);
    } else if (trace[trace::last_tda] != 0) {
      trace[trace::last_tda] = 0;
      print(d.line, output);
    }
  }
  result[decode::length] = length;
  result[decode::branch] = static_cast<std::int32_t>(d.branch);
}

// Lists a program from word 1. `mode` is not the lister's decode mode: 0 stops at the last
// reachable end, 1 stops where a word -1 follows an instruction, and other values go on to the end
// of the program's words. Data values are not shown, as each instruction is decoded in listing
// mode.
TAVIK_API void dtdmp2_c(const std::int32_t* program, std::int32_t program_words, const std::int32_t* data,
                        std::int32_t data_words, std::int32_t mode, std::int32_t filter, std::int32_t* output) {
  dthea2(output);
  std::array<std::int32_t, trace::words> trace{};
  std::int64_t farthest = 0;
  std::int32_t position = 1;
  while (position <= program_words) {
    std::int32_t result[decode::words] = {0, 0, 0, decode::mode_listing};
    dttin2_c(result, program + (position - 1), program_words - position + 1, data, data_words, position,
             trace.data(), filter, output);
    // Such an instruction has length 0, so going on would decode the same position forever. Its
    // line or message has been written by then.
    if (result[decode::status] == decode::err_unknown_opcode) return;
    // The farthest target of the branches met so far; backward branches never lower it. After a
    // jump at 5 with offset 20 it is 25, so an EXI at 18 does not end the listing, but one at 25
    // does, if nothing leads farther.
    farthest = std::max(farthest, static_cast<std::int64_t>(position) + result[decode::branch]);
    if (mode == 0 && (result[decode::status] < 0 ||
                      (result[decode::status] == decode::end_type && position >= farthest))) {
      return;
    }
    position += result[decode::length];
    // Tested only between instructions, so an operand of -1 does not end the listing. The bound is
    // checked before the word is read.
    if (mode == 1 && position <= program_words && program[position - 1] == -1) return;
  }
}

// Finds the end of a program without printing instruction lines. `result` receives the one-based
// position after the last instruction, or the negative status of one that cannot be decoded. If
// the words run out first, the position is *program_words + 1; an empty program gives 1.
TAVIK_API void dteop2(std::int32_t* result, const std::int32_t* program, const std::int32_t* program_words,
                      const std::int32_t* data, const std::int32_t* data_words, std::int32_t* output) {
  std::array<std::int32_t, trace::words> trace{};
  std::int64_t farthest = 0;
  std::int32_t position = 1;
  while (position <= *program_words) {
    std::int32_t decoded[decode::words] = {0, 0, 0, decode::mode_scan};
    dttin2_c(decoded, program + (position - 1), *program_words - position + 1, data, *data_words, position,
             trace.data(), 0, output);
    if (decoded[decode::status] < 0) {
      *result = decoded[decode::status];
      return;
    }
    farthest = std::max(farthest, static_cast<std::int64_t>(position) + decoded[decode::branch]);
    position += decoded[decode::length];
    // The position has already moved past the end instruction, hence "greater" where dtdmp2_c
    // compares the start with "at least". With a target at 25 and a two-word EXI at 23, the
    // position is 25, which is not greater, so the code at 25 is scanned as well.
    if (decoded[decode::status] == decode::end_type && position > farthest) break;
  }
  *result = position;
}

// --- Writers of the listing line ---------------------------------------------------------
namespace {

// Runs a writer on the caller's line of *length characters (at most 160) and stores the
// grown line back.
template <class Write>
void on_line(char* line, std::int32_t* length, Write&& write) {
  // Works on a copy and writes the result back, so the caller's buffer must have room for the
  // grown line, up to the full line size. No terminator is stored; the length tells where the line
  // ends.
  ListingLine l;
  // A negative length counts as an empty line, and a length beyond the line size is cut to it
  // before the buffer is read.
  l.start({line, static_cast<std::size_t>(std::clamp(*length, 0, ListingLine::size))});
  write(l);
  std::copy_n(l.text().data(), l.length(), line);
  *length = l.length();
}

Area area_of(const std::int32_t* data, std::int32_t words) {
  return data != nullptr ? Area(data, static_cast<std::size_t>(std::max(words, 0))) : Area{};
}

std::string_view text_of(const char* text, std::int32_t offset, std::int32_t length) {
  // A null text, a negative offset or a length of 0 or less gives an empty text, so a writer can
  // be called with nothing to write. The offset counts characters from 0.
  if (text == nullptr || offset < 0 || length <= 0) return {};
  return {text + offset, static_cast<std::size_t>(length)};
}

// `decoder` must be "num", "cmp" or a name from code_decoders; another name changes nothing in the
// line.
void code_writer(char* line, std::int32_t* length, std::string_view decoder, std::int32_t code) {
  on_line(line, length, [&](ListingLine& l) { put_code(l, decoder, code); });
}

}  // namespace

TAVIK_API void dtins2_c(char* line, std::int32_t* line_length, const char* mnemonic, std::int32_t offset,
                        std::int32_t length, std::int32_t opcode) {
  on_line(line, line_length,
          [&](ListingLine& l) { put_instruction(l, text_of(mnemonic, offset, length), opcode); });
}

TAVIK_API void dtcci2_c(char* line, std::int32_t* line_length, std::int32_t value, std::int32_t column,
                        std::int32_t width) {
  on_line(line, line_length, [&](ListingLine& l) { l.put_number(column, width, value); });
}

TAVIK_API void dtapi2_c(char* line, std::int32_t* line_length, std::int32_t value) {
  on_line(line, line_length, [&](ListingLine& l) { l.append_number(value); });
}

TAVIK_API void dtapc2_c(char* line, std::int32_t* line_length, const char* text, std::int32_t offset,
                        std::int32_t length) {
  on_line(line, line_length, [&](ListingLine& l) { l.append(text_of(text, offset, length)); });
}

// With a trace block the operand is also recorded there, as for a row instruction; a null block
// writes the column alone.
TAVIK_API void dttda2_c(char* line, std::int32_t* line_length, std::int32_t operand, std::int32_t* trace) {
  on_line(line, line_length, [&](ListingLine& l) { put_tda(l, operand, trace); });
}

TAVIK_API void dtcid2_c(char* line, std::int32_t* line_length, std::int32_t operand) {
  on_line(line, line_length, [&](ListingLine& l) { put_tda(l, operand, nullptr); });
}

TAVIK_API void dteip2_c(char* line, std::int32_t* line_length, std::int32_t pc, std::int32_t offset) {
  on_line(line, line_length, [&](ListingLine& l) { put_eip(l, static_cast<std::int64_t>(pc) + offset); });
}

TAVIK_API void dtida2_c(char* line, std::int32_t* line_length, std::int32_t operand) {
  on_line(line, line_length, [&](ListingLine& l) { l.put_number(col_ida.at, col_ida.width, operand); });
}

TAVIK_API void dttid2_c(char* line, std::int32_t* line_length, const std::int32_t* data,
                        std::int32_t data_words, std::int32_t tda) {
  on_line(line, line_length, [&](ListingLine& l) {
    l.append(" tableid=");
    append_area_id(l, area_of(data, data_words), tda);
  });
}

// Takes two operands: `tda` decides the "Ix-Only" mark, `index` names the area whose id is
// appended.
TAVIK_API void dtiid2_c(char* line, std::int32_t* line_length, const std::int32_t* data,
                        std::int32_t data_words, std::int32_t tda, std::int32_t index) {
  on_line(line, line_length, [&](ListingLine& l) {
    put_ixonly(l, area_of(data, data_words), tda);
    l.append(" indexid=");
    append_area_id(l, area_of(data, data_words), index);
  });
}

// Outside run-time mode the line and its length stay untouched.
TAVIK_API void dttdc2_c(char* line, std::int32_t* line_length, const std::int32_t* data,
                        std::int32_t data_words, std::int32_t tda, std::int32_t mode) {
  if (mode != decode::mode_run_time) return;
  on_line(line, line_length, [&](ListingLine& l) { put_direction(l, area_of(data, data_words), tda); });
}

TAVIK_API void dtdtx2_c(char* line, std::int32_t* line_length, std::int32_t code) {
  on_line(line, line_length, [&](ListingLine& l) { put_field(l, code); });
}

TAVIK_API void dtcop2_c(char* line, std::int32_t* line_length, std::int32_t code) {
  code_writer(line, line_length, "cmp", code);
}
// This entry and those below differ only in their table. Codes start at 1, so here 1 shows "max"
// and 5 "count", and a code outside the table shows as its number.
TAVIK_API void dtfop2_c(char* line, std::int32_t* line_length, std::int32_t code) {
  code_writer(line, line_length, "agg", code);
}
TAVIK_API void dtaop2_c(char* line, std::int32_t* line_length, std::int32_t code) {
  code_writer(line, line_length, "exact", code);
}
TAVIK_API void dtmop2_c(char* line, std::int32_t* line_length, std::int32_t code) {
  code_writer(line, line_length, "like", code);
}
TAVIK_API void dtdao2_c(char* line, std::int32_t* line_length, std::int32_t code) {
  code_writer(line, line_length, "dtarith", code);
}
TAVIK_API void dtddo2_c(char* line, std::int32_t* line_length, std::int32_t code) {
  code_writer(line, line_length, "dtdiff", code);
}
TAVIK_API void dtdtt2_c(char* line, std::int32_t* line_length, std::int32_t code) {
  code_writer(line, line_length, "dtconv", code);
}
TAVIK_API void dtdty2_c(char* line, std::int32_t* line_length, std::int32_t code) {
  code_writer(line, line_length, "dttype", code);
}
TAVIK_API void dttrm2_c(char* line, std::int32_t* line_length, std::int32_t code) {
  code_writer(line, line_length, "trmode", code);
}
TAVIK_API void dttro2_c(char* line, std::int32_t* line_length, std::int32_t code) {
  code_writer(line, line_length, "trim", code);
}
TAVIK_API void dttrr2_c(char* line, std::int32_t* line_length, std::int32_t code) {
  code_writer(line, line_length, "trend", code);
}
TAVIK_API void dtpop2_c(char* line, std::int32_t* line_length, std::int32_t code) {
  code_writer(line, line_length, "round", code);
}
TAVIK_API void dtilf2_c(char* line, std::int32_t* line_length, std::int32_t code) {
  code_writer(line, line_length, "insload", code);
}
