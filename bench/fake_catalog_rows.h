// The front end's fake catalog written as the rows of a real one: the tables, views,
// domains and stored trees of a fake::Catalog as OBJECTS, TABLES, VIEWS, COLUMNS, key and
// check constraints, triggers, domains and AST_CODES rows in the layouts of the catalog
// definition, so that the catalog's readers describe the same objects to the compiler.
// Every schema belongs to the catalog's ident, which thereby created every table; every
// table lies in the system databank. Columns of a type the catalog has no name for are
// left out, which only a table's last columns may be.
#pragma once

#include <algorithm>
#include <array>
#include <map>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "compiler/front/dictionary/dictionary_fake.h"
#include "dictionary/readers/catalog_rows_test_support.h"
#include "dictionary/typecodes/type_codes.h"

namespace tavik::bench {

namespace rows = tavik::testing::catalog_rows;
using rows::Record;

// The constructor does all the work: it walks the catalog once, each helper appends finished rows
// to out_, and records() then hands out the result. Nothing is looked up again in out_, so a row
// that refers to another one must be given the same id by the code that writes it.
class FakeCatalogRows {
 public:
  static constexpr std::int32_t system_databank = 1;

  // tree_version: the version the compiler reads its stored trees with.
  FakeCatalogRows(const compiler::fake::Catalog& k, std::int32_t tree_version) : version_(tree_version) {
    Record bank(rows::databanks);
    bank.number("DATABANK_SYSID", system_databank).number("DATABANK_SEQNO", 0).number("DATABANK_FILENO", 0);
    bank.text("DATABANK_NAME", "SYSDB").text("DATABANK_FILENAME", "sysdb92.dbf").text("DATABANK_TYPE", "TRANSACTIONAL");
    out_.push_back(bank);
    // A set, so a schema shared by several tables and domains gets one object row, and its sorted
    // order makes the schema ids the same on each run over the same catalog.
    std::set<std::string> schemas;
    for (const auto& t : k.tables) {
      schemas.insert(t.schema);
      table(t);
      privileges(t, k.ident);
    }
    for (const auto& d : k.domains) {
      schemas.insert(d.schema);
      domain(d, k.ident);
    }
    // Schemas come last because their ids continue the counter the keys have used: two base tables
    // without indexes take 9000 and 9001 for their keys, and the first schema is then 9002.
    for (const std::string& s : schemas) out_.push_back(rows::schema_object(next_id_++, s, k.ident));
  }

  // A reference into this object, so it must not outlive it.
  const std::vector<Record>& records() const { return out_; }

 private:
  using Column = compiler::fake::Column;

  // Three bytes a character, high byte first: U+0041 becomes 00 00 41, and U+1F600 becomes 01 F6
  // 00.
  static std::vector<std::uint8_t> national(std::u32string_view text) {
    std::vector<std::uint8_t> bytes;
    for (const char32_t ch : text) {
      bytes.insert(bytes.end(), {static_cast<std::uint8_t>(ch >> 16), static_cast<std::uint8_t>(ch >> 8),
                                 static_cast<std::uint8_t>(ch)});
    }
    return bytes;
  }

