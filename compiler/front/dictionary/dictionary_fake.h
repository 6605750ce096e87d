// A fake dictionary for the front end's tests and benchmark: a catalog of a few schemas,
// tables, views, domains, sequences, routines, collations and privileges held in plain
// structures, and a complete table of catalog readers over it that keeps each reader's
// contract (path resolution writing the schema back, statuses 0/1/2, the hidden key
// column of a TYPE 10 table without a primary key, the -1 facts of a view, statistics
// only when asked for) and counts its calls per reader.
//
// Header only: it is not part of the engine library. install() makes a fake the one the
// reader table calls (one at a time); the destructor puts the catalog's readers back.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/dictionary/dictionary_layout.h"
#include "compiler/front/dictionary/dictionary_readers.h"
#include "types/cast/type_codes.h"

namespace tavik::compiler::fake {

using Value16 = std::array<std::uint8_t, reader::low_high::value_bytes>;

// A numeric low or high value as the catalog keeps it: its text, blank-padded.
inline Value16 number16(std::string_view text) {
  // Text longer than the array is cut at its end and shorter text keeps the blanks of the fill, so
  // number16("100") gives those three digits followed by blanks. A numeric bound must come from
  // here and not from bytes16, whose padding is zero bytes.
  Value16 v;
  v.fill(' ');
  std::copy_n(text.begin(), std::min(text.size(), v.size()), v.begin());
  return v;
}

// Any other value: its bytes, zero-padded.
inline Value16 bytes16(std::string_view bytes) {
  // The braces zero the whole array first, so whatever the copy does not reach stays zero:
  // bytes16("A") is the byte 0x41 followed by zeros.
  Value16 v{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), v.size()), v.begin());
  return v;
}

// One column of a table or view. The numbers from type to length_offset are handed out by ddlca2_c
// as the words of a column entry, in the order that reader lists them, so a new member here
// reaches the front end only when that list takes it up too.
struct Column {
  std::string name;
  std::int32_t type = dict_type::integer;  // dictionary code 1-35
  std::int32_t size = 10;
  std::int32_t decimals = 0;
  std::int32_t record_offset = 0;
  std::int32_t blen = 4;
  std::int32_t null_option = 1;
  std::int32_t updatable = 1;
  std::int32_t domain_id = 0;
  std::int32_t cardinality = -1;
  std::int32_t internal_key = 0;
  std::int32_t collation_id = 0;
  std::int32_t length_offset = 0;
  std::u32string default_text;       // as written in the catalog; empty for none
  std::optional<Value16> low, high;  // none: 16 zero bytes and 16 bytes 0xFF
};

// An index of a table. ddlci2_c finds it by its position in the table's vector, ddlia2_c by id and
// ddlin2_c by name, so the order in the vector is the order in which a caller sees the indexes.
struct Index {
  std::string name;
  std::int32_t type = 2;
  std::int32_t id = 0;
  std::int32_t clean_flag = 0;
  std::vector<std::array<std::int32_t, 3>> columns;  // COLNO, COL_OFFSET, ORDER
  std::array<std::int32_t, 5> facts{};               // CARDINALITY, KEYLEN, KEYCOLUMNS, RECLEN, RECCOLUMNS
  // When this is empty, ddlia2_c leaves the statistics words of the caller's buffer as they were,
  // even if statistics were asked for.
  std::optional<std::array<std::int32_t, 3>> statistics;
};

// A trigger is its event and the ready-made entry that ddltr2_c copies out unchanged. The event is
// not read from the entry, so a test has to set both.
struct Trigger {
  std::int32_t event = reader::event_insert;
  std::array<std::int32_t, reader::trigger_entry::words> entry{};
};

// A base table or a view. The object's own facts are plain members, and the readers reach the
// columns, indexes, triggers and checks through the table's id, which therefore has to be unique
// in the catalog: table_by_id takes the first match.
struct Table {
  std::string schema, name, owner;
  std::int32_t id = 0;
  bool view = false;
  std::int32_t tip_type = 10;  // 10: a base table whose key may be hidden
  std::int32_t check_clause = 0, view_updatable = 0, with_check_option = 0;
  std::int32_t cardinality = 0, keylen = 0, primary_key_count = 0, reclen = 0, lid = 0, attribute = 0;
  std::int32_t primary_key_id = 0;
  // Words 5 and 6 are the bounds of a range and word 7 is the cardinality reported when the
  // table's own one lies outside it; see ddlta2.
  std::optional<std::array<std::int32_t, 8>> statistics;  // storage statistics words 0-7
  std::vector<Column> columns;                            // with a hidden key column first when there is one
  std::vector<Index> indexes;
  std::vector<Trigger> triggers;
  std::vector<std::int32_t> checks;                         // constraint identifiers
  // The key is the object's identifier: a check constraint's for a check tree, the view's own id
  // for a view tree. A check listed in checks may lack an entry here, and ddlla2_c then answers
  // missing for it.
  std::map<std::int32_t, std::vector<std::uint8_t>> trees;  // view (own id) and check trees

  // Decides whether columns[0] is taken for the hidden key. A table left at the defaults, with
  // tip_type 10 and primary_key_id 0, counts as having one, so a test table without such a first
  // column must set primary_key_id, or its first real column drops out of the column count and the
  // ordinals.
  bool hidden_key() const { return !view && tip_type == 10 && primary_key_id == 0; }
};

// A domain has the same split as a table: ddlda2 reports the number of checks, ddlcc2_c walks
// their identifiers and the tree readers fetch each stored tree by that identifier.
struct Domain {
  std::string schema, name;
  std::int32_t id = 0;
  std::int32_t type = dict_type::integer, size = 10, decimals = 0, blen = 4, collation_id = 0;
  std::vector<std::int32_t> checks;
  std::map<std::int32_t, std::vector<std::uint8_t>> trees;
  std::u32string default_text;
};

// The facts are copied out whole by ddlse2, so a sequence has no separate id member; its
// identifier must be put into word 0 by whoever builds it.
struct Sequence {
  std::string schema, name;
  std::array<std::int32_t, reader::sequence_facts::words> facts{};  // word 0 the identifier
};

// The mode decides how a procedure's parameter is counted: 1 is input, 3 is output and any other
// value counts as both. For a function the mode plays no part in the counts.
struct Parameter {
  std::string name;
  std::int32_t mode = 1, domain_id = 0, type = dict_type::integer, size = 10, decimals = 0;
};

// A named result item of a routine: a procedure's result-set column or a function's result.
struct ResultItem {
  std::string name;
  std::int32_t type = dict_type::integer, size = 10, decimals = 0;
};

// A function and a procedure share this type and one vector; the procedure flag keeps their names
// apart. The id has to be unique across both kinds, because ddlpc2_c, ddlpp2_c and ddlvc2_c look a
// routine up by id without asking for its kind.
struct Routine {
  std::string schema, name;
  std::int32_t id = 0;
  std::array<std::int32_t, 3> details{};
  std::int32_t data_access = 1;
  // Three characters wide, with a trailing blank in the negative form. routine_facts compares with
  // exactly "YES", so any other text counts as no.
  std::string deterministic = "NO ";
  // Used by ddlpc2_c only while results is empty; once there are named items this triple is
  // ignored.
  std::array<std::int32_t, 3> result{};  // type, size, decimals
  std::vector<Parameter> parameters;
  bool procedure = false;            // read by ddlpr2, else by ddlfu2
  std::vector<ResultItem> results;   // when given, what ddlpc2_c reads by item number from 0
};

struct Collation {
  std::string schema, name;
  std::int32_t id = 0;
};

