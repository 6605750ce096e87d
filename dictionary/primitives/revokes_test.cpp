/*
 * Calls the REVOKE and privilege-derivation primitives on catalog rows written directly into the
 * privilege tables, then checks both what a call delivered and which rows are left. The Revokes
 * fixture packs names, lengths and record words for a call, puts the mode in status word 0 and
 * folds the outcome into a comparable struct. Cursors are opened with a nonzero word 0 and
 * continued with 0 until their end, and the helpers cap the number of rows so that a cursor
 * without an end fails instead of hanging. DerivedPrivileges extends the fixture with object uses,
 * views and triggers. A test writes its rows first, since the primitives read the catalog as it
 * stands at the call.
 */
#include "dictionary/primitives/revokes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dictionary/primitives/privilege_work_test_support.h"

// The file's names stay apart from the other primitives' tests compiled with it.
namespace tavik::testing::revokes {
namespace {

// Privilege kinds, not to be mixed with the trigger events further down, which number the same
// words differently: UPDATE is kind 4 but event 2, INSERT kind 2 but event 1, and only DELETE is 3
// in both.
constexpr std::int32_t select_kind = 1;
constexpr std::int32_t insert_kind = 2;
constexpr std::int32_t delete_kind = 3;
constexpr std::int32_t update_kind = 4;
// Ident kinds as the primitives report them. CARL is an OS_USER, which has no constant here and
// appears as a bare 4 in the expected rows.
constexpr std::int32_t group_kind = 1;
constexpr std::int32_t user_kind = 3;
constexpr std::int32_t t1 = 7001;
constexpr std::int32_t t2 = 7002;

// The stored form has no padding. ddtra1_c's `grantable` argument differs: there a caller passes
// three bytes, "NO " with a blank.
std::string yes_no(bool yes) { return yes ? "YES" : "NO"; }

// A name buffer of the primitives' capacity holding `name`.
std::array<std::uint8_t, pr::grant_name_bytes> buffer(const std::string& name) {
  // Bytes behind the name stay zero, and the length always travels separately. The copy has no
  // bound of its own, so `name` must fit in the 128 bytes.
  std::array<std::uint8_t, pr::grant_name_bytes> b{};
  std::ranges::copy(name, b.begin());
  return b;
}
std::string text(const std::array<std::uint8_t, pr::grant_name_bytes>& b, std::int32_t length) {
  // The clamp turns a wrong length from a primitive into a failed comparison instead of a read
  // outside the array: -5 gives an empty string, 500 gives all 128 bytes.
  return {b.begin(), b.begin() + std::clamp(length, 0, pr::grant_name_bytes)};
}

// A cascade: its first call's row, then the rows of the next calls up to the one that ends
// it (a runaway cascade stops after a few rows).
template <typename Row, typename Next>
std::vector<Row> cascade(const Row& first, Next next) {
  // The limit counts the first row too, so `next` runs at most nine times.
  constexpr std::size_t runaway = 10;
  // The opening call has been made by the caller already. If it ended at once, with 1 or a
  // refusal, the loop body does not run and its row is the whole result.
  std::vector<Row> rows{first};
  while (rows.back().status == 0 && rows.size() < runaway) rows.push_back(next());
  // The ending row stays in the list, which is why expected lists close with {1}. A list cut off
  // at the limit ends with a status 0 row instead and so cannot match them.
  return rows;
}

// Privilege rows and idents written directly; the REVOKE primitives called as the executor
// calls them.
class Revokes : public PrivilegeWorkTest {
 protected:
  void SetUp() override {
    PrivilegeWorkTest::SetUp();
    // A fatal assertion leaves only the function it stands in, so a failure in the base SetUp has
    // to be tested for here before rows are written.
    if (HasFatalFailure()) return;
    // These idents are themselves expected output: a cascade from grantor PUBLIC delivers every
    // ident that is not a group, so adding a user here changes the rows of
    // CascadeFromPublicDeliversTheIdents. NOBODY must stay absent, because TableRevokeRefusals
    // relies on a grantee without a USERS row.
    ident("ANNA", "USER");
    ident("BERT", "USER");
    ident("CARL", "OS_USER");
    ident("STAFF", "GROUP");
    ident("PUBLIC", "GROUP");
  }
  void ident(const std::string& name, const std::string& kind) {
    put("USERS", {{"USER_NAME", name}, {"USER_SYSID", ++ident_id_}, {"USER_TYPE", kind}});
  }
  // Writes ALL_COLUMNS as YES, so that a later column revoke can be seen turning it to NO. The
  // kind must be one that privilege_kind can name, as its result is dereferenced at once; the
  // tests hand bad kinds to the primitives directly and not to this helper.
  void table_grant(std::int32_t table, std::int32_t kind, const std::string& grantee, const std::string& grantor,
                   bool grantable) {
    put("TABLE_PRIVILEGES", {{"TABLE_SYSID", table},
                               {"PRIVILEGE_TYPE", std::string(*pr::privilege_kind(kind))},
                               {"GRANTEE", grantee},
                               {"GRANTOR", grantor},
                               {"IS_GRANTABLE", yes_no(grantable)},
                               {"IS_INSTEAD_OF", "NO"},
                               {"IS_ON_TABLE", "YES"},
                               {"ALL_COLUMNS", "YES"}});
  }
  // Writes the column row alone. A test that wants the table privilege beside it adds that with
  // table_grant, and some leave it out on purpose, as the fallback from column grants to the table
  // privilege depends on which rows exist.
  void column_grant(std::int32_t table, const std::string& column, std::int32_t kind, const std::string& grantee,
                    const std::string& grantor, bool grantable) {
    put("COLUMN_PRIVILEGES", {{"TABLE_SYSID", table},
                                {"COLUMN_NAME", column},
                                {"PRIVILEGE_TYPE", std::string(*pr::privilege_kind(kind))},
                                {"GRANTEE", grantee},
                                {"GRANTOR", grantor},
                                {"IS_GRANTABLE", yes_no(grantable)},
                                {"IS_INSTEAD_OF", "NO"}});
  }
  // IS_GRANTABLE of the grant that `key` names in a privilege table, nullopt when there is
  // no such grant.
  std::optional<Value> grantable(std::string_view table, std::initializer_list<Named> key) {
    // A look at the catalog after a primitive call is made as a statement of its own;
    // table_grant_state, view_state and column_state keep the same order.
    next_statement();
    const auto row = read(table, key, {{"IS_GRANTABLE", ""}});
    if (!row) return std::nullopt;
    return (*row)[0];
  }
  // The grantor is part of the key, so the same privilege from two grantors is two rows.
  // EXPECT_TRUE on the result proves only that the row exists, since a stored "NO" is a value as
  // well; where the grant option matters the tests compare with Value{"YES"} or Value{"NO"}.
  std::optional<Value> table_grantable(std::int32_t table, std::int32_t kind, const std::string& grantee,
                                       const std::string& grantor) {
    return grantable("TABLE_PRIVILEGES", {{"TABLE_SYSID", table},
                                          {"PRIVILEGE_TYPE", std::string(*pr::privilege_kind(kind))},
                                          {"GRANTEE", grantee},
                                          {"GRANTOR", grantor}});
  }
  std::optional<Value> column_grantable(std::int32_t table, const std::string& column, std::int32_t kind,
                                        const std::string& grantee, const std::string& grantor) {
    return grantable("COLUMN_PRIVILEGES", {{"TABLE_SYSID", table},
                                           {"COLUMN_NAME", column},
                                           {"PRIVILEGE_TYPE", std::string(*pr::privilege_kind(kind))},
                                           {"GRANTEE", grantee},
                                           {"GRANTOR", grantor}});
  }

