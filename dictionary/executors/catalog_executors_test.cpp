/*
 * Runs the catalog executors against a started engine and checks what they leave in the catalog,
 * the work area, the collation pool and the running sequences. A test opens a dictionary work with
 * work_as, puts the rows it needs, moves to the next statement and calls an executor through a
 * fixture helper that builds its status record and lengths. It closes the work with end_work,
 * where true rolls back and false commits. The sequence tests also call the sequence service
 * directly, outside a work too, so catalog rows and running state can be compared. A derived
 * fixture adds the lock and release of a sequence.
 */
#include "dictionary/executors/catalog_executors.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "dictionary/executors/executor_test_texts.h"
#include "dictionary/primitives/domains.h"
#include "dictionary/primitives/objects.h"
#include "dictionary/executors/executor_work_test_support.h"
#include "services/sequences/sequences.h"
#include "types/collation/collation_pool.h"

namespace tavik::testing::catalog_executors_test {
namespace {

namespace ex = dictionary::executors;
namespace wa = dictionary::ddwork::work_area;
namespace seq = services::sequences;

using executor_texts::bytes_of;
using executor_texts::length_of;
using executor_texts::national;

// A national text without its trailing blanks.
std::string without_blanks(std::string text) {
  // The explicit length 2 keeps the zero byte in the set; a plain literal would end before it. For
  // a text of nothing but blanks the search gives npos, and npos + 1 is 0, so the whole text is
  // erased.
  text.erase(text.find_last_not_of(std::string_view("\0 ", 2)) + 1);
  return text;
}

// The executors run in the dictionary work of the thread's session, as the ident the test
// names; catalog rows are written and read as the session's next statement.
class CatalogExecutors : public ExecutorWorkTest {
 protected:
  std::vector<std::int32_t> structures() const override {
    return {sysid_of("SCHEMATA"), sysid_of("SYNONYMS"), sysid_of("COLLATIONS"), sysid_of("COLLATE_DEFS"),
            sysid_of("OBJECT_OBJECT_USE")};
  }

  // The executors take their new ids from the internal id sequence.
  void SetUp() override {
    ExecutorWorkTest::SetUp();
    // A fatal failure in the base SetUp returns from that function alone, so it has to be tested
    // here before the session is used.
    if (HasFatalFailure()) return;
    next_statement();
    sequence_rows(seq::sysid_sequence);
    end();
  }

  // The session block's word dducom leads to the work area, and the second pw reads word k there,
  // so this needs an open dictionary work.
  std::int32_t area_word(std::int32_t k) const { return pw(pw(usr_, usr_block::dducom), k); }
  std::string area_name(std::int32_t at, std::int32_t length_at) const {
    // A name lies in the work area as bytes starting at word `at`, so the address of that word is
    // the start of the text. Its byte length is in a separate word, and no zero byte is looked
    // for.
    const auto* text = reinterpret_cast<const char*>(&pw(pw(usr_, usr_block::dducom), at));
    return {text, static_cast<std::size_t>(area_word(length_at))};
  }
  std::string default_schema() const { return area_name(wa::default_schema, wa::default_schema_length); }

  // The table a name stands for (ddgtb1): status, id and result kind.
  std::array<std::int32_t, 3> table_named_by(std::string_view schema, std::string_view name) {
    // ddgtb1 takes writable buffers and lengths, so the names are copied. The copies are not
    // bounds-checked: a name must fit in 128 bytes.
    std::array<std::uint8_t, 128> s{};
    std::array<std::uint8_t, 128> n{};
    std::ranges::copy(schema, s.begin());
    std::ranges::copy(name, n.begin());
    std::int32_t schema_length = length_of(schema);
    std::int32_t name_length = length_of(name);
    std::int32_t id = 0;
    std::int32_t kind = 0;
    next_statement();
    auto st = status();
    ddgtb1(st.data(), s.data(), &schema_length, n.data(), &name_length, &id, &kind);
    return {st[0], id, kind};
  }
  // For a schema, OBJECT_SCHEMA holds the owning ident and OBJECT_NAME the schema's own name. The
  // ownership test depends on that pairing. No SCHEMATA row is written.
  void schema_row(std::int32_t id, std::string_view owner, std::string_view name) {
    put("OBJECTS", {{"OBJECT_SYSID", id},
                    {"OBJECT_TYPE", "SCHEMA"},
                    {"OBJECT_SCHEMA", std::string(owner)},
                    {"OBJECT_NAME", std::string(name)}});
  }

