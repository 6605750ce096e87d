/*
 * Exercises v82_ddcid3 and v82_ddaid3 against the test dictionary and checks both the result word
 * and the catalog rows left behind. The fixture wraps each call in a new statement of the
 * session's work. The tests name the asking ident with work_as, seed the usage rows that the
 * privilege check reads, call, read the rows back and close with end_work. Expected ids depend on
 * the order of calls, since the tests' own next_id draws from the sequence that supplies the
 * executor's ids.
 */
#include "dictionary/executors/idents.h"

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
#include "runtime/text/stored_password.h"
#include "services/moves/value_moves.h"
#include "services/sequences/sequences.h"

namespace tavik::testing::idents_test {
namespace {

namespace ex = dictionary::executors;
namespace kind = dictionary::executors::ident_kind;

using executor_texts::bytes_of;
using executor_texts::length_of;

// CREATE and ALTER IDENT in the dictionary work of the thread's session, as the ident a test
// names; new ids come from the internal id sequence.
class IdentExecutors : public ExecutorWorkTest {
 protected:
  // CREATE IDENT with the schema flag also leaves a SCHEMATA row, which CreateIdentRowsOfEachKind
  // reads back by its SCHEMA_SYSID.
  std::vector<std::int32_t> structures() const override { return {sysid_of("SCHEMATA")}; }

  void SetUp() override {
    ExecutorWorkTest::SetUp();
    // A fatal assertion in the base SetUp leaves only that function, so it has to be asked for
    // here before going on.
    if (HasFatalFailure()) return;
    // The derivation cost is kept outside the fixture object and would outlast the test, so
    // TearDown needs the old value to put it back.
    saved_cost_ = passwords::cost();
    ASSERT_TRUE(passwords::set_cost(password_form::min_cost));
    next_statement();
    sequence_rows(services::sequences::sysid_sequence);
    end();
  }
  void TearDown() override {
    passwords::set_cost(saved_cost_);
    ExecutorWorkTest::TearDown();
  }


  std::int32_t create_ident(std::string_view name, std::int32_t ident_kind, std::string_view password = "",
                            bool with_schema = false) {
    next_statement();
    auto s = status();
    // The executor takes lengths by pointer. They are the full lengths, trailing blanks included,
    // so the trimming under test is the executor's own.
    const std::array<std::int32_t, 2> n{length_of(name), length_of(password)};
    // Word 0 is the kind and word 1 the schema flag, which the executor compares with exactly 1.
    const std::array<std::int32_t, ex::ident_words::words> words{ident_kind, with_schema ? 1 : 0};
    v82_ddcid3(s.data(), bytes_of(name), &n[0], bytes_of(password), &n[1], words.data());
    return s[0];
  }
  std::int32_t alter_ident(std::int32_t operation, std::string_view name, std::string_view password) {
    next_statement();
    // Status word 0 carries the operation in and the result out, so a fresh record is needed for
    // each call.
    auto s = status(operation);
    const std::array<std::int32_t, 2> n{length_of(name), length_of(password)};
    v82_ddaid3(s.data(), bytes_of(name), &n[0], bytes_of(password), &n[1]);
    return s[0];
  }
  // USER_SYSID, USER_TYPE and USER_PASSWORD of an ident's USERS row.
  std::optional<std::vector<Value>> user(std::string_view name) {
    // The first list selects the row. The second names the columns to return, in this order, and
    // its values are not compared: USER_SYSID 0 still finds an ident with another id.
    return seen("USERS", {{"USER_NAME", std::string(name)}},
                {{"USER_SYSID", 0}, {"USER_TYPE", ""}, {"USER_PASSWORD", ""}});
  }
  bool usage(std::int32_t object, std::string_view privilege, std::string_view grantee) {
    // grant_creator grants in the name of _SYSTEM and not of the creator, so the row is looked up
    // by that grantor. A missing row gives an empty optional, which compares unequal and so yields
    // false.
    return seen("USAGE_PRIVILEGES",
                {{"OBJECT_SYSID", object},
                 {"OBJECT_PRIVILEGE", std::string(privilege)},
                 {"GRANTEE", std::string(grantee)},
                 {"GRANTOR", "_SYSTEM"}},
                {{"IS_GRANTABLE", ""}}) == std::optional(std::vector<Value>{"YES"});
  }