  // One call of dddtp1 and what it returned.
  struct TableRevoke {
    // When a call does not return 0, revoke_table fills in the status alone and the rest keeps
    // these defaults. That lets {1} in an expected list match the end of a cascade, whatever the
    // record held by then.
    std::int32_t status = 0;
    std::int32_t table = 0, kind = 0, remaining = 0, ident = 0;
    std::string grantee = {};
    bool operator==(const TableRevoke&) const = default;
    // GoogleTest finds this function by argument-dependent lookup and uses it to print a row when
    // a comparison fails.
    friend void PrintTo(const TableRevoke& r, std::ostream* os) {
      *os << "{" << r.status << ", " << r.table << ", " << r.kind << ", " << r.remaining << ", " << r.ident << ", "
          << r.grantee << "}";
    }
  };
  // The defaults serve the continuing calls: with mode 0 the primitive receives a zeroed record
  // and empty names, so the tests also show that a cascade does not need its filter repeated. Its
  // position and filter have to come from what the primitive kept since the opening call.
  TableRevoke revoke_table(std::int32_t mode, std::int32_t table = 0, std::int32_t kind = 0,
                           const std::string& grantee = "", const std::string& grantor = "") {
    namespace r = pr::revoke_table;
    std::array<std::int32_t, r::words> record{};
    record[r::table] = table;
    record[r::privilege] = kind;
    // 99 is none of the remaining codes -1, 0 and 1. A word the primitive left unwritten therefore
    // cannot pass for `none`, as a zero would.
    record[r::remaining] = 99;
    record[r::grantee_length] = static_cast<std::int32_t>(grantee.size());
    record[r::grantor_length] = static_cast<std::int32_t>(grantor.size());
    // Passed in and written back: B starts with an empty grantee and receives one name per call,
    // so the buffer needs its full capacity however short the given name is. The grantor is input
    // only.
    auto grantee_buffer = buffer(grantee);
    const auto grantor_buffer = buffer(grantor);
    // Word 0 carries the mode in and the outcome back, so each call needs a status of its own;
    // reusing one would feed the last result in as the next mode.
    auto s = status(mode);
    std::int32_t ident = 0;
    dddtp1(s.data(), record.data(), grantee_buffer.data(), grantor_buffer.data(), &ident);
    if (s[0] != 0) return {s[0]};
    return {0, record[r::table], record[r::privilege], record[r::remaining], ident,
            text(grantee_buffer, record[r::grantee_length])};
  }

  // One call of dddcp1 and what it returned.
  struct ColumnRevoke {
    std::int32_t status = 0;
    std::int32_t table = 0, kind = 0, remaining = 0, ident = 0;
    std::string column = {}, grantee = {};
    bool operator==(const ColumnRevoke&) const = default;
    friend void PrintTo(const ColumnRevoke& r, std::ostream* os) {
      *os << "{" << r.status << ", " << r.table << ", " << r.kind << ", " << r.remaining << ", " << r.ident << ", "
          << r.column << ", " << r.grantee << "}";
    }
  };
  // Works as revoke_table does, with two differences: the column name is also in and out, with its
  // length in the record, and what the grantee still holds comes back through a separate argument
  // because this record has no word for it.
  ColumnRevoke revoke_column(std::int32_t mode, std::int32_t table = 0, const std::string& column = "",
                             std::int32_t kind = 0, const std::string& grantee = "", const std::string& grantor = "") {
    namespace r = pr::revoke_column;
    std::array<std::int32_t, r::words> record{};
    record[r::table] = table;
    record[r::privilege] = kind;
    record[r::column_length] = static_cast<std::int32_t>(column.size());
    record[r::grantee_length] = static_cast<std::int32_t>(grantee.size());
    record[r::grantor_length] = static_cast<std::int32_t>(grantor.size());
    auto column_buffer = buffer(column);
    auto grantee_buffer = buffer(grantee);
    const auto grantor_buffer = buffer(grantor);
    auto s = status(mode);
    // Again a value outside the remaining codes. The 0 in `ident` does the same job, since ident
    // kinds start at 1.
    std::int32_t remaining = 99;
    std::int32_t ident = 0;
    dddcp1(s.data(), record.data(), column_buffer.data(), grantee_buffer.data(), grantor_buffer.data(), &remaining,
           &ident);
    if (s[0] != 0) return {s[0]};
    return {0, record[r::table], record[r::privilege], remaining, ident,
            text(column_buffer, record[r::column_length]), text(grantee_buffer, record[r::grantee_length])};
  }
  // IS_GRANTABLE and ALL_COLUMNS of a table grant, nullopt when it does not exist.
  std::optional<std::vector<Value>> table_grant_state(std::int32_t table, std::int32_t kind, const std::string& grantee,
                                              const std::string& grantor) {
    // Reads ALL_COLUMNS beside the grant option, because revoking one column of several changes
    // both while the table row itself stays.
    next_statement();
    return read("TABLE_PRIVILEGES",
                {{"TABLE_SYSID", table},
                 {"PRIVILEGE_TYPE", std::string(*pr::privilege_kind(kind))},
                 {"GRANTEE", grantee},
                 {"GRANTOR", grantor}},
                {{"IS_GRANTABLE", ""}, {"ALL_COLUMNS", ""}});
  }

  // One call of dddpr1_c: status, object, usage kind, grantee and its ident kind.
  struct UsageRevoke {
    // Has no `remaining` field, unlike the other two, since dddpr1_c delivers no such indicator.
    std::int32_t status = 0;
    std::int32_t object = 0, kind = 0, ident = 0;
    std::string grantee = {};
    bool operator==(const UsageRevoke&) const = default;
    friend void PrintTo(const UsageRevoke& r, std::ostream* os) {
      *os << "{" << r.status << ", " << r.object << ", " << r.kind << ", " << r.ident << ", " << r.grantee << "}";
    }
  };
  // Takes the kind before the object, in the order of dddpr1_c, while the UsageRevoke it returns
  // lists the object first. Both are int32, so a swap compiles without complaint.
  UsageRevoke revoke_usage(std::int32_t mode, std::int32_t kind = 0, std::int32_t object = 0,
                           const std::string& grantee = "", const std::string& grantor = "") {
    auto grantee_buffer = buffer(grantee);
    const auto grantor_buffer = buffer(grantor);
    std::int32_t grantee_length = static_cast<std::int32_t>(grantee.size());
    std::int32_t ident = 0;
    auto s = status(mode);
    // `kind` and `object` are this function's own copies. The primitive may overwrite them with
    // the delivered grant, and the result below is built from them after the call.
    dddpr1_c(s.data(), &kind, &object, grantee_buffer.data(), &grantee_length, grantor_buffer.data(),
             static_cast<std::int32_t>(grantor.size()), &ident);
    if (s[0] != 0) return {s[0]};
    return {0, object, kind, ident, text(grantee_buffer, grantee_length)};
  }
  // Object before kind here, the reverse of revoke_usage. The kind must have a name in usage_kind,
  // whose result is dereferenced.
  void usage_grant(std::int32_t object, std::int32_t kind, const std::string& grantee, const std::string& grantor,
                   bool grantable) {
    put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", object},
                             {"OBJECT_PRIVILEGE", std::string(*pr::usage_kind(kind))},
                             {"GRANTEE", grantee},
                             {"GRANTOR", grantor},
                             {"IS_GRANTABLE", yes_no(grantable)}});
  }
  std::optional<Value> usage_grantable(std::int32_t object, std::int32_t kind, const std::string& grantee,
                                       const std::string& grantor) {
    return grantable("USAGE_PRIVILEGES", {{"OBJECT_SYSID", object},
                                          {"OBJECT_PRIVILEGE", std::string(*pr::usage_kind(kind))},
                                          {"GRANTEE", grantee},
                                          {"GRANTOR", grantor}});
  }


  // Raised before use, so the first ident gets 601. GoogleTest builds a new fixture object for
  // each test, so the count starts over every time.
  std::int32_t ident_id_ = 600;
};

// One grant revoked: its row and the grantee's column rows of the same grantor go; the
// grantee's kind and what it still holds come back.
TEST_F(Revokes, OneTableGrantGoesWithItsColumnGrants) {
  table_grant(t1, update_kind, "ANNA", "BERT", false);
  column_grant(t1, "A", update_kind, "ANNA", "BERT", false);
  column_grant(t1, "B", update_kind, "ANNA", "BERT", false);
  // This row and the next each miss the revoked grant in one part of the key, first the grantor
  // and then the privilege. A delete with too loose a key would take them along.
  column_grant(t1, "A", update_kind, "ANNA", "CARL", false);
  column_grant(t1, "A", select_kind, "ANNA", "BERT", false);
  // ANNA keeps CARL's UPDATE grant on column A, yet the answer is `none`: a grant on a single
  // column does not count as still holding the table privilege.
  EXPECT_EQ(revoke_table(pr::revoke_mode::one, t1, update_kind, "ANNA", "BERT"),
            (TableRevoke{0, t1, update_kind, pr::remaining::none, user_kind, "ANNA"}));
  EXPECT_FALSE(table_grantable(t1, update_kind, "ANNA", "BERT"));
  EXPECT_FALSE(column_grantable(t1, "A", update_kind, "ANNA", "BERT"));
  EXPECT_FALSE(column_grantable(t1, "B", update_kind, "ANNA", "BERT"));
  EXPECT_TRUE(column_grantable(t1, "A", update_kind, "ANNA", "CARL")) << "another grantor's";
  EXPECT_TRUE(column_grantable(t1, "A", select_kind, "ANNA", "BERT")) << "another privilege";
}