  // --- The executors ---
  std::pair<std::int32_t, std::int32_t> create_schema(std::string_view name) {
    auto s = status();
    const std::int32_t length = length_of(name);
    const std::int32_t unused = 0;
    std::int32_t id = 0;
    v82_ddcsc3(s.data(), bytes_of(name), &length, &unused, &id);
    return {s[0], id};
  }
  std::int32_t end_schema() {
    auto s = status();
    // ddesc3 writes the status word on failure alone, so the 0 of a successful end is the one the
    // fresh record started with. A reused record would show an older result.
    ddesc3(s.data());
    return s[0];
  }
  std::int32_t create_synonym(std::string_view schema, std::string_view name, std::string_view target_schema,
                              std::string_view target) {
    auto s = status();
    const std::array<std::int32_t, 4> n{length_of(schema), length_of(name), length_of(target_schema),
                                        length_of(target)};
    v82_ddcsy3(s.data(), bytes_of(schema), &n[0], bytes_of(name), &n[1], bytes_of(target_schema), &n[2],
               bytes_of(target), &n[3]);
    return s[0];
  }
  std::int32_t create_collation(std::string_view schema, std::string_view name, std::string_view rules,
                                std::string_view base_schema = "INFORMATION_SCHEMA",
                                std::string_view base = "_SYSTEM") {
    auto s = status();
    // The stored form must stay alive in a local during the call. The length passed is that of
    // `rules`, in characters, not that of `text`: "& a < b" gives 7 while its stored form has 21
    // bytes. This holds for rules of one byte a character.
    const std::string text = national(rules);
    const std::array<std::int32_t, 5> n{length_of(schema), length_of(name), length_of(rules),
                                        length_of(base_schema), length_of(base)};
    ddccu3(s.data(), bytes_of(schema), &n[0], bytes_of(name), &n[1], bytes_of(text), &n[2],
           bytes_of(base_schema), &n[3], bytes_of(base), &n[4]);
    return s[0];
  }
  std::int32_t alter_sequence(std::string_view schema, std::string_view name, std::int32_t value) {
    auto s = status();
    const std::array<std::int32_t, 2> n{length_of(schema), length_of(name)};
    ddase3(s.data(), bytes_of(schema), &n[0], bytes_of(name), &n[1], &value);
    return s[0];
  }
  // The id of the object of a kind, schema and name (0 when none), read through OBJECTS.
  std::int32_t collation_id(std::string_view schema, std::string_view name) {
    // Moves to the next statement first, so a test can call it straight after the executor whose
    // rows it looks for. A failed lookup is also reported as 0.
    next_statement();
    auto s = status();
    std::int32_t id = 0;
    ddgci1_c(s.data(), bytes_of(schema), length_of(schema), bytes_of(name), length_of(name), 1, &id);
    return s[0] == 0 ? id : 0;
  }
  // NEXT VALUE of sequence `id` (status and value).
  std::pair<std::int32_t, std::int32_t> next_value(std::int32_t id) {
    std::array<std::int32_t, 2> record{0, usr_};
    std::int32_t value = 0;
    dssequencevalue3_c(record.data(), id, 1, &value);
    return {record[0], value};
  }
  // A sequence of schema S from `start` to `limit` by `increment` that has delivered no value.
  void sequence(std::int32_t id, std::int32_t start, std::int32_t limit, std::int32_t increment) {
    // The name is derived from the id, so sequence 7001 is S.Q7001. CURRENT_VALUE is left out of
    // the SEQUENCES row, which is what marks a sequence that has delivered nothing.
    put("OBJECTS", {{"OBJECT_SYSID", id},
                    {"OBJECT_TYPE", "SEQUENCE"},
                    {"OBJECT_SCHEMA", "S"},
                    {"OBJECT_NAME", "Q" + std::to_string(id)}});
    put("SEQUENCES", {{"SEQUENCE_SYSID", id},
                      {"IS_UNIQUE", "YES"},
                      {"START_VALUE", start},
                      {"MAX_VALUE", limit},
                      {"INCREMENT_VALUE", increment},
                      {"IS_EXHAUSTED", "NO"},
                      {"CYCLES", 0}});
  }
  Value catalog_value(std::int32_t sequence_id) {
    // A missing row comes back as Null, so a comparison with a number fails instead of reading an
    // empty optional.
    const auto row = seen("SEQUENCES", {{"SEQUENCE_SYSID", sequence_id}}, {{"CURRENT_VALUE", 0}});
    return row ? row->front() : Value{Null{}};
  }
};

// --- CREATE SCHEMA ---------------------------------------------------------------------------

TEST_F(CatalogExecutors, CreateSchemaRefusesReservedTakenAndUnprivileged) {
  struct Case {
    std::string_view ident, schema;
    bool privileged;
    std::int32_t result;
  };
  // The refused names come with the privilege granted, so no_privilege cannot stand in for
  // name_taken. Trailing blanks do not make a reserved name free, as "SYSTEM  " shows. FRESH
  // appears twice with the privilege as the sole difference.
  const std::vector<Case> cases = {
      {"ADAM", "PUBLIC", true, ex::create_schema::name_taken},
      {"ADAM", "SYSTEM  ", true, ex::create_schema::name_taken},
      {"ADAM", "_SYSTEM", true, ex::create_schema::name_taken},
      {"ADAM", "TAKEN", true, ex::create_schema::name_taken},
      {"ADAM", "FIPS_DOCUMENTATION", true, ex::create_schema::name_taken},
      {"ADAM", "INFO_SCHEM", true, ex::create_schema::name_taken},
      {"ADAM", "TAVIK", true, ex::create_schema::name_taken},
      {"ADAM", "FRESH", false, ex::create_schema::no_privilege},
      {"SYSTEM", "OLD_INFO_SCHEMA", true, 0},
      {"ADAM", "FRESH", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ident) + " " + std::string(c.schema));
    work_as(c.ident);
    // Put again for each case because the rollback at the end of the loop removes it. The owner is
    // EVE, so the name counts as taken whoever owns it.
    schema_row(5001, "EVE", "TAKEN");
    if (c.privileged) usage_row(0, "SCHEMA", c.ident);
    next_statement();
    const auto [result, id] = create_schema(c.schema);
    EXPECT_EQ(result, c.result);
    // A refusal must leave the session outside a schema definition; otherwise later objects
    // without a schema would go to a schema that was not created.
    EXPECT_EQ(area_word(wa::schema_definition), c.result == 0 ? 1 : 0);
    if (c.result == 0) {
      EXPECT_EQ(object(id), (std::vector<Value>{"SCHEMA", std::string(c.ident), std::string(c.schema)}));
      EXPECT_TRUE(seen("SCHEMATA", {{"SCHEMA_SYSID", id}}, {{"DEF_CHARSET_SYSID", 0}}).has_value());
    }
    end_work(true);
  }
}

// The IDENT privilege serves when the SCHEMA privilege is missing; the new schema is the
// default schema until the end of CREATE SCHEMA, and the ident's own name after it.
TEST_F(CatalogExecutors, CreateSchemaMakesItTheDefaultSchemaUntilItsEnd) {
  work_as("ADAM");
  usage_row(0, "IDENT", "ADAM");
  next_statement();
  const auto [result, id] = create_schema("S");
  ASSERT_EQ(result, 0);
  EXPECT_EQ(default_schema(), "S");
  EXPECT_EQ(area_word(wa::new_schema_id), id);
  EXPECT_EQ(area_word(wa::defined_schema_id), id);
  EXPECT_EQ(area_name(wa::object_schema, wa::object_schema_length), "S");
  // A synonym without a schema goes into the schema being created.
  put("OBJECTS", {{"OBJECT_SYSID", 6001},
                  {"OBJECT_TYPE", "BASE TABLE"},
                  {"OBJECT_SCHEMA", "EVE"},
                  {"OBJECT_NAME", "T"}});
  next_statement();
  // The empty schema stands for the default schema, now S. The target has to be named in full
  // because T belongs to EVE.
  ASSERT_EQ(create_synonym("", "ST", "EVE", "T"), 0);
  // Looking up the synonym yields the id of the table behind it, 6001, not an id of the synonym
  // itself; the kind 2 goes with a name reached that way.
  EXPECT_EQ(table_named_by("S", "ST"), (std::array<std::int32_t, 3>{0, 6001, 2}));
  EXPECT_EQ(end_schema(), 0);
  EXPECT_EQ(default_schema(), "ADAM");
  EXPECT_EQ(area_word(wa::schema_definition), 0);
  end_work(true);
}

// Without a dictionary work every executor answers -19075.
TEST_F(CatalogExecutors, EveryExecutorNeedsTheWorkArea) {
  // No work_as comes before these calls, so the session has no work area, and each call must find
  // that out before it looks at its names. None of the objects named here exist.
  EXPECT_EQ(create_schema("S").first, ex::code::no_work_area);
  EXPECT_EQ(end_schema(), ex::code::no_work_area);
  EXPECT_EQ(create_synonym("S", "X", "S", "T"), ex::code::no_work_area);
  EXPECT_EQ(create_collation("S", "C", "& a < b"), ex::code::no_work_area);
  EXPECT_EQ(alter_sequence("S", "Q", 1), ex::code::no_work_area);
  std::array<std::uint8_t, 128> name{};
  std::int32_t length = 0;
  auto s = status();
  ddcso2(s.data(), name.data(), &length);
  EXPECT_EQ(s[0], ex::code::no_work_area);
}

// The ownership test: the default schema must own the schema; an empty name stands for the
// default schema, whose name comes back.
TEST_F(CatalogExecutors, SchemaOwnershipFollowsTheDefaultSchema) {
  work_as("ADAM");
  schema_row(5001, "ADAM", "MINE");
  schema_row(5002, "EVE", "HERS");
  // The ident's own name as a schema, owned by itself. It is what the empty name stands for in the
  // last case.
  schema_row(5003, "ADAM", "ADAM");
  struct Case {
    std::string_view schema;
    std::int32_t result;
  };
  // A schema that does not exist gives the same 1 as one owned by somebody else, so a caller
  // cannot tell NONE from HERS by the result.
  for (const Case& c : {Case{"MINE", 0}, Case{"HERS", 1}, Case{"NONE", 1}, Case{"", 0}}) {
    SCOPED_TRACE(c.schema);
    std::array<std::uint8_t, 128> name{};
    std::memcpy(name.data(), c.schema.data(), c.schema.size());
    // Both name and length are input and output. For the empty case the length goes in as 0 and
    // comes back as 4, with ADAM in the buffer.
    std::int32_t length = length_of(c.schema);
    next_statement();
    auto s = status();
    ddcso2(s.data(), name.data(), &length);
    EXPECT_EQ(s[0], c.result);
    if (c.schema.empty()) {
      EXPECT_EQ(std::string(reinterpret_cast<const char*>(name.data()), length), "ADAM");
      EXPECT_EQ(name[length], 0);
    }
  }
  end_work(true);
}

// --- CREATE SYNONYM --------------------------------------------------------------------------

TEST_F(CatalogExecutors, CreateSynonymRefusals) {
  work_as("ADAM");
  schema_row(5001, "ADAM", "MINE");
  schema_row(5002, "EVE", "HERS");
  put("OBJECTS", {{"OBJECT_SYSID", 6001},
                  {"OBJECT_TYPE", "BASE TABLE"},
                  {"OBJECT_SCHEMA", "HERS"},
                  {"OBJECT_NAME", "T"}});
  struct Case {
    std::string_view schema, name, target;
    std::int32_t result;
  };
  // The order matters, since nothing is rolled back between the cases: the third creates MINE.X
  // and the fourth meets it. ADAM may point a synonym at a table in HERS, which EVE owns; what he
  // must own is the schema the synonym goes into.
  const std::vector<Case> cases = {
      {"MINE", "X", "MISSING", ex::create_synonym::no_target},
      {"HERS", "X", "T", ex::create_synonym::not_owner},
      {"MINE", "X", "T", 0},
      {"MINE", "X", "T", ex::create_synonym::name_taken},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.schema) + "." + std::string(c.name) + " for " + std::string(c.target));
    next_statement();
    EXPECT_EQ(create_synonym(c.schema, c.name, "HERS", c.target), c.result);
  }
  EXPECT_EQ(table_named_by("MINE", "X"), (std::array<std::int32_t, 3>{0, 6001, 2}))
      << "the synonym of HERS.T";
  end_work(true);
}

