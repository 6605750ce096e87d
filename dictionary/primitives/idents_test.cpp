#include "dictionary/primitives/idents.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dictionary/primitives/privilege_work_test_support.h"
#include "types/datetime/datetime_form.h"
#include "types/datetime/datetime_parse.h"

namespace tavik::testing {
namespace {

namespace ident_codes = dictionary::primitives::idents;

// Idents, their OBJECTS rows and privilege rows written straight; the primitives called
// inside one dictionary work of the thread's session.
class IdentRows : public PrivilegeWorkTest {
 protected:
  static const std::uint8_t* text(const std::string& s) {
    return reinterpret_cast<const std::uint8_t*>(s.data());
  }
  static std::int32_t length(const std::string& s) { return static_cast<std::int32_t>(s.size()); }

  // An ident's USERS row and, with a creator, its OBJECTS row.
  struct Ident {
    std::string name;
    std::int32_t id;
    std::string type;
    std::string creator;  // empty: no OBJECTS row
    Value password = Null{};
  };
  void ident(const Ident& i) {
    put("USERS", {{"USER_NAME", i.name},
                  {"USER_SYSID", i.id},
                  {"USER_TYPE", i.type},
                  {"USER_PASSWORD", i.password},
                  {"USER_PASSWORD_MINIMUM_LENGTH", 0}});
    if (i.creator.empty()) return;
    put("OBJECTS", {{"OBJECT_SYSID", i.id},
                    {"OBJECT_TYPE", "IDENT"},
                    {"OBJECT_SCHEMA", i.creator},
                    {"OBJECT_NAME", i.name}});
  }
  void usage(std::int32_t object, const std::string& privilege, const std::string& grantee,
             const std::string& grantor, const std::string& grantable = "NO") {
    put("USAGE_PRIVILEGES", {{"OBJECT_SYSID", object},
                             {"OBJECT_PRIVILEGE", privilege},
                             {"GRANTEE", grantee},
                             {"GRANTOR", grantor},
                             {"IS_GRANTABLE", grantable}});
  }
  // IS_GRANTABLE of a usage privilege row, nullopt when there is none.
  std::optional<Value> usage_grantable(std::int32_t object, const std::string& privilege,
                                       const std::string& grantee, const std::string& grantor) {
    const auto row = seen("USAGE_PRIVILEGES",
                          {{"OBJECT_SYSID", object},
                           {"OBJECT_PRIVILEGE", privilege},
                           {"GRANTEE", grantee},
                           {"GRANTOR", grantor}},
                          {{"IS_GRANTABLE", ""}});
    if (!row) return std::nullopt;
    return row->front();
  }
  // USER_SYSID, USER_TYPE, USER_PASSWORD and USER_PASSWORD_MINIMUM_LENGTH of an ident.
  std::optional<std::vector<Value>> user_row(const std::string& name) {
    return seen(
        "USERS", {{"USER_NAME", name}},
        {{"USER_SYSID", 0}, {"USER_TYPE", ""}, {"USER_PASSWORD", ""}, {"USER_PASSWORD_MINIMUM_LENGTH", 0}});
  }
  std::optional<std::vector<Value>> object_row(std::int32_t id) {
    return seen("OBJECTS", {{"OBJECT_SYSID", id}}, {{"OBJECT_NAME", ""}, {"OBJECT_ALTERED", ""}});
  }

  // A name out-argument: the 128-byte buffer and its length.
  struct NameBuffer {
    std::array<std::uint8_t, 128> bytes{};
    std::int32_t length = -1;
    std::string str() const { return {bytes.begin(), bytes.begin() + std::clamp(length, 0, 128)}; }
  };
  // The answers of the reading primitives.
  struct Found {
    std::int32_t id = 0;
    std::string name;
    std::int32_t kind = 0;
    bool operator==(const Found&) const = default;
  };
  std::int32_t read_ident(std::optional<std::int32_t> by_id, const std::string& name, Found& found) {
    auto s = status();
    NameBuffer out;
    const std::int32_t id = by_id.value_or(0);
    const std::int32_t name_length = length(name);
    ddgid1(s.data(), &id, by_id ? nullptr : text(name), &name_length, &found.id, out.bytes.data(),
           &out.length, &found.kind);
    found.name = out.str();
    return s[0];
  }
  // A cursor primitive's rows until its end code, which `end` receives: `call(status,
  // name, found)` makes one call with its name out-argument in `name`.
  template <typename Call>
  std::vector<Found> rows_of(Call call, std::int32_t& end) {
    std::vector<Found> rows;
    for (std::int32_t entry = 1;; entry = 0) {
      auto s = status(entry);
      NameBuffer name;
      Found f;
      call(s.data(), name, f);
      end = s[0];
      if (end != 0 || rows.size() > 20) break;
      f.name = name.str();
      rows.push_back(f);
    }
    return rows;
  }