// A grant that does not exist: 1, and nothing is deleted.
TEST_F(Revokes, AMissingGrantIsNotFound) {
  // Near misses for (SELECT, ANNA, BERT): the first row has another grantor, the second another
  // privilege. Both are grantable, so an option wrongly removed by the second call would show as
  // NO.
  table_grant(t1, select_kind, "ANNA", "CARL", true);
  table_grant(t1, insert_kind, "ANNA", "BERT", true);
  EXPECT_EQ(revoke_table(pr::revoke_mode::one, t1, select_kind, "ANNA", "BERT").status, 1);
  EXPECT_EQ(revoke_table(pr::revoke_mode::grant_option, t1, select_kind, "ANNA", "BERT").status, 1);
  EXPECT_EQ(table_grantable(t1, select_kind, "ANNA", "CARL"), Value{"YES"});
  EXPECT_EQ(table_grantable(t1, insert_kind, "ANNA", "BERT"), Value{"YES"});
}

// The remaining indicator over the other grants of the grantee and of PUBLIC.
TEST_F(Revokes, RemainingIndicator) {
  struct Other {
    std::string grantee, grantor;
    bool grantable;
    // Cases name a kind only when the other grant must be for a different privilege than the
    // revoked SELECT.
    std::int32_t kind = select_kind;
  };
  struct Case {
    const char* what;
    bool revoked_grantable;
    std::vector<Other> others;
    std::int32_t remaining;
  };
  // The answer depends on the revoked grant as well as on the others. If it was grantable, only
  // another grantable grant gives `held` and a plain one gives `without_option`: CARL's plain
  // grant alone yields 1, and adding STAFF's grantable one yields -1. If it was not grantable, any
  // other grant of the privilege is enough, so PUBLIC's plain one yields -1.
  const Case cases[] = {
      {"nothing else", true, {}, pr::remaining::none},
      {"another privilege only", true, {{"ANNA", "CARL", true, insert_kind}}, pr::remaining::none},
      {"another grantee only", false, {{"BERT", "CARL", true}}, pr::remaining::none},
      {"another grantor without grant option", true, {{"ANNA", "CARL", false}}, pr::remaining::without_option},
      {"another grantor with grant option", true, {{"ANNA", "CARL", false}, {"ANNA", "STAFF", true}},
       pr::remaining::held},
      {"PUBLIC with grant option", true, {{"PUBLIC", "CARL", true}}, pr::remaining::held},
      {"PUBLIC without, revoked not grantable", false, {{"PUBLIC", "CARL", false}}, pr::remaining::held},
  };
  std::int32_t table = t1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a table of its own, 7002 up to 7008, because the grants left over from one
    // case would otherwise be counted as still held in the next.
    ++table;
    table_grant(table, select_kind, "ANNA", "BERT", c.revoked_grantable);
    for (const Other& o : c.others) table_grant(table, o.kind, o.grantee, o.grantor, o.grantable);
    const TableRevoke r = revoke_table(pr::revoke_mode::one, table, select_kind, "ANNA", "BERT");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.remaining, c.remaining);
  }
}

// C removes only the grant option, of the table grant and of its column grants.
TEST_F(Revokes, GrantOptionOnly) {
  table_grant(t1, select_kind, "ANNA", "BERT", true);
  column_grant(t1, "A", select_kind, "ANNA", "BERT", true);
  // The grant itself counts in the answer. Its row stays with "NO", so ANNA holds SELECT without
  // grant option and the result is `without_option`, where mode A would have given `none`.
  EXPECT_EQ(revoke_table(pr::revoke_mode::grant_option, t1, select_kind, "ANNA", "BERT"),
            (TableRevoke{0, t1, select_kind, pr::remaining::without_option, user_kind, "ANNA"}));
  EXPECT_EQ(table_grantable(t1, select_kind, "ANNA", "BERT"), Value{"NO"});
  EXPECT_EQ(column_grantable(t1, "A", select_kind, "ANNA", "BERT"), Value{"NO"});
}

// B: the grantor's grants of (table, privilege), one per call, then 1; others stay.
TEST_F(Revokes, CascadeFromAGrantorDeliversOneGrantPerCall) {
  table_grant(t1, select_kind, "ANNA", "BERT", true);
  table_grant(t1, select_kind, "CARL", "BERT", false);
  table_grant(t1, select_kind, "STAFF", "BERT", false);
  // From here three table rows miss the filter (t1, SELECT, BERT) by one part each: the grantor,
  // the privilege, the table. They must outlive the cascade.
  table_grant(t1, select_kind, "CARL", "ANNA", false);
  table_grant(t1, insert_kind, "ANNA", "BERT", false);
  table_grant(t2, select_kind, "ANNA", "BERT", false);
  column_grant(t1, "A", select_kind, "CARL", "BERT", false);
  const auto rows = cascade(revoke_table(pr::revoke_mode::from_grantor, t1, select_kind, "", "BERT"), [&] { return revoke_table(pr::revoke_mode::next); });
  // CARL is `held` because his revoked grant was not grantable and ANNA's grant of the same
  // privilege remains. ANNA is `none` although she keeps INSERT on t1 and SELECT on t2, as only
  // the same table and privilege count. The lists are compared in order.
  const std::vector<TableRevoke> expected = {
      {0, t1, select_kind, pr::remaining::none, user_kind, "ANNA"},
      {0, t1, select_kind, pr::remaining::held, 4, "CARL"},
      {0, t1, select_kind, pr::remaining::none, group_kind, "STAFF"},
      {1},
  };
  EXPECT_EQ(rows, expected);
  for (const char* grantee : {"ANNA", "CARL", "STAFF"}) EXPECT_FALSE(table_grantable(t1, select_kind, grantee, "BERT"));
  // The column row went along with CARL's table grant; the cascade does not report it as a row of
  // its own.
  EXPECT_FALSE(column_grantable(t1, "A", select_kind, "CARL", "BERT"));
  EXPECT_TRUE(table_grantable(t1, select_kind, "CARL", "ANNA"));
  EXPECT_TRUE(table_grantable(t1, insert_kind, "ANNA", "BERT"));
  EXPECT_TRUE(table_grantable(t2, select_kind, "ANNA", "BERT"));
}

// B from grantor PUBLIC: every ident that is not a group, with what it holds; no deletion.
TEST_F(Revokes, CascadeFromPublicDeliversTheIdents) {
  table_grant(t1, select_kind, "ANNA", "STAFF", true);
  table_grant(t1, select_kind, "BERT", "STAFF", false);
  // This grant has PUBLIC as its stored grantor, so an ordinary B would delete and deliver it. It
  // is still there at the end, and STAFF is not delivered because it is a group.
  table_grant(t1, select_kind, "STAFF", "PUBLIC", false);
  const auto rows = cascade(revoke_table(pr::revoke_mode::from_grantor, t1, select_kind, "", "PUBLIC"), [&] { return revoke_table(pr::revoke_mode::next); });
  // What each ident holds is judged as if a grantable grant had been revoked: BERT's plain grant
  // from STAFF gives `without_option` and ANNA's grantable one gives `held`. CARL holds nothing
  // and is delivered all the same, with `none`.
  const std::vector<TableRevoke> expected = {
      {0, t1, select_kind, pr::remaining::held, user_kind, "ANNA"},
      {0, t1, select_kind, pr::remaining::without_option, user_kind, "BERT"},
      {0, t1, select_kind, pr::remaining::none, 4, "CARL"},
      {1},
  };
  EXPECT_EQ(rows, expected);
  EXPECT_TRUE(table_grantable(t1, select_kind, "STAFF", "PUBLIC"));
  EXPECT_TRUE(table_grantable(t1, select_kind, "BERT", "STAFF"));
}

