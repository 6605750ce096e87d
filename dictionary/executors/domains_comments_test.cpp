/*
 * Runs the catalog entries for CREATE DOMAIN, its CHECK constraints and COMMENT against a small
 * set of dictionary rows, then judges them by result code, by the rows they leave and by the ids
 * they take. The fixture writes three schemas and works as ADAM. Its wrappers turn plain strings
 * into the buffers and lengths the entries take, start a new statement for each call, and hand
 * back the result and any new id. Order matters for the CHECK calls: they rely on the session
 * state left by the CREATE DOMAIN before them.
 */
#include "dictionary/executors/domains_comments.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/executors/catalog_executors.h"
#include "dictionary/executors/executor_test_texts.h"
#include "dictionary/executors/executor_work_test_support.h"
#include "dictionary/typecodes/type_codes.h"
#include "services/sequences/sequences.h"

namespace tavik::testing::domains_comments_test {
namespace {

namespace ex = dictionary::executors;
namespace wa = dictionary::ddwork::work_area;
namespace tc = dictionary::typecodes;

using executor_texts::bytes_of;
using executor_texts::length_of;
using executor_texts::national;

// CREATE DOMAIN and COMMENT in the dictionary work of the thread's session, as ADAM, who
// owns the schemas ADAM and ODBC; new ids come from the internal id sequence.
class DomainsAndComments : public ExecutorWorkTest {
 protected:
  // The sysids are looked up by name, so the list carries no numbers of its own. OBJECTS and
  // USAGE_PRIVILEGES, which the tests also read, are not named here.
  std::vector<std::int32_t> structures() const override {
    std::vector<std::int32_t> ids;
    for (const std::string_view name : {"SCHEMATA", "SYNONYMS", "COLLATIONS", "OBJECT_OBJECT_USE", "DOMAINS",
                                        "DOMAIN_CONSTRAINTS", "CHECK_CONSTRAINTS", "SOURCE_DEFINITION"}) {
      ids.push_back(sysid_of(name));
    }
    return ids;
  }

  void SetUp() override {
    ExecutorWorkTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this test the
    // rows below would be written into a half-built fixture.
    if (HasFatalFailure()) return;
    next_statement();
    sequence_rows(services::sequences::sysid_sequence);
    schema_row(5001, "ADAM", "ADAM");
    schema_row(5002, "ADAM", "ODBC");
    // A schema that exists but belongs to another ident, so that a refusal for ownership can be
    // told from one for a missing schema.
    schema_row(5003, "EVE", "HERS");
    end();
    ASSERT_NO_FATAL_FAILURE(work_as("ADAM"));
  }

  // For a SCHEMA row, OBJECT_SCHEMA holds the owner's name and OBJECT_NAME the schema's own:
  // ("ADAM", "ODBC") is the schema ODBC owned by ADAM. Swapping the two arguments would change who
  // owns what.
  void schema_row(std::int32_t id, std::string_view owner, std::string_view name) {
    write("OBJECTS", {{"OBJECT_SYSID", id},
                      {"OBJECT_TYPE", "SCHEMA"},
                      {"OBJECT_SCHEMA", std::string(owner)},
                      {"OBJECT_NAME", std::string(name)}});
  }
  // A missing row gives the text "(no row)", so it cannot pass for a row whose REMARKS are still
  // null.
  Value remarks(std::int32_t id) {
    const auto row = seen("OBJECTS", {{"OBJECT_SYSID", id}}, {{"REMARKS", ""}});
    return row ? row->front() : Value{"(no row)"};
  }

