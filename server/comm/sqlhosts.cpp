// The SQLHOSTS file's maintenance over the runtime's edit buffer.
#include "server/comm/sqlhosts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/files/edit_buffer.h"
#include "runtime/files/location_lookup.h"
#include "runtime/platform/fatal.h"

namespace tavik::server::comm {

namespace {

namespace sk = sqlhosts_kind;

// Where a field of an entry or label line lies: start column, width as laid out, and the
// least width the edit buffer keeps when the field is set.
struct SqlhField {
  std::int32_t start, length, width;
};

// An entry's name starts at column 3, as wide as the "-- " mark, so entries stand under the
// template's headings. It ends at column 20, which leaves column 21 blank before the next field at
// 22.
constexpr SqlhField sqlh_name_field{3, 18, 18};
constexpr SqlhField sqlh_label_field{0, 18, 18};
// The path may take up to 500 columns from column 22; sqlh_field_view cuts that to what the line
// really holds.
constexpr std::array<SqlhField, 2> sqlh_local_fields{{sqlh_name_field, {22, 500, 1}}};
// Each field starts one blank after the longest value of the field before: 22 + 18 = 40, so the
// next starts at 41, then 41 + 8 = 49 and 50, and so on up to the sixth at 68.
constexpr std::array<SqlhField, 6> sqlh_remote_fields{
    {sqlh_name_field, {22, 18, 18}, {41, 8, 8}, {50, 9, 9}, {60, 7, 7}, {68, 18, 0}}};

constexpr std::string_view sqlh_default_label = "DEFAULT:";
constexpr std::string_view sqlh_local_label = "LOCAL:";
constexpr std::string_view sqlh_remote_label = "REMOTE:";
// Written where a field has no value, so that the fields after it keep their position when the
// line is split into words again.
constexpr std::string_view sqlh_absent = "''";
constexpr std::string_view sqlh_comment_mark = "-- ";
// As many words as a remote entry has fields; sqlh_words drops the rest of the line.
constexpr std::size_t sqlh_most_words = 6;
constexpr std::int32_t sqlh_fatal_status = 3;
constexpr mode_t sqlh_file_mode = 0644;

// A comment has no fields and gets an empty span. The spans point at the constants above, so they
// stay valid after the return.
std::span<const SqlhField> sqlh_fields(std::int32_t kind) {
  switch (kind) {
    case sk::default_entry: return {&sqlh_name_field, 1};
    case sk::local_entry: return sqlh_local_fields;
    case sk::remote_entry: return sqlh_remote_fields;
    case sk::label: return {&sqlh_label_field, 1};
    default: return {};
  }
}

std::span<const std::uint8_t> sqlh_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The result views the line's own text without copying it: use it before the line is changed or
// moved. An all-blank line gives an empty view.
std::string_view sqlh_trimmed(const EbLine& line) {
  std::size_t n = eb_line_width;
  while (n > 0 && line.text[n - 1] == ' ') --n;
  return {reinterpret_cast<const char*>(line.text), n};
}

// Lays the line out afresh as the kind with the words as its fields.
void sqlh_fill(EbLine& line, std::int32_t kind, std::span<const std::string> words) {
  // The old text goes first, so the words must be copies and not views into this line.
  std::fill(std::begin(line.text), std::end(line.text), static_cast<std::uint8_t>(' '));
  for (EbArgument& arg : line.args) arg = {eb_absent, 0, 0};
  line.state = kind;
  const auto fields = sqlh_fields(kind);
  // The place of every field is recorded before the first one is set, so eb_set_argument meets a
  // fully described line.
  for (std::size_t k = 0; k < fields.size(); ++k) line.args[k] = {fields[k].start, fields[k].length, fields[k].width};
  for (std::size_t k = 0; k < fields.size(); ++k) {
    // A field without a word is set to the empty string, and words beyond the kind's fields are
    // ignored.
    eb_set_argument(line, static_cast<std::int32_t>(k), sqlh_bytes(k < words.size() ? words[k] : std::string()));
  }
}

// Inserts an entry or label line at n: whether there was room.
bool sqlh_insert(void* buffer, std::int32_t n, std::int32_t kind, std::span<const std::string> words) {
  EbHeader& h = eb_header(buffer);
  // Success is read from the line count: if it is the same after eb_addline, nothing was added and
  // there is no line to lay out.
  const std::int32_t before = h.count;
  eb_addline(buffer, n, "");
  if (h.count == before) return false;
  // The lines are fetched again after the insertion, so that n is within them even when the new
  // line is the last one.
  sqlh_fill(eb_lines(h)[static_cast<std::size_t>(n)], kind, words);
  return true;
}

void sqlh_insert_comment(void* buffer, std::int32_t n, std::string_view text) {
  std::string line(sqlh_comment_mark);
  // The text is cut so that mark and text together fit in one line: at most eb_line_width - 3
  // bytes of it are kept. The string also supplies the NUL that eb_addline needs and a view lacks.
  line.append(text.substr(0, static_cast<std::size_t>(eb_line_width) - line.size()));
  eb_addline(buffer, n, line.c_str());
}

// Field k of a line, without trailing blanks; empty when the line has no such field.
std::string_view sqlh_field_view(const EbLine& line, std::int32_t k) {
  const EbArgument& arg = line.args[k];
  if (arg.start < 0 || arg.start >= eb_line_width) return {};
  std::size_t n = static_cast<std::size_t>(std::min(arg.length, eb_line_width - arg.start));
  const auto* text = reinterpret_cast<const char*>(line.text + arg.start);
  while (n > 0 && text[n - 1] == ' ') --n;
  return {text, n};
}

// A copy, for callers that go on to change the line or the buffer while they still need the value.
std::string sqlh_field(const EbLine& line, std::int32_t k) { return std::string(sqlh_field_view(line, k)); }

// The first field of an entry or label line; empty for comments.
std::string_view sqlh_first_field(const EbLine& line) {
  // Because comments give nothing here, a database name or label mentioned in a comment's text is
  // not found by a search.
  return line.state == sk::comment ? std::string_view() : sqlh_field_view(line, 0);
}

// An empty field and one holding '' mean the same: no value given.
bool sqlh_unset(std::string_view value) { return value.empty() || value == sqlh_absent; }

// Names and labels compare without regard to case and trailing blanks.
bool sqlh_same(const EbLine& line, std::string_view name) {
  const std::string_view field = sqlh_first_field(line);
  // A line without a first field matches nothing, not even an empty name.
  if (field.empty()) return false;
  const std::string keyword(name);
  return eb_spccmp(field.data(), static_cast<std::int32_t>(field.size()), keyword.c_str(), 0) == 0;
}

// A view of the buffer for searching it. The header is a live reference, but the lines and count()
// are those at construction, so after an insertion or deletion a new view is needed for further
// searches. The order of the members matters: lines is initialised from header.
struct SqlhBuffer {
  void* area;
  EbHeader& header;
  std::span<EbLine> lines;