  int saved_cost_ = 0;
};

// The refusals before any row is written: the reserved names and a password longer than the
// connect takes take no id; then the privilege, an existing ident and an existing schema.
TEST_F(IdentExecutors, CreateIdentRefusals) {
  work_as("ADAM");
  // This schema lies under EVE, while create_schema_of would insert TAKEN under TAKEN; the case
  // below expects schema_exists all the same.
  put("OBJECTS", {{"OBJECT_SYSID", 5001}, {"OBJECT_TYPE", "SCHEMA"}, {"OBJECT_SCHEMA", "EVE"}, {"OBJECT_NAME", "TAKEN"}});
  // Object 0 with IDENT is the privilege create_ident_rows tests before it writes. EVE gets no
  // such row, which is what her case relies on.
  usage_row(0, "IDENT", "ADAM");
  usage_row(0, "IDENT", "SYSTEM");
  ASSERT_EQ(create_ident("EXISTS", kind::user, "pw"), 0);
  end_work(false);
  struct Case {
    std::string_view ident, name;
    std::int32_t kind;
    std::string_view password;
    bool with_schema;
    std::int32_t result;
    // Ids drawn from the sequence, which a refused call uses up too if it fails after new_ids.
    std::int32_t ids_taken;
  };
  // One character over max_password_characters, so password_of returns nothing and the call ends
  // as an invalid parameter.
  const std::string nineteen(19, 'p');
  // 21 bytes that trim to 18 characters, the longest password accepted.
  const std::string eighteen = std::string(18, 'p') + "   ";
  // The ids show how far each call came. Reserved names and bad parameters stop before new_ids and
  // take 0. EVE fails the privilege test after new_ids, so her ident and schema ids are both gone:
  // 2. EXISTS fails at the USERS insert with 1 taken. G asks for a schema, but a GROUP gets none
  // and takes 1. SYSTEMS shows that reserved names match as a whole, and INFO_SCHEM that SYSTEM
  // itself may use the engine's names.
  const std::vector<Case> cases = {
      {"ADAM", "SYSTEM", kind::user, "pw", true, ex::create_ident::name_taken, 0},
      {"ADAM", "SYSTEM  ", kind::user, "pw", false, ex::create_ident::name_taken, 0},
      {"ADAM", "PUBLIC", kind::group, "", false, ex::create_ident::name_taken, 0},
      {"ADAM", "TAVIK", kind::user, "pw", false, ex::create_ident::name_taken, 0},
      {"ADAM", "_SYSTEM", kind::user, "pw", false, ex::create_ident::name_taken, 0},
      {"ADAM", "ODBC", kind::program, "pw", false, ex::create_ident::name_taken, 0},
      {"ADAM", "INFORMATION_SCHEMA", kind::user, "pw", false, ex::create_ident::name_taken, 0},
      {"ADAM", "FIPS_DOCUMENTATION", kind::user, "pw", false, ex::create_ident::name_taken, 0},
      {"ADAM", "U", 0, "pw", false, ex::code::invalid_parameter, 0},
      {"ADAM", "U", 5, "pw", false, ex::code::invalid_parameter, 0},
      {"ADAM", "U", kind::user, nineteen, false, ex::code::invalid_parameter, 0},
      {"EVE", "U", kind::user, "pw", true, ex::create_ident::no_privilege, 2},
      {"ADAM", "EXISTS", kind::user, "pw", false, ex::create_ident::name_taken, 1},
      {"ADAM", "TAKEN", kind::user, "pw", true, ex::create_ident::schema_exists, 2},
      {"ADAM", "SYSTEMS", kind::user, eighteen, false, 0, 1},
      {"SYSTEM", "INFO_SCHEM", kind::user, "pw", false, 0, 1},
      {"ADAM", "G", kind::group, "", true, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ident) + " creates '" + std::string(c.name) + "'");
    work_as(c.ident);
    const std::int32_t before = next_id();
    EXPECT_EQ(create_ident(c.name, c.kind, c.password, c.with_schema), c.result);
    // next_id takes an id itself, hence the 1. If before is 100 and the call takes 101 and 102,
    // the next is 103 = 100 + 1 + 2.
    EXPECT_EQ(next_id(), before + 1 + c.ids_taken);
    if (c.result == ex::code::invalid_parameter) {
      EXPECT_FALSE(user(c.name).has_value());
    }
    end_work(true);
  }
}

// The rows of each kind: the USERS row with its password field, the IDENT object in the
// creator's schema, the creator's privilege on a GROUP or PROGRAM, and the schema of a USER.
TEST_F(IdentExecutors, CreateIdentRowsOfEachKind) {
  work_as("ADAM");
  usage_row(0, "IDENT", "ADAM");
  // next_id uses up the id it returns, so the first ident created gets the one after it.
  const std::int32_t first = next_id() + 1;
  struct Case {
    std::string_view name;
    std::int32_t kind;
    std::string_view password;
    bool with_schema;
    std::string type;
    Value stored;  // "*": a derived value
    std::string_view creator_privilege;
  };
  // The 18 blanks stored for G and NP read back as an empty string. G's password is dropped
  // because of its kind, and NP's three blanks trim to no password. O has none either, but an
  // OS_USER stores NULL instead.
  const std::vector<Case> cases = {
      {"U", kind::user, "secret", true, "USER", "*", ""},
      {"G", kind::group, "ignored", true, "GROUP", "", "MEMBER"},
      {"P", kind::program, "secret", false, "PROGRAM", "*", "PROGRAM"},
      {"O", kind::os_user, "", false, "OS_USER", Null{}, ""},
      {"O2", kind::os_user, "secret", false, "OS_USER", "*", ""},
      {"NP", kind::user, "   ", false, "USER", "", ""},
  };
  // Follows the sequence through the cases: U takes first and first + 1 for its schema, G first +
  // 2, P first + 3, and so on. A wrong step here would fail every later case.
  std::int32_t id = first;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(create_ident(c.name, c.kind, c.password, c.with_schema), 0);
    const auto row = user(c.name);
    ASSERT_TRUE(row.has_value());
    EXPECT_EQ((*row)[0], Value{id});
    EXPECT_EQ((*row)[1], Value{c.type});
    if (c.stored == Value{"*"}) {
      // A NULL password would make the std::get below throw, so the alternative is asserted first.
      ASSERT_TRUE(std::holds_alternative<std::string>((*row)[2]));
      // The salt makes the value differ from run to run, so only its leading format byte can be
      // compared.
      EXPECT_EQ(std::get<std::string>((*row)[2]).front(), static_cast<char>(password_form::format_pbkdf2_sha256));
    } else {
      EXPECT_EQ((*row)[2], c.stored);
    }
    // The ident object belongs to the creator's schema, whereas the schema object checked below is
    // filed under its own name.
    EXPECT_EQ(object(id), (std::vector<Value>{"IDENT", "ADAM", std::string(c.name)}));
    if (!c.creator_privilege.empty()) {
      EXPECT_TRUE(usage(id, c.creator_privilege, "ADAM"));
    }
    const bool schema = c.with_schema && c.kind != kind::group;
    if (schema) {
      EXPECT_EQ(object(id + 1), (std::vector<Value>{"SCHEMA", std::string(c.name), std::string(c.name)}));
      EXPECT_TRUE(seen("SCHEMATA", {{"SCHEMA_SYSID", id + 1}}, {{"DEF_CHARSET_SYSID", 0}}).has_value());
    }
    id += schema ? 2 : 1;
  }
  end_work(true);
}