// D: every grant the grantee received, any table, privilege and grantor.
TEST_F(Revokes, EveryGrantOfAGrantee) {
  table_grant(t1, select_kind, "ANNA", "BERT", false);
  table_grant(t1, delete_kind, "ANNA", "_SYSTEM", false);
  table_grant(t2, insert_kind, "ANNA", "CARL", true);
  table_grant(t2, insert_kind, "BERT", "CARL", true);
  // Table and kind 0 and an empty grantor are no filter here: the grantee alone selects the
  // grants, system-granted ones included.
  const auto rows = cascade(revoke_table(pr::revoke_mode::of_grantee, 0, 0, "ANNA"), [&] { return revoke_table(pr::revoke_mode::next); });
  // DELETE, kind 3, is expected before SELECT, kind 1, although it was written second. That is the
  // order of the stored privilege names and not of their codes.
  const std::vector<TableRevoke> expected = {
      {0, t1, delete_kind, pr::remaining::none, user_kind, "ANNA"},
      {0, t1, select_kind, pr::remaining::none, user_kind, "ANNA"},
      {0, t2, insert_kind, pr::remaining::none, user_kind, "ANNA"},
      {1},
  };
  EXPECT_EQ(rows, expected);
  EXPECT_TRUE(table_grantable(t2, insert_kind, "BERT", "CARL"));
}

// Grantor SYSTEM names the stored "_SYSTEM"; the grantee PUBLIC counts as a group.
TEST_F(Revokes, SystemGrantorAndPublicGrantee) {
  table_grant(t1, select_kind, "PUBLIC", "_SYSTEM", false);
  // The caller's SYSTEM has to find the row stored under "_SYSTEM". The check below reads the
  // catalog directly and therefore needs the stored spelling.
  EXPECT_EQ(revoke_table(pr::revoke_mode::one, t1, select_kind, "PUBLIC", "SYSTEM"),
            (TableRevoke{0, t1, select_kind, pr::remaining::none, group_kind, "PUBLIC"}));
  EXPECT_FALSE(table_grantable(t1, select_kind, "PUBLIC", "_SYSTEM"));
}

// Refusals: a bad mode or kind before anything runs; a grantee without an ident row.
TEST_F(Revokes, TableRevokeRefusals) {
  table_grant(t1, select_kind, "NOBODY", "BERT", false);
  // 5 is a real mode, option_of_grantee, but of the column privileges only; dddtp1 takes modes up
  // to 4.
  EXPECT_EQ(revoke_table(5, t1, select_kind, "ANNA", "BERT").status, pr::code::invalid_parameter);
  EXPECT_EQ(revoke_table(pr::revoke_mode::one, t1, 8, "ANNA", "BERT").status, pr::code::invalid_parameter);
  // The grant row exists, so the call gets as far as looking up the grantee's kind and fails
  // there. That is why the result is `inconsistent` and not 1, the answer for a missing grant.
  EXPECT_EQ(revoke_table(pr::revoke_mode::one, t1, select_kind, "NOBODY", "BERT").status, pr::code::inconsistent);
}

// A column grant revoked: the table privilege keeps the grantee's other columns without
// grant option and not for all columns, and goes with the last column.
TEST_F(Revokes, ColumnGrantAndItsTablePrivilege) {
  table_grant(t1, update_kind, "ANNA", "BERT", true);
  column_grant(t1, "A", update_kind, "ANNA", "BERT", true);
  column_grant(t1, "B", update_kind, "ANNA", "BERT", true);
  column_grant(t1, "A", update_kind, "ANNA", "CARL", false);
  // CARL's grant on the same column keeps ANNA's UPDATE on A alive, but without grant option, and
  // the revoked one was grantable: `without_option`.
  EXPECT_EQ(revoke_column(pr::revoke_mode::one, t1, "A", update_kind, "ANNA", "BERT"),
            (ColumnRevoke{0, t1, update_kind, pr::remaining::without_option, user_kind, "A", "ANNA"}));
  EXPECT_FALSE(column_grantable(t1, "A", update_kind, "ANNA", "BERT"));
  // BERT's grant on B still supports the table row, so it stays, now with IS_GRANTABLE and
  // ALL_COLUMNS both "NO".
  EXPECT_EQ(table_grant_state(t1, update_kind, "ANNA", "BERT"), (std::vector<Value>{"NO", "NO"}));
  // B is the last column ANNA has from BERT, so the table row goes too. CARL's grant on A does not
  // keep it, because only columns from the same grantor do.
  EXPECT_EQ(revoke_column(pr::revoke_mode::one, t1, "B", update_kind, "ANNA", "BERT"),
            (ColumnRevoke{0, t1, update_kind, pr::remaining::none, user_kind, "B", "ANNA"}));
  EXPECT_FALSE(table_grant_state(t1, update_kind, "ANNA", "BERT"));
  EXPECT_EQ(revoke_column(pr::revoke_mode::one, t1, "B", update_kind, "ANNA", "BERT").status, 1);
}

// C and E remove grant options only; B cascades from a grantor, one grant per call.
TEST_F(Revokes, ColumnGrantOptionsAndCascades) {
  column_grant(t1, "A", select_kind, "ANNA", "BERT", true);
  column_grant(t1, "A", select_kind, "CARL", "BERT", true);
  column_grant(t1, "B", select_kind, "CARL", "BERT", true);
  column_grant(t2, "C", insert_kind, "CARL", "ANNA", true);
  EXPECT_EQ(revoke_column(pr::revoke_mode::grant_option, t1, "A", select_kind, "ANNA", "BERT"),
            (ColumnRevoke{0, t1, select_kind, pr::remaining::without_option, user_kind, "A", "ANNA"}));
  EXPECT_EQ(column_grantable(t1, "A", select_kind, "ANNA", "BERT"), Value{"NO"});

  const auto next_column = [&] { return revoke_column(pr::revoke_mode::next); };
  // The filter is column A of t1. ANNA's grant lost its option just above but is still a grant and
  // is deleted here. CARL gets `none` although he keeps column B, as the indicator looks at the
  // one column.
  auto rows = cascade(revoke_column(pr::revoke_mode::from_grantor, t1, "A", select_kind, "", "BERT"), next_column);
  EXPECT_EQ(rows, (std::vector<ColumnRevoke>{{0, t1, select_kind, pr::remaining::none, user_kind, "A", "ANNA"},
                                             {0, t1, select_kind, pr::remaining::none, 4, "A", "CARL"},
                                             {1}}));
  EXPECT_FALSE(column_grantable(t1, "A", select_kind, "CARL", "BERT"));
  EXPECT_TRUE(column_grantable(t1, "B", select_kind, "CARL", "BERT"));

  // E selects by grantee alone: the kind passed is SELECT, yet the INSERT grant on t2 is delivered
  // too. CARL's grant on A does not appear because the cascade above has deleted it.
  rows = cascade(revoke_column(pr::revoke_mode::option_of_grantee, 0, "", select_kind, "CARL"), next_column);
  EXPECT_EQ(rows, (std::vector<ColumnRevoke>{{0, t1, select_kind, pr::remaining::without_option, 4, "B", "CARL"},
                                             {0, t2, insert_kind, pr::remaining::without_option, 4, "C", "CARL"},
                                             {1}}));
  EXPECT_EQ(column_grantable(t2, "C", insert_kind, "CARL", "ANNA"), Value{"NO"});
}

// D for a grantee without column grants revokes the table privilege named instead.
TEST_F(Revokes, GranteeWithoutColumnGrantsLosesTheTablePrivilege) {
  table_grant(t1, select_kind, "ANNA", "BERT", true);
  // ANNA has no column grants, so the call falls back to the table privilege given by table, kind
  // and grantor, which is why this D call names all three. The delivered column is empty.
  EXPECT_EQ(revoke_column(pr::revoke_mode::of_grantee, t1, "", select_kind, "ANNA", "BERT"),
            (ColumnRevoke{0, t1, select_kind, pr::remaining::none, user_kind, "", "ANNA"}));
  // The fallback is a single row, so the next call already ends the cascade.
  EXPECT_EQ(revoke_column(pr::revoke_mode::next).status, 1);
  EXPECT_FALSE(table_grant_state(t1, select_kind, "ANNA", "BERT"));
  // Neither column grants nor the table privilege are left now, so the same opening call reports 1
  // straight away.
  EXPECT_EQ(revoke_column(pr::revoke_mode::of_grantee, t1, "", select_kind, "ANNA", "BERT").status, 1);
  EXPECT_EQ(revoke_column(6, t1, "A", select_kind, "ANNA", "BERT").status, pr::code::invalid_parameter);
}

