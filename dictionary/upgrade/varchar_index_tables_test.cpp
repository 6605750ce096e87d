// The re-creation of VARCHAR index tables on a booted SYSDB whose user tables, indexes and
// foreign keys the CREATE executors made; the index constraints an earlier release left
// are marked as it left them (INITIALLY_DEFERRED not "NO ", and the lengths of its layout).
#include "dictionary/upgrade/varchar_index_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/executors/sql_end_to_end_fixture.h"
#include "dictionary/primitives/constraints.h"
#include "dictionary/primitives/frame.h"
#include "dictionary/upgrade/varchar_index_records.h"
#include "exec/rowlayer/index_rebuild_descriptor.h"
#include "image_registry.h"
#include "upgrade_images.h"
#include "exec/rowlayer/storage_operation_layout.h"
#include "services/dbfiles/databank_files.h"
#include "types/decimal/decimal_display.h"

namespace tavik::testing::ddl_end_to_end_test {
namespace {

namespace vrd = exec::rebuild_descriptor;
namespace vtk = dictionary::primitives::table_key;

constexpr std::int32_t vx_integer_bytes = 7;
constexpr std::int32_t vx_index_type_digit = 2;
constexpr std::int32_t vx_shared_open = 3;
constexpr std::int32_t vx_too_long = 1;
constexpr std::int32_t vx_inconsistent = -19007;

// What one run of the rebuild answered and printed, and the statements it handed over.
struct RebuildRun {
  std::int32_t result = 0;
  std::string printed;
  std::int32_t handed_over = 0;
};

// An index table as storage holds it.
struct IndexTree {
  std::int32_t record_length = 0;
  bool compressed = false;
  std::vector<kernel::testing::Bytes> records;
};

// A table keyed by K INTEGER, in SYSDB.
TableDef keyed_table(std::string name, std::vector<ColumnDef> more, std::vector<std::vector<std::string>> uniques = {}) {
  std::vector<ColumnDef> columns{{"K"}};
  columns.insert(columns.end(), more.begin(), more.end());
  return TableDef{std::move(name), std::move(columns), 1, std::move(uniques), {}, {}};
}

class VarcharIndexTables : public DdlEndToEnd {
 protected:
  // One run of the rebuild in a transaction of its own, committed whatever it answers (as
  // the upgrade keeps the indexes rebuilt before a failure); the statements it loaded are
  // released afterwards.
  RebuildRun run_rebuild() {
    close_all();
    RebuildRun out;
    begin();
    next_statement();
    std::array<std::int32_t, 3> context{0, usr_, 0};
    std::array<std::int32_t, 8> statements{};
    ::testing::internal::CaptureStdout();
    ucrxv2(context.data(), statements.data(), &out.handed_over);
    out.printed = ::testing::internal::GetCapturedStdout();
    out.result = context[0];
    end();
    for (std::int32_t k = 0; k < out.handed_over; ++k) release(statements[static_cast<std::size_t>(k)]);
    release(context[2]);
    return out;
  }
  void release(std::int32_t stm) {
    if (stm == 0) return;
    std::array<std::int32_t, 3> block{0, usr_, stm};
    dsrst3(block.data());
    EXPECT_EQ(block[0], 0);
  }

  // The index constraints of a table as the catalog lists them (table_key records).
  std::vector<std::array<std::int32_t, vtk::words>> constraints_of(std::int32_t table) {
    std::vector<std::array<std::int32_t, vtk::words>> out;
    begin();
    for (std::int32_t first = 1;; first = 0) {
      next_statement();
      std::array<std::int32_t, vtk::words> record{};
      record[vtk::table] = table;
      std::array<std::int32_t, 2> s{first, usr_};
      ddgxt1(s.data(), record.data());
      if (s[0] != 0) break;
      out.push_back(record);
    }
    end();
    return out;
  }
  static std::string kind_text(std::int32_t code) {
    return std::string(dictionary::primitives::constraint_kind(code).value_or(""));
  }

