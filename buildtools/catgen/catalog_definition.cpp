// Catalog definition reader and record layout (see catalog_definition.h).
#include "buildtools/catgen/catalog_definition.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <iterator>
#include <set>
#include <utility>

namespace tavik::catgen {
namespace {

// The carriage return counts as a blank, so a definition file with CRLF line ends reads like one
// with LF.
constexpr std::string_view kBlanks = " \t\r";

// Precisions of the types that may be written without one.
constexpr std::pair<std::string_view, std::int32_t> kDefaultLengths[] = {
    {"INTEGER", 10}, {"SMALLINT", 5}, {"BIGINT", 19}, {"TIMESTAMP", 2}};

std::string_view trim(std::string_view s) {
  const auto first = s.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(kBlanks);
  return s.substr(first, last - first + 1);
}

// Splits off the next blank-separated word of s.
std::string_view next_word(std::string_view& s) {
  s = trim(s);
  const auto end = s.find_first_of(kBlanks);
  const std::string_view word = s.substr(0, end);
  // Moves the caller's view past the word; at the end of the text both the word and the rest are
  // empty, and callers reject the empty word themselves.
  s = end == std::string_view::npos ? std::string_view{} : s.substr(end);
  return word;
}

// Names must start with an upper-case letter, so they cannot collide with the lower-case words
// read() looks for, such as "table" or "end". The character set also keeps ',' and ';' out of the
// seed rows.
bool is_name(std::string_view s) {
  if (s.empty() || std::isupper(static_cast<unsigned char>(s[0])) == 0) return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return std::isupper(static_cast<unsigned char>(c)) != 0 ||
           std::isdigit(static_cast<unsigned char>(c)) != 0 || c == '_';
  });
}

// One pass over the text: read() takes it line by line, hands column and constraint lines to
// column() and constraint(), and calls finish() at each 'end' to compute the layout. Sysids are
// compared across tables only after the last line. The first error throws, so no partial catalog
// is returned.
class Reader {
 public:
  explicit Reader(std::string_view file_name) : file_name_(file_name) {}

  [[noreturn]] void fail(int line, const std::string& message) const {
    throw DefinitionError(std::string(file_name_) + ":" + std::to_string(line) + ": " + message);
  }

  // Accepts only a whole word of digits: an empty word, trailing characters as in "10x", a
  // negative value and one beyond 32 bits all fail.
  std::int32_t number(std::string_view s, int line) const {
    std::int32_t value = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (ec != std::errc{} || end != s.data() + s.size() || value < 0) {
      fail(line, "expected a number, found '" + std::string(s) + "'");
    }
    return value;
  }

  // "NAME TYPE TEXT(n) [NOT NULL]"
  Column column(std::string_view rest, int line) const {
    Column c;
    c.line = line;
    c.name = std::string(next_word(rest));
    if (!is_name(c.name)) fail(line, "bad column name '" + c.name + "'");
    rest = trim(rest);
    std::string_view tail;
    const auto open = rest.find('(');
    if (open == std::string_view::npos) {
      // Numbers and timestamps may omit their precision.
      const auto not_null = rest.find(" NOT NULL");
      // Without parentheses the type runs up to " NOT NULL" or the end of the line: "INTEGER NOT
      // NULL" gives type INTEGER and tail "NOT NULL".
      c.type = std::string(trim(rest.substr(0, not_null)));
      tail = not_null == std::string_view::npos ? std::string_view{} : trim(rest.substr(not_null));
      const auto it = std::find_if(std::begin(kDefaultLengths), std::end(kDefaultLengths),
                                   [&](const auto& d) { return d.first == c.type; });
      // A type outside the default table needs an explicit length, so a bare CHARACTER stops here.
      if (it == std::end(kDefaultLengths)) fail(line, "column " + c.name + ": expected TYPE(length)");
      c.length = it->second;
    } else {
      const auto close = rest.find(')');
      if (close == std::string_view::npos || close < open)
        fail(line, "column " + c.name + ": expected TYPE(length)");
      c.type = std::string(trim(rest.substr(0, open)));
      c.length = number(trim(rest.substr(open + 1, close - open - 1)), line);
      tail = trim(rest.substr(close + 1));
    }
    if (tail == "NOT NULL") {
      c.nullable = false;
    } else if (!tail.empty()) {
      fail(line, "column " + c.name + ": unexpected '" + std::string(tail) + "'");
    }
    static const std::set<std::string, std::less<>> types = {"INTEGER",
                                                             "SMALLINT",
                                                             "BIGINT",
                                                             "TIMESTAMP",
                                                             "CHARACTER",
                                                             "CHARACTER VARYING",
                                                             "NATIONAL CHARACTER",
                                                             "NATIONAL CHARACTER VARYING",
                                                             "BINARY"};
    // This must come before classify(), which takes any text it does not recognise as numeric;
    // FLOAT would otherwise be laid out as a number.
    if (types.count(c.type) == 0) fail(line, "column " + c.name + ": unknown type '" + c.type + "'");
    const bool numeric = classify(c.type) == ColumnClass::numeric;
    // The limit of 38 applies to the numeric class only; TIMESTAMP has a class of its own and
    // falls under the general limit of 32000.
    if (c.length == 0 || (numeric && c.length > 38) || c.length > 32000) {
      fail(line, "column " + c.name + ": bad length " + std::to_string(c.length));
    }
    return c;
  }

