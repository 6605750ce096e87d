/*
 * Checks the primitives that test, grant, widen and inherit privileges, and the one that picks a
 * databank, against catalog rows the tests write themselves. One group of helpers writes rows, a
 * second reads flags back by key, and a third packs arguments into the record or parameters of a
 * primitive and returns its status word. A typical test writes rows, calls a wrapper, then checks
 * both the answer and the rows left behind. Steps within a test build on the rows of earlier
 * steps, so reordering them changes what is expected.
 */
#include "dictionary/primitives/privileges.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/primitives/privilege_work_test_support.h"

namespace tavik::testing {
namespace {

// The catalog's privilege rows written straight, and the primitives called inside one
// dictionary work of the thread's session.
class PrivilegeRows : public PrivilegeWorkTest {
 protected:
  // The callers' table privilege codes.
  static constexpr std::int32_t select = 1, insert = 2, delete_ = 3, update = 4, references = 5, load = 6,
                                trigger = 7;
  // The table, column and widening wrappers put this id into their calls themselves, so a row has
  // to carry it to be found by them.
  static constexpr std::int32_t table_id = 1001;
  // No wrapper ever passes this id. Rows under it are decoys, which show that a primitive filters
  // on the table.
  static constexpr std::int32_t other_table = 1002;
  // The pointer borrows the string's buffer and the length travels separately, so the string must
  // outlive the call.
  static const std::uint8_t* text_of(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
  }
  static std::int32_t length_of(const std::string& s) { return static_cast<std::int32_t>(s.size()); }

  // Filled by position in the tests, where all_columns comes before on_table. The flags read back
  // by table_flags have these two the other way round, so {..., "NO", "YES", "NO"} here reads back
  // as ON_TABLE "NO", ALL_COLUMNS "YES".
  struct TablePrivilege {
    std::int32_t table;
    std::string type, grantee, grantor;
    Value grantable = "NO";
    Value all_columns = "YES";
    Value on_table = "YES";
  };
  // IS_INSTEAD_OF is fixed to "NO" here, so a row marked "YES" can only come from a grant made
  // through grant_table.
  void table_privilege(const TablePrivilege& p) {
    put("TABLE_PRIVILEGES", {{"TABLE_SYSID", p.table},
                             {"PRIVILEGE_TYPE", p.type},
                             {"GRANTEE", p.grantee},
                             {"GRANTOR", p.grantor},
                             {"IS_GRANTABLE", p.grantable},
                             {"IS_INSTEAD_OF", "NO"},
                             {"IS_ON_TABLE", p.on_table},
                             {"ALL_COLUMNS", p.all_columns}});
  }
  // IS_GRANTABLE, IS_INSTEAD_OF, IS_ON_TABLE and ALL_COLUMNS of a table privilege.
  std::optional<std::vector<Value>> table_flags(std::int32_t table, const std::string& type,
                                                const std::string& grantee, const std::string& grantor) {
    // The first list is the full key of the row and the second names the columns to fetch, in the
    // order the expected vectors use. Without a matching row the result is empty, which the tests
    // use to prove that a row is absent.
    return seen("TABLE_PRIVILEGES",
               {{"TABLE_SYSID", table}, {"PRIVILEGE_TYPE", type}, {"GRANTEE", grantee}, {"GRANTOR", grantor}},
               {{"IS_GRANTABLE", ""}, {"IS_INSTEAD_OF", ""}, {"IS_ON_TABLE", ""}, {"ALL_COLUMNS", ""}});
  }

  // Serves both as a row to write and as the key for column_flags.
  struct ColumnPrivilege {
    std::int32_t table;
    std::string column, type, grantee, grantor;
    Value grantable = "NO";
  };
  void column_privilege(const ColumnPrivilege& p) {
    put("COLUMN_PRIVILEGES", {{"TABLE_SYSID", p.table},
                              {"COLUMN_NAME", p.column},
                              {"PRIVILEGE_TYPE", p.type},
                              {"GRANTEE", p.grantee},
                              {"GRANTOR", p.grantor},
                              {"IS_GRANTABLE", p.grantable},
                              {"IS_INSTEAD_OF", "NO"}});
  }
  // IS_GRANTABLE and IS_INSTEAD_OF of a column privilege.
  std::optional<std::vector<Value>> column_flags(const ColumnPrivilege& p) {
    // p.grantable takes no part in the lookup, so the same value can find the row before and after
    // an upgrade.
    return seen("COLUMN_PRIVILEGES",
               {{"TABLE_SYSID", p.table},
                {"COLUMN_NAME", p.column},
                {"PRIVILEGE_TYPE", p.type},
                {"GRANTEE", p.grantee},
                {"GRANTOR", p.grantor}},
               {{"IS_GRANTABLE", ""}, {"IS_INSTEAD_OF", ""}});
  }