// --- CREATE COLLATION ------------------------------------------------------------------------

TEST_F(CatalogExecutors, CreateCollationRefusals) {
  work_as("ADAM");
  schema_row(5001, "ADAM", "MINE");
  schema_row(5002, "EVE", "HERS");
  struct Case {
    std::string_view schema, name, rules, base_schema, base;
    std::int32_t result;
  };
  // The failing definition comes last because its rows stand until the work is rolled back, and a
  // further case named C would meet them. It also shows that _SYSTEM is found with an empty base
  // schema, as the refusal is not no_base.
  const std::vector<Case> cases = {
      {"HERS", "C", "& a < b", "", "_SYSTEM", ex::create_collation::not_owner},
      {"MINE", "C", "& a < b", "MINE", "MISSING", ex::create_collation::no_base},
      {"MINE", "C", "& a <", "", "_SYSTEM", ex::create_collation::not_loadable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rules);
    next_statement();
    EXPECT_EQ(create_collation(c.schema, c.name, c.rules, c.base_schema, c.base), c.result);
  }
  end_work(true);
}

// A definition that does not compile leaves no row once the work is rolled back; based on
// _SYSTEM of INFORMATION_SCHEMA a collation records no base.
TEST_F(CatalogExecutors, CollationRowsAndTheirRollback) {
  work_as("ADAM");
  schema_row(5001, "ADAM", "MINE");
  // The schema row is committed in a work of its own, so that rolling back the BAD collation below
  // leaves MINE in place for GOOD.
  end_work(false);
  work_as("ADAM");
  ASSERT_EQ(create_collation("MINE", "BAD", "& a <"), ex::create_collation::not_loadable);
  // The id is kept because after the rollback the name no longer leads to it, and the definition
  // rows are looked up by id.
  const std::int32_t bad = collation_id("MINE", "BAD");
  EXPECT_NE(bad, 0) << "the rows stand until the rollback";
  end_work(true);
  work_as("ADAM");
  EXPECT_EQ(collation_id("MINE", "BAD"), 0);
  EXPECT_FALSE(
      seen("COLLATE_DEFS", {{"COLLATION_SYSID", bad}, {"COLLATION_SEQNO", 1}}, {{"COLLATION_SEQNO", 0}}));

  next_statement();
  ASSERT_EQ(create_collation("MINE", "GOOD", "& a < b"), 0);
  const std::int32_t good = collation_id("MINE", "GOOD");
  ASSERT_NE(good, 0);
  // The 0 says that no base is recorded, and 7 is the length of "& a < b" in characters, not its
  // 21 stored bytes.
  EXPECT_EQ(seen("COLLATE_DEFS", {{"COLLATION_SYSID", good}, {"COLLATION_SEQNO", 1}},
                 {{"FROM_COLLATION_SYSID", 0}, {"COLLATION_DEF_CHAR_LENGTH", 0}, {"COLLATION_DEF", ""}}),
            (std::vector<Value>{0, 7, national("& a < b")}));
  EXPECT_TRUE(seen("COLLATIONS", {{"COLLATION_SYSID", good}}, {{"CHARSET_SYSID", 0}}).has_value());
  // Creation grants the collation to PUBLIC as well as to ADAM, both times with the right to grant
  // it on and with _SYSTEM as the grantor.
  for (const std::string_view grantee : {"ADAM", "PUBLIC"}) {
    EXPECT_EQ(seen("USAGE_PRIVILEGES",
                   {{"OBJECT_SYSID", good},
                    {"OBJECT_PRIVILEGE", "COLLATION"},
                    {"GRANTEE", std::string(grantee)},
                    {"GRANTOR", "_SYSTEM"}},
                   {{"IS_GRANTABLE", ""}}),
              std::vector<Value>{"YES"})
        << grantee;
  }
  std::array<std::int32_t, 2> s{};
  CompiledCollation* loaded = nullptr;
  // The lookup does not load a collation that is missing from the pool, so a 0 here means CREATE
  // COLLATION itself put it there, before any commit of this work.
  csplookup1_c(s.data(), &loaded, good);
  EXPECT_EQ(s[0], 0) << "loaded into the collation pool";
  end_work(true);
}