  // Leaves the constraint's TABLE_CONSTRAINTS row as an earlier release left it:
  // INITIALLY_DEFERRED `deferred`, and the key and record lengths given (else its own).
  void mark_old(std::int32_t table, const std::array<std::int32_t, vtk::words>& c, const Value& deferred,
                std::int32_t key_length = 0, std::int32_t record_length = 0) {
    const std::string type = kind_text(c[vtk::kind]);
    const auto r = row("TABLE_CONSTRAINTS",
                       {{"TABLE_SYSID", table}, {"CONSTRAINT_TYPE", type}, {"CONSTRAINT_SYSID", c[vtk::constraint]}},
                       {{"IS_CONSISTENT", ""}, {"IS_DEFERRABLE", ""}, {"DATABANK_SYSID", 0}});
    ASSERT_TRUE(r.has_value());
    ASSERT_EQ(statement([&] {
                next_statement();
                const std::int32_t removed = put("TABLE_CONSTRAINTS",
                                                 {{"TABLE_SYSID", table},
                                                  {"CONSTRAINT_TYPE", type},
                                                  {"CONSTRAINT_SYSID", c[vtk::constraint]}},
                                                 true);
                next_statement();
                write("TABLE_CONSTRAINTS",
                      {{"TABLE_SYSID", table},
                       {"CONSTRAINT_TYPE", type},
                       {"CONSTRAINT_SYSID", c[vtk::constraint]},
                       {"CONSTRAINT_KEYCOLS", c[vtk::key_columns]},
                       {"CONSTRAINT_KEYLEN", key_length != 0 ? key_length : c[vtk::key_length]},
                       {"CONSTRAINT_RECCOLS", c[vtk::record_columns]},
                       {"CONSTRAINT_RECLEN", record_length != 0 ? record_length : c[vtk::record_length]},
                       {"DATABANK_SYSID", r->at(2)},
                       {"IS_CONSISTENT", r->at(0)},
                       {"IS_DEFERRABLE", r->at(1)},
                       {"INITIALLY_DEFERRED", deferred}});
                return removed;
              }),
              0);
  }
  void mark_all_old(std::int32_t table) {
    for (const auto& c : constraints_of(table)) ASSERT_NO_FATAL_FAILURE(mark_old(table, c, "YES"));
  }

  // The constraint's row as the rebuild leaves it: key length, record columns, record length,
  // INITIALLY_DEFERRED.
  std::vector<Value> figures(std::int32_t table, const std::array<std::int32_t, vtk::words>& c) {
    return row("TABLE_CONSTRAINTS",
               {{"TABLE_SYSID", table},
                {"CONSTRAINT_TYPE", kind_text(c[vtk::kind])},
                {"CONSTRAINT_SYSID", c[vtk::constraint]}},
               {{"CONSTRAINT_KEYLEN", 0}, {"CONSTRAINT_RECCOLS", 0}, {"CONSTRAINT_RECLEN", 0}, {"INITIALLY_DEFERRED", ""}})
        .value_or(std::vector<Value>{});
  }

  // The committed index table read from its tree, opened with the catalog's lengths.
  IndexTree tree(std::int32_t databank, std::int32_t table, const std::array<std::int32_t, vtk::words>& c) {
    const std::vector<Value> f = figures(table, c);
    IndexTree out;
    if (f.size() != 4) {
      ADD_FAILURE() << "no row of " << c[vtk::constraint];
      return out;
    }
    const kernel::testing::TableCall o =
        kernel::testing::open_table(vx_shared_open, databank, vx_index_type_digit, c[vtk::constraint],
                                    std::get<std::int32_t>(f[0]), std::get<std::int32_t>(f[2]));
    EXPECT_EQ(o.status, 0) << c[vtk::constraint];
    if (o.status != 0) return out;
    const kernel::testing::Directory d = kernel::testing::read_directory(o.entry);
    out.record_length = d.record_length;
    out.compressed = d.compression != 0;
    const kernel::testing::TreeWalk walk = kernel::testing::walk_tree(o.entry);
    EXPECT_EQ(walk.fault, "");
    out.records = walk.records;
    EXPECT_EQ(kernel::testing::close_table(o.entry, c[vtk::constraint]), 0);
    return out;
  }