// The table-level privileges of one ident on one table. If an ident has several rows for the same
// table they are not merged: ddltp2_c works with the last one.
struct TablePrivilege {
  std::int32_t table_id = 0;
  std::string ident;
  std::vector<std::int32_t> held;  // privilege codes 1-6
  std::int32_t column_check = 0;   // non-zero: checked column by column
};

// One privilege on one column. ddlcp2_c needs an exact match of table, ident, column and
// privilege, so two privileges on a column take two rows.
struct ColumnPrivilege {
  std::int32_t table_id = 0;
  std::string ident, column;
  std::int32_t privilege = 0;
};

// Everything the readers answer from. The order inside each vector matters where objects are
// searched by name or id, since the first match wins, and where they are walked one by one, as by
// ddldd2_c.
struct Catalog {
  std::vector<std::string> path;  // at most three schemas
  // The current user. ddltp2_c compares it with a table's owner and both privilege readers compare
  // it with their rows, so changing it changes the answers for the whole catalog.
  std::string ident;
  std::vector<Table> tables;
  std::vector<Domain> domains;
  std::vector<Sequence> sequences;
  std::vector<Routine> routines;
  std::vector<Collation> collations;
  std::vector<TablePrivilege> table_privileges;
  std::vector<ColumnPrivilege> column_privileges;
};

class FakeDictionary {
 public:
  explicit FakeDictionary(Catalog catalog) : catalog_(std::move(catalog)) {}
  // The active pointer holds this object's address, so a copy could not stand in for the installed
  // fake. Deleting the copy operations also keeps the compiler from supplying moves.
  FakeDictionary(const FakeDictionary&) = delete;
  FakeDictionary& operator=(const FakeDictionary&) = delete;
  ~FakeDictionary() {
    // A fake that was never installed, or that a later install() has displaced, must leave the
    // reader table alone, or it would pull the readers from under the fake now in use. Destroying
    // the active fake goes back to the catalog's readers, not to a fake installed earlier.
    if (active() == this) {
      active() = nullptr;
      reset_readers();
    }
  }

  void install() {
    // The pointer is set before the table goes in, so that a reader reached through the table
    // finds a fake to work on.
    active() = this;
    install_readers(table());
  }

  // The readers look at the catalog afresh on each call, so a change made through this reference
  // shows in the next call without another install().
  Catalog& catalog() { return catalog_; }
  std::int32_t calls(std::string_view reader) const {
    const auto it = std::find(reader_names.begin(), reader_names.end(), reader);
    // A name without a slot gives 0 rather than an error, so a misspelt reader in a test looks
    // like one that was not called. The same 0 comes back for ddipv1_c and ddltc1_c, which do not
    // count.
    return it == reader_names.end() ? 0 : calls_[static_cast<std::size_t>(it - reader_names.begin())];
  }
  std::int32_t total_calls() const {
    std::int32_t n = 0;
    for (const std::int32_t count : calls_) n += count;
    return n;
  }
  // Clears the counters alone; the recorded lookup modes and the position of the domain walk stay
  // as they are.
  void clear_calls() { calls_.fill(0); }

 private:
  // The readers are plain functions without a context argument, so this one pointer is how they
  // find their fake. It is shared by the whole process and has no lock.
  static FakeDictionary*& active() {
    static FakeDictionary* fake = nullptr;
    return fake;
  }
  // The readers that count their calls. A benchmark runs through them on every compile, so a
  // call counts into its slot, found when the reader is compiled, not by a name search.
  static constexpr std::array<std::string_view, 21> reader_names{
      "ddlca2_c", "ddlcc2_c", "ddlci2_c", "ddlcp2_c", "ddlcs2",   "ddlda2",   "ddldd2_c",
      "ddlfu2",   "ddlia2_c", "ddlin2_c", "ddlla2_c", "ddlpc2_c", "ddlpp2_c", "ddlpr2",
      "ddlra2_c", "ddlse2",   "ddlta2",   "ddltp2_c", "ddltr2_c", "ddlus2",   "ddlvc2_c"};
  static consteval std::size_t reader_slot(std::string_view reader) {
    const auto it = std::find(reader_names.begin(), reader_names.end(), reader);
    // In a consteval function a throw that is reached is a compile error, so a reader that passes
    // a name not in reader_names does not build.
    if (it == reader_names.end()) throw "a reader without a slot";
    return static_cast<std::size_t>(it - reader_names.begin());
  }
  // Each counting reader calls this first, so a call is counted even when it ends in a missing
  // status. A fake must be installed, because the pointer is used without a test.
  static FakeDictionary& self(std::size_t slot) {
    FakeDictionary& f = *active();
    ++f.calls_[slot];
    return f;
  }

  static std::string_view text(const std::uint8_t* bytes, std::int32_t length) {
    // The maximum turns a negative length into an empty view; cast directly, it would become a
    // huge size. The view points into the caller's buffer and changes when that buffer is written.
    return {reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(std::max(length, 0))};
  }
  // Writes a name and its length without a terminator or padding. The buffer's capacity is not
  // known here, so the caller has to provide room for the longest name in the catalog.
  static void put(std::uint8_t* field, std::int32_t* length, std::string_view value) {
    std::copy(value.begin(), value.end(), field);
    *length = static_cast<std::int32_t>(value.size());
  }
  // Writes each character as three bytes, high byte first, so U+4E2D becomes 00 4E 2D. The result
  // is a count of characters, not bytes: the six characters of LABEL's default in the fixture fill
  // 18 bytes.
  static std::int32_t put_default(std::uint8_t* buffer, std::u32string_view value) {
    std::int32_t i = 0;
    for (const char32_t ch : value) {
      buffer[3 * i] = static_cast<std::uint8_t>(ch >> 16);
      buffer[3 * i + 1] = static_cast<std::uint8_t>(ch >> 8);
      buffer[3 * i + 2] = static_cast<std::uint8_t>(ch);
      ++i;
    }
    return i;
  }

  // Resolves a schema-qualified name among the objects it accepts: the given schema, or the
  // path's schemas in order, writing the schema where it was found back into the caller's
  // buffer.
  template <class T, class Accept>
  T* resolve_if(std::vector<T>& objects, Accept accept, std::uint8_t* schema, std::int32_t* schema_length,
                const std::uint8_t* name, std::int32_t name_length) {
    // Compares names byte for byte, with no folding of case, and returns the first object that the
    // filter accepts. The filter runs inside the search so that a rejected object of the same name
    // does not hide a later one.
    const auto find = [&](std::string_view s) -> T* {
      for (T& o : objects) {
        if (accept(o) && o.schema == s && o.name == text(name, name_length)) return &o;
      }
      return nullptr;
    };
    // A given schema is searched alone: if the name is not there, the path is not tried and the
    // caller's buffer stays as it was.
    if (*schema_length > 0) return find(text(schema, *schema_length));
    // The first schema on the path that has the name wins. With the path APP, SALES, the name
    // EVENTS fails in APP and is found in SALES, and the caller reads SALES back. If no schema has
    // it, the caller's length stays zero.
    for (const std::string& s : catalog_.path) {
      if (T* o = find(s)) {
        put(schema, schema_length, s);
        return o;
      }
    }
    return nullptr;
  }
  template <class T>
  T* resolve(std::vector<T>& objects, std::uint8_t* schema, std::int32_t* schema_length, const std::uint8_t* name,
             std::int32_t name_length) {
    return resolve_if(objects, [](const T&) { return true; }, schema, schema_length, name, name_length);
  }
  // A procedure or a function by name.
  Routine* resolve_routine(bool procedure, std::uint8_t* schema, std::int32_t* schema_length, const std::uint8_t* name,
                           std::int32_t name_length) {
    // The filter lets a function and a procedure of the same schema and name exist side by side,
    // each found by its own reader.
    return resolve_if(catalog_.routines, [procedure](const Routine& r) { return r.procedure == procedure; }, schema,
                      schema_length, name, name_length);
  }