// A collation built on another: its definition is the base's followed by its own text, in
// pieces of 800 characters once it is long, and it records its use of the base.
TEST_F(CatalogExecutors, ACollationFromABaseJoinsTheDefinitions) {
  work_as("ADAM");
  schema_row(5001, "ADAM", "MINE");
  next_statement();
  const std::string base_rules = "& a < b";
  ASSERT_EQ(create_collation("MINE", "BASE", base_rules), 0);
  const std::int32_t base = collation_id("MINE", "BASE");
  struct Case {
    std::string_view name;
    std::string own;
  };
  // The own text starts with a blank because the two definitions are joined with nothing added
  // between them. SHORT comes to 7 + 8 = 15 characters and one piece. LONG comes to 7 + 8 + 900 =
  // 915 characters and two pieces, of 800 and 115.
  const std::vector<Case> cases = {{"SHORT", " & c < d"}, {"LONG", " & c < d" + std::string(900, ' ')}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    next_statement();
    ASSERT_EQ(create_collation("MINE", c.name, c.own, "MINE", "BASE"), 0);
    const std::int32_t id = collation_id("MINE", c.name);
    const std::string whole = national(base_rules + c.own);
    const auto characters = static_cast<std::int32_t>(whole.size() / 3);
    // Pieces are numbered from 1, and the division rounds up: (15 + 799) / 800 is 1 and (915 +
    // 799) / 800 is 2.
    for (std::int32_t k = 1; k <= (characters + 799) / 800; ++k) {
      SCOPED_TRACE(k);
      const auto piece =
          seen("COLLATE_DEFS", {{"COLLATION_SYSID", id}, {"COLLATION_SEQNO", k}},
               {{"FROM_COLLATION_SYSID", 0}, {"COLLATION_DEF_CHAR_LENGTH", 0}, {"COLLATION_DEF", ""}});
      ASSERT_TRUE(piece.has_value());
      EXPECT_EQ((*piece)[0], Value{base});
      // Each piece carries the length of the whole definition, so both rows of LONG say 915.
      EXPECT_EQ((*piece)[1], Value{characters});
      // The read-back drops a piece's trailing blanks.
      EXPECT_TRUE(without_blanks(std::get<std::string>((*piece)[2])) ==
                  without_blanks(whole.substr(static_cast<std::size_t>(k - 1) * 2400, 2400)));
    }
    EXPECT_TRUE(seen("OBJECT_OBJECT_USE",
                     {{"OBJECT_SYSID", base},
                      {"OBJECT_TYPE", "COLLATION"},
                      {"USED_BY_SYSID", id},
                      {"USED_BY_TYPE", "COLLATION"}},
                     {{"OBJECT_SYSID", 0}}))
        << "the use of the base";
  }
  end_work(true);
}