  // The single index constraint of a table.
  std::array<std::int32_t, vtk::words> only_constraint(std::int32_t table) {
    const auto all = constraints_of(table);
    EXPECT_EQ(all.size(), 1U);
    return all.empty() ? std::array<std::int32_t, vtk::words>{} : all.front();
  }

  // A number of an index record at `offset`.
  static std::int32_t number_at(const kernel::testing::Bytes& record, std::int32_t offset) {
    catgen::Column c;
    c.type = "INTEGER";
    c.length = 10;
    c.offset = offset;
    c.internal_length = vx_integer_bytes;
    return std::get<std::int32_t>(get_column(record.data(), c, Value{0}));
  }

  // Rows (K, A) of a table keyed by K.
  void insert_pairs(const TableDef& t, std::initializer_list<std::pair<std::int32_t, std::int32_t>> rows) {
    opened(t);
    ASSERT_NO_FATAL_FAILURE(rows_begin());
    for (const auto& [k, a] : rows) EXPECT_EQ(insert(t, {{"K", k}, {"A", a}}), 0);
    rows_end();
    close_all();
  }
};

TEST_F(VarcharIndexTables, NothingToRebuildPrintsNothing) {
  const TableDef t = keyed_table("T", {{"A"}});
  ASSERT_EQ(create_table_statement(t), 0);
  RebuildRun outcome = run_rebuild();
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.printed, "");
  EXPECT_EQ(outcome.handed_over, 0) << "no reader was loaded";
  // An index this release made is marked rebuilt already: it is passed over.
  ASSERT_EQ(create_index(IndexDef{"TA", &t, "A", true}), 0);
  outcome = run_rebuild();
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.printed, "");
}

TEST_F(VarcharIndexTables, IntegerIndexOverIntegerKey) {
  const TableDef t = keyed_table("T", {{"A"}});
  ASSERT_EQ(create_table_statement(t), 0);
  ASSERT_NO_FATAL_FAILURE(insert_pairs(t, {{1, 30}, {2, 10}, {3, 20}}));
  ASSERT_EQ(create_index(IndexDef{"TA", &t, "A", false}), 0);
  const std::int32_t id = ids_.at("T");
  const auto c = only_constraint(id);
  // An earlier release's row: not yet rebuilt, and with NULL for the mark.
  ASSERT_NO_FATAL_FAILURE(mark_old(id, c, Null{}));

  const RebuildRun outcome = run_rebuild();
  EXPECT_EQ(outcome.result, 0);
  EXPECT_EQ(outcome.printed, "  TA\n");
  EXPECT_EQ(outcome.handed_over, 4) << "update, table, key column and primary-key statements";
  EXPECT_EQ(figures(id, c), (std::vector<Value>{14, 2, 14, "NO"}));
  // {offset of A, 7, 0} and {0, 7, 1}: A's bytes, then K's; plain records.
  const IndexTree x = tree(sysdb, id, c);
  EXPECT_EQ(x.record_length, 14);
  EXPECT_FALSE(x.compressed);
  std::vector<std::pair<std::int32_t, std::int32_t>> entries;
  for (const auto& r : x.records) entries.emplace_back(number_at(r, 0), number_at(r, vx_integer_bytes));
  EXPECT_EQ(entries, (std::vector<std::pair<std::int32_t, std::int32_t>>{{10, 2}, {20, 3}, {30, 1}}));
}