// Usage kinds have a numbering of their own, apart from the privilege kinds: a 5 for usage_kind
// and a 5 for privilege_kind are unrelated.
constexpr std::int32_t table_usage = 5;
constexpr std::int32_t sequence_usage = 9;
constexpr std::int32_t d1 = 8001;
constexpr std::int32_t s1 = 8002;

// Usage grants: A and C of one grant (1 when absent or without grant option), B from a
// grantor and D of a grantee one per call; a bad kind is refused.
TEST_F(Revokes, UsageGrants) {
  usage_grant(d1, table_usage, "ANNA", "BERT", false);
  usage_grant(d1, table_usage, "STAFF", "BERT", true);
  usage_grant(d1, table_usage, "CARL", "ANNA", true);
  usage_grant(s1, sequence_usage, "CARL", "_SYSTEM", true);
  // ANNA's grant exists, but it has no grant option to remove, and that counts as not found.
  EXPECT_EQ(revoke_usage(pr::revoke_mode::grant_option, table_usage, d1, "ANNA", "BERT").status, 1);
  EXPECT_EQ(revoke_usage(pr::revoke_mode::grant_option, table_usage, d1, "STAFF", "BERT"),
            (UsageRevoke{0, d1, table_usage, group_kind, "STAFF"}));
  EXPECT_EQ(usage_grantable(d1, table_usage, "STAFF", "BERT"), Value{"NO"});
  EXPECT_EQ(revoke_usage(pr::revoke_mode::one, table_usage, d1, "ANNA", "CARL").status, 1);

  const auto next_usage = [&] { return revoke_usage(pr::revoke_mode::next); };
  // STAFF's grant lost only its option above, so its row is still there for B to delete and
  // deliver.
  auto rows = cascade(revoke_usage(pr::revoke_mode::from_grantor, table_usage, d1, "", "BERT"), next_usage);
  EXPECT_EQ(rows, (std::vector<UsageRevoke>{{0, d1, table_usage, user_kind, "ANNA"},
                                            {0, d1, table_usage, group_kind, "STAFF"},
                                            {1}}));
  EXPECT_FALSE(usage_grantable(d1, table_usage, "ANNA", "BERT"));
  // ANNA lost her own grant, yet the one she gave CARL stays. The primitive does not follow the
  // chain; the caller goes on from the delivered grantees.
  EXPECT_TRUE(usage_grantable(d1, table_usage, "CARL", "ANNA"));

  // One D cascade crosses objects and usage kinds, here kind 5 on d1 and then kind 9 on s1.
  rows = cascade(revoke_usage(pr::revoke_mode::of_grantee, 0, 0, "CARL"), next_usage);
  EXPECT_EQ(rows, (std::vector<UsageRevoke>{{0, d1, table_usage, 4, "CARL"}, {0, s1, sequence_usage, 4, "CARL"}, {1}}));
  EXPECT_FALSE(usage_grantable(s1, sequence_usage, "CARL", "_SYSTEM"));

  // 0 and 18 lie outside the usage kinds 1..17, while 14 and 16 lie inside the range and are
  // refused as well.
  for (const std::int32_t bad : {0, 14, 16, 18}) {
    EXPECT_EQ(revoke_usage(pr::revoke_mode::one, bad, d1, "ANNA", "BERT").status, pr::code::invalid_parameter) << bad;
  }
}

// The table privileges a grantor gave a grantee, one per call, then 1.
TEST_F(Revokes, TableGrantsOfAGrantorToAGrantee) {
  table_grant(t1, select_kind, "ANNA", "_SYSTEM", false);
  table_grant(t1, update_kind, "ANNA", "_SYSTEM", true);
  table_grant(t1, insert_kind, "ANNA", "BERT", false);
  table_grant(t2, delete_kind, "ANNA", "_SYSTEM", false);
  table_grant(t2, insert_kind, "BERT", "_SYSTEM", false);
  const auto grantee = buffer("ANNA");
  const auto grantor = buffer("SYSTEM");
  const std::int32_t grantee_length = 4;
  const std::int32_t grantor_length = 6;
  std::vector<std::array<std::int32_t, 3>> rows;
  // The cursor convention used throughout: word 0 is 1 on the call that opens the cursor and 0 on
  // those that continue it.
  for (std::int32_t first = 1;; first = 0) {
    // Zeroed for every call, so the closing {1, 0, 0} also shows that the ending call wrote
    // nothing into the record.
    std::array<std::int32_t, pr::granted_table::words> record{};
    auto s = status(first);
    dddtg1(s.data(), record.data(), grantee.data(), &grantee_length, grantor.data(), &grantor_length);
    rows.push_back({s[0], record[pr::granted_table::table], record[pr::granted_table::privilege]});
    // Leaves after the end code, or once six rows have come, so a cursor that does not end fails
    // the comparison instead of looping.
    if (s[0] != 0 || rows.size() > 5) break;
  }
  EXPECT_EQ(rows, (std::vector<std::array<std::int32_t, 3>>{
                      {0, t1, select_kind}, {0, t1, update_kind}, {0, t2, delete_kind}, {1, 0, 0}}));
}

// --- Objects built on objects ------------------------------------------------------------------