  explicit SqlhBuffer(void* buffer) : area(buffer), header(eb_header(buffer)), lines(eb_lines(header)) {}
  std::int32_t count() const { return static_cast<std::int32_t>(lines.size()); }
  const EbLine& line(std::int32_t n) const { return lines[static_cast<std::size_t>(n)]; }

  // The first line at or after `from` whose first field is the text, or -1.
  std::int32_t find(std::string_view text, std::int32_t from = 0) const {
    // A negative start counts as 0, and a start past the last line finds nothing, so a caller may
    // pass n + 1 without checking it.
    for (std::int32_t n = std::max(from, 0); n < count(); ++n) {
      if (sqlh_same(line(n), text)) return n;
    }
    return -1;
  }
  // Where the section of the label (at n) ends: at the later of the two labels named.
  std::int32_t section_end(std::int32_t n, std::initializer_list<std::string_view> closing) const {
    std::int32_t end = count();
    for (const std::string_view label : closing) {
      const std::int32_t at = find(label);
      // Only labels below n can close the section, and the nearest of them does. In the template,
      // LOCAL: is at 43 and REMOTE: at 49, so the local section ends at 49; LOCAL: is not below
      // REMOTE:, so the remote section runs to the end of the buffer at 55.
      if (at > n) end = std::min(end, at);
    }
    return end;
  }
  // Where a new entry of the kind goes in the section [label, end): after its last entry,
  // else before the comment that closes the section, else at its end.
  std::int32_t new_entry_place(std::int32_t label, std::int32_t end, std::int32_t kind) const {
    // Searched from the bottom, so the first hit is the section's last entry. In the template's
    // local section, label 43 and end 49, the entry at 47 gives 48, just above the closing line of
    // equals signs.
    for (std::int32_t n = end - 1; n > label; --n) {
      if (line(n).state == kind) return n + 1;
    }
    return end - 1 > label && line(end - 1).state == sk::comment ? end - 1 : end;
  }
  // The section of a label: its line and its end, or none.
  std::int32_t local_end(std::int32_t l) const { return section_end(l, {sqlh_remote_label}); }
  std::int32_t remote_end(std::int32_t r) const { return section_end(r, {sqlh_local_label}); }
  std::int32_t default_end(std::int32_t d) const { return section_end(d, {sqlh_local_label, sqlh_remote_label}); }
};

// Splits a line read from the file into the words of its content.
std::vector<std::string> sqlh_words(std::string_view text) {
  // An exclamation mark, a hash or a double dash starts a comment wherever it stands, even inside
  // a word: "one--two three" yields only "one". When none is there, both searches give npos and
  // the whole text is used.
  std::size_t end = text.find_first_of("!#");
  end = std::min(end, text.find("--"));
  const std::string_view content = text.substr(0, std::min(end, text.size()));
  std::vector<std::string> words;
  std::size_t at = 0;
  while (words.size() < sqlh_most_words) {
    at = content.find_first_not_of(" \t", at);
    if (at == std::string_view::npos) break;
    // The last word has no blank after it; the search then gives npos and the word ends with the
    // content.
    const std::size_t stop = std::min(content.find_first_of(" \t", at), content.size());
    words.emplace_back(content.substr(at, stop - at));
    at = stop;
  }
  return words;
}

// Hands out a value in the header's argument area. The pointer belongs to the buffer, and the next
// answer overwrites it. A text too long for the area is cut to leave room for the NUL.
const char* sqlh_answer(void* buffer, std::string_view text) {
  EbHeader& h = eb_header(buffer);
  const std::size_t n = std::min(text.size(), sizeof h.argument - 1);
  std::memcpy(h.argument, text.data(), n);
  h.argument[n] = '\0';
  return h.argument;
}

const char* sqlh_file(const char* file) { return file == nullptr || file[0] == '\0' ? location_file_path() : file; }

void sqlh_print(const EbLine& line) {
  const std::string_view text = sqlh_trimmed(line);
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
}

void sqlh_list(void* buffer, std::int32_t kind, std::string_view label) {
  const SqlhBuffer b(buffer);
  const std::int32_t from = b.find(label);
  if (from < 0) return;
  // The kind of a line, not the end of the section, decides what is printed, so the walk goes on
  // to the end of the buffer. Without the label nothing is printed.
  for (std::int32_t n = from; n < b.count(); ++n) {
    if (b.line(n).state == kind) sqlh_print(b.line(n));
  }
}

std::int32_t sqlh_delete(void* buffer, std::string_view label, const char* name, bool local) {
  const SqlhBuffer b(buffer);
  const std::int32_t at = b.find(label);
  if (at < 0 || name == nullptr) return 1;
  // Starting at the label passes over a default entry of the same name higher up.
  const std::int32_t n = b.find(name, at);
  const std::int32_t end = local ? b.local_end(at) : b.remote_end(at);
  // Refuses a name that was not found (-1), the label line itself and an entry of a later section.
  if (n <= at || n >= end) return 1;
  eb_delline(buffer, n);
  // Without this mark sqlh_write would take the buffer for unchanged and leave the file as it is.
  b.header.changed = 1;
  return 0;
}

// Null, an empty text and '' all become '', so an entry added from them still has a word in each
// of these fields when it is read back.
std::string sqlh_given(const char* text) { return sqlh_unset(text == nullptr ? "" : text) ? std::string(sqlh_absent) : text; }

}  // namespace

}  // namespace tavik::server::comm