  // The catalog's type columns of a dictionary type, size and decimals: the inverse of the
  // readers' type sizing.
  static bool type_columns(Record& r, std::int32_t code, std::int32_t size, std::int32_t decimals) {
    namespace tc = dictionary::typecodes;
    const tc::TypeCode* t = tc::find_type_code(code);
    // Returns before anything is written to r; the callers then drop the whole row.
    if (t == nullptr) return false;
    r.text("DATA_TYPE", t->name);
    if (!t->qualifier.empty()) r.text("INTERVAL_TYPE", t->qualifier);
    switch (t->rule) {
      case tc::SizeRule::length:
      case tc::SizeRule::binary_varying:
      case tc::SizeRule::large_object:
        r.number("CHAR_MAX_LENGTH", size);
        break;
      case tc::SizeRule::decimal_precision:
        r.number("NUMERIC_PRECISION", size).number("NUMERIC_SCALE", decimals);
        break;
      case tc::SizeRule::fixed:
      case tc::SizeRule::precision:
        r.number("NUMERIC_PRECISION", size).number("NUMERIC_SCALE", 0);
        break;
      case tc::SizeRule::date:
      case tc::SizeRule::time_fraction:
        r.number("DATETIME_PRECISION", decimals);
        break;
      case tc::SizeRule::interval:
        // The size counts the type's fixed digits as well, so they are taken off to leave the
        // leading precision: size 7 with digits 4 gives 3.
        r.number("DATETIME_PRECISION", decimals).number("INTERVAL_PRECISION", size - t->digits);
        break;
      case tc::SizeRule::interval_seconds:
        // Here the size also includes the decimals of the seconds: size 10, digits 5 and decimals
        // 2 give a leading precision of 3.
        r.number("DATETIME_PRECISION", decimals).number("INTERVAL_PRECISION", size - t->digits - decimals);
        break;
    }
    return true;
  }

  void tree(std::int32_t object, const std::vector<std::uint8_t>& bytes) {
    for (Record& r : rows::stored_tree(object, version_, bytes)) out_.push_back(std::move(r));
  }

  void check(std::int32_t table, std::int32_t id, const std::map<std::int32_t, std::vector<std::uint8_t>>& trees) {
    out_.push_back(Record(rows::check_constraints).number("CONSTRAINT_SYSID", id));
    // Table 0 stands for a domain's check, which gets no table constraint row; domain() links it
    // by a row of its own.
    if (table != 0) out_.push_back(rows::constraint(table, "CHECK", id).number("DATABANK_SYSID", system_databank));
    // A check without a stored tree keeps its constraint row and simply has no tree rows.
    if (const auto it = trees.find(id); it != trees.end()) tree(id, it->second);
  }

  void column(const compiler::fake::Table& t, const Column& c, std::int32_t position) {
    Record r = Record(rows::columns);
    // The position of a column left out is not given to the next one, so an omission in the middle
    // would leave a gap in the ordinals.
    if (!type_columns(r, c.type, c.size, c.decimals)) return;
    r.number("TABLE_SYSID", t.id).text("COLUMN_NAME", c.name).number("ORDINAL_POSITION", position);
    r.text("IS_NULLABLE", c.null_option == 0 ? "NO" : "YES").text("IS_UPDATABLE", c.updatable == 0 ? "NO" : "YES");
    r.number("INTERNAL_OFFSET", c.record_offset).number("INTERNAL_LENGTH", c.blen);
    r.number("INTERNAL_VC_OFFSET", c.length_offset).number("COLLATION_SYSID", c.collation_id);
    if (c.domain_id != 0) r.number("DOMAIN_SYSID", c.domain_id);
    // A negative cardinality leaves the column unset, while zero is a real value and is written.
    // The low and high values are likewise written only when present.
    if (c.cardinality >= 0) r.number("COLUMN_CARD", c.cardinality);
    if (c.low) r.binary("COLUMN_LOW_VALUE", {c.low->begin(), c.low->end()});
    if (c.high) r.binary("COLUMN_HIGH_VALUE", {c.high->begin(), c.high->end()});
    if (!c.default_text.empty()) r.national_text("COLUMN_DEFAULT", national(c.default_text));
    out_.push_back(r);
  }

  // A key's constraint row and its KEY_COLUMN_USAGE rows.
  void key(const compiler::fake::Table& t, std::string_view type, std::int32_t id,
           const std::vector<std::string>& names, const std::vector<bool>& descending,
           const std::array<std::int32_t, 5>& facts) {
    // The facts are, in order, cardinality, key length, number of key columns, record length and
    // number of record columns, the order table() builds them in for a key it makes up.
    Record c = rows::constraint(t.id, type, id, facts[2], facts[1]);
    c.number("CONSTRAINT_RECCOLS", facts[4]).number("CONSTRAINT_RECLEN", facts[3]);
    c.number("DATABANK_SYSID", system_databank);
    if (facts[0] >= 0) c.number("CONSTRAINT_CARD", facts[0]);
    out_.push_back(c);
    for (std::size_t k = 0; k < names.size(); ++k) {
      Record u = rows::key_column(t.id, id, static_cast<std::int32_t>(k) + 1, names[k], type);
      if (descending[k]) u.text("IS_ASCENDING", "NO");
      out_.push_back(u);
    }
  }

