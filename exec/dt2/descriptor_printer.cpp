// The section descriptor printer.
#include "exec/dt2/descriptor_printer.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <utility>
#include <optional>
#include <string_view>

#include "exec/dt2/dump_layout.h"
#include "exec/dt2/listing_output.h"
#include "exec/records/call_status_layout.h"
#include "exec/records/row_access_layout.h"
#include "runtime/pool/sql_pool.h"
#include "runtime/text/event_log.h"

namespace tavik::exec {
namespace {

// Prints a compiled program's header by walking one SQL-pool record section by section. dtdsd2_c
// writes the title, then Printer::print runs the sections in a fixed order; they share no changing
// state, only the record, its length and the output. Descriptor words are read through at(), which
// throws OutOfRange for a word outside the record, and the entry point turns that into one last
// line. Lines already written stay in the output, while a line still being built when the throw
// comes is lost.
struct WordLabel {
  std::string_view label;  // after the word number
  // Label length plus width is 40 for every entry, so all values end in the same column: 30 + 10
  // for most, 33 + 7 for word 17. A value too wide for its field prints as asterisks.
  std::int32_t width;
};
// Descriptor words 0..21: "xxxx" (the word number) + label + the value right-aligned.
inline constexpr std::array<WordLabel, 22> word_labels{{
    {": Section identifier:         ", 10},
    {": Program is of type:         ", 10},
    {": Program start word offset:  ", 10},
    {": Storage word offset:        ", 10},
    {": Storage size:               ", 10},
    {": Constant storage size:      ", 10},
    {": Permanent table list start: ", 10},
    {": Permanent table list size:  ", 10},
    {": Temporary table list start: ", 10},
    {": Temporary table list size:  ", 10},
    {": Dynamic list start:         ", 10},
    {": Dynamic list size:          ", 10},
    {": Input parameter list start: ", 10},
    {": Input parameter list size:  ", 10},
    {": Output parameter list start:", 10},
    {": Output parameter list size: ", 10},
    {": Read set id byte offset:    ", 10},
    {": Compound stack storage offset: ", 7},
    {": Compound hierarchy offset:  ", 10},
    {": Call status descriptor offset: ", 7},
    {": Current user name offset: ", 12},
    {": Collation descriptor list: ", 11},
}};

// An unlisted type adds nothing, so the line simply ends after the number: type 2 gives "2 -
// select update", type 11 gives "11".
std::string_view program_type_text(std::int32_t type) {
  switch (type) {
    case 1: return " - select";
    case 2: return " - select update";
    case 3: return " - insert one";
    case 4: return " - insert many";
    case 5: return " - update one";
    case 6: return " - update many";
    case 7: return " - update all";
    case 8: return " - delete one";
    case 9: return " - delete many";
    case 10: return " - delete all";
    case 15: return " - level 2";
    case 16: return " - select delete";
    case 77: case 84: case 85: return " - call";
    default: return "";
  }
}

// A negative type is the reversed form of the positive one. An unknown type gives an empty text,
// and the caller then still prints the package number in brackets.
std::string_view package_type_text(std::int32_t type) {
  switch (type) {
    case 0: return "NOT USED";
    case 1: return "BINARY";
    case 2: return "CHAR";
    case 3: return "NCHAR";
    case -1: return "REVERSE BINARY";
    case -2: return "REVERSE CHAR";
    case -3: return "REVERSE NCHAR";
    default: return "";
  }
}

// Indexed by type - 1, so the order is fixed by the types 1 to 9; the caller checks the range
// against the size of this array.
inline constexpr std::string_view csd_type_texts[] = {
    "Cursor (1)", "Cursor (2)", "Procedure (3)", "Atomic (4)", "Trigger (5)", "Cursor with hold (6)",
    "Scrollable cursor with hold (7)", "Cursor for call with hold (8)", "Scrollable cursor for call with hold (9)"};

// The x runs mark the fields that put_number overwrites by column: 7 for the word number, then 13
// and 26, and 39 in the chain form. Changing the blanks here means changing those columns too.
inline constexpr std::string_view entry_template = "       xxxx: xxxxxxxxxxx  xxxxxxxxxxx";
inline constexpr std::string_view chain_template = "       xxxx: xxxxxxxxxxx  xxxxxxxxxxx  xxxxxxxxxxx";
// Used both for compound entries and for the EHD entries below them; the columns are 7, 13, 27, 37
// and 54.
inline constexpr std::string_view compound_template =
    "       xxxx: xxxxxxxxxxx   xxxxxxx   xxxxxxxxxx       xxxxxxxxxxx";
inline constexpr std::string_view compound_heading_1 =
    "      Start  Compound      Compound  Index to         Index to EHD";
inline constexpr std::string_view compound_heading_2 =
    "             statement id  type      surrounding CSH  of compound";
inline constexpr std::string_view ehd_heading =
    "      Start  Next          Class     MAE address      Nr of SQL-states";

// A word that lies outside the record it was read from: ends the print.
struct OutOfRange {
  // Kept in 64 bits, as at() receives it, so the message names the position that was really asked
  // for, even a negative one or one beyond 32 bits.
  std::int64_t word;
};

class Printer {
 public:
  // The record length is taken from the pool once, here, and limits every later descriptor read.
  // Without running storage the storage length is 0 and its record is not looked up.
  Printer(const std::int32_t* pool, std::int32_t descriptor, std::int32_t* output, std::int32_t storage)
      : pool_(pool), base_(descriptor), words_(sql_pool_record_words(pool, descriptor)), output_(output),
        storage_(storage), storage_words_(storage > 0 ? sql_pool_record_words(pool, storage) : 0) {}