namespace comm = tavik::server::comm;
namespace csk = tavik::server::comm::sqlhosts_kind;

// Reads the lines, then sorts each one by its number of words: none is a comment, one is a label
// or a default entry, two or more are a local or remote entry. Everything but comments is laid out
// again in fixed columns. Both outcomes return 0, so a missing file shows only in the output or in
// the buffer's content.
TAVIK_API std::int32_t sqlh_open(void* buffer, std::int32_t size, const char* file, std::int32_t complain) {
  eb_init(buffer, size);
  const char* path = comm::sqlh_file(file);
  eb_readfile(buffer, path, 1);
  tavik::EbHeader& h = tavik::eb_header(buffer);
  // A failed read is known by the message it leaves in the header. It is cleared because
  // sqlh_addline treats any message it finds there as fatal.
  if (h.message[0] != '\0') {
    h.message[0] = '\0';
    if (complain != 0) {
      std::printf("%s does not exist!", path);
      std::fflush(stdout);
    } else {
      // The template marks the buffer changed, so a following sqlh_write creates the file.
      sqlh_create(buffer);
    }
    return 0;
  }
  // Entries with two or more words count as local until the REMOTE: label has been passed, even
  // when no label came before them.
  bool remote_seen = false;
  for (tavik::EbLine& line : tavik::eb_lines(h)) {
    // The words are copies, so sqlh_fill can blank the line they came from.
    const std::vector<std::string> words = comm::sqlh_words(comm::sqlh_trimmed(line));
    std::int32_t kind = csk::comment;
    if (words.size() == 1) {
      const std::string_view word = words[0];
      // Labels are recognised here only in capitals. A "local:" is kept as a default entry, yet
      // searches still find it as the label, since they ignore case.
      const bool label = word == comm::sqlh_default_label || word == comm::sqlh_local_label ||
                         word == comm::sqlh_remote_label;
      kind = label ? csk::label : csk::default_entry;
    } else if (words.size() > 1) {
      kind = remote_seen ? csk::remote_entry : csk::local_entry;
    }
    // A comment keeps its text as read; it only loses its field descriptions.
    if (kind == csk::comment) {
      line.state = csk::comment;
      for (tavik::EbArgument& arg : line.args) arg = {tavik::eb_absent, 0, 0};
      continue;
    }
    if (kind == csk::label && words[0] == comm::sqlh_remote_label) remote_seen = true;
    std::vector<std::string> fields = words;
    if (kind == csk::remote_entry) {
      fields.resize(comm::sqlh_most_words);
      // Protocol, interface and service get '' when they are missing; the sixth field stays blank.
      // "far node1" becomes far, node1, '', '', '' and a blank.
      for (std::size_t k = 2; k < 5; ++k) {
        if (fields[k].empty()) fields[k] = comm::sqlh_absent;
      }
    }
    // A comment behind an entry or label is lost here, as only the words are laid out. The buffer
    // is not marked changed, so the new layout alone does not cause the file to be rewritten.
    comm::sqlh_fill(line, kind, fields);
  }
  return 0;
}