  // The object is keyed by id and kind together: the tests give one id both a DOMAIN and a
  // SEQUENCE row.
  void usage_privilege(std::int32_t object, const std::string& kind, const std::string& grantee,
                       const std::string& grantor, const Value& grantable = "NO") {
    put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", object},
                             {"OBJECT_PRIVILEGE", kind},
                             {"GRANTEE", grantee},
                             {"GRANTOR", grantor},
                             {"IS_GRANTABLE", grantable}});
  }
  std::optional<std::vector<Value>> usage_grantable(std::int32_t object, const std::string& kind,
                                                    const std::string& grantee, const std::string& grantor) {
    return seen(
        "USAGE_PRIVILEGES",
        {{"OBJECT_SYSID", object}, {"OBJECT_PRIVILEGE", kind}, {"GRANTEE", grantee}, {"GRANTOR", grantor}},
        {{"IS_GRANTABLE", ""}});
  }

  // --- The primitives ---
  std::int32_t table_test(std::int32_t kind, const std::string& grantee,
                          std::optional<std::int32_t> grantee_length = std::nullopt) {
    // Zeroing the record first gives each word the wrapper does not set a defined value.
    std::array<std::int32_t, pr::table_test::words> r{};
    r[pr::table_test::table] = table_id;
    r[pr::table_test::privilege] = kind;
    // The override lets a test send a length that disagrees with the text. With 129 for "EVE" the
    // buffer is far shorter than claimed, so the primitive has to refuse before it reads the name.
    r[pr::table_test::grantee_length] = grantee_length.value_or(length_of(grantee));
    auto s = status();
    ddctp1(s.data(), r.data(), text_of(grantee));
    // Status word 0 carries both the held answer and an error code, so a caller compares this one
    // value with either set.
    return s[0];
  }
  std::int32_t column_test(std::int32_t kind, const std::string& column, const std::string& grantee) {
    std::array<std::int32_t, pr::column_test::words> r{};
    r[pr::column_test::table] = table_id;
    r[pr::column_test::privilege] = kind;
    r[pr::column_test::grantee_length] = length_of(grantee);
    r[pr::column_test::column_length] = length_of(column);
    auto s = status();
    // The texts go column first, then grantee, although the record is filled with the grantee's
    // length first. Swapping them would pair each name with the other's length.
    ddccp1(s.data(), r.data(), text_of(column), text_of(grantee));
    return s[0];
  }
  // The status word and the out result (-9 when not written).
  std::pair<std::int32_t, std::int32_t> usage_test(std::int32_t kind, std::int32_t object,
                                                   const std::string& grantee) {
    auto s = status();
    // A value outside the expected answers, so a refused call can be shown to leave the result
    // alone.
    std::int32_t result = -9;
    ddcpr1_c(s.data(), kind, object, text_of(grantee), length_of(grantee), &result);
    return {s[0], result};
  }
  // The defaults describe a plain grant on the table itself. Tests that set a flag name the
  // members, since three adjacent bools are easy to mix up by position.
  struct TableGrant {
    std::int32_t kind;
    std::string grantee, grantor;
    bool grantable = false, instead_of = false, on_table = true;
  };
  std::int32_t grant_table(const TableGrant& g) {
    std::array<std::int32_t, pr::table_grant::words> r{};
    r[pr::table_grant::table] = table_id;
    r[pr::table_grant::privilege] = g.kind;
    r[pr::table_grant::grantee_length] = length_of(g.grantee);
    r[pr::table_grant::grantor_length] = length_of(g.grantor);
    // The record holds 32-bit words only, so each bool is passed as 1 or 0.
    r[pr::table_grant::grantable] = g.grantable ? 1 : 0;
    r[pr::table_grant::instead_of] = g.instead_of ? 1 : 0;
    r[pr::table_grant::on_table] = g.on_table ? 1 : 0;
    auto s = status();
    dditp1(s.data(), r.data(), text_of(g.grantee), text_of(g.grantor));
    return s[0];
  }
  std::int32_t grant_column(std::int32_t kind, const std::string& column, const std::string& grantee,
                            const std::string& grantor, bool grantable, bool instead_of = false) {
    std::array<std::int32_t, pr::column_grant::words> r{};
    r[pr::column_grant::table] = table_id;
    r[pr::column_grant::privilege] = kind;
    r[pr::column_grant::column_length] = length_of(column);
    r[pr::column_grant::grantee_length] = length_of(grantee);
    r[pr::column_grant::grantor_length] = length_of(grantor);
    r[pr::column_grant::grantable] = grantable ? 1 : 0;
    r[pr::column_grant::instead_of] = instead_of ? 1 : 0;
    auto s = status();
    ddicp1(s.data(), r.data(), text_of(column), text_of(grantee), text_of(grantor));
    return s[0];
  }
  // Unlike the table and column grants this one takes plain arguments instead of a record, each
  // name followed directly by its length.
  std::int32_t grant_usage(std::int32_t kind, std::int32_t object, const std::string& grantee,
                           const std::string& grantor, bool grantable) {
    auto s = status();
    ddipr1_c(s.data(), kind, object, text_of(grantee), length_of(grantee), text_of(grantor),
             length_of(grantor), grantable ? 1 : 0);
    return s[0];
  }
  // Status 0 does not tell whether anything was widened: it comes back for an incomplete set of
  // columns and for a missing table privilege too. The row has to be read to know.
  std::int32_t widen(std::int32_t kind, const std::string& grantee, const std::string& grantor) {
    std::array<std::int32_t, pr::all_columns::words> r{};
    r[pr::all_columns::table] = table_id;
    r[pr::all_columns::privilege] = kind;
    r[pr::all_columns::grantee_length] = length_of(grantee);
    r[pr::all_columns::grantor_length] = length_of(grantor);
    auto s = status();
    ddacp1(s.data(), r.data(), text_of(grantee), text_of(grantor));
    return s[0];
  }
  std::int32_t inherit(const std::string& column) {
    auto s = status();
    ddgal1_c(s.data(), table_id, text_of(column), length_of(column));
    return s[0];
  }
  // The defaulted comparison covers all three members, so one check also proves that the outputs
  // stayed untouched when no databank was found.
  struct Choice {
    std::int32_t code, databank;
    std::string option;
    bool operator==(const Choice&) const = default;
  };
  Choice databank_for(const std::string& ident) {
    auto s = status();
    // The option text is written straight into this string and no size is passed, so it must
    // already be five characters long. Expected texts are blank-padded to that width, as in "LOG
    // ".
    Choice c{0, -9, "?????"};
    ddldb1_c(s.data(), text_of(ident), length_of(ident), &c.databank,
             reinterpret_cast<std::uint8_t*>(c.option.data()));
    c.code = s[0];
    return c;
  }
};