class DerivedPrivileges : public Revokes {
 protected:
  // Adds to the Revokes list instead of replacing it, since these tests go on using the grant
  // helpers and their tables.
  std::vector<std::int32_t> structures() const override {
    auto tables = Revokes::structures();
    for (const char* t : {"OBJECT_OBJECT_USE", "OBJECT_COLUMN_USE", "VIEWS", "TRIGGERS", "LEVEL2_VIEWCOL"})
      tables.push_back(sysid_of(t));
    return tables;
  }
  // For a SCHEMA object the `schema` argument holds the owner's name, as in {9001, SCHEMA, ANNA,
  // S1}. The owner of a trigger is found by this row: trigger, then its schema, then ANNA.
  void object(std::int32_t id, const std::string& type, const std::string& schema, const std::string& name) {
    put("OBJECTS", {{"OBJECT_SYSID", id}, {"OBJECT_TYPE", type}, {"OBJECT_SCHEMA", schema}, {"OBJECT_NAME", name}});
  }
  // `object` is the thing being used and `user` the object built on it; ddgor1_c goes from the
  // first to the second.
  void uses(std::int32_t object, const std::string& type, std::int32_t user, const std::string& user_type) {
    put("OBJECT_OBJECT_USE",
        {{"OBJECT_SYSID", object}, {"OBJECT_TYPE", type}, {"USED_BY_SYSID", user}, {"USED_BY_TYPE", user_type}});
  }
  // The users ddgor1_c lists for an owner ("" any): {id, kind} pairs, then the end code.
  std::vector<std::array<std::int32_t, 2>> users_of(std::int32_t id, const std::string& owner) {
    std::vector<std::array<std::int32_t, 2>> rows;
    const auto name = buffer(owner);
    for (std::int32_t first = 1;; first = 0) {
      auto s = status(first);
      std::int32_t user = 0, kind = 0;
      ddgor1_c(s.data(), id, name.data(), static_cast<std::int32_t>(owner.size()), &user, &kind);
      // A runaway cursor is stopped with nine users in the list and closed with status 0, which
      // differs from the expected end code 1.
      if (s[0] != 0 || rows.size() > 8) {
        rows.push_back({s[0], 0});
        return rows;
      }
      rows.push_back({user, kind});
    }
  }
  // The kind is the privilege this use needs on the column. With an owner given, ddgtr1 checks
  // whether the owner holds exactly that one.
  void uses_column(std::int32_t table, const std::string& column, std::int32_t user, const std::string& user_type,
                   std::int32_t kind) {
    put("OBJECT_COLUMN_USE", {{"TABLE_SYSID", table},
                              {"COLUMN_NAME", column},
                              {"USED_BY_SYSID", user},
                              {"USED_BY_TYPE", user_type},
                              {"PRIVILEGE_TYPE", std::string(*pr::privilege_kind(kind))}});
  }
  // The uses ddgtr1 lists: {id, kind, indicator}, then the end code.
  std::vector<std::array<std::int32_t, 3>> column_users(std::int32_t table, std::int32_t kind,
                                                        const std::string& owner, const std::string& column) {
    namespace r = pr::column_users;
    // ddgtr1 only reads the record, so one serves the whole cursor, unlike the REVOKE records,
    // which are filled anew for each call.
    std::array<std::int32_t, r::words> record{};
    record[r::table] = table;
    record[r::privilege] = kind;
    record[r::owner_length] = static_cast<std::int32_t>(owner.size());
    record[r::column_length] = static_cast<std::int32_t>(column.size());
    const auto owner_name = buffer(owner);
    const auto column_name = buffer(column);
    std::vector<std::array<std::int32_t, 3>> rows;
    for (std::int32_t first = 1;; first = 0) {
      auto s = status(first);
      // The indicator starts at 0, which is neither `yes` (1) nor `not_established` (7), so a use
      // delivered without an answer shows up.
      std::int32_t user = 0, user_kind = 0, indicator = 0;
      ddgtr1(s.data(), record.data(), owner_name.data(), column_name.data(), &user, &user_kind, &indicator);
      if (s[0] != 0 || rows.size() > 8) {
        rows.push_back({s[0], 0, 0});
        return rows;
      }
      rows.push_back({user, user_kind, indicator});
    }
  }
  // The users dddva1_c delivers, then its end code.
  std::vector<std::int32_t> derived_revoked(std::int32_t table, std::int32_t kind, bool option_only,
                                            const std::string& grantee) {
    const auto name = buffer(grantee);
    std::vector<std::int32_t> rows;
    for (std::int32_t first = 1;; first = 0) {
      auto s = status(first);
      std::int32_t user = 0;
      dddva1_c(s.data(), table, kind, option_only ? 1 : 0, name.data(), static_cast<std::int32_t>(grantee.size()),
               &user);
      if (s[0] != 0 || rows.size() > 8) {
        // The end code goes into the same list as the object ids: in {view, 1} the 1 is the final
        // status and no object.
        rows.push_back(s[0]);
        return rows;
      }
      rows.push_back(user);
    }
  }
  // dddva1_c needs the TABLES row of the used table; for a table without one it ends at once with
  // 1, whatever is built on it.
  void base_table_row(std::int32_t id) {
    next_statement();
    table_row(id, 1, 10, 1);
  }
  // The two flags give three states: NO/NO is not updatable, YES/NO is updatable on its own, and
  // YES/YES is updatable only through INSTEAD OF triggers.
  void view_row(std::int32_t id, const std::string& updatable, const std::string& instead_of) {
    put("VIEWS", {{"VIEW_SYSID", id}, {"IS_UPDATABLE", updatable}, {"IS_INSTEAD_OF", instead_of}});
  }
  // Serves base tables too: the propagation test writes t1's columns with it, since the column map
  // refers to both sides by position.
  void view_column(std::int32_t view, const std::string& name, std::int32_t position, const std::string& updatable) {
    put("COLUMNS", {{"TABLE_SYSID", view},
                    {"COLUMN_NAME", name},
                    {"ORDINAL_POSITION", position},
                    {"DATA_TYPE", "INTEGER"},
                    {"IS_UPDATABLE", updatable},
                    {"IS_INSTEAD_OF", "NO"}});
  }
  // Writes the TRIGGERS row alone and leaves the view untouched; a test calls dduup1_c itself when
  // the view should follow.
  void instead_of_trigger(std::int32_t id, std::int32_t view, const std::string& event) {
    put("TRIGGERS", {{"TRIGGER_SYSID", id},
                     {"EVENT_TABLE_SYSID", view},
                     {"EVENT_MANIPULATION", event},
                     {"CONDITION_TIMING", "INSTEAD OF"}});
  }
  std::optional<std::vector<Value>> view_state(std::int32_t view) {
    next_statement();
    return read("VIEWS", {{"VIEW_SYSID", view}}, {{"IS_UPDATABLE", ""}, {"IS_INSTEAD_OF", ""}});
  }
  std::optional<std::vector<Value>> column_state(std::int32_t view, const std::string& name) {
    next_statement();
    return read("COLUMNS", {{"TABLE_SYSID", view}, {"COLUMN_NAME", name}}, {{"IS_UPDATABLE", ""}, {"IS_INSTEAD_OF", ""}});
  }
  // dduup1_c: {status, revoke flag}.
  std::array<std::int32_t, 2> follow_triggers(std::int32_t mode, std::int32_t view, std::int32_t event) {
    const auto owner = buffer("ANNA");
    // The mode is an argument of dduup1_c, so word 0 is not set to one here as it is for the
    // cursors.
    auto s = status();
    std::int32_t revoke = 99;
    dduup1_c(s.data(), mode, view, owner.data(), 4, event, &revoke);
    return {s[0], revoke};
  }
  // The users ddtra1_c delivers: {id, kind, column}, ending with the end's {status, 0, ""}.
  struct Propagated {
    std::int32_t user = 0, kind = 0;
    std::string column = {};
    bool operator==(const Propagated&) const = default;
    friend void PrintTo(const Propagated& p, std::ostream* os) {
      *os << "{" << p.user << ", " << p.kind << ", " << p.column << "}";
    }
  };
  std::vector<Propagated> propagate(std::int32_t object, std::int32_t kind, const std::string& column,
                                    const std::string& grantable) {
    const auto grantee = buffer("ANNA");
    const auto column_name = buffer(column);
    std::vector<Propagated> rows;
    for (std::int32_t first = 1;; first = 0) {
      auto s = status(first);
      // The user starts at -1 because 0 marks the end of this cursor. An id the primitive failed
      // to write must not look like a regular end.
      std::int32_t user = -1, user_kind = 0, length = 0;
      auto out = buffer("");
      // `grantable` goes in without a length, so the string must hold three bytes: "YES" or "NO ".
      ddtra1_c(s.data(), object, kind, 1, grantee.data(), 4, column_name.data(),
               static_cast<std::int32_t>(column.size()), reinterpret_cast<const std::uint8_t*>(grantable.data()), &user,
               &user_kind, out.data(), &length);
      // This cursor ends with status 0 and user 0, where the others end with status 1. Testing the
      // status alone would not find the end.
      if (s[0] != 0 || user == 0 || rows.size() > 8) {
        rows.push_back({s[0], 0});
        return rows;
      }
      rows.push_back({user, user_kind, text(out, length)});
    }
  }
};

constexpr std::int32_t sequence = 9100;
constexpr std::int32_t base_table = 9101, view = 9102, trigger = 9103, procedure = 9104;
// Object kinds as the cursors deliver them, a third numbering: view_kind is 7, and the 7 passed to
// usage_grant for the procedure is a usage kind that has nothing to do with views.
constexpr std::int32_t base_kind = 6, view_kind = 7, trigger_kind = 13, procedure_kind = 11;

// All users of an object, base tables only of a sequence; an owner's users by the owner's
// system-granted privileges or, for a trigger, its schema's owner.
TEST_F(DerivedPrivileges, UsersOfAnObject) {
  uses(sequence, "SEQUENCE", base_table, "BASE TABLE");
  uses(sequence, "SEQUENCE", view, "VIEW");
  uses(sequence, "SEQUENCE", trigger, "TRIGGER");
  uses(sequence, "SEQUENCE", procedure, "PROCEDURE");
  uses(t1, "BASE TABLE", base_table, "BASE TABLE");
  uses(t1, "BASE TABLE", view, "VIEW");
  // Ownership is read from "_SYSTEM" grants, and which one counts depends on the user. BERT's
  // DELETE makes base_table his, while ANNA's SELECT on it does not make it hers. For the view
  // ANNA's SELECT is enough, and BERT's DELETE there comes from ANNA and so does not count.
  table_grant(base_table, delete_kind, "BERT", "_SYSTEM", true);
  table_grant(base_table, select_kind, "ANNA", "_SYSTEM", true);
  table_grant(view, select_kind, "ANNA", "_SYSTEM", true);
  table_grant(view, delete_kind, "BERT", "ANNA", true);
  // The trigger has no grant at all: it lies in schema S1, whose row names ANNA. S2 belongs to
  // BERT and must not bring him the trigger.
  object(trigger, "TRIGGER", "S1", "TR");
  object(9001, "SCHEMA", "ANNA", "S1");
  object(9002, "SCHEMA", "BERT", "S2");
  usage_grant(procedure, 7, "ANNA", "_SYSTEM", true);
  using Rows = std::vector<std::array<std::int32_t, 2>>;
  // A single blank counts as no owner, like the empty name used for t1 below.
  EXPECT_EQ(users_of(sequence, " "), (Rows{{base_table, base_kind},
                                           {view, view_kind},
                                           {trigger, trigger_kind},
                                           {procedure, procedure_kind},
                                           {1, 0}}));
  // base_table uses t1 as well, but a base table is listed as a user only when the used object is
  // a sequence.
  EXPECT_EQ(users_of(t1, ""), (Rows{{view, view_kind}, {1, 0}}));
  EXPECT_EQ(users_of(sequence, "ANNA"),
            (Rows{{view, view_kind}, {trigger, trigger_kind}, {procedure, procedure_kind}, {1, 0}}));
  EXPECT_EQ(users_of(sequence, "BERT"), (Rows{{base_table, base_kind}, {1, 0}}));
  EXPECT_EQ(users_of(9999, ""), (Rows{{1, 0}}));
}