// --- ALTER SEQUENCE --------------------------------------------------------------------------

TEST_F(CatalogExecutors, AlterSequenceRefusals) {
  work_as("ADAM");
  schema_row(5001, "ADAM", "S");
  schema_row(5002, "EVE", "HERS");
  sequence(7001, 1, 100, 1);
  struct Case {
    std::string_view schema, name;
    std::int32_t value, result;
  };
  // HERS holds no Q7001, yet the answer is not_owner, so the schema's ownership is tested before
  // the sequence is looked up. The values 0 and 101 lie one step outside the range 1 to 100.
  const std::vector<Case> cases = {
      {"S", "MISSING", 5, ex::alter_sequence::no_sequence},
      {"HERS", "Q7001", 5, ex::alter_sequence::not_owner},
      {"S", "Q7001", 0, ex::alter_sequence::out_of_range},
      {"S", "Q7001", 101, ex::alter_sequence::out_of_range},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
    next_statement();
    EXPECT_EQ(alter_sequence(c.schema, c.name, c.value), c.result);
  }
  end_work(true);
}

// The restart value is the one just before the new start, wrapped to the far bound where
// the subtraction leaves the 32-bit range; a start outside the range gives 3.
TEST_F(CatalogExecutors, TheRestartValueLiesJustBeforeTheStart) {
  constexpr std::int32_t low = std::numeric_limits<std::int32_t>::min();
  constexpr std::int32_t high = std::numeric_limits<std::int32_t>::max();
  struct Case {
    std::int32_t start, limit, increment, value, status, before;
  };
  // The value handed back is the start minus the increment: 50 - 1 = 49, and 50 - (-1) = 51 for a
  // falling sequence. It may lie outside the sequence's own range, as 1 - 5 = -4 does. For the
  // lowest 32-bit start, minus 1 wraps to the highest. In the refused cases `before` is not
  // compared.
  const std::vector<Case> cases = {
      {1, 100, 1, 50, 0, 49},        {1, 100, 5, 1, 0, -4},   {100, 1, -1, 50, 0, 51},
      {1, 100, 1, 0, 3, 0},          {100, 1, -1, 101, 3, 0}, {low, high, 1, low, 0, high},
      {high, low, -1, high, 0, low},
  };
  std::int32_t id = 7100;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + ".." + std::to_string(c.limit) + " by " +
                 std::to_string(c.increment) + " at " + std::to_string(c.value));
    work_as("ADAM");
    sequence(++id, c.start, c.limit, c.increment);
    // Committed first, so that the rollback further down undoes the restart alone and the sequence
    // still exists for the NEXT VALUE after it.
    end_work(false);
    work_as("ADAM");
    std::array<std::int32_t, 2> record{0, usr_};
    std::int32_t entry = 0;
    // A copy, because dsseqalter3_c takes the new start in this word and returns the value before
    // it in the same word.
    std::int32_t value = c.value;
    dsseqalter3_c(record.data(), id, &entry, &value);
    EXPECT_EQ(record[0], c.status);
    if (c.status == 0) {
      EXPECT_EQ(value, c.before);
      EXPECT_EQ(pw(entry, seq::entry::state), seq::mode::lock);
      EXPECT_EQ(next_value(id).first, seq::code::locked) << "locked until the end of the work";
    }
    end_work(true);
    EXPECT_EQ(next_value(id).first, 0) << "the rollback unlocked it";
  }
}