  // "[key] SYSID (COL, COL ...)" after the constraint word.
  Constraint constraint(ConstraintKind kind, std::string_view rest, const Table& t, int line) const {
    Constraint k;
    k.kind = kind;
    k.line = line;
    // read() has already taken the word "primary"; "unique" and "index" are followed directly by
    // the sysid.
    if (kind == ConstraintKind::primary_key) {
      if (next_word(rest) != "key") fail(line, "expected 'primary key'");
    }
    k.sysid = number(next_word(rest), line);
    rest = trim(rest);
    if (rest.size() < 2 || rest.front() != '(' || rest.back() != ')') fail(line, "expected (column, ...)");
    rest = rest.substr(1, rest.size() - 2);
    while (true) {
      const auto comma = rest.find(',');
      const std::string_view name = trim(rest.substr(0, comma));
      // Catches "()" as well as a trailing comma: after "(A," the remaining text is empty, and the
      // loop still runs once more on it.
      if (name.empty()) fail(line, "expected a column name in the list");
      const auto it =
          std::find_if(t.columns.begin(), t.columns.end(), [&](const Column& c) { return c.name == name; });
      if (it == t.columns.end()) fail(line, "table " + t.name + " has no column '" + std::string(name) + "'");
      const int pos = static_cast<int>(it - t.columns.begin());
      if (std::find(k.columns.begin(), k.columns.end(), pos) != k.columns.end()) {
        fail(line, "column " + std::string(name) + " named twice");
      }
      k.columns.push_back(pos);
      if (comma == std::string_view::npos) break;
      rest = rest.substr(comma + 1);
    }
    return k;
  }