// The table privilege test over the grantee's rows and PUBLIC's: scope and grant option.
TEST_F(PrivilegeRows, TableTestAnswersScopeAndGrantOption) {
  table_privilege({table_id, "SELECT", "PUBLIC", "ADAM", "NO", "NO"});
  table_privilege({table_id, "SELECT", "CAIN", "ADAM", "NO", "YES"});
  table_privilege({table_id, "INSERT", "EVE", "ADAM", "YES", "YES"});
  table_privilege({table_id, "DELETE", "EVE", "ADAM", "NO", "YES"});
  table_privilege({table_id, "UPDATE", "EVE", "ADAM", "YES", "NO"});
  // On all columns without grant option, and with it on some columns only.
  table_privilege({table_id, "REFERENCES", "EVE", "ADAM", "NO", "YES"});
  // The two rows are not merged into "all, grantable". ADAM's row alone gives all, BOB's alone
  // gives some with grant option, and the expected answer is all: wider scope outranks the grant
  // option.
  table_privilege({table_id, "REFERENCES", "EVE", "BOB", "YES", "NO"});
  table_privilege({table_id, "TRIGGER", "EVE", "ADAM", "YES", Null{}});
  table_privilege({table_id, "LOAD", "CAIN", "ADAM", "YES", "YES"});
  table_privilege({other_table, "LOAD", "EVE", "ADAM", "YES", "YES"});
  struct Case {
    std::int32_t kind;
    std::string grantee;
    std::int32_t answer;
  };
  // CAIN's SELECT case has two candidate rows, PUBLIC's on some columns and his own on all, and
  // the wider one decides. The last case shows that EVE's INSERT row does not count for CAIN.
  const Case cases[] = {
      {select, "EVE", pr::table_held::some},  // through PUBLIC only, on two columns
      {select, "CAIN", pr::table_held::all},
      {insert, "EVE", pr::table_held::all_grantable},
      {delete_, "EVE", pr::table_held::all},
      {update, "EVE", pr::table_held::some_grantable},
      {references, "EVE", pr::table_held::all},
      {trigger, "EVE", pr::table_held::all_grantable},  // ALL_COLUMNS NULL counts as all
      {load, "EVE", pr::table_held::no},                // only on another table, or to another ident
      {insert, "CAIN", pr::table_held::no},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table_test(c.kind, c.grantee), c.answer) << c.kind << " " << c.grantee;
  }
}