  void print();
  std::int32_t words() const { return words_; }

 private:
  // Descriptor word k.
  std::int32_t at(std::int64_t k) const {
    // The check comes before the read, so no section needs its own test for a missing end marker:
    // a list that runs on reaches this line and stops the print.
    if (k < 0 || k >= words_) throw OutOfRange{k};
    // Pool indexes count from 1, hence the - 1: for a descriptor at index 101, word 0 is
    // pool_[100].
    return pool_[base_ - 1 + k];
  }
  void line(std::string_view text) const { write_line(text, output_); }
  void empty() const { line(""); }
  // "xxxx" + text: a line starting with a word number right-aligned in 4.
  ListingLine numbered(std::int64_t k, std::string_view text, std::int32_t indent = 0) const {
    ListingLine l;
    // The indent is cut from a string of 16 blanks, so it must not exceed 16; the callers use 0, 6
    // and 13.
    l.start(std::string_view("                ").substr(0, static_cast<std::size_t>(indent)));
    l.put_number(indent, 4, k);
    l.append(text);
    return l;
  }
  void descriptor_words();
  void permanent_tables();
  void temporary_tables();
  void collation_descriptor(std::int32_t d);
  void dynamic_list();
  void parameter_lists();
  void call_status_descriptors();
  void parameter_chain(std::int32_t p);
  void compound_hierarchy();
  void current_user();