TAVIK_API void sqlh_empty(void* buffer, std::int32_t size) {
  eb_init(buffer, size);
  sqlh_create(buffer);
}

// Appends to whatever the buffer holds, so a caller who wants only the template sets the buffer up
// first. The number of lines added here must agree with sqlhosts_template_lines: 37 of preamble
// and 6 for each of the three sections make 55.
TAVIK_API void sqlh_create(void* buffer) {
  // With the three columns of the comment mark, 77 characters fill a line of 80.
  const std::string dashes(77, '-');
  const std::string equals(77, '=');
  const auto heading = [](std::string text) {
    text.resize(77, ' ');
    return text;
  };
  const std::string_view preamble[] = {
      dashes,
      "",
      " S Q L H O S T S",
      " ===============",
      "",
      " This file contains a list of all databases, local and remote, accessible",
      " from the node where the file resides.",
      "",
      " The DEFAULT label",
      " -----------------",
      " Name of default database. Can be either a REMOTE or LOCAL database name.",
      " Can be overridden by setting TAVIK_DATABASE to the name of a database.",
      "",
      " The LOCAL label",
      " ---------------",
      " A list of all local databases on the current node, containing the",
      " database name and a directory specification (Path).",
      "",
      " Path -     database home, and directory path for databank lookup.",
      "",
      " The REMOTE label",
      " ----------------",
      " A list of all remote databases containing the database name, the database",
      " node, the protocol to be used, the protocol interface and the protocol",
      " service to be used.",
      "",
      " Protocol, Interface and Service may be defaulted by entering ''.",
      "",
      " Node -      network node name for computer on which the database resides.",
      " Protocol -  currently tcp is supported. (tcp or '' should be specified)",
      " Interface - currently not used ('' should be specified).",
      " Service -   corresponds to the port number used in TCP/IP. The port number",
      "             Default is 1360, i.e. the port number reserved for TAVIK.",
      "             (The port number may either be a number or a name of a service",
      "             stored in the /etc/services file).",
      "",
      equals,
  };
  tavik::EbHeader& h = tavik::eb_header(buffer);
  // h.count is read anew at each call, so every line goes behind the one added before it.
  const auto comment = [&](std::string_view text) { comm::sqlh_insert_comment(buffer, h.count, text); };
  const auto entry = [&](std::int32_t kind, std::vector<std::string> words) {
    comm::sqlh_insert(buffer, h.count, kind, words);
  };
  for (const std::string_view text : preamble) comment(text);
  entry(csk::label, {std::string(comm::sqlh_default_label)});
  comment("");
  comment(heading("Database"));
  comment(dashes);
  entry(csk::default_entry, {"example_localdb"});
  comment(equals);
  entry(csk::label, {std::string(comm::sqlh_local_label)});
  comment("");
  // The headings are spaced to match the field columns: "Path" is at offset 19, and the mark moves
  // it to column 22, where sqlh_local_fields puts the path.
  comment(heading("Database           Path"));
  comment("------------------ " + std::string(58, '-'));
  entry(csk::local_entry, {"example_localdb", "/directory"});
  comment(equals);
  entry(csk::label, {std::string(comm::sqlh_remote_label)});
  comment("");
  comment(heading("Database           Node               Protocol Interface Service"));
  comment("------------------ ------------------ -------- --------- --------------------");
  entry(csk::remote_entry, {"example_remotedb", "server_nodename", "''", "''", "1360", ""});
  comment(equals);
  h.changed = 1;
}