// The end of the work completes a restart once: an entry it no longer finds locked, or none,
// is dropped from the list with 1.
TEST_F(CatalogExecutors, ARestartNoLongerPendingIsDropped) {
  work_as("ADAM");
  sequence(7201, 1, 100, 1);
  end_work(false);
  work_as("ADAM");
  std::array<std::int32_t, 2> record{0, usr_};
  std::int32_t entry = 0;
  std::int32_t value = 10;
  dsseqalter3_c(record.data(), 7201, &entry, &value);
  ASSERT_EQ(record[0], 0);
  end_work(false);
  // The commit has already completed the restart, so the sequence delivers the new start, 10, and
  // its entry is no longer locked when it is offered again below.
  EXPECT_EQ(next_value(7201), std::pair(0, 10));
  for (const std::int32_t given : {entry, 0}) {
    std::int32_t kept = given;
    auto s = status();
    dsseqrestart3_c(s.data(), &kept, 0);
    EXPECT_EQ(s[0], seq::restart_dropped) << given;
    EXPECT_EQ(kept, 0);
  }
  EXPECT_EQ(next_value(7201), std::pair(0, 11)) << "the completed restart is not applied again";
}

// --- Sequences locked by the dictionary ------------------------------------------------------

// What dssequencelock3_c answers: its result and the definition words in argument order.
struct SequenceLock {
  std::int32_t result = 0;
  // The state is -1 while no value has been handed out, 0 once one has, and 1 when the sequence is
  // used up. With -1 the value word holds the initial value, which is still to be delivered; with
  // 0 it holds the last one delivered.
  std::array<std::int32_t, 7> definition{};  // initial, limit, increment, cycles, state, value, cycle count
};