  static constexpr char password[] = "TRANSFORMED-DIGEST";  // 18 bytes, as the caller forms them
  static_assert(sizeof(password) - 1 == ident_codes::password_bytes);
};

// CREATE IDENT's row: a duplicate name or id answers 2 and keeps the first row; a kind text
// outside the ident kinds and a name longer than a catalog name are refused.
TEST_F(IdentRows, InsertionRefusesDuplicatesAndBadArguments) {
  const std::string user = "USER  ";  // blank padding allowed
  auto insert = [&](const std::string& name, std::int32_t id, const std::string& kind, const char* digest) {
    auto s = status();
    ddiid1_c(s.data(), text(name), length(name), id, text(kind), length(kind),
             reinterpret_cast<const std::uint8_t*>(digest), 8);
    return s[0];
  };
  EXPECT_EQ(insert("ADAM", 501, user, password), 0);
  EXPECT_EQ(insert("CLUB", 502, "GROUP", nullptr), 0);
  EXPECT_EQ(insert("ADAM", 503, "PROGRAM", nullptr), 2) << "the name exists";
  EXPECT_EQ(insert("ANNA", 501, "USER", nullptr), 2) << "the id exists";
  EXPECT_EQ(insert("BEN", 504, "USERS", nullptr), pr::code::invalid_parameter);
  EXPECT_EQ(insert(std::string(129, 'N'), 505, "USER", nullptr), pr::code::invalid_parameter);

  EXPECT_EQ(user_row("ADAM"), (std::vector<Value>{501, "USER", password, 8}));
  EXPECT_EQ(user_row("CLUB"), (std::vector<Value>{502, "GROUP", Null{}, 8}));
  for (const char* absent : {"ANNA", "BEN"}) EXPECT_FALSE(user_row(absent)) << absent;
}

// An ident by name and by id (through the USER_SYSID): its id, name and kind; 1 when absent.
TEST_F(IdentRows, AnIdentIsReadByNameOrById) {
  ident({"ADAM", 501, "USER", "EVE"});
  ident({"CLUB", 502, "GROUP", "EVE"});
  ident({"OSCAR", 503, "OS_USER", "EVE"});
  struct Case {
    std::optional<std::int32_t> id;
    std::string name;
    std::int32_t code;
    Found found;
  };
  const Case cases[] = {
      {std::nullopt, "CLUB", 0, {502, "CLUB", 1}},
      {502, "", 0, {502, "CLUB", 1}},
      {std::nullopt, "OSCAR", 0, {503, "OSCAR", 4}},
      {501, "", 0, {501, "ADAM", 3}},
      {std::nullopt, "ADA", 1, {}},
      {std::nullopt, "ADAMS", 1, {}},
      {504, "", 1, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.id.value_or(0)));
    Found found;
    EXPECT_EQ(read_ident(c.id, c.name, found), c.code);
    if (c.code == 0) {
      EXPECT_EQ(found, c.found);
    }
  }
}

// ALTER IDENT, a sequence of calls on idents created by ADAM: who may ask for which change,
// what each refusal answers (the rows left as they were), and what each change leaves.
TEST_F(IdentRows, AlterationsFollowTheAskerAndTheKind) {
  const std::string old_digest = "OLD-DIGEST-18BYTES";
  ident({"ADAM", 501, "USER", "_SYSTEM"});
  ident({"BOB", 502, "USER", "ADAM", old_digest});
  ident({"CLUB", 503, "GROUP", "ADAM"});
  ident({"OSCAR", 504, "OS_USER", "ADAM"});
  ident({"EVE", 505, "USER", "_SYSTEM"});
  ident({"LOST", 506, "USER", ""});  // no OBJECTS row

  struct Case {
    std::int32_t mode;
    std::string ident, asker;
    std::int32_t code;
    std::vector<Value> after;  // USER_TYPE and USER_PASSWORD afterwards
  };
  using enum ident_codes::Alteration;
  namespace answer = ident_codes::answer;
  const Case cases[] = {
      {new_password, "BOB", "EVE", answer::not_permitted, {"USER", old_digest}},
      {new_password, "CLUB", "EVE", answer::not_permitted, {"GROUP", Null{}}},
      {new_password, "CLUB", "ADAM", answer::group_password, {"GROUP", Null{}}},
      {new_password, "BOB", "BOB", 0, {"USER", password}},
      {to_os_user, "BOB", "BOB", answer::not_permitted, {"USER", password}},
      {to_user, "BOB", "ADAM", answer::wrong_kind, {"USER", password}},
      {to_os_user, "OSCAR", "ADAM", answer::wrong_kind, {"OS_USER", Null{}}},
      {to_os_user_with_password, "CLUB", "ADAM", answer::wrong_kind, {"GROUP", Null{}}},
      {to_os_user, "BOB", "ADAM", 0, {"OS_USER", Null{}}},
      {to_user, "OSCAR", "ADAM", 0, {"USER", password}},
      {to_user, "OSCAR", "OSCAR", answer::not_permitted, {"USER", password}},
      {new_password, "NOBODY", "ADAM", 1, {}},
      {new_password, "LOST", "LOST", 1, {"USER", Null{}}},
      {0, "BOB", "ADAM", pr::code::invalid_parameter, {"OS_USER", Null{}}},
      {5, "BOB", "ADAM", pr::code::invalid_parameter, {"OS_USER", Null{}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.mode) + " " + c.ident + " asked by " + c.asker);
    auto s = status(c.mode);
    dduid1_c(s.data(), text(c.ident), length(c.ident), text(c.asker), length(c.asker),
             reinterpret_cast<const std::uint8_t*>(password));
    EXPECT_EQ(s[0], c.code);
    const auto row = user_row(c.ident);
    if (c.after.empty()) {
      EXPECT_FALSE(row);
    } else {
      ASSERT_TRUE(row);
      EXPECT_EQ((std::vector<Value>{(*row)[1], (*row)[2]}), c.after);
    }
  }

  // A change dates the ident's OBJECTS row with the statement clock; a refusal does not.
  pw(usr_, usr_block::simulation_mode) = 1;
  std::memcpy(&pw(usr_, usr_block::simulation_time), "2026121510304500", 16);
  auto s = status(new_password);
  dduid1_c(s.data(), text("EVE"), 3, text("EVE"), 3, reinterpret_cast<const std::uint8_t*>(password));
  ASSERT_EQ(s[0], 0);
  std::array<std::uint8_t, 10> stamp{};  // a TIMESTAMP(2)
  std::int32_t st = 0;
  const std::int32_t timestamp_class = mdrdtm_c(&st, 3);
  const std::array<std::int32_t, 4> desc{0, 16, 0, timestamp_class};
  mdrdtc_c(&st, stamp.data(), desc.data(), text("2026121510304500"), 0, 16);
  ASSERT_EQ(st, 0);
  std::string stored(stamp.begin() + 1, stamp.end());  // as the reader shows a text: behind the first byte
  stored.erase(stored.find_last_not_of(' ') + 1);
  EXPECT_EQ(object_row(505), (std::vector<Value>{"EVE", stored}));
  EXPECT_EQ(object_row(503), (std::vector<Value>{"CLUB", Null{}}));
}

// DROP IDENT by name: the USERS and OBJECTS rows and every USAGE_PRIVILEGES row on the
// ident go; rows on other idents and the ident's own grants stay.
TEST_F(IdentRows, DropByNameRemovesTheIdentAndThePrivilegesOnIt) {
  ident({"CLUB", 503, "GROUP", "ADAM"});
  ident({"TEAM", 504, "GROUP", "ADAM"});
  ident({"LOST", 506, "USER", ""});
  usage(503, "MEMBER", "BOB", "ADAM");
  usage(503, "MEMBER", "EVE", "ADAM", "YES");
  usage(503, "MEMBER", "EVE", "BOB");
  usage(504, "MEMBER", "BOB", "ADAM");
  usage(900, "DOMAIN", "CLUB", "ADAM");

  auto drop = [&](const std::string& name, Found& found) {
    auto s = status();
    NameBuffer out;
    dddid1_c(s.data(), text(name), length(name), nullptr, 0, &found.id, &found.kind, out.bytes.data(),
             &out.length);
    found.name = out.str();
    return s[0];
  };
  Found found;
  ASSERT_EQ(drop("CLUB", found), 0);
  EXPECT_EQ(found, (Found{503, "CLUB", 1}));
  EXPECT_FALSE(user_row("CLUB"));
  EXPECT_FALSE(object_row(503));
  EXPECT_FALSE(usage_grantable(503, "MEMBER", "BOB", "ADAM"));
  EXPECT_FALSE(usage_grantable(503, "MEMBER", "EVE", "ADAM"));
  EXPECT_FALSE(usage_grantable(503, "MEMBER", "EVE", "BOB"));
  EXPECT_TRUE(usage_grantable(504, "MEMBER", "BOB", "ADAM")) << "a privilege on another ident";
  EXPECT_TRUE(usage_grantable(900, "DOMAIN", "CLUB", "ADAM")) << "the ident's own privilege";
  EXPECT_TRUE(user_row("TEAM"));

  EXPECT_EQ(drop("CLUB", found), 1) << "gone";
  EXPECT_EQ(drop("NOBODY", found), 1);
  EXPECT_EQ(drop("LOST", found), pr::code::inconsistent) << "an ident without its OBJECTS row";
}

// DROP IDENT by creator: one ident a call, each with its rows, until the end; the idents of
// another creator stay.
TEST_F(IdentRows, DropByCreatorDeliversEachCreatedIdentOnce) {
  ident({"BOB", 502, "USER", "ADAM"});
  ident({"CLUB", 503, "GROUP", "ADAM"});
  ident({"EVE", 505, "USER", "EVA"});
  ident({"PROG", 507, "PROGRAM", "ADAM"});
  usage(503, "MEMBER", "BOB", "ADAM");
  usage(507, "PROGRAM", "ADAM", "_SYSTEM", "YES");
  put("OBJECTS",
      {{"OBJECT_SYSID", 508}, {"OBJECT_TYPE", "SCHEMA"}, {"OBJECT_SCHEMA", "ADAM"}, {"OBJECT_NAME", "ADAM"}});
  const std::string creator = "ADAM";
  std::int32_t end = 0;
  const auto rows = rows_of(
      [&](std::int32_t* s, NameBuffer& out, Found& f) {
        dddid1_c(s, nullptr, 0, text(creator), length(creator), &f.id, &f.kind, out.bytes.data(),
                 &out.length);
      },
      end);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(rows, (std::vector<Found>{{502, "BOB", 3}, {503, "CLUB", 1}, {507, "PROG", 2}}));
  for (const char* name : {"BOB", "CLUB", "PROG"}) EXPECT_FALSE(user_row(name)) << name;
  for (const std::int32_t id : {502, 503, 507}) EXPECT_FALSE(object_row(id)) << id;
  EXPECT_FALSE(usage_grantable(503, "MEMBER", "BOB", "ADAM"));
  EXPECT_FALSE(usage_grantable(507, "PROGRAM", "ADAM", "_SYSTEM"));
  EXPECT_TRUE(user_row("EVE"));
  EXPECT_TRUE(object_row(508)) << "the creator's schema is no ident";
}

// A new member receives every privilege of its group but membership, with the group as
// grantor: one row per distinct privilege, grantable when any of the group's rows is; a row
// it already has from the group is upgraded.
TEST_F(IdentRows, AMemberReceivesItsGroupsPrivileges) {
  // Usage: DOMAIN 900 twice (one grantable), SEQUENCE 901 not grantable, MEMBER of TEAM.
  usage(900, "DOMAIN", "CLUB", "ADAM");
  usage(900, "DOMAIN", "CLUB", "EVE", "YES");
  usage(901, "SEQUENCE", "CLUB", "ADAM");
  usage(504, "MEMBER", "CLUB", "ADAM", "YES");
  usage(902, "DOMAIN", "TEAM", "ADAM", "YES");  // another group's
  usage(900, "DOMAIN", "BOB", "CLUB");          // BOB's row from the group, to be upgraded
  // Table privileges on 700: SELECT on the table, UPDATE on some columns from two grantors
  // (a statement does not see its own insertions: the member's row is written once).
  auto table_privilege = [&](const std::string& type, const std::string& grantee, const std::string& grantor,
                             const std::string& grantable, const std::string& on_table) {
    put("TABLE_PRIVILEGES", {{"TABLE_SYSID", 700},
                             {"PRIVILEGE_TYPE", type},
                             {"GRANTEE", grantee},
                             {"GRANTOR", grantor},
                             {"IS_GRANTABLE", grantable},
                             {"IS_INSTEAD_OF", "NO"},
                             {"IS_ON_TABLE", on_table},
                             {"ALL_COLUMNS", on_table}});
  };
  table_privilege("SELECT", "CLUB", "ADAM", "YES", "YES");
  table_privilege("UPDATE", "CLUB", "ADAM", "NO", "NO");
  table_privilege("UPDATE", "CLUB", "EVE", "YES", "NO");
  table_privilege("SELECT", "TEAM", "ADAM", "YES", "YES");
  table_privilege("SELECT", "BOB", "CLUB", "NO", "NO");  // BOB's, to be upgraded
  auto column_privilege = [&](const std::string& column, const std::string& grantor,
                              const std::string& grantable) {
    put("COLUMN_PRIVILEGES", {{"TABLE_SYSID", 700},
                              {"COLUMN_NAME", column},
                              {"PRIVILEGE_TYPE", "UPDATE"},
                              {"GRANTEE", "CLUB"},
                              {"GRANTOR", grantor},
                              {"IS_GRANTABLE", grantable},
                              {"IS_INSTEAD_OF", "NO"}});
  };
  column_privilege("C1", "ADAM", "NO");
  column_privilege("C1", "EVE", "YES");
  column_privilege("C2", "ADAM", "NO");

  const std::string member = "BOB", group = "CLUB";
  auto s = status();
  ddmem1_c(s.data(), text(member), length(member), text(group), length(group));
  ASSERT_EQ(s[0], 0);

  EXPECT_EQ(usage_grantable(900, "DOMAIN", "BOB", "CLUB"), Value{"YES"}) << "upgraded";
  EXPECT_EQ(usage_grantable(901, "SEQUENCE", "BOB", "CLUB"), Value{"NO"});
  EXPECT_FALSE(usage_grantable(504, "MEMBER", "BOB", "CLUB")) << "membership is not inherited";
  EXPECT_FALSE(usage_grantable(902, "DOMAIN", "BOB", "CLUB")) << "another group's privilege";
  auto table_flags = [&](const std::string& type, const std::string& grantee) {
    return seen("TABLE_PRIVILEGES",
                {{"TABLE_SYSID", 700}, {"PRIVILEGE_TYPE", type}, {"GRANTEE", grantee}, {"GRANTOR", "CLUB"}},
                {{"IS_GRANTABLE", ""}, {"IS_INSTEAD_OF", ""}, {"IS_ON_TABLE", ""}, {"ALL_COLUMNS", ""}});
  };
  EXPECT_EQ(table_flags("SELECT", "BOB"), (std::vector<Value>{"YES", "NO", "YES", "YES"}));
  EXPECT_EQ(table_flags("UPDATE", "BOB"), (std::vector<Value>{"YES", "NO", "NO", "NO"}));
  auto column_grantable = [&](const std::string& column) -> std::optional<Value> {
    const auto row = seen("COLUMN_PRIVILEGES",
                          {{"TABLE_SYSID", 700},
                           {"COLUMN_NAME", column},
                           {"PRIVILEGE_TYPE", "UPDATE"},
                           {"GRANTEE", "BOB"},
                           {"GRANTOR", "CLUB"}},
                          {{"IS_GRANTABLE", ""}});
    if (!row) return std::nullopt;
    return row->front();
  };
  EXPECT_EQ(column_grantable("C1"), Value{"YES"});
  EXPECT_EQ(column_grantable("C2"), Value{"NO"});

  // A second call finds everything in place.
  ddmem1_c(s.data(), text(member), length(member), text(group), length(group));
  EXPECT_EQ(s[0], 0);
  ddmem1_c(s.data(), text(group), length(group), text(group), length(group));
  EXPECT_EQ(s[0], pr::code::invalid_parameter) << "a group is not its own member";
}

// The members of a group, each once with its kind, then 1; a member without a USERS row is
// an inconsistency.
TEST_F(IdentRows, GroupMembersComeOnceEach) {
  ident({"ADAM", 501, "USER", ""});
  ident({"CLUB", 503, "GROUP", ""});
  ident({"EVE", 505, "OS_USER", ""});
  ident({"TEAM", 504, "GROUP", ""});
  usage(503, "MEMBER", "ADAM", "BOB");
  usage(503, "MEMBER", "ADAM", "EVE", "YES");
  usage(503, "MEMBER", "EVE", "ADAM");
  usage(503, "MEMBER", "TEAM", "ADAM");
  usage(503, "DOMAIN", "BOB", "ADAM");  // no membership
  usage(504, "MEMBER", "GHOST", "ADAM");
  auto members_of = [&](std::int32_t group, std::int32_t& end) {
    return rows_of([&](std::int32_t* s, NameBuffer& out,
                       Found& f) { ddgmg1_c(s, group, out.bytes.data(), &out.length, &f.kind); },
                   end);
  };
  std::int32_t end = 0;
  EXPECT_EQ(members_of(503, end), (std::vector<Found>{{0, "ADAM", 3}, {0, "EVE", 4}, {0, "TEAM", 1}}));
  EXPECT_EQ(end, 1);
  EXPECT_TRUE(members_of(504, end).empty());
  EXPECT_EQ(end, pr::code::inconsistent);
  EXPECT_TRUE(members_of(505, end).empty());
  EXPECT_EQ(end, 1);
}

// The groups of an ident: those it or PUBLIC belongs to, each once with its grant option,
// never PUBLIC itself.
TEST_F(IdentRows, TheGroupsOfAnIdentNeverIncludePublic) {
  ident({"PUBLIC", 1, "GROUP", ""});
  ident({"ALPHA", 601, "GROUP", ""});
  ident({"BETA", 602, "GROUP", ""});
  ident({"GAMMA", 603, "GROUP", ""});
  ident({"DELTA", 604, "GROUP", ""});
  ident({"EVE", 605, "USER", ""});
  usage(1, "MEMBER", "ADAM", "_SYSTEM", "YES");  // in PUBLIC: not listed
  usage(601, "MEMBER", "ADAM", "BOB");
  usage(601, "MEMBER", "ADAM", "EVE");           // the same group twice
  usage(602, "MEMBER", "PUBLIC", "BOB", "YES");  // through PUBLIC, grantable
  usage(603, "MEMBER", "EVE", "BOB");            // another ident's
  usage(604, "DOMAIN", "ADAM", "BOB");           // no membership
  usage(605, "MEMBER", "ADAM", "BOB");           // on a user, not a group
  const std::string name = "ADAM";
  std::int32_t end = 0;
  const auto groups = rows_of(
      [&](std::int32_t* s, NameBuffer& out, Found& f) {
        std::uint8_t option = 0;
        ddgmp1_c(s, text(name), length(name), &f.id, out.bytes.data(), &out.length, &option);
        f.kind = option;
      },
      end);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(groups, (std::vector<Found>{{601, "ALPHA", 'N'}, {602, "BETA", 'Y'}}));
}

// The usage privileges one grantor gave one grantee, with their kinds by the code table.
TEST_F(IdentRows, GrantsBetweenTwoIdents) {
  usage(800, "DOMAIN", "EVE", "ADAM");
  usage(801, "SEQUENCE", "EVE", "ADAM", "YES");
  usage(802, "COLLATION", "EVE", "ADAMS");
  usage(803, "DOMAIN", "EVA", "ADAM");
  usage(804, "TABLE", "EVE", "ADAM");
  const std::string grantee = "EVE", grantor = "ADAM";
  std::int32_t end = 0;
  const auto grants = rows_of(
      [&](std::int32_t* s, NameBuffer&, Found& f) {
        ddgpr1_c(s, &f.kind, &f.id, text(grantee), length(grantee), text(grantor), length(grantor));
      },
      end);
  EXPECT_EQ(end, 1);
  EXPECT_EQ(grants, (std::vector<Found>{{800, "", 6}, {801, "", 9}, {804, "", 5}}));
}

}  // namespace
}  // namespace tavik::testing