TAVIK_API const char* sqlh_defget(void* buffer) {
  const comm::SqlhBuffer b(buffer);
  const std::int32_t d = b.find(comm::sqlh_default_label);
  const std::int32_t l = b.find(comm::sqlh_local_label);
  const std::int32_t r = b.find(comm::sqlh_remote_label);
  // All three labels must be present; a buffer lacking one of them has no default.
  if (d < 0 || l < 0 || r < 0) return nullptr;
  // The section ends at whichever of the other labels comes first. Entries holding only '' are
  // passed over.
  for (std::int32_t n = d + 1; n < std::min(l, r); ++n) {
    if (b.line(n).state != csk::default_entry) continue;
    const std::string name = comm::sqlh_field(b.line(n), 0);
    if (!comm::sqlh_unset(name)) return comm::sqlh_answer(buffer, name);
  }
  return nullptr;
}

TAVIK_API const char* sqlh_defstr(void* buffer, const char* name) {
  const comm::SqlhBuffer b(buffer);
  const std::int32_t l = b.find(comm::sqlh_local_label);
  const std::int32_t r = b.find(comm::sqlh_remote_label);
  // The first of the two labels below which databases are listed, or -1 when neither exists.
  const std::int32_t first = l < 0 ? r : r < 0 ? l : std::min(l, r);
  const std::int32_t d = b.find(comm::sqlh_default_label);
  if (first < 0 || d < 0 || d > first || name == nullptr) return name;
  // The search begins below that label, so only a database that has an entry there can become the
  // default; being the present default is not enough.
  if (name[0] == '\0' || b.find(name, first + 1) < 0) return name;
  // The old default entries of the section go; the new one takes the place where they began.
  std::int32_t deleted = 0;
  std::int32_t last = -1;
  // Going upwards, each deletion moves only lines already visited, so the remaining indexes and
  // the view b stay usable.
  for (std::int32_t n = b.default_end(d) - 1; n > d; --n) {
    if (b.line(n).state != csk::default_entry) continue;
    if (last < 0) last = n;
    eb_delline(buffer, n);
    ++deleted;
  }
  // The deletions have shifted the lines, so the place is looked up in a new view.
  const comm::SqlhBuffer after(buffer);
  // last is the lowest old entry, and the deletions above it moved its place up by deleted - 1.
  // Entries at 41 and 42 give 42 - 1 = 41; entries at 41 and 44 give 43, below the two lines that
  // stood between them.
  const std::int32_t place =
      deleted > 0 ? last - (deleted - 1) : after.new_entry_place(d, after.default_end(d), csk::default_entry);
  comm::sqlh_insert(buffer, place, csk::default_entry, std::vector<std::string>{comm::sqlh_given(name)});
  after.header.changed = 1;
  return nullptr;
}