  void table(const compiler::fake::Table& t) {
    // A hidden key occupies the first column. Shifting by one gives it ordinal 0 and the first
    // visible column ordinal 1; without it the first column has ordinal 1.
    const std::int32_t skip = t.hidden_key() ? 1 : 0;
    out_.push_back(rows::object(t.id, t.view ? "VIEW" : "BASE TABLE", t.name, t.schema));
    // Counts the columns that column() will write, by the same type lookup, so the table row
    // agrees with its COLUMNS rows.
    const auto described = std::count_if(t.columns.begin(), t.columns.end(), [](const Column& c) {
      return dictionary::typecodes::find_type_code(c.type) != nullptr;
    });
    Record tab = rows::table_row(t.id, static_cast<std::int32_t>(described));
    tab.number("TABLE_RECLEN", t.reclen).number("TABLE_CARD", t.cardinality);
    out_.push_back(tab);
    for (std::size_t k = 0; k < t.columns.size(); ++k) {
      column(t, t.columns[k], static_cast<std::int32_t>(k) + 1 - skip);
    }
    if (t.view) {
      Record v(rows::views);
      v.number("VIEW_SYSID", t.id).text("CHECK_OPTION", t.with_check_option != 0 ? "CASCADED" : "NONE");
      v.text("IS_UPDATABLE", t.view_updatable != 0 ? "YES" : "NO").text("IS_INSTEAD_OF", "NO");
      out_.push_back(v);
      if (const auto it = t.trees.find(t.id); it != t.trees.end()) tree(t.id, it->second);
      // A view ends here: it gets no key, check or trigger rows.
      return;
    }
    const auto name_of = [&](std::int32_t colno) {
      // The reverse of the ordinal shift above: column number 1 is columns[0], or columns[1]
      // behind a hidden key.
      return t.columns[static_cast<std::size_t>(colno - 1 + skip)].name;
    };
    bool primary = false;
    for (const auto& x : t.indexes) {
      std::vector<std::string> names;
      std::vector<bool> descending;
      // An index of type 1 names all its columns; another names only the first facts[2] of them.
      // With four columns listed and facts[2] at 2, two KEY_COLUMN_USAGE rows result.
      const auto own = x.type == 1 ? x.columns.size() : static_cast<std::size_t>(x.facts[2]);
      for (std::size_t k = 0; k < std::min(own, x.columns.size()); ++k) {
        names.push_back(name_of(x.columns[k][0]));
        // A negative third value marks a descending column.
        descending.push_back(x.columns[k][2] < 0);
      }
      if (x.type == 1) {
        primary = true;
        // The primary key draws a fresh id, while other indexes keep the id the catalog gave them.
        key(t, "PRIMARY KEY", next_id_++, names, descending, x.facts);
      } else {
        key(t, "INDEX", x.id, names, descending, x.facts);
      }
    }
    // A base table with no index of type 1 still gets a key constraint, with facts taken from the
    // table itself.
    if (!primary) {
      const std::array<std::int32_t, 5> facts = {t.cardinality, t.keylen, t.primary_key_count, t.reclen,
                                                 static_cast<std::int32_t>(t.columns.size())};
      if (t.hidden_key()) {
        // The hidden key has no KEY_COLUMN_USAGE rows, as both lists are empty; otherwise the
        // first column becomes an ascending primary key.
        key(t, "INTERNAL KEY", next_id_++, {}, {}, facts);
      } else {
        key(t, "PRIMARY KEY", next_id_++, {name_of(1)}, {false}, facts);
      }
    }
    for (const std::int32_t id : t.checks) check(t.id, id, t.trees);
    // Events are numbered from 1, so the empty entry only fills index 0; event 2 gives UPDATE.
    static constexpr std::string_view events[] = {"", "INSERT", "UPDATE", "DELETE"};
    for (const auto& g : t.triggers) {
      namespace te = compiler::reader::trigger_entry;
      const auto& e = g.entry;
      Record r(rows::triggers);
      r.number("TRIGGER_SYSID", e[te::id]).number("EVENT_TABLE_SYSID", t.id);
      r.text("EVENT_MANIPULATION", events[g.event]).number("ACTION_ORDER", e[9]);
      r.text("CONDITION_TIMING", e[2] == 1 ? "BEFORE" : e[2] == 2 ? "INSTEAD OF" : "AFTER");
      r.text("ACTION_ORIENTATION", e[3] == 2 ? "ROW" : "STATEMENT");
      // A nonzero value in either entry sets the reference, and the name written is the fixed OLD
      // or NEW, not one taken from the trigger.
      if (e[4] != 0 || e[6] != 0) r.text("REFERENCE_OLD", "OLD");
      if (e[5] != 0 || e[7] != 0) r.text("REFERENCE_NEW", "NEW");
      r.text("COLS_IS_IMPLICIT", e[8] == 0 ? "YES" : "NO").number("REF_SYSID", e[10]);
      out_.push_back(r);
      out_.push_back(rows::source(e[te::id], "", "ROUTINE", 1, e[te::source_cc], 1, 's'));
    }
  }