TEST_F(VarcharIndexTables, DescendingKeyColumnIsStoredComplemented) {
  const TableDef t = keyed_table("T", {{"A"}});
  ASSERT_EQ(create_table_statement(t), 0);
  ASSERT_NO_FATAL_FAILURE(insert_pairs(t, {{1, 30}, {2, 10}, {3, 20}}));
  // CREATE INDEX TD ON T (A DESC).
  ASSERT_EQ(statement([&] {
              next_statement();
              auto s = status();
              const std::int32_t not_unique = 0;
              std::int32_t id = 0;
              const std::array<std::int32_t, 6> n{0, 2, 0, 1, 1, 1};
              std::int32_t word = ex::index_word::descending;
              v82_ddcix3(s.data(), &id, &not_unique, nullptr, &n[0], text_bytes("TD"), &n[1], nullptr, &n[2],
                         text_bytes("T"), &n[3], &n[4], text_bytes("A"), &n[5], &word);
              return s[0];
            }),
            0);
  const std::int32_t id = ids_.at("T");
  const auto c = only_constraint(id);
  ASSERT_NO_FATAL_FAILURE(mark_old(id, c, "YES"));
  ASSERT_EQ(run_rebuild().result, 0);
  // A's bytes complemented put the largest A first; K's bytes stay as they are.
  std::vector<std::pair<std::int32_t, std::int32_t>> entries;
  for (kernel::testing::Bytes r : tree(sysdb, id, c).records) {
    std::for_each(r.begin(), r.begin() + vx_integer_bytes, [](std::uint8_t& b) { b = static_cast<std::uint8_t>(~b); });
    entries.emplace_back(number_at(r, 0), number_at(r, vx_integer_bytes));
  }
  EXPECT_EQ(entries, (std::vector<std::pair<std::int32_t, std::int32_t>>{{30, 1}, {20, 3}, {10, 2}}));
}

TEST_F(VarcharIndexTables, TheFiveStatementsAreRegistered) {
  struct Expected {
    std::string_view name;
    const std::int16_t* section;
  };
  for (const Expected& e : {Expected{"gxt", img::upgrade::gxtsct}, Expected{"uxt", img::upgrade::uxtsct},
                            Expected{"gtb", img::upgrade::gtbsct}, Expected{"gkc", img::upgrade::gkcsct},
                            Expected{"gpk", img::upgrade::gpksct}}) {
    const auto registry = img::registered_images();
    const auto found = std::ranges::find_if(
        registry, [&](const img::RegisteredImage& i) { return i.name == e.name && i.group == "upgrade"; });
    ASSERT_NE(found, registry.end()) << e.name;
    EXPECT_EQ(found->section, e.section) << e.name;
  }
}

TEST_F(VarcharIndexTables, RecordFormatFollowsLengthAndWeight) {
  // Index records of K (7 bytes) and the UNIQUE columns: 75 bytes stay plain whatever the
  // weight; from 76 on the weight decides (a 69-byte column counts by half, 20-byte ones
  // fully).
  struct Case {
    TableDef table;
    std::int32_t record_length;
    bool compressed;
  };
  const std::vector<Case> cases{
      {keyed_table("W75", {{"C", tc::character, 67}}, {{"C"}}), 75, false},
      {keyed_table("W76", {{"C", tc::character, 68}}, {{"C"}}), 76, true},
      {keyed_table("S76",
                   {{"C1", tc::character, 19}, {"C2", tc::character, 19}, {"C3", tc::character, 19},
                    {"C4", tc::character, 8}},
                   {{"C1", "C2", "C3", "C4"}}),
       76, false},
  };
  for (const Case& k : cases) {
    ASSERT_EQ(create_table_statement(k.table), 0) << k.table.name;
    ASSERT_NO_FATAL_FAILURE(mark_all_old(ids_.at(k.table.name)));
  }
  const RebuildRun outcome = run_rebuild();
  EXPECT_EQ(outcome.result, 0);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.table.name);
    const std::int32_t id = ids_.at(k.table.name);
    const auto c = only_constraint(id);
    const IndexTree x = tree(sysdb, id, c);
    EXPECT_EQ(x.record_length, k.record_length);
    EXPECT_EQ(x.compressed, k.compressed);
    EXPECT_EQ(figures(id, c).at(3), Value{"NO"});
  }
}