// Plays the part of the dictionary towards a running sequence: it takes the lock, hands out values
// on its own account and reports on release where it stopped.
class SequenceLocks : public CatalogExecutors {
 protected:
  SequenceLock lock(std::int32_t id) {
    SequenceLock l;
    std::array<std::int32_t, 2> record{0, usr_};
    auto& d = l.definition;
    dssequencelock3_c(record.data(), id, &d[0], &d[1], &d[2], &d[3], &d[4], &d[5], &d[6]);
    l.result = record[0];
    return l;
  }
  std::int32_t unlock(std::int32_t id, bool changed, std::int32_t state, std::int32_t value,
                      std::int32_t cycle_count = 0) {
    // The first word is an input here: 0 has the state, value and cycle count taken over, and 1
    // releases the sequence as it was, whatever those arguments say.
    std::array<std::int32_t, 2> record{changed ? 0 : 1, usr_};
    dssequenceunlock3_c(record.data(), id, state, value, cycle_count);
    return record[0];
  }
  std::pair<std::int32_t, std::int32_t> current_value(std::int32_t id) {
    // The first word of the record chooses the request: seq::current_value asks for the session's
    // CURRENT VALUE, where the 0 in next_value asks for the next one.
    std::array<std::int32_t, 2> record{seq::current_value, usr_};
    std::int32_t value = 0;
    dssequencevalue3_c(record.data(), id, 1, &value);
    return {record[0], value};
  }
  // Reads the committed row in a short work of its own that is rolled back, so no work may be left
  // open around the call.
  Value stored(std::int32_t id) {
    work_as("ADAM");
    const Value v = catalog_value(id);
    end_work(true);
    return v;
  }
  void committed_sequence(std::int32_t id, std::int32_t start, std::int32_t limit, std::int32_t increment) {
    work_as("ADAM");
    sequence(id, start, limit, increment);
    end_work(false);
  }
};

// The lock hands the definition to the dictionary and refuses NEXT VALUE until the release,
// which writes where the dictionary stopped into the catalog and makes it the session's
// CURRENT VALUE; the next value follows it and reserves a new block.
TEST_F(SequenceLocks, ValuesHandedOutByTheDictionaryAreKept) {
  constexpr std::int32_t id = 7301;
  committed_sequence(id, 1, 1000000, 2);
  const SequenceLock l = lock(id);
  ASSERT_EQ(l.result, 0);
  EXPECT_EQ(l.definition, (std::array<std::int32_t, 7>{1, 1000000, 2, 0, -1, 1, 0}));
  EXPECT_EQ(next_value(id).first, seq::code::locked);
  EXPECT_EQ(lock(id).result, seq::code::locked) << "one lock at a time";
  // Reports that the dictionary has handed out values up to 7, that is 1, 3, 5 and 7 with the
  // increment 2.
  ASSERT_EQ(unlock(id, true, 0, 7), 0);
  EXPECT_EQ(stored(id), Value{7});
  EXPECT_EQ(current_value(id), std::pair(0, 7));
  EXPECT_EQ(next_value(id), std::pair(0, 9));
  // The catalog runs ahead of the delivered values by a block of 1000: 7 + 1000 * 2 = 2007,
  // although 9 was the value delivered.
  EXPECT_EQ(stored(id), Value{2007}) << "a new block beyond the dictionary's values";
  const SequenceLock again = lock(id);
  EXPECT_EQ(again.result, 0);
  EXPECT_EQ(again.definition[4], 0) << "it has handed out values";
  // The lock gives the last value delivered, 9, not the end of the reserved block that the catalog
  // holds.
  EXPECT_EQ(again.definition[5], 9);
  EXPECT_EQ(unlock(id, false, 0, 0), 0);
  EXPECT_EQ(next_value(id), std::pair(0, 11));
}

// A release without changes, or one that reports no value handed out, leaves the sequence
// where it was; one that reports it used up makes NEXT VALUE fail; a used-up sequence is not
// locked at all.
TEST_F(SequenceLocks, ReleasesThatChangeNothingAndUsedUpSequences) {
  struct Case {
    const char* what;
    bool changed;
    std::int32_t state;
    std::int32_t current;  // the status of CURRENT VALUE
    std::pair<std::int32_t, std::int32_t> next;
  };
  // The same value 5 is passed in each release, so the outcome depends on the flag and the state.
  // State 1 ends the sequence at 5 although its limit is 8, and it also gives the session a
  // CURRENT VALUE, which the other two do not.
  const std::vector<Case> cases = {
      {"unchanged", false, 0, seq::code::no_current_value, {0, 5}},
      {"no value handed out", true, -1, seq::code::no_current_value, {0, 5}},
      {"used up", true, 1, 0, {seq::code::no_further_value, 0}},
  };
  std::int32_t id = 7310;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    committed_sequence(++id, 5, 8, 1);
    ASSERT_EQ(lock(id).result, 0);
    ASSERT_EQ(unlock(id, c.changed, c.state, 5), 0);
    EXPECT_EQ(current_value(id).first, c.current);
    EXPECT_EQ(next_value(id), c.next);
  }
  committed_sequence(++id, 1, 2, 1);
  for (const std::int32_t v : {1, 2}) ASSERT_EQ(next_value(id), std::pair(0, v));
  EXPECT_EQ(next_value(id).first, seq::code::no_further_value);
  const SequenceLock l = lock(id);
  EXPECT_EQ(l.result, seq::code::no_further_value);
  EXPECT_EQ(l.definition[4], 1);
  // The refusal is also left in the return-code word of the session block, not just in the status
  // record.
  EXPECT_EQ(pw(usr_, exec::usr_block::rvec_rcode), seq::code::no_further_value);
  // Had the refused lock stayed in place, this second call would answer locked.
  EXPECT_EQ(lock(id).result, seq::code::no_further_value) << "the refused lock left it unlocked";
}