  // The defaults describe an INTEGER without length or scale, no CHECK, no collation and no
  // default, so a case names only what it is about. The views do not own their text, which must
  // outlive the call.
  struct Domain {
    std::string_view schema, name;
    std::array<std::int32_t, tc::type_spec::words> type = {tc::integer, -1, -1};
    std::int32_t checks = 0;
    std::string_view collation_schema = "", collation = "";
    std::string_view default_text = "";
  };
  // Status and the domain's id.
  std::pair<std::int32_t, std::int32_t> create_domain(const Domain& d) {
    next_statement();
    auto s = status();
    // The Level-2 word is always 1 here. A domain stored as not approved therefore got its NO from
    // the executor and not from the caller.
    const std::array<std::int32_t, ex::domain_words::words> words{d.type[0], d.type[1], d.type[2], d.checks, 1};
    const std::string default_text = national(d.default_text);
    // The default's length is taken from the plain text, because the entry counts characters while
    // the buffer holds three bytes for each. "0" goes over as 3 bytes with length 1.
    const std::array<std::int32_t, 5> n{length_of(d.schema), length_of(d.name), length_of(d.default_text),
                                        length_of(d.collation_schema), length_of(d.collation)};
    std::int32_t id = 0;
    ddcdo3(s.data(), &id, bytes_of(d.schema), &n[0], bytes_of(d.name), &n[1], words.data(), bytes_of(default_text),
           &n[2], bytes_of(d.collation_schema), &n[3], bytes_of(d.collation), &n[4]);
    return {s[0], id};
  }
  // Status and the constraint's id.
  std::pair<std::int32_t, std::int32_t> domain_check(std::int32_t domain, std::string_view name,
                                                     std::string_view clause, std::int32_t deferrable = 0) {
    next_statement();
    auto s = status();
    const std::string text = national(clause);
    const std::array<std::int32_t, 2> n{length_of(name), length_of(clause)};
    const std::int32_t deferred = 0;
    std::int32_t id = 0;
    v82_ddcdh3(s.data(), &domain, bytes_of(name), &n[0], bytes_of(text), &n[1], &deferrable, &deferred, &id);
    return {s[0], id};
  }
  // A `characters` of -2 means the remark's real length. It cannot be -1, which a test passes on
  // purpose as an invalid length.
  std::int32_t comment(std::int32_t kind, std::string_view schema, std::string_view name, std::string_view remark,
                       std::int32_t characters = -2) {
    next_statement();
    auto s = status();
    const std::string text = national(remark);
    const std::array<std::int32_t, 4> n{length_of(schema), length_of(name), 0,
                                        characters == -2 ? length_of(remark) : characters};
    // No column is named: a null buffer with length 0.
    v82_ddcmt3(s.data(), &kind, bytes_of(schema), &n[0], bytes_of(name), &n[1], nullptr, &n[2], bytes_of(text),
               &n[3]);
    return s[0];
  }
};

// ODBC's numbered domains take their fixed ids and none of the sequence, but only when their
// schema is named; every other domain takes one id and one for each CHECK it announces.
TEST_F(DomainsAndComments, DomainIdsAreFixedOnlyForNamedOdbcDomains) {
  struct Case {
    std::string_view schema, name;
    std::int32_t checks;
    std::int32_t fixed;  // 0: taken from the sequence
  };
  const std::vector<Case> cases = {
      {"ODBC", "GUID", 0, ex::fixed_domain_id::guid},
      {"ODBC", "TINYINT", 0, ex::fixed_domain_id::tinyint},
      {"ODBC", "BIT  ", 0, ex::fixed_domain_id::bit},
      {"ADAM", "GUID", 0, 0},
      {"", "BIT", 2, 0},
      {"ODBC", "OTHER", 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.schema) + "." + std::string(c.name));
    // Reading the sequence takes an id from it, which the sums below allow for. If `before` is
    // 100, the unnamed-schema BIT with 2 checks gets 101, its checks reserve 102 and 103, and
    // `after` is 104 = 101 + 1 + 2. With a fixed id nothing is taken in between, so `after` is
    // 101. No CHECK is added in this test, so the reservation happens in CREATE DOMAIN itself.
    const std::int32_t before = next_id();
    const auto [result, id] = create_domain({.schema = c.schema, .name = c.name, .checks = c.checks});
    ASSERT_EQ(result, 0);
    const std::int32_t after = next_id();
    if (c.fixed != 0) {
      EXPECT_EQ(id, c.fixed);
      EXPECT_EQ(after, before + 1);
    } else {
      EXPECT_EQ(id, before + 1);
      EXPECT_EQ(after, id + 1 + c.checks);
    }
    // An empty schema name ends up as ADAM, the ident's own, and trailing blanks are not part of
    // the stored name: "BIT  " must still get its fixed id and be stored as "BIT".
    const std::string schema = c.schema.empty() ? "ADAM" : std::string(c.schema);
    std::string name(c.name);
    name.erase(name.find_last_not_of(' ') + 1);
    EXPECT_EQ(object(id), (std::vector<Value>{"DOMAIN", schema, name}));
  }
}

// A domain with two CHECK constraints: the ids after the domain's, the system's name for the
// unnamed one, the rows, the work area, the creator's USAGE; a third CHECK or one for another
// domain is refused.
TEST_F(DomainsAndComments, DomainWithCheckConstraints) {
  const auto [result, id] =
      create_domain({.schema = "ADAM", .name = "AMOUNT", .type = {tc::decimal, 10, 2}, .checks = 2,
                     .default_text = "0"});
  ASSERT_EQ(result, 0);
  // Read before any CHECK is added, while the announced count is still the 2 from the type words.
  EXPECT_EQ(pw(pw(usr_, usr_block::dducom), wa::domain_id), id);
  EXPECT_EQ(pw(pw(usr_, usr_block::dducom), wa::domain_checks_announced), 2);
  // This refusal must cost nothing: the two valid calls after it still succeed and still get id +
  // 1 and id + 2.
  EXPECT_EQ(domain_check(id + 1, "", "VALUE > 0").first, ex::code::invalid_parameter) << "another domain";
  // Deferrable is 1 and the wrapper always passes 0 for initially deferred, hence the YES and NO
  // expected from DOMAIN_CONSTRAINTS.
  const auto first = domain_check(id, "", "VALUE > 0", 1);
  const auto second = domain_check(id, "POSITIVE", std::string(450, 'v'));
  ASSERT_EQ(first.first, 0);
  ASSERT_EQ(second.first, 0);
  EXPECT_EQ(first.second, id + 1);
  EXPECT_EQ(second.second, id + 2);
  EXPECT_EQ(domain_check(id, "", "VALUE < 9").first, ex::code::invalid_parameter) << "more than announced";
  EXPECT_EQ(object(id + 1),
            (std::vector<Value>{"CONSTRAINT", "ADAM", "SQL_DOMAIN_CHECK_" + std::to_string(id + 1)}));
  EXPECT_EQ(object(id + 2), (std::vector<Value>{"CONSTRAINT", "ADAM", "POSITIVE"}));
  EXPECT_EQ(seen("DOMAIN_CONSTRAINTS", {{"DOMAIN_SYSID", id}, {"CONSTRAINT_SYSID", id + 1}},
                 {{"IS_DEFERRABLE", ""}, {"INITIALLY_DEFERRED", ""}}),
            (std::vector<Value>{"YES", "NO"}));
  // The 9 characters of this clause fit in the CHECK_CLAUSE column, in national form. The 450 of
  // the second constraint do not, so that one is looked for under its own id as piece 1.
  EXPECT_EQ(seen("CHECK_CONSTRAINTS", {{"CONSTRAINT_SYSID", id + 1}}, {{"CHECK_CLAUSE", ""}}),
            (std::vector<Value>{national("VALUE > 0")}));
  EXPECT_TRUE(seen("SOURCE_DEFINITION",
                   {{"SOURCE_SYSID", id + 2}, {"COLUMN_NAME", " "}, {"SOURCE_TYPE", "CHECK"}, {"SEQUENCE_NO", 1}},
                   {{"SOURCE_LENGTH", 0}})
                  .has_value())
      << "a long clause lies in SOURCE_DEFINITION";
  EXPECT_EQ(seen("DOMAINS", {{"DOMAIN_SYSID", id}},
                 {{"DATA_TYPE", ""}, {"NUMERIC_PRECISION", 0}, {"NUMERIC_SCALE", 0}, {"DOMAIN_DEFAULT", ""},
                  {"ANY_CONSTRAINT", ""}}),
            (std::vector<Value>{"DECIMAL", 10, 2, national("0"), "YES"}));
  EXPECT_TRUE(seen("USAGE_PRIVILEGES",
                   {{"OBJECT_SYSID", id}, {"OBJECT_PRIVILEGE", "DOMAIN"}, {"GRANTEE", "ADAM"}, {"GRANTOR", "_SYSTEM"}},
                   {{"IS_GRANTABLE", ""}})
                  .has_value());
}

// A collation is looked for in the given schema, then in INFORMATION_SCHEMA. A built-in one
// keeps the domain's Level-2 approval and records no use; any other is used by the domain and
// clears the approval. Without one, a character domain has its character set's default.
TEST_F(DomainsAndComments, DomainCollations) {
  // The two collations lie in different schemas. The cases give no collation schema, so MINE is
  // found in ADAM, while LATIN is not there and must come from INFORMATION_SCHEMA.
  put("OBJECTS", {{"OBJECT_SYSID", 136}, {"OBJECT_TYPE", "COLLATION"}, {"OBJECT_SCHEMA", "INFORMATION_SCHEMA"},
                  {"OBJECT_NAME", "LATIN"}});
  put("OBJECTS", {{"OBJECT_SYSID", 7001}, {"OBJECT_TYPE", "COLLATION"}, {"OBJECT_SCHEMA", "ADAM"},
                  {"OBJECT_NAME", "MINE"}});
  struct Case {
    std::string_view name;
    std::int32_t type;
    std::string_view collation;
    Value stored;
    std::string level2;
    bool used;
  };
  // PLAIN and BUILTIN both store 136, once as the default and once by name. NUMBER stores 0, as an
  // integer has no collation. OWN differs from BUILTIN only in the collation it names, so its NO
  // comes from that collation alone.
  const std::vector<Case> cases = {
      {"PLAIN", tc::character, "", 136, "YES", false},
      {"NATIONAL", tc::national_character, "", 140, "NO", false},  // no Level-2 type
      {"NUMBER", tc::integer, "", 0, "YES", false},
      {"BUILTIN", tc::character, "LATIN", 136, "YES", false},
      {"OWN", tc::character, "MINE", 7001, "NO", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto [result, id] =
        create_domain({.schema = "ADAM", .name = c.name, .type = {c.type, 10, -1}, .collation = c.collation});
    ASSERT_EQ(result, 0);
    EXPECT_EQ(seen("DOMAINS", {{"DOMAIN_SYSID", id}}, {{"COLLATION_SYSID", 0}, {"IS_LEVEL2_APPROVED", ""}}),
              (std::vector<Value>{c.stored, c.level2}));
    // The key is the use of collation 7001 by this very domain, so a row left by an earlier case
    // cannot satisfy a later one.
    EXPECT_EQ(seen("OBJECT_OBJECT_USE",
                   {{"OBJECT_SYSID", 7001}, {"OBJECT_TYPE", "COLLATION"}, {"USED_BY_SYSID", id},
                    {"USED_BY_TYPE", "DOMAIN"}},
                   {{"OBJECT_SYSID", 0}})
                  .has_value(),
              c.used);
  }
}

// Each refusal leaves its rows to the rollback of the dictionary work, so each case names a
// domain of its own.
TEST_F(DomainsAndComments, CreateDomainRefusals) {
  // Takes the name that the name_taken case tries again, so it has to succeed before the loop.
  ASSERT_EQ(create_domain({.schema = "ADAM", .name = "USED"}).first, 0);
  namespace cd = ex::create_domain;
  struct Case {
    Domain domain;
    std::int32_t result;
  };
  // D4 and D5 name the same missing collation. D4 is an INTEGER by default and is refused for its
  // type, whether or not the collation exists; only the character domain D5 gets as far as
  // no_collation.
  const std::vector<Case> cases = {
      {{.schema = "HERS", .name = "D1"}, cd::not_owner},
      {{.schema = "ADAM", .name = "D2", .type = {99, -1, -1}}, cd::bad_type},
      {{.schema = "ADAM", .name = "D3", .type = {tc::character, 0, -1}}, cd::bad_type},
      {{.schema = "ADAM", .name = "USED"}, cd::name_taken},
      {{.schema = "ADAM", .name = "D4", .collation = "MISSING"}, cd::collation_not_allowed},
      {{.schema = "ADAM", .name = "D5", .type = {tc::character, 10, -1}, .collation = "MISSING"}, cd::no_collation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.domain.schema) + "." + std::string(c.domain.name));
    EXPECT_EQ(create_domain(c.domain).first, c.result);
  }
}

// COMMENT keeps 254 characters; a shadow's remarks need the SHADOW privilege, and a master
// file's name is no shadow.
TEST_F(DomainsAndComments, CommentOnObjectsAndShadows) {
  put("OBJECTS", {{"OBJECT_SYSID", 6001}, {"OBJECT_TYPE", "BASE TABLE"}, {"OBJECT_SCHEMA", "ADAM"}, {"OBJECT_NAME", "T"}});
  put("OBJECTS", {{"OBJECT_SYSID", 6002}, {"OBJECT_TYPE", "DATABANK"}, {"OBJECT_SCHEMA", "EVE"}, {"OBJECT_NAME", "DB"}});
  put("OBJECTS", {{"OBJECT_SYSID", 6003}, {"OBJECT_TYPE", "SHADOW"}, {"OBJECT_SCHEMA", "EVE"}, {"OBJECT_NAME", "SH"}});
  next_statement();
  // Databank DB has two file rows: the first carries the shadow name DB and the second, marked as
  // no master, carries SH. Both names are thus in the databank's rows, but only SH is a shadow.
  databank_row({.sysid = 6002, .name = "DB", .file = "db.dbf", .type = "TRANS", .shadow = "DB"});
  next_statement();
  databank_row({.sysid = 6002, .seqno = 1, .name = "DB", .file = "sh.dbf", .type = "TRANS", .master = "NO",
                .shadow = "SH"});

  const std::string long_remark(300, 'r');
  ASSERT_EQ(comment(6, "ADAM", "T", long_remark), 0);
  // Of 300 characters the first 254 stay. The cut counts characters, not bytes: the stored text is
  // 254 * 3 = 762 bytes long.
  EXPECT_EQ(remarks(6001), Value{national(long_remark.substr(0, ex::max_comment_characters))});

  namespace c = ex::comment;
  // The order of these steps carries the meaning. Without the privilege SH is refused and its
  // REMARKS stay null; once the privilege is granted, the refusal of DB can only come from its
  // being the master file. The accepted call names no schema, and ADAM does not own EVE's shadow,
  // so the privilege alone admits it.
  EXPECT_EQ(comment(ex::shadow_comment_kind, "", "SH", "note"), c::no_object) << "no SHADOW privilege";
  EXPECT_EQ(remarks(6003), Value{Null{}});
  usage_row(0, "SHADOW", "ADAM");
  EXPECT_EQ(comment(ex::shadow_comment_kind, "", "DB", "note"), c::no_object) << "the master file";
  EXPECT_EQ(comment(ex::shadow_comment_kind, "", "NONE", "note"), c::no_object);
  ASSERT_EQ(comment(ex::shadow_comment_kind, "", "SH", "note"), 0);
  EXPECT_EQ(remarks(6003), Value{national("note")});

  EXPECT_EQ(comment(6, "ADAM", "MISSING", "note"), c::no_object);
  EXPECT_EQ(comment(6, "HERS", "T", "note"), c::no_object) << "not the ident's schema";
  // 16 is the first kind past the range 1..15. The table and text are otherwise valid, so the kind
  // alone causes the error, as the negative length does in the next call.
  EXPECT_EQ(comment(16, "ADAM", "T", "note"), ex::code::invalid_parameter);
  EXPECT_EQ(comment(6, "ADAM", "T", "note", -1), ex::code::invalid_parameter);
}

}  // namespace
}  // namespace tavik::testing::domains_comments_test