// With a null path this only asks: the name comes back if the local section has it, else null.
// With a path, an entry that already has one keeps it and that path is returned; an entry without
// one receives the new path and the name is returned; a missing entry is added and null is
// returned. The name also comes back when there is no LOCAL: label or no room.
TAVIK_API const char* sqlh_locstr(void* buffer, const char* name, const char* path) {
  const comm::SqlhBuffer b(buffer);
  const std::int32_t l = b.find(comm::sqlh_local_label);
  if (l < 0 || name == nullptr) return path == nullptr ? nullptr : name;
  const std::int32_t end = b.local_end(l);
  const std::int32_t n = b.find(name, l);
  if (n > l && n < end) {
    if (path == nullptr) return name;
    const std::string held = comm::sqlh_field(b.line(n), 1);
    if (!comm::sqlh_unset(held)) return comm::sqlh_answer(buffer, held);
    eb_setarg(buffer, n, 1, comm::sqlh_given(path).c_str());
    return name;
  }
  if (path == nullptr) return nullptr;
  const std::vector<std::string> words{comm::sqlh_given(name), comm::sqlh_given(path)};
  // The place is worked out while b still matches the buffer; after the insertion only its header
  // is used.
  if (!comm::sqlh_insert(buffer, b.new_entry_place(l, end, csk::local_entry), csk::local_entry, words)) return name;
  b.header.changed = 1;
  return nullptr;
}

// The outcomes are those of sqlh_locstr, with the node in the role of the path. The other
// arguments are used only when a new entry is added; an existing entry keeps its own.
TAVIK_API const char* sqlh_remstr(void* buffer, const char* name, const char* node, const char* protocol,
                                  const char* interface, const char* service, const char* sixth) {
  const comm::SqlhBuffer b(buffer);
  const std::int32_t r = b.find(comm::sqlh_remote_label);
  if (r < 0 || name == nullptr) return node == nullptr ? nullptr : name;
  const std::int32_t n = b.find(name, r);
  if (n > r) {
    if (node == nullptr) return name;
    const std::string held = comm::sqlh_field(b.line(n), 1);
    if (!comm::sqlh_unset(held)) return comm::sqlh_answer(buffer, held);
    eb_setarg(buffer, n, 1, comm::sqlh_given(node).c_str());
    return name;
  }
  if (node == nullptr) return nullptr;
  // The sixth field is given a blank instead of '', so that it does not show in the line when it
  // is absent.
  const std::vector<std::string> words{comm::sqlh_given(name),     comm::sqlh_given(node),
                                       comm::sqlh_given(protocol), comm::sqlh_given(interface),
                                       comm::sqlh_given(service),  sixth == nullptr || sixth[0] == '\0' ? " " : sixth};
  const std::int32_t place = b.new_entry_place(r, b.remote_end(r), csk::remote_entry);
  if (!comm::sqlh_insert(buffer, place, csk::remote_entry, words)) return name;
  b.header.changed = 1;
  return nullptr;
}

TAVIK_API std::int32_t sqlh_delloc(void* buffer, const char* name) {
  return comm::sqlh_delete(buffer, comm::sqlh_local_label, name, true);
}

TAVIK_API std::int32_t sqlh_delrem(void* buffer, const char* name) {
  return comm::sqlh_delete(buffer, comm::sqlh_remote_label, name, false);
}