  Catalog read(std::string_view text) {
    Catalog cat;
    // Points at the table being read, or is null between tables. It points into cat.tables, which
    // may move its elements when it grows; that is harmless because a new table is added only
    // while this is null.
    Table* open = nullptr;
    int line = 0;
    while (!text.empty()) {
      ++line;
      const auto nl = text.find('\n');
      std::string_view row = text.substr(0, nl);
      text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
      // A '#' starts a comment anywhere in the line. Lines that end up empty are skipped but still
      // counted, so messages carry the true file line.
      if (const auto hash = row.find('#'); hash != std::string_view::npos) row = row.substr(0, hash);
      row = trim(row);
      if (row.empty()) continue;
      std::string_view rest = row;
      const std::string_view word = next_word(rest);
      if (word == "table") {
        if (open != nullptr) fail(line, "table " + open->name + " lacks its 'end'");
        Table t;
        t.line = line;
        t.sysid = number(next_word(rest), line);
        t.name = std::string(next_word(rest));
        if (!is_name(t.name) || !trim(rest).empty()) fail(line, "expected 'table SYSID NAME'");
        // The length tables hold 162 entries indexed by sysid - 1, so a number outside this range
        // would have no entry.
        if (t.sysid < 1 || t.sysid > 162) fail(line, "table sysid outside 1..162");
        cat.tables.push_back(std::move(t));
        open = &cat.tables.back();
      } else if (open == nullptr) {
        std::string message(1, '\'');  // built in steps: GCC 12 at -O3 misreads a + chain as overlapping
        message.append(word).append("' outside a table");
        fail(line, message);
      } else if (word == "end") {
        finish(*open);
        open = nullptr;
      } else if (word == "primary") {
        // Sysid 0 stands for "no primary key yet", here and in finish().
        if (open->primary_key.sysid != 0) fail(line, "second primary key");
        open->primary_key = constraint(ConstraintKind::primary_key, rest, *open, line);
      } else if (word == "unique" || word == "index") {
        open->indexes.push_back(
            constraint(word == "unique" ? ConstraintKind::unique : ConstraintKind::index, rest, *open, line));
      } else {
        // Refusing late columns means the column list is complete when the first constraint looks
        // up its names.
        if (open->primary_key.sysid != 0 || !open->indexes.empty()) fail(line, "column after a constraint");
        // Passes the whole row, not rest, because the first word of a column line is the column's
        // name.
        Column c = column(row, line);
        for (const Column& other : open->columns) {
          if (other.name == c.name) fail(line, "column " + c.name + " defined twice");
        }
        open->columns.push_back(std::move(c));
      }
    }
    if (open != nullptr) fail(line, "table " + open->name + " lacks its 'end'");
    check_ids(cat);
    // Sorting comes last, when no pointer into the vector is in use. Constraints refer to columns
    // by position within their own table, so moving tables does not disturb them.
    std::sort(cat.tables.begin(), cat.tables.end(),
              [](const Table& a, const Table& b) { return a.sysid < b.sysid; });
    return cat;
  }

 private:
  // Checks a completed table and fills in the derived fields of the table and its columns.
  // index_layout() and the functions that produce the boot tables rely on these values.
  void finish(Table& t) const {
    if (t.columns.empty()) fail(t.line, "table " + t.name + " has no columns");
    if (t.primary_key.sysid == 0) fail(t.line, "table " + t.name + " has no primary key");
    // The primary key is the table's B-tree key: it must be the leading columns in order.
    for (std::size_t i = 0; i < t.primary_key.columns.size(); ++i) {
      if (t.primary_key.columns[i] != static_cast<int>(i)) {
        fail(t.primary_key.line,
             "table " + t.name + ": the primary key must be the leading columns in order");
      }
    }
    // Example: INTEGER, CHARACTER VARYING(128), NATIONAL CHARACTER VARYING(9) and TIMESTAMP(2)
    // take 7, 129, 28 and 10 bytes, so they start at 0, 7, 136 and 164, and the length fields
    // begin at 174.
    std::int32_t offset = 0;
    for (Column& c : t.columns) {
      c.column_class = classify(c.type);
      c.varying = is_varying(c.type);
      c.internal_length = internal_length(c.column_class, c.length);
      c.offset = offset;
      offset += c.internal_length;
    }
    for (std::size_t i = 0; i < t.primary_key.columns.size(); ++i) {
      // The key columns are the leading ones, so this sum is also the length of the key as one
      // block from offset 0.
      t.key_length += t.columns[i].internal_length;
    }
    // Length fields behind the columns, the last varying column's first.
    std::int32_t end = offset;
    // In the example above the VARYING(9) field takes 174..176 and the VARYING(128) field
    // 176..179. Going backwards puts the fields of the leading key columns at the very end of the
    // record, which index_layout() depends on.
    for (auto it = t.columns.rbegin(); it != t.columns.rend(); ++it) {
      if (!it->varying) continue;
      it->length_field_size = length_field_size(it->length);
      it->length_field = end;
      end += it->length_field_size;
    }
    t.record_length = end;
  }