// The uses of a table's columns, by privilege, column and owner; for an owner whether it
// still holds each use's privilege (a column grant, or a table grant of its own or PUBLIC's).
TEST_F(DerivedPrivileges, UsersOfColumns) {
  uses_column(t1, "A", view, "VIEW", select_kind);
  uses_column(t1, "A", procedure, "PROCEDURE", update_kind);
  uses_column(t1, "B", view, "VIEW", select_kind);
  // Same column name and view but another table, so this use must not show up under t1.
  uses_column(t2, "A", view, "VIEW", select_kind);
  table_grant(view, select_kind, "ANNA", "_SYSTEM", true);
  usage_grant(procedure, 7, "ANNA", "_SYSTEM", true);
  // ANNA gets SELECT on column A only. Her use of B therefore stays without a grant and tells the
  // two indicator values apart within one view.
  column_grant(t1, "A", select_kind, "ANNA", "BERT", false);
  table_grant(t1, update_kind, "PUBLIC", "BERT", false);
  constexpr auto yes = pr::owner_holds::yes;
  constexpr auto unknown = pr::owner_holds::not_established;
  using Rows = std::vector<std::array<std::int32_t, 3>>;
  // Without an owner nobody's privileges are checked, so each row carries `not_established`. The
  // view comes twice because the cursor delivers uses, one for A and one for B, and not distinct
  // objects.
  EXPECT_EQ(column_users(t1, 0, "", ""), (Rows{{view, view_kind, unknown},
                                               {procedure, procedure_kind, unknown},
                                               {view, view_kind, unknown},
                                               {1, 0, 0}}));
  EXPECT_EQ(column_users(t1, select_kind, "ANNA", ""), (Rows{{view, view_kind, yes}, {view, view_kind, unknown}, {1, 0, 0}}));
  // Two ways of holding the privilege: the view's SELECT through ANNA's column grant, the
  // procedure's UPDATE through the table grant to PUBLIC.
  EXPECT_EQ(column_users(t1, 0, "ANNA", "A"), (Rows{{view, view_kind, yes}, {procedure, procedure_kind, yes}, {1, 0, 0}}));
  // BERT is the grantor in several rows but owns none of the users, and only ownership selects
  // them.
  EXPECT_EQ(column_users(t1, 0, "BERT", ""), (Rows{{1, 0, 0}}));
  // 9 is past the last kind, 7. The 0 in the calls above is valid here and means any privilege.
  EXPECT_EQ(column_users(t1, 9, "", ""), (Rows{{pr::code::invalid_parameter, 0, 0}}));
}

// The system-granted privileges derived from a revoked one go from the objects built on the
// table: grant options first, then the rows; delivered users as the caller cascades them.
TEST_F(DerivedPrivileges, DerivedPrivilegesOfTheUsers) {
  constexpr std::int32_t view2 = 9105;
  base_table_row(t1);
  uses(t1, "BASE TABLE", view, "VIEW");
  uses(t1, "BASE TABLE", procedure, "PROCEDURE");
  uses(t1, "BASE TABLE", view2, "VIEW");
  table_grant(view, select_kind, "ANNA", "_SYSTEM", true);
  table_grant(view, select_kind, "ANNA", "BERT", true);
  column_grant(view, "X", select_kind, "ANNA", "_SYSTEM", true);
  // view2 carries an INSERT for ANNA and a SELECT for BERT, so a SELECT revoked from ANNA finds
  // nothing to change there and view2 is not delivered.
  table_grant(view2, insert_kind, "ANNA", "_SYSTEM", true);
  table_grant(view2, select_kind, "BERT", "_SYSTEM", true);
  EXPECT_EQ(derived_revoked(t1, select_kind, true, "ANNA"), (std::vector<std::int32_t>{view, 1}));
  EXPECT_EQ(table_grantable(view, select_kind, "ANNA", "_SYSTEM"), Value{"NO"});
  EXPECT_EQ(column_grantable(view, "X", select_kind, "ANNA", "_SYSTEM"), Value{"NO"});
  // The first pass left the row with "NO". Removing the privilege itself does not need the grant
  // option, so the view is changed and delivered a second time.
  EXPECT_EQ(derived_revoked(t1, select_kind, false, "ANNA"), (std::vector<std::int32_t>{view, 1}));
  EXPECT_FALSE(table_grantable(view, select_kind, "ANNA", "_SYSTEM"));
  EXPECT_FALSE(column_grantable(view, "X", select_kind, "ANNA", "_SYSTEM"));
  EXPECT_EQ(table_grantable(view, select_kind, "ANNA", "BERT"), Value{"YES"}) << "not system-granted";
  EXPECT_EQ(table_grantable(view2, select_kind, "BERT", "_SYSTEM"), Value{"YES"}) << "another grantee";
  EXPECT_EQ(derived_revoked(t1, insert_kind, false, "ANNA"), (std::vector<std::int32_t>{1})) << "only SELECT is delivered";
  EXPECT_FALSE(table_grantable(view2, insert_kind, "ANNA", "_SYSTEM"));
  EXPECT_EQ(derived_revoked(t2, select_kind, false, "ANNA"), (std::vector<std::int32_t>{1})) << "no TABLES row";
  // 5 is a valid privilege kind elsewhere, but the derivation covers kinds 1..4 only.
  EXPECT_EQ(derived_revoked(t1, 5, false, "ANNA"), (std::vector<std::int32_t>{pr::code::invalid_parameter}));
}

constexpr std::int32_t insert_event = 1, update_event = 2, delete_event = 3;
// dduup1_c takes only 1 as "created"; any other mode means "dropped", and 2 is merely the value
// used here.
constexpr std::int32_t trigger_created = 1, trigger_dropped = 2;

// An INSTEAD OF trigger makes a view and its columns updatable and gives the owner the
// event's system-granted privileges; a view updatable on its own is left alone.
TEST_F(DerivedPrivileges, InsteadOfTriggerCreated) {
  view_row(view, "NO", "NO");
  view_column(view, "X", 1, "NO");
  view_column(view, "Y", 2, "YES");
  EXPECT_EQ(follow_triggers(trigger_created, view, insert_event), (std::array<std::int32_t, 2>{0, 0}));
  EXPECT_EQ(view_state(view), (std::vector<Value>{"YES", "YES"}));
  EXPECT_EQ(column_state(view, "X"), (std::vector<Value>{"YES", "YES"}));
  // Y was updatable before the trigger came, so it is not marked as INSTEAD OF and, as the check
  // below shows, gets no column privilege. X, at "NO" before, gets both.
  EXPECT_EQ(column_state(view, "Y"), (std::vector<Value>{"YES", "NO"}));
  EXPECT_EQ(column_grantable(view, "X", insert_kind, "ANNA", "_SYSTEM"), Value{"YES"});
  EXPECT_FALSE(column_grantable(view, "Y", insert_kind, "ANNA", "_SYSTEM"));
  EXPECT_EQ(table_grant_state(view, insert_kind, "ANNA", "_SYSTEM"), (std::vector<Value>{"YES", "YES"}));
  // A second event of the same view: the table privilege only, for DELETE.
  table_grant(view, delete_kind, "ANNA", "_SYSTEM", false);
  // The DELETE row exists without grant option, and the call raises it to grantable. DELETE is not
  // a column privilege, so no column row appears with it.
  EXPECT_EQ(follow_triggers(trigger_created, view, delete_event)[0], 0);
  EXPECT_EQ(table_grant_state(view, delete_kind, "ANNA", "_SYSTEM"), (std::vector<Value>{"YES", "YES"}));
  EXPECT_FALSE(column_grantable(view, "X", delete_kind, "ANNA", "_SYSTEM"));

  constexpr std::int32_t own_view = 9105;
  view_row(own_view, "YES", "NO");
  // The view is updatable by itself (YES/NO), so the call succeeds with 0 and grants nothing.
  EXPECT_EQ(follow_triggers(trigger_created, own_view, update_event), (std::array<std::int32_t, 2>{0, 0}));
  EXPECT_FALSE(table_grant_state(own_view, update_kind, "ANNA", "_SYSTEM"));
  EXPECT_EQ(follow_triggers(trigger_created, 9999, update_event)[0], 1) << "no such view";
  // 4 is past the last event, 3, although it is a valid privilege kind, that of UPDATE.
  EXPECT_EQ(follow_triggers(trigger_created, view, 4)[0], pr::code::invalid_parameter);
}