// Kinds outside their tables and name lengths no catalog name has are refused before anything
// runs: nothing is written and no statement is loaded.
TEST_F(PrivilegeRows, BadCodesAreRefusedBeforeAnythingRuns) {
  // Table privilege codes run from 1 to 7, so 0 and 8 are the nearest values outside on each side.
  EXPECT_EQ(table_test(0, "EVE"), pr::code::invalid_parameter);
  EXPECT_EQ(table_test(8, "EVE"), pr::code::invalid_parameter);
  // Name lengths from 0 to 128 are accepted, so -1 and 129 are the nearest values outside.
  EXPECT_EQ(table_test(select, "EVE", -1), pr::code::invalid_parameter);
  EXPECT_EQ(table_test(select, "EVE", 129), pr::code::invalid_parameter);
  EXPECT_EQ(column_test(9, "C1", "EVE"), pr::code::invalid_parameter);
  // The usage codes have gaps: 14 and 16 lie on either side of the valid 15 and are still refused,
  // while 18 is past the last code, 17. A plain range check would not be enough.
  for (const std::int32_t kind : {0, 14, 16, 18}) {
    EXPECT_EQ(usage_test(kind, 700, "EVE"), std::make_pair(pr::code::invalid_parameter, -9)) << kind;
    EXPECT_EQ(grant_usage(kind, 700, "EVE", "ADAM", true), pr::code::invalid_parameter) << kind;
  }
  EXPECT_EQ(grant_table({8, "EVE", "ADAM"}), pr::code::invalid_parameter);
  // DELETE, LOAD and TRIGGER are valid for a table but have no column form, so both the column
  // grant and the widening refuse them along with the unknown 8.
  for (const std::int32_t kind : {delete_, load, trigger, 8}) {
    EXPECT_EQ(grant_column(kind, "C1", "EVE", "ADAM", true), pr::code::invalid_parameter) << kind;
    EXPECT_EQ(widen(kind, "EVE", "ADAM"), pr::code::invalid_parameter) << kind;
  }
  EXPECT_FALSE(table_flags(table_id, "SELECT", "EVE", "ADAM"));
  EXPECT_FALSE(column_flags({table_id, "C1", "SELECT", "EVE", "ADAM"}));
  // Slot 0 statements show that nothing was loaded, which only holds while each call in this test
  // is a refused one. A valid call added above could load its slot and fail this check.
  for (const std::int32_t slot : {0, 10, 15, 26, 27, 28, 114}) EXPECT_EQ(slot_statement(slot), 0) << slot;
}

// The column privilege test: a grantable row of the grantee or of PUBLIC ends it with 2.
TEST_F(PrivilegeRows, ColumnTestFindsTheGrantOptionOfAnyRow) {
  column_privilege({table_id, "C1", "SELECT", "PUBLIC", "ADAM", "NO"});
  column_privilege({table_id, "C1", "SELECT", "EVE", "BOB", "YES"});
  column_privilege({table_id, "C2", "UPDATE", "EVE", "ADAM", "NO"});
  column_privilege({other_table, "C2", "SELECT", "EVE", "ADAM", "YES"});
  struct Case {
    std::int32_t kind;
    std::string column, grantee;
    std::int32_t answer;
  };
  // For SELECT on C1, EVE matches PUBLIC's "NO" row and her own "YES" row and gets grantable,
  // while CAIN matches only PUBLIC's and gets yes. SELECT on C2 is no, because that row belongs to
  // the other table.
  const Case cases[] = {
      {select, "C1", "EVE", pr::held::grantable}, {select, "C1", "CAIN", pr::held::yes},
      {update, "C2", "EVE", pr::held::yes},       {select, "C2", "EVE", pr::held::no},
      {update, "C1", "EVE", pr::held::no},        {update, "C3", "EVE", pr::held::no},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(column_test(c.kind, c.column, c.grantee), c.answer)
        << c.kind << " " << c.column << " " << c.grantee;
  }
}