  // The returned pointer leads into the catalog's vector and holds until tables are added or
  // removed, so the readers use it within one call and do not keep it.
  Table* table_by_id(std::int32_t id) {
    for (Table& t : catalog_.tables) {
      if (t.id == id) return &t;
    }
    return nullptr;
  }
  Domain* domain_by_id(std::int32_t id) {
    for (Domain& d : catalog_.domains) {
      if (d.id == id) return &d;
    }
    return nullptr;
  }
  Routine* routine_by_id(std::int32_t id) {
    for (Routine& r : catalog_.routines) {
      if (r.id == id) return &r;
    }
    return nullptr;
  }

  // --- The readers -------------------------------------------------------------------------

  static void ddlta2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length,
                     std::uint8_t* name, std::int32_t* name_length, std::int32_t* kind, std::int32_t* facts) {
    namespace w = reader::table_facts;
    FakeDictionary& f = self(reader_slot("ddlta2"));
    // The status word is input as well as output: non-zero on entry asks for storage statistics.
    // It has to be read before a result is written over it.
    const bool statistics = status[0] != 0;
    Table* t = f.resolve(f.catalog_.tables, schema, schema_length, name, *name_length);
    if (t == nullptr) {
      status[0] = reader::no_object;
      return;
    }
    put(schema, schema_length, t->schema);
    put(name, name_length, t->name);
    *kind = t->view ? reader::kind_view : reader::kind_base_table;
    // Clears words that are not set below for the kind of object found; a view, for instance,
    // keeps 0 in the check clause and primary key id words.
    std::fill_n(facts, w::words, 0);
    facts[w::id] = t->id;
    // The hidden key is left out of the count. SALES.EVENTS holds 12 columns in the fixture and
    // reports 11.
    facts[w::column_count] = static_cast<std::int32_t>(t->columns.size()) - (t->hidden_key() ? 1 : 0);
    facts[w::insert_triggers] = f.trigger_count(*t, reader::event_insert);
    facts[w::update_triggers] = f.trigger_count(*t, reader::event_update);
    facts[w::delete_triggers] = f.trigger_count(*t, reader::event_delete);
    // These are -1 from the start, so a view, a table without statistics and a call that did not
    // ask for them all give the same answer.
    facts[w::statistics_2] = facts[w::statistics_0] = facts[w::statistics_1] = -1;
    if (t->view) {
      facts[w::view_updatable] = t->view_updatable;
      facts[w::with_check_option] = t->with_check_option;
      // A view has no storage, so these words are set to -1 instead of the 0 left by the fill,
      // which would read as a real value.
      for (const std::int32_t word :
           {w::cardinality, w::keylen, w::primary_key_count, w::reclen, w::lid, w::attribute})
        facts[word] = -1;
    } else {
      facts[w::check_clause] = t->check_clause;
      facts[w::cardinality] = t->cardinality;
      facts[w::keylen] = t->keylen;
      facts[w::primary_key_count] = t->primary_key_count;
      facts[w::reclen] = t->reclen;
      facts[w::lid] = t->lid;
      facts[w::attribute] = t->attribute;
      facts[w::primary_key_id] = t->primary_key_id;
      // Both are needed: the caller must have asked and the table must have statistics. Without
      // the first the stored cardinality is reported even if statistics would replace it.
      if (statistics && t->statistics) {
        const auto& s = *t->statistics;
        facts[w::statistics_2] = s[2];
        facts[w::statistics_0] = s[0];
        facts[w::statistics_1] = s[1];
        // The table's own cardinality stands while it lies within words 5 to 6, bounds included.
        // APP.T2 has 0, below its lower bound 10, and so reports word 7, 500; APP.T3 has 40,
        // within 1 to 100, and keeps it.
        if (t->cardinality < s[5] || t->cardinality > s[6]) facts[w::cardinality] = s[7];
      }
    }
    status[0] = reader::found;
  }

  // Counts with the same event test that ddltr2_c uses to walk the triggers, so the counts in the
  // table facts agree with the number of entries that reader delivers. APP.T1 gives 2 for insert,
  // 0 for update and 1 for delete.
  std::int32_t trigger_count(const Table& t, std::int32_t event) const {
    return static_cast<std::int32_t>(std::count_if(t.triggers.begin(), t.triggers.end(),
                                                   [&](const Trigger& g) { return g.event == event; }));
  }

  static void ddlca2_c(std::int32_t* status, std::int32_t table_id, std::uint8_t* name,
                       std::int32_t* name_length, std::int32_t* ordinal, std::int32_t* entry,
                       std::uint8_t* default_text, std::int32_t* default_chars, std::uint8_t* low_high) {
    namespace w = reader::column_entry;
    FakeDictionary& f = self(reader_slot("ddlca2_c"));
    // The result starts as missing so that each early return below reports it; found is written
    // last, when all outputs are filled.
    status[0] = reader::missing;
    Table* t = f.table_by_id(table_id);
    if (t == nullptr) return;
    // Callers number the visible columns from 1, while the vector may start with the hidden key,
    // so positions move by one for such a table.
    const std::int32_t skip = t->hidden_key() ? 1 : 0;
    std::int32_t at = -1;
    // A name takes precedence over the ordinal, which is then ignored on input. The search covers
    // the hidden key as well, so SYSKEY can be found by name and comes back with ordinal 0.
    if (*name_length > 0) {
      for (std::size_t i = 0; i < t->columns.size(); ++i) {
        if (t->columns[i].name == text(name, *name_length)) at = static_cast<std::int32_t>(i);
      }
    } else {
      // For SALES.EVENTS ordinal 1 gives position 1, E_DATE, and ordinal 0 gives the hidden key at
      // position 0. For a table without a hidden key ordinal 1 gives position 0, and ordinal 0
      // gives -1, which the range check turns into missing.
      at = *ordinal - 1 + skip;
    }
    if (at < 0 || at >= static_cast<std::int32_t>(t->columns.size())) return;
    const Column& c = t->columns[static_cast<std::size_t>(at)];
    put(name, name_length, c.name);
    *ordinal = at + 1 - skip;
    // The order is the layout of the column entry and must follow the word numbers in
    // reader::column_entry. The array has exactly that many words, so one value too many does not
    // compile, while one too few would silently leave a zero at the end.
    const std::array<std::int32_t, w::words> words = {
        c.type,      c.size,      c.decimals,    c.record_offset, c.blen,         c.null_option,
        c.updatable, c.domain_id, c.cardinality, c.internal_key,  c.collation_id, c.length_offset};
    std::copy(words.begin(), words.end(), entry);
    *default_chars = put_default(default_text, c.default_text);
    // Without stored bounds the widest range is reported: all zero bytes as the low value and all
    // 0xFF as the high one.
    const Value16 low = c.low.value_or(Value16{});
    Value16 high;
    high.fill(0xFF);
    if (c.high) high = *c.high;
    std::copy(low.begin(), low.end(), low_high + reader::low_high::low_byte);
    std::copy(high.begin(), high.end(), low_high + reader::low_high::high_byte);
    status[0] = reader::found;
  }

  static void ddlda2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length,
                     std::uint8_t* name, std::int32_t* name_length, std::int32_t* domain_id,
                     std::int32_t* facts, std::uint8_t* default_text, std::int32_t* default_chars) {
    FakeDictionary& f = self(reader_slot("ddlda2"));
    // Without a name the domain is looked up by the identifier in domain_id; with one, the
    // identifier is output only. Either way the full name and the identifier are written back, so
    // the caller ends with the same information by both routes.
    Domain* d = *name_length < 1 ? f.domain_by_id(*domain_id)
                                 : f.resolve(f.catalog_.domains, schema, schema_length, name, *name_length);
    if (d == nullptr) {
      status[0] = reader::no_object;
      return;
    }
    put(schema, schema_length, d->schema);
    put(name, name_length, d->name);
    *domain_id = d->id;
    const std::array<std::int32_t, reader::domain_facts::words> words = {
        d->type, d->size, d->decimals, d->blen, static_cast<std::int32_t>(d->checks.size()), d->collation_id};
    std::copy(words.begin(), words.end(), facts);
    *default_chars = put_default(default_text, d->default_text);
    status[0] = reader::found;
  }

  static void ddlci2_c(std::int32_t* status, std::int32_t table_id, std::int32_t* entry) {
    namespace w = reader::index_entry;
    FakeDictionary& f = self(reader_slot("ddlci2_c"));
    // On entry the status word is the number of the index wanted, counted from 0. It is saved
    // first because the next result overwrites it, so a caller has to set it again before each
    // call.
    const std::int32_t n = status[0];
    Table* t = f.table_by_id(table_id);
    status[0] = reader::missing;
    if (t == nullptr || n < 0 || n >= static_cast<std::int32_t>(t->indexes.size())) return;
    const Index& x = t->indexes[static_cast<std::size_t>(n)];
    entry[w::index_type] = x.type;
    entry[w::index_id] = x.id;
    entry[w::column_count] = static_cast<std::int32_t>(x.columns.size());
    entry[w::clean_flag] = x.clean_flag;
    for (std::size_t k = 0; k < x.columns.size(); ++k) {
      // Each index column takes one group of words after the fixed part. For T1_A of the fixture
      // this writes 2, 4, 1 and then 1, 0, -1. The entry buffer needs room for as many groups as
      // the index has columns.
      std::copy(x.columns[k].begin(), x.columns[k].end(), entry + w::first_column + w::column_words * k);
    }
    status[0] = reader::found;
  }

  static void ddlia2_c(std::int32_t* status, std::int32_t table_id, std::int32_t index_id, std::int32_t*,
                       std::int32_t* facts) {
    namespace w = reader::index_facts;
    FakeDictionary& f = self(reader_slot("ddlia2_c"));
    const bool statistics = status[0] != 0;
    status[0] = reader::missing;
    Table* t = f.table_by_id(table_id);
    // A view is answered as missing, like an unknown table, before any index is looked at. The
    // facts buffer is not touched in that case.
    if (t == nullptr || t->view) return;
    for (const Index& x : t->indexes) {
      if (x.id != index_id) continue;
      std::copy(x.facts.begin(), x.facts.end(), facts);
      // These two belong to the table and not to the index, so they come from the table's members
      // and are the same for each of its indexes.
      facts[w::lid] = t->lid;
      facts[w::attribute] = t->attribute;
      if (statistics && x.statistics)
        std::copy(x.statistics->begin(), x.statistics->end(), facts + w::statistics);
      status[0] = reader::found;
      return;
    }
  }

  static void ddlin2_c(std::int32_t* status, const std::uint8_t* schema, std::int32_t schema_length,
                       const std::uint8_t* name, std::int32_t name_length, std::int32_t table_id,
                       std::int32_t* index_id) {
    FakeDictionary& f = self(reader_slot("ddlin2_c"));
    *index_id = 0;
    status[0] = reader::missing;
    // An index of that name on another table of the schema: status 2.
    for (const Table& t : f.catalog_.tables) {
      // An empty schema matches tables of any schema. This reader does not search the path and
      // cannot write a schema back, since its schema buffer is const.
      if (schema_length > 0 && t.schema != text(schema, schema_length)) continue;
      for (const Index& x : t.indexes) {
        if (x.name != text(name, name_length)) continue;
        if (t.id != table_id) {
          // This is only provisional: the table asked for may come later in the catalog, and its
          // own index of that name then replaces the result. If none follows, the identifier stays
          // 0.
          status[0] = reader::no_object;
          continue;
        }
        *index_id = x.id;
        status[0] = reader::found;
        return;
      }
    }
  }

  // Walks the check constraints of a table, or of a domain when domain_id is not 0. The caller's
  // id is the whole state of the walk: 0 starts it, and each call replaces the id with the one
  // after it. For APP.T1 the ids go 0, 1201, 1202, and the next call answers missing.
  static void ddlcc2_c(std::int32_t* status, std::int32_t table_id, std::int32_t domain_id,
                       std::int32_t* id) {
    FakeDictionary& f = self(reader_slot("ddlcc2_c"));
    status[0] = reader::missing;
    const std::vector<std::int32_t>* checks = nullptr;
    if (domain_id == 0) {
      if (const Table* t = f.table_by_id(table_id)) checks = &t->checks;
    } else if (const Domain* d = f.domain_by_id(domain_id)) {
      checks = &d->checks;
    }
    if (checks == nullptr || checks->empty()) return;
    auto next = checks->begin();
    if (*id != 0) {
      // Continues after the first place where the id occurs. The identifiers in one list therefore
      // have to be distinct and non-zero; a repeated one would send the walk back to its first
      // place without end.
      next = std::find(checks->begin(), checks->end(), *id);
      if (next == checks->end()) return;
      ++next;
    }
    if (next == checks->end()) return;
    *id = *next;
    status[0] = reader::found;
  }

  // Here the status word is a position and not one of the usual results: on entry the number of
  // triggers of this event already read, on return that number plus one, or 0 when there are no
  // more. The insert triggers of APP.T1 are read with 0, giving 7001 and status 1, then 1, giving
  // 7003 and status 2, then 2, giving status 0.
  static void ddltr2_c(std::int32_t* status, std::int32_t table_id, std::int32_t event, std::int32_t* entry) {
    FakeDictionary& f = self(reader_slot("ddltr2_c"));
    const std::int32_t n = status[0];
    status[0] = 0;
    const Table* t = f.table_by_id(table_id);
    if (t == nullptr) return;
    std::int32_t seen = 0;
    for (const Trigger& g : t->triggers) {
      if (g.event != event) continue;
      // The counter moves only for triggers of the wanted event, since others were skipped above.
      // The insert trigger 7003 is thus number 1 although it stands third in the vector.
      if (seen++ == n) {
        std::copy(g.entry.begin(), g.entry.end(), entry);
        status[0] = n + 1;
        return;
      }
    }
  }

  static void ddlse2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length,
                     std::uint8_t* name, std::int32_t* name_length, std::int32_t* facts) {
    FakeDictionary& f = self(reader_slot("ddlse2"));
    // The lookup mode arrives in the status word and has to be saved before the result replaces
    // it. It does not affect the search here; it is kept for tests to check, also when no sequence
    // is found.
    f.last_sequence_mode_ = status[0];
    Sequence* s = f.resolve(f.catalog_.sequences, schema, schema_length, name, *name_length);
    if (s == nullptr) {
      status[0] = reader::missing;
      return;
    }
    std::copy(s->facts.begin(), s->facts.end(), facts);
    status[0] = reader::found;
  }

  static void ddlfu2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length,
                     std::uint8_t* name, std::int32_t* name_length, std::int32_t* facts) {
    FakeDictionary& f = self(reader_slot("ddlfu2"));
    // As for a sequence, the mode is recorded before the lookup, because routine_facts writes its
    // result into the same word.
    f.last_function_mode_ = status[0];
    f.routine_facts(status, f.resolve_routine(false, schema, schema_length, name, *name_length), facts);
  }

  static void ddlpr2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length,
                     std::uint8_t* name, std::int32_t* name_length, std::int32_t* facts) {
    FakeDictionary& f = self(reader_slot("ddlpr2"));
    f.last_procedure_mode_ = status[0];
    f.routine_facts(status, f.resolve_routine(true, schema, schema_length, name, *name_length), facts);
  }

  // The 10-word description of a routine found, or status 1.
  void routine_facts(std::int32_t* status, const Routine* r, std::int32_t* facts) {
    namespace w = reader::routine_facts;
    if (r == nullptr) {
      status[0] = reader::missing;
      return;
    }
    // The parameter counters below are incremented in place, so they depend on this clearing.
    std::fill_n(facts, w::words, 0);
    facts[w::id] = r->id;
    std::copy(r->details.begin(), r->details.end(), facts + w::details);
    facts[w::parameter_count] = static_cast<std::int32_t>(r->parameters.size());
    facts[w::data_access] = r->data_access;
    facts[w::yes_no] = r->deterministic == "YES" ? 1 : 0;
    if (r->procedure) {
      facts[w::result_count] = static_cast<std::int32_t>(r->results.size());
      // An input-output parameter adds to both counts, so their sum can exceed the number of
      // parameters. Modes 1, 2 and 3 together give two inputs and two outputs.
      for (const Parameter& p : r->parameters) {
        if (p.mode != 3) ++facts[w::input_count];
        if (p.mode != 1) ++facts[w::output_count];
      }
    } else {
      // A function has at least one result: without named items the single unnamed one counts as
      // 1. APP.TAX thus reports one result, two inputs and no outputs.
      facts[w::result_count] = r->results.empty() ? 1 : static_cast<std::int32_t>(r->results.size());
      facts[w::output_count] = 0;
      facts[w::input_count] = facts[w::parameter_count];
    }
    status[0] = reader::found;
  }

  static void ddlpc2_c(std::int32_t* status, std::int32_t routine_id, std::int32_t number, std::int32_t* type,
                       std::uint8_t* name, std::int32_t* name_length) {
    FakeDictionary& f = self(reader_slot("ddlpc2_c"));
    const Routine* r = f.routine_by_id(routine_id);
    if (r == nullptr) {
      status[0] = reader::missing;
      return;
    }
    if (!r->results.empty()) {
      // Result items are numbered from 0, unlike parameters, which ddlpp2_c numbers from 1.
      if (number < 0 || number >= static_cast<std::int32_t>(r->results.size())) {
        status[0] = reader::missing;
        return;
      }
      const ResultItem& item = r->results[static_cast<std::size_t>(number)];
      type[0] = item.type;
      type[1] = item.size;
      type[2] = item.decimals;
      put(name, name_length, item.name);
      status[0] = reader::found;
      return;
    }
    // Without named items the number is not looked at: the one result triple is returned for any
    // number, with an empty name.
    std::copy(r->result.begin(), r->result.end(), type);
    *name_length = 0;
    status[0] = reader::found;
  }

  static void ddlpp2_c(std::int32_t* status, std::int32_t routine_id, std::int32_t number, std::int32_t* parameter,
                       std::uint8_t* name, std::int32_t* name_length) {
    namespace w = reader::parameter;
    FakeDictionary& f = self(reader_slot("ddlpp2_c"));
    const Routine* r = f.routine_by_id(routine_id);
    // Parameters are numbered from 1, so 0 is missing and the last valid number equals the
    // parameter count in the routine's facts.
    if (r == nullptr || number < 1 || number > static_cast<std::int32_t>(r->parameters.size())) {
      status[0] = reader::missing;
      return;
    }
    const Parameter& p = r->parameters[static_cast<std::size_t>(number - 1)];
    put(name, name_length, p.name);
    parameter[w::mode] = p.mode;
    parameter[w::domain_id] = p.domain_id;
    parameter[w::type] = p.type;
    parameter[w::size] = p.size;
    parameter[w::decimals] = p.decimals;
    status[0] = reader::found;
  }

  static void ddlcs2(std::int32_t* status, std::uint8_t* schema, std::int32_t* schema_length,
                     std::uint8_t* name, std::int32_t* name_length, std::int32_t* record) {
    FakeDictionary& f = self(reader_slot("ddlcs2"));
    // The record's identifier is input only when there is no name. With a name the search goes by
    // schema or path and the identifier is output.
    if (*name_length < 1 && record[reader::collation_record::id] != 0) {
      // By identifier: the stored names.
      for (const Collation& c : f.catalog_.collations) {
        if (c.id != record[reader::collation_record::id]) continue;
        put(schema, schema_length, c.schema);
        put(name, name_length, c.name);
        status[0] = reader::found;
        return;
      }
      status[0] = reader::missing;
      return;
    }
    // Only the schema can change here, when the path supplied it; the name is already the one that
    // matched.
    Collation* c = f.resolve(f.catalog_.collations, schema, schema_length, name, *name_length);
    if (c == nullptr) {
      status[0] = reader::missing;
      return;
    }
    record[reader::collation_record::id] = c->id;
    status[0] = reader::found;
  }

  // Finds a stored tree for both the length reader and the copying reader, so the two agree on
  // what exists. The owner selects the table, view or domain and the object selects the tree in
  // it: view APP.V1 is owner 1020 with object 1020, a check of APP.T1 is owner 1001 with object
  // 1201. An unknown kind gives no tree.
  const std::vector<std::uint8_t>* tree(std::int32_t owner, std::int32_t object, std::int32_t kind) {
    const std::map<std::int32_t, std::vector<std::uint8_t>>* trees = nullptr;
    if (kind == reader::tree_table) {
      if (const Table* t = table_by_id(owner)) trees = &t->trees;
    } else if (kind == reader::tree_domain) {
      if (const Domain* d = domain_by_id(owner)) trees = &d->trees;
    }
    if (trees == nullptr) return nullptr;
    const auto it = trees->find(object);
    return it == trees->end() ? nullptr : &it->second;
  }

  static void ddlla2_c(std::int32_t* status, std::int32_t owner, std::int32_t object, std::int32_t kind,
                       std::int32_t, std::int32_t* length) {
    FakeDictionary& f = self(reader_slot("ddlla2_c"));
    const auto* t = f.tree(owner, object, kind);
    *length = t == nullptr ? 0 : static_cast<std::int32_t>(t->size());
    status[0] = t == nullptr ? reader::missing : reader::found;
  }

  static void ddlra2_c(std::int32_t* status, std::int32_t owner, std::int32_t object, std::int32_t kind,
                       std::int32_t, std::uint8_t* buffer, std::int32_t* length) {
    FakeDictionary& f = self(reader_slot("ddlra2_c"));
    const auto* t = f.tree(owner, object, kind);
    // On entry length is the room in the buffer, on return the bytes copied. A shorter buffer
    // receives the beginning of the tree and no error.
    const std::int32_t n = t == nullptr ? 0 : std::min(*length, static_cast<std::int32_t>(t->size()));
    if (n > 0) std::copy_n(t->begin(), n, buffer);
    *length = n;
    // This status is given even when there is no tree, so absence shows here only as length 0;
    // ddlla2_c is the reader that reports it as missing.
    status[0] = reader::found;
  }

  // Checks up to two table privileges for the current ident, with 0 for one not asked about. The
  // status is 0 if all are held, 1 if some are not, 2 for a code out of range and 3 if the ident
  // has no row for the table.
  static void ddltp2_c(std::int32_t* status, std::int32_t privilege_1, std::int32_t privilege_2,
                       std::int32_t table_id, std::int32_t* column_privileges, std::int32_t* held) {
    FakeDictionary& f = self(reader_slot("ddltp2_c"));
    held[0] = held[1] = 0;
    const Table* t = f.table_by_id(table_id);
    // The owner needs no privilege row, and this comes before the range check, so an owner gets 0
    // whatever codes are asked for. The column_privileges word is not written on this path.
    if (t != nullptr && t->owner == f.catalog_.ident) {
      status[0] = 0;
      return;
    }
    if (privilege_1 > reader::privilege::last || privilege_2 > reader::privilege::last) {
      status[0] = 2;
      return;
    }
    const TablePrivilege* row = nullptr;
    for (const TablePrivilege& p : f.catalog_.table_privileges) {
      if (p.table_id == table_id && p.ident == f.catalog_.ident) row = &p;
    }
    if (row == nullptr) {
      status[0] = 3;  // the ident cannot see the table
      return;
    }
    const auto holds = [&](std::int32_t code) {
      // Code 0 counts as held, so a caller interested in one privilege can pass 0 for the other
      // without failing the test.
      return code == 0 || std::find(row->held.begin(), row->held.end(), code) != row->held.end();
    };
    // The column_privileges word is set only when both are held. On APP.T2 ALICE gets 1 there for
    // SELECT with INSERT, which tells the caller to go on column by column with ddlcp2_c.
    if (holds(privilege_1) && holds(privilege_2)) {
      *column_privileges = row->column_check;
      status[0] = 0;
      return;
    }
    // Shows which of the two was the one held. An unasked code 0 reports 0 here although holds()
    // accepts it. On APP.T2, SELECT with UPDATE gives 1 and 0 with status 1.
    held[0] = privilege_1 != 0 && holds(privilege_1) ? 1 : 0;
    held[1] = privilege_2 != 0 && holds(privilege_2) ? 1 : 0;
    status[0] = 1;
  }

  // Looks at the column rows alone: neither ownership nor a table-level privilege counts here, so
  // an owner without a column row is answered missing.
  static void ddlcp2_c(std::int32_t* status, std::int32_t table_id, const std::uint8_t* column,
                       std::int32_t column_length, std::int32_t privilege) {
    FakeDictionary& f = self(reader_slot("ddlcp2_c"));
    status[0] = reader::missing;
    for (const ColumnPrivilege& p : f.catalog_.column_privileges) {
      if (p.table_id == table_id && p.ident == f.catalog_.ident && p.column == text(column, column_length) &&
          p.privilege == privilege)
        status[0] = reader::found;
    }
  }

  static void ddlus2(std::int32_t* status, std::uint8_t* name, std::int32_t* length) {
    FakeDictionary& f = self(reader_slot("ddlus2"));
    put(name, length, f.catalog_.ident);
    status[0] = reader::found;
  }

  // Columns that use the domain, one per call: a positive status starts again.
  static void ddldd2_c(std::int32_t* status, std::int32_t domain_id, std::int32_t* table_id,
                       std::uint8_t* schema, std::int32_t* schema_length, std::uint8_t* name,
                       std::int32_t* name_length, std::uint8_t* column, std::int32_t* column_length) {
    FakeDictionary& f = self(reader_slot("ddldd2_c"));
    // The walk's position lives in the fake and not with the caller, and it is not tied to a
    // domain. A caller must pass a positive status when it starts or changes domain, or the walk
    // goes on from the old position. The missing status that ends a walk is itself positive, so
    // passing it back starts again.
    if (status[0] > 0) f.domain_cursor_ = 0;
    *table_id = 0;
    *schema_length = *name_length = *column_length = 0;
    std::int32_t seen = 0;
    for (const Table& t : f.catalog_.tables) {
      for (const Column& c : t.columns) {
        // The domain test comes first, so only columns of this domain are counted, and those
        // already delivered are skipped. For domain 2001 of the fixture the first call returns
        // SALES.EVENTS.AMOUNT and the next one finds nothing more.
        if (c.domain_id != domain_id || seen++ < f.domain_cursor_) continue;
        ++f.domain_cursor_;
        *table_id = t.id;
        put(schema, schema_length, t.schema);
        put(name, name_length, t.name);
        put(column, column_length, c.name);
        status[0] = reader::found;
        return;
      }
    }
    status[0] = reader::missing;
  }

  // The schema of the routine or table with the id and the catalog's path: three entries
  // of a byte and a 128-byte name, empty ones 0xFF.
  static void ddlvc2_c(std::int32_t* status, std::int32_t object_id, std::uint8_t* schema, std::int32_t offset,
                       std::uint8_t* path, std::int32_t* path_length) {
    constexpr std::int32_t name_bytes = 128;
    constexpr std::int32_t entry_bytes = name_bytes + 1;
    constexpr std::int32_t entries = 3;
    FakeDictionary& f = self(reader_slot("ddlvc2_c"));
    std::string owner;
    if (const Routine* r = f.routine_by_id(object_id)) owner = r->schema;
    // Tables are tried after routines and overwrite the result, so if a routine and a table had
    // the same id, the table's schema would be the one reported.
    if (const Table* t = f.table_by_id(object_id)) owner = t->schema;
    if (owner.empty()) {
      status[0] = reader::missing;
      return;
    }
    // The schema goes into a blank-padded field of fixed width and no length is returned, so the
    // field is blanked before the name is laid over it. Names here must not exceed 128 bytes.
    std::fill_n(schema + offset, name_bytes, ' ');
    std::copy(owner.begin(), owner.end(), schema + offset);
    // All entries are marked empty first, and those the path fills are then overwritten. With the
    // path APP, SALES the first two entries begin with 0 and the third stays 0xFF throughout.
    std::fill_n(path, entries * entry_bytes, 0xFF);
    for (std::size_t k = 0; k < f.catalog_.path.size() && k < entries; ++k) {
      std::uint8_t* entry = path + k * entry_bytes;
      entry[0] = 0;
      std::fill_n(entry + 1, name_bytes, ' ');
      std::copy(f.catalog_.path[k].begin(), f.catalog_.path[k].end(), entry + 1);
    }
    *path_length = entries * entry_bytes;
    status[0] = reader::found;
  }

  // The kernel's parameters as a kernel with its largest buffer pool gives them.
  static std::int32_t ddipv1_c(std::int32_t number) {
    constexpr std::int32_t largest_temporary_row = 16'000;
    // This reader and ddltc1_c never call self(), so they need no installed fake and have no place
    // in reader_names.
    return number == 2 ? largest_temporary_row : -1;
  }

  // The fake's triggers name every column they are asked about.
  static void ddltc1_c(std::int32_t* status, std::int32_t, std::int32_t, const std::uint8_t*, std::int32_t) {
    status[0] = 0;
  }

  // The entries are matched to the table by position alone. Several readers have the same
  // signature, among them ddlse2, ddlfu2, ddlpr2 and ddlcs2, so two of these swapped would still
  // compile and answer for each other.
  static DictionaryReaders table() {
    return {ddlta2,   ddlca2_c, ddlda2,   ddlci2_c, ddlia2_c, ddlin2_c, ddlcc2_c, ddltr2_c,
            ddlse2,   ddlfu2,   ddlpc2_c, ddlpp2_c, ddlcs2,   ddlla2_c, ddlra2_c, ddltp2_c,
            ddlcp2_c, ddlus2,   ddldd2_c, ddlpr2,   ddlvc2_c, ddipv1_c, ddltc1_c};
  }

 public:
  // Lookup modes that the last sequence and function readers were handed.
  std::int32_t last_sequence_mode() const { return last_sequence_mode_; }
  // Each mode is -1 until its reader is first called, and afterwards holds the status word of the
  // latest call, whether or not that call found the object.
  std::int32_t last_function_mode() const { return last_function_mode_; }
  std::int32_t last_procedure_mode() const { return last_procedure_mode_; }

 private:
  Catalog catalog_;
  std::array<std::int32_t, reader_names.size()> calls_{};
  std::int32_t last_sequence_mode_ = -1;
  std::int32_t last_function_mode_ = -1;
  std::int32_t last_procedure_mode_ = -1;
  // How many columns ddldd2_c has delivered since its last restart. It is the one piece of state
  // that changes a reader's answer from call to call.
  std::int32_t domain_cursor_ = 0;
};