// The stored password as the connect reads it through the ident statement: salted per value,
// matching its own ident's password only, never for a GROUP; ALTER IDENT replaces it, and a
// password longer than the connect takes is refused without a change.
TEST_F(IdentExecutors, StoredPasswordsFollowTheConnectRule) {
  work_as("ADAM");
  usage_row(0, "IDENT", "ADAM");
  ASSERT_EQ(create_ident("U1", kind::user, "secret"), 0);
  ASSERT_EQ(create_ident("U2", kind::user, "secret"), 0);
  ASSERT_EQ(create_ident("G", kind::group), 0);
  ASSERT_EQ(create_ident("U3", kind::user, std::string(19, 's')), ex::code::invalid_parameter);
  end_work(false);

  const auto u1 = stored_password("U1");
  const auto u2 = stored_password("U2");
  const auto g = stored_password("G");
  ASSERT_TRUE(u1 && u2 && g);
  EXPECT_EQ(stored_password("U3"), std::nullopt) << "no row for a refused password";
  EXPECT_NE(*u1, *u2) << "one password stores different values for two idents";
  struct Check {
    std::string_view name, password;
    const std::vector<std::uint8_t>& stored;
    bool admitted;
  };
  // The value of U2 comes from the same password, yet fails for U1 because the ident's name goes
  // into the derivation. The 18 blanks of G match nothing, not even an empty password.
  for (const Check& c : {Check{"U1", "secret", *u1, true}, Check{"U1", "secret      ", *u1, true},
                         Check{"U1", "Secret", *u1, false}, Check{"U1", "", *u1, false},
                         Check{"U1", "secret", *u2, false}, Check{"G", "", *g, false},
                         Check{"G", "secret", *g, false}}) {
    EXPECT_EQ(passwords::matches(c.name, c.password, c.stored), c.admitted) << c.name << " '" << c.password << "'";
  }

  work_as("U1");
  // Refused in password_of, before dduid1_c is reached, so the row still holds the first password
  // when the next call replaces it.
  EXPECT_EQ(alter_ident(ex::ident_alteration::new_password, "U1", std::string(19, 'n')), ex::code::invalid_parameter);
  ASSERT_EQ(alter_ident(ex::ident_alteration::new_password, "U1", "changed"), 0);
  end_work(false);
  const auto altered = stored_password("U1");
  ASSERT_TRUE(altered.has_value());
  EXPECT_TRUE(passwords::matches("U1", "changed", *altered));
  EXPECT_FALSE(passwords::matches("U1", "secret", *altered));
}