// Status 0 here means only that the test ran, even when nothing is held. The table and column
// tests instead answer in the status itself.
TEST_F(PrivilegeRows, UsageTestAnswersInItsOutArgument) {
  constexpr std::int32_t domain = 6, sequence = 9, collation = 15;
  usage_privilege(700, "DOMAIN", "PUBLIC", "ADAM", "NO");
  usage_privilege(700, "DOMAIN", "EVE", "ADAM", "YES");
  usage_privilege(700, "SEQUENCE", "CAIN", "ADAM", "NO");
  // A grant option given to PUBLIC counts for an individual ident, so EVE gets grantable below
  // without a row of her own.
  usage_privilege(701, "COLLATION", "PUBLIC", "_SYSTEM", "YES");
  EXPECT_EQ(usage_test(domain, 700, "EVE"), std::make_pair(0, pr::held::grantable));
  EXPECT_EQ(usage_test(domain, 700, "CAIN"), std::make_pair(0, pr::held::yes));
  EXPECT_EQ(usage_test(sequence, 700, "CAIN"), std::make_pair(0, pr::held::yes));
  EXPECT_EQ(usage_test(sequence, 700, "EVE"), std::make_pair(0, pr::held::no));
  EXPECT_EQ(usage_test(collation, 701, "EVE"), std::make_pair(0, pr::held::grantable));
  // Id 701 has a COLLATION row only, so asking for DOMAIN finds nothing: kind and object must
  // match in the same row.
  EXPECT_EQ(usage_test(domain, 701, "EVE"), std::make_pair(0, pr::held::no));
}

// A table grant inserts the row, or upgrades the existing one and never downgrades it.
TEST_F(PrivilegeRows, TableGrantInsertsOrUpgrades) {
  ASSERT_EQ(grant_table(
                {.kind = select, .grantee = "EVE", .grantor = "ADAM", .instead_of = true, .on_table = false}),
            0);
  // With on_table false the new row gets "NO" for ALL_COLUMNS as well as for IS_ON_TABLE, and the
  // second "YES" is the instead-of mark.
  EXPECT_EQ(table_flags(table_id, "SELECT", "EVE", "ADAM"), (std::vector<Value>{"NO", "YES", "NO", "NO"}));
  // A grantable grant on the table turns the row grantable and for all columns; the
  // instead-of mark stays.
  ASSERT_EQ(grant_table({.kind = select, .grantee = "EVE", .grantor = "ADAM", .grantable = true}), 0);
  EXPECT_EQ(table_flags(table_id, "SELECT", "EVE", "ADAM"), (std::vector<Value>{"YES", "YES", "YES", "YES"}));
  // A lesser grant adds nothing.
  ASSERT_EQ(grant_table({.kind = select, .grantee = "EVE", .grantor = "ADAM", .on_table = false}), 0);
  // The call asked for no grant option, no instead-of mark and no table scope, yet all four flags
  // keep their "YES".
  EXPECT_EQ(table_flags(table_id, "SELECT", "EVE", "ADAM"), (std::vector<Value>{"YES", "YES", "YES", "YES"}));
  EXPECT_EQ(table_test(select, "EVE"), pr::table_held::all_grantable);
}

TEST_F(PrivilegeRows, AGrantableGrantMakesAnExistingTableGrantGrantable) {
  table_privilege({table_id, "UPDATE", "EVE", "ADAM", "NO", "YES"});
  // The first pass upgrades the row and the second finds it already grantable. Both must answer 0,
  // so repeating a table grant is harmless to the caller.
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(grant_table({.kind = update, .grantee = "EVE", .grantor = "ADAM", .grantable = true}), 0) << k;
    EXPECT_EQ(table_flags(table_id, "UPDATE", "EVE", "ADAM"), (std::vector<Value>{"YES", "NO", "YES", "YES"}))
        << k;
  }
  // Only one row holds it: the test sees it grantable on all columns.
  EXPECT_EQ(table_test(update, "EVE"), pr::table_held::all_grantable);
}