TAVIK_API char* sqlh_getdb(void* buffer, const char* name) {
  if (name == nullptr) return nullptr;
  const comm::SqlhBuffer b(buffer);
  for (std::int32_t n = b.find(name); n >= 0; n = b.find(name, n + 1)) {
    if (n == 0) return nullptr;
    const std::string_view text = comm::sqlh_trimmed(b.line(n));
    // A default entry is the indented name and nothing else, so a local or remote entry of that
    // name, which has more behind it, is passed over and the search goes on. The copy keeps the
    // three leading blanks.
    if (text == "   " + std::string(comm::sqlh_first_field(b.line(n)))) return strndup(text.data(), text.size());
  }
  return nullptr;
}

TAVIK_API std::int32_t sqlh_retloc(void* buffer, char* out, std::int32_t n) {
  const comm::SqlhBuffer b(buffer);
  const std::int32_t l = b.find(comm::sqlh_local_label);
  if (l < 0) return -1;
  std::int32_t seen = 0;
  for (std::int32_t k = l + 1; k < b.count(); ++k) {
    // The count goes up only at local entries, since the second test is not reached for other
    // lines. An n below 1 gives the first entry. The caller provides room for the name and its
    // NUL.
    if (b.line(k).state != csk::local_entry || ++seen < n) continue;
    const std::string name = comm::sqlh_field(b.line(k), 0);
    std::memcpy(out, name.c_str(), name.size() + 1);
    return 0;
  }
  return -1;
}

TAVIK_API void sqlh_listbuf(void* buffer) {
  const comm::SqlhBuffer b(buffer);
  for (std::int32_t n = 0; n < b.count(); ++n) comm::sqlh_print(b.line(n));
}

TAVIK_API void sqlh_listloc(void* buffer) { comm::sqlh_list(buffer, csk::local_entry, comm::sqlh_local_label); }
TAVIK_API void sqlh_listrem(void* buffer) { comm::sqlh_list(buffer, csk::remote_entry, comm::sqlh_remote_label); }

// A null text inserts a bare comment mark.
TAVIK_API void sqlh_comment(void* buffer, std::int32_t n, const char* text) {
  comm::sqlh_insert_comment(buffer, n, text == nullptr ? "" : text);
  tavik::eb_header(buffer).changed = 1;
}

TAVIK_API void sqlh_addline(void* buffer, std::int32_t n, const char* text) {
  eb_addline(buffer, n, text);
  const tavik::EbHeader& h = tavik::eb_header(buffer);
  if (h.message[0] != '\0') {
    std::printf("%s\n", h.message);
    // Flushed first, so that the message is out before mdrtcp_c receives the status.
    std::fflush(stdout);
    mdrtcp_c(comm::sqlh_fatal_status);
  }
}

TAVIK_API std::int32_t sqlh_write(void* buffer, const char* file) {
  tavik::EbHeader& h = tavik::eb_header(buffer);
  if (h.changed == 0) return 0;
  const std::string path = comm::sqlh_file(file);
  // The temporary file lies in the same directory as the target, so rename stays within one file
  // system and replaces the file in a single step. mkstemp fills in the six X characters in place.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return -1;
  std::string text;
  for (const tavik::EbLine& line : tavik::eb_lines(h)) {
    text.append(comm::sqlh_trimmed(line));
    text.push_back('\n');
  }
  // mkstemp creates the file for its owner only; fchmod sets the mode whatever the umask is.
  bool written = fchmod(fd, comm::sqlh_file_mode) == 0;
  for (std::size_t at = 0; written && at < text.size();) {
    // A write may take fewer bytes than offered, so the loop goes on from where it stopped.
    const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
    written = n > 0;
    if (written) at += static_cast<std::size_t>(n);
  }
  // close stands first so that it runs even after a failed write; its own error counts as a
  // failure too.
  written = ::close(fd) == 0 && written;
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return -1;
  }
  // Cleared only after the rename, so that after a failure the buffer still counts as changed and
  // can be written again.
  h.changed = 0;
  return 0;
}

// There is nothing to release here: the buffer's memory is supplied by the caller.
TAVIK_API void sqlh_close(void*) {}
