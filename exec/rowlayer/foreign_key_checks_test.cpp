// Tests of the checks of a new foreign key against existing rows and against a default
// value, through the referenced table and through a unique index created in the same DDL
// transaction and attached for the check; and of the attach's refusals.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "exec/rowlayer/alter_conversion.h"
#include "exec/rowlayer/row_support.h"
#include "exec/rowlayer/row_test_support.h"

namespace tavik::testing {
namespace foreign_key_tests {

namespace tda = exec::tda;
using Bytes = std::vector<std::uint8_t>;
using Words = std::vector<std::int32_t>;

constexpr std::int32_t parent_missing = exec::rowlayer::code::parent_missing;
constexpr std::int32_t inconsistent = exec::rowlayer::code::du_inconsistent;
constexpr std::uint8_t null_byte = 0xFF;
constexpr std::int32_t index_table_kind = 2;
constexpr std::int32_t exclusive = 1;

// The big-endian bytes of a number.
Bytes number(std::int32_t n) {
  const auto u = static_cast<std::uint32_t>(n);
  return {static_cast<std::uint8_t>(u >> 24), static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 8),
          static_cast<std::uint8_t>(u)};
}
// The unique column of parent row n.
Bytes column(std::int32_t n) { return {0, 'u', 'v', static_cast<std::uint8_t>('a' + n)}; }

class ForeignKeyCheckTest : public RowTest {
 protected:
  // Parent rows {key n, column(n)} for n in `keys`.
  static std::vector<Bytes> parent_rows(const std::vector<std::int32_t>& keys) {
    std::vector<Bytes> rows;
    for (const std::int32_t n : keys) {
      Bytes r = number(n);
      const Bytes c = column(n);
      r.insert(r.end(), c.begin(), c.end());
      rows.push_back(r);
    }
    return rows;
  }
  // Child rows {key i, the value, 0}.
  static std::vector<Bytes> child_rows(const std::vector<Bytes>& values) {
    std::vector<Bytes> rows;
    std::int32_t i = 0;
    for (const Bytes& v : values) {
      Bytes r = number(++i);
      r.insert(r.end(), v.begin(), v.end());
      r.insert(r.end(), {0, 0, 0, 0});
      rows.push_back(r);
    }
    return rows;
  }
  // The foreign key's build request: the column at 4..8, then the child's key.
  static Words request() {
    Words p(32, 0);
    p[1] = kernel::testing::bank;
    p[5] = 8;
    p[8] = 2;
    const Words entries{4, 4, 0, 0, 4, 1};
    std::copy(entries.begin(), entries.end(), p.begin() + 9);
    return p;
  }
  // The parent's definition with its unique index `index` over the column at 4..8.
  static Words definition_with_index(std::int32_t parent, std::int32_t index, std::int32_t dirty) {
    Words d(exec::tdef::first_entry, 0);
    d[exec::tdef::kind] = exec::tcb::primary_key;
    d[exec::tdef::tname] = parent;
    d[exec::tdef::lid] = kernel::testing::bank;
    d[exec::tdef::type] = 1;
    d[exec::tdef::keylen] = 4;
    d[exec::tdef::reclen] = 8;
    d[exec::tdef::three] = 3;
    d.insert(d.end(), {exec::icb::kind_unique_constraint, index, kernel::testing::bank, exec::icb::index_type, 8, 8, 0,
                       0, dirty, 0, exec::xd::words(2), 4, 4, 0, 0, 4, 1, exec::xd::end});
    d.push_back(exec::tdef::end);
    return d;
  }
  // The unique index of the parent rows as a table of its own: records {column, key}.
  TableAccess index_table(std::int32_t tname, const std::vector<std::int32_t>& keys) {
    std::vector<Bytes> records;
    for (const std::int32_t n : keys) {
      Bytes r = column(n);
      const Bytes k = number(n);
      r.insert(r.end(), k.begin(), k.end());
      records.push_back(r);
    }
    TableAccess x = committed_table(tname, 8, 8, records);
    x.tda[tda::table_kind] = index_table_kind;
    return x;
  }
  std::int32_t check(TableAccess& child, TableAccess& key, std::int32_t* referenced, const Words& definition) {
    const Words p = request();
    ducheckfk1_c(child.t(), key.t(), referenced, s_, p.data(), definition.data());
    return child.tda[tda::status];
  }
  std::int32_t check_value(TableAccess& key, std::int32_t* referenced, const Words& definition, const Bytes& value) {
    ducheckfkvalue1_c(key.t(), referenced, s_, definition.data(), value.data(), static_cast<std::int32_t>(value.size()));
    return key.tda[tda::status];
  }
  // The session words the checks change while they read.
  std::array<std::int32_t, 2> view_words() const {
    return {s_[exec::usr::cursor_order_number], s_[exec::usr::transaction_view]};
  }
};

TEST_F(ForeignKeyCheckTest, EveryRowNeedsItsReferencedRow) {
  const Bytes null_value{null_byte, 0, 0, 0};
  struct Case {
    std::string name;
    std::vector<std::int32_t> parents;
    std::vector<Bytes> values;
    std::int32_t result;
  };
  const std::vector<Case> cases{
      {"every value present", {1, 2, 3}, {number(1), number(3), number(3)}, 0},
      {"one value missing", {1, 2, 3}, {number(1), number(4), number(2)}, parent_missing},
      {"NULL values with no referenced rows at all", {}, {null_value, null_value}, 0},
      {"NULL values beside present ones", {2}, {null_value, number(2)}, 0},
      {"no referencing rows", {}, {}, 0},
  };
  std::int32_t tname = 1600;
  for (const Case& c : cases) {
    tname += 2;
    TableAccess parent = committed_table(tname, 4, 8, parent_rows(c.parents));
    TableAccess child = committed_table(tname + 1, 4, 12, child_rows(c.values));
    begin();
    const auto before = view_words();
    EXPECT_EQ(check(child, parent, nullptr, {}), c.result) << c.name;
    EXPECT_EQ(view_words(), before) << c.name;
    for (const Bytes& v : c.values) {
      if (v == null_value) continue;
      const bool present = std::find(c.parents.begin(), c.parents.end(), static_cast<std::int32_t>(v[3])) !=
                           c.parents.end();
      EXPECT_EQ(check_value(parent, nullptr, {}, v), present ? 0 : parent_missing) << c.name;
    }
    EXPECT_EQ(end(1), 0);
    EXPECT_EQ(close(child), 0);
    EXPECT_EQ(close(parent), 0);
  }
}

// The referenced key is a unique index built in the transaction: it is attached to the
// exclusively opened parent for the check and detached again. A DIRTY index is read for
// its keys only, the rows come from the parent.
TEST_F(ForeignKeyCheckTest, AnIndexOfTheTransactionIsAttachedForTheCheck) {
  struct Case {
    std::string name;
    std::vector<Bytes> values;
    std::int32_t dirty;
    std::int32_t result;
  };
  const std::vector<Case> cases{
      {"present", {column(1), column(3)}, 0, 0},
      {"present, dirty index", {column(2), column(1)}, 1, 0},
      {"missing", {column(1), column(5)}, 0, parent_missing},
  };
  std::int32_t tname = 1700;
  for (const Case& c : cases) {
    tname += 3;
    TableAccess parent = committed_table(tname, 4, 8, parent_rows({1, 2, 3}), exclusive);
    TableAccess index = index_table(tname + 1, {1, 2, 3});
    TableAccess child = committed_table(tname + 2, 4, 12, child_rows(c.values));
    const Words definition = definition_with_index(tname, tname + 1, c.dirty);
    const std::int32_t own = index.tda[tda::control_record];
    begin();
    const auto before = view_words();
    EXPECT_EQ(check(child, index, parent.t(), definition), c.result) << c.name;
    EXPECT_EQ(view_words(), before) << c.name;
    EXPECT_EQ(word(parent.tda[tda::control_record], exec::tcb::icb), 0) << c.name;
    EXPECT_EQ(index.tda[tda::control_record], own) << c.name;
    EXPECT_EQ(index.tda[tda::base_tname], 0) << c.name;
    EXPECT_EQ(check_value(index, parent.t(), definition, c.values.back()), c.result) << c.name;
    EXPECT_EQ(word(parent.tda[tda::control_record], exec::tcb::icb), 0) << c.name;
    EXPECT_EQ(end(1), 0);
    EXPECT_EQ(close(child), 0);
    EXPECT_EQ(close(index), 0);
    EXPECT_EQ(close(parent), 0);
  }
}

TEST_F(ForeignKeyCheckTest, AttachRefusesWhatItCannotJoin) {
  TableAccess shared = committed_table(1800, 4, 8, parent_rows({1}));
  TableAccess parent = committed_table(1801, 4, 8, parent_rows({1}), exclusive);
  TableAccess index = index_table(1802, {1});
  const Words definition = definition_with_index(1801, 1802, 0);
  const Words other_index = definition_with_index(1801, 1803, 0);
  struct Case {
    std::string name;
    TableAccess* table;
    const Words* definition;
    std::int32_t result;
  };
  const std::vector<Case> cases{
      {"a table not opened exclusively", &shared, &definition, inconsistent},
      {"an index the definition does not hold", &parent, &other_index, inconsistent},
  };
  for (const Case& c : cases) {
    std::int32_t status = -5;
    dudduattachindex_c(&status, c.table->t(), index.t(), c.definition->data());
    EXPECT_EQ(status, c.result) << c.name;
    EXPECT_EQ(word(c.table->tda[tda::control_record], exec::tcb::icb), 0) << c.name;
  }
  // Attached once, the table holds the index: a second attach is refused, and the detach
  // gives the index its own block back.
  std::int32_t status = -5;
  dudduattachindex_c(&status, parent.t(), index.t(), definition.data());
  ASSERT_EQ(status, 0);
  const std::int32_t icb = word(parent.tda[tda::control_record], exec::tcb::icb);
  EXPECT_EQ(index.tda[tda::control_record], icb);
  EXPECT_EQ(word(icb, exec::icb::tname), 1802);
  dudduattachindex_c(&status, parent.t(), index.t(), definition.data());
  EXPECT_EQ(status, inconsistent);
  duddudetachindex(&status, parent.t(), index.t());
  EXPECT_EQ(status, 0);
  EXPECT_EQ(word(parent.tda[tda::control_record], exec::tcb::icb), 0);
  EXPECT_EQ(index.tda[tda::control_record], tcb_of(1802));
  duddudetachindex(&status, parent.t(), index.t());
  EXPECT_EQ(status, inconsistent);
  // Without the TCB hash table.
  const std::int32_t list = sys(exec::sys::tcb_list);
  sys(exec::sys::tcb_list) = 0;
  dudduattachindex_c(&status, parent.t(), index.t(), definition.data());
  EXPECT_EQ(status, exec::rowlayer::code::invalid_system);
  duddudetachindex(&status, parent.t(), index.t());
  EXPECT_EQ(status, exec::rowlayer::code::invalid_system);
  sys(exec::sys::tcb_list) = list;
  EXPECT_EQ(close(index), 0);
  EXPECT_EQ(close(parent), 0);
  EXPECT_EQ(close(shared), 0);
}

}  // namespace foreign_key_tests
}  // namespace tavik::testing