// A view APP.<name> of ALICE's whose columns carry their names alone: the form in which
// tests that store a view tree of their own declare it.
inline Table app_view(std::string name, std::int32_t id, const std::vector<std::string>& columns = {},
                      std::int32_t updatable = 0) {
  // The columns keep the defaults of Column, so each is an INTEGER at record offset 0. No tree is
  // stored: until the test adds one under the view's own id, the tree readers find none. The view
  // still has to be added to a catalog.
  Table v;
  v.schema = "APP";
  v.name = std::move(name);
  v.owner = "ALICE";
  v.id = id;
  v.view = true;
  v.view_updatable = updatable;
  for (const std::string& n : columns) {
    Column c;
    c.name = n;
    v.columns.push_back(c);
  }
  return v;
}

// --- The fixture shared by the front end's tests and benchmark ---------------------------------
//
// Schemas APP and SALES on the path (in that order) and HR off it; the current ident ALICE.
//   APP.T1 (1001), owned by ALICE: a keyed table (its own id as primary key), cardinality 1,
//     no statistics, an index, two checks, three triggers.
//   APP.T2 (1002), owned by BOB: statistics that replace its cardinality 0; ALICE holds
//     SELECT and INSERT, checked column by column.
//   APP.T3 (1003), owned by BOB: numeric low/high values; no table privilege for ALICE,
//     UPDATE on column C.
//   SALES.EVENTS (1010): TYPE 10 without a primary key (a hidden key column first), every
//     kind of default, character statistics, collations and a domain.
//   APP.V1 (1020): an updatable view WITH CHECK OPTION over T1, with its stored tree.
//   APP.WIDE (1030): 22 INTEGER columns C01..C22.
//   HR.STAFF (1040): a table that only a qualified name reaches.
// Domains APP.MONEY (2001), APP.CHARACTER (2002), APP.INT (2003), APP.NAME_D (2004); the
// sequence APP.ORDER_SEQ (3001); the function APP.TAX (4001); the collation APP.GERMAN
// (5001).
inline Catalog fixture() {
  using namespace dict_type;
  // Sets what the fixture varies from column to column; the rest keeps the defaults of Column and
  // is changed through back() right after the push where needed.
  const auto column = [](std::string name, std::int32_t type, std::int32_t size, std::int32_t offset,
                         std::int32_t blen) {
    Column c;
    c.name = std::move(name);
    c.type = type;
    c.size = size;
    c.record_offset = offset;
    c.blen = blen;
    return c;
  };
  // Builds INTEGER columns laid end to end, four bytes each, so three names get the offsets 0, 4
  // and 8. A column appended afterwards has to begin at four times their number, as C does at
  // offset 8 in T3.
  const auto integers = [&](std::vector<std::string> names) {
    std::vector<Column> columns;
    std::int32_t offset = 0;
    for (std::string& n : names) {
      columns.push_back(column(std::move(n), dict_type::integer, 10, offset, 4));
      offset += 4;
    }
    return columns;
  };

  Catalog k;
  k.path = {"APP", "SALES"};
  k.ident = "ALICE";

  Table t1;
  t1.schema = "APP";
  t1.name = "T1";
  t1.owner = "ALICE";
  t1.id = 1001;
  t1.check_clause = 1;
  t1.cardinality = 1;
  t1.keylen = 4;
  t1.primary_key_count = 1;
  t1.reclen = 64;
  t1.lid = 5;
  t1.attribute = 3;
  t1.primary_key_id = 1001;
  t1.columns = integers({"ID"});
  t1.columns[0].null_option = 0;
  t1.columns[0].cardinality = 1000;
  t1.columns[0].low = number16("1");
  t1.columns[0].high = number16("1000");
  // The byte length is larger than the 20 characters by two, and length_offset equals the column's
  // own record offset. The next column starts at 4 + 22 = 26.
  t1.columns.push_back(column("A", varchar, 20, 4, 22));
  t1.columns.back().length_offset = 4;
  t1.columns.push_back(column("NAME", character, 30, 26, 30));
  t1.columns.back().default_text = U"'none'";
  // The index id is the table's own id, matching primary_key_id above. The facts 64 and 3 repeat
  // the table's record length and its number of columns.
  t1.indexes.push_back({"T1_PK", 1, 1001, 0, {{1, 0, 1}}, {1000, 4, 1, 64, 3}, std::nullopt});
  t1.indexes.push_back({"T1_A",
                        2,
                        1101,
                        1,
                        {{2, 4, 1}, {1, 0, -1}},
                        {0, 26, 2, 26, 2},
                        std::array<std::int32_t, 3>{2, 40, 7}});
  // A delete trigger stands between the two insert triggers, so a trigger's number within its
  // event differs from its position in this list.
  t1.triggers = {{reader::event_insert, {7001, 80, 1, 1, 0, 0, 0, 1, 0, 1, 0}},
                 {reader::event_delete, {7002, 60, 2, 2, 1, 0, 1, 0, 0, 1, 0}},
                 {reader::event_insert, {7003, 40, 2, 1, 0, 1, 0, 1, 0, 2, 0}}};
  t1.checks = {1201, 1202};
  // Only the first of the two checks has a tree, so asking for the tree of 1202 gives the missing
  // case.
  t1.trees[1201] = {0x10, 0x20, 0x30, 0x40, 0x50};
  k.tables.push_back(t1);

  Table t2;
  t2.schema = "APP";
  t2.name = "T2";
  t2.owner = "BOB";
  t2.id = 1002;
  t2.cardinality = 0;
  t2.keylen = 4;
  t2.primary_key_count = 1;
  t2.reclen = 12;
  t2.lid = 5;
  t2.primary_key_id = 1002;
  // The range is 10 to 2000 and the replacement 500. Since cardinality is 0, a call that asks for
  // statistics reports 500 and one that does not reports 0.
  t2.statistics = std::array<std::int32_t, 8>{100, 5000, 3, 0, 0, 10, 2000, 500};
  t2.columns = integers({"ID", "T1_ID", "B"});
  k.tables.push_back(t2);

  Table t3;
  t3.schema = "APP";
  t3.name = "T3";
  t3.owner = "BOB";
  t3.id = 1003;
  t3.cardinality = 40;
  t3.keylen = 4;
  t3.primary_key_count = 1;
  t3.reclen = 24;
  t3.lid = 6;
  t3.primary_key_id = 1003;
  // Here the cardinality 40 lies within 1 to 100, so it stays in force although there are
  // statistics.
  t3.statistics = std::array<std::int32_t, 8>{4000, 100, 2, 0, 0, 1, 100, 40};
  t3.columns = integers({"ID", "T2_ID"});
  t3.columns.push_back(column("C", numeric, 10, 8, 6));
  t3.columns.back().decimals = 5;
  t3.columns.back().cardinality = 40;
  t3.columns.back().low = number16("100");
  // The bounds of C differ only in the fifth decimal place, which is the column's scale.
  t3.columns.back().high = number16("100.00001");
  t3.columns.push_back(column("D", decimal, 10, 14, 6));
  t3.columns.back().cardinality = 40;
  t3.columns.back().low = number16("100");
  t3.columns.back().high = number16("101");
  t3.columns.push_back(column("R", float_, 53, 20, 8));
  t3.columns.back().decimals = 0;
  k.tables.push_back(t3);

  Table events;
  events.schema = "SALES";
  events.name = "EVENTS";
  events.owner = "ALICE";
  events.id = 1010;
  events.cardinality = 7;
  events.keylen = 12;
  events.reclen = 400;
  events.lid = 9;
  // With tip_type left at 10 and primary_key_id at 0 this table has a hidden key, so SYSKEY must
  // be pushed first. The record offsets run on without gaps: each column starts where the one
  // before it ends, so a changed byte length moves all that follow.
  events.columns.push_back(column("SYSKEY", binary, 12, 0, 12));
  events.columns.back().internal_key = 1;
  events.columns.push_back(column("E_DATE", date, 10, 12, 4));
  events.columns.back().default_text = U"CURRENT_DATE";
  events.columns.push_back(column("NOTE", nvarchar, 40, 16, 122));
  events.columns.back().default_text = U"NULL";
  events.columns.back().length_offset = 16;
  events.columns.back().collation_id = 140;
  events.columns.push_back(column("QTY", smallint, 5, 138, 2));
  events.columns.back().default_text = U"12";
  events.columns.push_back(column("DAY", date, 10, 140, 4));
  events.columns.back().default_text = U"DATE '2003-11-01'";
  events.columns.push_back(column("FLAGS", binary, 4, 144, 4));
  events.columns.back().default_text = U"X'AB'";
  events.columns.push_back(column("LABEL", nchar, 10, 148, 30));
  // Contains one character from the Latin-1 range and one above 0xFF, so a reader that took only
  // the last of the three bytes per character would get it wrong.
  events.columns.back().default_text = U"N'\u00e4\u4e2dz'";
  events.columns.back().collation_id = 5001;
  events.columns.push_back(column("SPAN", interval_day, 2, 178, 4));
  events.columns.back().default_text = U"INTERVAL '3' DAY";
  events.columns.push_back(column("CODE", character, 8, 182, 8));
  events.columns.back().cardinality = 3;
  // The bounds of CODE are eight characters long and differ in the last one alone, while those of
  // WORD below are a single character followed by zero bytes.
  events.columns.back().low = bytes16("AAAAAAAA");
  events.columns.back().high = bytes16("AAAAAAAB");
  events.columns.back().collation_id = 138;
  events.columns.push_back(column("WORD", character, 8, 190, 8));
  events.columns.back().cardinality = 20;
  events.columns.back().low = bytes16("A");
  events.columns.back().high = bytes16("Z");
  events.columns.push_back(column("AMOUNT", decimal, 12, 198, 7));
  events.columns.back().decimals = 2;
  // Ties the column to APP.MONEY, and makes it the one column ddldd2_c finds for that domain. The
  // column's default is its own text, 0, not the domain's 0.00.
  events.columns.back().domain_id = 2001;
  events.columns.back().default_text = U"0";
  // Type 36 lies just outside the dictionary codes 1 to 35, so this column exercises the handling
  // of an unknown type.
  events.columns.push_back(column("ODD", 36, 1, 205, 1));
  k.tables.push_back(events);

  Table v1;
  v1.schema = "APP";
  v1.name = "V1";
  v1.owner = "ALICE";
  v1.id = 1020;
  v1.view = true;
  v1.view_updatable = 1;
  v1.with_check_option = 1;
  v1.columns = integers({"ID"});
  v1.columns.push_back(column("A", varchar, 20, 4, 22));
  // Stored under the view's own id, which is how the tree readers are asked for a view's tree.
  v1.trees[1020] = {1, 2, 3, 4, 5, 6, 7, 8};
  k.tables.push_back(v1);

  Table wide;
  wide.schema = "APP";
  wide.name = "WIDE";
  wide.owner = "ALICE";
  wide.id = 1030;
  wide.cardinality = 100;
  // Without this the table would count as having a hidden key and C01 would be taken for it. The
  // same holds for HR.STAFF below.
  wide.primary_key_id = 1030;
  std::vector<std::string> names;
  for (int i = 1; i <= 22; ++i) names.push_back((i < 10 ? "C0" : "C") + std::to_string(i));
  wide.columns = integers(names);
  k.tables.push_back(wide);

  Table staff;
  staff.schema = "HR";
  staff.name = "STAFF";
  staff.owner = "CAROL";
  staff.id = 1040;
  staff.primary_key_id = 1040;
  staff.columns = integers({"ID"});
  k.tables.push_back(staff);

  Domain money;
  money.schema = "APP";
  money.name = "MONEY";
  money.id = 2001;
  money.type = decimal;
  money.size = 12;
  money.decimals = 2;
  money.blen = 7;
  money.checks = {2101, 2102};
  // As with APP.T1, the first check has a tree and the second, 2102, has none.
  money.trees[2101] = {9, 9, 9};
  money.default_text = U"0.00";
  k.domains.push_back(money);
  Domain character_domain;
  character_domain.schema = "APP";
  character_domain.name = "CHARACTER";
  character_domain.id = 2002;
  character_domain.type = character;
  character_domain.size = 1;
  character_domain.blen = 1;
  k.domains.push_back(character_domain);
  Domain int_domain;
  int_domain.schema = "APP";
  int_domain.name = "INT";
  // Type, size and byte length stay at the defaults of Domain, which describe an INTEGER.
  int_domain.id = 2003;
  k.domains.push_back(int_domain);
  Domain name_domain;
  name_domain.schema = "APP";
  name_domain.name = "NAME_D";
  name_domain.id = 2004;
  name_domain.type = interval_year_to_month;
  name_domain.size = 4;
  // No collation with this identifier is in the fixture, so looking it up through ddlcs2 ends in
  // missing.
  name_domain.collation_id = 555;
  name_domain.default_text = U"INTERVAL '1-2' YEAR TO MONTH";
  k.domains.push_back(name_domain);

  Sequence order_seq;
  order_seq.schema = "APP";
  order_seq.name = "ORDER_SEQ";
  order_seq.facts = {3001, 1, 1, 0, 1000000, 1, 0, 0};
  k.sequences.push_back(order_seq);

  Routine tax;
  tax.schema = "APP";
  tax.name = "TAX";
  tax.id = 4001;
  tax.details = {51, 52, 53};
  tax.data_access = 3;
  tax.deterministic = "YES";
  // With no named items in results, this triple is what ddlpc2_c returns, with an empty name.
  tax.result = {decimal, 12, 2};
  // The first parameter refers to APP.MONEY by id and repeats its type, size and decimals, because
  // ddlpp2_c copies the parameter as it stands and does not look into the domain.
  tax.parameters = {{"AMOUNT", 1, 2001, decimal, 12, 2}, {"RATE", 1, 0, real, 24, 0}};
  k.routines.push_back(tax);

  k.collations.push_back({"APP", "GERMAN", 5001});

  // The last value sets the column check, so a caller that holds both privileges is still sent to
  // the column rows.
  k.table_privileges.push_back({1002, "ALICE", {reader::privilege::select, reader::privilege::insert}, 1});
  // T3 has a column row but no table row, so for ALICE ddltp2_c answers 3 while ddlcp2_c finds
  // UPDATE on C.
  k.column_privileges.push_back({1003, "ALICE", "C", reader::privilege::update});
  return k;
}

}  // namespace tavik::compiler::fake