// Grants by the ident SYSTEM are stored with the system's own grantor "_SYSTEM".
TEST_F(PrivilegeRows, GrantorSystemIsStoredAsTheSystemGrantor) {
  ASSERT_EQ(grant_table({trigger, "EVE", "SYSTEM"}), 0);
  ASSERT_EQ(grant_column(select, "C1", "EVE", "SYSTEM", false), 0);
  // Usage code 7 stands for PROCEDURE, which is the text the row is looked up by below.
  ASSERT_EQ(grant_usage(7, 700, "EVE", "SYSTEM", false), 0);
  EXPECT_TRUE(table_flags(table_id, "TRIGGER", "EVE", "_SYSTEM"));
  // Checking the unprefixed name too shows that the grantor was replaced, not that a second row
  // was added.
  EXPECT_FALSE(table_flags(table_id, "TRIGGER", "EVE", "SYSTEM"));
  EXPECT_TRUE(column_flags({table_id, "C1", "SELECT", "EVE", "_SYSTEM"}));
  EXPECT_FALSE(column_flags({table_id, "C1", "SELECT", "EVE", "SYSTEM"}));
  EXPECT_TRUE(usage_grantable(700, "PROCEDURE", "EVE", "_SYSTEM"));
  EXPECT_FALSE(usage_grantable(700, "PROCEDURE", "EVE", "SYSTEM"));
  // A name that only begins like it is kept.
  ASSERT_EQ(grant_table({trigger, "EVE", "SYSTEMS"}), 0);
  // The replacement compares the whole name, so "SYSTEMS" must not be caught by a prefix match.
  EXPECT_TRUE(table_flags(table_id, "TRIGGER", "EVE", "SYSTEMS"));
}

TEST_F(PrivilegeRows, ColumnGrantInsertsOrMakesGrantable) {
  const ColumnPrivilege c1{table_id, "C1", "REFERENCES", "EVE", "ADAM"};
  // The last argument sets the instead-of mark. The later grants leave it off, and the "YES" must
  // survive each of them.
  ASSERT_EQ(grant_column(references, "C1", "EVE", "ADAM", false, true), 0);
  EXPECT_EQ(column_flags(c1), (std::vector<Value>{"NO", "YES"}));
  ASSERT_EQ(grant_column(references, "C1", "EVE", "ADAM", false), 0);
  EXPECT_EQ(column_flags(c1), (std::vector<Value>{"NO", "YES"})) << "a lesser grant adds nothing";
  ASSERT_EQ(grant_column(references, "C1", "EVE", "ADAM", true), 0);
  EXPECT_EQ(column_flags(c1), (std::vector<Value>{"YES", "YES"}));
  ASSERT_EQ(grant_column(references, "C1", "EVE", "ADAM", false), 0);
  EXPECT_EQ(column_flags(c1), (std::vector<Value>{"YES", "YES"})) << "never downgraded";
  EXPECT_FALSE(column_flags({table_id, "C2", "REFERENCES", "EVE", "ADAM"}));
}

// A usage grant that adds nothing to the existing row answers 2; a grantable one upgrades it.
TEST_F(PrivilegeRows, UsageGrantAnswersTwoWhenItAddsNothing) {
  constexpr std::int32_t sequence = 9;
  ASSERT_EQ(grant_usage(sequence, 700, "EVE", "ADAM", false), 0);
  EXPECT_EQ(usage_grantable(700, "SEQUENCE", "EVE", "ADAM"), (std::vector<Value>{"NO"}));
  // Table and column grants answer 0 when they add nothing. Only the usage grant reports it, so a
  // caller must not take 2 for a failure.
  EXPECT_EQ(grant_usage(sequence, 700, "EVE", "ADAM", false), 2);
  EXPECT_EQ(grant_usage(sequence, 700, "EVE", "ADAM", true), 0);
  EXPECT_EQ(usage_grantable(700, "SEQUENCE", "EVE", "ADAM"), (std::vector<Value>{"YES"}));
  EXPECT_EQ(grant_usage(sequence, 700, "EVE", "ADAM", true), 2);
  // A lesser grant on a grantable row also counts as adding nothing: the answer is 2 and the row
  // stays "YES".
  EXPECT_EQ(grant_usage(sequence, 700, "EVE", "ADAM", false), 2);
  EXPECT_EQ(usage_grantable(700, "SEQUENCE", "EVE", "ADAM"), (std::vector<Value>{"YES"}));
}