// A catalog that cannot be laid out stops the run at its index: the index rebuilt before it
// stays rebuilt, this one keeps its old table and its row as it was.
class VarcharIndexStops : public VarcharIndexTables {
 protected:
  void stops(const std::function<void(std::int32_t table)>& damage, std::int32_t expected) {
    const TableDef first = keyed_table("U", {{"A"}});
    const TableDef damaged = keyed_table("T", {{"A"}});
    for (const TableDef* t : {&first, &damaged}) {
      ASSERT_EQ(create_table_statement(*t), 0);
      ASSERT_NO_FATAL_FAILURE(insert_pairs(*t, {{1, 5}, {2, 4}}));
      ASSERT_EQ(create_index(IndexDef{t->name + "A", t, "A", false}), 0);
      ASSERT_NO_FATAL_FAILURE(mark_all_old(ids_.at(t->name)));
    }
    const std::int32_t u = ids_.at("U"), t = ids_.at("T");
    const auto cu = only_constraint(u), ct = only_constraint(t);
    const std::vector<Value> before = figures(t, ct);
    const IndexTree old = tree(sysdb, t, ct);
    ASSERT_EQ(old.records.size(), 2U);
    damage(t);

    const RebuildRun outcome = run_rebuild();
    EXPECT_EQ(outcome.result, expected);
    EXPECT_EQ(outcome.printed, "  UA\n  TA\n");
    EXPECT_EQ(figures(u, cu).at(3), Value{"NO"});
    EXPECT_EQ(figures(t, ct), before);
    EXPECT_EQ(tree(sysdb, t, ct).records, old.records);
  }
  // Rewrites the COLUMNS row of T's column (its key columns only when `fields` is empty).
  void rewrite_column(std::int32_t table, std::string_view column, std::initializer_list<Named> fields) {
    ASSERT_EQ(statement([&] {
                next_statement();
                const std::int32_t removed =
                    put("COLUMNS", {{"TABLE_SYSID", table}, {"COLUMN_NAME", std::string(column)}}, true);
                if (fields.size() != 0) {
                  next_statement();
                  write("COLUMNS", fields);
                }
                return removed;
              }),
              0);
  }
};

TEST_F(VarcharIndexStops, IndexRecordOverSixteenThousandBytes) {
  stops(
      [&](std::int32_t table) {
        rewrite_column(table, "K",
                       {{"TABLE_SYSID", table},
                        {"COLUMN_NAME", "K"},
                        {"ORDINAL_POSITION", 1},
                        {"DATA_TYPE", "INTEGER"},
                        {"INTERNAL_OFFSET", 0},
                        {"INTERNAL_LENGTH", 16000}});
      },
      vx_too_long);
}

TEST_F(VarcharIndexStops, MissingKeyColumn) {
  stops([&](std::int32_t table) { rewrite_column(table, "A", {}); }, vx_inconsistent);
}

