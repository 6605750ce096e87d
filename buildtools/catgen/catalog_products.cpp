// Length tables, definition records and seed rows derived from the catalog definition.
#include "buildtools/catgen/catalog_products.h"

namespace tavik::catgen {
namespace {

// Table definition record words (the row access layer's format).
constexpr int kDefKind = 0;
constexpr int kDefTname = 1;
constexpr int kDefLid = 2;
constexpr int kDefType = 3;
constexpr int kDefKeyLength = 4;
constexpr int kDefRecordLength = 5;
constexpr int kDefMark = 6;
constexpr int kDefPrimaryKey = 8;
// Both the number of fixed words at the front and the position of the first index entry. Word 7
// has no name here and stays 0.
constexpr int kDefEntries = 9;
// Index entry words, from the entry's kind word.
constexpr int kEntTname = 1;
constexpr int kEntLid = 2;
constexpr int kEntType = 3;
constexpr int kEntKeyLength = 4;
constexpr int kEntRecordLength = 5;
constexpr int kEntDescriptor = 10;  // the descriptor's length word; the items follow
// The words before the descriptor; those between the record length and the descriptor stay 0.
constexpr int kEntFixedWords = 10;
constexpr std::int32_t kSysdbLid = 1;
constexpr std::int32_t kBaseTableType = 1;
constexpr std::int32_t kIndexTableType = 2;
constexpr std::int32_t kRecordMark = 3;
// Closes the item list of each descriptor and, once more, the list of index entries.
constexpr std::int32_t kListEnd = -1;

std::string constraint_type(ConstraintKind k) {
  switch (k) {
    case ConstraintKind::primary_key:
      return "PRIMARY KEY";
    case ConstraintKind::unique:
      return "UNIQUE";
    case ConstraintKind::index:
      break;
  }
  return "INDEX";
}

// Fields are written without quoting or escaping. That works because the reader limits names to
// capitals, digits and '_', and types to a fixed list without separators.
void add_row(std::string& out, std::initializer_list<std::string> fields) {
  bool first = true;
  for (const std::string& f : fields) {
    if (!first) out += ',';
    out += f;
    first = false;
  }
  out += ';';
}

std::string num(std::int32_t v) { return std::to_string(v); }

// Writes one TABLE_CONSTRAINTS row and one KEY_COLUMN_USAGE row for each column of the constraint.
// A primary key reports the lengths and column count of the table itself.
void add_constraint_rows(const Table& t, const Constraint& k, SeedSections& s) {
  const bool primary = k.kind == ConstraintKind::primary_key;
  std::int32_t key_length = t.key_length;
  std::int32_t record_length = t.record_length;
  std::size_t record_columns = t.columns.size();
  if (!primary) {
    const IndexLayout layout = index_layout(t, k);
    key_length = layout.key_length;
    record_length = layout.record_length;
    // An index record holds the index columns followed by the primary key's: an index on two
    // columns of a table with a two-column key counts 4.
    record_columns = k.columns.size() + t.primary_key.columns.size();
  }
  add_row(s.table_constraints, {num(t.sysid), num(k.sysid), constraint_type(k.kind),
                                num(static_cast<std::int32_t>(k.columns.size())), num(key_length),
                                num(static_cast<std::int32_t>(record_columns)), num(record_length)});
  const std::string unique = k.kind == ConstraintKind::index ? "NO" : "YES";
  for (const int pos : k.columns) {
    add_row(s.key_column_usage,
            {num(t.sysid), constraint_type(k.kind), num(k.sysid), t.columns[pos].name, unique, "YES"});
  }
}

}  // namespace

// Tables and index tables share the arrays, which works because their sysids never coincide. A
// primary key has no table of its own, so the entry at its sysid stays 0.
LengthTables length_tables(const Catalog& cat) {
  LengthTables l;
  for (const Table& t : cat.tables) {
    l.key_length[t.sysid - 1] = t.key_length;
    l.record_length[t.sysid - 1] = t.record_length;
    l.trecl[t.sysid - 1] = t.record_length;
    for (const Constraint& k : t.indexes) {
      const IndexLayout layout = index_layout(t, k);
      l.key_length[k.sysid - 1] = layout.key_length;
      l.record_length[k.sysid - 1] = layout.record_length;
    }
  }
  return l;
}

// Builds nine fixed words, one entry per index, then a closing -1. A table without indexes
// therefore gives 10 words.
std::vector<std::int32_t> definition_record(const Table& t) {
  std::vector<std::int32_t> r(kDefEntries, 0);
  r[kDefKind] = 1;
  r[kDefTname] = t.sysid;
  r[kDefLid] = kSysdbLid;
  r[kDefType] = kBaseTableType;
  r[kDefKeyLength] = t.key_length;
  r[kDefRecordLength] = t.record_length;
  r[kDefMark] = kRecordMark;
  r[kDefPrimaryKey] = t.primary_key.sysid;
  for (const Constraint& k : t.indexes) {
    const IndexLayout layout = index_layout(t, k);
    // Keeps the entry's position rather than a pointer, because the vector grows while the entry
    // is filled.
    const std::size_t e = r.size();
    // Adds the ten fixed words and the descriptor's length word, all 0; the items are appended
    // behind them.
    r.resize(e + kEntFixedWords + 1, 0);
    r[e] = k.kind == ConstraintKind::unique ? kEntryUnique : kEntryIndex;
    r[e + kEntTname] = k.sysid;
    r[e + kEntLid] = kSysdbLid;
    r[e + kEntType] = kIndexTableType;
    r[e + kEntKeyLength] = layout.key_length;
    r[e + kEntRecordLength] = layout.record_length;
    // The descriptor counts its own length word, the items and the closing -1.
    r[e + kEntDescriptor] = static_cast<std::int32_t>(3 * layout.items.size() + 2);
    for (const IndexItem& item : layout.items) {
      r.push_back(item.offset);
      r.push_back(item.length);
      r.push_back(item.role);
    }
    r.push_back(kListEnd);
  }
  r.push_back(kListEnd);
  return r;
}

// Rows follow the catalog's ascending sysids. Within a table the primary key comes before the
// indexes, and the columns keep definition order, so the same definition always yields the same
// text.
SeedSections seed_sections(const Catalog& cat) {
  SeedSections s;
  for (const Table& t : cat.tables) {
    add_row(s.tables, {num(t.sysid), num(static_cast<std::int32_t>(t.columns.size())), num(t.record_length)});
    add_constraint_rows(t, t.primary_key, s);
    for (const Constraint& k : t.indexes) add_constraint_rows(t, k, s);
    for (const Column& c : t.columns) {
      add_row(s.columns, {num(t.sysid), c.name, c.type, num(c.length), c.nullable ? "YES" : "NO"});
    }
  }
  return s;
}

}  // namespace tavik::catgen