  // Tables, primary keys and indexes share one number space. All table sysids go in first, so a
  // clash between a table and a constraint is reported at the constraint's line.
  void check_ids(const Catalog& cat) const {
    std::set<std::int32_t> ids;
    for (const Table& t : cat.tables) {
      if (!ids.insert(t.sysid).second) fail(t.line, "sysid " + std::to_string(t.sysid) + " used twice");
    }
    for (const Table& t : cat.tables) {
      if (!ids.insert(t.primary_key.sysid).second) {
        fail(t.primary_key.line, "sysid " + std::to_string(t.primary_key.sysid) + " used twice");
      }
      for (const Constraint& k : t.indexes) {
        if (!ids.insert(k.sysid).second) fail(k.line, "sysid " + std::to_string(k.sysid) + " used twice");
        if (k.sysid > 162) fail(k.line, "constraint sysid above 162");
      }
      if (t.primary_key.sysid > 162) fail(t.primary_key.line, "constraint sysid above 162");
    }
  }

  // Only a view: the caller's string must live as long as the reader. Messages copy it.
  std::string_view file_name_;
};

}  // namespace

// Looks only at the start of the text and never fails; everything unmatched is numeric, including
// INTEGER, SMALLINT and BIGINT.
ColumnClass classify(std::string_view type) {
  if (type.starts_with("NATIONAL")) return ColumnClass::national;
  if (type.starts_with("CHAR")) return ColumnClass::character;
  if (type.starts_with("BINA")) return ColumnClass::binary;
  if (type.starts_with("TIMESTAMP")) return ColumnClass::timestamp;
  return ColumnClass::numeric;
}

bool is_varying(std::string_view type) {
  return type == "CHARACTER VARYING" || type == "NATIONAL CHARACTER VARYING";
}

std::int32_t internal_length(ColumnClass c, std::int32_t n) {
  switch (c) {
    case ColumnClass::national:
      return 3 * n + 1;
    case ColumnClass::character:
    case ColumnClass::binary:
      return n + 1;
    case ColumnClass::timestamp:
      return (n + 18) / 2;
    case ColumnClass::numeric:
      break;
  }
  // Integer division rounds down: precision 10 takes 7 bytes, 5 takes 4 and 19 takes 11.
  return (n + 4) / 2;
}

// Depends on the number of digits only: 9 takes 2 bytes, 10 and 128 take 3, and 32000 takes 4.
std::int32_t length_field_size(std::int32_t n) {
  std::int32_t digits = 1;
  for (std::int32_t v = n; v >= 10; v /= 10) ++digits;
  return (digits + 4) / 2;
}

// Needs a table that finish() has laid out. Offsets in the items refer to the table record, not to
// the index record.
IndexLayout index_layout(const Table& table, const Constraint& index) {
  IndexLayout layout;
  for (const int pos : index.columns) {
    const Column& c = table.columns[pos];
    layout.items.push_back({c.offset, c.internal_length, 0});
    layout.key_length += c.internal_length;
  }
  // One item covers the whole primary key, since its columns lie together from offset 0.
  layout.items.push_back({0, table.key_length, 1});
  layout.key_length += table.key_length;
  layout.record_length = layout.key_length;
  // The index record carries the length fields of its varying columns: those of the
  // primary key as the one block they form at the end of the table record, then those of
  // the index columns, the last named first.
  std::int32_t carried_from = table.record_length;
  for (const int pos : table.primary_key.columns) {
    // The lowest length field among the key's varying columns starts the block, which runs to the
    // end of the record. With no varying key column the value stays at record_length and no item
    // is added.
    if (table.columns[pos].varying) carried_from = std::min(carried_from, table.columns[pos].length_field);
  }
  if (carried_from < table.record_length) {
    layout.items.push_back({carried_from, table.record_length - carried_from, 2});
    layout.record_length += table.record_length - carried_from;
  }
  for (auto it = index.columns.rbegin(); it != index.columns.rend(); ++it) {
    const Column& c = table.columns[*it];
    if (!c.varying) continue;
    layout.items.push_back({c.length_field, c.length_field_size, 2});
    layout.record_length += c.length_field_size;
  }
  return layout;
}

Catalog read_catalog(std::string_view text, std::string_view file_name) {
  return Reader(file_name).read(text);
}

}  // namespace tavik::catgen