// End to end: P's unique index over its VARCHAR column was built by an earlier release
// without the column's length field; C's indexes and keys were left unmarked. Every index is
// rebuilt through the storage operation and read back against its table.
TEST_F(VarcharIndexTables, EndToEndRebuildsVaryingKeysWithTheirLengthFields) {
  ASSERT_NO_FATAL_FAILURE(databank_and_domain());
  ASSERT_NO_FATAL_FAILURE(create_both());
  ASSERT_EQ(create_index(child_index), 0);
  ASSERT_EQ(create_index(parent_unique_index), 0);
  LobId first{}, second{};
  ASSERT_NO_FATAL_FAILURE(insert_rows(first, second));
  close_all();

  const std::int32_t p = ids_.at("P"), c = ids_.at("C");
  const auto pv = only_constraint(p);
  const StoredTable parent = stored(parent_table);
  const catgen::Column v = parent.columns.at("V").layout;
  const std::int32_t old_length = v.internal_length + vx_integer_bytes;  // V's bytes and K's
  {
    // The earlier release's index table: V and K, no length field.
    Open& o = opened(parent_table);
    std::vector<std::int32_t> d(static_cast<std::size_t>(vrd::words(2)), 0);
    d[vrd::format] = vrd::plain_format;
    d[vrd::databank] = bank_;
    d[vrd::uniqueness] = vrd::unique_index;
    d[vrd::index] = pv[vtk::constraint];
    d[vrd::key_length] = d[vrd::record_length] = d[vrd::old_key_length] = d[vrd::old_record_length] = old_length;
    d[vrd::list_words] = vrd::list_words_of(2);
    d[vrd::parts_at] = vrd::parts_at_value;
    d[vrd::parts_words] = vrd::parts_words_of(2);
    d[vrd::field_count] = 2;
    const std::array<std::int32_t, 6> fields{v.offset, v.internal_length, vrd::field::ascending,
                                             0,        vx_integer_bytes,  vrd::field::table_key};
    std::ranges::copy(fields, d.begin() + vrd::fields);
    begin();
    std::vector<std::int32_t> t(o.tda.begin(), o.tda.begin() + tda::header_words);
    t[tda::status] = exec::storage_op::op::rebuild_index;
    std::array<std::int32_t, 2> s{0, usr_};
    dsloc2(s.data(), t.data(), d.data());
    EXPECT_EQ(s[0], 0);
    end();
    close_all();
  }
  ASSERT_NO_FATAL_FAILURE(mark_old(p, pv, "YES", old_length, old_length));
  for (const auto& k : constraints_of(c)) ASSERT_NO_FATAL_FAILURE(mark_old(c, k, Null{}));
  ASSERT_EQ(tree(bank_, p, pv).record_length, old_length);

  const RebuildRun outcome = run_rebuild();
  EXPECT_EQ(outcome.result, 0);
  EXPECT_NE(outcome.printed.find("  PV\n"), std::string::npos) << outcome.printed;
  EXPECT_NE(outcome.printed.find("  CX\n"), std::string::npos) << outcome.printed;
  const std::int32_t length_field = dgvbl1_c(v.internal_length - 1);
  EXPECT_EQ(std::ranges::count(outcome.printed, '\n'), 1 + static_cast<std::int64_t>(constraints_of(c).size()));

  // P's index: V, K, then V's length field; each entry names its row and holds its value.
  EXPECT_EQ(figures(p, pv), (std::vector<Value>{old_length, 2, old_length + length_field, "NO"}));
  const IndexTree x = tree(bank_, p, pv);
  ASSERT_EQ(x.records.size(), 3U);
  catgen::Column in_index = v;
  in_index.offset = 0;
  in_index.length_field = old_length;
  for (const auto& r : x.records) {
    const std::int32_t k = number_at(r, v.internal_length);
    EXPECT_EQ(fetch(parent_table, k, {"V"}), std::vector<Value>{get_column(r.data(), in_index, Value{std::string()})})
        << k;
  }
  // C's UNIQUE (U), its FOREIGN KEY (PK) and CX (PK): each rebuilt, its entries the column's
  // value and K of each of C's rows.
  const auto of_c = constraints_of(c);
  ASSERT_EQ(of_c.size(), 3U);
  for (const auto& k : of_c) {
    SCOPED_TRACE(k[vtk::constraint]);
    EXPECT_EQ(figures(c, k).at(3), Value{"NO"});
    const std::string_view column = k[vtk::kind] == dictionary::upgrade::constraint_kind::unique ? "U" : "PK";
    const IndexTree entries = tree(bank_, c, k);
    EXPECT_EQ(entries.records.size(), 3U);
    for (const auto& r : entries.records) {
      const std::int32_t key = number_at(r, vx_integer_bytes);
      const Value in_entry = r[0] == indicator_null ? Value{Null{}} : Value{number_at(r, 0)};
      EXPECT_EQ(fetch(child_table, key, {column}).value_or(std::vector<Value>{}), std::vector<Value>{in_entry})
          << key;
    }
  }

  // A second run finds every index rebuilt.
  const RebuildRun again = run_rebuild();
  EXPECT_EQ(again.result, 0);
  EXPECT_EQ(again.printed, "");
  EXPECT_EQ(tree(bank_, p, pv).records, x.records);
}

}  // namespace
}  // namespace tavik::testing::ddl_end_to_end_test