  // The privileges its creation gives the ident on a table, or on a view SELECT and, when
  // it can be updated, the changes.
  void privileges(const compiler::fake::Table& t, const std::string& ident) {
    const bool all = !t.view || t.view_updatable != 0;
    for (const std::string_view type : {"SELECT", "INSERT", "DELETE", "UPDATE", "REFERENCES"}) {
      // A view that cannot be updated ends with the SELECT row alone; a base table or updatable
      // view gets all five.
      if (!all && type != "SELECT") continue;
      Record r(rows::table_privileges);
      r.number("TABLE_SYSID", t.id).text("PRIVILEGE_TYPE", type).text("GRANTEE", ident);
      r.text("GRANTOR", "_SYSTEM").text("IS_GRANTABLE", "YES").text("ALL_COLUMNS", "YES");
      out_.push_back(r);
    }
  }

  void domain(const compiler::fake::Domain& d, const std::string& ident) {
    Record r(rows::domains);
    // The type is tried before the object row is appended, so a domain of an unnamed type leaves
    // no object, creator or check rows behind.
    if (!type_columns(r, d.type, d.size, d.decimals)) return;
    out_.push_back(rows::object(d.id, "DOMAIN", d.name, d.schema));
    r.number("DOMAIN_SYSID", d.id).number("INTERNAL_LENGTH", d.blen);
    r.text("ANY_CONSTRAINT", d.checks.empty() ? "NO" : "YES").number("COLLATION_SYSID", d.collation_id);
    if (!d.default_text.empty()) r.national_text("DOMAIN_DEFAULT", national(d.default_text));
    out_.push_back(r);
    Record creator(rows::usage_privileges);
    creator.number("OBJECT_SYSID", d.id).text("OBJECT_PRIVILEGE", "DOMAIN").text("GRANTEE", ident);
    creator.text("GRANTOR", "_SYSTEM");
    out_.push_back(creator);
    for (const std::int32_t id : d.checks) {
      out_.push_back(Record(rows::domain_constraints).number("DOMAIN_SYSID", d.id).number("CONSTRAINT_SYSID", id));
      // The trees of a domain's checks are looked up in the domain's own map, and the 0 keeps
      // check() from tying them to a table.
      check(0, id, d.trees);
    }
  }

  std::int32_t version_;
  std::int32_t next_id_ = 9000;  // constraint and schema ids, clear of the fixture's
  std::vector<Record> out_;
};

}  // namespace tavik::bench