  const std::int32_t* pool_;
  std::int32_t base_;
  std::int32_t words_;
  std::int32_t* output_;
  std::int32_t storage_;
  std::int32_t storage_words_;
};

void Printer::descriptor_words() {
  for (std::int32_t k = sd::section_id; k <= sd::current_user; ++k) {
    const auto& [label, width] = word_labels[static_cast<std::size_t>(k)];
    ListingLine l = numbered(k, label);
    l.append_field(at(k), width);
    if (k == sd::program_type) l.append(program_type_text(at(k)));
    line(l.text());
  }
  // Word 21 is printed only when both table lists start behind it. In a descriptor whose lists
  // start at word 21 or earlier, that word is not the collation pointer list. temporary_tables
  // repeats the test on the start words before it follows the pointers.
  if (at(sd::temporary_size) > 0 && at(sd::permanent_start) > sd::collation_list &&
      at(sd::temporary_start) > sd::collation_list) {
    const auto& [label, width] = word_labels[sd::collation_list];
    ListingLine l = numbered(sd::collation_list, label);
    l.append_field(at(sd::collation_list), width);
    line(l.text());
  }
  empty();
}

void Printer::permanent_tables() {
  // The size word only decides whether there is a list at all; its end is the first negative
  // entry, not a count.
  if (at(sd::permanent_size) <= 0) return;
  const std::int32_t start = at(sd::permanent_start);
  ListingLine l = numbered(start, ": Permanent table list: ");
  for (std::int64_t k = start; at(k) >= 0; ++k) {
    // The entry is the storage word offset of the table's TDA (the programs name the table
    // by that offset + 1); the storage template starts at descriptor word (word 3).
    const std::int32_t entry = at(k);
    l.append_number(entry);
    const std::int32_t mode =
        at(static_cast<std::int64_t>(at(sd::storage_offset)) + entry + tda::access_mode);
    switch (mode) {
      case sd::mode_read: l.append(" - R"); break;
      case sd::mode_write: l.append(" - W"); break;
      case sd::mode_exclusive: l.append(" - X"); break;
      default:
        l.append(" - ? (");
        l.append_number(mode);
        l.append(")");
        break;
    }
    l.append(", ");
  }
  l.append("<EOL>");
  line(l.text());
}

void Printer::temporary_tables() {
  if (at(sd::temporary_size) <= 0) return;
  const std::int32_t start = at(sd::temporary_start);
  ListingLine l = numbered(start, ": Temporary table list: ");
  l.append_number(at(start));  // the first entry even when negative
  for (std::int64_t k = start + 1; at(k) >= 0; ++k) {
    l.append(",");
    l.append_number(at(k));
  }
  l.append(" <EOL>");
  line(l.text());
  if (at(sd::permanent_start) <= sd::collation_list || start <= sd::collation_list) return;
  // Pointer t belongs to temporary table entry t, so the two lists are walked in step. For the
  // list 3, 7, -1 with pointers from word 30, words 30 and 31 are read and t = 2 ends the loop.
  // The first pointer is taken without a look at its entry, just as the first entry is printed
  // unconditionally above.
  for (std::int64_t t = 0;; ++t) {
    if (t > 0 && at(start + t) < 0) break;
    const std::int64_t k = at(sd::collation_list) + t;
    const std::int32_t pointer = at(k);
    ListingLine p = numbered(k, ": Collation descriptor pointer: ");
    p.append_number(pointer);
    line(p.text());
    // Pointer 0 means that this table has no collation descriptor; following it would read the
    // descriptor's own first words as packages.
    if (pointer != 0) collation_descriptor(pointer);
  }
}

void Printer::collation_descriptor(std::int32_t d) {
  line(" ");
  ListingLine l = numbered(d + collation_desc::packages, ": Collation packages: ", 6);
  l.append_number(at(d + collation_desc::packages));
  line(l.text());
  l = numbered(d + collation_desc::version, ": Collation version: ", 6);
  l.append_number(at(d + collation_desc::version));
  line(l.text());
  line(" ");
  // The end is a marker value of its own and not just any negative word, since the types -1 to -3
  // are valid packages.
  for (std::int64_t q = static_cast<std::int64_t>(d) + collation_desc::first_package; at(q) != collation_desc::end;
       q += collation_desc::package_words) {
    const std::int32_t type = at(q + collation_desc::package_type);
    l = numbered(q, ": Collation package type: ", 13);
    l.append(package_type_text(type));
    // Type 0 stands for an unused package, so it gets no number; its ID and reference lines are
    // still printed.
    if (type != 0) {
      l.append("(");
      l.append_number(at(q + collation_desc::package_number));
      l.append(")");
    }
    line(l.text());
    l = numbered(q + collation_desc::package_id, ": Collation ID: ", 13);
    l.append_number(at(q + collation_desc::package_id));
    line(l.text());
    l = numbered(q + collation_desc::package_reference, ": Collation reference: ", 13);
    l.append_number(at(q + collation_desc::package_reference));
    line(l.text());
  }
  line("                <EOL>");
}

// The whole list becomes one line, such as "5, 6, <EOL>", written only after the end marker is
// found. A list without its marker therefore leaves none of its entries in the output.
void Printer::dynamic_list() {
  if (at(sd::dynamic_size) <= 0) return;
  const std::int32_t start = at(sd::dynamic_start);
  ListingLine l = numbered(start, ": Dynamic list: ");
  for (std::int64_t k = start; at(k) >= 0; ++k) {
    l.append_number(at(k));
    l.append(", ");
  }
  l.append("<EOL>");
  line(l.text());
}

void Printer::parameter_lists() {
  if (at(sd::input_size) <= 0 && at(sd::output_size) <= 0) return;
  empty();
  line("      Start  Byte-offset  Byte-length");
  // Input and output lists share one heading, and a list that is present closes with its own <EOL>
  // line. An absent one is skipped without a line.
  for (const auto& [start_word, size_word] : {std::pair{sd::input_start, sd::input_size},
                                              std::pair{sd::output_start, sd::output_size}}) {
    if (at(size_word) <= 0) continue;
    for (std::int64_t w = at(start_word); at(w + parameter_entry::offset) >= 0; w += parameter_entry::words) {
      ListingLine l;
      l.start(entry_template);
      l.put_number(7, 4, w);
      l.put_number(13, 11, at(w + parameter_entry::offset));
      l.put_number(26, 11, at(w + parameter_entry::length));
      line(l.text());
    }
    line("       <EOL>");
  }
}

void Printer::parameter_chain(std::int32_t p) {
  // A chain that comes back to an entry is damage: stop after as many steps as the record has words.
  for (std::int64_t steps = 0; p >= 1 && steps < words_; ++steps) {
    ListingLine l;
    l.start(chain_template);
    l.put_number(7, 4, p);
    l.put_number(13, 11, at(p + chain_entry::offset));
    l.put_number(26, 11, at(p + chain_entry::length));
    l.put_number(39, 11, at(p + chain_entry::next));
    line(l.text());
    p = at(p + chain_entry::next);
  }
  line("       <EOL>");
}

void Printer::call_status_descriptors() {
  empty();
  if (at(sd::call_status) <= 0) return;
  for (std::int64_t c = at(sd::call_status); at(c + csd::type) != csd::end; c += csd::words) {
    const std::int32_t type = at(c + csd::type);
    ListingLine l = numbered(c, ": Call status descriptor type: ");
    // An unknown type leaves the text after the colon empty and the rest of the descriptor is
    // still printed, since the entries have a fixed length.
    if (type >= 1 && type <= static_cast<std::int32_t>(std::size(csd_type_texts))) {
      l.append(csd_type_texts[static_cast<std::size_t>(type - 1)]);
    }
    line(l.text());
    l = numbered(c + csd::csdstg, ": CSDSTG structure, storage word offset: xxxx");
    // Column 45 is where the xxxx begins: 4 columns of word number plus 41 characters of text.
    // Rewording such a text moves the column that has to be passed here.
    l.put_number(45, 4, at(c + csd::csdstg));
    line(l.text());
    l = numbered(c + csd::input_chain, ": Input parameters list start: xxxx");
    l.put_number(35, 4, at(c + csd::input_chain));
    line(l.text());
    l = numbered(c + csd::output_chain, ": Output parameters list start: xxxx");
    l.put_number(36, 4, at(c + csd::output_chain));
    line(l.text());
    if (at(c + csd::compound_id) != 0) {
      l = numbered(c + csd::compound_id, ": Compound statement id:                 xxxx");
      l.put_number(45, 4, at(c + csd::compound_id));
      line(l.text());
    }
    // Here -1 means none, unlike the fields around it, where 0 does; a value of 0 is printed.
    if (at(c + csd::where_current) != -1) {
      l = numbered(c + csd::where_current, ": where current csdstg:      xxxxxxxxxxx");
      l.put_number(33, 11, at(c + csd::where_current));
      line(l.text());
    }
    if (at(c + csd::called_program) != 0) {
      l = numbered(c + csd::called_program, ": Sys identification for called program: xxxxxx");
      l.put_number(45, 6, at(c + csd::called_program));
      line(l.text());
    }
    const std::int64_t csdstg = at(c + csd::csdstg);
    // Besides skipping absent storage, csdstg > 0 keeps w from being negative, so the test below
    // needs only the upper limit.
    if (csdstg > 0 && storage_ > 0) {
      // The RECURSIVE word lives in the running statement's storage, read inside its record only.
      const std::int64_t w = csdstg + csd::csdstg_recursive;
      // at() knows only the descriptor's record, so a read from the storage record needs its own
      // check before it.
      if (w >= storage_words_) throw OutOfRange{w};
      if (pool_[storage_ - 1 + w] != 0) line("      Recursive invocation");
    }
    // One filled chain is enough for the heading and for both chains to be printed, input first.
    if (at(c + csd::input_chain) > 0 || at(c + csd::output_chain) > 0) {
      line("      Start  Byte-offset  Byte-length     Next-ptr");
      parameter_chain(at(c + csd::input_chain));
      parameter_chain(at(c + csd::output_chain));
    }
    empty();
  }
}

void Printer::compound_hierarchy() {
  empty();
  if (at(sd::compound_hierarchy) <= 0) return;
  line(compound_heading_1);
  line(compound_heading_2);
  for (std::int64_t h = at(sd::compound_hierarchy); at(h + compound_entry::id) != compound_entry::end;
       h += compound_entry::words) {
    ListingLine l;
    l.start(compound_template);
    l.put_number(7, 4, h);
    l.put_number(13, 11, at(h + compound_entry::id));
    l.put_number(27, 7, at(h + compound_entry::type));
    // The field is 11 wide over ten x's and one blank of the template, so the last digit stands in
    // column 47.
    l.put_number(37, 11, at(h + compound_entry::surrounding));
    l.put_number(54, 11, at(h + compound_entry::ehd));
    line(l.text());
    if (at(h + compound_entry::ehd) > 0) {
      empty();
      line(ehd_heading);
      std::int64_t steps = 0;
      // The step limit does the same work as in parameter_chain: a chain that loops back ends
      // after words_ entries. A next pointer of 0 or below ends it normally.
      for (std::int64_t e = at(h + compound_entry::ehd); e > 0 && steps < words_; ++steps) {
        l.start(compound_template);
        l.put_number(7, 4, e);
        l.put_number(13, 11, at(e + ehd_entry::next));
        l.put_number(27, 7, at(e + ehd_entry::klass));
        l.put_number(37, 11, at(e + ehd_entry::mae_address));
        l.put_number(54, 11, at(e + ehd_entry::sqlstates));
        line(l.text());
        e = at(e + ehd_entry::next);
      }
    }
    // Looks one entry ahead, so the headings are repeated only when another compound follows and
    // none is left standing after the last one.
    if (at(h + compound_entry::words + compound_entry::id) != compound_entry::end) {
      empty();
      line(compound_heading_1);
      line(compound_heading_2);
    }
  }
}

void Printer::current_user() {
  const std::int32_t u = at(sd::current_user);
  if (u <= 0) return;
  empty();
  ListingLine l = numbered(u, ": Current user: ");
  // A negative length counts as 0, and a long name is cut to the room left on the line, so the
  // copy below never overfills it.
  const std::int32_t length = std::max(at(u), 0);
  const std::int32_t room = ListingLine::size - l.length();
  const std::int32_t n = std::min(length, room);
  // The name's bytes, from the word after its length, inside the record.
  if (n > 0) at(static_cast<std::int64_t>(u) + 1 + (n - 1) / 4);
  l.append({reinterpret_cast<const char*>(pool_ + (base_ - 1 + u + 1)), static_cast<std::size_t>(n)});
  line(l.text());
}

// The closing PROGRAM lines head the instruction listing that follows. They come last, so a
// damaged descriptor ends without them.
void Printer::print() {
  descriptor_words();
  permanent_tables();
  temporary_tables();
  dynamic_list();
  parameter_lists();
  call_status_descriptors();
  compound_hierarchy();
  current_user();
  empty();
  line("PROGRAM");
  line("-------");
}

// The heading of a dump into the event log: two lines of one trace event.
inline constexpr std::string_view dump_heading = "MAE PROGRAM DUMP================";
// Lengths of the pieces of dump_heading: 16 characters, a 0 that separates the two lines, then 16
// more. They must add up to the 32 characters of the text.
inline constexpr std::int32_t dump_heading_pieces[] = {16, 0, 16};

}  // namespace
}  // namespace tavik::exec

using namespace tavik::exec;

TAVIK_API void dtdsd2_c(const std::int32_t* pool, std::int32_t descriptor, std::int32_t* output,
                        std::int32_t storage) {
  // Capacity 0 means the lines go to the event log, where the dump needs a heading of its own; a
  // listing record gets none.
  if (output[listing::capacity] == 0) {
    dgevl1_c(0, tavik::event_trace, dump_heading.data(), nullptr, dump_heading_pieces,
             static_cast<std::int32_t>(std::size(dump_heading_pieces)));
  }
  write_line("SECTION DESCRIPTOR", output);
  write_line("------------------", output);
  // Built outside the try block because the handler still asks it for the record length.
  Printer printer(pool, descriptor, output, storage);
  try {
    printer.print();
  } catch (const OutOfRange& damage) {
    ListingLine l;
    l.start("*** Damaged section descriptor: word ");
    l.append_number(damage.word);
    l.append(" lies outside its ");
    l.append_number(printer.words());
    l.append(" words");
    write_line(l.text(), output);
  }
}