// A dropped INSTEAD OF trigger: nothing while another of its event remains; the view returns
// to not updatable when none remains; the flag asks for the owner's privilege to be revoked.
TEST_F(DerivedPrivileges, InsteadOfTriggerDropped) {
  view_row(view, "NO", "NO");
  view_column(view, "X", 1, "NO");
  ASSERT_EQ(follow_triggers(trigger_created, view, insert_event)[0], 0);
  ASSERT_EQ(follow_triggers(trigger_created, view, update_event)[0], 0);
  // The TRIGGERS rows stand for the triggers that still exist when dduup1_c runs. It goes by these
  // rows, so the dropped trigger's row must be gone before the call, or it would count as one that
  // remains.
  instead_of_trigger(9301, view, "INSERT");
  instead_of_trigger(9302, view, "UPDATE");
  EXPECT_EQ(follow_triggers(trigger_dropped, view, insert_event), (std::array<std::int32_t, 2>{0, 0}))
      << "another INSERT trigger remains";
  EXPECT_EQ(view_state(view), (std::vector<Value>{"YES", "YES"}));

  next_statement();
  write("TRIGGERS", {{"TRIGGER_SYSID", 9301}}, true);
  // No INSERT trigger is left, so the flag asks for the owner's INSERT privilege to be revoked.
  // The view keeps YES/YES, because that depends on triggers of any event and the UPDATE one is
  // still there.
  EXPECT_EQ(follow_triggers(trigger_dropped, view, insert_event), (std::array<std::int32_t, 2>{0, 1}));
  EXPECT_EQ(view_state(view), (std::vector<Value>{"YES", "YES"})) << "the UPDATE trigger remains";

  next_statement();
  write("TRIGGERS", {{"TRIGGER_SYSID", 9302}}, true);
  EXPECT_EQ(follow_triggers(trigger_dropped, view, update_event), (std::array<std::int32_t, 2>{0, 1}));
  // With the last trigger gone the view and column X fall back to NO/NO, the state before the
  // first trigger was created.
  EXPECT_EQ(view_state(view), (std::vector<Value>{"NO", "NO"}));
  EXPECT_EQ(column_state(view, "X"), (std::vector<Value>{"NO", "NO"}));
  EXPECT_EQ(follow_triggers(trigger_dropped, view, delete_event), (std::array<std::int32_t, 2>{0, 0}))
      << "the owner holds no DELETE privilege through INSTEAD OF";
}

// A privilege reaches the views and routines built on the table when their owner holds,
// grantable, what they depend on; a column privilege lands on the view's column shown from
// it through the Level-2 column map.
TEST_F(DerivedPrivileges, PropagationToTheUsers) {
  uses(t1, "BASE TABLE", view, "VIEW");
  uses(t1, "BASE TABLE", procedure, "PROCEDURE");
  uses_column(t1, "A", view, "VIEW", select_kind);
  uses_column(t1, "B", view, "VIEW", select_kind);
  uses_column(t1, "A", procedure, "PROCEDURE", update_kind);
  view_row(view, "YES", "NO");
  view_column(t1, "A", 1, "YES");
  view_column(t1, "B", 2, "YES");
  // The view's columns stand in the reverse order of their base columns, so confusing the two
  // positions would give the wrong name.
  view_column(view, "VB", 1, "YES");
  view_column(view, "VA", 2, "YES");
  // Maps the view's column 1 to t1's column 2, so VB is shown from B. VA gets no row on purpose;
  // the last propagation below uses a column without a mapping.
  put("LEVEL2_VIEWCOL", {{"VTABID", view}, {"VCOLNO", 1}, {"BTABID", t1}, {"BCOLNO", 2}});
  table_grant(view, select_kind, "ANNA", "_SYSTEM", true);
  // Stored without grant option, so that the first propagation can be seen raising it to "YES"
  // although it is not the privilege being passed on.
  table_grant(view, insert_kind, "ANNA", "_SYSTEM", false);
  usage_grant(procedure, 7, "ANNA", "_SYSTEM", true);

  // SELECT on the table, grantable: the view's table privilege upgraded, and the grant
  // options of the owner's other system-granted privileges on it; the procedure, which
  // needs UPDATE, is passed over.
  table_grant(t1, select_kind, "ANNA", "BERT", true);
  EXPECT_EQ(propagate(t1, select_kind, "", "YES"), (std::vector<Propagated>{{view, view_kind, ""}, {0, 0}}));
  EXPECT_EQ(table_grant_state(view, select_kind, "ANNA", "_SYSTEM"), (std::vector<Value>{"YES", "YES"}));
  EXPECT_EQ(table_grantable(view, insert_kind, "ANNA", "_SYSTEM"), Value{"YES"});

  // UPDATE on column B only: the view needs it on A too.
  column_grant(t1, "B", update_kind, "ANNA", "BERT", true);
  // The view uses columns A and B, and ANNA has UPDATE on B alone. The procedure needs UPDATE on
  // A, so it does not qualify either, and the first call is already the end.
  EXPECT_EQ(propagate(t1, update_kind, "B", "NO "), (std::vector<Propagated>{{0, 0}}));
  // With A through PUBLIC: the view's column VB (shown from B) and the procedure.
  column_grant(t1, "A", update_kind, "PUBLIC", "BERT", true);
  // The grant on A to PUBLIC counts for ANNA and completes what both users need. The procedure is
  // delivered with an empty column, as only a view has a column to name.
  EXPECT_EQ(propagate(t1, update_kind, "B", "NO "),
            (std::vector<Propagated>{{view, view_kind, "VB"}, {procedure, procedure_kind, ""}, {0, 0}}));
  EXPECT_EQ(column_grantable(view, "VB", update_kind, "ANNA", "_SYSTEM"), Value{"NO"});
  // A column without a mapping keeps its name.
  EXPECT_EQ(propagate(t1, update_kind, "A", "NO ").front(), (Propagated{view, view_kind, "A"}));
  EXPECT_EQ(column_grantable(view, "A", update_kind, "ANNA", "_SYSTEM"), Value{"NO"});
}

// A view updatable only through INSTEAD OF takes no DELETE, INSERT, UPDATE or REFERENCES.
TEST_F(DerivedPrivileges, PropagationSkipsInsteadOfViews) {
  uses(t1, "BASE TABLE", view, "VIEW");
  uses_column(t1, "A", view, "VIEW", select_kind);
  // YES/YES makes this view updatable through INSTEAD OF only. That flag alone bars the INSERT
  // below, as the owner holds both privileges on t1 with grant option.
  view_row(view, "YES", "YES");
  table_grant(view, select_kind, "ANNA", "_SYSTEM", true);
  table_grant(t1, insert_kind, "ANNA", "BERT", true);
  table_grant(t1, select_kind, "ANNA", "BERT", true);
  EXPECT_EQ(propagate(t1, insert_kind, "", "YES"), (std::vector<Propagated>{{0, 0}}));
  // The same view does take SELECT, which does not depend on how it is updated.
  EXPECT_EQ(propagate(t1, select_kind, "", "YES"), (std::vector<Propagated>{{view, view_kind, ""}, {0, 0}}));
  // 8 is past the last kind, so the opening call is refused and its error code stands where the
  // end's 0 would be.
  EXPECT_EQ(propagate(t1, 8, "", "YES"), (std::vector<Propagated>{{pr::code::invalid_parameter, 0}}));
}

}  // namespace
}  // namespace tavik::testing::revokes