// --- End to end ------------------------------------------------------------------------------

// ALTER SEQUENCE restarts the running sequence when the dictionary work commits, and leaves
// it where it was when the work is rolled back.
TEST_F(CatalogExecutors, AlterSequenceRestartsAtCommitOnly) {
  constexpr std::int32_t id = 7001;
  work_as("ADAM");
  schema_row(5001, "ADAM", "S");
  sequence(id, 1, 1000000, 1);
  end_work(false);
  for (const std::int32_t expected : {1, 2, 3}) EXPECT_EQ(next_value(id), std::pair(0, expected));

  work_as("ADAM");
  ASSERT_EQ(alter_sequence("S", "Q7001", 500), 0);
  // The new start is pending until the work ends, and meanwhile the sequence delivers neither the
  // old values nor the new ones.
  EXPECT_EQ(next_value(id).first, seq::code::locked);
  end_work(true);
  EXPECT_EQ(next_value(id), std::pair(0, 4)) << "the rollback dropped the restart";

  work_as("ADAM");
  ASSERT_EQ(alter_sequence("S", "Q7001", 500), 0);
  // Inside the work the row already holds the value before the new start, 500 - 1 = 499, while the
  // running sequence waits for the commit.
  EXPECT_EQ(catalog_value(id), Value{499});
  end_work(false);
  EXPECT_EQ(next_value(id), std::pair(0, 500));
  EXPECT_EQ(next_value(id), std::pair(0, 501));
  work_as("ADAM");
  // The first NEXT VALUE after the restart reserved 1000 values from 499 on: 499 + 1000 * 1 =
  // 1499.
  EXPECT_EQ(catalog_value(id), Value{1499}) << "a block beyond the new start was reserved";
  end_work(true);
}

// CREATE SCHEMA, CREATE SYNONYM and CREATE COLLATION committed as dictionary works stay in
// the catalog, and the collation loads into the pool of a restarted engine.
TEST_F(CatalogExecutors, CommittedDefinitionsOutliveARestart) {
  work_as("ADAM");
  usage_row(0, "SCHEMA", "ADAM");
  put("OBJECTS", {{"OBJECT_SYSID", 6001},
                  {"OBJECT_TYPE", "BASE TABLE"},
                  {"OBJECT_SCHEMA", "EVE"},
                  {"OBJECT_NAME", "T"}});
  end_work(false);

  work_as("ADAM");
  const auto [result, schema] = create_schema("S");
  ASSERT_EQ(result, 0);
  next_statement();
  ASSERT_EQ(create_synonym("", "ST", "EVE", "T"), 0);
  next_statement();
  // With the schema left empty the collation goes into S, so this has to come before end_schema;
  // the lookup of S.C after the restart depends on it.
  ASSERT_EQ(create_collation("", "C", "& x < y"), 0);
  ASSERT_EQ(end_schema(), 0);
  end_work(false);

  stop_engine();
  ASSERT_EQ(start(en::start_mode::normal), 0);
  databanks_of_the_session();
  std::array<std::int32_t, 2> s{};
  CompiledCollation* loaded = nullptr;

  work_as("ADAM");
  EXPECT_EQ(object(schema), (std::vector<Value>{"SCHEMA", "ADAM", "S"}));
  const std::int32_t collation = collation_id("S", "C");
  ASSERT_NE(collation, 0);
  EXPECT_EQ(table_named_by("S", "ST"), (std::array<std::int32_t, 3>{0, 6001, 2}));
  end_work(true);

  csplookup1_c(s.data(), &loaded, collation);
  EXPECT_NE(s[0], 0) << "a new engine starts without it";
  auto load = status();
  // Loads this one collation by its id from the committed catalog rows, which proves that they
  // suffice to compile it again.
  dscol2_c(load.data(), lk::collation_mode::one, collation);
  EXPECT_EQ(load[0], 0);
  csplookup1_c(s.data(), &loaded, collation);
  EXPECT_EQ(s[0], 0);
}

}  // namespace
}  // namespace tavik::testing::catalog_executors_test