// A table privilege for some columns becomes one for all columns once every column (ordinal
// position other than 0) carries the column privilege from that grantor to that grantee.
TEST_F(PrivilegeRows, TablePrivilegeCoversAllColumnsOnceEveryColumnCarriesIt) {
  // ROWID has ordinal 0 and never receives a column privilege in this test, yet the widening
  // succeeds later. It would stay blocked if that column were counted.
  for (const auto& [ordinal, name] : {std::pair{0, "ROWID"}, {1, "A"}, {2, "B"}}) {
    put("COLUMNS", {{"TABLE_SYSID", table_id},
                    {"COLUMN_NAME", name},
                    {"ORDINAL_POSITION", ordinal},
                    {"DATA_TYPE", "INTEGER"}});
  }
  table_privilege({table_id, "UPDATE", "EVE", "ADAM", "NO", "NO", "NO"});
  column_privilege({table_id, "A", "UPDATE", "EVE", "ADAM"});
  column_privilege({table_id, "B", "UPDATE", "EVE", "BOB"});   // another grantor
  column_privilege({table_id, "B", "SELECT", "EVE", "ADAM"});  // another privilege
  // Index 3 is ALL_COLUMNS. The result is dereferenced unchecked, so the table privilege row must
  // exist before this is called.
  const auto all_columns = [&] { return table_flags(table_id, "UPDATE", "EVE", "ADAM")->at(3); };
  EXPECT_EQ(widen(update, "EVE", "ADAM"), 0);
  // A carries the privilege, but B's two rows each miss by one key part, the grantor or the
  // privilege, so B does not count yet.
  EXPECT_EQ(all_columns(), Value{"NO"});
  column_privilege({table_id, "B", "UPDATE", "EVE", "ADAM"});
  EXPECT_EQ(widen(update, "EVE", "ADAM"), 0);
  EXPECT_EQ(all_columns(), Value{"YES"});
  // Only the last flag has changed. IS_ON_TABLE stays "NO", which keeps the row distinct from a
  // privilege granted on the table itself.
  EXPECT_EQ(table_flags(table_id, "UPDATE", "EVE", "ADAM"), (std::vector<Value>{"NO", "NO", "NO", "YES"}));
  // Without a table privilege there is nothing to widen.
  EXPECT_EQ(widen(update, "EVE", "BOB"), 0);
  // BOB does hold UPDATE on column B, but widening only changes an existing row and never creates
  // one here.
  EXPECT_FALSE(table_flags(table_id, "UPDATE", "EVE", "BOB"));
}