// ALTER IDENT's answers: the ident itself or its creator may set a password, only the creator
// may change the kind, a GROUP takes no password, and a conversion must fit the kind.
TEST_F(IdentExecutors, AlterIdentRefusalsAndConversions) {
  work_as("ADAM");
  usage_row(0, "IDENT", "ADAM");
  ASSERT_EQ(create_ident("U", kind::user, "secret"), 0);
  ASSERT_EQ(create_ident("G", kind::group), 0);
  end_work(false);
  namespace op = ex::ident_alteration;
  struct Case {
    std::string_view ident;
    std::int32_t operation;
    std::string_view name, password;
    std::int32_t result;
    std::string type_after;
    Value stored_after;  // "*": a derived value
  };
  // 30 characters would be refused if read; the last case succeeds because to_os_user skips
  // password_of.
  const std::string unread(30, 'x');  // the conversion without password reads none
  // Operations 0 and 5 lie just outside 1 to 4 and fail before any catalog access. Setting U
  // to_user gives the same code by another path: U is a USER already, and dduid1_c answers
  // wrong_kind. U may set its own password but not change its kind, which is left to ADAM as its
  // creator.
  const std::vector<Case> cases = {
      {"ADAM", 0, "U", "x", ex::code::invalid_parameter, "USER", "*"},
      {"ADAM", 5, "U", "x", ex::code::invalid_parameter, "USER", "*"},
      {"ADAM", op::new_password, "NOBODY", "x", ex::alter_ident::no_ident, "", ""},
      {"EVE", op::new_password, "U", "x", ex::alter_ident::not_permitted, "USER", "*"},
      {"U", op::to_os_user, "U", "", ex::alter_ident::not_permitted, "USER", "*"},
      {"ADAM", op::new_password, "G", "x", ex::alter_ident::group_password, "GROUP", ""},
      {"ADAM", op::to_user, "U", "x", ex::code::invalid_parameter, "USER", "*"},
      {"ADAM", op::to_os_user, "U", unread, 0, "OS_USER", Null{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ident) + " alters " + std::string(c.name) + " by " + std::to_string(c.operation));
    work_as(c.ident);
    EXPECT_EQ(alter_ident(c.operation, c.name, c.password), c.result);
    // An empty type marks the case whose ident does not exist, so there is no row to read.
    if (!c.type_after.empty()) {
      const auto row = user(c.name);
      ASSERT_TRUE(row.has_value());
      EXPECT_EQ((*row)[1], Value{c.type_after});
      if (c.stored_after == Value{"*"}) {
        // Shows only that some password is still stored, not that it is the same value as before.
        EXPECT_TRUE(std::holds_alternative<std::string>((*row)[2]) && std::get<std::string>((*row)[2]).size() > 0);
      } else {
        EXPECT_EQ((*row)[2], c.stored_after);
      }
    }
    end_work(true);
  }
}

}  // namespace
}  // namespace tavik::testing::idents_test