// A new column receives a column privilege for each table-wide privilege except DELETE, LOAD
// and TRIGGER, with the grantability of the table privilege.
TEST_F(PrivilegeRows, NewColumnInheritsTheTableWidePrivileges) {
  table_privilege({table_id, "SELECT", "EVE", "ADAM", "YES"});
  table_privilege({table_id, "INSERT", "EVE", "_SYSTEM", "NO"});
  table_privilege({table_id, "REFERENCES", "PUBLIC", "ADAM", "NO"});
  // Its grant option is "YES", so if this row were copied by mistake the new column would show a
  // grantable UPDATE.
  table_privilege({table_id, "UPDATE", "EVE", "ADAM", "YES", "NO", "NO"});  // not on the table
  for (const char* type : {"DELETE", "LOAD", "TRIGGER"}) table_privilege({table_id, type, "EVE", "ADAM"});
  table_privilege({other_table, "SELECT", "CAIN", "ADAM"});
  ASSERT_EQ(inherit("NEW"), 0);
  struct Case {
    std::string type, grantee, grantor;
    // Empty means that no such column privilege may exist; otherwise IS_GRANTABLE and
    // IS_INSTEAD_OF, in that order.
    std::optional<std::vector<Value>> flags;
  };
  const Case cases[] = {
      {"SELECT", "EVE", "ADAM", std::vector<Value>{"YES", "NO"}},
      {"INSERT", "EVE", "_SYSTEM", std::vector<Value>{"NO", "NO"}},
      {"REFERENCES", "PUBLIC", "ADAM", std::vector<Value>{"NO", "NO"}},
      {"UPDATE", "EVE", "ADAM", std::nullopt},
      {"DELETE", "EVE", "ADAM", std::nullopt},
      {"LOAD", "EVE", "ADAM", std::nullopt},
      {"TRIGGER", "EVE", "ADAM", std::nullopt},
      {"SELECT", "CAIN", "ADAM", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(column_flags({table_id, "NEW", c.type, c.grantee, c.grantor}), c.flags)
        << c.type << " " << c.grantee;
  }
  // Unlike a column grant, a repeat is an error and not an upgrade, so the call belongs once to
  // each new column.
  EXPECT_EQ(inherit("NEW"), pr::code::inconsistent) << "the column has its privileges already";
}

// The databank of a new table: the ident's own LOG databank at once, else by type and owner.
TEST_F(PrivilegeRows, DatabankChoiceRanksByTypeAndOwner) {
  // A databank needs both rows under one id: DATABANKS gives its type, and OBJECTS gives its owner
  // through OBJECT_SCHEMA.
  const auto owned = [&](std::int32_t id, const std::string& type, const std::string& owner) {
    put("DATABANKS", {{"DATABANK_SYSID", id},
                      {"DATABANK_SEQNO", 0},
                      {"DATABANK_FILENO", 0},
                      {"DATABANK_NAME", "DB" + std::to_string(id)},
                      {"DATABANK_FILENAME", "db" + std::to_string(id)},
                      {"DATABANK_TYPE", type}});
    put("OBJECTS", {{"OBJECT_SYSID", id},
                    {"OBJECT_TYPE", "DATABANK"},
                    {"OBJECT_SCHEMA", owner},
                    {"OBJECT_NAME", "DB" + std::to_string(id)}});
  };
  // The system databanks: 2 TRANSDB (TRANS), 3 LOGDB (LOG), 4 SQLDB (NULL).
  usage_privilege(4, "DATABANK", "EVE", "_SYSTEM");  // not the TABLE privilege
  // Code 1 means that no databank qualifies, and the id and option keep their preset values.
  EXPECT_EQ(databank_for("EVE"), (Choice{1, -9, "?????"}));
  owned(20, "NULL", "EVE");
  owned(21, "TRANS", "EVE");
  owned(22, "LOG", "EVE");
  usage_privilege(4, "TABLE", "PUBLIC", "_SYSTEM");
  // EVE already owns 20, 21 and 22 but holds no TABLE privilege on them, so ownership alone does
  // not qualify and PUBLIC's 4 is taken.
  EXPECT_EQ(databank_for("EVE"), (Choice{0, 4, "NULL "}));
  usage_privilege(20, "TABLE", "EVE", "_SYSTEM");
  EXPECT_EQ(databank_for("EVE"), (Choice{0, 20, "NULL "})) << "the ident's own NULL databank first";
  EXPECT_EQ(databank_for("CAIN"), (Choice{0, 4, "NULL "}));
  usage_privilege(2, "TABLE", "PUBLIC", "_SYSTEM");
  // Type ranks before owner: the system's TRANS databank 2 beats EVE's own NULL databank 20.
  EXPECT_EQ(databank_for("EVE"), (Choice{0, 2, "TRANS"}));
  usage_privilege(21, "TABLE", "EVE", "_SYSTEM");
  EXPECT_EQ(databank_for("EVE"), (Choice{0, 21, "TRANS"}));
  usage_privilege(3, "TABLE", "PUBLIC", "_SYSTEM");
  EXPECT_EQ(databank_for("EVE"), (Choice{0, 3, "LOG  "})) << "any LOG databank before an own TRANS one";
  usage_privilege(22, "TABLE", "EVE", "_SYSTEM");
  EXPECT_EQ(databank_for("EVE"), (Choice{0, 22, "LOG  "}));
  // The full order shown is LOG, TRANS, NULL, with an own databank first within a type. CAIN has
  // no privilege on 22, so he gets 3 through PUBLIC.
  EXPECT_EQ(databank_for("CAIN"), (Choice{0, 3, "LOG  "}));
}

}  // namespace
}  // namespace tavik::testing
